// The batch every front end runs, and the configuration and plug-in of a check process.
#include "core/batch.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/batch_scheduler.h"
#include "core/case_reader.h"
#include "core/check_run.h"
#include "core/json_reader.h"
#include "core/text_encoding.h"
#include "core/worker_protocol.h"
#include "core/worker_transport.h"

namespace tarvix_core {

using nlohmann::ordered_json;

namespace {

// In a single process the answers go out after this many bytes at the latest, so that a crash of
// the plug-in costs no more of them.
constexpr std::size_t kAusgebenAb = 1u << 16;

// Answers the lines in input order and returns the worst status seen. A sink that reports failure
// ends the run at once with 2, since further answers could not be delivered.
int einProzess(ZeilenQuelle& quelle, ErgebnisSenke& senke, Pruefumgebung& umgebung) {
    int status = 0;
    std::string zeile;
    bool zuLang = false;
    std::size_t seitAusgabe = 0;
    ZeilenAusgang a{0, std::string()};  // one answer text for every line
    for (long nr = 1;; ++nr) {
        // When no further line is ready, the pending answers go out before the read that may
        // block. Otherwise a sender that waits for an answer before writing its next line would
        // wait forever.
        if (!quelle.weitereBereit() && !senke.warten()) return 2;
        if (!quelle.naechste(zeile, zuLang)) break;
        // An overlong line still uses up its number and gets an answer, so later answers keep
        // matching their input lines.
        if (zuLang) {
            a.status = 2;
            a.json = fehlerZeile(nr, zuLangText());
        } else {
            a.status = umgebung.pruefeZeile(nr, zeile, a.json);
        }
        if (!senke.zeile(nr, a)) return 2;
        // Statuses rise with severity, so lines ending in 0, 2 and 1 make the batch end in 2.
        status = std::max(status, a.status);
        // The extra 1 counts the line end, which is not part of a.json.
        seitAusgabe += a.json.size() + 1;
        if (seitAusgabe >= kAusgebenAb) {
            if (!senke.warten()) return 2;
            seitAusgabe = 0;
        }
    }
    return status;
}

}  // namespace

std::string fehlerZeile(long zeile, const std::string& meldung) {
    ordered_json d;
    d["zeile"] = zeile;
    d["fehler"] = meldung;
    return d.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string zuLangText() {
    return "the line is longer than " + std::to_string(kHoechsteFallGroesse) + " bytes, more than a case may have";
}

ZeilenAusgang bearbeiteZeile(long zeile, const std::string& text, PluginHost& host, vemo::IniKonfiguration& k) {
    ZeilenAusgang a;
    a.status = bearbeiteZeile(zeile, text, host, k, a.json);
    return a;
}

// Writes into the caller's string, so a loop can pass the same one for every line. A null result
// means refused: the error line goes into json and the comma expression returns 2.
int bearbeiteZeile(long zeile, const std::string& text, PluginHost& host, vemo::IniKonfiguration& k,
                   std::string& json) {
    std::string fehler;
    const FallErgebnis* e = pruefeFallText(text, host, k, fehler);
    if (e == nullptr) return json = fehlerZeile(zeile, fehler), 2;
    ergebnisZeile(*e, zeile, json);
    return e->ergebnis == 0 ? 0 : 1;
}

// Returns null with fehler set, or a pointer to a result owned by this function. That result lasts
// only until the next call on the same thread, so the caller must write it out or copy it first.
const FallErgebnis* pruefeFallText(const std::string& text, PluginHost& host, vemo::IniKonfiguration& k,
                                   std::string& fehler) {
    if (text.find_first_not_of(" \t") == std::string::npos) return fehler = "empty line", nullptr;
    try {
        // Both objects are kept between calls, one pair per thread. They still hold the previous
        // case on entry, so reading and checking must replace all of it.
        static thread_local Falldaten daten;
        static thread_local FallErgebnis e;
        leseFallText(text, daten);
        pruefe(host, k, daten, e);
        return &e;
    } catch (const JsonFehler& f) {
        // Only the column is named, because the batch line already carries its own line number;
        // column 0 means there is no position to give.
        const std::string wo = f.spalte() > 0 ? "column " + std::to_string(f.spalte()) + ": " : std::string();
        fehler = wo + f.what();
    } catch (const EingabeFehler& f) {
        fehler = f.what();
    } catch (const NichtRegistriert& f) {
        fehler = f.what();
    } catch (const vemo::KonfigurationsFehler& f) {
        fehler = std::string("the configuration could not be saved: ") + f.what();
    } catch (const std::exception& f) {
        fehler = std::string("the check stopped with an error: ") + fuerMeldung(f.what(), 200);
    } catch (...) {
        fehler = "the check stopped with an unknown error";
    }
    return nullptr;
}

// The configuration is registered process-wide as a raw pointer, while this object keeps
// ownership; it must therefore outlive every check that uses the service.
Pruefumgebung::Pruefumgebung(const PruefOptionen& optionen) : optionen_(optionen) {
    konfiguration_ = optionen_.konfigOrdner.empty() ? std::make_unique<vemo::IniKonfiguration>()
                                                    : std::make_unique<vemo::IniKonfiguration>(optionen_.konfigOrdner);
    vemo::service::UtilServiceFactory::setKonfigurationsService(konfiguration_.get());
}

Pruefumgebung::~Pruefumgebung() {
    // Withdraws the registration only if it is still this object's own, so a configuration
    // installed later by someone else stays in place.
    if (vemo::service::UtilServiceFactory::getService(1) == konfiguration_.get())
        vemo::service::UtilServiceFactory::setKonfigurationsService(nullptr);
}

// Repeated calls do nothing once the host exists. If its constructor throws, host_ stays null and
// the next call tries again.
void Pruefumgebung::ladePlugin() {
    if (host_ != nullptr) return;
    host_ = std::make_unique<PluginHost>(optionen_.pluginPfad.empty() ? standardPluginPfad() : optionen_.pluginPfad,
                                         optionen_.datenVorab);
}

PluginHost& Pruefumgebung::host() {
    ladePlugin();
    return *host_;
}

ZeilenAusgang Pruefumgebung::pruefeZeile(long nummer, const std::string& fallText) {
    return bearbeiteZeile(nummer, fallText, host(), *konfiguration_);
}

int Pruefumgebung::pruefeZeile(long nummer, const std::string& fallText, std::string& json) {
    return bearbeiteZeile(nummer, fallText, host(), *konfiguration_, json);
}

int batchLauf(ZeilenQuelle& quelle, ErgebnisSenke& senke, const BatchOptionen& optionen, Pruefumgebung& umgebung) {
    // Loading first lets a failure leave as an exception before any line is read or a worker is
    // started.
    umgebung.ladePlugin();
    int status;
    if (optionen.jobs <= 1) {
        status = einProzess(quelle, senke, umgebung);
    } else {
        std::fflush(nullptr);  // nothing buffered may be written twice by a forked worker
        const std::unique_ptr<ArbeiterTransport> transport = arbeiterTransport(umgebung);
        VerteilerOptionen vo;
        vo.arbeiter = static_cast<std::size_t>(optionen.jobs);
        vemo::IniKonfiguration& k = umgebung.konfiguration();
        // The first callback checks a line in this process. The second runs here on a worker's
        // answer and applies the configuration writes recorded with it; if that fails, the answer
        // is replaced by an error line of status 2, even when the case itself had passed.
        Verteiler verteiler(
            vo, *transport, quelle, senke,
            [&umgebung](long nr, const std::string& zeile) { return umgebung.pruefeZeile(nr, zeile); },
            [&k](long nr, ZeilenAntwort& a) {
                if (a.schreibvorgaenge.empty()) return;
                const std::string fehler = wendeVorgaengeAn(k, a.schreibvorgaenge);
                if (!fehler.empty()) a.ausgang = {2, fehlerZeile(nr, fehler)};
            });
        status = verteiler.lauf();
        if (!verteiler.startFehler().empty())
            std::fprintf(stderr, "tarvix-check: cannot start a worker process: %s\n", verteiler.startFehler().c_str());
    }
    // A read error can look like the end of input, so it forces 2 even if every line that was read
    // had passed.
    if (quelle.fehler() != 0) status = 2;
    return status;
}

}  // namespace tarvix_core
