// Rule group A: rules A1 to A107.
#pragma once

#include "host/result_collector.h"
#include "host/tax_case.h"
#include "plugin/period_keys.h"

namespace tarvix {

void checkRegelGruppeA(vemo::SteuerFallFeldWerte& werte, const char* puffer, const vemo::Veranlagungszeitraum& zeitraum,
                       vemo::PruefErgebnis& ergebnis, int& fehlerFlag);

}  // namespace tarvix
