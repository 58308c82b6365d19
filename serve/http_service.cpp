// tarvix-check serve: the endpoints, their limits and errors, the access log and the orderly stop,
// over the worker processes of the checking core.
#include "serve/http_service.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <httplib.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "core/batch.h"
#include "core/library_loader.h"
#include "core/plugin_host.h"
#include "core/report_html.h"
#include "core/rule_catalogue.h"
#include "core/text_encoding.h"
#include "core/worker_protocol.h"
#include "platform/vemoutil/ini_config.h"
#include "plugin/plugin_exports.h"
#include "serve/web_page.h"
#include "serve/worker_pool.h"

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

std::string fehlerJson(const std::string& text) {
    return nlohmann::json{{"fehler", text}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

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

std::string logZeit() {
    const auto jetzt = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(jetzt);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(jetzt.time_since_epoch()).count() % 1000;
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return text;
}

// The form of the answer that the Accept header asks for first; the result document otherwise.
Darstellung gewuenscht(const httplib::Request& req) {
    const std::string accept = req.get_header_value("Accept");
    std::size_t p = 0;
    while (p < accept.size()) {
        std::size_t ende = accept.find(',', p);
        if (ende == std::string::npos) ende = accept.size();
        std::string typ = accept.substr(p, ende - p);
        typ = typ.substr(0, typ.find(';'));
        typ.erase(0, typ.find_first_not_of(" \t"));
        typ.erase(typ.find_last_not_of(" \t") + 1);
        if (typ == "application/json") return Darstellung::Dokument;
        if (typ == "text/plain") return Darstellung::Text;
        if (typ == "text/html") return Darstellung::Html;
        p = ende + 1;
    }
    return Darstellung::Dokument;
}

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

// Splits a body into lines as the command line's batch reads its input: "\r\n" is a line end too,
// the last line may lack its end, and a line longer than a case may be is not kept.
class ZeilenTeiler {
public:
    template <typename F>
    void dazu(const char* p, std::size_t n, F&& zeileFertig) {
        while (n > 0) {
            gelesen_ = true;
            const auto* ende = static_cast<const char*>(std::memchr(p, '\n', n));
            const std::size_t k = ende != nullptr ? static_cast<std::size_t>(ende - p) : n;
            if (!zuLang_ && zeile_.size() + k > kHoechsteFallGroesse + 1) {
                zuLang_ = true;
                zeile_.clear();
                zeile_.shrink_to_fit();
            }
            if (!zuLang_) zeile_.append(p, k);
            p += k;
            n -= k;
            if (ende != nullptr) {
                ++p;
                --n;
                abschliessen(zeileFertig);
            }
        }
    }
    template <typename F>
    void ende(F&& zeileFertig) {
        if (gelesen_) abschliessen(zeileFertig);
    }

private:
    template <typename F>
    void abschliessen(F& zeileFertig) {
        if (!zuLang_ && !zeile_.empty() && zeile_.back() == '\r') zeile_.pop_back();
        if (zeile_.size() > kHoechsteFallGroesse) zuLang_ = true;
        zeileFertig(std::move(zeile_), zuLang_);
        zeile_ = std::string();
        zuLang_ = false;
        gelesen_ = false;
    }
    std::string zeile_;
    bool zuLang_ = false;
    bool gelesen_ = false;
};

class Dienst {
public:
    Dienst(const Optionen& o, ArbeiterPool& pool, vemo::IniKonfiguration& konfiguration, std::string pluginPfad,
           const char* programmVersion)
        : o_(o),
          pool_(pool),
          konfiguration_(konfiguration),
          pluginPfad_(std::move(pluginPfad)),
          programmVersion_(programmVersion) {}

    void richteEin(httplib::Server& s);

private:
    void pruefeEinen(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& leser);
    void pruefeStapel(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& leser);
    bool stapelAntwort(const httplib::ContentReader& leser, httplib::DataSink& sink);
    void gesundheit(httplib::Response& res);
    void antworteFormular(const Antwort& a, httplib::Response& res);
    void uebernimmKonfiguration(const std::vector<vemo::KonfigSchreibvorgang>& schreibvorgaenge);

    const Optionen& o_;
    ArbeiterPool& pool_;
    vemo::IniKonfiguration& konfiguration_;
    std::mutex konfigMutex_;
    std::string pluginPfad_;
    const char* programmVersion_;
};

// The writes of a checked case, applied in the order the requests are answered and saved as the
// command line saves them (each file atomically).
void Dienst::uebernimmKonfiguration(const std::vector<vemo::KonfigSchreibvorgang>& schreibvorgaenge) {
    if (schreibvorgaenge.empty() || o_.konfigOrdner.empty()) return;
    std::lock_guard<std::mutex> l(konfigMutex_);
    std::set<std::string> dateien;
    for (const auto& s : schreibvorgaenge) {
        konfiguration_.writeValue(s.datei, s.schluessel, s.wert);
        dateien.insert(s.datei);
    }
    for (const auto& d : dateien) konfiguration_.save(d);
}

int statusFuer(Antwort::Art art) {
    switch (art) {
        case Antwort::Art::Geprueft: return 200;
        case Antwort::Art::Abgelehnt: return 422;
        case Antwort::Art::Abgestuerzt: return 500;
        case Antwort::Art::Zeitueberschritten: return 504;
        case Antwort::Art::Ueberlastet: return 503;
    }
    return 500;
}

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

    Antwort a;
    a = pool_.pruefe(fall, formular ? Darstellung::Html : gewuenscht(req));
    if (a.art == Antwort::Art::Geprueft) {
        try {
            uebernimmKonfiguration(a.konfiguration);
        } catch (const vemo::KonfigurationsFehler& f) {
            return setzeFehler(res, 500, std::string("the configuration could not be saved: ") + f.what());
        }
    }
    if (a.art == Antwort::Art::Ueberlastet) res.set_header("Retry-After", "1");
    if (formular) return antworteFormular(a, res);
    if (a.art != Antwort::Art::Geprueft) return setzeFehler(res, statusFuer(a.art), a.text);
    res.status = 200;
    switch (gewuenscht(req)) {
        case Darstellung::Text: res.set_content(a.text, "text/plain; charset=utf-8"); break;
        case Darstellung::Html: res.set_content(a.text, "text/html; charset=utf-8"); break;
        default: res.set_content(a.text, "application/json; charset=utf-8");
    }
}

void Dienst::antworteFormular(const Antwort& a, httplib::Response& res) {
    res.status = statusFuer(a.art);
    res.set_content(a.art == Antwort::Art::Geprueft ? a.text : ablehnungsSeite(a.text), "text/html; charset=utf-8");
}

// A batch: the lines are checked by up to as many helpers as there are workers, and a writer sends
// their result lines in input order as soon as they and all before them are done, while the body
// is still being read (the reading thread may wait for the client, which may wait for an answer).
// At most a few lines per worker are held at any time.
class StapelLauf {
public:
    StapelLauf(PruefDienst& dienst, httplib::DataSink& sink,
               std::function<void(const std::vector<vemo::KonfigSchreibvorgang>&)> konfig)
        : dienst_(dienst),
          sink_(sink),
          konfig_(std::move(konfig)),
          fenster_(kZeilenJeArbeiter * std::max(1, dienst.arbeiter())) {
        const int helfer = std::max(1, dienst.arbeiter());
        for (int i = 0; i < helfer; ++i) helfer_.emplace_back([this] { helfe(); });
        schreiber_ = std::thread([this] { schreibe(); });
    }
    ~StapelLauf() {
        ende();
        {
            std::lock_guard<std::mutex> l(m_);
            schluss_ = true;
        }
        arbeit_.notify_all();
        for (auto& t : helfer_) t.join();
    }

    // Takes one line; waits while the window is full. False once the client has gone.
    bool nimm(std::string zeile, bool zuLang) {
        std::unique_lock<std::mutex> l(m_);
        const long nr = ++gelesen_;
        if (zuLang) {
            fertig_[nr] = fehlerZeile(nr, zuLangText());
            erledigt_.notify_all();
        } else {
            eingang_.emplace_back(nr, std::move(zeile));
            arbeit_.notify_one();
        }
        geschrieben_cv_.wait(l, [&] { return abgebrochen_ || nr - geschrieben_ < fenster_; });
        return !abgebrochen_;
    }

    // The body has ended (or broken off): waits until every line taken is written. False when the
    // client has gone.
    bool ende() {
        {
            std::lock_guard<std::mutex> l(m_);
            eingabeEnde_ = true;
        }
        erledigt_.notify_all();
        if (schreiber_.joinable()) schreiber_.join();
        std::lock_guard<std::mutex> l(m_);
        return !abgebrochen_;
    }

    long zeilen() {
        std::lock_guard<std::mutex> l(m_);
        return gelesen_;
    }

private:
    // Takes the lines waiting, up to a piece and no more than its share among the helpers, so that
    // one line fed at a time is checked at once and a full window keeps every worker busy.
    void helfe() {
        std::vector<std::pair<long, std::string>> stueck;
        std::vector<Auftrag> auftraege;
        for (;;) {
            stueck.clear();
            auftraege.clear();
            {
                std::unique_lock<std::mutex> l(m_);
                arbeit_.wait(l, [this] { return schluss_ || !eingang_.empty(); });
                if (eingang_.empty()) return;
                const std::size_t anteil = (eingang_.size() + helfer_.size() - 1) / helfer_.size();
                const std::size_t n = std::min(kStueck, std::max<std::size_t>(1, anteil));
                for (std::size_t i = 0; i < n && !eingang_.empty(); ++i) {
                    stueck.push_back(std::move(eingang_.front()));
                    eingang_.pop_front();
                }
            }
            for (const auto& z : stueck) auftraege.push_back({&z.second, Darstellung::Zeile, z.first});
            std::vector<Antwort> antworten;
            try {
                antworten = dienst_.pruefeAlle(auftraege);
            } catch (const std::exception& f) {
                // No worker could be had (the system refused a process or memory): each line says so.
                Antwort a;
                a.art = Antwort::Art::Abgestuerzt;
                a.text = std::string("the line could not be checked: ") + f.what();
                antworten.assign(stueck.size(), a);
            }
            {
                std::lock_guard<std::mutex> l(m_);
                for (std::size_t i = 0; i < stueck.size(); ++i) {
                    Antwort& a = antworten[i];
                    const long nr = stueck[i].first;
                    fertig_[nr] = a.art == Antwort::Art::Geprueft ? std::move(a.text) : fehlerZeile(nr, a.text);
                    if (a.art == Antwort::Art::Geprueft) schreibe_[nr] = std::move(a.konfiguration);
                }
            }
            erledigt_.notify_all();
        }
    }

    // The writer: the lines done, in order, each line's configuration writes applied as it goes out.
    void schreibe() {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            erledigt_.wait(l, [this] {
                return abgebrochen_ || fertig_.count(geschrieben_ + 1) > 0 ||
                       (eingabeEnde_ && geschrieben_ == gelesen_);
            });
            if (abgebrochen_ || (eingabeEnde_ && geschrieben_ == gelesen_ && fertig_.count(geschrieben_ + 1) == 0))
                return;
            std::string aus;
            std::vector<std::vector<vemo::KonfigSchreibvorgang>> konfig;
            long bis = geschrieben_;
            for (auto it = fertig_.find(bis + 1); it != fertig_.end(); it = fertig_.find(bis + 1)) {
                aus += it->second;
                aus += '\n';
                fertig_.erase(it);
                ++bis;
                auto s = schreibe_.find(bis);
                if (s != schreibe_.end()) {
                    konfig.push_back(std::move(s->second));
                    schreibe_.erase(s);
                }
            }
            l.unlock();
            for (const auto& k : konfig) konfig_(k);
            const bool ok = sink_.write(aus.data(), aus.size());
            l.lock();
            geschrieben_ = bis;
            if (!ok) abgebrochen_ = true;
            geschrieben_cv_.notify_all();
        }
    }

    // Lines sent to one worker at a time, at most; lines held per worker, at most (read, being
    // checked or waiting to be written: about as many as the command line's batch holds).
    static constexpr std::size_t kStueck = 32;
    static constexpr long kZeilenJeArbeiter = 64;

    PruefDienst& dienst_;
    httplib::DataSink& sink_;
    std::function<void(const std::vector<vemo::KonfigSchreibvorgang>&)> konfig_;
    const long fenster_;
    std::vector<std::thread> helfer_;
    std::thread schreiber_;
    std::mutex m_;
    std::condition_variable arbeit_, erledigt_, geschrieben_cv_;
    std::deque<std::pair<long, std::string>> eingang_;
    std::map<long, std::string> fertig_;
    std::map<long, std::vector<vemo::KonfigSchreibvorgang>> schreibe_;
    long gelesen_ = 0;      // lines taken
    long geschrieben_ = 0;  // lines written out
    bool eingabeEnde_ = false;
    bool abgebrochen_ = false;
    bool schluss_ = false;
};

