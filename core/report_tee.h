// A batch whose result lines also feed reports: the batch writes into a pipe, and a reader beside
// it hands every byte on to the real output as it comes and every complete line to the reports.
// The batch itself (and its worker processes) stays as it is.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/plugin_host.h"
#include "core/report_writers.h"
#include "platform/vemoutil/ini_config.h"

namespace tarvix_core {

// Where the result lines of a batch go besides the output: each report, and the counters (may be
// null) for the overview on standard error.
struct BerichtsEmpfaenger {
    std::vector<BerichtsSchreiber*> berichte;
    Zaehlung* zaehlung = nullptr;

    void fall(const BerichtsFall& f) const {
        for (BerichtsSchreiber* b : berichte) b->fall(f);
        if (zaehlung != nullptr) zaehlung->zaehle(f);
    }
};

// Whether reports can be fed from a batch on this platform (they need a reader thread).
bool batchBerichteMoeglich();

// batchLauf with every result line also given to the receivers. The period of each case is read
// from the input file a second time, in step with the results; a batch from standard input has no
// second reading, its cases count under an unknown period. Returns the batch status.
int batchLaufMitBerichten(const std::string& datei, int jobs, PluginHost& host, vemo::IniKonfiguration& konfiguration,
                          std::FILE* aus, const BerichtsEmpfaenger& empfaenger);

}  // namespace tarvix_core
