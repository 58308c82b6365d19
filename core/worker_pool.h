// A persistent pool of worker processes for request/response use (a service checking one case
// per request, from many threads at once).
//
// The pool forks its workers from the process that makes it (on POSIX systems; see below for
// Windows) and keeps them: each worker has the plug-in loaded and checks one case at a time. A
// request goes to an idle worker; a worker that crashes costs only the request it was checking
// (the answer says which signal) and is replaced; a worker that does not answer within the time
// limit is killed and replaced, and its request gets the outcome Zeitueberschreitung. Workers do
// not save configuration files nor write dump files: each request's writes travel back with its
// result and the pool applies them to the Pruefumgebung's configuration (and saves, and writes the
// dump file) in the order the requests were answered, as one process checking them in that order
// would.
//
// Use:
//     tarvix_core::Pruefumgebung umgebung({pluginPfad, konfigOrdner});
//     tarvix_core::ArbeiterPool pool(umgebung, {4, std::chrono::seconds(10)});
//     tarvix_core::PoolAntwort a = pool.pruefe(fallText);   // from any thread; blocks
//     // a.art == PoolAntwort::Art::Geprueft: a.ausgang.status 0/1/2, a.ausgang.json the document
//
// Make the pool before the process starts threads of its own where possible: a forked worker
// carries only the forking thread, and a lock another thread held at that moment stays held in it.
// Make at most one pool per Pruefumgebung, and do not run batchLauf on the same Pruefumgebung
// while the pool lives (both apply configuration writes).
//
// POSIX systems only (a worker is a fork): the Windows build of the core does not hold the pool.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "core/batch.h"

namespace tarvix_core {

struct PoolOptionen {
    int arbeiter = 1;  // worker processes, at least 1
    // Longest time one check may take; zero: no limit. Measured from the moment the worker gets
    // the case.
    std::chrono::milliseconds zeitLimit{0};
};

struct PoolAntwort {
    enum class Art {
        Geprueft,             // ausgang holds the result line (status 0, 1 or 2 as in a batch)
        Abgestuerzt,          // the worker ended while checking this case; grund says how
        Zeitueberschreitung,  // no answer within the time limit; the worker was killed
        Beendet,              // the pool was shut down, or no worker could be started
    };
    Art art = Art::Beendet;
    // Geprueft: the result line with "zeile" 1 ({"zeile":1,"ergebnis":...}); otherwise the error
    // line {"zeile":1,"fehler":grund} with status 2, so that a front end may pass it on as it is.
    ZeilenAusgang ausgang{2, std::string()};
    // Otherwise: "the worker process checking this line was ended by signal 11", "the worker
    // process checking this line did not answer within 10000 ms", ...
    std::string grund;
};

class ArbeiterPool {
public:
    // Starts the workers (and the pool's own thread that talks to them); loads the plug-in of
    // umgebung first if needed. Throws LadeFehler when the plug-in cannot be loaded and
    // std::runtime_error when no worker can be started.
    ArbeiterPool(Pruefumgebung& umgebung, const PoolOptionen& optionen);
    // Answers the requests still waiting with Beendet, ends the workers and waits for them.
    ~ArbeiterPool();
    ArbeiterPool(const ArbeiterPool&) = delete;
    ArbeiterPool& operator=(const ArbeiterPool&) = delete;

    // Thread-safe. The future is ready once the case is answered; requests are answered in any
    // order, each on its own.
    std::future<PoolAntwort> einreichen(std::string fallText);
    // einreichen(fallText).get().
    PoolAntwort pruefe(std::string fallText);

private:
    class Innen;
    std::unique_ptr<Innen> innen_;
};

}  // namespace tarvix_core
