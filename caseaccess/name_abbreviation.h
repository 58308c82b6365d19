// The abbreviation of a company or person name used in the filing reference.
#pragma once

#include "host/vemo_string.h"

namespace tarvix {

// A code of `laenge` characters from the consonants, then the vowels, of the name without its
// legal-form and business words, filled with "X" on the left.
vemo::VemoString ermittleNamensKuerzel(const vemo::VemoString& name, int laenge);

}  // namespace tarvix
