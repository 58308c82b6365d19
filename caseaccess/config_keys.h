// Configuration files and keys of the check run: process-wide constant texts, created when the
// library is loaded.
#pragma once

#include "host/vemo_string.h"

namespace tarvix {

extern const vemo::VemoString kZqIni;               // "zq.ini"
extern const vemo::VemoString kTdfDii;              // "tdf.dii"
extern const vemo::VemoString kKeineMeldungsboxen;  // "MESSAGEBOX.No_Messageboxes"
extern const vemo::VemoString kOrdnungsbegriff;     // "ZQINTERN.Ordnungsbegriff"
extern const vemo::VemoString kDumpSchalter;        // "TEST.ENDSD_LOG_OUTPUT"
extern const vemo::VemoString kDumpPfad;            // "TEST.ENDSD_LOG_OUTPUT_PATH"

}  // namespace tarvix
