// The service's connections read and answered on the pools' own threads: cpp-httplib's request
// processing run over a request that has come whole, a case handed to the pool without another
// thread, its answer written by the pool's thread; every other connection on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/socket.h>

#include <httplib.h>

#include "core/worker_pool.h"
#include "serve/pool_group.h"

namespace tarvix_serve {

// What a request's handler is told by the loop that runs it, and tells it. The loop runs
// cpp-httplib's processing of a request twice: first to learn the case (Erfassen: the handler hands
// it over in auftrag and sets aufgeschoben instead of waiting for a worker; what it writes then is
// dropped), and, once the pool has answered, again over the same bytes to write the answer
// (Antworten: the handler takes antwort instead of asking the pool).
struct Aufschub {
    enum class Phase { Erfassen, Antworten };
    Phase phase = Phase::Erfassen;
    bool aufgeschoben = false;
    tarvix_core::PoolAuftrag auftrag;
    tarvix_core::PoolAntwort antwort;
    std::chrono::steady_clock::time_point anfang{};  // when the request had come whole
};
// The thread's request in the loop; null on every other thread, and between requests.
Aufschub* aktuellerAufschub();
// An access line made on a reactor's thread is kept by the reactor and written with the others
// of the same turn, in one write before the thread waits again: false on every other thread
// (the caller writes it then).
bool merkeZugriffszeile(const char* zeile, std::size_t n);

class EreignisServer;

// An ordinary POST /v1/check that the loop reads and answers itself, without cpp-httplib, with
// the same answer byte for byte: the request line exactly "POST /v1/check HTTP/1.1", a known
// length, a case no longer than a case may be, and only headers whose meaning for the answer is
// plain (Host, Content-Type but the form's, Content-Length, Accept, Connection close or
// keep-alive, User-Agent, Accept-Encoding identity), each once, in plain form. Any other
// request goes cpp-httplib's way. p: the request, its head of kopf bytes (the blank line
// included), laenge bytes in all.
struct GewoehnlichePruefung {
    std::size_t koerper = 0;  // where the case begins
    tarvix_core::Antwortform form = tarvix_core::Antwortform::Dokument;
    bool schliessen = false;  // the client asked to close the connection after the answer
};
bool gewoehnlichePruefung(const char* p, std::size_t kopf, std::size_t laenge, GewoehnlichePruefung& g);
// The status line and headers that cpp-httplib writes before such an answer's body.
std::string antwortKopf(int status, const char* typ, std::size_t laenge, bool spaeter, bool schliessen,
                        std::chrono::seconds ruhezeit, std::size_t hoechsteAnfragen);

// The two ends of a connection, as cpp-httplib's streams report them.
struct Enden {
    std::string fernIp, nahIp;
    int fernPort = 0, nahPort = 0;
};

// The connections of one pool, waited for by the pool's thread together with its worker.
class Reaktor : public tarvix_core::PoolNebenlauf {
public:
    explicit Reaktor(int teil);
    ~Reaktor() override;
    Reaktor(const Reaktor&) = delete;
    Reaktor& operator=(const Reaktor&) = delete;

    // Before the first connection comes.
    void verbinde(EreignisServer& server, PoolVerbund& pool) {
        server_ = &server;
        pool_ = &pool;
    }

    int datei() const override { return ep_; }
    long wartezeitMs() override;
    bool arbeite(bool dateiBereit) override;

    // From any thread: a new connection (the reactor owns it then); an answer for a connection;
    // the stop (connections waiting for nothing are closed, the others once answered).
    void nimmAuf(int fd);
    void liefere(int fd, std::uint64_t nummer, tarvix_core::PoolAntwort&& antwort);
    void stoppe();
    int verbindungen() const { return anzahl_.load(); }

private:
    struct Verbindung {
        int fd = -1;
        std::uint64_t nummer = 0;
        std::string ein;  // received; from ab on not yet processed
        std::size_t ab = 0;
        std::string aus;  // still to send, from gesendet on
        std::size_t gesendet = 0;
        std::size_t anfrage = 0;  // inArbeit: the length of the request at ab, whose case is with the pool
        bool inArbeit = false;
        bool eigen = false;  // inArbeit: an ordinary check, answered by the loop itself
        GewoehnlichePruefung pruefung;
        bool schliessen = false;  // once aus has gone
        bool ende = false;        // the client sends no more
        bool angehalten = false;  // not read further while a request is with the pool
        long anfragen = 0;
        std::chrono::steady_clock::time_point zuletzt{}, ausSeit{}, anfang{};
        Enden enden;
    };
    struct Lieferung {
        int fd;
        std::uint64_t nummer;
        tarvix_core::PoolAntwort antwort;
    };

