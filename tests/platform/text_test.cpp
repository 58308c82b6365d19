/*
 * Pins down the number readers and small text helpers of host/vemoutil.h with literal inputs and
 * results. The readers are lenient: they take the number at the start of a text and give 0 when
 * there is none. Whole numbers beyond the range of the result stop at its limit, while a decimal
 * that is too large becomes infinity. The helpers treat text as single bytes in ISO 8859-1.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "host/vemoutil.h"

namespace {

TEST(TextTest, GanzzahlenWieStrtol) {
    struct Fall {
        const char* text;
        long long erwartet;
    };
    // One table serves all three widths, so its values must fit an int. 0200 shows that a leading
    // zero does not mean octal, and a blank after the sign leaves no number to read.
    for (const Fall& f : {Fall{"42", 42}, Fall{"  -17x", -17}, Fall{"+8", 8}, Fall{"", 0}, Fall{"abc", 0},
                          Fall{"0200", 200}, Fall{"\t 5 6", 5}, Fall{"- 5", 0}, Fall{"12,5", 12}}) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(vemo::string2Int(f.text), f.erwartet);
        EXPECT_EQ(vemo::string2Long(f.text), f.erwartet);
        EXPECT_EQ(vemo::string2Int64(f.text), f.erwartet);
    }
    EXPECT_EQ(vemo::string2Int("99999999999"), INT_MAX);
    EXPECT_EQ(vemo::string2Int("-99999999999"), INT_MIN);
    EXPECT_EQ(vemo::string2Int64("99999999999"), 99999999999LL);
    EXPECT_EQ(vemo::string2Int64("999999999999999999999999"), INT64_MAX);
    EXPECT_EQ(vemo::string2Long("-999999999999999999999999"), LONG_MIN);
}

TEST(TextTest, DezimalzahlenMitPunktOderKomma) {
    struct Fall {
        const char* text;
        double erwartet;
    };
    // The exact comparison is intended: the expected literals are rounded by the compiler, and the
    // reader must arrive at the same double. Reading ends at a second separator, so 1.234,56 gives
    // 1.234.
    for (const Fall& f :
         {Fall{"12.5", 12.5}, Fall{"12,5", 12.5}, Fall{".5", 0.5}, Fall{",5", 0.5}, Fall{"-.5", -0.5}, Fall{"5.", 5.0},
          Fall{"+7", 7.0}, Fall{"", 0.0}, Fall{".", 0.0}, Fall{"-", 0.0}, Fall{"abc", 0.0}, Fall{"1e3", 1.0},
          Fall{"1.234,56", 1.234}, Fall{"  3,25 EUR", 3.25}, Fall{"007.50", 7.5}}) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(vemo::string2Double(f.text), f.erwartet);
    }
    // Correctly rounded, as strtod reads the same digits.
    EXPECT_EQ(vemo::string2Double("0,1"), 0.1);
    EXPECT_EQ(vemo::string2Double("88010,71"), 88010.71);
    EXPECT_EQ(vemo::string2Double("100.0005"), 100.0005);
    // Checked through the sign bit, since -0.0 == 0.0 would hold for either zero.
    EXPECT_TRUE(std::signbit(vemo::string2Double("-0")));
    EXPECT_TRUE(std::isinf(vemo::string2Double("1" + std::string(400, '0'))));
}

// isNumeric accepts digits alone, without sign or blank, and refuses empty text. With a second
// argument formatNumeric fills up with zeros to that width and never shortens.
TEST(TextTest, NumerischUndAuffuellen) {
    EXPECT_TRUE(vemo::isNumeric("0123"));
    EXPECT_FALSE(vemo::isNumeric(""));
    EXPECT_FALSE(vemo::isNumeric("-1"));
    EXPECT_FALSE(vemo::isNumeric("1 "));
    EXPECT_EQ(vemo::formatNumeric("7", 4), "0007");
    EXPECT_EQ(vemo::formatNumeric("12345", 4), "12345");
    EXPECT_EQ(vemo::formatNumeric("1", 2), "01");
    EXPECT_EQ(vemo::int2String(-12), "-12");
    EXPECT_EQ(vemo::long2String(30314L), "30314");
}

TEST(TextTest, TrimLeftUndGrossKlein) {
    EXPECT_EQ(vemo::trim(" \tPK\r\n", " \t\r\n"), "PK");
    EXPECT_EQ(vemo::trim("   ", " "), "");
    // The text before the separator is returned, without the separator itself; if there is none,
    // the whole text.
    EXPECT_EQ(vemo::left("12.out", '.'), "12");
    EXPECT_EQ(vemo::left("ohnepunkt", '.'), "ohnepunkt");
    // ISO 8859-1: ä ö ü change case, ß (0xDF), ÿ (0xFF), × (0xD7) and ÷ (0xF7) stay.
    EXPECT_EQ(vemo::toupper("m\xFCller \xE4\xF6 stra\xDF"
                            "e \xFF\xF7"),
              "M\xDCLLER \xC4\xD6 STRA\xDF"
              "E \xFF\xF7");
    EXPECT_EQ(vemo::tolower("\xC4\xD6\xDC\xD7 ABC"), "\xE4\xF6\xFC\xD7 abc");
}

// trim takes from both ends exactly the characters of the set, whichever of its ways it goes:
// nothing to trim at either end, one end only, a set of more than eight characters, characters
// above 127, a text of nothing but them.
TEST(TextTest, TrimNimmtNurDieZeichenDerMenge) {
    // The row with \xE4 and \xC4 shows that case is not folded, and the one with outer minus signs
    // that digits inside stay once the ends are not in the set.
    const struct {
        const char* text;
        const char* zeichen;
        const char* erwartet;
    } faelle[] = {
        {"", " \t\r\n", ""},
        {"47110815", " \t\r\n", "47110815"},
        {"a", " ", "a"},
        {" a", " ", "a"},
        {"a ", " ", "a"},
        {"\ta b\n", " \t\r\n", "a b"},
        {" \t \n", " \t\r\n", ""},
        {"x", "x", ""},
        {"abc", "", "abc"},
        {"\xA0z\xA0", "\xA0", "z"},
        {"\xE4z", "\xC4", "\xE4z"},
        {"0012300", "0123456789", ""},
        {"-0012300-", "0123456789", "-0012300-"},
        {"00a00", "0123456789", "a"},
        {"ab", "abcdefghij", ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(vemo::trim(f.text, f.zeichen), f.erwartet) << "\"" << f.text << "\" less \"" << f.zeichen << "\"";
}

}  // namespace
