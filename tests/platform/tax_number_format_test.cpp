#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "host/vemobasis.h"

// The case tables below are laid out by hand, a row a line, as the written tables are.
// clang-format off

namespace {

struct StNrFall {
    const char* name;
    const char* eingabe;
    const char* erwartet;
};

void PrintTo(const StNrFall& f, std::ostream* os) { *os << f.name << " \"" << f.eingabe << '"'; }

// Fills the output area with a marker first, so a missing terminator or a write past 16 bytes
// shows.
std::string formatiere(const char* eingabe, char (&ausgabe)[20]) {
    std::memset(ausgabe, '#', sizeof ausgabe);
    vemo::Format_StNr(eingabe, ausgabe);
    return std::string(ausgabe, ::strnlen(ausgabe, 16));
}

class FormatStNrTest : public ::testing::TestWithParam<StNrFall> {};

TEST_P(FormatStNrTest, SchreibtDieFormDesLandes) {
    char ausgabe[20];
    EXPECT_EQ(formatiere(GetParam().eingabe, ausgabe), GetParam().erwartet);
    EXPECT_LT(::strnlen(ausgabe, 16), 16u) << "terminated within the 16 bytes";
    for (std::size_t i = 16; i < sizeof ausgabe; ++i) EXPECT_EQ(ausgabe[i], '#') << "written past the area at " << i;
}

// One example per state: the nationwide number and its written form.
INSTANTIATE_TEST_SUITE_P(
    Laender, FormatStNrTest,
    ::testing::Values(StNrFall{"BadenWuerttemberg", "2893081508152", "93815/08152"},
                      StNrFall{"Bayern", "9181081508155", "181/815/08155"},
                      StNrFall{"Berlin", "1121081508150", "21/815/08150"},
                      StNrFall{"Brandenburg", "3048081508155", "048/815/08155"},
                      StNrFall{"Bremen", "2475081508152", "75 815 08152"},
                      StNrFall{"Hamburg", "2202081508156", "02/815/08156"},
                      StNrFall{"Hessen", "2613081508153", "013 815 08153"},
                      StNrFall{"MecklenburgVorpommern", "4079081508151", "079/815/08151"},
                      StNrFall{"Niedersachsen", "2324081508151", "24/815/08151"},
                      StNrFall{"NordrheinWestfalen", "5133081508159", "133/8150/8159"},
                      StNrFall{"RheinlandPfalz", "2722081508154", "22/815/0815/4"},
                      StNrFall{"Saarland", "1010081508182", "010/815/08182"},
                      StNrFall{"Sachsen", "3201012312340", "201/123/12340"},
                      StNrFall{"SachsenAnhalt", "3101081508154", "101/815/08154"},
                      StNrFall{"SchleswigHolstein", "2129081508158", "29 815 08158"},
                      StNrFall{"Thueringen", "4151081508156", "151/815/08156"},
                      // Distinct digits in every place show that each letter takes its own digits.
                      StNrFall{"BremenAlleStellen", "2412034567891", "12 345 67891"},
                      StNrFall{"NordrheinWestfalenAlleStellen", "5123045678912", "123/4567/8912"}),
    [](const ::testing::TestParamInfo<StNrFall>& i) { return std::string(i.param.name); });

// Anything that is not a 13-digit nationwide number of a known state is copied, cut to 15.
INSTANTIATE_TEST_SUITE_P(
    Unveraendert, FormatStNrTest,
    ::testing::Values(StNrFall{"ZwoelfZiffern", "289308150815", "289308150815"},
                      StNrFall{"VierzehnZiffern", "28930815081521", "28930815081521"},
                      StNrFall{"Buchstabe", "28930815081X2", "28930815081X2"},
                      StNrFall{"Blank", "2893 81508152", "2893 81508152"},
                      StNrFall{"FuenfteStelleNichtNull", "2893181508152", "2893181508152"},
                      StNrFall{"BayernFuenfteStelleNichtNull", "9181181508155", "9181181508155"},
                      StNrFall{"UnbekanntesPraefix12", "1221081508150", "1221081508150"},
                      StNrFall{"UnbekanntesPraefix0", "0121081508150", "0121081508150"},
                      StNrFall{"SchonFormatiert", "93815/08152", "93815/08152"},
                      StNrFall{"Leer", "", ""},
                      StNrFall{"LangWirdGekuerzt", "12345678901234567890", "123456789012345"},
                      StNrFall{"FuenfzehnZeichen", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"}),
    [](const ::testing::TestParamInfo<StNrFall>& i) { return std::string(i.param.name); });

TEST(FormatStNrGrenzen, OhneEingabeEntstehtLeererText) {
    char ausgabe[20];
    std::memset(ausgabe, '#', sizeof ausgabe);
    vemo::Format_StNr(nullptr, ausgabe);
    EXPECT_EQ(ausgabe[0], '\0');
}

}  // namespace
// clang-format on
