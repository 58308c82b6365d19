// tarvix-check serve: the endpoints, their limits and errors, the access log and the orderly stop,
// over the worker processes of the checking core.
#include "serve/http_service.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "core/batch.h"
#include "core/library_loader.h"
#include "core/line_reader.h"
#include "core/plugin_host.h"
#include "core/report_html.h"
#include "core/rule_catalogue.h"
#include "core/text_encoding.h"
#include "core/worker_pool.h"
#include "core/worker_protocol.h"
#include "platform/vemoutil/ini_config.h"
#include "plugin/plugin_exports.h"
#include "serve/batch_run.h"
#include "serve/check_answer.h"
#include "serve/event_loop.h"
#include "serve/pool_group.h"
#include "serve/web_page.h"

namespace tarvix_serve {

using namespace tarvix_core;
using Uhr = std::chrono::steady_clock;

namespace {

constexpr int kUnbrauchbar = 2;

struct Optionen {
    std::string adresse = "127.0.0.1:8080";
    int jobs = 0;  // 0: the number of cores
    std::string konfigOrdner;
    std::string plugin;
    int warteschlange = 64;
    double zeit = 10;      // seconds a request may take to arrive
    double fallZeit = 10;  // seconds a worker may take for one case
};

void meldung(const std::string& text) { std::fprintf(stderr, "tarvix-check serve: %s\n", text.c_str()); }

void setzeFehler(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(fehlerJson(text), "application/json; charset=utf-8");
}

// What the access line of a request shows besides the request line: kept per request thread, as a
// request is answered on the thread that read it.
struct Zugriff {
    Uhr::time_point anfang{};
    long faelle = 0;
};
thread_local Zugriff zugriff;

std::string versionsText(const std::string& pluginPfad, const char* name) {
    try {
        const auto b = Bibliothek::lade(pluginPfad);
        const auto f = reinterpret_cast<vemo_shared_lib_version_t>(b->symbol(name));
        if (f == nullptr) return "";
        char puffer[64] = {};
        f(puffer);
        return std::string(puffer, ::strnlen(puffer, sizeof puffer - 1));
    } catch (const std::exception&) {
        return "";
    }
}

// The configuration writes of every checked case, single requests in the order they are
// answered and a batch's lines in input order as each goes out: made in the service's one
// configuration and saved as the command line saves them (each file atomically), one case at a
// time. Without --config-dir nothing is kept: a new worker starts from the empty configuration.
class KonfigSchreiber {
public:
    KonfigSchreiber(vemo::IniKonfiguration& konfiguration, bool ordner)
        : konfiguration_(konfiguration), ordner_(ordner) {}
    // The recorded writes of one case (core/worker_protocol.h); "" or why a save failed.
    std::string operator()(const std::string& vorgaenge) {
        if (!ordner_) return "";
        std::lock_guard<std::mutex> l(m_);
        return wendeVorgaengeAn(konfiguration_, vorgaenge);
    }

private:
    vemo::IniKonfiguration& konfiguration_;
    const bool ordner_;
    std::mutex m_;
};

class Dienst {
public:
    Dienst(const Optionen& o, PoolVerbund& pool, StapelDienst& stapel, std::string pluginPfad,
           const char* programmVersion)
        : o_(o), pool_(pool), stapel_(stapel), pluginPfad_(std::move(pluginPfad)), programmVersion_(programmVersion) {}

    void richteEin(httplib::Server& s);

private:
    void pruefeEinen(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& leser);
    void pruefeStapel(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& leser);
    bool stapelAntwort(const httplib::ContentReader& leser, httplib::DataSink& sink, int verbindung);
    void gesundheit(httplib::Response& res);
    PoolAntwort pruefe(std::string fall, Antwortform form);