    void uebernimm(int fd);
    void lese(Verbindung& v);
    void verarbeite(Verbindung& v);
    void antworte(Lieferung& l);
    void sende(Verbindung& v, const std::string& text, const std::string& dazu = std::string());
    bool pruefeEigen(Verbindung& v, const char* p, std::size_t laenge, const GewoehnlichePruefung& g);
    void antworteEigen(Verbindung& v, tarvix_core::PoolAntwort&& antwort);
    void schiebe(Verbindung& v);
    void schliesse(Verbindung& v);
    void uebergib(Verbindung& v);
    void pruefeFristen();
    void weckeMich();
    void schreibeProtokoll();

    friend bool merkeZugriffszeile(const char* zeile, std::size_t n);
    std::string protokoll_;  // access lines of this turn, not yet written
    char lesePuffer_[1 << 16];

    const int teil_;
    int ep_ = -1;
    int wecker_ = -1;
    EreignisServer* server_ = nullptr;
    PoolVerbund* pool_ = nullptr;
    std::unordered_map<int, Verbindung> verbindungen_;
    std::uint64_t naechsteNummer_ = 1;
    bool gab_ = false;  // requests handed to the pool in this turn
    std::chrono::steady_clock::time_point geprueft_{};

    std::mutex m_;
    std::vector<int> neu_;
    std::vector<Lieferung> lieferungen_;
    std::atomic<bool> post_{false};
    std::atomic<bool> stopp_{false};
    std::atomic<int> anzahl_{0};
};

// cpp-httplib's server with its connections given to the reactors (one per pool) and its request
// processing run by them; a connection whose request does not come whole at once, or that asks
// for a stream (/v1/batch), is served on a thread of its own as cpp-httplib serves it.
class EreignisServer : public httplib::Server {
public:
    // threads: the threads for connections served on their own.
    EreignisServer(std::vector<Reaktor*> reaktoren, std::size_t threads);
    ~EreignisServer() override;

    // After listen_after_bind has returned: waits until every request in flight is answered and
    // every connection closed.
    void schliesseAb();

    // For the reactors: cpp-httplib's processing of one request.
    bool bearbeite(httplib::Stream& strom, bool schliessen, bool& geschlossen) {
        return process_request(strom, schliessen, geschlossen, nullptr);
    }
    // A connection served from now on by a thread of its own; vorgelesen: what was read of it.
    void gibAbAnFaden(int fd, std::string vorgelesen, long anfragen);
    std::size_t hoechsteAnfragen() const { return keep_alive_max_count_; }
    std::chrono::milliseconds ruhezeit() const { return std::chrono::seconds(keep_alive_timeout_sec_); }
    std::chrono::seconds ruhezeitSekunden() const { return std::chrono::seconds(keep_alive_timeout_sec_); }
    std::chrono::microseconds schreibzeit() const {
        return std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_);
    }
    bool laeuft() const { return svr_sock_ != INVALID_SOCKET; }
    // After a bind: cpp-httplib listens with a backlog of 5, too few for clients that connect at
    // once while the loops are busy. Connections beyond it waited for the client to send its SYN
    // again (a second and more) or were reset.
    void weiteWarteschlange() { ::listen(svr_sock_, SOMAXCONN); }

private:
    bool process_and_close_socket(socket_t sock) override;
    void aufFaden(int fd, std::string vorgelesen, long anfragen);

    std::vector<Reaktor*> reaktoren_;
    std::unique_ptr<httplib::ThreadPool> faeden_;
};

}  // namespace tarvix_serve
