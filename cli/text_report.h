// The human-readable report of one checked case, as tarvix-check prints it with --format text.
#pragma once

#include <string>

#include "core/check_run.h"

namespace tarvix_cli {

// One line per report, then "Ergebnis: fehlerfrei" or "Ergebnis: fehlerhaft (N Meldungen)".
std::string textBericht(const tarvix_core::FallErgebnis& e);

}  // namespace tarvix_cli