    const Optionen& o_;
    PoolVerbund& pool_;
    StapelDienst& stapel_;
    std::string pluginPfad_;
    const char* programmVersion_;
};

// One case on a worker of the pool; more than --queue requests waiting for a worker get
// Ueberlastet at once.
PoolAntwort Dienst::pruefe(std::string fall, Antwortform form) { return pool_.pruefe({std::move(fall), form, 1}); }

void Dienst::pruefeEinen(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& leser) {
    zugriff.faelle = 1;
    const auto anfang = Uhr::now();
    const auto frist = anfang + std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(o_.zeit));
    bool zuGross = false, zuLangsam = false;
    const auto nimm = [&](std::string& ziel, const char* d, std::size_t n) {
        if (Uhr::now() > frist) {
            zuLangsam = true;
            return false;
        }
        // A body too large is read to its end, without keeping it, so that the answer reaches a
        // client still sending.
        if (!zuGross && ziel.size() + n > kHoechsteFallGroesse) {
            zuGross = true;
            ziel.clear();
            ziel.shrink_to_fit();
        }
        if (!zuGross) ziel.append(d, n);
        return true;
    };

    std::string fall;
    bool gelesen = true;
    const bool formular = req.is_multipart_form_data();
    if (formular) {
        // The page's form: the chosen file before the pasted text.
        std::string text, datei, feld;
        gelesen = leser(
            [&](const httplib::MultipartFormData& teil) {
                feld = teil.name;
                return true;
            },
            [&](const char* d, std::size_t n) {
                if (feld == "fall") return nimm(text, d, n);
                if (feld == "datei") return nimm(datei, d, n);
                return Uhr::now() <= frist;
            });
        fall = !datei.empty() ? std::move(datei) : std::move(text);
    } else {
        gelesen = leser([&](const char* d, std::size_t n) { return nimm(fall, d, n); });
    }
    // A body that stopped coming for the whole time, or did not come in time: the client is cut off.
    if (zuLangsam || (!gelesen && !zuGross)) {
        res.set_header("Connection", "close");
        return setzeFehler(res, 408, "the request did not arrive within " + nlohmann::json(o_.zeit).dump() + " s");
    }
    if (zuGross) {
        setzeFehler(
            res, 413,
            "the case is longer than " + std::to_string(kHoechsteFallGroesse) + " bytes, more than a case may have");
        return;
    }

    const Antwortform form = formular ? Antwortform::Html : gewuenschteForm(req.get_header_value("Accept"));
    // In the connection loop the case goes to the pool without waiting here, and the answer is
    // written when the loop runs this request again with the pool's answer.
    Aufschub* aufschub = aktuellerAufschub();
    PoolAntwort a;
    if (aufschub != nullptr && aufschub->phase == Aufschub::Phase::Erfassen) {
        if (pool_.reserviere()) {
            aufschub->aufgeschoben = true;
            aufschub->auftrag = {std::move(fall), form, 1};
            return;
        }
        a = pool_.ueberlastet();
    } else if (aufschub != nullptr) {
        a = std::move(aufschub->antwort);
    } else {
        a = pruefe(std::move(fall), form);
    }
    const Pruefantwort p = pruefantwort(std::move(a), form, formular);
    if (p.spaeter) res.set_header("Retry-After", "1");
    res.status = p.status;
    res.set_content(p.koerper, p.typ);
}

// The socket of the request's connection, found by its two ends among the process's descriptors:
// cpp-httplib does not hand it to a handler. -1 unless exactly one socket has both ends.
int verbindungsSocket(const httplib::Request& req) {
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    int gefunden = -1, treffer = 0;
    while (const dirent* e = ::readdir(d)) {
        char* ende = nullptr;
        const long fd = std::strtol(e->d_name, &ende, 10);
        if (ende == e->d_name || *ende != '\0' || fd == ::dirfd(d)) continue;
        sockaddr_storage fern{}, nah{};
        socklen_t lf = sizeof fern, ln = sizeof nah;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&fern), &lf) != 0 ||
            ::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&nah), &ln) != 0)
            continue;
        const auto anschluss = [](const sockaddr_storage& a, std::string& adresse) {
            char text[INET6_ADDRSTRLEN] = "";
            if (a.ss_family == AF_INET) {
                const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
                ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
                adresse = text;
                return static_cast<int>(ntohs(v4.sin_port));
            }
            if (a.ss_family == AF_INET6) {
                const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
                ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
                adresse = text;
                return static_cast<int>(ntohs(v6.sin6_port));
            }
            return -1;
        };
        std::string fernAdresse, nahAdresse;
        if (anschluss(fern, fernAdresse) == req.remote_port && fernAdresse == req.remote_addr &&
            anschluss(nah, nahAdresse) == req.local_port && nahAdresse == req.local_addr) {
            gefunden = static_cast<int>(fd);
            ++treffer;
        }
    }
    ::closedir(d);
    return treffer == 1 ? gefunden : -1;
}

