// The case file: one JSON object whose keys answer the case's questions (header data,
// identification block, forms, fields). Reading it checks everything the plug-in relies on, so a
// case that reaches the plug-in is always one the host could have handed over.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_reader.h"
#include "platform/case/memory_case.h"
#include "plugin/period_keys.h"

namespace tarvix_core {

// A case that cannot be used; the message names the key and what is wrong with it.
class EingabeFehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A case as read, every text already in ISO 8859-1.
struct Falldaten {
    vemo::Unterfallart unterfallart;
    vemo::Veranlagungszeitraum zeitraum;
    vemo::Kopfdaten kopf;  // kopf.unterfallart is the kind above
    std::string steuernummer, idNr1, idNr2;
    std::vector<std::string> vordrucke;
    std::vector<std::pair<vemo::FeldAdresse, std::string>> felder;
    // What the fast reader found on its way: each field's packed address (SpeicherSteuerFall::
    // packeAdresse) beside its place in felder, sorted; empty when not made.
    vemo::SpeicherSteuerFall::FeldFolge folge;
};

// Throws EingabeFehler for a document that is not a usable case.
Falldaten leseFall(const JsonWert& dokument);
Falldaten leseFall(const nlohmann::json& dokument);

// The case text (one JSON document) read as leseFall(leseJsonWert(text)) reads it, with the same
// refusals (JsonFehler, EingabeFehler) and the same case, but straight from the parsed text into
// daten, whose memory is used again: a batch hands in the same Falldaten for every line. After a
// refusal daten holds nothing of use.
void leseFallText(const std::string& text, Falldaten& daten);
Falldaten leseFallText(const std::string& text);

// The fast reader alone: true with the case in daten, false where leseFallText leaves the answer
// to the strict reader. A program built without simdjson (tarvix-check, whose single case should
// not load it) takes it from a module for a batch and hands it to setzeSchnellenFallLeser;
// leseFallText then reads through it. A build with simdjson has it built in.
using SchnellerFallLeser = bool (*)(const std::string& text, Falldaten& daten);
bool leseFallTextSchnell(const std::string& text, Falldaten& daten);  // in a build with simdjson only
void setzeSchnellenFallLeser(SchnellerFallLeser leser);
bool hatSchnellenFallLeser();

// The direct reader alone, which leseFallText tries first in every build: one pass over the text
// as writers of cases mostly write it (no escapes, whole numbers without a sign), true with the
// case in daten, false where it leaves the text to the fast and the strict reader.
bool leseFallTextDirekt(const std::string& text, Falldaten& daten);

// Makes the fast reader ready before the first case: simdjson picks its code for this processor
// at its first use (some 45 µs here, most of a check's time) and allocates its parser. Called
// where the platform's tables are read at start, so that the first case costs as the later ones.
void bereiteFallLeserVor();

// Fills an empty in-memory case with what was read.
void baueFall(const Falldaten& daten, vemo::SpeicherSteuerFall& fall);

// The same into a case that may hold another one (SpeicherSteuerFall::neuAufbauen): afterwards it
// is the case baueFall builds in an empty one. A batch builds every line's case in one object.
void baueFallNeu(const Falldaten& daten, vemo::SpeicherSteuerFall& fall);

// A field key of the case file: "KKKKKKK" (index 1, running number 1) or "KKKKKKK/I/L" with I from
// 1 to 99 and L from 1 to 99999, leading zeros allowed. False for anything else.
bool leseFeldSchluessel(std::string_view text, vemo::FeldAdresse& adresse);

// A header time "YYYY-MM-DDTHH:MM:SS" that names a real date and time. False otherwise.
bool leseZeitpunkt(std::string_view text, vemo::Zeitpunkt& zeitpunkt);

}  // namespace tarvix_core
