/*
 * Tests the internal values that the driver writes into a case. schreibeInterneWerte writes a case
 * text, the channel, a header text and the long text to fields from 0100070 to 0100075;
 * schreibeFormatierteSteuernummer takes the tax number from the identification buffer and writes
 * it formatted to 3000301. Both receive f.puffer, and the tests then read the list of writes from
 * f.fall. That list holds address, value and order, so a value written as empty can be told from
 * one not written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "caseaccess/legacy_record.h"
#include "driver/internal_values.h"
#include "support/test_case.h"

namespace {

using testhilfe::TestFall;
using vemo::FeldAdresse;

// A long text whose every position is recognisable: piece boundaries show in the values.
std::string langerText(std::size_t laenge) {
    std::string t;
    // The steps of 7 run A, H, O, V, C and repeat after 26 characters. The pieces start at 0, 999
    // and 1998, which gives A, Z and Y, so a boundary that is off by one changes the values.
    for (std::size_t i = 0; i < laenge; ++i) t += static_cast<char>('A' + (i * 7) % 26);
    return t;
}

std::vector<std::string> geschriebeneKennungen(const TestFall& f) {
    std::vector<std::string> k;
    for (const auto& s : f.fall.schreibvorgaenge()) k.push_back(s.first.feldkennung);
    return k;
}

std::string geschrieben(const TestFall& f, const std::string& kennung) {
    // Returns the first write to this field. The text for "not written" differs from an empty
    // string, because an empty value can be a real write.
    for (const auto& s : f.fall.schreibvorgaenge())
        if (s.first.feldkennung == kennung) return s.second;
    return "<nicht geschrieben>";
}

TEST(SetInternalValueTest, IndexUndLfdNrAusText) {
    TestFall f(2007);
    // The two texts are read as numbers, and leading zeros do not matter: "02" and "00003" become
    // 2 and 3 in the address.
    tarvix::setInternalValue(f.puffer, "2007", "0100071", "02", "00003", "X");
    const std::vector<std::pair<FeldAdresse, std::string>> erwartet = {{FeldAdresse{"0100071", 2, 3}, "X"}};
    EXPECT_EQ(f.fall.schreibvorgaenge(), erwartet);
}

struct LangtextFall {
    const char* name;
    std::size_t laenge;
    std::vector<std::size_t> stuecke;  // lengths under 0100073, 0100074, 0100075
};

// GoogleTest finds this function through the namespace of its argument, so it must stay in the
// same namespace as LangtextFall. It makes a failing case show its name and length.
void PrintTo(const LangtextFall& f, std::ostream* os) { *os << f.name << " (" << f.laenge << " characters)"; }

class LangtextTest : public ::testing::TestWithParam<LangtextFall> {};

TEST_P(LangtextTest, StueckeZu999Zeichen) {
    const LangtextFall& p = GetParam();
    TestFall f(2007);
    const std::string text = langerText(p.laenge);
    f.fall.kopf().langText = text;
    tarvix::schreibeInterneWerte(f.fall, f.puffer, "2007", "");

    const char* const kennungen[] = {"0100073", "0100074", "0100075"};
    // 0100070 is written first even though the case text passed above is empty.
    std::vector<std::string> erwartet = {"0100070"};
    std::size_t anfang = 0;
    for (std::size_t i = 0; i < p.stuecke.size(); ++i) {
        erwartet.push_back(kennungen[i]);
        EXPECT_EQ(geschrieben(f, kennungen[i]), text.substr(anfang, p.stuecke[i])) << kennungen[i];
        anfang += p.stuecke[i];
    }
    EXPECT_EQ(anfang, text.size()) << "the pieces hold the whole text";
    EXPECT_EQ(geschriebeneKennungen(f), erwartet);
    for (const auto& s : f.fall.schreibvorgaenge()) EXPECT_EQ(s.first, (FeldAdresse{s.first.feldkennung, 1, 1}));
}

// The first two pieces hold at most 999 characters and the third takes all the rest: 3000 = 999 +
// 999 + 1002. An empty text leads to no piece at all, and 999 or 1998 characters leave no empty
// piece behind.
INSTANTIATE_TEST_SUITE_P(Laengen, LangtextTest,
                         ::testing::Values(LangtextFall{"Leer", 0, {}}, LangtextFall{"EinZeichen", 1, {1}},
                                           LangtextFall{"Genau999", 999, {999}},
                                           LangtextFall{"Genau1000", 1000, {999, 1}},
                                           LangtextFall{"Genau1998", 1998, {999, 999}},
                                           LangtextFall{"Genau1999", 1999, {999, 999, 1}},
                                           LangtextFall{"Genau3000", 3000, {999, 999, 1002}}),
                         [](const ::testing::TestParamInfo<LangtextFall>& i) { return std::string(i.param.name); });

TEST(InterneWerteTest, ReihenfolgeUndBedingungen) {
    // The case text is written even when empty; channel, kopfTextD and long text are left out when
    // they are empty, and the remaining writes keep their order.
    const struct {
        const char* name;
        const char* fallText;
        const char* kanal;
        const char* textD;
        const char* langText;
        std::vector<std::string> kennungen;
    } faelle[] = {
        {"Alle", "ABC", "PK", "D", "L", {"0100070", "0100071", "0100072", "0100073"}},
        {"LeererFalltextWirdGeschrieben", "", "", "", "", {"0100070"}},
        {"OhneKanal", "E", "", "D", "", {"0100070", "0100072"}},
        {"OhneTextD", "E", "INTERNET", "", "L", {"0100070", "0100071", "0100073"}},
    };
    for (const auto& c : faelle) {
        TestFall f(2007);
        f.fall.kopf().kanal = c.kanal;
        f.fall.kopf().kopfTextD = c.textD;
        f.fall.kopf().langText = c.langText;
        // The case text comes from the driver, not from the case.
        f.fall.kopf().kopfTextE = "nicht verwendet";
        f.feld("0100071", "alt").feld("0100072", "alt");
        tarvix::schreibeInterneWerte(f.fall, f.puffer, "2007", c.fallText);
        EXPECT_EQ(geschriebeneKennungen(f), c.kennungen) << c.name;
        EXPECT_EQ(geschrieben(f, "0100070"), c.fallText) << c.name;
        // A field that is not written keeps what the case held.
        EXPECT_EQ(f.fall.felder().at(FeldAdresse{"0100071", 1, 1}), *c.kanal != '\0' ? c.kanal : "alt") << c.name;
        EXPECT_EQ(f.fall.felder().at(FeldAdresse{"0100072", 1, 1}), *c.textD != '\0' ? c.textD : "alt") << c.name;
    }
}

TEST(FormatierteSteuernummerTest, AusDemKennungsPuffer) {
    // Both formats leave out the fifth digit. "2475081508152" also loses its first two digits and
    // becomes 75, 815 and 08152; "5133081508159" loses its first one and becomes 133, 8150 and
    // 8159. A text that is too short passes through unchanged.
    const struct {
        const char* steuerNummer;
        const char* erwartet;
    } faelle[] = {
        {"2475081508152", "75 815 08152"},
        {"5133081508159", "133/8150/8159"},
        {"", ""},
        {"12345", "12345"},
        // Only the first 13 characters of a longer text are formatted (13 of the 14 bytes).
        {"2475081508152X", "75 815 08152"},
    };
    for (const auto& c : faelle) {
        TestFall f(2007);
        // Zeroing first gives the shorter tax numbers their terminator, as memcpy copies none. The
        // text of 14 characters fills its field completely and has no terminator there.
        std::memset(f.puffer, 0, sizeof f.puffer);
        std::memcpy(f.puffer + tarvix::kPufferSteuerNummer, c.steuerNummer, std::strlen(c.steuerNummer));
        // With an ID number in the buffer, digits taken from it by mistake would show in the
        // result.
        std::memcpy(f.puffer + tarvix::kPufferIdNr1, "12345678903", 11);
        tarvix::schreibeFormatierteSteuernummer(f.puffer, "2007");
        const std::vector<std::pair<FeldAdresse, std::string>> erwartet = {{FeldAdresse{"3000301", 1, 1}, c.erwartet}};
        EXPECT_EQ(f.fall.schreibvorgaenge(), erwartet) << c.steuerNummer;
    }
}

}  // namespace
