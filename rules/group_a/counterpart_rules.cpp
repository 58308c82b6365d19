// Rules A43 to A84 of group A, the evaluators (rows in counterpart_table.h): twelve totals are
// carried over into copy fields elsewhere in the return. A total and its copy are filled both or
// neither, and both hold the same text. Each kind of fault has a pass of its own: first every copy
// that is missing, then every copy that differs, then every copy without its total.
#include "rules/group_a/counterpart_table.h"
#include "rules/group_a/group_a_families.h"

namespace tarvix::gruppe_a {

namespace {

void pruefeKopieFehlt(Regelkontext& r, const QuelleKopieRegel& regel) {
    if (r.set(regel.quelle) && r.unset(regel.kopie)) r.report(regel.fehler, regel.quelle);
}

// The texts are compared exactly: "1000" and "1000.00" differ, although they are the same amount.
void pruefeKopieGleich(Regelkontext& r, const QuelleKopieRegel& regel) {
    if (r.unset(regel.quelle) || r.unset(regel.kopie)) return;
    const VemoString quelle = r.text(regel.quelle);
    const VemoString kopie = r.text(regel.kopie);
    if (quelle == kopie) return;
    r.setzeFehler();
    r.report(regel.fehler, regel.quelle);
    r.report(regel.fehler, regel.kopie);
}

void pruefeQuelleFehlt(Regelkontext& r, const KopieQuelleRegel& regel) {
    if (r.set(regel.kopie) && r.unset(regel.quelle)) r.report(regel.fehler, regel.kopie);
}

}  // namespace

void pruefeGegenstuecke(Regelkontext& r) {
    for (const auto& regel : r.imJahr<kKopiePflicht>()) pruefeKopieFehlt(r, regel);    // A43 to A56
    for (const auto& regel : r.imJahr<kKopieGleich>()) pruefeKopieGleich(r, regel);    // A57 to A70
    for (const auto& regel : r.imJahr<kQuellePflicht>()) pruefeQuelleFehlt(r, regel);  // A71 to A84
}

}  // namespace tarvix::gruppe_a
