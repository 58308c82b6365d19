// The host's message texts per error number, read once from the message data file.
#pragma once

#include "host/vemo_string.h"

namespace vemo {

// The short German text of the error number (ISO 8859-1), "" where there is none. The texts come from the file
// named by the environment variable VEMO_MELDUNGSTEXTE, else from the data folder beside the library.
const VemoString& meldungsText(long fehler);

// The folder of the platform's data files.
VemoString datenOrdner();

// Reads every data file of the platform now, each once per process: the host does it when it
// loads a plug-in, so that no check pays for it (the first one would, each table being read at
// its first use otherwise).
void ladeDatendateien();
// The single tables of ladeDatendateien.
void ladeFeldMetadaten();
void ladeSteuernummerFormate();
void ladeBankRegister();

}  // namespace vemo
