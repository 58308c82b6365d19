// The abbreviation of a company or person name for the filing reference.
#include "caseaccess/name_abbreviation.h"

#include <cstring>

#include "host/vemoutil.h"

namespace tarvix {

namespace {

// Legal-form and business words that say nothing about whose return it is. The order binds:
// several words contain others, and the earlier one is removed first ("GEMEINSCHAFT" takes the
// tail of "HAUSGEMEINSCHAFT" before that word is tried; "GMBH" and "KG" break up
// "GMBH & CO KG"). Umlauts are ISO 8859-1 bytes: \xC4 = Ä, \xD6 = Ö, \xDC = Ü.
// A word split by its umlaut stays on one line.
// clang-format off
constexpr const char* kStichworte[] = {
    "& PARTNER",
    "& S\xD6" "HNE AG",
    "AKTIENGESELLSCHAFT",
    "ARBEITSGEMEINSCHAFT",
    "ARCHITEKTENGEMEINSCHAFT",
    "ARGE",
    "AUTOHAUS",
    "KORMANIA",
    "KORMANISCHE",
    "BGB-GESELLSCHAFT",
    "DR.",
    "DRES.",
    "ERBENGEMEINSCHAFT",
    "FIRMA",
    "FOND",
    "FONDS",
    "GBR",
    "GDBR",
    "GEBR.",
    "GEBR\xDC" "DER",
    "GEMEINDE",
    "GEMEINSCHAFT",
    "GMBH",
    "GMBH & CO KG",
    "HAUSGEMEINSCHAFT",
    "HAUSVERWALTUNG",
    "IMMOBILIENFOND",
    "IMMOBILIENGESELLSCHAFT",
    "KANZLEI",
    "KG",
    "KLINIKUM",
    "LABORGEMEINSCHAFT",
    "MARKT",
    "MIETPOOLGESELLSCHAFT",
    "MODERNISIERUNG",
    "NORDKORMANISCHE",
    "NORDDEUTSCHE",
    "OBJEKTGESELLSCHAFT",
    "RADIO",
    "SANIERUNG",
    "SANIERUNGSOBJEKT",
    "SOZIET\xC4" "T",
    "STADT",
    "STEUERBERATER",
    "STEUERBERATUNGSGESELLSCHAFT",
    "STUDIO",
    "S\xDC" "DKORMANISCHE",
    "S\xDC" "DDEUTSCHE",
    "S\xDC" "DMILCH",
    "TERRA",
    "TERRAPLAN",
    "THESAURUS",
    "UNI",
    "UNIVERSA",
    "UNIVERSAL",
    "VEREIN DER",
    "VEREIN F\xDC" "R",
    "VERLAG",
    "VERMIETUNGSPOOL",
    "VERM\xD6" "GENSVERWALTUNG",
    "VERWALTUNGSGESELLSCHAFT",
    "WOHNBAU",
    "WOHNUNGSEIGENT\xDC" "MERGEMEINSCHAFT",
    "WOHNUNGSEIGENT\xDC" "MER-GEMEINSCHAFT",
    "ZWECKBAU",
    "ZWECKVERBAND",
};
// clang-format on
static_assert(sizeof kStichworte / sizeof kStichworte[0] == 66, "the abbreviation knows 66 keywords");

// Umlauts, digits and every other character belong to neither set.
constexpr const char kKonsonanten[] = "BCDFGHJKLMNPQRSTVWXYZ";
constexpr const char kVokale[] = "AEIOU";

bool enthaelt(const char* menge, char c) { return c != '\0' && std::strchr(menge, c) != nullptr; }

// Appends the characters of the set, in the order of the text, until the code is full.
void sammle(const vemo::VemoString& text, const char* menge, std::size_t laenge, vemo::VemoString& kuerzel) {
    for (char c : text) {
        if (kuerzel.size() >= laenge) return;
        if (enthaelt(menge, c)) kuerzel += c;
    }
}

}  // namespace

vemo::VemoString ermittleNamensKuerzel(const vemo::VemoString& name, int laenge) {
    const std::size_t n = laenge > 0 ? static_cast<std::size_t>(laenge) : 0;
    vemo::VemoString s = vemo::toupper(name);

    // Inside words too: there is no test for word boundaries.
    for (const char* wort : kStichworte) {
        const std::size_t wortLaenge = std::strlen(wort);
        for (auto pos = s.find(wort); pos != vemo::VemoString::npos; pos = s.find(wort))
            s.replace(pos, wortLaenge, " ");
    }

    s = vemo::removeSpecialChars(s, ' ');
    s = vemo::removeSpecialChars(s, '-');
    s = vemo::removeSpecialChars(s, '.');
    // "SCH" stands for one sound; the words are already joined, so it may span former words.
    s = vemo::replacePattern(s, "SCH", "Y");

    vemo::VemoString kuerzel;
    sammle(s, kKonsonanten, n, kuerzel);
    // Short of consonants, the vowels are taken from the end of the name.
    if (kuerzel.size() < n) sammle(vemo::reverse(s), kVokale, n, kuerzel);
    return vemo::formatRight(kuerzel, laenge, 'X');
}

}  // namespace tarvix
