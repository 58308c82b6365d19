// The four rule families of group A, in the order in which checkRegelGruppeA runs them. Each takes
// the group's one rule context; only the header and marker rules also need the case and the
// collector, for rule A3.
#pragma once

#include "caseaccess/rule_notation.h"
#include "host/result_collector.h"
#include "host/tax_case.h"

namespace tarvix::gruppe_a {

// A1 to A22: header number, "Neuaufnahme", marker fields, mandatory fields, period dates.
void pruefeKopfUndKennzeichen(Regelkontext& r, vemo::SteuerFallFeldWerte& werte, vemo::PruefErgebnis& ergebnis);
// A23 to A42: fields that are filled together or not at all.
void pruefePaare(Regelkontext& r);
// A43 to A84: totals and their copy fields, in three passes.
void pruefeGegenstuecke(Regelkontext& r);
// A85 to A107: totals against their parts, then parts without their total.
void pruefeSummenUndBegleiter(Regelkontext& r);

}  // namespace tarvix::gruppe_a