// Writes the chunks of a chunked answer straight to the connection's socket, each text in one
// send with its chunk's frame around it. cpp-httplib's own write asks before every send whether
// the peer is still there by peeking one byte from the socket; while the request's body is read
// on another thread, that thread may take the bytes the peek saw, and the peek then waits for
// bytes that never come (the client has sent its whole body and waits for the answer) until the
// read timeout, which breaks the answer off. These writes never read the socket.
class SocketSchreiber {
public:
    SocketSchreiber(int fd, int zeitMs) : fd_(fd), zeitMs_(zeitMs) {}
    bool stueck(const char* p, std::size_t n) {
        if (n == 0) return true;
        char kopf[24];
        const int k = std::snprintf(kopf, sizeof kopf, "%zx\r\n", n);
        static const char schluss[] = "\r\n";
        iovec teile[3] = {
            {kopf, static_cast<std::size_t>(k)}, {const_cast<char*>(p), n}, {const_cast<char*>(schluss), 2}};
        return sendeAlles(teile, 3);
    }

private:
    // Every byte, waiting at most zeitMs_ each time the socket takes none; false when the
    // client is gone or takes nothing in that time.
    bool sendeAlles(iovec* teile, int anzahl) {
        while (anzahl > 0) {
            msghdr m{};
            m.msg_iov = teile;
            m.msg_iovlen = static_cast<std::size_t>(anzahl);
            const ssize_t k = ::sendmsg(fd_, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (k < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
                pollfd w{fd_, POLLOUT, 0};
                int r;
                do r = ::poll(&w, 1, zeitMs_);
                while (r < 0 && errno == EINTR);
                if (r <= 0 || (w.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
                continue;
            }
            auto rest = static_cast<std::size_t>(k);
            while (anzahl > 0 && rest >= teile->iov_len) {
                rest -= teile->iov_len;
                ++teile;
                --anzahl;
            }
            if (anzahl > 0) {
                teile->iov_base = static_cast<char*>(teile->iov_base) + rest;
                teile->iov_len -= rest;
            }
        }
        return true;
    }

    int fd_;
    int zeitMs_;
};

// The result lines of a batch on their way from the batch's thread to the chunked answer: the
// batch's thread fills texts of about 256 KiB and hands each over whole, the request's thread
// writes them to the connection. The batch's thread thus never waits for the client's socket,
// and a loopback send, which also does the receiving side's work, is paid outside of it. A text
// is also handed over whenever the batch waits for more of the body, so that a client feeding one
// line at a time gets each answer before it sends the next. At most kVoll texts wait: the memory
// stays bounded when the client reads slowly.
class AntwortUebergabe : public ErgebnisSenke {
public:
    // ---- the batch's thread ----
    bool zeile(long, const ZeilenAusgang& ausgang) override {
        aktuell_ += ausgang.json;
        aktuell_ += '\n';
        ++zeilen_;
        return aktuell_.size() < kStueck || uebergib();
    }
    bool warten() override { return uebergib(); }
    // No more lines come; vollstaendig: every line has been given (the answer may be ended).
    void schliesse(bool vollstaendig) {
        uebergib();
        std::lock_guard<std::mutex> l(m_);
        if (geschlossen_) return;
        geschlossen_ = true;
        vollstaendig_ = vollstaendig;
        geaendert_.notify_all();
    }
    long zeilen() const { return zeilen_; }

    // ---- the request's thread ----
    // Writes the texts as they come until the batch is over. True when every line went out.
    bool schreibeAus(const std::function<bool(const char*, std::size_t)>& schreibe) {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            geaendert_.wait(l, [this] { return !voll_.empty() || geschlossen_; });
            if (voll_.empty()) break;
            std::string text = std::move(voll_.front());
            voll_.pop_front();
            l.unlock();
            const bool ok = schreibe(text.data(), text.size());
            text.clear();
            l.lock();
            if (frei_.empty()) frei_.push_back(std::move(text));
            geaendert_.notify_all();
            if (!ok) {
                kaputt_ = true;
                return false;
            }
        }
        return vollstaendig_;
    }

private:
    static constexpr std::size_t kStueck = 1u << 18;
    static constexpr std::size_t kVoll = 4;

    bool uebergib() {
        std::unique_lock<std::mutex> l(m_);
        if (aktuell_.empty()) return !kaputt_;
        geaendert_.wait(l, [this] { return voll_.size() < kVoll || kaputt_; });
        if (kaputt_) return false;
        voll_.push_back(std::move(aktuell_));
        aktuell_.clear();
        if (!frei_.empty()) {
            aktuell_ = std::move(frei_.back());
            frei_.pop_back();
        }
        geaendert_.notify_all();
        return true;
    }

    std::string aktuell_;  // the batch's thread's, filled line by line
    long zeilen_ = 0;
    std::mutex m_;
    std::condition_variable geaendert_;
    std::deque<std::string> voll_;   // handed over, in order, not yet written
    std::vector<std::string> frei_;  // a written text, its memory for the next
    bool geschlossen_ = false, vollstaendig_ = false, kaputt_ = false;
};

void Dienst::pruefeStapel(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& leser) {
    // The body is read while the answer is written: the reader stays usable as long as the
    // connection's request is being answered, so it is kept for the content provider.
    const httplib::ContentReader leserKopie = leser;
    const int verbindung = verbindungsSocket(req);
    res.status = 200;
    res.set_chunked_content_provider("application/x-ndjson; charset=utf-8",
                                     [this, leserKopie, verbindung](std::size_t, httplib::DataSink& sink) {
                                         // An exception here would pass the request's handling and end the service: the answer
                                         // is broken off instead.
                                         try {
                                             return stapelAntwort(leserKopie, sink, verbindung);
                                         } catch (const std::exception& f) {
                                             meldung(std::string("a batch was broken off: ") + f.what());
                                             return false;
                                         }
                                     });
}

// The batch of the command line over the body and the chunked answer: a thread of the request
// reads the body as it comes into a ring in memory, whose other end is the batch's line source
// (its wake-up descriptor waited on beside the workers); the scheduler, on a thread of its own,
// hands the lines to the workers in pieces and gives out their result lines in input order, each
// line's configuration writes made as it goes out; this thread writes them to the client. The
// ring bounds what is held: the body is read no faster than it is checked.
bool Dienst::stapelAntwort(const httplib::ContentReader& leser, httplib::DataSink& sink, int verbindung) {
    // Room for a few hundred lines: the body's thread and the batch's are woken less often.
    // Without the connection's socket of its own, the answer goes through cpp-httplib's writes,
    // which may read the socket: the body is then read ahead no more than 64 KiB.
    std::unique_ptr<Speicherrohr> rohr;
    try {
        rohr = std::make_unique<Speicherrohr>(verbindung >= 0 ? 1u << 20 : 1u << 16);
    } catch (const std::exception& f) {
        meldung(std::string("a batch could not be begun: ") + f.what());
        return false;
    }
    bool koerperGanz = false;
    std::thread koerper([&leser, &rohr, &koerperGanz] {
        koerperGanz = leser([&rohr](const char* d, std::size_t n) { return rohr->schreibe(d, n); });
        rohr->ende();
    });
    AntwortUebergabe senke;
    std::thread stapelFaden([&] {
        bool vollstaendig = false;
        try {
            ZeilenLeser quelle(*rohr);
            // The answer ends as soon as its last line is out, before the batch's workers
            // have ended.
            vollstaendig = stapel_.lauf(quelle, senke, [&senke] { senke.schliesse(true); });
        } catch (const std::exception& f) {
            meldung(std::string("a batch was broken off: ") + f.what());
        }
        senke.schliesse(vollstaendig);
        // A body still coming finds the ring closed and is no longer read.
        rohr->schliesse();
    });
    const long zeitMs = static_cast<long>(o_.zeit * 1000);
    SocketSchreiber direkt(verbindung, static_cast<int>(std::min<long>(zeitMs, 86400000L)));
    const bool ok = senke.schreibeAus(
        [&](const char* p, std::size_t n) { return verbindung >= 0 ? direkt.stueck(p, n) : sink.write(p, n); });
    // Every line went out only after the whole body was read, so the body's thread has ended or
    // ends now; the last chunk is written once nothing reads the socket any more.
    koerper.join();
    // A body that ended before its length (the client stopped sending) has its lines answered,
    // but the answer stays without its last chunk: it must not pass for the answer to the whole.
    if (ok && koerperGanz) sink.done();
    stapelFaden.join();
    zugriff.faelle = senke.zeilen();
    return ok && koerperGanz;
}

void Dienst::gesundheit(httplib::Response& res) {
    nlohmann::ordered_json d;
    d["status"] = "ok";
    d["versions"] = {{"tarvix-check", programmVersion_},
                     {"plugin",
                      {{"dateiversion", versionsText(pluginPfad_, "getVemoSharedLibFileversion")},
                       {"produktversion", versionsText(pluginPfad_, "getVemoSharedLibProductversion")}}},
                     {"cpp-httplib", CPPHTTPLIB_VERSION}};
    d["workers"] = pool_.arbeiter();
    res.set_content(d.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n",
                    "application/json; charset=utf-8");
}

// The paths the service answers, with the method each takes.
const std::map<std::string, std::string>& pfade() {
    static const std::map<std::string, std::string> p = {
        {"/", "GET"}, {"/v1/check", "POST"}, {"/v1/batch", "POST"}, {"/v1/health", "GET"}, {"/v1/rules", "GET"}};
    return p;
}

void Dienst::richteEin(httplib::Server& s) {
    s.Post("/v1/check", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& r) {
        pruefeEinen(req, res, r);
    });
    s.Post("/v1/batch", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& r) {
        pruefeStapel(req, res, r);
    });
    s.Get("/v1/health", [this](const httplib::Request&, httplib::Response& res) { gesundheit(res); });
    // The catalogue of --list-rules --format json, byte for byte; it never changes while the
    // service runs.
    s.Get("/v1/rules", [](const httplib::Request&, httplib::Response& res) {
        static const std::string katalog =
            katalogJson(regelKatalog()).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
        res.set_content(katalog, "application/json; charset=utf-8");
    });
    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(startSeite(), "text/html; charset=utf-8");
    });

    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        // A request the loop runs a second time with its answer has its time from the first.
        const Aufschub* a = aktuellerAufschub();
        zugriff = Zugriff{a != nullptr && a->phase == Aufschub::Phase::Antworten ? a->anfang : Uhr::now(), 0};
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Every error has a JSON body; a known path asked with another method is 405, not 404.
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty() || res.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
        const auto p = pfade().find(req.path);
        if (res.status == 404 && p != pfade().end()) {
            res.set_header("Allow", p->second);
            setzeFehler(res, 405,
                        "the method " + fuerMeldung(req.method, 40) + " is not allowed here; use " + p->second);
        } else if (res.status == 404) {
            setzeFehler(res, 404, "no such path: " + fuerMeldung(req.path, 200));
        } else {
            setzeFehler(res, res.status,
                        res.status == 400
                            ? std::string("the request is malformed")
                            : "the request could not be answered (HTTP " + std::to_string(res.status) + ")");
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        setzeFehler(res, 500, "the service failed to answer this request");
    });
    // One line per request; never the content of a case.
    s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        // Logged when it is answered, not when its case went to the pool.
        const Aufschub* a = aktuellerAufschub();
        if (a != nullptr && a->aufgeschoben) return;
        schreibeZugriffszeile(req.method, req.path, res.status, zugriff.anfang, zugriff.faelle);
        zugriff = Zugriff{};
    });
}

