// The optional dump of a checked case, switched on by "TEST.ENDSD_LOG_OUTPUT" in "tdf.dii".
#pragma once

#include "caseaccess/legacy_record.h"
#include "host/vemo_string.h"

namespace tarvix {

// Separator between a folder and a file name on this platform.
#ifdef _WIN32
constexpr char kPfadTrenner = '\\';
#else
constexpr char kPfadTrenner = '/';
#endif

// The number of the next dump file: one more than the largest numeric name part (before ".") of
// the folder's files, and at least 1.
int naechsteDumpNummer(const vemo::VemoString& ordner);

// The full name of the next dump file: folder, separator, number, ".out".
vemo::VemoString naechsterDumpName(const vemo::VemoString& ordner);

// Runs the dump step for the folder; logs the file name.
void dumpSchritt(const vemo::VemoString& ordner, const char* puffer, const vemo::VemoString& zeitraumText,
                 const DBEndsV& satz);

}  // namespace tarvix
