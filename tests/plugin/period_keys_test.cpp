/*
 * Pins down how a number and a format string become a period, and how kinds of case are read and
 * ordered. One parameterised test builds a period from each table row's number and format and
 * compares the getters with the rest of the row. Separate tests cover copies of a period and kinds
 * built from a number or from text. Each test makes its own objects, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include "plugin/period_keys.h"

namespace {

using vemo::Unterfallart;
using vemo::Veranlagungszeitraum;

struct ZeitraumFall {
    // GoogleTest appends this to the test name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    long nummer;
    const char* format;
    // In the rows typ is 0 for a year, 1 for a day, 2 for a month, 3 for a quarter and -1 when the
    // format cannot be applied; quartal is -1 where the period has none.
    int jahr, monat, tag, typ, quartal;
    bool ungueltig;
    const char* text;
};

class ZeitraumTest : public ::testing::TestWithParam<ZeitraumFall> {};

TEST_P(ZeitraumTest, BautFelderAusNummerUndFormat) {
    const ZeitraumFall& f = GetParam();
    const Veranlagungszeitraum vz(f.nummer, f.format);
    EXPECT_EQ(vz.getJahr(), f.jahr);
    EXPECT_EQ(vz.getMonat(), f.monat);
    EXPECT_EQ(vz.getTag(), f.tag);
    EXPECT_EQ(vz.getZeitraumTyp(), f.typ);
    EXPECT_EQ(vz.getQuartal(), f.quartal);
    EXPECT_EQ(vz.isUngueltig(), f.ungueltig);
    EXPECT_EQ(vz.getText(), f.text);
}

// Short years turn at 98: 98 gives 1998, but 97 gives 2097 and 7 gives 2007. Under ZZ, 43 lands in
// both month and quarter, while 19 stays in the month alone and the period counts as a year. Five
// digits against YYYY fill no field.
INSTANTIATE_TEST_SUITE_P(
    Faelle, ZeitraumTest,
    ::testing::Values(ZeitraumFall{"Jahr2007", 2007, "YYYY", 2007, 0, 0, 0, -1, false, "2007"},
                      ZeitraumFall{"KurzesJahr7", 7, "YYYY", 2007, 0, 0, 0, -1, false, "7"},
                      ZeitraumFall{"Jahr99", 99, "YYYY", 1999, 0, 0, 0, -1, false, "99"},
                      ZeitraumFall{"Jahr98", 98, "YYYY", 1998, 0, 0, 0, -1, false, "98"},
                      ZeitraumFall{"Jahr97", 97, "YYYY", 2097, 0, 0, 0, -1, false, "97"},
                      ZeitraumFall{"Monat12", 200712, "YYYYMM", 2007, 12, 0, 2, 44, false, "200712"},
                      ZeitraumFall{"Monat07", 200707, "YYYYMM", 2007, 7, 0, 2, 42, false, "200707"},
                      ZeitraumFall{"Monat03", 200703, "YYYYMM", 2007, 3, 0, 2, 41, false, "200703"},
                      ZeitraumFall{"Quartal43", 200743, "YYYYZZ", 2007, 43, 0, 3, 43, false, "200743"},
                      ZeitraumFall{"Monat19IstJahr", 200719, "YYYYZZ", 2007, 19, 0, 0, -1, false, "200719"},
                      ZeitraumFall{"MitTag", 20070815, "YYYYMMTT", 2007, 8, 15, 1, 43, false, "20070815"},
                      // An unknown letter: the digits before it are kept, the type stays undetermined.
                      ZeitraumFall{"FalscherBuchstabe", 2007, "YYXY", 20, 0, 0, -1, -1, true, "2007"},
                      ZeitraumFall{"ZuLang", 20071, "YYYY", 0, 0, 0, -1, -1, true, "20071"},
                      ZeitraumFall{"Negativ", -7, "YYYY", 0, 0, 0, -1, -1, true, "-7"},
                      ZeitraumFall{"LeeresFormat", 0, "", 0, 0, 0, -1, -1, true, "0"}),
    [](const ::testing::TestParamInfo<ZeitraumFall>& i) { return std::string(i.param.name); });

TEST(ZeitraumTest, KopieSetztReserviertZurueckUndBehaeltDenRest) {
    const Veranlagungszeitraum a(200712, "YYYYMM");
    Veranlagungszeitraum b;
    // b exists already, so this runs the assignment operator; c goes through the copy constructor.
    b = a;
    Veranlagungszeitraum c(a);
    for (const Veranlagungszeitraum* z : {&b, &c}) {
        EXPECT_EQ(z->getJahr(), 2007);
        EXPECT_EQ(z->getQuartal(), 44);
        EXPECT_EQ(z->getText(), "200712");
    }
}

TEST(UnterfallartTest, TextUndZahlSindGleich) {
    EXPECT_EQ(Unterfallart("50"), Unterfallart(50));
    // Read as decimal: the leading zero does not mean octal, which would give 40.
    EXPECT_EQ(Unterfallart("050").getNummer(), 50);
    EXPECT_EQ(Unterfallart("Bilanz").getNummer(), Unterfallart::kNichtNumerisch);
    // One leading blank is enough to make it text; strtol would skip the blank and read 50.
    EXPECT_EQ(Unterfallart(" 50").getNummer(), Unterfallart::kNichtNumerisch);
}

TEST(UnterfallartTest, OrdnungNachZahlOderKleinemText) {
    EXPECT_EQ(Unterfallart(10).compare(Unterfallart(50)), -1);
    EXPECT_EQ(Unterfallart(50).compare(Unterfallart(10)), 1);
    EXPECT_EQ(Unterfallart(-5).compare(Unterfallart(3)), -1);
    // A non-numeric kind is ordered by its lower-case text, also against numeric kinds:
    // "50" < "bilanz" < "zz" as byte strings.
    EXPECT_EQ(Unterfallart("Bilanz").compare(Unterfallart(50)), 1);
    EXPECT_EQ(Unterfallart("BILANZ").compare(Unterfallart("bilanz")), 0);
    EXPECT_EQ(Unterfallart("Bilanz").compare(Unterfallart("ZZ")), -1);
    // Numbers as numbers, texts as texts: 9 < 10, but "9" > "10x".
    EXPECT_TRUE(Unterfallart(9) < Unterfallart(10));
    EXPECT_EQ(Unterfallart("9").compare(Unterfallart("10x")), 1);
}

}  // namespace
