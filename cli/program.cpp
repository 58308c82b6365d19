#include "cli/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/batch.h"
#include "core/case_reader.h"
#include "core/json_reader.h"
#include "core/plugin_host.h"
#include "core/check_run.h"
#include "core/rule_catalogue.h"
#include "core/text_encoding.h"
#include "host/vemoutil.h"
#include "platform/vemoutil/ini_config.h"
#if defined(TARVIX_SERVE)
#include "serve/http_service.h"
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
    std::string fall;
    std::optional<int> zeitraum;  // --list-rules: only the checks of this year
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
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !ok) {
        meldung(std::string("cannot write the result: ") + std::strerror(errno));
        return false;
    }
    return true;
}

int einzelfall(const Optionen& o, vemo::IniKonfiguration& konfiguration) {
    const std::string& datei = o.fall;
    const std::string name = datei == "-" ? "<stdin>" : fuerMeldung(datei, 400);
    std::string text, grund;
    bool zuGross = false;
    if (!liesDatei(datei, text, grund, zuGross)) {
        meldung(name + ": cannot be read: " + grund);
        return kUnbrauchbar;
    }
    if (zuGross) {
        meldung(name + ": the case is longer than " + std::to_string(kHoechsteFallGroesse) +
                " bytes, more than a case may have");
        return kUnbrauchbar;
    }
    Falldaten daten;
    try {
        daten = leseFall(leseJson(text));
    } catch (const JsonFehler& f) {
        const std::string wo =
            f.zeile() > 0 ? ":" + std::to_string(f.zeile()) + ":" + std::to_string(f.spalte()) : std::string();
        meldung(name + wo + ": " + f.what());
        return kUnbrauchbar;
    } catch (const EingabeFehler& f) {
        meldung(name + ": " + f.what());
        return kUnbrauchbar;
    }

    std::unique_ptr<PluginHost> host;
    const std::string pluginPfad = o.plugin.empty() ? standardPluginPfad() : o.plugin;
    try {
        host = std::make_unique<PluginHost>(pluginPfad);
    } catch (const std::exception& f) {
        meldung("cannot load the plug-in: " + fuerMeldung(f.what(), 400));
        return kUnbrauchbar;
    }

    vemo::setDialogSichtbar(true);
    std::unique_ptr<FallErgebnis> e;
    try {
        e = pruefe(*host, konfiguration, daten);
    } catch (const NichtRegistriert& f) {
        meldung(name + ": " + f.what());
        return kUnbrauchbar;
    } catch (const LadeFehler& f) {
        meldung("cannot load the plug-in: " + fuerMeldung(f.what(), 400));
        return kUnbrauchbar;
    } catch (const vemo::KonfigurationsFehler& f) {
        vemo::closeDialog();
        meldung(name + ": the configuration could not be saved: " + f.what());
        return kUnbrauchbar;
    } catch (const std::exception& f) {
        vemo::closeDialog();
        meldung(name + ": the check stopped with an error: " + fuerMeldung(f.what(), 200));
        return kUnbrauchbar;
    } catch (...) {
        vemo::closeDialog();
        meldung(name + ": the check stopped with an unknown error");
        return kUnbrauchbar;
    }

    const std::string aus =
        o.format == "json"
            ? ergebnisDokument(*e).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n"
            : textBericht(*e);
    if (!schreibe(aus)) return kUnbrauchbar;
    return e->ergebnis == 0 ? 0 : 1;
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

}  // namespace

int programm(int argc, char** argv) {
#if defined(TARVIX_SERVE)
    // "tarvix-check serve ...": the service has options of its own ("./serve" is a case file).
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) return tarvix_serve::dienstProgramm(argc - 1, argv + 1, programmVersion());
#endif
    Optionen o;
    CLI::App app("Checks German annual VAT returns (form USt2A) with the Tarvix plug-in.\n\n"
                 "  tarvix-check [OPTIONS] CASE.json           check one case (\"-\": standard input)\n"
                 "  tarvix-check [OPTIONS] --batch FILE.jsonl  check one case per line (\"-\": standard input)\n"
                 "  tarvix-check --list-rules [--zeitraum YEAR] list every check the plug-in makes\n\n"
                 "Exit status: 0 passed, 1 failed the check, 2 unusable input, usage or plug-in.",
                 "tarvix-check");
    app.set_version_flag("--version", programmVersion());