void Dienst::pruefeStapel(const httplib::Request&, httplib::Response& res, const httplib::ContentReader& leser) {
    // The body is read while the answer is written: the reader stays usable as long as the
    // connection's request is being answered, so it is kept for the content provider.
    const httplib::ContentReader leserKopie = leser;
    res.status = 200;
    res.set_chunked_content_provider("application/x-ndjson; charset=utf-8",
                                     [this, leserKopie](std::size_t, httplib::DataSink& sink) {
                                         // An exception here would pass the request's handling and end the service: the answer
                                         // is broken off instead.
                                         try {
                                             return stapelAntwort(leserKopie, sink);
                                         } catch (const std::exception& f) {
                                             meldung(std::string("a batch was broken off: ") + f.what());
                                             return false;
                                         }
                                     });
}

// Reads the batch's body line by line and hands the lines to the run, which writes their answers.
bool Dienst::stapelAntwort(const httplib::ContentReader& leser, httplib::DataSink& sink) {
    StapelLauf lauf(pool_, sink, [this](const std::vector<vemo::KonfigSchreibvorgang>& k) {
        try {
            uebernimmKonfiguration(k);
        } catch (const vemo::KonfigurationsFehler& f) {
            meldung(std::string("the configuration could not be saved: ") + f.what());
        }
    });
    ZeilenTeiler teiler;
    bool weiter = true;
    const auto zeileFertig = [&](std::string zeile, bool zuLang) {
        if (weiter) weiter = lauf.nimm(std::move(zeile), zuLang);
    };
    leser([&](const char* d, std::size_t n) {
        teiler.dazu(d, n, zeileFertig);
        return weiter;
    });
    if (weiter) teiler.ende(zeileFertig);
    weiter = lauf.ende();
    zugriff.faelle = lauf.zeilen();
    if (weiter) sink.done();
    return weiter;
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
        zugriff = Zugriff{Uhr::now(), 0};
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
        char dauer[32] = "-";
        if (zugriff.anfang != Uhr::time_point{})
            std::snprintf(dauer, sizeof dauer, "%.3fms",
                          std::chrono::duration<double, std::milli>(Uhr::now() - zugriff.anfang).count());
        std::fprintf(stderr, "%s %s %s %d %s %ld\n", logZeit().c_str(), fuerMeldung(req.method, 20).c_str(),
                     fuerMeldung(req.path, 200).c_str(), res.status, dauer, zugriff.faelle);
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
    std::unique_ptr<PluginHost> plugin;
    std::unique_ptr<vemo::IniKonfiguration> konfiguration;
    try {
        konfiguration = o.konfigOrdner.empty() ? std::make_unique<vemo::IniKonfiguration>()
                                               : std::make_unique<vemo::IniKonfiguration>(o.konfigOrdner);
    } catch (const std::exception& f) {
        meldung(fuerMeldung(f.what(), 400));
        return kUnbrauchbar;
    }
    try {
        plugin = std::make_unique<PluginHost>(pluginPfad);
    } catch (const std::exception& f) {
        meldung("cannot load the plug-in: " + fuerMeldung(f.what(), 400));
        return kUnbrauchbar;
    }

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

    std::unique_ptr<ArbeiterPool> pool;
    try {
        pool = std::make_unique<ArbeiterPool>(o.jobs, *plugin, o.konfigOrdner, o.fallZeit, o.warteschlange,
                                              herkunftVon(*plugin, pluginPfad, programmVersion));
    } catch (const std::exception& f) {
        meldung(f.what());
        return kUnbrauchbar;
    }

    Dienst dienst(o, *pool, *konfiguration, pluginPfad, programmVersion);
    httplib::Server server;
    // A thread per connection: the workers' requests, those allowed to wait, and room for idle
    // keep-alive connections and slow clients, so that these never hold up the others.
    const std::size_t threads = static_cast<std::size_t>(o.jobs) + static_cast<std::size_t>(o.warteschlange) + 64;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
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
    pool.reset();
    std::fprintf(stderr, "tarvix-check serve: stopped\n");
    return ok ? 0 : kUnbrauchbar;
}

}  // namespace tarvix_serve
