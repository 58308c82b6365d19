// The scheduler of batch mode with worker processes, the same on every platform: it cuts the
// input into pieces, hands them to workers through a transport, puts the answers out in input
// order, hands out again what a worker that ended left unanswered and checks in this process
// what no worker can take. It makes no system call of its own: the transport (one small one per
// platform, or a fake one in the tests) starts the workers and carries the bytes.
//
// The exchange with a worker (see worker_protocol.h): the parent sends a piece as a line
// "S N C" and the C lines after it; the worker answers each line in order with a record of its
// status, its result line and the configuration writes its check made. A worker sends its
// answers at the end of every piece and whenever 64 KiB of them are waiting, so a worker that
// ends leaves its answered lines with the parent; its unanswered lines are handed out again, those
// of the piece it was checking one by one, and a line whose check ends its worker when it is
// checked alone gets the error line "the worker process checking this line was ended by signal S".
//
// The parent reads no line beyond finding its end: a piece (up to 64 lines, 32 KiB) is one text
// sent as it is, its answers are taken into one text as they come, and each goes to the sink from
// there. The memory held does not grow with the batch: no piece is read while the lines and
// answers held reach 2 MiB (besides the pieces the workers have, two each, whose answers are still
// to come).
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch.h"

namespace tarvix_core {

// What happened at one worker while the scheduler waited.
struct TransportEreignis {
    std::size_t arbeiter = 0;
    std::string_view daten;  // bytes the worker sent, in order (may be empty); valid until the next wait
    bool ende = false;       // the worker has ended and sent everything it will; its data came before
};

// Starts worker processes and carries bytes to and from them. Worker slots are numbered from 0.
class ArbeiterTransport {
public:
    virtual ~ArbeiterTransport() = default;
    // Starts a worker in the slot (free, or its worker collected by abschluss). False when it cannot
    // be started; startFehler() then says why.
    virtual bool starte(std::size_t arbeiter) = 0;
    virtual std::string startFehler() = 0;
    // Queues bytes for the worker; the transport sends them as the worker takes them and never
    // waits for that here. Bytes for a worker that has ended are dropped.
    virtual void sende(std::size_t arbeiter, const char* bytes, std::size_t n) = 0;
    void sende(std::size_t arbeiter, const std::string& bytes) { sende(arbeiter, bytes.data(), bytes.size()); }
    // Waits until a worker sent bytes or ended, or the descriptor eingabe (unless -1) may be
    // read, or wartezeitMs have passed (-1: no limit), and appends what happened to ereignisse
    // (the bytes stay the transport's, until its next wait). A worker's end is reported once,
    // after all the bytes it sent.
    virtual void warte(int eingabe, long wartezeitMs, std::vector<TransportEreignis>& ereignisse) = 0;
    // Ends a worker that is running (it did not answer in time); its end is then reported by warte.
    virtual void beende(std::size_t arbeiter) = 0;
    // After warte reported its end: frees the slot and says how the worker ended ("the worker
    // process checking this line was ended by signal 11"); signal gets that signal, 0 for none.
    virtual std::string abschluss(std::size_t arbeiter, int& signal) = 0;
    // Closes every worker's input and waits until they have ended.
    virtual void schliesseAlle() = 0;
    // A monotonic clock in milliseconds, for the time limit.
    virtual long jetztMs() = 0;
    // The process ids of the workers running now (for tests that end one); callable from any
    // thread. None where the transport does not tell.
    virtual std::vector<long> prozesse() const { return {}; }
};

// The answer of a worker to one line: the result and the configuration writes of its check.
struct ZeilenAntwort {
    ZeilenAusgang ausgang;
    std::string schreibvorgaenge;  // encoded as in worker_protocol.h; empty when none
    // Who answered: the check, or the scheduler for a line whose worker ended or was too slow.
    enum class Herkunft { Geprueft, Abgestuerzt, ZuLangsam } herkunft = Herkunft::Geprueft;
    // A pool's request that was refused (ausgang.json then holds the refusal, status 2).
    bool abgelehnt = false;
    int signal = 0;  // Abgestuerzt: the signal that ended the worker, 0 when none (or on Windows)
};

struct VerteilerOptionen {
    std::size_t arbeiter = 1;
    // A worker that sends no answer this long while it has lines to check is ended and its line
    // counts as crashed, with the reason "... did not answer within N ms"; 0: no limit.
    long zeitLimitMs = 0;
    // For a pool of requests: every line is a piece of its own and numbered 1 in its result
    // document, and answers go out as they come instead of in input order; the next request is
    // waited for together with the workers.
    bool ungeordnet = false;
    // How a pool's request goes to a worker (the line's number as counted by the scheduler, its
    // text), appended to the message; unset: as a piece of one line.
    std::function<void(std::string& aus, long nummer, const std::string& zeile)> verpacke;
};

class Verteiler {
public:
    // selbstPruefen checks a line in this process (when no worker can be started; nummer counts
    // the lines read, also in a pool, where the result document says line 1); anwenden
    // applies an answered line's configuration writes in input order and may turn its answer
    // into an error line (a save that failed), just before the line goes to the sink.
    using SelbstPruefen = std::function<ZeilenAusgang(long nummer, const std::string& zeile)>;
    using Anwenden = std::function<void(long nummer, ZeilenAntwort& antwort)>;

