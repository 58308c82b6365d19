// Rule group A: the entry that runs the four families A1 to A107 in the order of their numbers.
#include "rules/group_a/group_a.h"

#include "caseaccess/rule_notation.h"
#include "rules/group_a/group_a_families.h"

namespace tarvix {

void checkRegelGruppeA(vemo::SteuerFallFeldWerte& werte, const char* puffer, const vemo::Veranlagungszeitraum& zeitraum,
                       vemo::PruefErgebnis& ergebnis, int& fehlerFlag) {
    // Year and period text are taken once; every rule of the group sees the same values.
    const int jahr = zeitraum.getJahr();
    const VemoString& zeitraumText = zeitraum.getText();
    Regelkontext r(puffer, zeitraumText, jahr, fehlerFlag);

    gruppe_a::pruefeKopfUndKennzeichen(r, werte, ergebnis);  // A1 to A22
    gruppe_a::pruefePaare(r);                                // A23 to A42
    gruppe_a::pruefeGegenstuecke(r);                         // A43 to A84
    gruppe_a::pruefeSummenUndBegleiter(r);                   // A85 to A107
}

}  // namespace tarvix
