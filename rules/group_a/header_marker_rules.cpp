// Rules A1 to A22: fields tied to the header number, the "Neuaufnahme" of a case without tax
// number, the marker fields, the statements every return must make, and the dates of a period
// shorter than the calendar year.
#include <cstddef>
#include <cstdint>

#include "caseaccess/toolkit.h"
#include "host/field_key.h"
#include "host/vemoutil.h"
#include "rules/group_a/group_a_families.h"

namespace tarvix::gruppe_a {

namespace {

// A field that may only be filled when the case's header number is 200.
struct KopfNummerRegel {
    int fehler;
    Jahre jahre;
    const char* feld;
};

constexpr int kErlaubteKopfNummer = 200;

constexpr KopfNummerRegel kKopfNummerRegeln[] = {
    {190020, bis(2004, 2008), "3002506"},  // A1
    {190020, bis(2004, 2008), "3002507"},  // A2
};

void pruefe(Regelkontext& r, const KopfNummerRegel& regel) {
    if (!r.gilt(regel.jahre) || r.unset(regel.feld)) return;
    // The header number is read only once the field is known to be filled.
    if (vemo::string2Int(currentCase->getKopfNummer()) == kErlaubteKopfNummer) return;
    r.report(regel.fehler, regel.feld);
}

// A3: a case without tax number ("O") is a new registration and must give name, street and place
// exactly once each. The collector gets the report directly, under the rule's own name.
void pruefeNeuaufnahme(Regelkontext& r, vemo::SteuerFallFeldWerte& werte, vemo::PruefErgebnis& ergebnis) {
    if (!r.gilt(ab(1999))) return;
    // Only declaration cases come here; any other class is a fault of the caller and escapes.
    auto& erklaerung = dynamic_cast<vemo::VemoErklSteuerFall&>(werte);
    if (erklaerung.getKennungsArt() != "O") return;
    const vemo::FeldSchluesselListe liste("3000901;3001101;3001201");
    if (pruefeFeldAnzahl(werte, liste, 1, 1)) return;
    r.setzeFehler();
    const vemo::RegelInfo regel(VemoString("Neuaufnahme"));
    const vemo::FehlerInfo fehler(190021L);
    ergebnis.meldeFehlerListe(regel, fehler, liste, 0, 1, 1, VemoString());
}

// A marker field holds "1" or nothing; "01", " 1", "X" and anything else are wrong.
struct KennzeichenRegel {
    int fehler;
    Jahre jahre;
    const char* feld;
};

constexpr KennzeichenRegel kKennzeichenRegeln[] = {
    {30010, kAlle, "3000601"},            // A4
    {30020, bis(1999, 2001), "3000701"},  // A5
    {30030, kAlle, "3001701"},            // A6
    {30040, bis(1999, 2001), "3007301"},  // A7
    {30041, bis(2002, 2005), "3007301"},  // A8
    {30042, ab(2006), "3007301"},         // A9
    {30050, bis(1999, 2001), "3007601"},  // A10
    {30051, bis(2002, 2004), "3007601"},  // A11
    {30052, ab(2005), "3007601"},         // A12
    {30060, bis(1999, 2001), "3008501"},  // A13
    {30061, bis(2002, 2003), "3008501"},  // A14
    // 2004 knows only the one marker 3008501 under its own number; from 2005 it has a second
    // number and 3008601 joins it.
    {30063, nur(2004), "3008501"},  // A15
    {30062, ab(2005), "3008501"},   // A16
    {30065, ab(2005), "3008601"},   // A17
};

void pruefe(Regelkontext& r, const KennzeichenRegel& regel) {
    if (!r.gilt(regel.jahre)) return;
    if (r.set(regel.feld) && r.text(regel.feld) != "1") r.report(regel.fehler, regel.feld);
}

// A18, A19: statements that no return may leave out; the report names no particular field.
constexpr const char* kKeinFeld = "???????";
constexpr const char* kA18Felder[] = {"3011101"};
constexpr const char* kA19Felder[] = {"3002601", "3002701"};

struct PflichtangabeRegel {
    int fehler;
    Jahre jahre;
    Schluessel felder;  // fires when none of them is filled
};

constexpr PflichtangabeRegel kPflichtangabeRegeln[] = {
    {30070, kAlle, kA18Felder},     // A18
    {10007, ab(2005), kA19Felder},  // A19
};

void pruefe(Regelkontext& r, const PflichtangabeRegel& regel) {
    if (r.gilt(regel.jahre) && r.noneSet(regel.felder)) r.report(regel.fehler, kKeinFeld);
}

// A20: of the two alternatives 3002601 and 3002701 only one may be chosen; both are named.
void pruefeAlternativen(Regelkontext& r) {
    if (!r.gilt(ab(2005)) || !r.allSet(kA19Felder)) return;
    r.setzeFehler();
    for (const char* feld : Schluessel(kA19Felder)) r.report(10008, feld);
}

// A21, A22: 3001401 holds a period as "TT.MM.TT.MM.", 3001501 a date "TT.MM." that belongs to a
// period and must not lie before its end. Both dates are compared by month and day, read as the
// number MMDD.
int datumsFehler(const Regelkontext& r, int bis2007, int ab2008) { return r.year() <= 2007 ? bis2007 : ab2008; }

// The four characters at the given positions, converted as far as they are digits. A position at
// or beyond the end of the text ends the number there, as the end of the text does.
int64_t vergleichsZahl(const VemoString& text, const std::size_t (&positionen)[4]) {
    char zeichen[5] = {};
    for (std::size_t i = 0; i < 4; ++i) zeichen[i] = positionen[i] < text.size() ? text[positionen[i]] : '\0';
    return vemo::string2Int64(VemoString(zeichen));
}

constexpr std::size_t kZeitraumEndeMonatTag[4] = {9, 10, 6, 7};
constexpr std::size_t kDatumMonatTag[4] = {3, 4, 0, 1};

void pruefeDatumVorZeitraumEnde(Regelkontext& r) {  // A21
    if (!r.gilt(ab(1999))) return;
    if (r.unset("3001401") || r.unset("3001501")) return;
    const int64_t zeitraumEnde = vergleichsZahl(r.text("3001401"), kZeitraumEndeMonatTag);
    const int64_t datum = vergleichsZahl(r.text("3001501"), kDatumMonatTag);
    if (datum < zeitraumEnde) r.report(datumsFehler(r, 30080, 30081), "3001501");
}

void pruefeDatumOhneZeitraum(Regelkontext& r) {  // A22
    if (!r.gilt(ab(1999))) return;
    if (r.unset("3001401") && r.set("3001501")) r.report(datumsFehler(r, 30085, 30086), "3001501");
}

}  // namespace

void pruefeKopfUndKennzeichen(Regelkontext& r, vemo::SteuerFallFeldWerte& werte, vemo::PruefErgebnis& ergebnis) {
    for (const auto& regel : kKopfNummerRegeln) pruefe(r, regel);  // A1, A2
    pruefeNeuaufnahme(r, werte, ergebnis);                            // A3
    for (const auto& regel : kKennzeichenRegeln) pruefe(r, regel);   // A4 to A17
    for (const auto& regel : kPflichtangabeRegeln) pruefe(r, regel); // A18, A19
    pruefeAlternativen(r);                                           // A20
    pruefeDatumVorZeitraumEnde(r);                                   // A21
    pruefeDatumOhneZeitraum(r);                                      // A22
}

}  // namespace tarvix::gruppe_a
