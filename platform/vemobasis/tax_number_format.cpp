// The tax number in its state's written form.
//
// A nationwide tax number has 13 digits: the state prefix, the tax office digits F, a fixed 0,
// the district digits B, the distinguishing digits U and the check digit P. Each state writes the
// same digits in its own layout, with its own separators and, for some states, a fixed leading
// digit. The table of layouts is the data file tax-number-formats.tsv of the data folder.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "host/vemobasis.h"
#include "platform/vemoutil/data_file.h"
#include "platform/vemoutil/message_texts.h"

namespace vemo {

namespace {

constexpr std::size_t kBundesLaenge = 13;
constexpr std::size_t kAusgabeRaum = 16;
constexpr char kStellen[] = "FBUP";

// The place of a letter in kStellen, or -1 for any other character.
int stelleNummer(char c) {
    switch (c) {
        case 'F': return 0;
        case 'B': return 1;
        case 'U': return 2;
        case 'P': return 3;
        default: return -1;
    }
}

bool istStelle(char c) { return stelleNummer(c) >= 0; }

struct LandesFormat {
    VemoString praefix;
    VemoString bundesSchema;  // 13 characters: fixed digits and the letters F, B, U, P
    VemoString schreibweise;  // the letters F, B, U, P in order, separators and fixed digits
    // The written form worked out once: for each of its characters the place of the nationwide
    // number whose digit it takes, or kFest for a character that stands as written. Arrays of the
    // longest form, not vectors: the table is read at the start of every process.
    signed char quelle[kAusgabeRaum] = {};
    std::size_t quellenAnzahl = 0;
    // The places of the nationwide scheme that hold a fixed digit (the state prefix, the 0 at the
    // fifth place), with that digit.
    std::pair<std::size_t, char> fest[kBundesLaenge] = {};
    std::size_t festAnzahl = 0;
};

constexpr signed char kFest = -1;

// Every letter F, B, U and P occurs as often in the written form as in the nationwide scheme.
bool gleicheStellen(const LandesFormat& f) {
    for (const char* s = kStellen; *s != '\0'; ++s)
        if (std::count(f.bundesSchema.begin(), f.bundesSchema.end(), *s) !=
            std::count(f.schreibweise.begin(), f.schreibweise.end(), *s))
            return false;
    return true;
}

// The n-th occurrence of a letter in the written form takes the digit under the n-th occurrence
// of that letter in the nationwide scheme; every other character of the written form stands fixed.
// The written form is shorter than kAusgabeRaum (checked before).
void quellen(LandesFormat& f) {
    std::size_t naechste[sizeof kStellen] = {};
    f.quellenAnzahl = 0;
    for (char z : f.schreibweise) {
        const int stelle = stelleNummer(z);
        if (stelle < 0) {
            f.quelle[f.quellenAnzahl++] = kFest;
            continue;
        }
        std::size_t& pos = naechste[stelle];
        pos = f.bundesSchema.find(z, pos);
        f.quelle[f.quellenAnzahl++] = static_cast<signed char>(pos++);
    }
}

std::vector<LandesFormat> ladeFormate() {
    std::vector<LandesFormat> formate;
    VemoString inhalt;
    liesDatenDatei(datenOrdner() + "/tax-number-formats.tsv", inhalt);
    formate.reserve(zeilenUmbrueche(inhalt) + 1);
    fuerJedeZeile(inhalt, [&formate](std::string_view zeile) {
        if (zeile.empty() || zeile[0] == '#') return;
        // Four columns: prefix, state, nationwide scheme, written form.
        std::string_view spalten[4];
        std::size_t anzahl = 0;
        for (std::size_t pos = 0;;) {
            const auto tab = zeile.find('\t', pos);
            if (anzahl == 4) return;
            spalten[anzahl++] = zeile.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos);
            if (tab == std::string_view::npos) break;
            pos = tab + 1;
        }
        if (anzahl != 4) return;
        LandesFormat f;
        f.praefix = VemoString(spalten[0]);
        f.bundesSchema = VemoString(spalten[2]);
        f.schreibweise = VemoString(spalten[3]);
        // A row whose scheme does not start with its prefix or does not fit would format wrongly.
        if (f.bundesSchema.size() != kBundesLaenge || f.bundesSchema.compare(0, f.praefix.size(), f.praefix) != 0 ||
            f.schreibweise.size() >= kAusgabeRaum || !gleicheStellen(f))
            return;
        quellen(f);
        for (std::size_t i = 0; i < kBundesLaenge; ++i)
            if (!istStelle(f.bundesSchema[i])) f.fest[f.festAnzahl++] = {i, f.bundesSchema[i]};
        formate.push_back(std::move(f));
    });
    return formate;
}

const std::vector<LandesFormat>& formate() {
    static const std::vector<LandesFormat> tabelle = ladeFormate();
    return tabelle;
}

// The fixed characters of the scheme (state prefix, the 0 at the fifth place) must match.
bool passt(const LandesFormat& f, const char* nummer) {
    for (std::size_t i = 0; i < f.festAnzahl; ++i)
        if (nummer[f.fest[i].first] != f.fest[i].second) return false;
    return true;
}

}  // namespace

void Format_StNr(const char* steuerNummer, char* ausgabe16) {
    if (ausgabe16 == nullptr) return;
    const char* nummer = steuerNummer != nullptr ? steuerNummer : "";
    const std::size_t laenge = ::strnlen(nummer, kBundesLaenge + 1);
    if (laenge == kBundesLaenge && std::all_of(nummer, nummer + laenge, [](char c) { return c >= '0' && c <= '9'; })) {
        for (const LandesFormat& f : formate()) {
            if (!passt(f, nummer)) continue;
            // The written form is shorter than the output area (checked when the table was read).
            std::size_t n = 0;
            for (std::size_t i = 0; i < f.quellenAnzahl; ++i)
                ausgabe16[n++] = f.quelle[i] == kFest ? f.schreibweise[i] : nummer[f.quelle[i]];
            if (n == 0) break;  // an empty written form: the number as it came
            ausgabe16[n] = '\0';
            return;
        }
    }
    const std::size_t n = ::strnlen(nummer, kAusgabeRaum - 1);
    std::memcpy(ausgabe16, nummer, n);
    ausgabe16[n] = '\0';
}

void ladeSteuernummerFormate() { formate(); }

}  // namespace vemo
