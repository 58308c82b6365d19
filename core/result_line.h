// The result document of a checked case, laid out once for every form it takes: the JSON text of
// a batch line, the Python objects of the module, whatever a front end builds.
//
// schreibeErgebnis walks the result and says what the document holds, in its order, to a writer
// S with these members (S is a template argument, so each form is compiled with its writer inlined):
//
//   objekt(std::size_t n) / objektEnde()        an object of n members opens / closes
//   liste(std::size_t n) / listeEnde()          a list of n elements opens / closes
//   schluessel(Schluessel k)                    the key of the next member (a fixed key)
//   zahl(long z)                                a number
//   text(const std::string& latin1)             a text, held in ISO 8859-1
//   feld(const vemo::FeldAdresse& a, const std::string& latin1, bool kennungAusZiffern)
//                                               a member of "felder": the key as feldSchluesselText
//                                               writes it and the value; kennungAusZiffern: the
//                                               Feldkennung has digits only (nothing to convert)
//   meldungsText(long fehler)                   the text of an error number ("text" of a report)
//   kennung(const std::string& latin1)          a text that names a field (in "felder" of a report)
//
// The values follow their key (or stand in a list); a writer adds the separators itself.
#pragma once

#include <cstddef>
#include <string>

#include "core/check_run.h"

namespace tarvix_core {

// The fixed keys of the result document.
enum class Schluessel {
    zeile,
    ergebnis,
    meldungen,
    fehler,
    regel,
    felder,
    index,
    lfdNr,
    text,
    fallkennung,
    steuernummer,
    idNr1,
    idNr2,
    konfiguration,
    datei,
    schluessel,
    wert,
};
constexpr std::size_t kSchluesselAnzahl = static_cast<std::size_t>(Schluessel::wert) + 1;

// The key as it stands in the document (ASCII).
const char* schluesselName(Schluessel k);

// The fields of the case in the order of the document. In the usual case every Feldkennung has
// digits only, all of one length: the store's order is then already that order (feldVor), and
// nothing needs sorting.
bool felderInSpeicherFolge(const vemo::SpeicherSteuerFall& fall);

// The result document of a check: "zeile" first when zeile is given (a batch line), then
// ergebnis, meldungen, felder, fallkennung, konfiguration.
template <class S>
void schreibeErgebnis(const FallErgebnis& e, const long* zeile, S& s) {
    s.objekt(zeile != nullptr ? 6 : 5);
    if (zeile != nullptr) {
        s.schluessel(Schluessel::zeile);
        s.zahl(*zeile);
    }
    s.schluessel(Schluessel::ergebnis);
    s.zahl(e.ergebnis);

    const auto& meldungen = e.meldungen.getMeldungen();
    s.schluessel(Schluessel::meldungen);
    s.liste(meldungen.size());
    for (const vemo::Meldung& m : meldungen) {
        s.objekt(6);
        s.schluessel(Schluessel::fehler);
        s.zahl(m.fehler);
        s.schluessel(Schluessel::regel);
        s.text(m.regel);
        s.schluessel(Schluessel::felder);
        s.liste(m.felder.size());
        for (const auto& f : m.felder) s.kennung(f);
        s.listeEnde();
        s.schluessel(Schluessel::index);
        s.zahl(m.index);
        s.schluessel(Schluessel::lfdNr);
        s.zahl(m.lfdNr);
        s.schluessel(Schluessel::text);
        s.meldungsText(m.fehler);
        s.objektEnde();
    }
    s.listeEnde();

    s.schluessel(Schluessel::felder);
    s.objekt(e.fall.felder().size());
    if (felderInSpeicherFolge(e.fall)) {
        for (const auto& f : e.fall.felder()) s.feld(f.first, f.second, true);
    } else {
        for (const auto* f : felderInAusgabeFolge(e.fall)) s.feld(f->first, f->second, false);
    }
    s.objektEnde();

    const vemo::Fallkennung& k = e.fall.getFallkennung();
    s.schluessel(Schluessel::fallkennung);
    s.objekt(3);
    s.schluessel(Schluessel::steuernummer);
    s.text(k.getSteuerNummer());
    s.schluessel(Schluessel::idNr1);
    s.text(k.getIdNr1());
    s.schluessel(Schluessel::idNr2);
    s.text(k.getIdNr2());
    s.objektEnde();

    s.schluessel(Schluessel::konfiguration);
    s.liste(e.konfiguration.size());
    for (const auto& w : e.konfiguration) {
        s.objekt(3);
        s.schluessel(Schluessel::datei);
        s.text(w.datei);
        s.schluessel(Schluessel::schluessel);
        s.text(w.schluessel);
        s.schluessel(Schluessel::wert);
        s.text(w.wert);
        s.objektEnde();
    }
    s.listeEnde();
    s.objektEnde();
}

}  // namespace tarvix_core
