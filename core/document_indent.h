// The indentation of the result document of --format json, made from its compact text.
#pragma once

#include <string>
#include <string_view>

namespace tarvix_core {

// Writes the compact JSON text kompakt (as nlohmann's dump(-1) writes it: no space outside
// strings) into aus as dump(2) would write the same document: two spaces a level, ": " after a
// key, "{}" and "[]" for empty ones. aus is replaced, its memory used again.
void ruecke(std::string_view kompakt, std::string& aus);

}  // namespace tarvix_core
