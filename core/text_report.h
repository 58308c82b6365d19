// The text report of one checked case: one line per report, then the verdict.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/check_run.h"

namespace tarvix_core {

// The key of a report that concerns no particular field but the return as a whole.
inline constexpr const char* kGanzeErklaerungSchluessel = "???????";

// One line per report ("Fehler 5 (betrifft die ganze Erklärung): ..." for one on
// kGanzeErklaerungSchluessel), then "Ergebnis: fehlerfrei" or "Ergebnis: fehlerhaft (N Meldungen)".
std::string textBericht(const FallErgebnis& e);

// The pieces of the text report, for a result known only from its line: one report's line (texts
// in UTF-8), and the closing line.
std::string textMeldung(long fehler, const std::vector<std::string>& felder, long index, long lfdNr,
                        const std::string& regel, const std::string& text);
std::string textErgebnis(int ergebnis, std::size_t meldungen);

}  // namespace tarvix_core
