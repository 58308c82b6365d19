// Rules A85 to A107 of group A, the evaluators (rows in sum_table.h): a total equals the sum of
// its parts, and a part is never given without its total. The totals are the sources of the copy
// fields checked before.
#include "rules/group_a/group_a_families.h"
#include "rules/group_a/sum_table.h"

namespace tarvix::gruppe_a {

namespace {

void pruefe(Regelkontext& r, const SummenRegel& regel) {
    if (r.unset(regel.summe)) return;
    double summe = 0.0;
    for (const char* teil : regel.teile) summe += r.dec(teil);
    if (!Regelkontext::ungefaehr(summe, r.dec(regel.summe))) r.report(regel.fehler, regel.summe);
}

void pruefe(Regelkontext& r, const BegleitRegel& regel) {
    if (r.noneSet(regel.teile) || r.set(regel.summe)) return;
    r.reportGesetzte(regel.fehler, regel.teile);
}

}  // namespace

void pruefeSummenUndBegleiter(Regelkontext& r) {
    for (const auto& regel : r.imJahr<kSummenRegeln>()) pruefe(r, regel);   // A85 to A104
    for (const auto& regel : r.imJahr<kBegleitRegeln>()) pruefe(r, regel);  // A105 to A107
}

}  // namespace tarvix::gruppe_a
