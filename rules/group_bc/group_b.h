// Rule group B: companion, reverse-companion and content rules B1 to B23.
#pragma once

#include "host/tax_case.h"
#include "plugin/period_keys.h"

namespace tarvix {

void checkRegelGruppeB(vemo::SteuerFallFeldWerte& werte, const char* puffer, const vemo::Veranlagungszeitraum& zeitraum,
                       int& fehlerFlag);

}  // namespace tarvix
