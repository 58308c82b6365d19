// The result document of --format json made from the batch line of the same case.
#pragma once

#include <string>
#include <string_view>

namespace tarvix_core {

// Writes the compact JSON text kompakt (as nlohmann's dump(-1) writes it: no space outside
// strings) into aus as dump(2) would write the same document: two spaces a level, ": " after a
// key, "{}" and "[]" for empty ones. aus is replaced, its memory used again.
void ruecke(std::string_view kompakt, std::string& aus);

// The result document of a case from its batch line {"zeile":N,...}: the line without its line
// number, indented, with the final line end of the command line's output. False when the text is
// not such a line.
bool dokumentAusZeile(std::string_view zeile, std::string& dokument);

}  // namespace tarvix_core
