#include <cstring>
#include <ctime>

#include "host/tax_case.h"

namespace vemo {

SteuerNummer::SteuerNummer() = default;
SteuerNummer::SteuerNummer(const VemoString& text) : text_(text) {}
SteuerNummer::~SteuerNummer() = default;

Fallkennung::Fallkennung() = default;
Fallkennung::Fallkennung(const SteuerNummer& steuerNummer, const VemoString& idNr1, const VemoString& idNr2,
                         const Unterfallart& unterfallart, const Veranlagungszeitraum& zeitraum)
    : steuerNummer_(steuerNummer), idNr1_(idNr1), idNr2_(idNr2), unterfallart_(unterfallart), zeitraum_(zeitraum) {}

DatenLieferant::DatenLieferant() = default;
DatenLieferant::DatenLieferant(const VemoString& t1, const VemoString& t2, const VemoString& t3, const VemoString& t4)
    : texte_{t1, t2, t3, t4} {}
const VemoString& DatenLieferant::getText(int nr) const {
    static const VemoString leer;
    return nr >= 1 && nr <= 4 ? texte_[static_cast<std::size_t>(nr - 1)] : leer;
}

VemoDate::VemoDate(int jahr, int monat, int tag, int stunde, int minute, int sekunde)
    : jahr_(jahr), monat_(monat), tag_(tag), stunde_(stunde), minute_(minute), sekunde_(sekunde) {}
VemoDate::~VemoDate() = default;

namespace {
// "00" to "99" one after the other: the two digits of a date's part are one copy.
constexpr struct ZweiStellenTabelle {
    char ziffern[200];
    constexpr ZweiStellenTabelle() : ziffern() {
        for (int i = 0; i < 100; ++i) {
            ziffern[2 * i] = static_cast<char>('0' + i / 10);
            ziffern[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
} kZweiStellen;

// The last two digits of the part; one outside 0 to 99 (a date the case got from elsewhere) is
// written as it always was, its tens and ones as they fall.
void zweiStellen(char* p, int wert) {
    if (__builtin_expect(static_cast<unsigned>(wert) < 100u, 1)) {
        std::memcpy(p, kZweiStellen.ziffern + 2 * wert, 2);
        return;
    }
    p[0] = static_cast<char>('0' + wert / 10 % 10);
    p[1] = static_cast<char>('0' + wert % 10);
}
}  // namespace

VemoString VemoDate::getFormatted(const VemoString& muster) const {
    // The two patterns of the legacy record, written directly (dates of years 0 to 9999).
    const auto ist = [&muster](const char(&text)[7]) {
        return muster.size() == 6 && std::memcmp(muster.data(), text, 6) == 0;
    };
    if (ist("%Y%m%d") && jahr_ >= 0 && jahr_ <= 9999) {
        char p[8];
        zweiStellen(p, jahr_ / 100);
        zweiStellen(p + 2, jahr_ % 100);
        zweiStellen(p + 4, monat_);
        zweiStellen(p + 6, tag_);
        return VemoString(p, 8);
    }
    if (ist("%H%M%S")) {
        char p[6];
        zweiStellen(p, stunde_);
        zweiStellen(p + 2, minute_);
        zweiStellen(p + 4, sekunde_);
        return VemoString(p, 6);
    }
    std::tm t{};
    t.tm_year = jahr_ - 1900;
    t.tm_mon = monat_ - 1;
    t.tm_mday = tag_;
    t.tm_hour = stunde_;
    t.tm_min = minute_;
    t.tm_sec = sekunde_;
    char puffer[128];
    const std::size_t n = std::strftime(puffer, sizeof puffer, muster.c_str(), &t);
    return VemoString(puffer, n);
}

VordruckId::VordruckId(const VemoString& name) : name_(name) {}

FeldIterator::~FeldIterator() = default;
SteuerFallFeldWerte::~SteuerFallFeldWerte() = default;
VemoSteuerFallBase::~VemoSteuerFallBase() = default;
VemoErklSteuerFall::~VemoErklSteuerFall() = default;

}  // namespace vemo
