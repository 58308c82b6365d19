// Rule group A: rules A1 to A107.
#pragma once

#include "host/pruef_ergebnis.h"
#include "host/steuerfall.h"
#include "plugin/period_keys.h"

namespace tarvix {

void checkRegelGruppeA(vemo::SteuerFallFeldWerte& werte, const char* puffer, const vemo::Veranlagungszeitraum& zeitraum,
                       vemo::PruefErgebnis& ergebnis, int& fehlerFlag);

}  // namespace tarvix
