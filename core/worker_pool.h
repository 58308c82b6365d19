// A persistent pool of worker processes for request/response use (a service checking one case
// per request, from many threads at once), answering each request in the form it asks for.
//
// The pool's workers are forked by a spawner process that the pool forks when it is made (see
// poolTransport), each with the plug-in loaded, checking one case at a time. A request goes to an
// idle worker, or, when none is idle, waits in the input of a worker that has one (which then goes
// on to it without sleeping); a worker that crashes costs only the request it was checking (the
// answer names the signal; the request waiting behind it goes to another worker) and is replaced;
// a worker that has not answered within the time limit is killed and
// replaced, and its request is answered Zeitueberschreitung. Workers neither save configuration
// files nor write dump files: each request's writes travel back with its answer and are made, on
// the pool's thread, in the order the answers came, before the request is answered: by the
// caller's uebernahme, or else in the Pruefumgebung's configuration, saved as the command line's
// batch saves it. A new worker reads the configuration folder as those saves left it.
//
// Use:
//     tarvix_core::Pruefumgebung umgebung({pluginPfad, konfigOrdner});
//     tarvix_core::PoolOptionen o;
//     o.arbeiter = 4;
//     o.zeitLimit = std::chrono::seconds(10);
//     o.herkunft = tarvix_core::herkunftVon(umgebung.host(), pluginPfad, version);  // HTML reports
//     tarvix_core::ArbeiterPool pool(umgebung, o);
//     // from any thread; blocks:
//     tarvix_core::PoolAntwort a = pool.pruefe({fallText, tarvix_core::Antwortform::Dokument});
//     // a.art == Geprueft: a.text the result document, a.status 0/1; Abgelehnt: a.text the message
//
// Make the pool before the process starts threads of its own: the spawner is a fork of the thread
// that makes the pool and carries only that thread (a lock another thread held at that moment
// would stay held in every worker). Make at most one pool per Pruefumgebung, and do not run
// batchLauf on the same Pruefumgebung while the pool lives (both apply configuration writes).
//
// POSIX systems only (a worker is a fork): the Windows build of the core does not hold the pool.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/answer_form.h"
#include "core/batch.h"
#include "core/report_html.h"

namespace tarvix_core {

// Work of the caller's that the pool's thread does between its waits for the workers, so that a
// request can come to the pool, and its answer leave, without waking another thread: a service's
// connections, read and answered on the pool's thread. Called on the pool's thread only.
class PoolNebenlauf {
public:
    virtual ~PoolNebenlauf() = default;
    // A descriptor that is readable whenever arbeite has something to do (an epoll set).
    virtual int datei() const = 0;
    // The longest the pool's thread may wait before it calls arbeite again; -1: no limit.
    virtual long wartezeitMs() = 0;
    // Does what is ready, without waiting; true when it handed the pool requests. dateiBereit:
    // false before the pool's thread waits, which watches datei() then: only what was handed to
    // the caller since (from other threads, or by the pool's own answers) needs doing now.
    virtual bool arbeite(bool dateiBereit) = 0;
};

struct PoolOptionen {
    int arbeiter = 1;  // worker processes, at least 1
    // Longest time one check may take; zero: no limit. Measured from the moment the worker starts
    // on the case: when it gets it while idle, or answers the request before it.
    std::chrono::milliseconds zeitLimit{0};
    // Requests in a form other than Zeile that may wait for a worker; one more is answered
    // Ueberlastet at once. Zero: no limit. A batch's lines never count: their caller bounds them.
    int warteschlange = 0;
    // The foot of the HTML reports (its time is set when each case is checked).
    Herkunft herkunft;
    // Makes the configuration writes of one checked request (encoded as in worker_protocol.h; a
    // field-by-field reading: wendeVorgaengeAn). Called on the pool's thread, once per answer that
    // carries writes, in the order the answers came, before the request is answered. Returns
    // "" or why they could not be made (a save failed): the answer then carries it in konfigFehler.
    // Unset: wendeVorgaengeAn on the Pruefumgebung's configuration.
    std::function<std::string(const std::string& vorgaenge)> uebernahme;
    // Done by the pool's thread between its waits (see PoolNebenlauf); null: nothing. It must
    // outlive the pool.
    PoolNebenlauf* nebenlauf = nullptr;
};

// One request: the case text (a whole file's content; line ends inside are fine) and the form of
// its answer; zeile: the line number a batch line (Antwortform::Zeile) carries.
struct PoolAuftrag {
    std::string fall;
    Antwortform form = Antwortform::Zeile;
    long zeile = 1;
};

struct PoolAntwort {
    enum class Art {
        Geprueft,             // checked: text holds the answer in the form asked for
        Abgelehnt,            // the command line refuses the case (or its check stopped): grund says why
        Abgestuerzt,          // the worker ended while checking this case: grund says how, signal by what
        Zeitueberschreitung,  // no answer within the time limit; the worker was killed
        Ueberlastet,          // more requests waited than warteschlange allows; nothing was checked
        Beendet,              // the pool was shut down, or no worker could be started
    };
    Art art = Art::Beendet;
    int status = 2;  // as the command line's exit status: 0 passed, 1 failed, 2 not checked
    // Geprueft: the answer. In the form Zeile always the line a batch gives out for it: the result
    // line, or {"zeile":N,"fehler":grund} for every other kind. In the other forms, for every other
    // kind: the message alone (grund).
    std::string text;
    // Why the case was not checked: the refusal's message ("line 1, column 5: ..." for malformed
    // JSON), "the worker process checking this line was ended by signal 11", "the worker process
    // checking this line did not answer within 10000 ms", ...; empty for Geprueft.
    std::string grund;
    int signal = 0;  // Abgestuerzt: the signal that ended the worker (0: it ended by itself)
    // The request's configuration writes could not all be made (a save failed); in the form Zeile
    // the line then is the batch's error line for it, status 2, as in a batch.
    std::string konfigFehler;
};

class ArbeiterPool {
public:
    // Starts the spawner and the workers (and the pool's own thread that talks to them); loads the
    // plug-in of umgebung first if needed. Throws LadeFehler when the plug-in cannot be loaded and
    // std::runtime_error when no worker can be started.
    ArbeiterPool(Pruefumgebung& umgebung, const PoolOptionen& optionen);
    // Answers the requests still waiting with Beendet, ends the workers and waits for them.
    ~ArbeiterPool();
    ArbeiterPool(const ArbeiterPool&) = delete;
    ArbeiterPool& operator=(const ArbeiterPool&) = delete;

    // Thread-safe. The future is ready once the request is answered; requests are answered in any
    // order, each on its own.
    std::future<PoolAntwort> einreichen(PoolAuftrag auftrag);
    // Several requests at once (a batch's lines): one after the other in the queue, with one
    // wake-up of the pool's thread; the futures in the order of the requests.
    std::vector<std::future<PoolAntwort>> einreichen(std::vector<PoolAuftrag> auftraege);
    // einreichen(auftrag).get().
    PoolAntwort pruefe(PoolAuftrag auftrag);
    // The request answered through fertig instead of a future: on the pool's thread once it is
    // answered, or on the calling thread at once when it is not taken (Ueberlastet, Beendet, a
    // case too long). fertig must not call the pool.
    using Fertig = std::function<void(PoolAntwort&&)>;
    void einreichen(PoolAuftrag auftrag, Fertig fertig);

    // The number of workers the pool keeps.
    int arbeiter() const;
    // The process ids of the workers running now (for tests that end one).
    std::vector<long> prozesse() const;

private:
    class Innen;
    std::unique_ptr<Innen> innen_;
};

}  // namespace tarvix_core
