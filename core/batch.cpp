#include "core/batch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/batch_internal.h"
#include "core/case_reader.h"
#include "core/json_reader.h"
#include "core/check_run.h"
#include "core/text_encoding.h"

namespace tarvix_core {

using nlohmann::ordered_json;

std::string fehlerZeile(long zeile, const std::string& meldung) {
    ordered_json d;
    d["zeile"] = zeile;
    d["fehler"] = meldung;
    return d.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string zuLangText() {
    return "the line is longer than " + std::to_string(kHoechsteFallGroesse) + " bytes, more than a case may have";
}

namespace {

// Standard error is a terminal (a console on Windows): only then is the progress bar drawn.
bool stderrIstTerminal() {
#if defined(_WIN32)
    return ::_isatty(::_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

// The text drawn over the previous status line.
void statusZeile(const char* text) {
#if defined(_WIN32)
    std::fprintf(stderr, "\r%-79s", text);
#else
    std::fprintf(stderr, "\r\033[K%s", text);
#endif
    std::fflush(stderr);
}

}  // namespace

Fortschritt::Fortschritt(std::FILE* ein) : aktiv_(stderrIstTerminal()) {
    if (!aktiv_) return;
    // The total is known in advance only for a regular file, counted without parsing.
    struct stat st {};
    if (::fstat(::fileno(ein), &st) == 0 && S_ISREG(st.st_mode)) {
        const long start = std::ftell(ein);
        if (start >= 0) {
            char puffer[65536];
            long zeilen = 0;
            std::size_t n;
            char letztes = '\n';
            while ((n = std::fread(puffer, 1, sizeof puffer, ein)) > 0) {
                zeilen += std::count(puffer, puffer + n, '\n');
                letztes = puffer[n - 1];
            }
            if (letztes != '\n') ++zeilen;
            std::clearerr(ein);
            if (std::fseek(ein, start, SEEK_SET) == 0) gesamt_ = zeilen;
        }
    }
}

void Fortschritt::zeile(int status) {
    if (!aktiv_) return;
    ++fertig_;
    if (status == 1) ++fehlerhaft_;
    if (status == 2) ++unbrauchbar_;
    const auto jetzt = std::chrono::steady_clock::now();
    if (jetzt - zuletzt_ < std::chrono::milliseconds(100) && fertig_ != gesamt_) return;
    zuletzt_ = jetzt;
    zeichne();
}

void Fortschritt::ende() {
    if (!aktiv_) return;
    if (gezeichnet_ != fertig_ || fertig_ == 0) zeichne();
    std::fputc('\n', stderr);
}

void Fortschritt::zeichne() {
    gezeichnet_ = fertig_;
    constexpr int kBreite = 30;
    char text[200];
    if (gesamt_ > 0) {
        const int voll = static_cast<int>(kBreite * fertig_ / gesamt_);
        std::snprintf(text, sizeof text, "[%.*s%*s] %3ld%% %ld/%ld Fälle, %ld fehlerhaft, %ld unbrauchbar", voll,
                      "##############################", kBreite - voll, "", 100 * fertig_ / gesamt_, fertig_,
                      gesamt_, fehlerhaft_, unbrauchbar_);
    } else {
        std::snprintf(text, sizeof text, "%ld Fälle, %ld fehlerhaft, %ld unbrauchbar", fertig_, fehlerhaft_,
                      unbrauchbar_);
    }
    statusZeile(text);
}

bool schreibeZeile(std::FILE* aus, const std::string& json) {
    return std::fwrite(json.data(), 1, json.size(), aus) == json.size() && std::fputc('\n', aus) != EOF;
}

int einProzess(ZeilenLeser& leser, Fortschritt& fortschritt, PluginHost& host, vemo::IniKonfiguration& k,
               std::FILE* aus, long erste) {
    int status = 0;
    std::string zeile, json;
    bool zuLang = false;
    for (long nr = erste; leser.naechste(zeile, zuLang); ++nr) {
        const int s = zuLang ? (json = fehlerZeile(nr, zuLangText()), 2) : bearbeiteZeile(nr, zeile, host, k, json);
        if (!schreibeZeile(aus, json)) return 2;
        status = std::max(status, s);
        fortschritt.zeile(s);
    }
    return status;
}

ZeilenAusgang bearbeiteZeile(long zeile, const std::string& text, PluginHost& host, vemo::IniKonfiguration& k) {
    ZeilenAusgang a;
    a.status = bearbeiteZeile(zeile, text, host, k, a.json);
    return a;
}

int bearbeiteZeile(long zeile, const std::string& text, PluginHost& host, vemo::IniKonfiguration& k,
                   std::string& json) {
    if (text.find_first_not_of(" \t") == std::string::npos) return json = fehlerZeile(zeile, "empty line"), 2;
    try {
        static thread_local Falldaten daten;
        static thread_local FallErgebnis e;
        leseFallText(text, daten);
        pruefe(host, k, daten, e);
        ergebnisZeile(e, zeile, json);
        return e.ergebnis == 0 ? 0 : 1;
    } catch (const JsonFehler& f) {
        const std::string wo = f.spalte() > 0 ? "column " + std::to_string(f.spalte()) + ": " : std::string();
        json = fehlerZeile(zeile, wo + f.what());
    } catch (const EingabeFehler& f) {
        json = fehlerZeile(zeile, f.what());
    } catch (const NichtRegistriert& f) {
        json = fehlerZeile(zeile, f.what());
    } catch (const vemo::KonfigurationsFehler& f) {
        json = fehlerZeile(zeile, std::string("the configuration could not be saved: ") + f.what());
    } catch (const std::exception& f) {
        json = fehlerZeile(zeile, std::string("the check stopped with an error: ") + fuerMeldung(f.what(), 200));
    } catch (...) {
        json = fehlerZeile(zeile, "the check stopped with an unknown error");
    }
    return 2;
}

int batchLauf(const std::string& datei, int jobs, PluginHost& host, vemo::IniKonfiguration& k, std::FILE* aus) {
#if defined(_WIN32)
    // A worker started by mehrereProzesse: the same command line, its lines from the parent.
    if (istArbeiterLauf()) return arbeiterLauf(host, k);
#endif
    const bool stdinLesen = datei == "-";
    std::FILE* ein = stdinLesen ? stdin : std::fopen(datei.c_str(), "rb");
    const std::string name = stdinLesen ? "<stdin>" : fuerMeldung(datei, 400);
    if (ein == nullptr) {
        std::fprintf(stderr, "tarvix-check: %s: cannot be read: %s\n", name.c_str(), std::strerror(errno));
        return 2;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> schliesser(stdinLesen ? nullptr : ein, std::fclose);
    Fortschritt fortschritt(ein);
    ZeilenLeser leser(ein);
    // Results go out in large pieces; the reader sends them on whenever it would wait for input.
    if (aus == stdout) std::setvbuf(aus, nullptr, _IOFBF, 1 << 16);
    leser.ausgabeVorDemWarten(aus);
    int status = jobs > 1 ? mehrereProzesse(jobs, leser, fortschritt, host, k, aus)
                          : einProzess(leser, fortschritt, host, k, aus);
    fortschritt.ende();
    if (leser.fehlerhaft()) {
        std::fprintf(stderr, "tarvix-check: %s: cannot be read: %s\n", name.c_str(),
                     std::strerror(leser.fehler() != 0 ? leser.fehler() : EIO));
        status = 2;
    }
    if (std::fflush(aus) != 0 || std::ferror(aus)) {
        std::fprintf(stderr, "tarvix-check: cannot write the results: %s\n", std::strerror(errno));
        status = 2;
    }
    return status;
}

}  // namespace tarvix_core
