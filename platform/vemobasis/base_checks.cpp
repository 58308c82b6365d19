// Tax number, tax office number and tax id checks; key lists and field counts.
#include <algorithm>
#include <array>
#include <cstring>
#include <typeinfo>

#include "host/vemobasis.h"
#include "host/vemoutil.h"
#include "platform/case/memory_case.h"

namespace vemo {

namespace {
bool nurZiffern(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// State prefixes of the four-digit tax office numbers.
constexpr const char* kLaenderPraefixe[] = {
    "28",  // Baden-Württemberg
    "9",   // Bayern
    "11",  // Berlin
    "30",  // Brandenburg
    "24",  // Bremen
    "22",  // Hamburg
    "26",  // Hessen
    "40",  // Mecklenburg-Vorpommern
    "23",  // Niedersachsen
    "5",   // Nordrhein-Westfalen
    "27",  // Rheinland-Pfalz
    "10",  // Saarland
    "32",  // Sachsen
    "31",  // Sachsen-Anhalt
    "21",  // Schleswig-Holstein
    "41",  // Thüringen
};

bool hatLaenderPraefix(const char* bufa) {
    for (const char* p : kLaenderPraefixe)
        if (std::strncmp(bufa, p, std::strlen(p)) == 0) return true;
    return false;
}
}  // namespace

int Pruefe_BUFA_Nr(const char* bufaNummer) {
    if (bufaNummer == nullptr) return 1;
    if (std::strlen(bufaNummer) != 4 || !nurZiffern(bufaNummer, 4)) return 1;
    return hatLaenderPraefix(bufaNummer) ? 0 : 2;
}

short Pruefe_Steuernummer(const char* steuerNummer, char*, char*) {
    if (steuerNummer == nullptr || std::strlen(steuerNummer) != 13 || !nurZiffern(steuerNummer, 13)) return 1;
    const char bufa[5] = {steuerNummer[0], steuerNummer[1], steuerNummer[2], steuerNummer[3], '\0'};
    if (Pruefe_BUFA_Nr(bufa) != 0) return 2;
    if (steuerNummer[4] != '0') return 3;
    return 0;
}

int checkSteuerID(const VemoString& idNr, const VemoString&, void*) {
    if (idNr.size() != 11 || !nurZiffern(idNr.data(), 11)) return 1;
    if (idNr[0] == '0') return 2;
    std::array<int, 10> anzahl{};
    for (std::size_t i = 0; i < 10; ++i) ++anzahl[static_cast<std::size_t>(idNr[i] - '0')];
    int mehrfach = 0;
    for (int a : anzahl) {
        if (a > 3) return 3;
        if (a >= 2) ++mehrfach;
    }
    if (mehrfach != 1) return 3;
    for (std::size_t i = 0; i + 2 < 10; ++i)
        if (idNr[i] == idNr[i + 1] && idNr[i] == idNr[i + 2]) return 4;
    // ISO 7064 MOD 11,10
    int produkt = 10;
    for (std::size_t i = 0; i < 10; ++i) {
        int summe = (idNr[i] - '0' + produkt) % 10;
        if (summe == 0) summe = 10;
        produkt = (summe * 2) % 11;
    }
    int pruefziffer = 11 - produkt;
    if (pruefziffer == 10) pruefziffer = 0;
    return pruefziffer == idNr[10] - '0' ? 0 : 5;
}

namespace {
// No ";" in the text. Most are one Feldkennung of seven characters, tested as one word: a byte of
// the word that equals ";" becomes zero, and a zero byte is what the subtraction finds.
bool ohneTrenner(const VemoString& text) {
    if (text.size() != 7) return std::find(text.begin(), text.end(), ';') == text.end();
    constexpr uint64_t kEinsen = 0x0101010101010101ull, kHoch = 0x8080808080808080ull;
    const uint64_t w = feldnummer::siebenZeichen(text.data()) ^ (0x3B * kEinsen);
    return ((w - kEinsen) & ~w & kHoch) == 0;
}
}  // namespace

void parseFeldSchluesselListe(const VemoString& text, FeldSchluesselListe& liste) {
    // Most lists of a report hold one key: a text without ";" is that key (or nothing).
    if (ohneTrenner(text)) {
        if (!text.empty()) {
            liste.reserve(liste.size() + 1);
            liste.add(FeldSchluessel(0, text, 1, 1));
        }
        return;
    }
    std::size_t teile = 1;
    for (char c : text) teile += c == ';' ? 1 : 0;
    liste.reserve(liste.size() + teile);
    std::size_t anfang = 0;
    while (anfang <= text.size()) {
        std::size_t ende = text.find(';', anfang);
        if (ende == VemoString::npos) ende = text.size();
        if (ende > anfang) liste.add(FeldSchluessel(0, text.substr(anfang, ende - anfang), 1, 1));
        anfang = ende + 1;
    }
}

namespace {

// The field values are our own case's: the host counts in its own store. Values of a class it
// does not know hold no field it could count.
unsigned long gefuellte(const SpeicherSteuerFall* fall, const FeldSchluessel& s, long lfdNr, long index) {
    return fall != nullptr ? fall->zaehleGefuellteFelder(s.getFeldkennung(), lfdNr, index) : 0;
}

// The values as our case. Nearly always they are exactly one, which the class's type information
// tells at once; a class derived from it (a test's recording case) takes the full conversion.
const SpeicherSteuerFall* alsSpeicherFall(const SteuerFallFeldWerte& werte) {
    if (typeid(werte) == typeid(SpeicherSteuerFall)) return static_cast<const SpeicherSteuerFall*>(&werte);
    return dynamic_cast<const SpeicherSteuerFall*>(&werte);
}

}  // namespace

bool checkFeldAnzahl(const SteuerFallFeldWerte& werte, const FeldSchluesselListe& liste, unsigned long minimum,
                     unsigned long maximum, long lfdNr, long index) {
    const SpeicherSteuerFall* fall = alsSpeicherFall(werte);
    for (const auto& s : liste.getSchluessel()) {
        const unsigned long n = gefuellte(fall, s, lfdNr, index);
        if (n < minimum || n > maximum) return false;
    }
    return true;
}

unsigned long getAnzahl(const SteuerFallFeldWerte& werte, const FeldSchluesselListe& liste, long lfdNr, long index) {
    const SpeicherSteuerFall* fall = alsSpeicherFall(werte);
    unsigned long n = 0;
    for (const auto& s : liste.getSchluessel())
        if (gefuellte(fall, s, lfdNr, index) > 0) ++n;
    return n;
}

unsigned long getAlle(const SteuerFallFeldWerte&, const FeldSchluesselListe& liste, long, long) {
    return static_cast<unsigned long>(liste.size());
}

}  // namespace vemo
