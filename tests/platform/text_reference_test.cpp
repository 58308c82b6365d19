// The number and amount texts against the routines they replaced, kept here as they were: the
// same answer, bit for bit, on every kind of text a field can hold.
#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/field_key.h"
#include "host/vemoutil.h"

namespace {

// ---- the routines as they were ----

namespace vorher {

// A fixed list instead of std::isspace, whose answer depends on the locale and which is undefined
// for negative char values such as ISO 8859-1 umlauts in a signed char.
bool istLeerzeichen(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool istZiffer(char c) { return c >= '0' && c <= '9'; }

// Reads a whole number as strtoll does, skipping leading whitespace and stopping at the first
// character that does not belong, and limits the result to the range of T. Text without a number
// gives 0.
template <typename T>
T leseGanzzahl(const std::string& text) {
    // Nine digits make at most 999999999, which fits a 32-bit int, so the loop cannot overflow.
    // Signs, blanks, other characters and longer texts fall through to strtoll.
    if (!text.empty() && text.size() <= 9) {
        T wert = 0;
        bool nurZiffern = true;
        for (char c : text) {
            if (c < '0' || c > '9') {
                nurZiffern = false;
                break;
            }
            wert = static_cast<T>(wert * 10 + (c - '0'));
        }
        if (nurZiffern) return wert;
    }
    errno = 0;
    char* ende = nullptr;
    // strtoll itself stops at the limits of long long when the number is too large, so the two
    // comparisons below also give the right limit for T in that case.
    long long wert = std::strtoll(text.c_str(), &ende, 10);
    if (wert > static_cast<long long>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (wert < static_cast<long long>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(wert);
}

// Reads an optional sign, digits and at most one point or comma with more digits, and ignores
// whatever follows. Thus 1.234,56 gives 1.234 and 1e3 gives 1.
double string2Double(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && istLeerzeichen(text[i])) ++i;
    bool negativ = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negativ = text[i] == '-';
        ++i;
    }
    const std::size_t ganzAnfang = i;
    while (i < text.size() && istZiffer(text[i])) ++i;
    const std::size_t ganzLaenge = i - ganzAnfang;
    std::size_t bruchAnfang = i, bruchLaenge = 0;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        bruchAnfang = ++i;
        while (i < text.size() && istZiffer(text[i])) ++i;
        bruchLaenge = i - bruchAnfang;
    }
    // Returns before the sign is applied, so a lone minus gives plain zero while -0 gives negative
    // zero.
    if (ganzLaenge == 0 && bruchLaenge == 0) return 0.0;
    // Up to 15 digits the joined number stays below 2 to the power of 53 and is exact as a double,
    // as is each power of ten in the table. The single division is then the only rounding step, so
    // the result is correctly rounded: 12,5 becomes 125 / 10. The same limit keeps bruchLaenge
    // within the table.
    if (ganzLaenge + bruchLaenge <= 15) {
        constexpr double kZehner[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        uint64_t ziffern = 0;
        for (std::size_t k = ganzAnfang; k < ganzAnfang + ganzLaenge; ++k)
            ziffern = ziffern * 10 + static_cast<uint64_t>(text[k] - '0');
        for (std::size_t k = bruchAnfang; k < bruchAnfang + bruchLaenge; ++k)
            ziffern = ziffern * 10 + static_cast<uint64_t>(text[k] - '0');
        const double wert = static_cast<double>(ziffern) / kZehner[bruchLaenge];
        return negativ ? -wert : wert;
    }
    // from_chars accepts neither a leading plus nor a comma, so the number is put together again
    // with a point and only a minus sign.
    std::string zahl;
    if (negativ) zahl += '-';
    zahl += ganzLaenge == 0 ? std::string("0") : text.substr(ganzAnfang, ganzLaenge);
    if (bruchLaenge > 0) zahl += "." + text.substr(bruchAnfang, bruchLaenge);
    double wert = 0.0;
    const auto ergebnis = std::from_chars(zahl.data(), zahl.data() + zahl.size(), wert);
    // from_chars leaves wert unchanged when the number is out of range. strtod supplies infinity
    // for a 1 with 400 zeros, and zero or a tiny value at the other end.
    if (ergebnis.ec == std::errc::result_out_of_range) wert = std::strtod(zahl.c_str(), nullptr);
    return wert;
}

// A view into a string it does not own: the text must outlive it, and the index is not checked.
struct Bereich {
    const char* anfang;
    std::size_t laenge;
    char operator[](std::size_t i) const { return anfang[i]; }
};

// Only the blank character is removed, not tabs, so a text with a tab at its edge is later refused
// by the formatters. A text of nothing but blanks gives length 0.
Bereich ohneRandBlanks(const std::string& text) {
    const auto anfang = text.find_first_not_of(' ');
    if (anfang == std::string::npos) return Bereich{text.data(), 0};
    const auto ende = text.find_last_not_of(' ');
    return Bereich{text.data() + anfang, ende - anfang + 1};
}

// Counts the digits from pos on. A pos at or past the end gives 0, so callers may ask for the
// place after a separator without checking that it exists.
std::size_t ziffernAb(const Bereich& t, std::size_t pos) {
    std::size_t n = 0;
    while (pos + n < t.laenge && istZiffer(t[pos + n])) ++n;
    return n;
}

// Writes the amount with exactly two decimals, working on characters throughout. Each refusal
// returns text rather than the trimmed view, so the caller gets its blanks back.
std::string formatFloat(const std::string& text) {
    const Bereich t = ohneRandBlanks(text);
    const bool negativ = t.laenge > 0 && t[0] == '-';
    const std::size_t start = negativ ? 1 : 0;
    const std::size_t ganzLaenge = ziffernAb(t, start);
    if (ganzLaenge == 0) return text;
    const std::size_t pos = start + ganzLaenge;
    const char* bruch = nullptr;
    std::size_t bruchLaenge = 0;
    if (pos < t.laenge) {
        if (t[pos] != ',' && t[pos] != '.') return text;
        bruchLaenge = ziffernAb(t, pos + 1);
        // At least one digit must follow the separator and the digits must reach the end, which
        // refuses both 12, and 1.234,56.
        if (bruchLaenge == 0 || pos + 1 + bruchLaenge != t.laenge) return text;
        bruch = t.anfang + pos + 1;
    }
    // Filling with zeros up front supplies the decimals that are missing: 12,5 only overwrites the
    // first one and gives 12.50.
    std::string ergebnis(start + ganzLaenge + 3, '0');
    char* p = &ergebnis[0];
    if (negativ) *p++ = '-';
    std::memcpy(p, t.anfang + start, ganzLaenge);
    p[ganzLaenge] = '.';
    if (bruchLaenge > 0) p[ganzLaenge + 1] = bruch[0];
    if (bruchLaenge > 1) p[ganzLaenge + 2] = bruch[1];
    if (bruchLaenge > 2 && bruch[2] >= '5') {
        // Carries from the last decimal to the left, stepping over the point. For 009,999 the text
        // 009.99 has its three nines turned to 0 and the zero before them raised, giving 010.00.
        std::size_t i = ganzLaenge + 3;
        while (i-- > 0) {
            if (i == ganzLaenge) continue;
            if (p[i] != '9') {
                ++p[i];
                return ergebnis;
            }
            p[i] = '0';
        }
        // Reached only if every digit was a 9. For 99,995 the digits are now 00.00, and the 1 goes
        // in front of them but behind a minus sign.
        ergebnis.insert(start, 1, '1');
    }
    return ergebnis;
}

std::string formatNumeric(const std::string& text) {
    const Bereich t = ohneRandBlanks(text);
    const std::size_t start = t.laenge > 0 && t[0] == '-' ? 1 : 0;
    const std::size_t erste = ziffernAb(t, start);
    if (erste == 0) return text;
    if (start + erste == t.laenge) return std::string(t.anfang, t.laenge);
    if (erste > 3) return text;
    std::string ergebnis(t.anfang, start + erste);
    std::size_t pos = start + erste;
    while (pos < t.laenge) {
        // Each further group must be a point and exactly three digits. A trailing point counts 0
        // digits and 1.2345 counts 4, so both return the original text.
        if (t[pos] != '.' || ziffernAb(t, pos + 1) != 3) return text;
        ergebnis.append(t.anfang + pos + 1, 3);
        pos += 4;
    }
    return ergebnis;
}

std::string trimLeadingZero(const std::string& text) {
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (start >= text.size() || !istZiffer(text[start])) return text;
    // Ends on the last zero that still has a digit after it, or on the first digit that is not
    // zero. For -007 it moves from 1 to 3, and the two characters between are erased.
    std::size_t erste = start;
    while (erste + 1 < text.size() && text[erste] == '0' && istZiffer(text[erste + 1])) ++erste;
    if (erste == start) return text;
    std::string ergebnis(text);
    ergebnis.erase(start, erste - start);
    return ergebnis;
}

std::string trim(const std::string& text, const std::string& zeichen) {
    const auto anfang = text.find_first_not_of(zeichen);
    if (anfang == std::string::npos) return std::string();
    const auto ende = text.find_last_not_of(zeichen);
    return text.substr(anfang, ende - anfang + 1);
}

}  // namespace vorher

// ---- the texts compared ----

// Texts of field values and their near misses: digits with a point or comma, signs, blanks and
// tabs around, runs of 9 that carry, leading zeros, long runs of digits, letters and exponents.
std::vector<std::string> texte() {
    // Many entries sit on the limits where the earlier routines change their way: 9 and 10 digits
    // for whole numbers, 15 and 16 for decimals, and the edges of the 32-bit and 64-bit ranges.
    std::vector<std::string> t = {
        "", " ", "0", "-0", "+0", "00", "-", "+", ".", ",", "-.", "9", "99,995", "-99.995", "999.999", "0.005",
        "-0,004", "1.234,56", "  12.5  ", "\t7", "1e3", "0x1A", "2147483647", "2147483648", "-2147483649",
        "9223372036854775807", "9223372036854775808", "-9223372036854775809", "123456789", "1234567890",
        "999999999999999", "9999999999999999", "0.000000000000001", "12345678901234567890.5",
        std::string(70, '9') + ",5", "1" + std::string(400, '0'), "0," + std::string(400, '0') + "1", "000123",
        "-000,50", "0-1", "12 34", "12.", "12.a",
        "\xE4"
        "12",
        "1.234", "-12.345.678", "1.23", "1234.567", " 1.000 ", "1.000.",
        // Eight digits or fewer before and after the separator, up to
        // fifteen in all, and just beyond.
        "99999999", "12345678.9", "1,00000001", "1234567,12345678", "12345678,1234567", "12345678,12345678",
        "123456789,1", "0.99999999", "178973.24", "5088,37x", "  "};
    // The fixed seed gives the same texts on every run, so a failure can be repeated. The
    // remainder is used because the standard fixes the output of mt19937 but not that of its
    // distributions.
    std::mt19937 zufall(140226);
    const std::string zeichen = "0123456789000999.,-+ \tae";
    for (int i = 0; i < 200000; ++i) {
        std::string s;
        const std::size_t laenge = zufall() % 24;
        for (std::size_t j = 0; j < laenge; ++j) s += zeichen[zufall() % zeichen.size()];
        t.push_back(s);
    }
    return t;
}

// Compares the bytes because == would treat 0.0 and -0.0 as equal.
bool gleicheDoubles(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(TextVergleichTest, WieDieFruehereUmsetzung) {
    for (const std::string& s : texte()) {
        ASSERT_TRUE(gleicheDoubles(vemo::string2Double(s), vorher::string2Double(s))) << '"' << s << '"';
        ASSERT_EQ(vemo::string2Int(s), vorher::leseGanzzahl<int>(s)) << '"' << s << '"';
        ASSERT_EQ(vemo::string2Long(s), vorher::leseGanzzahl<long>(s)) << '"' << s << '"';
        ASSERT_EQ(vemo::string2Int64(s), vorher::leseGanzzahl<int64_t>(s)) << '"' << s << '"';
        ASSERT_EQ(vemo::formatFloat(s), vorher::formatFloat(s)) << '"' << s << '"';
        ASSERT_EQ(vemo::formatNumeric(s), vorher::formatNumeric(s)) << '"' << s << '"';
        ASSERT_EQ(vemo::trimLeadingZero(s), vorher::trimLeadingZero(s)) << '"' << s << '"';
        // The empty set must leave the text alone. The last set is built with an explicit length,
        // since its NUL byte would otherwise end it at once.
        for (const std::string& menge :
             {std::string(" \t\r\n"), std::string(" "), std::string(), std::string("09"), std::string("\0\xE4", 2)})
            ASSERT_EQ(vemo::trim(s, menge), vorher::trim(s, menge)) << '"' << s << '"';
    }
}

// The decimal text of every kind of number: as std::to_string writes it.
TEST(TextVergleichTest, ZahlenTexteWieToString) {
    std::vector<long> zahlen = {0, 1, -1, 9, 10, 99, 100, 30601, -30601, LONG_MAX, LONG_MIN, INT_MAX, INT_MIN};
    // Every length of the short numbers of a report, and the step to the longer ones.
    for (long z = -10; z <= 10010; ++z) zahlen.push_back(z);
    for (long z : {99999L, 100000L, 999999L, 1000000L, 9999999L, 10000000L, 99999999L, 100000000L, 123456789L})
        zahlen.push_back(z);
    std::mt19937_64 zufall(1402);
    // Unshifted 64-bit values nearly all have 18 or 19 digits; the random shift spreads them over
    // the shorter lengths too, and keeps the sign.
    for (int i = 0; i < 100000; ++i) zahlen.push_back(static_cast<long>(zufall()) >> (zufall() % 64));
    for (long z : zahlen) {
        ASSERT_EQ(vemo::long2String(z), std::to_string(z));
        // Large values lose their upper bits here, which does no harm because both sides of the
        // comparison use the same k.
        const int k = static_cast<int>(z);
        ASSERT_EQ(vemo::int2String(k), std::to_string(k));
        // The records of a report carry their number's decimal text.
        ASSERT_EQ(vemo::FehlerInfo(z).getText(), std::to_string(z));
        ASSERT_EQ(vemo::RegelInfo(z).getText(), std::to_string(z));
    }
}

}  // namespace
