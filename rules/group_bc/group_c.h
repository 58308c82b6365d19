// Rule group C: content rules C1 to C5 and, from 2009, the bank-details check.
#pragma once

#include "host/result_collector.h"
#include "host/tax_case.h"
#include "plugin/period_keys.h"

namespace tarvix {

void checkRegelGruppeC(vemo::SteuerFallFeldWerte& werte, const char* puffer, const vemo::Veranlagungszeitraum& zeitraum,
                       vemo::PruefErgebnis& ergebnis, int& fehlerFlag);

}  // namespace tarvix
