// The rows of a rule table visited in a year: exactly those whose years hold, in the table's order,
// for the plug-in's years, the years at their borders and years far outside them.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "caseaccess/rule_rows.h"

namespace {

using tarvix::Jahre;

struct Zeile {
    const char* regel;
    Jahre jahre;
};

// Every form of years the tables use, with ends on and next to the plug-in's first and last years.
constexpr Zeile kZeilen[] = {
    {"alle", tarvix::kAlle},
    {"ab 1998", tarvix::ab(1998)},
    {"ab 2009", tarvix::ab(2009)},
    {"nur 1998", tarvix::nur(1998)},
    {"nur 2009", tarvix::nur(2009)},
    {"1998 bis 2009", tarvix::bis(1998, 2009)},
    {"1999 bis 2008", tarvix::bis(1999, 2008)},
    {"2002 bis 2003", tarvix::bis(2002, 2003)},
    {"ab 2005", tarvix::ab(2005)},
    {"alle, zuletzt", tarvix::kAlle},
};

TEST(ZeilenImJahrTest, GenauDieZeilenDesJahresInTabellenfolge) {
    std::vector<int> jahre = {INT_MIN, -1, 0, 1900, 3000, INT_MAX};
    for (int jahr = 1990; jahr <= 2015; ++jahr) jahre.push_back(jahr);
    for (const int jahr : jahre) {
        std::vector<const Zeile*> erwartet;
        for (const Zeile& z : kZeilen)
            if (z.jahre.enthaelt(jahr)) erwartet.push_back(&z);
        std::vector<const Zeile*> besucht;
        for (const Zeile& z : tarvix::zeilenImJahr<kZeilen>(tarvix::jahresKlasse(jahr))) besucht.push_back(&z);
        EXPECT_EQ(besucht, erwartet) << "year " << jahr;
    }
}

}  // namespace
