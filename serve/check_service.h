// What the HTTP service asks of the checking: one case text in, one answer out, from any thread.
// The service does not know whether the check runs in this process or in a worker process.
#pragma once

#include <string>
#include <vector>

#include "platform/vemoutil/ini_config.h"

namespace tarvix_serve {

// The form of the answer to a checked case.
enum class Darstellung {
    Dokument,  // the result document of --format json, indented, with its final line end
    Text,      // the text report of the command line
    Html,      // the HTML report
    Zeile,     // the batch line (one line, no line end); a refusal is {"zeile":N,"fehler":"..."}
};

struct Antwort {
    enum class Art {
        Geprueft,            // the case was checked: text holds the result in the form asked for
        Abgelehnt,           // the command line would refuse the case: text holds its message
        Abgestuerzt,         // the worker process died while checking it: signal names why
        Zeitueberschritten,  // no answer within the case's time: the worker was ended
        Ueberlastet,         // more requests wait than the queue allows
    };
    Art art = Art::Geprueft;
    int status = 0;  // as the command line's exit status: 0 passed, 1 failed, 2 unusable
    int signal = 0;
    std::string text;
    // Configuration writes of the run, to be applied by whoever answers the request.
    std::vector<vemo::KonfigSchreibvorgang> konfiguration;
};

// One case to check with the form of its answer; zeile: the line number written into a batch line
// (Darstellung::Zeile only).
struct Auftrag {
    const std::string* fall;
    Darstellung darstellung;
    long zeile;
};

class PruefDienst {
public:
    virtual ~PruefDienst() = default;
    // Ueberlastet when too many requests wait already (never for a batch line).
    virtual Antwort pruefe(const std::string& fall, Darstellung darstellung, long zeile = 0) = 0;
    // Several cases, answered in their order, checked together where that saves time (a batch's
    // lines). Never Ueberlastet: the caller bounds how many it sends.
    virtual std::vector<Antwort> pruefeAlle(const std::vector<Auftrag>& auftraege) = 0;
    virtual int arbeiter() const = 0;
};

}  // namespace tarvix_serve
