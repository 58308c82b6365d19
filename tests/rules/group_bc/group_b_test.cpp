/*
 * Tests tarvix::checkRegelGruppeB, the rules B1 to B23, by year and by filled fields. Nearly all
 * tests go through gruppeB, which builds a new case, runs the check and hands back the reports
 * and, on request, the flag. The tables compare complete report lists at the year limits, while
 * the year tests reduce the lists to their error numbers to check which rules run and in what
 * order. Further tests cover the content lists, the flag and the position of the fields. A rule
 * that changes its years touches both its table rows and the lists by year.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rules/group_bc/content_lists.h"
#include "rules/group_bc/group_b.h"
#include "support/test_case.h"

namespace {

using testhilfe::folge;
using testhilfe::je;
using testhilfe::Meldungen;
using testhilfe::TestFall;

// Holds no index or running number, so gruppeB fills its fields at the default position; a test of
// other positions has to build its own TestFall.
struct Feld {
    std::string kennung;
    std::string wert;
};

// Each call works on its own TestFall, so nothing carries over between the years of a loop. The
// flag goes in by value through flagVorher and comes back through flagNachher, which may stay null
// when the caller looks at the reports only.
Meldungen gruppeB(int jahr, const std::vector<Feld>& felder, int flagVorher = 0, int* flagNachher = nullptr) {
    TestFall f(jahr);
    for (const Feld& x : felder) f.feld(x.kennung, x.wert);
    // Set before the check, which must only ever raise it; set afterwards it would hide the
    // result.
    f.fehlerFlag = flagVorher;
    tarvix::checkRegelGruppeB(f.fall, f.puffer, f.zeitraum, f.fehlerFlag);
    if (flagNachher != nullptr) *flagNachher = f.fehlerFlag;
    return f.meldungen();
}

// The error numbers in report order with repeats of the same number merged.
std::vector<long> nummernfolge(const Meldungen& m) {
    // Only neighbours are merged, so a rule that reports several fields shrinks to one number
    // while a number that comes back later stays visible: 30370, 30370, 30380, 30370 becomes
    // 30370, 30380, 30370. A std::set would lose this order.
    std::vector<long> n;
    for (const auto& x : m)
        if (n.empty() || n.back() != x.first) n.push_back(x.first);
    return n;
}

struct Fall {
    const char* name;
    int jahr;
    std::vector<Feld> felder;
    Meldungen erwartet;
};

// Prints a failed row by its name.
std::ostream& operator<<(std::ostream& os, const Fall& f) { return os << f.name; }

// All tables below share this fixture, so each instantiation needs a prefix of its own.
class GruppeBTest : public ::testing::TestWithParam<Fall> {};

// The content rules take the longest to read from the rows. From 1999 to 2001 a filled trigger
// such as 3000601 is reported unless a content field is present or the exemption holds. That needs
// both 3011101 and 3011401, each reading as 0: "0,9", "abc" and "" do, "12abc" reads as 12 and
// does not. With 3011401 absent, "0" in 3011101 does not help, and 1999 expects 30440 for 3000601
// and 3011101 alike.
TEST_P(GruppeBTest, Meldungen) {
    // Neither 0 nor 1, so a flag that gruppeB failed to hand back would fail the row.
    int flag = -1;
    EXPECT_EQ(gruppeB(GetParam().jahr, GetParam().felder, 0, &flag), GetParam().erwartet);
    EXPECT_EQ(flag, GetParam().erwartet.empty() ? 0 : 1);
}

// Becomes part of the test's name, so rows of one table must differ in it and use only letters,
// digits and underscores.
auto name = [](const auto& i) { return std::string(i.param.name); };

// B1, the line loop of 1999 to 2004, against B3 and B4 from 2005.
INSTANTIATE_TEST_SUITE_P(
    Zeilenschleife, GruppeBTest,
    ::testing::Values(
        Fall{"Zeile1_2003", 2003, {{"3008701", "1"}, {"3008801", "2"}}, je(30370, {"3008701", "3008801"})},
        Fall{"Zeile1_2005", 2005, {{"3008701", "1"}, {"3008801", "2"}}, je(30371, {"3008701", "3008801"})},
        Fall{"Zeile2_2003", 2003, {{"3008702", "1"}}, je(30380, {"3008702"})},
        Fall{"Zeile1VorZeile2_1999",
             1999,
             {{"3008802", "1"}, {"3008701", "2"}},
             folge({je(30370, {"3008701"}), je(30380, {"3008802"})})},
        Fall{"BeideZeilen_2004",
             2004,
             {{"3008702", "1"}, {"3008801", "2"}, {"3008802", "3"}},
             folge({je(30370, {"3008801"}), je(30380, {"3008702", "3008802"})})},
        Fall{"Zeile2_2005", 2005, {{"3008702", "1"}, {"3008804", "3"}}, je(30381, {"3008702", "3008804"})},
        Fall{"Begleiter_2002", 2002, {{"3008701", "1"}, {"3008901", "5"}, {"3008702", "1"}, {"3008902", ""}}, {}},
        Fall{"Zeile1_1998", 1998, {{"3008701", "1"}}, {}},
        // 3008803 is listed from 2005 only
        Fall{"DritteSpalte_2004", 2004, {{"3008803", "1"}, {"3008804", "1"}}, {}}),
    name);

// Companion rules at their year boundaries, and the reverse companion rules B17 and B18 against the
// companion rules B19 and B20 on the same fields.
INSTANTIATE_TEST_SUITE_P(
    Begleitfelder, GruppeBTest,
    ::testing::Values(
        Fall{"B2_2007", 2007, {{"3005901", "1"}, {"3003304", "1"}}, je(30364, {"3003304", "3005901"})},
        Fall{"B2_2006", 2006, {{"3005901", "1"}, {"3003304", "1"}}, {}},
        Fall{"B2_MitSumme_2009", 2009, {{"3003304", "1"}, {"3006001", "1"}}, {}},
        Fall{"B5_2000", 2000, {{"3101202", "1"}}, je(30390, {"3101202"})},
        Fall{"B5B6_2001", 2001, {{"3101202", "1"}, {"3101304", "1"}}, je(30391, {"3101304"})},
        Fall{"B6_2006", 2006, {{"3101102", "1"}}, je(30391, {"3101102"})},
        Fall{"B6B7_2007", 2007, {{"3101102", "1"}, {"3100903", "1"}}, je(30392, {"3100903"})},
        Fall{"B8B9_2001", 2001, {{"3102202", "1"}, {"3102304", "1"}}, je(30401, {"3102304"})},
        Fall{"B10_2009", 2009, {{"3101702", "1"}, {"3102302", "1"}}, je(30406, {"3101702", "3102302"})},
        Fall{"B11_2001", 2001, {{"3102903", "1"}}, {}},
        Fall{"B11_2003", 2003, {{"3102903", "1"}, {"3102306", "1"}}, je(30402, {"3102306", "3102903"})},
        Fall{"B11_2004", 2004, {{"3102903", "1"}}, {}},
        Fall{"B12_2004", 2004, {{"3102504", "1"}}, je(30403, {"3102504"})},
        Fall{"B12B14_2004_3102603", 2004, {{"3102603", "1"}}, {}},
        Fall{"B14_2005_3102603", 2005, {{"3102603", "1"}}, je(30405, {"3102603"})},
        Fall{"B13_2009", 2009, {{"3102805", "1"}}, je(30404, {"3102805"})},
        Fall{"B13_2003", 2003, {{"3102805", "1"}}, {}},
        Fall{"B13_2004", 2004, {{"3102805", "1"}}, je(30404, {"3102805"})},
        Fall{"B16_2001", 2001, {{"3202502", "1"}, {"3202702", "1"}}, je(30411, {"3202702"})},
        Fall{"B16_2002", 2002, {{"3202702", "1"}}, {}},
        Fall{"B17_2000", 2000, {{"3203001", "1"}}, je(30420, {"3203001"})},
        Fall{"B18_2001_3202501ZaehltNicht", 2001, {{"3203001", "1"}, {"3202501", "1"}}, je(30421, {"3203001"})},
        Fall{"B17_2000_3202501Zaehlt", 2000, {{"3203001", "1"}, {"3202501", "1"}}, {}},
        Fall{"B17B18_2002", 2002, {{"3203001", "1"}}, {}},
        Fall{"B19_2000", 2000, {{"3202701", "1"}, {"3202501", "1"}}, je(30430, {"3202501", "3202701"})},
        Fall{"B20_2001", 2001, {{"3202701", "1"}, {"3202501", "1"}}, je(30431, {"3202701"})},
        Fall{"B20_2001_NurNichtGelistetes", 2001, {{"3202501", "1"}}, {}},
        Fall{"B15UndB19_1999",
             1999,
             {{"3202401", "1"}, {"3202402", "1"}},
             folge({je(30410, {"3202402"}), je(30430, {"3202401"})})}),
    name);

// The content rules B21 to B23 and their exemption.
INSTANTIATE_TEST_SUITE_P(
    Inhalt, GruppeBTest,
    ::testing::Values(
        Fall{"1999_AusnahmeBrauchtBeideFelder",
             1999,
             {{"3000601", "1"}, {"3011101", "0"}},
             je(30440, {"3000601", "3011101"})},
        Fall{"2000_Ausnahme", 2000, {{"3000601", "1"}, {"3011101", "0"}, {"3011401", "0"}}, {}},
        Fall{"2000_AusnahmeLeereTexte", 2000, {{"3000601", "1"}, {"3011101", ""}, {"3011401", ""}}, {}},
        Fall{"2001_AusnahmeKommaUndText", 2001, {{"3001501", "1"}, {"3011101", "0,9"}, {"3011401", "abc"}}, {}},
        Fall{"1999_KeineAusnahmeBei12abc",
             1999,
             {{"3011101", "12abc"}, {"3011401", "0"}},
             je(30440, {"3011101", "3011401"})},
        Fall{"2000_KeineAusnahmeBei1",
             2000,
             {{"3000601", "x"}, {"3011101", "1"}, {"3011401", ""}},
             je(30441, {"3000601", "3011101", "3011401"})},
        Fall{"2001_Nur3011401", 2001, {{"3011401", "7"}}, je(30442, {"3011401"})},
        Fall{"2001_AlleAusloeserInReihenfolge",
             2001,
             {{"3011401", "1"},
              {"3011101", "1"},
              {"3001501", "1"},
              {"3001401", "1"},
              {"3000701", "1"},
              {"3001701", "1"},
              {"3000601", "1"}},
             je(30442, {"3000601", "3001701", "3000701", "3001401", "3001501", "3011101", "3011401"})},
        Fall{"2000_InhaltsfeldHebtAuf", 2000, {{"3000601", "1"}, {"3102801", ""}}, {}},
        Fall{"1999_KeinAusloeser", 1999, {{"3102801", "1"}}, {}}, Fall{"1998_KeineRegel", 1998, {{"3000601", "1"}}, {}},
        Fall{"2002_KeineRegelDerGruppeB", 2002, {{"3000601", "1"}}, {}}),
    name);

// The written order of the rules that run in each year: with every listed field filled and every
// companion empty, each of that year's companion rules reports, in table order.
TEST(GruppeBJahreTest, RegelnJeJahrInTabellenfolge) {
    const std::map<std::string, std::vector<long>> nummer = {
        {"B1", {30370, 30380}}, {"B2", {30364}},  {"B3", {30371}},  {"B4", {30381}},  {"B5", {30390}},
        {"B6", {30391}},        {"B7", {30392}},  {"B8", {30400}},  {"B9", {30401}},  {"B10", {30406}},
        {"B11", {30402}},       {"B12", {30403}}, {"B13", {30404}}, {"B14", {30405}}, {"B15", {30410}},
        {"B16", {30411}},       {"B19", {30430}}, {"B20", {30431}},
    };
    // The order within a year is that of the rule table and not that of the numbers: 2007 expects
    // 30364, 30371, 30381, 30392, 30406, 30404, 30405, with B10 ahead of B13. The row for 2012
    // shows that the rules of 2009 go on applying.
    const std::vector<std::pair<int, std::vector<std::string>>> jahre = {
        {1998, {}},
        {1999, {"B1", "B5", "B8", "B15", "B19"}},
        {2000, {"B1", "B5", "B8", "B15", "B19"}},
        {2001, {"B1", "B6", "B9", "B16", "B20"}},
        {2002, {"B1", "B6", "B9", "B11"}},
        {2003, {"B1", "B6", "B9", "B11"}},
        {2004, {"B1", "B6", "B9", "B12", "B13"}},
        {2005, {"B3", "B4", "B6", "B9", "B13", "B14"}},
        {2006, {"B3", "B4", "B6", "B9", "B13", "B14"}},
        {2007, {"B2", "B3", "B4", "B7", "B10", "B13", "B14"}},
        {2008, {"B2", "B3", "B4", "B7", "B10", "B13", "B14"}},
        {2009, {"B2", "B3", "B4", "B7", "B10", "B13", "B14"}},
        {2012, {"B2", "B3", "B4", "B7", "B10", "B13", "B14"}},
    };
    const std::vector<Feld> gelistete = {
        {"3008701", "1"}, {"3008801", "1"}, {"3008702", "1"}, {"3008802", "1"}, {"3003304", "1"}, {"3003406", "1"},
        {"3003506", "1"}, {"3004402", "1"}, {"3003704", "1"}, {"3003804", "1"}, {"3005002", "1"}, {"3005302", "1"},
        {"3005004", "1"}, {"3005702", "1"}, {"3102901", "1"}, {"3005901", "1"}, {"3008803", "1"}, {"3008804", "1"},
        {"3101102", "1"}, {"3101202", "1"}, {"3101302", "1"}, {"3101402", "1"}, {"3101304", "1"}, {"3100903", "1"},
        {"3102102", "1"}, {"3102202", "1"}, {"3102302", "1"}, {"3102304", "1"}, {"3101702", "1"}, {"3102306", "1"},
        {"3102403", "1"}, {"3102502", "1"}, {"3102702", "1"}, {"3102803", "1"}, {"3102903", "1"}, {"3102204", "1"},
        {"3102308", "1"}, {"3102405", "1"}, {"3102504", "1"}, {"3102805", "1"}, {"3102603", "1"}, {"3202402", "1"},
        {"3202502", "1"}, {"3202602", "1"}, {"3202702", "1"}, {"3202401", "1"}, {"3202501", "1"}, {"3202601", "1"},
        {"3202701", "1"},
    };
    for (const auto& [jahr, regeln] : jahre) {
        std::vector<long> erwartet;
        // at() throws for a rule name without an entry in the map, so a slip in the year table
        // fails the test instead of adding nothing.
        for (const std::string& r : regeln) erwartet.insert(erwartet.end(), nummer.at(r).begin(), nummer.at(r).end());
        int flag = -1;
        const Meldungen m = gruppeB(jahr, gelistete, 0, &flag);
        // The year is printed with a failure, and EXPECT lets the remaining years run.
        EXPECT_EQ(nummernfolge(m), erwartet) << jahr;
        EXPECT_EQ(flag, erwartet.empty() ? 0 : 1) << jahr;
    }
}

// The reverse companion rule and the content rule of each year, each with only its field filled
// (apart, since 3203001 is itself a content field of 1999 to 2001).
TEST(GruppeBJahreTest, UmkehrUndInhaltsregelJeJahr) {
    // An empty list means that no rule of group B may report at all, since the complete number
    // sequence is compared.
    struct Erwartung {
        int jahr;
        std::vector<long> umkehr;
        std::vector<long> inhalt;
    };
    const std::vector<Erwartung> jahre = {
        {1998, {}, {}}, {1999, {30420}, {30440}}, {2000, {30420}, {30441}}, {2001, {30421}, {30442}},
        {2002, {}, {}}, {2004, {}, {}},           {2005, {}, {}},           {2009, {}, {}},
    };
    for (const auto& e : jahre) {
        // Filled together, 3203001 would lift the content rule that the next call expects; hence
        // two separate runs.
        EXPECT_EQ(nummernfolge(gruppeB(e.jahr, {{"3203001", "1"}})), e.umkehr) << e.jahr;
        EXPECT_EQ(nummernfolge(gruppeB(e.jahr, {{"3000601", "1"}})), e.inhalt) << e.jahr;
    }
}

// Any one field of the year's content list lifts the content rule, whatever the triggers hold.
TEST(GruppeBInhaltTest, JedesInhaltsfeldHebtDieRegelAuf) {
    const std::vector<std::pair<int, tarvix::Schluessel>> listen = {
        {1999, tarvix::inhalt::kL1999}, {2000, tarvix::inhalt::kL2000}, {2001, tarvix::inhalt::kL2001}};
    // 3011101 and 3011401 hold "5" and not "0", which would bring in the exemption. That way only
    // the added content field can account for the rule's silence.
    const std::vector<Feld> ausloeser = {{"3000601", "1"}, {"3001701", "1"}, {"3000701", "1"}, {"3001401", "1"},
                                         {"3001501", "1"}, {"3011101", "5"}, {"3011401", "5"}};
    for (const auto& [jahr, liste] : listen) {
        for (const char* k : liste) {
            // A fresh copy for each key, or the fields added earlier would go on lifting the rule
            // and hide a key that has no effect.
            std::vector<Feld> felder = ausloeser;
            // The empty text is deliberate: presence alone has to lift the rule.
            felder.push_back({k, ""});
            // Only 30440 to 30442 are ruled out, because a content field can set off another rule:
            // 3203001 alone brings 30420 in 1999.
            for (const auto& m : gruppeB(jahr, felder))
                EXPECT_TRUE(m.first < 30440 || m.first > 30442) << jahr << " " << k << ": " << m.first;
        }
    }
}

// Keys that distinguish the three years' lists.
INSTANTIATE_TEST_SUITE_P(
    InhaltslistenGrenzen, GruppeBTest,
    ::testing::Values(Fall{"3003401_1999", 1999, {{"3000601", "1"}, {"3003401", "1"}}, {}},
                      Fall{"3003401_2000", 2000, {{"3000601", "1"}, {"3003401", "1"}}, je(30441, {"3000601"})},
                      Fall{"3003403_2000", 2000, {{"3000601", "1"}, {"3003403", "1"}}, {}},
                      Fall{"3003403_1999", 1999, {{"3000601", "1"}, {"3003403", "1"}}, je(30440, {"3000601"})},
                      Fall{"3003901_2000", 2000, {{"3000601", "1"}, {"3003901", "1"}}, {}},
                      Fall{"3003901_2001", 2001, {{"3000601", "1"}, {"3003901", "1"}}, je(30442, {"3000601"})},
                      Fall{"3101303_2001", 2001, {{"3000601", "1"}, {"3101303", "1"}}, {}},
                      Fall{"3101303_2000", 2000, {{"3000601", "1"}, {"3101303", "1"}}, je(30441, {"3000601"})}),
    name);

TEST(GruppeBFlagTest, WirdNieZurueckgesetzt) {
    int flag = 0;
    // 3008901 is only a companion, so nothing is reported and the 1 passed in has to come back.
    // The local 0 would expose a flag that was not handed back.
    EXPECT_TRUE(gruppeB(2003, {{"3008901", "1"}}, 1, &flag).empty());
    EXPECT_EQ(flag, 1);
    // With a report on top the flag stays 1 and is not counted up.
    EXPECT_FALSE(gruppeB(2003, {{"3008701", "1"}}, 1, &flag).empty());
    EXPECT_EQ(flag, 1);
}

// The rules read and report index 01 and running number 00001 only.
TEST(GruppeBFlagTest, NurIndex1LaufendeNummer1) {
    TestFall f(2003);
    // At index 1 and running number 1 the first field would bring 30370 in 2003, as Zeile1_2003
    // shows; at index 2 and running number 3 it must go unseen.
    f.feld("3008701", "1", /*index*/ 2, /*lfdNr*/ 3).feld("3203001", "1", 3, 2).feld("3000601", "1", 2, 3);
    tarvix::checkRegelGruppeB(f.fall, f.puffer, f.zeitraum, f.fehlerFlag);
    EXPECT_TRUE(f.meldungen().empty());
    // Nothing sets the flag in this test, so the 0 also relies on TestFall starting with it.
    EXPECT_EQ(f.fehlerFlag, 0);
}

}  // namespace
