// IBAN and BIC checkers. The IBAN formats of the registry and the ISO 3166-1 country codes are read
// once per process from the platform's data folder; a check then only walks the value.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/vemobasis.h"
#include "host/vemoutil.h"
#include "platform/vemoutil/data_file.h"
#include "platform/vemoutil/digit_words.h"
#include "platform/vemoutil/message_texts.h"

namespace vemo {

namespace {

constexpr std::size_t kLaenderAnzahl = 26 * 26;
constexpr std::size_t kIbanMinLaenge = 5;
constexpr std::size_t kIbanMaxLaenge = 34;

bool istBuchstabe(char c) { return c >= 'A' && c <= 'Z'; }
bool istZiffer(char c) { return c >= '0' && c <= '9'; }
bool istBuchstabeOderZiffer(char c) { return istBuchstabe(c) || istZiffer(c); }

// Place of a two-letter country code in the tables; both letters must be upper-case.
std::size_t landIndex(char a, char b) {
    return static_cast<std::size_t>(a - 'A') * 26 + static_cast<std::size_t>(b - 'A');
}

// The registered form of one country's IBAN: its total length and, for every place of the BBAN
// (the part after country code and check digits), the registry's character class: 'n' digit,
// 'a' upper-case letter, 'c' upper-case letter or digit. Length 0: the country has no IBAN.
struct IbanFormat {
    std::size_t laenge = 0;
    // The classes, one letter a place, in place of a string: the tables are read at the start of
    // every process, and a registered BBAN is longer than a short string holds without the heap.
    struct Plaetze {
        char klasse[kIbanMaxLaenge - 4] = {};
        std::size_t anzahl = 0;
        std::size_t size() const { return anzahl; }
        char operator[](std::size_t i) const { return klasse[i]; }
    } bban;
    bool bbanNurZiffern = false;  // every place 'n', as in most countries
};

// The formats of the countries registered (the first one: no IBAN), and for every two-letter
// code the number of its format: a few kilobytes to write at start instead of a format for each
// of the 676 codes.
struct BankDaten {
    std::vector<IbanFormat> formate = std::vector<IbanFormat>(1);
    std::array<std::uint16_t, kLaenderAnzahl> formatNummer{};
    std::bitset<kLaenderAnzahl> laender;

