#include "driver/internal_values.h"

namespace tarvix {

// TODO(internal values issue)
void setInternalValue(const char*, const vemo::VemoString&, const vemo::VemoString&, const vemo::VemoString&,
                      const vemo::VemoString&, const vemo::VemoString&) {}
void schreibeInterneWerte(vemo::VemoErklSteuerFall&, const char*, const vemo::VemoString&, const vemo::VemoString&) {}
void schreibeFormatierteSteuernummer(const char*, const vemo::VemoString&) {}

}  // namespace tarvix
