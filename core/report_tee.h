// A batch whose result lines also feed reports: the batch writes into a pipe, and a reader process
// beside it hands every byte on to the real output as it comes and every complete line to the
// reports, which it then puts in place. The batch itself (and its worker processes) stays as it is.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/plugin_host.h"
#include "core/report_writers.h"
#include "platform/vemoutil/ini_config.h"

namespace tarvix_core {

// Where the result lines of a batch go besides the output: each report, and the counters (may be
// null) for the overview on standard error. abschluss, called once after the last line (in the
// process that fed them), puts the reports in place and prints the overview; false when a report
// could not be written.
struct BerichtsEmpfaenger {
    std::vector<BerichtsSchreiber*> berichte;
    Zaehlung* zaehlung = nullptr;
    std::function<bool()> abschluss;

    void fall(const BerichtsFall& f) const {
        for (BerichtsSchreiber* b : berichte) b->fall(f);
        if (zaehlung != nullptr) zaehlung->zaehle(f);
    }
};

// Whether reports can be fed from a batch on this platform (they need a reader thread).
bool batchBerichteMoeglich();

// batchLauf with every result line also given to the receivers (and their abschluss called). The period of each case is read
// from the input file a second time, in step with the results; a batch from standard input has no
// second reading, its cases count under an unknown period. Returns the batch status.
int batchLaufMitBerichten(const std::string& datei, int jobs, PluginHost& host, vemo::IniKonfiguration& konfiguration,
                          std::FILE* aus, const BerichtsEmpfaenger& empfaenger);

// A case file as a batch line: true with the line (and the period as the file gives it), or false
// with the refusal's text (naming the file) when the file cannot be used.
using FallAlsZeile = bool (*)(const std::string& datei, std::string& zeile, std::string& fehler, std::string& jahr);

// Several case files checked by the batch's `jobs` worker processes: a feeder process reads them in
// order and hands each to the batch as one line; the result lines come back in order, with
// "datei": PATH in place of "zeile", as JSON Lines or (alsText) each file's text report under a
// line naming it, and go to the receivers too. A file that cannot be used gets its refusal; a
// refusal of the batch itself names the file in front. Returns the batch status.
int dateienAlsBatch(const std::vector<std::string>& dateien, FallAlsZeile alsZeile, int jobs, PluginHost& host,
                    vemo::IniKonfiguration& konfiguration, std::FILE* aus, bool alsText,
                    const BerichtsEmpfaenger& empfaenger);

}  // namespace tarvix_core
