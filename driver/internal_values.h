// The internal values written back into the case after the logical check.
#pragma once

#include "host/tax_case.h"

namespace tarvix {

// Writes the value under the key (additional number 0) into the current case, flag true.
void setInternalValue(const char* puffer, const vemo::VemoString& zeitraum, const vemo::VemoString& feldkennung,
                      const vemo::VemoString& index, const vemo::VemoString& lfdNr, const vemo::VemoString& wert);

// "0100070" to "0100075": the case text, the channel, the header text D and the long text in
// pieces of 999 characters.
void schreibeInterneWerte(vemo::VemoErklSteuerFall& fall, const char* puffer, const vemo::VemoString& zeitraum,
                          const vemo::VemoString& fallText);

// "3000301": the tax number of the identification buffer in its state's written form.
void schreibeFormatierteSteuernummer(const char* puffer, const vemo::VemoString& zeitraum);

}  // namespace tarvix
