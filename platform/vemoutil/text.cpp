// Text helpers of the utility library: number conversions, padding, trimming, case.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/vemoutil.h"
#include "platform/case/short_copy.h"
#include "platform/vemoutil/decimal_text.h"
#include "platform/vemoutil/digit_words.h"

namespace vemo {

namespace {
// The decimal text of a number made a text once.
template <typename T>
VemoString dezimal(T wert) {
    // Error and rule numbers, made a text for every report, have up to five digits. A number of up
    // to eight is put together in a register, written at once and copied as a text of known
    // length, without a call (a copy that reads bytes written one by one would wait for them to
    // reach the cache).
    if (wert >= 0 && wert < 100000000) {
        auto w = static_cast<uint32_t>(wert);
        const std::size_t laenge = w < 10         ? 1
                                   : w < 100      ? 2
                                   : w < 1000     ? 3
                                   : w < 10000    ? 4
                                   : w < 100000   ? 5
                                   : w < 1000000  ? 6
                                   : w < 10000000 ? 7
                                                  : 8;
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first digit in the lowest byte");
        // Two digits at a time from a table of the hundred pairs, the first digit of an odd count alone.
        static constexpr char kPaare[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        uint64_t text = 0;
        std::size_t i = laenge;
        for (; i >= 2; w /= 100) {
            i -= 2;
            uint16_t paar = 0;
            std::memcpy(&paar, kPaare + 2 * (w % 100), 2);
            text |= static_cast<uint64_t>(paar) << (8 * i);
        }
        if (i == 1) text |= static_cast<uint64_t>('0' + w);
        char z[8];
        std::memcpy(z, &text, 8);
        switch (laenge) {
            case 1: return VemoString(z, 1);
            case 2: return VemoString(z, 2);
            case 3: return VemoString(z, 3);
            case 4: return VemoString(z, 4);
            case 5: return VemoString(z, 5);
            case 6: return VemoString(z, 6);
            case 7: return VemoString(z, 7);
            default: return VemoString(z, 8);
        }
    }
    char puffer[kDezimalRaum];
    const char* anfang = dezimalText(wert, puffer);
    return VemoString(anfang, static_cast<std::size_t>(puffer + kDezimalRaum - anfang));
}
}  // namespace

VemoString int2String(int wert) { return dezimal(wert); }
VemoString long2String(long wert) { return dezimal(wert); }

namespace {

// strtoll-like reading in base 10 with clamping to [lo, hi].
template <typename T>
T leseGanzzahl(const VemoString& text) {
    // The index "01" and the running number "00001" of a field key: read at once when digits.
    const auto ziffer = [&text](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0';
    };
    if (text.size() == 2) {
        const unsigned a = ziffer(0), b = ziffer(1);
        if ((a | b) <= 9) return static_cast<T>(a * 10 + b);
    } else if (text.size() == 5) {
        const unsigned a = ziffer(0), b = ziffer(1), c = ziffer(2), d = ziffer(3), e = ziffer(4);
        if ((a | b | c | d | e) <= 9) return static_cast<T>(a * 10000 + b * 1000 + c * 100 + d * 10 + e);
    }
    // Short texts of digits only (such as the index "01" and running number "00001" of every
    // field read) are read directly; everything else goes through strtoll.
    if (text.size() - 1 < 9) {
        const char* p = text.data();
        const char* const ende = p + text.size();
        T wert = 0;
        for (; p < ende; ++p) {
            const unsigned ziffer = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
            if (ziffer > 9) break;
            wert = static_cast<T>(wert * 10 + static_cast<T>(ziffer));
        }
        if (p == ende) return wert;
    }
    errno = 0;
    char* ende = nullptr;
    long long wert = std::strtoll(text.c_str(), &ende, 10);
    if (wert > static_cast<long long>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (wert < static_cast<long long>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(wert);
}

bool istLeerzeichen(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool istZiffer(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int string2Int(const VemoString& text) { return leseGanzzahl<int>(text); }
long string2Long(const VemoString& text) { return leseGanzzahl<long>(text); }
int64_t string2Int64(const VemoString& text) { return leseGanzzahl<int64_t>(text); }

namespace {

using ziffernwort::bisAchtBytes;
using ziffernwort::ersteNichtZiffer;
using ziffernwort::ziffernWert;

constexpr double kZehnerPotenzen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The usual amount of a field: up to eight digits, then a point or comma and one to eight digits
// up to the end, or digits alone (at most eight). false for any other text, which the general
// reading below takes. Its value is the one the general reading gives: the digits as one whole
// number divided by the power of ten of the decimals.
bool liesKurzeZahl(const VemoString& text, double& wert) {
    const std::size_t n = text.size();
    if (n == 0 || n > 17) return false;
    const char* const s = text.data();
    const uint64_t vorn = bisAchtBytes(s, n < 8 ? n : 8);
    const unsigned ganz = ersteNichtZiffer(vorn);
    if (ganz == 0) return false;
    if (ganz == n) {
        wert = static_cast<double>(ziffernWert(vorn, ganz));
        return true;
    }
    if (ganz == 8 || (s[ganz] != '.' && s[ganz] != ',')) return false;
    // Up to 15 digits in all make a whole number that a double holds exactly.
    const std::size_t bruch = n - ganz - 1;
    if (bruch == 0 || bruch > 8 || ganz + bruch > 15) return false;
    const uint64_t hinten = bisAchtBytes(s + ganz + 1, bruch);
    if (ersteNichtZiffer(hinten) < bruch) return false;
    const uint64_t ziffern =
        ziffernWert(vorn, ganz) * static_cast<uint64_t>(kZehnerPotenzen[bruch]) + ziffernWert(hinten, bruch);
    wert = static_cast<double>(ziffern) / kZehnerPotenzen[bruch];
    return true;
}

}  // namespace

double string2Double(const VemoString& text) {
    double gelesen = 0.0;
    if (liesKurzeZahl(text, gelesen)) return gelesen;
    // Normalised to "[-]digits.digits" and read by the library, which rounds correctly. The
    // normal form of a field value fits a small buffer on the stack; a longer one takes a text.
    // One pass finds the parts and gathers their digits as one whole number beside.
    const char* const anfang = text.data();
    const char* const ende = anfang + text.size();
    const char* p = anfang;
    while (p < ende && istLeerzeichen(*p)) ++p;
    bool negativ = false;
    if (p < ende && (*p == '+' || *p == '-')) {
        negativ = *p == '-';
        ++p;
    }
    // Only read when there are at most 15 digits, so an overflow of longer numbers does not matter.
    uint64_t ziffern = 0;
    const char* const ganz = p;
    while (p < ende && istZiffer(*p)) ziffern = ziffern * 10 + static_cast<uint64_t>(*p++ - '0');
    const std::size_t ganzAnfang = static_cast<std::size_t>(ganz - anfang);
    const std::size_t ganzLaenge = static_cast<std::size_t>(p - ganz);
    std::size_t bruchAnfang = static_cast<std::size_t>(p - anfang), bruchLaenge = 0;
    if (p < ende && (*p == '.' || *p == ',')) {
        const char* const bruch = ++p;
        while (p < ende && istZiffer(*p)) ziffern = ziffern * 10 + static_cast<uint64_t>(*p++ - '0');
        bruchAnfang = static_cast<std::size_t>(bruch - anfang);
        bruchLaenge = static_cast<std::size_t>(p - bruch);
    }
    if (ganzLaenge == 0 && bruchLaenge == 0) return 0.0;

    // Up to 15 digits in all, as field values have them: the digits as one whole number, below
    // 2^53 and so exact as a double, divided by a power of ten up to 10^15, also exact; one
    // division in double arithmetic rounds correctly, so the value is the one the library reads.
    if (ganzLaenge + bruchLaenge <= 15) {
        const double wert = static_cast<double>(ziffern) / kZehnerPotenzen[bruchLaenge];
        return negativ ? -wert : wert;
    }

    char kurz[64];
    VemoString lang;
    const std::size_t laenge = 1 + (ganzLaenge == 0 ? 1 : ganzLaenge) + 1 + bruchLaenge + 1;
    char* zahl = kurz;
    if (laenge > sizeof kurz) {
        lang.resize(laenge);
        zahl = &lang[0];
    }
    char* q = zahl;
    if (negativ) *q++ = '-';
    if (ganzLaenge == 0)
        *q++ = '0';
    else
        q = std::copy(text.data() + ganzAnfang, text.data() + ganzAnfang + ganzLaenge, q);
    if (bruchLaenge > 0) {
        *q++ = '.';
        q = std::copy(text.data() + bruchAnfang, text.data() + bruchAnfang + bruchLaenge, q);
    }
    *q = '\0';
    double wert = 0.0;
    const auto ergebnis = std::from_chars(zahl, q, wert);
    // Beyond the range of a double, strtod gives infinity or the correctly signed zero.
    if (ergebnis.ec == std::errc::result_out_of_range) wert = std::strtod(zahl, nullptr);
    return wert;
}

bool isNumeric(const VemoString& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!istZiffer(c)) return false;
    return true;
}

VemoString formatNumeric(const VemoString& text, int breite) {
    if (breite < 0 || text.size() >= static_cast<std::size_t>(breite)) return text;
    return VemoString(static_cast<std::size_t>(breite) - text.size(), '0') + text;
}

VemoString trim(const VemoString& text, const VemoString& zeichen) {
    // Most texts trimmed are empty or have nothing to trim (a header field, a tax number): their
    // ends are tested against the few characters before any set is made.
    if (text.empty()) return VemoString();
    if (zeichen.size() <= 8) {
        const char vorn = text.front(), hinten = text.back();
        bool amRand = false;
        for (const char c : zeichen) amRand |= (c == vorn) | (c == hinten);
        if (!amRand) return kurzerText(text);
    }
    // The characters to trim as a set of bits, so that each character of the text is one test.
    uint64_t menge[4] = {};
    for (char c : zeichen) {
        const unsigned b = static_cast<unsigned char>(c);
        menge[b / 64] |= uint64_t{1} << (b % 64);
    }
    const auto drin = [&menge](char c) {
        const unsigned b = static_cast<unsigned char>(c);
        return (menge[b / 64] >> (b % 64) & 1u) != 0;
    };
    const char* anfang = text.data();
    const char* ende = anfang + text.size();
    while (anfang < ende && drin(*anfang)) ++anfang;
    while (ende > anfang && drin(ende[-1])) --ende;
    return kurzerText(anfang, static_cast<std::size_t>(ende - anfang));
}

namespace {
// ASCII and the ISO 8859-1 letters 0xC0-0xDE / 0xE0-0xFE, without 0xD7 and 0xF7.
unsigned char gross(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    return c;
}
unsigned char klein(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    return c;
}
}  // namespace

VemoString toupper(const VemoString& text) {
    VemoString r(text);
    for (char& c : r) c = static_cast<char>(gross(static_cast<unsigned char>(c)));
    return r;
}

VemoString tolower(const VemoString& text) {
    VemoString r(text);
    for (char& c : r) c = static_cast<char>(klein(static_cast<unsigned char>(c)));
    return r;
}

VemoString left(const VemoString& text, char zeichen) {
    const auto pos = text.find(zeichen);
    return pos == VemoString::npos ? text : text.substr(0, pos);
}

}  // namespace vemo
