// The tables of rules A1 to A22: fields tied to the header number, the "Neuaufnahme", the marker
// fields, the statements every return must make, and the dates of a period shorter than the year.
#pragma once

#include "caseaccess/rule_rows.h"

namespace tarvix::gruppe_a {

// The rows are laid out as the written tables are; the formatter leaves them so.
// clang-format off

// A field that may only be filled when the case's header number is 200.
struct KopfNummerRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    const char* feld;
};

inline constexpr int kErlaubteKopfNummer = 200;

inline constexpr KopfNummerRegel kKopfNummerRegeln[] = {
    {"A1", 190020, bis(2004, 2008), "3002506"},
    {"A2", 190020, bis(2004, 2008), "3002507"},
};

// A3: a case without tax number (identification kind "O") is a new registration and must give
// name, street and place exactly once each. Its report carries the rule's own name.
struct NeuaufnahmeRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    const char* kennungsArt;
    const char* felder;  // the key list, as the host builds it from text
    const char* regelName;
};

inline constexpr NeuaufnahmeRegel kNeuaufnahme = {"A3", 190021, ab(1999), "O", "3000901;3001101;3001201", "Neuaufnahme"};

// A marker field holds "1" or nothing; "01", " 1", "X" and anything else are wrong.
struct KennzeichenRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    const char* feld;
};

inline constexpr const char* kKennzeichenWert = "1";

inline constexpr KennzeichenRegel kKennzeichenRegeln[] = {
    {"A4", 30010, kAlle, "3000601"},
    {"A5", 30020, bis(1999, 2001), "3000701"},
    {"A6", 30030, kAlle, "3001701"},
    {"A7", 30040, bis(1999, 2001), "3007301"},
    {"A8", 30041, bis(2002, 2005), "3007301"},
    {"A9", 30042, ab(2006), "3007301"},
    {"A10", 30050, bis(1999, 2001), "3007601"},
    {"A11", 30051, bis(2002, 2004), "3007601"},
    {"A12", 30052, ab(2005), "3007601"},
    {"A13", 30060, bis(1999, 2001), "3008501"},
    {"A14", 30061, bis(2002, 2003), "3008501"},
    // 2004 knows only the one marker 3008501 under its own number; from 2005 it has a second
    // number and 3008601 joins it.
    {"A15", 30063, nur(2004), "3008501"},
    {"A16", 30062, ab(2005), "3008501"},
    {"A17", 30065, ab(2005), "3008601"},
};

// A18, A19: statements that no return may leave out; the report names no particular field.
// A20: of the two alternatives of A19 only one may be chosen.
inline constexpr const char* kA18Felder[] = {"3011101"};
inline constexpr const char* kA19Felder[] = {"3002601", "3002701"};

struct PflichtangabeRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    Schluessel felder;  // fires when none of them is filled
};

inline constexpr PflichtangabeRegel kPflichtangabeRegeln[] = {
    {"A18", 30070, kAlle, kA18Felder},
    {"A19", 10007, ab(2005), kA19Felder},
};

// Fires when every field is filled; each of them is reported.
struct AlternativenRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    Schluessel felder;
};

inline constexpr AlternativenRegel kAlternativen = {"A20", 10008, ab(2005), kA19Felder};

// A21, A22: 3001401 holds a period as "TT.MM.TT.MM.", 3001501 a date "TT.MM." that belongs to a
// period and must not lie before its end. From 2008 both rules report under new numbers, so
// each has one row up to 2007 and one from 2008.
struct DatumsRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    const char* zeitraum;
    const char* datum;
};

inline constexpr DatumsRegel kDatumVorZeitraumEnde[] = {
    {"A21", 30080, bis(1999, 2007), "3001401", "3001501"},
    {"A21", 30081, ab(2008), "3001401", "3001501"},
};

inline constexpr DatumsRegel kDatumOhneZeitraum[] = {
    {"A22", 30085, bis(1999, 2007), "3001401", "3001501"},
    {"A22", 30086, ab(2008), "3001401", "3001501"},
};

// clang-format on

static_assert(jedeZeile(kKopfNummerRegeln, [](const KopfNummerRegel& z) { return siebenZeichen(z.feld); }));
static_assert(jedeZeile(kKennzeichenRegeln, [](const KennzeichenRegel& z) { return siebenZeichen(z.feld); }));
static_assert(jedeZeile(kPflichtangabeRegeln, [](const PflichtangabeRegel& z) { return siebenZeichen(z.felder); }));
static_assert(siebenZeichen(kAlternativen.felder));
static_assert(jedeZeile(kDatumVorZeitraumEnde,
                        [](const DatumsRegel& z) { return siebenZeichen(z.zeitraum) && siebenZeichen(z.datum); }));
static_assert(jedeZeile(kDatumOhneZeitraum,
                        [](const DatumsRegel& z) { return siebenZeichen(z.zeitraum) && siebenZeichen(z.datum); }));

}  // namespace tarvix::gruppe_a
