// The formal check: upper-cases "0200003" and, before 2008, rewrites field values into the
// canonical text form of their field format.
#pragma once

#include "host/tax_case.h"
#include "plugin/period_keys.h"

namespace tarvix {

// Reports nothing and always returns 0. The identification buffer and the header number text are
// received and not used.
int formalePlausipruefung(vemo::VemoSteuerFallBase& fall, const vemo::Unterfallart& unterfallart,
                          const vemo::Veranlagungszeitraum& zeitraum, const char* puffer, const char* zeitraumPrefix,
                          const vemo::VemoString& kopfNummer);

}  // namespace tarvix
