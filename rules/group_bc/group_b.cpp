// Rule group B, the evaluators: the line loop B1, the companion and reverse-companion rules B2 to
// B20 and the content rules B21 to B23. The rows are in group_b_table.h.
#include "rules/group_bc/group_b.h"

#include <array>
#include <iterator>

#include "caseaccess/rule_notation.h"
#include "caseaccess/toolkit.h"
#include "host/vemoutil.h"
#include "rules/group_bc/content_rules.h"
#include "rules/group_bc/group_b_table.h"

namespace tarvix {

using namespace gruppe_b;

namespace {

// The listed fields of every companion row, counted when the plug-in is built.
constexpr auto kListen = [] {
    std::array<Schluessel, std::size(kBegleitRegeln)> listen{};
    for (std::size_t i = 0; i < listen.size(); ++i) listen[i] = kBegleitRegeln[i].liste();
    return listen;
}();

Schluessel listeVon(const BegleitRegel& regel) { return kListen[static_cast<std::size_t>(&regel - kBegleitRegeln)]; }

// Inlined into the loop of the rows, which runs it nearly every time.
[[gnu::always_inline]] inline void pruefeBegleitregel(Regelkontext& r, int fehler, Schluessel felder,
                                                      const char* begleiter) {
    if (r.anySet(felder) && r.unset(begleiter)) r.reportGesetzte(fehler, felder);
}

void pruefeUmkehrregel(Regelkontext& r, int fehler, Schluessel felder, const char* begleiter) {
    if (r.set(begleiter) && r.noneSet(felder)) r.report(fehler, begleiter);
}

// Line 1 is finished, reports included, before line 2 is tested.
void pruefe(Regelkontext& r, const ZeilenRegel& regel) {
    const VemoString zeile = vemo::formatNumeric(vemo::int2String(regel.zeile), kZeilenBreite);
    const VemoString k1 = schluesselAusStamm(kZeilenStaemme[0], zeile);
    const VemoString k2 = schluesselAusStamm(kZeilenStaemme[1], zeile);
    const VemoString begleiter = schluesselAusStamm(kZeilenBegleitStamm, zeile);
    const char* const felder[] = {k1.c_str(), k2.c_str()};
    pruefeBegleitregel(r, regel.fehler, felder, begleiter.c_str());
}

}  // namespace

void checkRegelGruppeB(vemo::SteuerFallFeldWerte&, const char* puffer, const vemo::Veranlagungszeitraum& zeitraum,
                       int& fehlerFlag) {
    const VemoString& zeitraumText = zeitraum.getText();
    Regelkontext r(puffer, zeitraumText, zeitraum.getJahr(), fehlerFlag);

    for (const ZeilenRegel& regel : r.imJahr<kZeilenRegeln>()) pruefe(r, regel);  // B1
    for (const BegleitRegel& regel : r.imJahr<kBegleitRegeln>()) {
        if (regel.art == Art::kBegleit)
            pruefeBegleitregel(r, regel.fehler, listeVon(regel), regel.begleiter);
        else
            pruefeUmkehrregel(r, regel.fehler, listeVon(regel), regel.begleiter);
    }
    for (const inhalt::InhaltsRegel& regel : r.imJahr<kInhaltsRegeln>())
        inhalt::pruefeInhaltsregel(r, regel.fehler, kAusloeser, regel.liste);
}

}  // namespace tarvix
