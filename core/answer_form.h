// The forms in which a front end answers one checked case (the batch line, the result document,
// the text report, the HTML report), with a refusal told apart from a checked case: one place
// that picks the core's writer for each, for a worker of the pool and for this process alike.
#pragma once

#include <string>

#include "core/plugin_host.h"
#include "core/report_html.h"
#include "platform/vemoutil/ini_config.h"

namespace tarvix_core {

// The numbers travel between parent and worker (worker_protocol.h): keep them.
enum class Antwortform {
    Zeile = 0,     // the batch line (one line, no line end), numbered with the request's line number
    Dokument = 1,  // the result document of --format json, indented, with its final line end
    Text = 2,      // the text report of --format text
    Html = 3,      // the HTML report of --format html
};

struct FallAntwort {
    int status = 2;  // as the command line's exit status: 0 passed, 1 failed, 2 could not be used
    // The case was not checked: the command line refuses it (or its check stopped). text holds
    // the message without the file name ("line 3, column 7: ..." for malformed JSON); in the
    // form Zeile it is the error line {"zeile":N,"fehler":"..."} that a batch gives.
    bool abgelehnt = false;
    std::string text;  // the answer in the form asked for, or the refusal
};

// Reads, checks and writes one case in this process as the command line does for that form. The
// plug-in's configuration writes go to the configuration service installed (a worker records
// them); herkunft is the foot of the HTML report, its time set to the moment of the check.
FallAntwort beantworteFall(const std::string& fall, Antwortform form, long zeile, PluginHost& host,
                           vemo::IniKonfiguration& konfiguration, const Herkunft& herkunft);

// The message of a refused case whose JSON is malformed: "line L, column C: ..." (the message
// alone when the fault has no single position).
std::string jsonFehlerText(const std::string& meldung, std::size_t zeile, std::size_t spalte);

}  // namespace tarvix_core