    const IbanFormat& iban(char a, char b) const { return formate[formatNummer[landIndex(a, b)]]; }
};

// The registry writes a BBAN as fixed-length pieces such as "4!n4!n12!c"; expanded to one class
// letter per place. False when the text is not of that form or longer than any IBAN holds.
bool expandiereBban(std::string_view muster, IbanFormat::Plaetze& plaetze) {
    constexpr std::size_t kRaum = sizeof plaetze.klasse;
    plaetze.anzahl = 0;
    std::size_t i = 0;
    while (i < muster.size()) {
        std::size_t anzahl = 0;
        const std::size_t anfang = i;
        for (; i < muster.size() && istZiffer(muster[i]); ++i) {
            anzahl = anzahl * 10 + static_cast<std::size_t>(muster[i] - '0');
            if (anzahl > kRaum) return false;
        }
        if (i == anfang || anzahl == 0 || i + 1 >= muster.size() || muster[i] != '!') return false;
        const char art = muster[i + 1];
        if (art != 'n' && art != 'a' && art != 'c') return false;
        if (anzahl > kRaum - plaetze.anzahl) return false;
        std::memset(plaetze.klasse + plaetze.anzahl, art, anzahl);
        plaetze.anzahl += anzahl;
        i += 2;
    }
    return plaetze.anzahl > 0;
}

bool istLandCode(std::string_view s) { return s.size() == 2 && istBuchstabe(s[0]) && istBuchstabe(s[1]); }

void warnung(const std::string& text) { std::fprintf(stderr, "vemo: %s\n", text.c_str()); }

// Lines "country<TAB>length<TAB>bban<TAB>name"; "#" lines and the column header are skipped.
void ladeIbanRegister(const std::string& datei, BankDaten& daten) {
    std::string inhalt;
    if (!liesDatenDatei(datei, inhalt)) {
        warnung("IBAN-Register nicht lesbar: " + datei);
        return;
    }
    // Each line is read where it lies in the file's text; at most one format a line.
    daten.formate.reserve(1 + zeilenUmbrueche(inhalt));
    fuerJedeZeile(inhalt, [&daten](std::string_view zeile) {
        if (zeile.empty() || zeile[0] == '#') return;
        const auto t1 = zeile.find('\t');
        const auto t2 = t1 == std::string_view::npos ? t1 : zeile.find('\t', t1 + 1);
        if (t2 == std::string_view::npos) return;
        const std::string_view land = zeile.substr(0, t1);
        if (!istLandCode(land)) return;  // the column header
        const auto t3 = zeile.find('\t', t2 + 1);
        const std::string laengeText(zeile.substr(t1 + 1, t2 - t1 - 1));
        const std::string_view muster =
            zeile.substr(t2 + 1, t3 == std::string_view::npos ? std::string_view::npos : t3 - t2 - 1);
        IbanFormat neu;
        neu.laenge = static_cast<std::size_t>(string2Long(laengeText));
        if (!expandiereBban(muster, neu.bban) || neu.bban.size() + 4 != neu.laenge || neu.laenge > kIbanMaxLaenge) {
            warnung("IBAN-Register: Eintrag ungültig: " + std::string(zeile));
            return;
        }
        neu.bbanNurZiffern =
            std::all_of(neu.bban.klasse, neu.bban.klasse + neu.bban.size(), [](char art) { return art == 'n'; });
        // A country listed again takes the later line's format.
        std::uint16_t& nummer = daten.formatNummer[landIndex(land[0], land[1])];
        if (nummer == 0) {
            if (daten.formate.size() > UINT16_MAX) return;
            nummer = static_cast<std::uint16_t>(daten.formate.size());
            daten.formate.push_back(neu);
        } else {
            daten.formate[nummer] = neu;
        }
    });
}

// Lines "alpha2<TAB>name"; "#" lines and the column header are skipped.
void ladeLaenderCodes(const std::string& datei, BankDaten& daten) {
    std::string inhalt;
    if (!liesDatenDatei(datei, inhalt)) {
        warnung("Länderkennzeichen nicht lesbar: " + datei);
        return;
    }
    fuerJedeZeile(inhalt, [&daten](std::string_view zeile) {
        if (zeile.empty() || zeile[0] == '#') return;
        const std::string_view land = zeile.substr(0, zeile.find('\t'));
        if (istLandCode(land)) daten.laender.set(landIndex(land[0], land[1]));
    });
}

BankDaten ladeBankDaten() {
    BankDaten daten;
    const std::string ordner = datenOrdner();
    ladeIbanRegister(ordner + "/iban-registry.tsv", daten);
    ladeLaenderCodes(ordner + "/iso3166-alpha2.tsv", daten);
    // Kosovo: not assigned by ISO 3166-1, but the user-assigned code XK is what its banks use.
    daten.laender.set(landIndex('X', 'K'));
    return daten;
}

const BankDaten& bankDaten() {
    static const BankDaten daten = ladeBankDaten();
    return daten;
}

// The value as the checkers read it: blanks (0x20 only) removed, upper-cased as the host's toupper
// does. Written into a buffer of the longest IBAN: a longer value is too long for either checker,
// and its first kIbanMaxLaenge + 1 characters say so. The length is that of the whole value as
// far as it exceeds the buffer.
struct Normiert {
    char zeichen[kIbanMaxLaenge + 1];
    std::size_t laenge = 0;
    bool nurBuchstabenUndZiffern = true;  // of the characters kept in the buffer
    char operator[](std::size_t i) const { return zeichen[i]; }
    std::size_t size() const { return laenge; }
};

// ASCII and the ISO 8859-1 letters 0xE0-0xFE without 0xF7, as toupper changes them.
constexpr unsigned char gross(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7) ? static_cast<unsigned char>(b - 32) : b;
}

// Every byte's upper-case form, and whether that is a letter A-Z or a digit: one look-up per
// character of the value in place of the tests.
struct GrossTabelle {
    unsigned char gross[256];
    bool buchstabeOderZiffer[256];
};
constexpr GrossTabelle baueGrossTabelle() {
    GrossTabelle t{};
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char g = gross(static_cast<unsigned char>(b));
        t.gross[b] = g;
        t.buchstabeOderZiffer[b] = (g >= 'A' && g <= 'Z') || (g >= '0' && g <= '9');
    }
    return t;
}
constexpr GrossTabelle kGross = baueGrossTabelle();

void normiere(const VemoString& wert, Normiert& s) {
    std::size_t laenge = 0;
    bool gut = true;
    for (char c : wert) {
        if (c == ' ') continue;
        if (laenge < sizeof s.zeichen) {
            const auto b = static_cast<unsigned char>(c);
            s.zeichen[laenge] = static_cast<char>(kGross.gross[b]);
            gut &= kGross.buchstabeOderZiffer[b];
        }
        ++laenge;
    }
    s.laenge = laenge;
    s.nurBuchstabenUndZiffern = gut;
}

// The character classes of the registry as bits: 1 a digit ('n'), 2 an upper-case letter ('a'),
// both for 'c'.
unsigned klassenBits(char c) { return (istZiffer(c) ? 1u : 0u) | (istBuchstabe(c) ? 2u : 0u); }
unsigned klassenMaske(char art) { return art == 'n' ? 1u : art == 'a' ? 2u : 3u; }

