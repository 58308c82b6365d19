// Batch mode: one case per input line, one JSON line per input line in input order, optionally
// spread over worker processes (one validation at a time per process: the plug-in's current case
// is process-wide).
#pragma once

#include <cstdio>
#include <string>

#include "core/plugin_host.h"
#include "platform/vemoutil/ini_config.h"

namespace tarvix_core {

// The largest case: a batch line or a case file of more bytes is refused unread. No real return
// comes near it (one of every field the rules read is some 6 KB), and it bounds the memory that
// one case can take.
constexpr std::size_t kHoechsteFallGroesse = 1u << 20;

// The answer to one input line.
struct ZeilenAusgang {
    int status;         // 0 passed, 1 failed the check, 2 could not be used
    std::string json;   // one line of JSON, without the line end
};

// Checks the case of one line (line end already removed).
ZeilenAusgang bearbeiteZeile(long zeile, const std::string& text, PluginHost& host, vemo::IniKonfiguration& konfiguration);

// The same with the answer written into json (its memory used again); returns the status. The
// case as read and the result of its check are kept by the thread from line to line, so a line
// costs no allocation that the line before has made already.
int bearbeiteZeile(long zeile, const std::string& text, PluginHost& host, vemo::IniKonfiguration& konfiguration,
                   std::string& json);

// Reads the lines of the file ("-": standard input) and writes the result lines to aus. Returns
// the batch status: 2 when a line could not be used (or the input could not be read), else 1 when
// a case failed, else 0.
int batchLauf(const std::string& datei, int jobs, PluginHost& host, vemo::IniKonfiguration& konfiguration,
              std::FILE* aus);

}  // namespace tarvix_core
