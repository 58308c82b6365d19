// Rules A1 to A22 of group A, the evaluators: fields tied to the header number, the
// "Neuaufnahme" of a case without tax number, the marker fields, the statements every return must
// make, and the dates of a period shorter than the calendar year. The rows are in
// header_marker_table.h.
#include <cstddef>
#include <cstdint>

#include "caseaccess/class_test.h"
#include "caseaccess/toolkit.h"
#include "host/field_key.h"
#include "host/vemoutil.h"
#include "rules/group_a/group_a_families.h"
#include "rules/group_a/header_marker_table.h"

namespace tarvix::gruppe_a {

namespace {

void pruefe(Regelkontext& r, const KopfNummerRegel& regel) {
    if (r.unset(regel.feld)) return;
    // The header number is read only once the field is known to be filled.
    if (vemo::string2Int(currentCase->getKopfNummer()) == kErlaubteKopfNummer) return;
    r.report(regel.fehler, regel.feld);
}

// The collector gets the report directly, under the rule's own name.
void pruefe(Regelkontext& r, const NeuaufnahmeRegel& regel, vemo::SteuerFallFeldWerte& werte,
            vemo::PruefErgebnis& ergebnis) {
    if (!r.gilt(regel.jahre)) return;
    // Only declaration cases come here; any other class is a fault of the caller and escapes.
    auto& erklaerung = alsKlasse<vemo::VemoErklSteuerFall>(werte);
    if (erklaerung.getKennungsArt() != regel.kennungsArt) return;
    const vemo::FeldSchluesselListe liste(regel.felder);
    if (pruefeFeldAnzahl(werte, liste, 1, 1)) return;
    r.setzeFehler();
    const vemo::RegelInfo regelInfo(VemoString(regel.regelName));
    const vemo::FehlerInfo fehler(static_cast<long>(regel.fehler));
    ergebnis.meldeFehlerListe(regelInfo, fehler, liste, 0, 1, 1, VemoString());
}

void pruefe(Regelkontext& r, const KennzeichenRegel& regel) {
    if (r.set(regel.feld) && r.text(regel.feld) != kKennzeichenWert) r.report(regel.fehler, regel.feld);
}

void pruefe(Regelkontext& r, const PflichtangabeRegel& regel) {
    if (r.noneSet(regel.felder)) r.report(regel.fehler, kKeinFeld);
}

void pruefe(Regelkontext& r, const AlternativenRegel& regel) {
    if (!r.gilt(regel.jahre) || !r.allSet(regel.felder)) return;
    r.setzeFehler();
    for (const char* feld : regel.felder) r.report(regel.fehler, feld);
}

// Both dates are compared by month and day, read as the number MMDD: the four characters at the
// given positions, converted as far as they are digits. A position at or beyond the end of the
// text ends the number there, as the end of the text does.
int64_t vergleichsZahl(const VemoString& text, const std::size_t (&positionen)[4]) {
    char zeichen[4] = {};
    std::size_t laenge = 4;  // the characters up to the first zero, as a text of them reads
    for (std::size_t i = 0; i < 4; ++i) {
        zeichen[i] = positionen[i] < text.size() ? text[positionen[i]] : '\0';
        if (zeichen[i] == '\0' && laenge == 4) laenge = i;
    }
    return vemo::string2Int64(VemoString(zeichen, laenge));
}

constexpr std::size_t kZeitraumEndeMonatTag[4] = {9, 10, 6, 7};
constexpr std::size_t kDatumMonatTag[4] = {3, 4, 0, 1};

void pruefeDatumVorZeitraumEnde(Regelkontext& r, const DatumsRegel& regel) {
    if (r.unset(regel.zeitraum) || r.unset(regel.datum)) return;
    const int64_t zeitraumEnde = vergleichsZahl(r.text(regel.zeitraum), kZeitraumEndeMonatTag);
    const int64_t datum = vergleichsZahl(r.text(regel.datum), kDatumMonatTag);
    if (datum < zeitraumEnde) r.report(regel.fehler, regel.datum);
}

void pruefeDatumOhneZeitraum(Regelkontext& r, const DatumsRegel& regel) {
    if (r.unset(regel.zeitraum) && r.set(regel.datum)) r.report(regel.fehler, regel.datum);
}

}  // namespace

void pruefeKopfUndKennzeichen(Regelkontext& r, vemo::SteuerFallFeldWerte& werte, vemo::PruefErgebnis& ergebnis) {
    for (const auto& regel : r.imJahr<kKopfNummerRegeln>()) pruefe(r, regel);                          // A1, A2
    pruefe(r, kNeuaufnahme, werte, ergebnis);                                                          // A3
    for (const auto& regel : r.imJahr<kKennzeichenRegeln>()) pruefe(r, regel);                         // A4 to A17
    for (const auto& regel : r.imJahr<kPflichtangabeRegeln>()) pruefe(r, regel);                       // A18, A19
    pruefe(r, kAlternativen);                                                                          // A20
    for (const auto& regel : r.imJahr<kDatumVorZeitraumEnde>()) pruefeDatumVorZeitraumEnde(r, regel);  // A21
    for (const auto& regel : r.imJahr<kDatumOhneZeitraum>()) pruefeDatumOhneZeitraum(r, regel);        // A22
}

}  // namespace tarvix::gruppe_a
