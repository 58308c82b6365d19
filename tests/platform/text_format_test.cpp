/*
 * Checks the text conversions of host/vemoutil.h against tables of inputs and expected outputs.
 * The three number formatters run as parameterized suites that share one row type, one printer and
 * one name generator, so a failing row is reported as a test of its own. The string helpers loop
 * over local tables inside a single test and stream the input into the failure message instead.
 * Where a number formatter cannot read a text, the tables expect that text back untouched, outer
 * blanks included.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/vemoutil.h"

// The case tables below are laid out by hand, a row a line, as the written tables are.
// clang-format off

namespace {

// One table row. The pointers refer to string literals, which live as long as the program, so rows
// can be copied freely into the parameter generators. A text containing a NUL byte cannot be
// expressed here, because it would end at that byte.
struct Umformung {
    const char* name;
    const char* eingabe;
    const char* erwartet;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Umformung. Without it a failing parameter would be printed as the raw bytes of the struct.
void PrintTo(const Umformung& u, std::ostream* os) { *os << u.name << " \"" << u.eingabe << '"'; }

// Supplies the last part of the test name. GoogleTest accepts only letters, digits and underscores
// there and requires each name to be unique within its suite, so a new row needs a fresh name of
// that form.
std::string fallName(const ::testing::TestParamInfo<Umformung>& i) { return i.param.name; }

// --- formatNumeric (canonical whole number) ---

class FormatNumericTest : public ::testing::TestWithParam<Umformung> {};

TEST_P(FormatNumericTest, GibtKanonischeGanzzahl) {
    EXPECT_EQ(vemo::formatNumeric(GetParam().eingabe), GetParam().erwartet);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, FormatNumericTest,
    ::testing::Values(Umformung{"Ziffern", "42", "42"},
                      Umformung{"BlanksAussen", " 42 ", "42"},
                      Umformung{"Negativ", "-17", "-17"},
                      Umformung{"FuehrendeNullenBleiben", "007", "007"},
                      Umformung{"Tausender", "1.234.567", "1234567"},
                      Umformung{"TausenderNegativ", "-1.234", "-1234"},
                      Umformung{"TausenderMitNullen", "0.001", "0001"},
                      Umformung{"TausenderMitBlanks", "  12.345 ", "12345"},
                      Umformung{"Dezimalpunkt", "12.34", "12.34"},
                      Umformung{"PunktAmEnde", "1.234.", "1.234."},
                      Umformung{"ErsteGruppeZuLang", "1234.567", "1234.567"},
                      Umformung{"GruppeZuLang", "1.2345", "1.2345"},
                      Umformung{"Komma", "1,234", "1,234"},
                      Umformung{"Tab", "\t42", "\t42"},
                      Umformung{"TabInnen", "4\t2", "4\t2"},
                      Umformung{"NurMinus", "-", "-"},
                      Umformung{"Plus", "+5", "+5"},
                      Umformung{"Leer", "", ""},
                      Umformung{"NurBlanks", "   ", "   "},
                      Umformung{"BlankInnen", "1 2", "1 2"},
                      Umformung{"HochgestellteEins", "\xB9", "\xB9"}),
    fallName);

// --- formatFloat (canonical amount) ---

class FormatFloatTest : public ::testing::TestWithParam<Umformung> {};

TEST_P(FormatFloatTest, GibtKanonischenBetrag) {
    EXPECT_EQ(vemo::formatFloat(GetParam().eingabe), GetParam().erwartet);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, FormatFloatTest,
    ::testing::Values(Umformung{"Ganzzahl", "1000", "1000.00"},
                      Umformung{"KommaEineStelle", "12,5", "12.50"},
                      Umformung{"PunktZweiStellen", "12.50", "12.50"},
                      Umformung{"RundetAuf", "0,125", "0.13"},
                      Umformung{"RundetOhneBinaerfehler", "2,675", "2.68"},
                      Umformung{"RundetAb", "1.234", "1.23"},
                      Umformung{"NurDritteStelleZaehlt", "1,2349", "1.23"},
                      Umformung{"FuehrendeNullenBleiben", "007,5", "007.50"},
                      Umformung{"UebertragBehaeltBreite", "009,999", "010.00"},
                      Umformung{"UebertragVerlaengert", "99,995", "100.00"},
                      Umformung{"NegativKleinBleibtNegativ", "-0,001", "-0.00"},
                      Umformung{"NegativRundetWegVonNull", "-2,675", "-2.68"},
                      Umformung{"BlanksAussen", " 623.00 ", "623.00"},
                      Umformung{"DeutschMitTausendern", "1.234,56", "1.234,56"},
                      Umformung{"KommaOhneStellen", "12,", "12,"},
                      Umformung{"OhneGanzzahl", ",5", ",5"},
                      Umformung{"Plus", "+5", "+5"},
                      Umformung{"Exponent", "1e3", "1e3"},
                      Umformung{"NurMinus", "-", "-"},
                      Umformung{"Leer", "", ""},
                      Umformung{"Tab", "5\t", "5\t"},
                      Umformung{"ZweiTrenner", "1.2.3", "1.2.3"}),
    fallName);

// --- trimLeadingZero ---

class TrimLeadingZeroTest : public ::testing::TestWithParam<Umformung> {};

TEST_P(TrimLeadingZeroTest, EntferntFuehrendeNullen) {
    EXPECT_EQ(vemo::trimLeadingZero(GetParam().eingabe), GetParam().erwartet);
}

// A zero is dropped only while another digit follows it, which leaves one zero in 000 and in
// 00.50. A leading minus is stepped over, but a leading blank is not, so a text with blanks in
// front stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Faelle, TrimLeadingZeroTest,
    ::testing::Values(Umformung{"Ganzzahl", "007", "7"},
                      Umformung{"NurNullen", "000", "0"},
                      Umformung{"EineNull", "0", "0"},
                      Umformung{"VorDemPunkt", "00.50", "0.50"},
                      Umformung{"Betrag", "007.50", "7.50"},
                      Umformung{"Negativ", "-007", "-7"},
                      Umformung{"NegativeNull", "-0", "-0"},
                      Umformung{"NullVorBuchstabe", "00x", "0x"},
                      Umformung{"OhneNullen", "12.50", "12.50"},
                      Umformung{"NullInnenBleibt", "100", "100"},
                      Umformung{"BuchstabeVorn", "x007", "x007"},
                      Umformung{"BlankVorn", " 007", " 007"},
                      Umformung{"NurMinus", "-", "-"},
                      Umformung{"Leer", "", ""}),
    fallName);

// --- the string tools of the name abbreviation ---

TEST(TextWerkzeugeTest, RemoveSpecialCharsEntferntJedesVorkommen) {
    const struct {
        const char* eingabe;
        char zeichen;
        const char* erwartet;
    } faelle[] = {
        {" A B  C ", ' ', "ABC"}, {"A-B--C", '-', "ABC"}, {"ABC", '.', "ABC"}, {"", ' ', ""}, {"...", '.', ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(vemo::removeSpecialChars(f.eingabe, f.zeichen), f.erwartet) << '"' << f.eingabe << '"';
}

TEST(TextWerkzeugeTest, ReplacePatternErsetztVonLinksOhneUeberlappung) {
    // SSCHH guards the restart after a partial match: the attempt at the first S fails at the
    // second S, and the search must resume there to find SCH. In AAA the match takes the first two
    // characters, and the single A left over is too short for another.
    const struct {
        const char* eingabe;
        const char* muster;
        const char* ersatz;
        const char* erwartet;
    } faelle[] = {
        {"SCHMIDTSCH", "SCH", "Y", "YMIDTY"},
        {"SSCHH", "SCH", "Y", "SYH"},
        {"AAA", "AA", "B", "BA"},  // non-overlapping, left to right
        {"ABC", "X", "Y", "ABC"},
        {"ABC", "", "Y", "ABC"},    // an empty pattern occurs nowhere
        {"ABAB", "AB", "", ""},
        {"A", "A", "XYZ", "XYZ"},
        {"", "A", "B", ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(vemo::replacePattern(f.eingabe, f.muster, f.ersatz), f.erwartet)
            << '"' << f.eingabe << "\" / \"" << f.muster << '"';
}

TEST(TextWerkzeugeTest, ReverseDrehtDieBytes) {
    // The last row is written as two literals because a hex escape takes in every hex digit that
    // follows, and B is one. It also shows that a byte above 127 is moved as a single character.
    const struct {
        const char* eingabe;
        const char* erwartet;
    } faelle[] = {{"ABC", "CBA"}, {"A", "A"}, {"", ""}, {"\xC4" "B", "B\xC4"}};
    for (const auto& f : faelle) EXPECT_EQ(vemo::reverse(f.eingabe), f.erwartet) << '"' << f.eingabe << '"';
}

TEST(TextWerkzeugeTest, FormatRightFuelltLinksAuf) {
    // The width is a minimum: longer texts are never cut, as ABCDE in 4 shows. Zero and negative
    // widths add nothing; a negative width converted to an unsigned length without a check would
    // ask for an enormous padding.
    const struct {
        const char* eingabe;
        int breite;
        char fuell;
        const char* erwartet;
    } faelle[] = {
        {"AB", 4, 'X', "XXAB"}, {"", 4, 'X', "XXXX"},   {"ABCD", 4, 'X', "ABCD"},
        {"ABCDE", 4, 'X', "ABCDE"}, {"7", 3, '0', "007"}, {"AB", 0, 'X', "AB"}, {"AB", -1, 'X', "AB"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(vemo::formatRight(f.eingabe, f.breite, f.fuell), f.erwartet)
            << '"' << f.eingabe << "\" in " << f.breite;
}

}  // namespace
// clang-format on
