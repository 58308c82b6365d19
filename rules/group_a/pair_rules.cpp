// Rules A23 to A42 of group A, the evaluator: two fields that belong together are filled both or
// neither. A half-filled pair is reported on the half that is there. The rows are in pair_table.h.
#include "rules/group_a/group_a_families.h"
#include "rules/group_a/pair_table.h"

namespace tarvix::gruppe_a {

namespace {

void pruefe(Regelkontext& r, const PaarRegel& regel) {
    const bool p = r.set(regel.p);
    const bool q = r.set(regel.q);
    if (p == q) return;
    // Exactly one of the two is set, so this makes one report.
    r.reportGesetzte(regel.fehler, {regel.p, regel.q});
}

}  // namespace

void pruefePaare(Regelkontext& r) {
    for (const auto& regel : r.imJahr<kPaarRegeln>()) pruefe(r, regel);
}

}  // namespace tarvix::gruppe_a
