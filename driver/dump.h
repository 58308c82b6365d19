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

// The text of a dump file: the record's fields as name=value lines in record order, then the
// identification buffer's three texts and the period text.
vemo::VemoString dumpInhalt(const char* puffer, const vemo::VemoString& zeitraumText, const DBEndsV& satz);

// Creates the file with the text only when no file of that name exists; 0 or the error number.
int schreibeNeueDatei(const vemo::VemoString& name, const vemo::VemoString& inhalt);

// Writes the dump file under the next name of the folder: the record's fields as name=value lines
// in record order, then the identification buffer's three texts and the period text. An existing
// file is never overwritten; when the file cannot be created the step logs one line and does
// nothing else.
void dumpSchritt(const vemo::VemoString& ordner, const char* puffer, const vemo::VemoString& zeitraumText,
                 const DBEndsV& satz);

}  // namespace tarvix