// ISO 7064 MOD 97-10 over the IBAN with its first four characters moved to the end and every
// letter read as the two digits 10 (A) to 35 (Z); the IBAN is right when the remainder is 1.
// The remainder is carried over runs of digits: below 97, it takes fourteen more decimal digits (a
// letter is two) in a 64-bit number before the next reduction, which gives the same remainder as
// reducing after every digit.
struct Modulo97 {
    uint64_t rest = 0;
    unsigned stellen = 0;
    void weiter(char c) {
        if (istZiffer(c)) {
            rest = rest * 10 + static_cast<unsigned>(c - '0');
            ++stellen;
        } else {
            rest = rest * 100 + static_cast<unsigned>(c - 'A' + 10);
            stellen += 2;
        }
        if (stellen >= 14) {
            rest %= 97;
            stellen = 0;
        }
    }
};

constexpr uint64_t kZehnerPotenzen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The rest of istGueltig for a format whose BBAN is digits only (the usual one, Germany's among
// them): the BBAN read eight digits at a time, each run tested and its number carried into the
// remainder at once, then the first four characters as for any IBAN. The remainder is the same
// as that of the walk character by character; so is the answer for a BBAN that is not digits.
int pruefeZiffernBban(const Normiert& s, std::size_t bbanLaenge) {
    uint64_t rest = 0;
    for (std::size_t i = 0; i < bbanLaenge; i += 8) {
        const std::size_t k = bbanLaenge - i < 8 ? bbanLaenge - i : 8;
        const uint64_t wort = ziffernwort::bisAchtBytes(s.zeichen + 4 + i, k);
        if (ziffernwort::ersteNichtZiffer(wort) < k) return kIbanLandesformat;
        rest = (rest * kZehnerPotenzen[k] + ziffernwort::ziffernWert(wort, k)) % 97;
    }
    Modulo97 m;
    m.rest = rest;
    for (std::size_t i = 0; i < 4; ++i) m.weiter(s[i]);
    return m.rest % 97 == 1 ? kPruefungOk : kIbanPruefziffer;
}

}  // namespace

IBANPruefer::IBANPruefer() { bankDaten(); }
IBANPruefer::~IBANPruefer() = default;

int IBANPruefer::istGueltig(const VemoString& iban) const {
    Normiert s;
    normiere(iban, s);
    if (s.size() < kIbanMinLaenge || s.size() > kIbanMaxLaenge) return kIbanFormal;
    if (!s.nurBuchstabenUndZiffern) return kIbanFormal;
    if (!istBuchstabe(s[0]) || !istBuchstabe(s[1]) || !istZiffer(s[2]) || !istZiffer(s[3])) return kIbanFormal;

    const IbanFormat& format = bankDaten().iban(s[0], s[1]);
    if (format.laenge == 0) return kIbanLaendercode;
    if (s.size() != format.laenge) return kIbanLandesformat;
    if (format.bbanNurZiffern) return pruefeZiffernBban(s, format.bban.size());
    // ISO 7064 MOD 97-10 over the IBAN with its first four characters moved to the end and every
    // letter read as the two digits 10 (A) to 35 (Z); the IBAN is right when the remainder is 1.
    // The BBAN is the rest of the IBAN: its classes and its part of the remainder in one walk.
    Modulo97 m;
    unsigned passt = 1;
    for (std::size_t i = 0; i < format.bban.size(); ++i) {
        const char c = s[4 + i];
        passt &= (klassenBits(c) & klassenMaske(format.bban[i])) != 0 ? 1u : 0u;
        m.weiter(c);
    }
    if (passt == 0) return kIbanLandesformat;
    for (std::size_t i = 0; i < 4; ++i) m.weiter(s[i]);
    return m.rest % 97 == 1 ? kPruefungOk : kIbanPruefziffer;
}

BICPruefer::BICPruefer() { bankDaten(); }
BICPruefer::~BICPruefer() = default;

// ISO 9362: institution (4 letters), country (2 letters), location (2 letters or digits) and an
// optional branch (3 letters or digits).
int BICPruefer::istGueltig(const VemoString& bic) const {
    Normiert s;
    normiere(bic, s);
    if (s.size() != 8 && s.size() != 11) return kBicFormal;
    for (std::size_t i = 0; i < 6; ++i)
        if (!istBuchstabe(s[i])) return kBicFormal;
    for (std::size_t i = 6; i < s.size(); ++i)
        if (!istBuchstabeOderZiffer(s[i])) return kBicFormal;
    return bankDaten().laender.test(landIndex(s[4], s[5])) ? kPruefungOk : kBicLaendercode;
}

void ladeBankRegister() { bankDaten(); }

}  // namespace vemo
