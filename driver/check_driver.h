// The check driver: the fixed sequence of check stages on one tax case.
#pragma once

#include "host/result_collector.h"
#include "host/tax_case.h"
#include "plugin/period_keys.h"

namespace tarvix {

// Runs every stage on the case; true when the header check passed and no rule group found an
// error. Every error is in the collector.
bool pruefeSteuerFall(vemo::VemoSteuerFallBase& fall, const vemo::Unterfallart& unterfallart,
                      const vemo::Veranlagungszeitraum& zeitraum, vemo::PruefErgebnis& ergebnis);

}  // namespace tarvix
