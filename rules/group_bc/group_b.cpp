#include "rules/group_bc/group_b.h"

#include <cstddef>

#include "caseaccess/rule_notation.h"
#include "caseaccess/toolkit.h"
#include "host/vemoutil.h"
#include "rules/group_bc/content_lists.h"
#include "rules/group_bc/content_rules.h"

namespace tarvix {

namespace {

// The longest list of a companion rule (B2) has twelve fields.
constexpr std::size_t kMaxFelder = 12;

enum class Art {
    kBegleit,  // a listed field is filled, the companion is not: every filled listed field is reported
    kUmkehr,   // the companion is filled, no listed field is: the companion is reported
};

// A companion or reverse-companion rule as its table row reads: the listed fields in report order,
// then the companion field.
struct BegleitRegel {
    int fehler;
    Jahre jahre;
    Art art;
    const char* felder[kMaxFelder];
    const char* begleiter;

    constexpr Schluessel liste() const {
        std::size_t n = 0;
        while (n < kMaxFelder && felder[n] != nullptr) ++n;
        return Schluessel(felder, n);
    }
};

constexpr BegleitRegel kBegleitRegeln[] = {
    {30364, ab(2007), Art::kBegleit,
     {"3003304", "3003406", "3003506", "3004402", "3003704", "3003804", "3005002", "3005302", "3005004", "3005702",
      "3102901", "3005901"},
     "3006001"},                                                                                  // B2
    {30371, ab(2005), Art::kBegleit, {"3008701", "3008801", "3008803"}, "3008901"},               // B3
    {30381, ab(2005), Art::kBegleit, {"3008702", "3008802", "3008804"}, "3008902"},               // B4
    {30390, bis(1999, 2000), Art::kBegleit, {"3101102", "3101202", "3101302", "3101402"}, "3101501"},  // B5
    {30391, bis(2001, 2006), Art::kBegleit, {"3101102", "3101302", "3101304", "3101402"}, "3101501"},  // B6
    {30392, ab(2007), Art::kBegleit, {"3100903", "3101302", "3101304", "3101402"}, "3101501"},    // B7
    {30400, bis(1999, 2000), Art::kBegleit, {"3102102", "3102202", "3102302"}, "3102401"},        // B8
    {30401, bis(2001, 2006), Art::kBegleit, {"3102102", "3102302", "3102304"}, "3102401"},        // B9
    {30406, ab(2007), Art::kBegleit, {"3101702", "3102302", "3102304"}, "3102401"},               // B10
    {30402, bis(2002, 2003), Art::kBegleit,
     {"3102306", "3102403", "3102502", "3102702", "3102803", "3102903"}, "3103001"},               // B11
    {30403, nur(2004), Art::kBegleit, {"3102204", "3102308", "3102405", "3102504"}, "3102601"},   // B12
    {30404, ab(2004), Art::kBegleit, {"3102805"}, "3102904"},                                     // B13
    {30405, ab(2005), Art::kBegleit, {"3102204", "3102308", "3102405", "3102504", "3102603"}, "3102601"},  // B14
    {30410, bis(1999, 2000), Art::kBegleit, {"3202402", "3202502", "3202602", "3202702"}, "3202801"},  // B15
    {30411, nur(2001), Art::kBegleit, {"3202402", "3202602", "3202702"}, "3202801"},              // B16
    {30420, bis(1999, 2000), Art::kUmkehr, {"3202401", "3202501", "3202601", "3202701"}, "3203001"},  // B17
    {30421, nur(2001), Art::kUmkehr, {"3202401", "3202601", "3202701"}, "3203001"},               // B18
    {30430, bis(1999, 2000), Art::kBegleit, {"3202401", "3202501", "3202601", "3202701"}, "3203001"},  // B19
    {30431, nur(2001), Art::kBegleit, {"3202401", "3202601", "3202701"}, "3203001"},              // B20
};

// Group B's trigger fields; unlike group C's they include 3000701.
constexpr const char* kAusloeser[] = {"3000601", "3001701", "3000701", "3001401", "3001501", "3011101", "3011401"};

constexpr inhalt::InhaltsRegel kInhaltsRegeln[] = {
    {30440, nur(1999), inhalt::kL1999},  // B21
    {30441, nur(2000), inhalt::kL2000},  // B22
    {30442, nur(2001), inhalt::kL2001},  // B23
};

void pruefeBegleitregel(Regelkontext& r, int fehler, Schluessel felder, const char* begleiter) {
    if (r.anySet(felder) && r.unset(begleiter)) r.reportGesetzte(fehler, felder);
}

void pruefeUmkehrregel(Regelkontext& r, int fehler, Schluessel felder, const char* begleiter) {
    if (r.set(begleiter) && r.noneSet(felder)) r.report(fehler, begleiter);
}

// B1: until 2004 the two lines of 30087/30088 each need their 30089 of the same line; line 1
// reports 30370, line 2 30380. From 2005 B3 and B4 take over with a third listed field.
void pruefeZeilenschleife(Regelkontext& r) {
    if (!r.gilt(bis(1999, 2004))) return;
    for (int j = 1; j <= 2; ++j) {
        const VemoString zeile = vemo::formatNumeric(vemo::int2String(j), 2);
        const VemoString k1 = schluesselAusStamm("30087", zeile);
        const VemoString k2 = schluesselAusStamm("30088", zeile);
        const VemoString begleiter = schluesselAusStamm("30089", zeile);
        const char* const felder[] = {k1.c_str(), k2.c_str()};
        pruefeBegleitregel(r, 30370 + 10 * (j - 1), felder, begleiter.c_str());
    }
}

}  // namespace

void checkRegelGruppeB(vemo::SteuerFallFeldWerte&, const char* puffer, const vemo::Veranlagungszeitraum& zeitraum,
                       int& fehlerFlag) {
    const VemoString zeitraumText = zeitraum.getText();
    Regelkontext r(puffer, zeitraumText, zeitraum.getJahr(), fehlerFlag);

    pruefeZeilenschleife(r);  // B1
    for (const BegleitRegel& regel : kBegleitRegeln) {
        if (!r.gilt(regel.jahre)) continue;
        if (regel.art == Art::kBegleit)
            pruefeBegleitregel(r, regel.fehler, regel.liste(), regel.begleiter);
        else
            pruefeUmkehrregel(r, regel.fehler, regel.liste(), regel.begleiter);
    }
    for (const inhalt::InhaltsRegel& regel : kInhaltsRegeln)
        if (r.gilt(regel.jahre)) inhalt::pruefeInhaltsregel(r, regel.fehler, kAusloeser, regel.liste);
}

}  // namespace tarvix