#if defined(_WIN32)
    // As on Linux: "/dir/case.json" is a case file, not an option in the Windows style.
    app.allow_windows_style_options(false);
#endif
    app.add_option("--format", o.format,
                   "single case: human-readable report (text) or the JSON result document; --list-rules: the "
                   "catalogue as aligned text or a JSON array")
        ->type_name("text|json")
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
    app.add_option("--debug", o.debug, "as --log, with debug output enabled")->allow_extra_args(false)->type_name("NAME");
    auto* jobs = app.add_option("--jobs", o.jobs, "batch only: number of worker processes (default 1)")
                     ->type_name("N")
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    auto* batch = app.add_option("--batch", o.batch, "check one case per line of FILE, writing JSON Lines")
                      ->type_name("FILE")
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    auto* fall = app.add_option("CASE", o.fall, "the case file (\"-\": standard input)")->type_name("CASE.json");
    auto* regeln = app.add_flag("--list-rules", "print every check the plug-in makes, from its rule tables");
    int zeitraum = 0;
    auto* zeitraumOption = app.add_option("--zeitraum", zeitraum, "--list-rules only: the checks of the assessment year")
                               ->type_name("YEAR")
                               ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    try {
        app.parse(argc, argv);
        if (o.format != "text" && o.format != "json")
            throw CLI::ValidationError("--format", "must be text or json, not \"" + o.format + "\"");
        if (o.jobs < 1 || o.jobs > kHoechsteJobs)
            throw CLI::ValidationError("--jobs", "must lie between 1 and " + std::to_string(kHoechsteJobs));
        if (batch->count() > 0 && fall->count() > 0)
            throw CLI::ValidationError("--batch", "takes no separate case file");
        if (regeln->count() > 0 && (batch->count() > 0 || fall->count() > 0))
            throw CLI::ValidationError("--list-rules", "takes no case file and no --batch");
        if (regeln->count() == 0 && zeitraumOption->count() > 0)
            throw CLI::ValidationError("--zeitraum", "is for --list-rules only");
        if (zeitraumOption->count() > 0 && (zeitraum < erstesKatalogJahr() || zeitraum > letztesKatalogJahr()))
            throw CLI::ValidationError("--zeitraum", "must lie between " + std::to_string(erstesKatalogJahr()) +
                                                         " and " + std::to_string(letztesKatalogJahr()));
        if (regeln->count() == 0 && batch->count() == 0 && fall->count() == 0)
            throw CLI::ValidationError("a case file (or --batch FILE) is required");
        if (batch->count() == 0 && jobs->count() > 0) throw CLI::ValidationError("--jobs", "is for --batch only");
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        meldung(std::string(e.what()) + " (see --help)");
        return kUnbrauchbar;
    }
    if (regeln->count() > 0) {
        if (zeitraumOption->count() > 0) o.zeitraum = zeitraum;
        return regelListe(o);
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

    std::unique_ptr<vemo::IniKonfiguration> konfiguration;
    try {
        konfiguration = o.konfigOrdner.empty() ? std::make_unique<vemo::IniKonfiguration>()
                                               : std::make_unique<vemo::IniKonfiguration>(o.konfigOrdner);
    } catch (const std::exception& f) {
        meldung(fuerMeldung(f.what(), 400));
        return kUnbrauchbar;
    }
    vemo::service::UtilServiceFactory::setKonfigurationsService(konfiguration.get());

    int status;
    if (batch->count() == 0) {
        status = einzelfall(o, *konfiguration);
    } else {
        std::unique_ptr<PluginHost> host;
        const std::string pluginPfad = o.plugin.empty() ? standardPluginPfad() : o.plugin;
        try {
            host = std::make_unique<PluginHost>(pluginPfad);
        } catch (const std::exception& f) {
            meldung("cannot load the plug-in: " + fuerMeldung(f.what(), 400));
            vemo::service::UtilServiceFactory::setKonfigurationsService(nullptr);
            return kUnbrauchbar;
        }
        status = batchLauf(o.batch, o.jobs, *host, *konfiguration, stdout);
    }
    vemo::service::UtilServiceFactory::setKonfigurationsService(nullptr);
    return status;
}

}  // namespace tarvix_cli
