// One check run: the case built from what was read, the plug-in's service called on it, and the
// result as the JSON document and the batch's result line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/case_reader.h"
#include "core/plugin_host.h"
#include "host/result_collector.h"
#include "platform/case/memory_case.h"
#include "platform/vemoutil/ini_config.h"

namespace tarvix_core {

struct FallErgebnis {
    int ergebnis = 0;  // what validate returned
    vemo::SpeicherSteuerFall fall;
    vemo::PruefErgebnisImpl meldungen;
    std::vector<vemo::KonfigSchreibvorgang> konfiguration;  // the writes of this run
};

// Builds the case and runs the registered service on it. Throws NichtRegistriert for a kind and
// period the plug-in did not register, vemo::KonfigurationsFehler when saving the configuration
// failed, and passes on whatever the plug-in throws.
std::unique_ptr<FallErgebnis> pruefe(PluginHost& host, vemo::IniKonfiguration& konfiguration, const Falldaten& daten);

// The same into a result used before, which is emptied first: a batch worker keeps one result,
// and its memory, for every line.
void pruefe(PluginHost& host, vemo::IniKonfiguration& konfiguration, const Falldaten& daten, FallErgebnis& e);

// Puts the C runtime's random sequence back to its start, where std::srand(1) puts it.
void zufallsfolgeVonVorn();

// "3006001" for index 1 and running number 1, else "3006001/2/3".
std::string feldSchluesselText(const vemo::FeldAdresse& adresse);

// Fields ordered by Feldkennung, index and running number, each compared as a number.
bool feldVor(const vemo::FeldAdresse& a, const vemo::FeldAdresse& b);

// The fields of the case in the order of the result document (feldVor).
std::vector<const vemo::FeldSpeicher::value_type*> felderInAusgabeFolge(const vemo::SpeicherSteuerFall& fall);

// The result document: ergebnis, meldungen, felder, fallkennung, konfiguration (in this order);
// a batch line puts its line number "zeile" first.
nlohmann::ordered_json ergebnisDokument(const FallErgebnis& e, std::optional<long> zeile = std::nullopt);

// The batch line of a checked case: byte for byte ergebnisDokument(e, zeile) written in one line
// (no indentation), but written straight from the case without building the document first.
std::string ergebnisZeile(const FallErgebnis& e, long zeile);

// The same line written into aus, replacing what it held; its memory is used again.
void ergebnisZeile(const FallErgebnis& e, long zeile, std::string& aus);

// The result document of a single case without a line number, written the same way: in one line
// (kompakt, as the reports keep it), or as --format json prints it, indented and with its final
// line end. aus is replaced.
void ergebnisDokumentText(const FallErgebnis& e, bool kompakt, std::string& aus);

}  // namespace tarvix_core