    Verteiler(const VerteilerOptionen& optionen, ArbeiterTransport& transport, ZeilenQuelle& quelle,
              ErgebnisSenke& senke, SelbstPruefen selbstPruefen, Anwenden anwenden);

    // Runs the batch to the end of the input. Returns the batch status (0, 1, 2); 2 also when no
    // worker can be started at the beginning (message on standard error, as before) or the sink
    // failed.
    int lauf();

    // The reason a worker could not be started at the beginning; empty when all started.
    const std::string& startFehler() const { return startFehler_; }
    // Called by lauf() once the workers were started (true) or could not all be (false).
    void beiStart(std::function<void(bool)> f) { beiStart_ = std::move(f); }

private:
    static constexpr std::size_t kNiemand = static_cast<std::size_t>(-1);  // not given to a worker
    static constexpr std::size_t kSelbst = kNiemand - 1;                   // answered or checked in this process

    // Where an answer of a piece lies in its antwortText, and what it says besides.
    struct AntwortOrt {
        std::size_t anfang = 0;     // the result line, then the writes
        std::size_t json = 0;       // bytes of the result line
        std::size_t vorgaenge = 0;  // bytes of the writes
        int status = 0;
        ZeilenAntwort::Herkunft herkunft = ZeilenAntwort::Herkunft::Geprueft;
        bool abgelehnt = false;
        int signal = 0;
    };
    // A piece: its lines in one text, its answers in another, as they came from the worker (the
    // parent neither parses nor copies a line on its own).
    struct Stueck {
        long erste = 0;
        std::string zeilen;                 // each line followed by "\n"; kept until all are answered
        std::vector<std::size_t> enden;     // the end of each line in zeilen, past its "\n"
        std::string antwortText;            // the answers' bytes, one after the other
        std::vector<AntwortOrt> antworten;  // in order, from the first line on
        std::size_t ausgegeben = 0;         // of the answers, given to the sink already
        std::size_t arbeiter = kNiemand;
        bool einzeln = false;  // a line handed out again alone after its worker ended
        std::size_t anzahl() const { return enden.size(); }
        std::size_t anfangVon(std::size_t z) const { return z == 0 ? 0 : enden[z - 1]; }
        std::string zeile(std::size_t z) const { return zeilen.substr(anfangVon(z), enden[z] - anfangVon(z) - 1); }
    };
    using Folge = std::list<Stueck>;

    struct Arbeiter {
        bool laeuft = false;
        std::vector<Folge::iterator> stuecke;  // given to it, not all answered, in the order given
        std::string eingang;                   // received, not yet a whole answer
        long seit = 0;                         // when it last answered or got work while it had none
        bool zuLangsam = false;                // ended by the scheduler for the time limit
    };

    bool starteAlle();
    void verteile();
    bool liesStueck(Stueck& s);
    Arbeiter* frei();
    void gib(Folge::iterator s, std::size_t a);
    void nimm(std::size_t a, std::string_view daten);
    void beendet(std::size_t a);
    void pruefeZeitLimit();
    void schreibeAus();
    bool gibAus(Stueck& s);
    bool fensterFrei() const;
    void merkeAntwort(Stueck& s, const ZeilenAusgang& ausgang, ZeilenAntwort::Herkunft herkunft, int signal);
    void gibZeilenFrei(Stueck& s);
    Folge::iterator entferne(Folge::iterator s);
    bool laeuftEiner() const;
    void ersetze();
    long wartezeit() const;

    VerteilerOptionen optionen_;
    ArbeiterTransport& transport_;
    ZeilenQuelle& quelle_;
    ErgebnisSenke& senke_;
    SelbstPruefen selbstPruefen_;
    Anwenden anwenden_;
    std::vector<Arbeiter> arbeiter_;
    Folge folge_;                       // pieces not yet all given to the sink, in input order
    std::vector<Stueck> zuLangDanach_;  // the answer of a long line that ended the piece just read
    std::size_t gehalten_ = 0;          // bytes of lines and answers held in folge_
    ZeilenAntwort aus_;                 // the answer given to the sink, its memory used again
    // Texts of pieces gone, their memory for pieces to come.
    std::vector<std::string> freiZeilen_, freiAntworten_;
    std::size_t freiBytes_ = 0;  // their capacity
    std::string nimmText(std::vector<std::string>& frei);
    void legeAb(std::vector<std::string>& frei, std::string& text);
    long naechsteNr_ = 1;
    bool eingabeEnde_ = false;
    bool abbruch_ = false;
    bool ohneArbeiter_ = false;  // no worker could be started again: the rest is checked here
    int status_ = 0;
    std::string startFehler_;
    std::function<void(bool)> beiStart_;
};

}  // namespace tarvix_core
