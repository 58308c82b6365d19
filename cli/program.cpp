#include "cli/program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/file_batch.h"
#include "core/batch.h"
#include "core/case_reader.h"
#include "core/check_run.h"
#include "core/json_reader.h"
#include "core/plugin_host.h"
#include "core/report_html.h"
#include "core/report_tee.h"
#include "core/report_writers.h"
#include "core/rule_catalogue.h"
#include "core/text_encoding.h"
#include "core/text_report.h"
#include "host/vemoutil.h"
#include "platform/vemoutil/console_output.h"
#include "platform/vemoutil/ini_config.h"
#include "platform/vemoutil/message_texts.h"
#if defined(_WIN32)
#include "core/worker_transport.h"
#endif
#if defined(TARVIX_SERVE)
#include "cli/serve_module.h"
#endif
#include "core/library_loader.h"
// Where an installation keeps the program's modules, relative to the program's folder ("" when unknown).
#ifndef TARVIX_MODULE_INSTALLIERT
#define TARVIX_MODULE_INSTALLIERT ""
#endif

namespace tarvix_cli {

using namespace tarvix_core;

namespace {

constexpr int kUnbrauchbar = 2;
constexpr int kHoechsteJobs = 256;

struct Optionen {
    std::string format = "text";
    std::string konfigOrdner;
    std::string plugin;
    std::vector<std::string> log, debug;
    int jobs = 1;
    std::string batch;
    std::vector<std::string> faelle;
    std::vector<std::string> berichte;  // FORMAT=PATH
    bool zusammenfassung = false;       // --summary
    bool rekursiv = false;
    std::optional<int> zeitraum;  // --list-rules: only the checks of this year
    bool regeln = false;          // --list-rules
    bool mitBatch = false;        // --batch named
};

void meldung(const std::string& text) { std::fprintf(stderr, "tarvix-check: %s\n", text.c_str()); }

// Reads at most one byte more than a case may have: zuGross tells that there was more.
bool liesDatei(const std::string& datei, std::string& inhalt, std::string& fehler, bool& zuGross) {
    const bool stdinLesen = datei == "-";
    std::FILE* f = stdinLesen ? stdin : std::fopen(datei.c_str(), "rb");
    if (f == nullptr) {
        fehler = std::strerror(errno);
        return false;
    }
    char puffer[65536];
    std::size_t n;
    zuGross = false;
    while ((n = std::fread(puffer, 1, sizeof puffer, f)) > 0) {
        inhalt.append(puffer, n);
        if (inhalt.size() > kHoechsteFallGroesse) {
            zuGross = true;
            inhalt.clear();
            break;
        }
    }
    const bool ok = std::ferror(f) == 0;
    if (!ok) fehler = std::strerror(errno);
    if (!stdinLesen) std::fclose(f);
    return ok;
}

bool schreibe(const std::string& text) {
    const bool ok = vemo::schreibeUtf8(stdout, text);
    if (std::fflush(stdout) != 0 || !ok) {
        meldung(std::string("cannot write the result: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// Reads and checks the case file; a refusal gets its one line (without "tarvix-check: ") in fehler.
// alsZeile, when given, gets the case as one batch line.
std::optional<Falldaten> leseFallDatei(const std::string& datei, std::string& fehler, std::string* alsZeile = nullptr) {
    const std::string name = datei == "-" ? "<stdin>" : fuerMeldung(datei, 400);
    std::string text, grund;
    bool zuGross = false;
    if (!liesDatei(datei, text, grund, zuGross)) {
        fehler = name + ": cannot be read: " + grund;
        return std::nullopt;
    }
    if (zuGross) {
        fehler = name + ": the case is longer than " + std::to_string(kHoechsteFallGroesse) +
                 " bytes, more than a case may have";
        return std::nullopt;
    }
    try {
        if (alsZeile == nullptr) {
            Falldaten daten;
            leseFallText(text, daten);
            return daten;
        }
        const nlohmann::json dokument = leseJson(text);
        Falldaten daten = leseFall(dokument);
        *alsZeile = dokument.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return daten;
    } catch (const JsonFehler& f) {
        const std::string wo =
            f.zeile() > 0 ? ":" + std::to_string(f.zeile()) + ":" + std::to_string(f.spalte()) : std::string();
        fehler = name + wo + ": " + f.what();
    } catch (const EingabeFehler& f) {
        fehler = name + ": " + f.what();
    }
    return std::nullopt;
}

// Checks a case read from datei; when the check could not be run, fehler gets its one line and
// pluginFehler tells whether the plug-in is to blame (then no later case can be checked either).
std::unique_ptr<FallErgebnis> pruefeFallDatei(PluginHost& host, vemo::IniKonfiguration& konfiguration,
                                              const Falldaten& daten, const std::string& datei, std::string& fehler,
                                              bool& pluginFehler) {
    const std::string name = datei == "-" ? "<stdin>" : fuerMeldung(datei, 400);
    pluginFehler = false;
    vemo::setDialogSichtbar(true);
    try {
        return pruefe(host, konfiguration, daten);
    } catch (const NichtRegistriert& f) {
        fehler = name + ": " + f.what();
    } catch (const LadeFehler& f) {
        fehler = "cannot load the plug-in: " + fuerMeldung(f.what(), 400);
        pluginFehler = true;
    } catch (const vemo::KonfigurationsFehler& f) {
        vemo::closeDialog();
        fehler = name + ": the configuration could not be saved: " + f.what();
    } catch (const std::exception& f) {
        vemo::closeDialog();
        fehler = name + ": the check stopped with an error: " + fuerMeldung(f.what(), 200);
    } catch (...) {
        vemo::closeDialog();
        fehler = name + ": the check stopped with an unknown error";
    }
    return nullptr;
}

// Loads the plug-in of the run: the one place that does, for every kind of run.
PluginHost* ladePlugin(Pruefumgebung& umgebung) {
    try {
        umgebung.ladePlugin();
        return &umgebung.host();
    } catch (const std::exception& f) {
        meldung("cannot load the plug-in: " + fuerMeldung(f.what(), 400));
        return nullptr;
    }
}

// ---- reports beside the output (--report, --summary) ----

struct Bericht {
    BerichtsArt art;
    std::string pfad;
};

std::filesystem::path vollerPfad(const std::string& pfad) {
    std::error_code e;
    std::filesystem::path voll = std::filesystem::weakly_canonical(std::filesystem::absolute(pfad, e), e);
    if (e) voll = std::filesystem::absolute(pfad, e).lexically_normal();
    return voll;
}

// The reports named by --report FORMAT=PATH; false (with a message) for a bad one, a path named
// twice, or the path of an input (the report would replace it at the end).
bool leseBerichte(const std::vector<std::string>& angaben, const std::vector<std::string>& eingaben,
                  std::vector<Bericht>& berichte, std::string& fehler) {
    if (angaben.empty()) return true;
    std::vector<std::filesystem::path> gesehen, eingabePfade;
    for (const std::string& e : eingaben)
        if (e != "-" && !e.empty()) eingabePfade.push_back(vollerPfad(e));
    for (const std::string& a : angaben) {
        const auto gleich = a.find('=');
        Bericht b{};
        if (gleich == std::string::npos || !leseBerichtsArt(a.substr(0, gleich), b.art)) {
            fehler = "--report: \"" + fuerMeldung(a, 200) +
                     "\" is not FORMAT=PATH with FORMAT html, junit, summary or jsonl";
            return false;
        }
        b.pfad = a.substr(gleich + 1);
        if (b.pfad.empty()) {
            fehler = "--report: \"" + fuerMeldung(a, 200) + "\" names no path";
            return false;
        }
        const std::filesystem::path voll = vollerPfad(b.pfad);
        if (std::find(gesehen.begin(), gesehen.end(), voll) != gesehen.end()) {
            fehler = fuerMeldung(b.pfad, 400) + ": named by two reports";
            return false;
        }
        if (std::find(eingabePfade.begin(), eingabePfade.end(), voll) != eingabePfade.end()) {
            fehler = fuerMeldung(b.pfad, 400) + ": is an input of this run, a report may not replace it";
            return false;
        }
        gesehen.push_back(voll);
        berichte.push_back(b);
    }
    return true;
}

// Opens every report (a temporary file beside each); false with the message naming the path.
bool oeffneBerichte(const std::vector<Bericht>& berichte, Laufart lauf, const std::string& eingabe, const Herkunft& h,
                    std::vector<std::unique_ptr<BerichtsSchreiber>>& offen) {
    for (const Bericht& b : berichte) {
        std::error_code e;
        if (std::filesystem::is_directory(b.pfad, e)) {
            meldung(fuerMeldung(b.pfad, 400) + ": the report cannot be written: it is a folder");
            return false;
        }
        try {
            offen.push_back(oeffneBericht(b.art, b.pfad, lauf, eingabe, h));
        } catch (const BerichtsFehler& f) {
            meldung(f.what());
            return false;
        }
    }
    return true;
}

// Puts every report in place; false when one failed (each failure gets its line).
bool schliesseBerichte(std::vector<std::unique_ptr<BerichtsSchreiber>>& offen) {
    bool ok = true;
    for (auto& b : offen) {
        std::string fehler;
        if (!b->abschliessen(fehler)) {
            meldung(fehler);
            ok = false;
        }
    }
    return ok;
}

// The receivers of a run's results: its reports and, with --summary, the counters whose overview
// goes to standard error at the end.
BerichtsEmpfaenger berichtsEmpfaenger(const Optionen& o, std::vector<std::unique_ptr<BerichtsSchreiber>>& offen,
                                      Zaehlung& zaehlung) {
    BerichtsEmpfaenger empfaenger;
    for (auto& b : offen) empfaenger.berichte.push_back(b.get());
    if (o.zusammenfassung) empfaenger.zaehlung = &zaehlung;
    const bool uebersicht = o.zusammenfassung;
    empfaenger.abschluss = [&offen, &zaehlung, uebersicht] {
        const bool ok = schliesseBerichte(offen);
        if (uebersicht) std::fputs(fehlerUebersicht(zaehlung).c_str(), stderr);
        return ok;
    };
    return empfaenger;
}

Herkunft herkunftDesLaufs(const Optionen& o, const PluginHost& host) {
    return herkunftVon(host, o.plugin.empty() ? standardPluginPfad() : o.plugin, programmVersion());
}

std::string jsonText(const std::string& s) {
    return nlohmann::ordered_json(s).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Several case files, or a folder with --recursive: each file a case of its own, output as a batch's.
bool mehrereDateien(const Optionen& o) {
    if (o.faelle.size() > 1) return true;
    std::error_code e;
    return o.faelle.size() == 1 && o.faelle.front() != "-" && o.rekursiv &&
           std::filesystem::is_directory(o.faelle.front(), e);
}

// ---- one case file ----

int einzelfall(const Optionen& o, const std::vector<Bericht>& berichte, Pruefumgebung& umgebung) {
    const std::string& datei = o.faelle.front();
    std::string fehler;
    const std::optional<Falldaten> daten = leseFallDatei(datei, fehler);
    if (!daten) {
        meldung(fehler);
        return kUnbrauchbar;
    }
    PluginHost* host = ladePlugin(umgebung);
    if (host == nullptr) return kUnbrauchbar;
    vemo::IniKonfiguration& konfiguration = umgebung.konfiguration();
    // The run's provenance goes into the HTML page and the reports only; the plain text and the
    // JSON document of a single case do without it (and without the time zone the clock reads).
    const Herkunft herkunft = !berichte.empty() || o.format == "html" ? herkunftDesLaufs(o, *host) : Herkunft{};
    std::vector<std::unique_ptr<BerichtsSchreiber>> offen;
    if (!oeffneBerichte(berichte, Laufart::einzelfall, datei == "-" ? "<stdin>" : datei, herkunft, offen))
        return kUnbrauchbar;

    bool pluginFehler = false;
    const std::unique_ptr<FallErgebnis> e = pruefeFallDatei(*host, konfiguration, *daten, datei, fehler, pluginFehler);
    if (!e) {
        meldung(fehler);
        return kUnbrauchbar;
    }

    std::string aus;
    if (o.format == "json")
        ergebnisDokumentText(*e, false, aus);
    else if (o.format == "html")
        aus = htmlBericht(*e, *daten, herkunft);
    else
        aus = textBericht(*e);
    if (!schreibe(aus)) return kUnbrauchbar;
    if (!offen.empty()) {
        std::string kompakt;
        ergebnisDokumentText(*e, true, kompakt);
        BerichtsFall f = berichtsFall(*e, *daten, std::move(kompakt));
        f.datei = datei == "-" ? "<stdin>" : datei;
        for (auto& b : offen) b->fall(f);
        if (!schliesseBerichte(offen)) return kUnbrauchbar;
    }
    return e->ergebnis == 0 ? 0 : 1;
}

// ---- many case files in one run ----

// The case files named: files as they are, a folder (with --recursive) as every *.json below it in
// the order of their paths. False with a message for a folder without --recursive.
bool sammleDateien(const Optionen& o, std::vector<std::string>& dateien, std::string& fehler) {
    namespace fs = std::filesystem;
    for (const std::string& a : o.faelle) {
        std::error_code e;
        if (a == "-" || !fs::is_directory(a, e)) {
            dateien.push_back(a);
            continue;
        }
        if (!o.rekursiv) {
            fehler = fuerMeldung(a, 400) + ": is a folder (--recursive checks every *.json in it)";
            return false;
        }
        std::vector<std::string> gefunden;
        fs::recursive_directory_iterator it(a, fs::directory_options::skip_permission_denied, e), ende;
        for (; !e && it != ende; it.increment(e)) {
            std::error_code f;
            if (it->path().extension() == ".json" && it->is_regular_file(f)) gefunden.push_back(it->path().string());
        }
        if (e) {
            fehler = fuerMeldung(a, 400) + ": cannot be read: " + e.message();
            return false;
        }
        std::sort(gefunden.begin(), gefunden.end());
        dateien.insert(dateien.end(), gefunden.begin(), gefunden.end());
    }
    return true;
}

// A case file as the line the batch reads (for dateienAlsBatch).
bool fallAlsZeile(const std::string& datei, std::string& zeile, std::string& fehler, std::string& jahr) {
    const std::optional<Falldaten> daten = leseFallDatei(datei, fehler, &zeile);
    if (daten) jahr = latin1NachUtf8(daten->zeitraum.getText());
    return daten.has_value();
}

// Each file is checked as a single case: with --jobs by the batch's worker processes, else in this
// process one after the other. Output as a batch's: one JSON line per file with "datei" in place of
// "zeile", or each file's text report under a line naming it.
int dateienLauf(const Optionen& o, const std::vector<Bericht>& berichte, Pruefumgebung& umgebung) {
    std::vector<std::string> dateien;
    std::string fehler;
    if (!sammleDateien(o, dateien, fehler)) {
        meldung(fehler);
        return kUnbrauchbar;
    }
    PluginHost* host = ladePlugin(umgebung);
    if (host == nullptr) return kUnbrauchbar;
    vemo::IniKonfiguration& konfiguration = umgebung.konfiguration();
    const Herkunft herkunft = herkunftDesLaufs(o, *host);
    std::vector<std::unique_ptr<BerichtsSchreiber>> offen;
    const std::string eingabe =
        o.faelle.size() == 1 ? o.faelle.front() : std::to_string(o.faelle.size()) + " Falldateien";
    if (!oeffneBerichte(berichte, Laufart::dateien, eingabe, herkunft, offen)) return kUnbrauchbar;
    Zaehlung zaehlung;
    const BerichtsEmpfaenger empfaenger = berichtsEmpfaenger(o, offen, zaehlung);

    int status = 0;
    if (o.jobs > 1 && dateienMitArbeitern()) {
        status = dateienAlsBatch(dateien, fallAlsZeile, o.jobs, umgebung, stdout, o.format != "json", empfaenger);
        if (!empfaenger.abschluss()) status = kUnbrauchbar;
        return status;
    }
    for (const std::string& datei : dateien) {
        const std::string name = datei == "-" ? "<stdin>" : datei;
        std::unique_ptr<FallErgebnis> e;
        std::optional<Falldaten> daten = leseFallDatei(datei, fehler);
        bool pluginFehler = false;
        if (daten) e = pruefeFallDatei(*host, konfiguration, *daten, datei, fehler, pluginFehler);
        if (pluginFehler) {
            meldung(fehler);
            return kUnbrauchbar;
        }
        std::string zeile, aus;
        BerichtsFall f;
        if (e) {
            zeile = "{\"datei\":" + jsonText(name) + ergebnisZeile(*e, 0).substr(std::strlen("{\"zeile\":0"));
            aus = o.format == "json" ? zeile + "\n" : "Datei " + name + ":\n" + textBericht(*e);
            f = berichtsFall(*e, *daten, zeile);
            status = std::max(status, e->ergebnis == 0 ? 0 : 1);
        } else {
            nlohmann::ordered_json d;
            d["datei"] = name;
            d["fehler"] = fehler;
            zeile = d.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            aus = o.format == "json" ? zeile + "\n" : "Datei " + name + ":\nErgebnis: unbrauchbar (" + fehler + ")\n";
            f.status = 2;
            f.grund = fehler;
            f.jsonZeile = zeile;
            if (daten) f.jahr = latin1NachUtf8(daten->zeitraum.getText());
            status = kUnbrauchbar;
        }
        f.datei = name;
        f.ergebnis = nullptr;
        f.eingabe = nullptr;
        if (!schreibe(aus)) return kUnbrauchbar;
        empfaenger.fall(f);
    }
    if (!empfaenger.abschluss()) status = kUnbrauchbar;
    return status;
}

// ---- a batch ----

int batchModus(const Optionen& o, const std::vector<Bericht>& berichte, Pruefumgebung& umgebung) {
    PluginHost* host = ladePlugin(umgebung);
    if (host == nullptr) return kUnbrauchbar;
#if defined(_WIN32)
    // A worker of a batch with --jobs serves its parent; the reports are the parent's.
    if (istArbeiterLauf()) return dateiBatch(o.batch, o.jobs, umgebung, stdout);
#endif
    if (berichte.empty() && !o.zusammenfassung) return dateiBatch(o.batch, o.jobs, umgebung, stdout);
    const Herkunft herkunft = herkunftDesLaufs(o, *host);
    std::vector<std::unique_ptr<BerichtsSchreiber>> offen;
    if (!oeffneBerichte(berichte, Laufart::batch, o.batch == "-" ? "<stdin>" : o.batch, herkunft, offen))
        return kUnbrauchbar;
    Zaehlung zaehlung;
    const BerichtsEmpfaenger empfaenger = berichtsEmpfaenger(o, offen, zaehlung);
    int status = dateiBatch(o.batch, o.jobs, umgebung, stdout, &empfaenger);
    if (!empfaenger.abschluss()) status = kUnbrauchbar;
    return status;
}

// --list-rules: the rule catalogue, as text or JSON.
int regelListe(const Optionen& o) {
    const std::vector<KatalogEintrag> katalog = regelKatalog(o.zeitraum);
    const std::string aus =
        o.format == "json"
            ? katalogJson(katalog).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n"
            : katalogText(katalog);
    return schreibe(aus) ? 0 : kUnbrauchbar;
}

// --version: the program's version, and where this run takes the plug-in and the data from.
std::string versionsText(const Optionen& o) {
    const std::string plugin = o.plugin.empty() ? standardPluginPfad() : o.plugin;
    const std::string daten = vemo::datenOrdner();
    std::error_code e;
    const auto wo = [&e](const std::string& pfad) {
        if (!std::filesystem::exists(pfad, e)) return fuerMeldung(pfad, 400) + " (not found)";
        const std::filesystem::path voll = std::filesystem::weakly_canonical(pfad, e);
        return fuerMeldung(e ? pfad : voll.string(), 400);
    };
    return std::string(programmVersion()) + "\nplug-in: " + wo(plugin) + "\ndata: " + wo(daten);
}

#if defined(TARVIX_SERVE)
int dienstStarten(int argc, char** argv) {
    try {
        // Loaded for good: the service's threads and its exit handlers run the module's code.
        static std::unique_ptr<Bibliothek> modul = Bibliothek::lade(modulPfad(TARVIX_DIENST_DATEI));
        void* eintritt = modul->symbol("tarvix_dienst_programm");
        if (eintritt == nullptr) {
            meldung(fuerMeldung(modul->pfad(), 400) + ": the service module exports no tarvix_dienst_programm");
            return kUnbrauchbar;
        }
        return reinterpret_cast<tarvix_dienst_programm_t>(eintritt)(argc, argv, programmVersion());
    } catch (const LadeFehler& f) {
        meldung(std::string("the service cannot be started: ") + fuerMeldung(f.what(), 400));
        return kUnbrauchbar;
    }
}
#endif

}  // namespace

std::string modulPfad(const std::string& datei) {
    const std::string programm = programmOrdner();
    const std::string ordner = programm.empty() ? std::string(".") : programm;
    const std::string daneben = ordner + "/" + datei;
    if (*TARVIX_MODULE_INSTALLIERT != '\0' && !std::filesystem::exists(daneben)) {
        const std::string installiert = ordner + "/" + TARVIX_MODULE_INSTALLIERT + "/" + datei;
        if (std::filesystem::exists(installiert)) return installiert;
    }
    return daneben;
}

namespace {

// Reads the command line into o: -1 when the run goes on, else the exit status (help, version,
// a usage error, which has been said).
int leseBefehlszeile(int argc, char** argv, Optionen& o) {
    CLI::App app(
        "Checks German annual VAT returns (form USt2A) with the Tarvix plug-in.\n\n"
        "  tarvix-check [OPTIONS] CASE.json           check one case (\"-\": standard input)\n"
        "  tarvix-check [OPTIONS] CASE.json...        check several case files, one result each\n"
        "  tarvix-check [OPTIONS] --recursive DIR     check every *.json below DIR, in name order\n"
        "  tarvix-check [OPTIONS] --batch FILE.jsonl  check one case per line (\"-\": standard input)\n"
        "  tarvix-check --list-rules [--zeitraum YEAR] list every check the plug-in makes\n"
#if defined(TARVIX_SERVE)
        "  tarvix-check serve [OPTIONS]               the checker as an HTTP service (serve --help)\n"
#endif
        "\n"
        "Exit status: 0 passed, 1 failed the check, 2 unusable input, usage or plug-in.",
        "tarvix-check");
    app.set_version_flag("--version", [&o] { return versionsText(o); });
#if defined(_WIN32)
    // As on Linux: "/dir/case.json" is a case file, not an option in the Windows style.
    app.allow_windows_style_options(false);
#endif
    app.add_option("--format", o.format,
                   "single case: human-readable report (text), the JSON result document (json) or an HTML page "
                   "(html); --list-rules: the catalogue as aligned text or a JSON array")
        ->type_name("text|json|html")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--config-dir", o.konfigOrdner,
                   "read and save the host configuration files zq.ini and tdf.dii in DIR (default: in memory, empty)")
        ->type_name("DIR")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--plugin", o.plugin, "the plug-in library to load (default: the one beside the program)")
        ->type_name("PATH")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--log", o.log, "make the host logger NAME exist (repeatable; \"all\": every logger)")
        ->allow_extra_args(false)
        ->type_name("NAME");
    app.add_option("--debug", o.debug, "as --log, with debug output enabled")
        ->allow_extra_args(false)
        ->type_name("NAME");
    auto* jobs = app.add_option("--jobs", o.jobs, "batch only: number of worker processes (default 1)")
                     ->type_name("N")
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    auto* batch = app.add_option("--batch", o.batch, "check one case per line of FILE, writing JSON Lines")
                      ->type_name("FILE")
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--report", o.berichte,
                   "also write a report: FORMAT html, junit, summary or jsonl, to PATH (repeatable)")
        ->allow_extra_args(false)
        ->type_name("FORMAT=PATH");
    auto* zusammenfassung = app.add_flag("--summary", o.zusammenfassung,
                                         "batch or several files: counts per error number on standard error");
    auto* rekursiv = app.add_flag("--recursive", o.rekursiv, "a folder named stands for every *.json below it");
    auto* fall = app.add_option("CASE", o.faelle, "the case file(s) (\"-\": standard input)")->type_name("CASE.json");
    auto* regeln = app.add_flag("--list-rules", "print every check the plug-in makes, from its rule tables");
    int zeitraum = 0;
    auto* zeitraumOption =
        app.add_option("--zeitraum", zeitraum, "--list-rules only: the checks of the assessment year")
            ->type_name("YEAR")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    try {
        app.parse(argc, argv);
        if (o.format != "text" && o.format != "json" && o.format != "html")
            throw CLI::ValidationError("--format", "must be text, json or html, not \"" + o.format + "\"");
        if (o.jobs < 1 || o.jobs > kHoechsteJobs)
            throw CLI::ValidationError("--jobs", "must lie between 1 and " + std::to_string(kHoechsteJobs));
        if (batch->count() > 0 && fall->count() > 0)
            throw CLI::ValidationError("--batch", "takes no separate case file");
        if (regeln->count() > 0 && (batch->count() > 0 || fall->count() > 0))
            throw CLI::ValidationError("--list-rules", "takes no case file and no --batch");
        if (regeln->count() > 0 && (o.format == "html" || !o.berichte.empty() || o.zusammenfassung || o.rekursiv))
            throw CLI::ValidationError("--list-rules", "writes text or json only, and no report");
        if (regeln->count() == 0 && zeitraumOption->count() > 0)
            throw CLI::ValidationError("--zeitraum", "is for --list-rules only");
        if (zeitraumOption->count() > 0 && (zeitraum < erstesKatalogJahr() || zeitraum > letztesKatalogJahr()))
            throw CLI::ValidationError("--zeitraum", "must lie between " + std::to_string(erstesKatalogJahr()) +
                                                         " and " + std::to_string(letztesKatalogJahr()));
        if (regeln->count() == 0 && batch->count() == 0 && fall->count() == 0)
            throw CLI::ValidationError("a case file (or --batch FILE) is required");
        if (batch->count() == 0 && !mehrereDateien(o) && jobs->count() > 0)
            throw CLI::ValidationError("--jobs", "is for --batch or several case files only");
        if (batch->count() == 0 && !mehrereDateien(o) && zusammenfassung->count() > 0)
            throw CLI::ValidationError("--summary", "is for --batch or several case files only");
        if (batch->count() > 0 && rekursiv->count() > 0)
            throw CLI::ValidationError("--recursive", "is not for --batch");
        if (mehrereDateien(o) && o.format == "html")
            throw CLI::ValidationError("--format", "html is for one case; use --report html=PATH for several");
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        meldung(std::string(e.what()) + " (see --help)");
        return kUnbrauchbar;
    }
    o.regeln = regeln->count() > 0;
    o.mitBatch = batch->count() > 0;
    if (zeitraumOption->count() > 0) o.zeitraum = zeitraum;
    return -1;
}

// The most common call, "tarvix-check CASE.json", names one case file and nothing else: it is
// read as the parser reads it (a single argument that is not an option is the one case), without
// building the parser and its seventeen options first.
bool nurEinFall(int argc, char** argv) { return argc == 2 && argv[1][0] != '\0' && argv[1][0] != '-'; }

}  // namespace

int programm(int argc, char** argv) {
#if defined(TARVIX_SERVE)
    // "tarvix-check serve ...": the service has options of its own ("./serve" is a case file).
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) return dienstStarten(argc - 1, argv + 1);
#endif
    Optionen o;
    if (nurEinFall(argc, argv)) {
        o.faelle.emplace_back(argv[1]);
    } else if (const int status = leseBefehlszeile(argc, argv, o); status >= 0) {
        return status;
    }
    if (o.regeln) return regelListe(o);
    std::vector<Bericht> berichte;
    std::string berichtsFehler;
    std::vector<std::string> eingaben = o.faelle;
    eingaben.push_back(o.batch);
    if (!leseBerichte(o.berichte, eingaben, berichte, berichtsFehler)) {
        meldung(berichtsFehler);
        return kUnbrauchbar;
    }

    // Loggers must exist before the plug-in is loaded: it looks them up as it starts.
    for (const auto* liste : {&o.log, &o.debug}) {
        const bool mitDebug = liste == &o.debug;
        for (const std::string& name : *liste) {
            if (name == "all") {
                for (const auto& n : vemo::Logger::bekannteNamen()) vemo::Logger::aktiviere(n, mitDebug);
            } else {
                vemo::Logger::aktiviere(name, mitDebug);
            }
        }
    }

    std::unique_ptr<Pruefumgebung> umgebung;
#if defined(_WIN32)
    if (o.mitBatch && istArbeiterLauf()) umgebung = pruefumgebungFuerArbeiter({o.plugin, o.konfigOrdner});
#endif
    try {
        // A single case reads only the data tables it needs; a batch and several files read them all
        // at once, so that their first case costs as the later ones.
        const bool einFall = !o.mitBatch && !mehrereDateien(o);
        if (umgebung == nullptr)
            umgebung = std::make_unique<Pruefumgebung>(PruefOptionen{o.plugin, o.konfigOrdner, !einFall});
    } catch (const std::exception& f) {
        meldung(fuerMeldung(f.what(), 400));
        return kUnbrauchbar;
    }

    const int status = o.mitBatch          ? batchModus(o, berichte, *umgebung)
                       : mehrereDateien(o) ? dateienLauf(o, berichte, *umgebung)
                                           : einzelfall(o, berichte, *umgebung);
    return status;
}

}  // namespace tarvix_cli
