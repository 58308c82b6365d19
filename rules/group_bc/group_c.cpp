// Rule group C, the evaluator: the content rule of the year (C1 to C5), then from 2009 the
// bank-details check. The rows are in group_c_table.h.
#include "rules/group_bc/group_c.h"

#include "caseaccess/rule_notation.h"
#include "rules/group_bc/bank_details.h"
#include "rules/group_bc/content_rules.h"
#include "rules/group_bc/group_c_table.h"

namespace tarvix {

using namespace gruppe_c;

void checkRegelGruppeC(vemo::SteuerFallFeldWerte& werte, const char* puffer, const vemo::Veranlagungszeitraum& zeitraum,
                       vemo::PruefErgebnis& ergebnis, int& fehlerFlag) {
    const VemoString& zeitraumText = zeitraum.getText();
    Regelkontext r(puffer, zeitraumText, zeitraum.getJahr(), fehlerFlag);

    for (const inhalt::InhaltsRegel& regel : r.imJahr<kInhaltsRegeln>())
        inhalt::pruefeInhaltsregel(r, regel.fehler, kAusloeser, regel.liste);
    if (r.gilt(kBankverbindungJahre)) checkBankverbindung(werte, ergebnis, fehlerFlag);
}

}  // namespace tarvix
