#include "rules/group_bc/group_c.h"

#include "caseaccess/rule_notation.h"
#include "rules/group_bc/bank_details.h"
#include "rules/group_bc/content_lists.h"
#include "rules/group_bc/content_rules.h"

namespace tarvix {

namespace {

// Group C's trigger fields: group B's without 3000701.
constexpr const char* kAusloeser[] = {"3000601", "3001701", "3001401", "3001501", "3011101", "3011401"};

constexpr inhalt::InhaltsRegel kInhaltsRegeln[] = {
    {30443, nur(2002), inhalt::kL2002},                           // C1
    {30444, nur(2003), inhalt::alsSchluessel(inhalt::kL2003)},    // C2
    {30445, nur(2004), inhalt::kL2004},                           // C3
    {30446, bis(2005, 2006), inhalt::kL2005},                     // C4
    {30447, ab(2007), inhalt::kL2007},                            // C5
};

// The bank-details check belongs to the returns from 2009 on.
constexpr Jahre kBankverbindungJahre = ab(2009);

}  // namespace

void checkRegelGruppeC(vemo::SteuerFallFeldWerte& werte, const char* puffer, const vemo::Veranlagungszeitraum& zeitraum,
                       vemo::PruefErgebnis& ergebnis, int& fehlerFlag) {
    const VemoString zeitraumText = zeitraum.getText();
    Regelkontext r(puffer, zeitraumText, zeitraum.getJahr(), fehlerFlag);

    for (const inhalt::InhaltsRegel& regel : kInhaltsRegeln)
        if (r.gilt(regel.jahre)) inhalt::pruefeInhaltsregel(r, regel.fehler, kAusloeser, regel.liste);
    if (r.gilt(kBankverbindungJahre)) checkBankverbindung(werte, ergebnis, fehlerFlag);
}

}  // namespace tarvix
