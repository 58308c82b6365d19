// What the fuzz targets do with one input, shared by the libFuzzer programs and by the test that
// runs the kept findings (fuzz/regressions/). Each function returns "" when every promise held,
// else what was broken; a crash, a sanitizer report or an exception escaping is a finding as well.
//
//   pruefeFallBytes       bytes as one line of a batch and as a case file: refused with a message,
//                         or checked, with a result document that is valid JSON; the fast case
//                         reader gives the strict reader's case or its refusal, word for word
//   pruefeValidierung     a whole validation on a case with arbitrary field keys, indexes, running
//                         numbers and values and arbitrary header texts (the case reader's limits
//                         bypassed), every assessment year the plug-in registered
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/batch.h"
#include "core/case_reader.h"
#include "core/check_run.h"
#include "core/json_reader.h"
#include "core/plugin_host.h"
#include "platform/case/memory_case.h"
#include "platform/vemoutil/ini_config.h"
#include "platform/vemoutil/message_texts.h"

namespace tarvix_fuzz {

// The reports of a finished run: every error number known to the host's message texts.
inline std::string pruefeMeldungen(const vemo::PruefErgebnisImpl& ergebnis) {
    for (const vemo::Meldung& m : ergebnis.getMeldungen())
        if (m.fehler <= 0 || vemo::meldungsText(m.fehler).empty())
            return "error number " + std::to_string(m.fehler) + " has no message text";
    return std::string();
}

// The result document is valid JSON, and the batch line written straight from the case is
// byte for byte the document written in one line.
inline std::string pruefeDokument(const tarvix_core::FallErgebnis& e) {
    const std::string dokument =
        tarvix_core::ergebnisDokument(e, 7).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (nlohmann::json::parse(dokument, nullptr, false).is_discarded()) return "the result document is not valid JSON";
    if (tarvix_core::ergebnisZeile(e, 7) != dokument) return "the batch line differs from the result document";
    return std::string();
}

namespace detail {

inline bool gleicheZeitpunkte(const std::optional<vemo::Zeitpunkt>& a, const std::optional<vemo::Zeitpunkt>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::tie(a->jahr, a->monat, a->tag, a->stunde, a->minute, a->sekunde) ==
                     std::tie(b->jahr, b->monat, b->tag, b->stunde, b->minute, b->sekunde);
}

// The fields as a sorted list: the strict reader lists them in the order of their key texts, the
// fast one as written; the case stores them by address either way.
inline std::vector<std::pair<vemo::FeldAdresse, std::string>> sortiert(
    std::vector<std::pair<vemo::FeldAdresse, std::string>> felder) {
    std::sort(felder.begin(), felder.end());
    return felder;
}

// The sorted addresses a reader hands to the case, when it made them: one per field, the field's
// packed address beside its place, in order.
inline bool folgePasst(const tarvix_core::Falldaten& d) {
    if (d.folge.empty()) return true;
    if (d.folge.size() != d.felder.size() || !std::is_sorted(d.folge.begin(), d.folge.end())) return false;
    for (const auto& [gepackt, platz] : d.folge) {
        std::uint64_t soll = 0;
        if (platz >= d.felder.size() || !vemo::SpeicherSteuerFall::packeAdresse(d.felder[platz].first, soll) ||
            soll != gepackt)
            return false;
    }
    return true;
}

}  // namespace detail

// Two cases as read are the same case: every key of the case file gave the same value.
inline bool gleicheFalldaten(const tarvix_core::Falldaten& a, const tarvix_core::Falldaten& b) {
    const vemo::Kopfdaten &x = a.kopf, &y = b.kopf;
    return a.unterfallart.getNummer() == b.unterfallart.getNummer() &&
           a.unterfallart.getText() == b.unterfallart.getText() && a.zeitraum.getText() == b.zeitraum.getText() &&
           a.zeitraum.getJahr() == b.zeitraum.getJahr() && a.zeitraum.getMonat() == b.zeitraum.getMonat() &&
           a.zeitraum.getTag() == b.zeitraum.getTag() && a.zeitraum.getZeitraumTyp() == b.zeitraum.getZeitraumTyp() &&
           a.zeitraum.getQuartal() == b.zeitraum.getQuartal() && a.zeitraum.isUngueltig() == b.zeitraum.isUngueltig() &&
           std::tie(x.kennungsArt, x.bufaNummer, x.kopfNummer, x.kanal, x.zusatzCode, x.idPruefKontext, x.kopfTextA,
                    x.kopfTextB, x.kopfTextC, x.kopfTextD, x.kopfTextE, x.langText, x.datenLieferant) ==
               std::tie(y.kennungsArt, y.bufaNummer, y.kopfNummer, y.kanal, y.zusatzCode, y.idPruefKontext, y.kopfTextA,
                        y.kopfTextB, y.kopfTextC, y.kopfTextD, y.kopfTextE, y.langText, y.datenLieferant) &&
           detail::gleicheZeitpunkte(x.zeitpunktA, y.zeitpunktA) &&
           detail::gleicheZeitpunkte(x.zeitpunktB, y.zeitpunktB) &&
           std::tie(a.steuernummer, a.idNr1, a.idNr2, a.vordrucke) ==
               std::tie(b.steuernummer, b.idNr1, b.idNr2, b.vordrucke) &&
           detail::sortiert(a.felder) == detail::sortiert(b.felder);
}

// What a reader answered: "" and the case, or the refusal with its kind, line, column and text.
template <typename Leser>
std::string leseAntwort(const Leser& leser, tarvix_core::Falldaten& daten) {
    try {
        leser(daten);
        return std::string();
    } catch (const tarvix_core::JsonFehler& f) {
        return "JSON " + std::to_string(f.zeile()) + ":" + std::to_string(f.spalte()) + " " + f.what();
    } catch (const tarvix_core::EingabeFehler& f) {
        return std::string("case ") + f.what();
    }
}

// The fast reader, also with memory left over from another case, against the strict reader.
inline std::string vergleicheLeser(const std::string& text) {
    tarvix_core::Falldaten strikt,
        schnell = tarvix_core::leseFallText(
            R"({"unterfallart":50,"zeitraum":2009,"kopfTextA":"alt","felder":{"3000901":"alt","3006001/2/3":""}})");
    const std::string a =
        leseAntwort([&](tarvix_core::Falldaten& d) { d = tarvix_core::leseFall(tarvix_core::leseJson(text)); }, strikt);
    const std::string b = leseAntwort([&](tarvix_core::Falldaten& d) { tarvix_core::leseFallText(text, d); }, schnell);
    if (a != b) return "the fast reader answers \"" + b + "\", the strict one \"" + a + "\"";
    if (a.empty() && !gleicheFalldaten(strikt, schnell))
        return "the fast reader reads another case than the strict one";
    if (a.empty() && !detail::folgePasst(schnell)) return "the fast reader's sorted addresses do not match its fields";
    return std::string();
}

inline std::string pruefeFallBytes(tarvix_core::PluginHost& host, vemo::IniKonfiguration& konfiguration,
                                   const std::uint8_t* daten, std::size_t groesse) {
    using nlohmann::json;
    const std::string text(reinterpret_cast<const char*>(daten), groesse);

    // As a batch line (a line end inside would be two lines): exactly one JSON line back.
    if (text.find('\n') == std::string::npos) {
        const tarvix_core::ZeilenAusgang a = tarvix_core::bearbeiteZeile(7, text, host, konfiguration);
        if (a.json.find('\n') != std::string::npos) return "a batch answer spans more than one line";
        const json d = json::parse(a.json, nullptr, false);
        if (d.is_discarded() || !d.is_object()) return "a batch answer is not a JSON object";
        if (!d.contains("zeile") || d["zeile"] != 7) return "a batch answer does not start with its line number";
        if (a.status < 0 || a.status > 2) return "a batch line got status " + std::to_string(a.status);
        if ((a.status == 2) != d.contains("fehler")) return "status and answer of a batch line disagree";
        if (a.status != 2 && d["ergebnis"] != a.status) return "the batch status is not the result of the check";
    }

    const std::string leser = vergleicheLeser(text);
    if (!leser.empty()) return leser;

    // As a case file: refused, or checked with a result document. JSON has no place for a raw
    // NUL byte, so a text with one is never a case.
    tarvix_core::Falldaten fall;
    try {
        fall = tarvix_core::leseFallText(text);
    } catch (const tarvix_core::JsonFehler&) {
        return std::string();
    } catch (const tarvix_core::EingabeFehler&) {
        return std::string();
    }
    if (text.find('\0') != std::string::npos) return "a text with a NUL byte was read as a case";
    std::unique_ptr<tarvix_core::FallErgebnis> e;
    try {
        e = tarvix_core::pruefe(host, konfiguration, fall);
    } catch (const tarvix_core::NichtRegistriert&) {
        return std::string();
    }
    if (e->ergebnis != 0 && e->ergebnis != 1) return "validate returned " + std::to_string(e->ergebnis);
    const std::string fehler = pruefeMeldungen(e->meldungen);
    if (!fehler.empty()) return fehler;
    return pruefeDokument(*e);
}

namespace detail {

inline std::vector<std::string> teile(const std::string& text, char trenner) {
    std::vector<std::string> teile;
    std::size_t anfang = 0;
    for (;;) {
        const std::size_t p = text.find(trenner, anfang);
        teile.push_back(text.substr(anfang, p == std::string::npos ? std::string::npos : p - anfang));
        if (p == std::string::npos) return teile;
        anfang = p + 1;
    }
}

inline long zahl(const std::vector<std::string>& teile, std::size_t i, long vorgabe) {
    if (i >= teile.size() || teile[i].empty()) return vorgabe;
    return std::strtol(teile[i].c_str(), nullptr, 10);
}

inline std::string text(const std::vector<std::string>& teile, std::size_t i, const char* vorgabe) {
    return i < teile.size() ? teile[i] : std::string(vorgabe);
}

}  // namespace detail

// The input: a header line, tab-separated
//   year, kennungsArt, tax number, tax id 1, tax id 2, tax office number, kopfNummer, kanal,
//   zusatzCode, idPruefKontext, kopfTextA to kopfTextE, langText, four supplier texts, forms (",")
// then one field per line: Feldkennung, index, running number, value (tab-separated; the value
// takes the rest of the line, any bytes). Missing parts take the values of a plain case.
inline std::string pruefeValidierung(tarvix_core::PluginHost& host, vemo::IniKonfiguration& konfiguration,
                                     const std::uint8_t* daten, std::size_t groesse) {
    using detail::text;
    using detail::zahl;
    const std::vector<std::string> zeilen =
        detail::teile(std::string(reinterpret_cast<const char*>(daten), groesse), '\n');
    const std::vector<std::string> k = detail::teile(zeilen[0], '\t');

    const long gewuenscht = zahl(k, 0, 2009);
    const long jahr = gewuenscht >= 1998 && gewuenscht <= 2009
                          ? gewuenscht
                          : 1998 + static_cast<long>(static_cast<unsigned long>(gewuenscht) % 12);
    const vemo::Unterfallart art(50);
    const vemo::Veranlagungszeitraum zeitraum(jahr, "YYYY");

    tarvix_core::FallErgebnis e;
    vemo::Kopfdaten& kopf = e.fall.kopf();
    kopf.unterfallart = art;
    kopf.kennungsArt = text(k, 1, "S");
    kopf.bufaNummer = static_cast<int>(zahl(k, 5, 0));
    kopf.kopfNummer = text(k, 6, "00000");
    kopf.kanal = text(k, 7, "");
    kopf.zusatzCode = text(k, 8, "01");
    kopf.idPruefKontext = text(k, 9, "");
    kopf.kopfTextA = text(k, 10, "");
    kopf.kopfTextB = text(k, 11, "");
    kopf.kopfTextC = text(k, 12, "");
    kopf.kopfTextD = text(k, 13, "");
    kopf.kopfTextE = text(k, 14, "");
    kopf.langText = text(k, 15, "");
    for (std::size_t i = 0; i < 4; ++i) kopf.datenLieferant[i] = text(k, 16 + i, "");
    kopf.zeitpunktA = vemo::Zeitpunkt{2010, 3, 15, 9, 30, 0};
    if (k.size() > 20 && !k[20].empty()) e.fall.setzeVordrucke(detail::teile(k[20], ','));
    e.fall.setzeFallkennungDirekt(
        vemo::Fallkennung(vemo::SteuerNummer(text(k, 2, "")), text(k, 3, ""), text(k, 4, ""), art, zeitraum));

    for (std::size_t z = 1; z < zeilen.size(); ++z) {
        std::vector<std::string> f = detail::teile(zeilen[z], '\t');
        if (f[0].empty() && f.size() == 1) continue;
        std::string wert;
        for (std::size_t i = 3; i < f.size(); ++i) wert += (i > 3 ? "\t" : "") + f[i];
        e.fall.setzeFeld(f[0], zahl(f, 1, 1), zahl(f, 2, 1), wert);
    }

    vemo::service::ValidierungsService& dienst = host.dienstFuer(art, zeitraum);
    konfiguration.schreibvorgaengeLeeren();
    std::srand(1);
    e.ergebnis = dienst.validate(e.fall, art, zeitraum, e.meldungen, nullptr, nullptr);
    if (e.ergebnis != 0 && e.ergebnis != 1) return "validate returned " + std::to_string(e.ergebnis);
    e.konfiguration = konfiguration.schreibvorgaenge();
    const std::string fehler = pruefeMeldungen(e.meldungen);
    if (!fehler.empty()) return fehler;
    // The result document must be writable whatever the plug-in left in the case.
    return pruefeDokument(e);
}

}  // namespace tarvix_fuzz
