// The bank-details check (rules 30601 to 30613, the last step of group C): account number, bank
// code, IBAN, BIC and field 3200901.
#pragma once

#include "host/result_collector.h"
#include "host/tax_case.h"

namespace tarvix {

// Reads through the case's own operations (running number 1, index 1) and reports with the
// collector's single-key operation, each report carrying its rule name.
void checkBankverbindung(vemo::SteuerFallFeldWerte& werte, vemo::PruefErgebnis& ergebnis, int& fehlerFlag);

}  // namespace tarvix