bool teileAdresse(const std::string& text, std::string& host, int& port) {
    const auto p = text.rfind(':');
    if (p == std::string::npos || p == 0 || p + 1 == text.size()) return false;
    host = text.substr(0, p);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string portText = text.substr(p + 1);
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(portText);
    return port <= 65535;
}

}  // namespace

int dienstProgramm(int argc, char** argv, const char* programmVersion) {
    Optionen o;
    CLI::App app(
        "Serves the checks of tarvix-check over HTTP: POST /v1/check, POST /v1/batch, GET /v1/health,\n"
        "GET /v1/rules and a page at /. Stops on SIGTERM or SIGINT after answering what it has begun.",
        "tarvix-check serve");
    app.add_option("--listen", o.adresse,
                   "address and port to listen on (default 127.0.0.1:8080; port 0: any free one)")
        ->type_name("ADDR:PORT");
    app.add_option("--jobs", o.jobs, "worker processes (default: the number of cores)")->type_name("N");
    app.add_option("--config-dir", o.konfigOrdner, "read and save the host configuration zq.ini and tdf.dii in DIR")
        ->type_name("DIR");
    app.add_option("--plugin", o.plugin, "the plug-in library to load (default: the one beside the program)")
        ->type_name("PATH");
    app.add_option("--queue", o.warteschlange, "requests that may wait for a worker; more get 503 (default 64)")
        ->type_name("Q");
    app.add_option("--timeout", o.zeit, "seconds a request may take to arrive (default 10)")->type_name("S");
    app.add_option("--case-timeout", o.fallZeit, "seconds a worker may take for one case (default 10)")->type_name("S");
    std::string host;
    int port = 0;
    try {
        app.parse(argc, argv);
        if (o.jobs == 0) o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        if (o.jobs < 1 || o.jobs > 256) throw CLI::ValidationError("--jobs", "must lie between 1 and 256");
        if (o.warteschlange < 0 || o.warteschlange > 100000)
            throw CLI::ValidationError("--queue", "must lie between 0 and 100000");
        if (!(o.zeit > 0 && o.zeit <= 86400))
            throw CLI::ValidationError("--timeout", "must lie above 0 and at most 86400");
        if (!(o.fallZeit > 0 && o.fallZeit <= 86400))
            throw CLI::ValidationError("--case-timeout", "must lie above 0 and at most 86400");
        if (!teileAdresse(o.adresse, host, port))
            throw CLI::ValidationError("--listen", "must be ADDR:PORT, not \"" + o.adresse + "\"");
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        meldung(std::string(e.what()) + " (see --help)");
        return kUnbrauchbar;
    }

    const std::string pluginPfad = o.plugin.empty() ? standardPluginPfad() : o.plugin;
    std::unique_ptr<Pruefumgebung> umgebung;
    try {
        umgebung = std::make_unique<Pruefumgebung>(PruefOptionen{pluginPfad, o.konfigOrdner});
    } catch (const std::exception& f) {
        meldung(fuerMeldung(f.what(), 400));
        return kUnbrauchbar;
    }
    try {
        umgebung->ladePlugin();
    } catch (const std::exception& f) {
        meldung("cannot load the plug-in: " + fuerMeldung(f.what(), 400));
        return kUnbrauchbar;
    }
    PluginHost* plugin = &umgebung->host();

    // SIGTERM and SIGINT are taken by one thread of their own; every other thread, and every
    // worker, has them blocked (a Ctrl-C in the terminal must not end the workers of requests
    // still being answered).
    // A program started in the background by a shell finds SIGINT ignored, and an ignored signal
    // never reaches sigwait: the service's contract is to stop on it, so it is taken back.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stopSignale;
    sigemptyset(&stopSignale);
    sigaddset(&stopSignale, SIGTERM);
    sigaddset(&stopSignale, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignale, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // The pool, and the batches' spawners, fork before this process starts any thread of its own.
    const Herkunft herkunft = herkunftVon(*plugin, pluginPfad, programmVersion);
    KonfigSchreiber schreiber(umgebung->konfiguration(), !o.konfigOrdner.empty());
    const auto uebernahme = [&schreiber](const std::string& vorgaenge) { return schreiber(vorgaenge); };
    // The connections' loops, one on each pool's thread: they outlive the pools.
    std::vector<std::unique_ptr<Reaktor>> reaktoren;
    std::vector<PoolNebenlauf*> nebenlaeufe;
    std::vector<Reaktor*> schleifen;
    std::unique_ptr<StapelDienst> stapel;
    std::unique_ptr<PoolVerbund> pool;
    try {
        for (int i = 0; i < (o.jobs + PoolVerbund::kJePool - 1) / PoolVerbund::kJePool; ++i) {
            reaktoren.push_back(std::make_unique<Reaktor>(i));
            nebenlaeufe.push_back(reaktoren.back().get());
            schleifen.push_back(reaktoren.back().get());
        }
        stapel = std::make_unique<StapelDienst>(*umgebung, herkunft, o.jobs, static_cast<long>(o.fallZeit * 1000),
                                                uebernahme);
        PoolOptionen po;
        po.arbeiter = o.jobs;
        po.zeitLimit = std::chrono::milliseconds(static_cast<long>(o.fallZeit * 1000));
        po.herkunft = herkunft;
        po.uebernahme = uebernahme;
        pool = std::make_unique<PoolVerbund>(*umgebung, po, o.jobs, o.warteschlange, nebenlaeufe);
    } catch (const std::exception& f) {
        meldung(f.what());
        return kUnbrauchbar;
    }

    Dienst dienst(o, *pool, *stapel, pluginPfad, programmVersion);
    // A thread for each connection the loops leave to a thread of its own (a request that does
    // not come whole at once, a batch): the workers' requests, those allowed to wait, and room for
    // slow clients, so that these never hold up the others.
    const std::size_t threads = static_cast<std::size_t>(o.jobs) + static_cast<std::size_t>(o.warteschlange) + 64;
    EreignisServer server(schleifen, threads);
    for (Reaktor* r : schleifen) r->verbinde(server, *pool);
    const auto sekunden = static_cast<time_t>(o.zeit);
    const auto mikro = static_cast<time_t>((o.zeit - static_cast<double>(sekunden)) * 1e6);
    server.set_read_timeout(sekunden, mikro);
    server.set_write_timeout(sekunden, mikro);
    server.set_keep_alive_timeout(std::max<time_t>(1, std::min<time_t>(5, sekunden)));
    server.set_keep_alive_max_count(100000);
    server.set_tcp_nodelay(true);
    // The address is this service's alone: cpp-httplib would share the port with another process
    // listening on it (SO_REUSEPORT), which would then get half of the connections.
    server.set_socket_options([](socket_t fd) {
        int ja = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
    });
    dienst.richteEin(server);

    const int gebunden = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (gebunden < 0) {
        meldung("cannot listen on " + fuerMeldung(o.adresse, 200));
        return kUnbrauchbar;
    }
    server.weiteWarteschlange();
    std::fprintf(stderr, "tarvix-check serve: listening on %s:%d with %d workers\n", host.c_str(), gebunden, o.jobs);

    std::atomic<bool> gestoppt{false};
    std::thread signalWaechter([&] {
        int s = 0;
        sigwait(&stopSignale, &s);
        if (!gestoppt.exchange(true)) server.stop();
    });
    const bool ok = server.listen_after_bind();
    if (!gestoppt.exchange(true)) {
        server.stop();
        pthread_kill(signalWaechter.native_handle(), SIGTERM);
    }
    signalWaechter.join();
    server.schliesseAb();
    pool.reset();
    stapel.reset();
    std::fprintf(stderr, "tarvix-check serve: stopped\n");
    return ok ? 0 : kUnbrauchbar;
}

}  // namespace tarvix_serve
