// VemoDate::getFormatted: the legacy record's two patterns written directly, every other pattern by strftime.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "host/tax_case.h"

namespace {

std::string mitStrftime(const char* muster, int jahr, int monat, int tag, int stunde, int minute, int sekunde) {
    std::tm t{};
    t.tm_year = jahr - 1900;
    t.tm_mon = monat - 1;
    t.tm_mday = tag;
    t.tm_hour = stunde;
    t.tm_min = minute;
    t.tm_sec = sekunde;
    char puffer[64];
    return std::string(puffer, std::strftime(puffer, sizeof puffer, muster, &t));
}

// Every part of a real date and time in both patterns, as strftime writes them (years of four
// digits: strftime does not pad a shorter one).
TEST(DatumFormatTest, BeideMusterWieStrftime) {
    for (int jahr : {1000, 1099, 1998, 2000, 2009, 9999})
        for (int teil = 0; teil < 60; ++teil) {
            const int monat = teil % 12 + 1, tag = teil % 31 + 1, stunde = teil % 24;
            const vemo::VemoDate d(jahr, monat, tag, stunde, teil, 59 - teil);
            ASSERT_EQ(d.getFormatted("%Y%m%d"), mitStrftime("%Y%m%d", jahr, monat, tag, stunde, teil, 59 - teil))
                << jahr << ' ' << teil;
            ASSERT_EQ(d.getFormatted("%H%M%S"), mitStrftime("%H%M%S", jahr, monat, tag, stunde, teil, 59 - teil))
                << jahr << ' ' << teil;
        }
}

// A year below 1000 has its four digits; a part outside 0 to 99 keeps its last two.
TEST(DatumFormatTest, TeileAusserhalbDesBereichs) {
    const struct {
        vemo::VemoDate datum;
        const char* tag;
        const char* zeit;
    } faelle[] = {
        {vemo::VemoDate(2009, 123, 100, 0, 0, 0), "20092300", "000000"},
        {vemo::VemoDate(2009, 1, 2, 100, 199, 1000), "20090102", "009900"},
        {vemo::VemoDate(2009, 1, 2, 3, 4, 5), "20090102", "030405"},
        {vemo::VemoDate(2009, 1, 2, 23, 59, 60), "20090102", "235960"},
        {vemo::VemoDate(7, 1, 2, 3, 4, 5), "00070102", "030405"},
        {vemo::VemoDate(0, 12, 31, 0, 0, 0), "00001231", "000000"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(f.datum.getFormatted("%Y%m%d"), f.tag);
        EXPECT_EQ(f.datum.getFormatted("%H%M%S"), f.zeit);
    }
    // A negative part: its tens and ones are below '0', as they always were.
    const std::string zeit = vemo::VemoDate(2009, 1, 2, -1, 0, 0).getFormatted("%H%M%S");
    ASSERT_EQ(zeit.size(), 6u);
    EXPECT_EQ(zeit[0], '0');
    EXPECT_EQ(zeit[1], '0' - 1);
    EXPECT_EQ(zeit.substr(2), "0000");
}

}  // namespace
