/*
 * Runs the group C check on small in-memory cases and compares its reports, in order, with
 * hand-written expectations. Each test goes through gruppeC, which fills a fresh case for one
 * year, calls the check once and hands back reports, rule texts and flag as a Lauf. The
 * parameterised suite feeds Fall rows through a single test body, while the separate tests loop
 * over the content lists or look at the bank-details reports. No case data is carried from one run
 * to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rules/group_bc/content_lists.h"
#include "rules/group_bc/group_c.h"
#include "support/test_case.h"

// The case tables below are laid out by hand, a row a line, as the written tables are.
// clang-format off

namespace {

using testhilfe::Meldungen;
using testhilfe::TestFall;
using testhilfe::folge;
using testhilfe::je;

// A key and its text as entered; gruppeC stores each one at index 1 and running number 1, the
// defaults of TestFall::feld.
struct Feld {
    std::string kennung;
    std::string wert;
};

struct Lauf {
    Meldungen meldungen;
    std::vector<std::string> regeln;  // rule-record text of every report
    int flag;
};

// The TestFall constructor makes the case and its result current for the toolkit, so f has to
// exist before the check is called and stay alive until it returns. Reports and rule texts are
// copied into the Lauf, which therefore outlives f.
Lauf gruppeC(int jahr, const std::vector<Feld>& felder) {
    TestFall f(jahr);
    for (const Feld& x : felder) f.feld(x.kennung, x.wert);
    tarvix::checkRegelGruppeC(f.fall, f.puffer, f.zeitraum, f.ergebnis, f.fehlerFlag);
    Lauf l{f.meldungen(), {}, f.fehlerFlag};
    for (const auto& m : f.ergebnis.getMeldungen()) l.regeln.push_back(m.regel);
    return l;
}

struct Fall {
    const char* name;
    int jahr;
    std::vector<Feld> felder;
    // Order counts, since the lists are compared as vectors: je(30443, {"3000601", "3001401"})
    // stands for two reports with one key each, not one report with two keys.
    Meldungen erwartet;
};

// GoogleTest prints the parameter with this when a case fails; it must stay in the namespace of
// Fall to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Fall& f) { return os << f.name; }

class GruppeCTest : public ::testing::TestWithParam<Fall> {};

TEST_P(GruppeCTest, Meldungen) {
    const Lauf l = gruppeC(GetParam().jahr, GetParam().felder);
    EXPECT_EQ(l.meldungen, GetParam().erwartet);
    // The flag starts at 0 in TestFall and must remain 0 when nothing is reported; several reports
    // still give 1, not their number.
    EXPECT_EQ(l.flag, GetParam().erwartet.empty() ? 0 : 1);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique
// within its instantiation.
auto name = [](const auto& i) { return std::string(i.param.name); };

const std::vector<Feld> kZweiAusloeser = {{"3000601", "1"}, {"3001401", "1"}};

// One content rule per year or span of years, C1 to C5.
INSTANTIATE_TEST_SUITE_P(
    Jahre, GruppeCTest,
    ::testing::Values(Fall{"1998", 1998, kZweiAusloeser, {}}, Fall{"2001", 2001, kZweiAusloeser, {}},
                      Fall{"2002", 2002, kZweiAusloeser, je(30443, {"3000601", "3001401"})},
                      Fall{"2003", 2003, kZweiAusloeser, je(30444, {"3000601", "3001401"})},
                      Fall{"2004", 2004, kZweiAusloeser, je(30445, {"3000601", "3001401"})},
                      Fall{"2005", 2005, kZweiAusloeser, je(30446, {"3000601", "3001401"})},
                      Fall{"2006", 2006, kZweiAusloeser, je(30446, {"3000601", "3001401"})},
                      Fall{"2007", 2007, kZweiAusloeser, je(30447, {"3000601", "3001401"})},
                      Fall{"2008", 2008, kZweiAusloeser, je(30447, {"3000601", "3001401"})}),
    name);

// The seven fields of the 2005 case are entered out of order and give six reports, 3000701 being
// left out. The expected order is neither that of entry nor ascending: 3001701 comes before
// 3001401.
INSTANTIATE_TEST_SUITE_P(
    Ausloeser, GruppeCTest,
    ::testing::Values(
        Fall{"3000701IstKeinAusloeser", 2002, {{"3000701", "1"}}, {}},
        Fall{"AlleAusloeserInReihenfolge", 2005,
             {{"3011401", "1"}, {"3011101", "1"}, {"3001501", "1"}, {"3001401", "1"}, {"3000701", "1"},
              {"3001701", "1"}, {"3000601", "1"}},
             je(30446, {"3000601", "3001701", "3001401", "3001501", "3011101", "3011401"})},
        Fall{"KeinAusloeser2004", 2004, {{"3102801", "1"}}, {}}),
    name);

// The exemption: 3011101 and 3011401 both filled and both reading as 0.
INSTANTIATE_TEST_SUITE_P(
    Ausnahme, GruppeCTest,
    ::testing::Values(
        Fall{"Null2002", 2002, {{"3001501", "1"}, {"3011101", "0"}, {"3011401", "0"}}, {}},
        Fall{"LeereTexte2004", 2004, {{"3001501", "1"}, {"3011101", ""}, {"3011401", ""}}, {}},
        Fall{"KommaUndText2007", 2007, {{"3001501", "1"}, {"3011101", "0,9"}, {"3011401", "abc"}}, {}},
        Fall{"NurEinFeld2003", 2003, {{"3001501", "1"}, {"3011401", "0"}}, je(30444, {"3001501", "3011401"})},
        Fall{"EinFeldNichtNull2006", 2006, {{"3011101", "0"}, {"3011401", "3"}}, je(30446, {"3011101", "3011401"})}),
    name);

// Keys that distinguish neighbouring years' lists.
INSTANTIATE_TEST_SUITE_P(
    Listengrenzen, GruppeCTest,
    ::testing::Values(Fall{"3202905_2002", 2002, {{"3000601", "1"}, {"3202905", "1"}}, je(30443, {"3000601"})},
                      Fall{"3202905_2003", 2003, {{"3000601", "1"}, {"3202905", "1"}}, {}},
                      Fall{"3008601_2006", 2006, {{"3000601", "1"}, {"3008601", "1"}}, {}},
                      Fall{"3008601_2004", 2004, {{"3000601", "1"}, {"3008601", "1"}}, je(30445, {"3000601"})},
                      Fall{"3011001_2004", 2004, {{"3000601", "1"}, {"3011001", "1"}}, {}},
                      Fall{"3011001_2005", 2005, {{"3000601", "1"}, {"3011001", "1"}}, je(30446, {"3000601"})},
                      Fall{"3003303_2007", 2007, {{"3000601", "1"}, {"3003303", "1"}}, {}},
                      Fall{"3003303_2006", 2006, {{"3000601", "1"}, {"3003303", "1"}}, je(30446, {"3000601"})},
                      Fall{"3003301_2007", 2007, {{"3000601", "1"}, {"3003301", "1"}}, je(30447, {"3000601"})}),
    name);

// Any one field of the year's content list lifts the rule; 2003 holds every key of 2002.
TEST(GruppeCInhaltTest, JedesInhaltsfeldHebtDieRegelAuf) {
    using namespace tarvix::inhalt;
    // Years that share a list appear once each, so 2005 and 2006 both run through kL2005; 2003 is
    // run with its own list and with that of 2002.
    const std::vector<std::pair<int, tarvix::Schluessel>> listen = {
        {2002, kL2002}, {2003, alsSchluessel(kL2003)}, {2003, kL2002}, {2004, kL2004}, {2005, kL2005},
        {2006, kL2005}, {2007, kL2007}, {2008, kL2007}};
    for (const auto& [jahr, liste] : listen) {
        for (const char* k : liste) {
            // The content field is entered with an empty text, so its presence alone must lift the
            // rule. 3011101 reads as 1, which keeps the zero exemption from explaining an empty
            // result.
            const Lauf l = gruppeC(jahr, {{"3000601", "1"}, {"3011101", "1"}, {k, ""}});
            EXPECT_TRUE(l.meldungen.empty()) << jahr << " " << k;
        }
    }
}

// From 2009 the bank-details check runs after the content rule; before 2009 it does not run.
TEST(GruppeCBankTest, BankverbindungAb2009NachDerInhaltsregel) {
    const std::vector<Feld> felder = {{"3000601", "1"}, {"3201002", "COBA"}};
    const Lauf l2008 = gruppeC(2008, felder);
    EXPECT_EQ(l2008.meldungen, je(30447, {"3000601"}));

    const Lauf l2009 = gruppeC(2009, felder);
    // Error 30612 appears twice, once for each of its two keys, which makes five reports in all.
    EXPECT_EQ(l2009.meldungen,
              folge({je(30447, {"3000601"}), je(30608, {"3201002"}), je(30612, {"3201001", "3201002"}),
                     je(30613, {"3200901"})}));
    // One entry per report in the same order, hence USt_IBAN_BIC twice; the content rule's record
    // text is just "1".
    const std::vector<std::string> regeln = {"1", "USt_BIC_Formal", "USt_IBAN_BIC", "USt_IBAN_BIC",
                                             "USt_Bankverbindungsdaten"};
    EXPECT_EQ(l2009.regeln, regeln);
    EXPECT_EQ(l2009.flag, 1);
}

// None of these fields triggers the content rule, so any report comes from the bank-details check:
// none up to 2008, then 30601 on 3200902 alone in both 2009 and 2010.
TEST(GruppeCBankTest, BankverbindungOhneAusloeserUndNichtVor2009) {
    const std::vector<Feld> felder = {{"3200902", "12a"}, {"3200903", "37040044"}, {"3200901", "1"}};
    for (int jahr : {1998, 2001, 2002, 2007, 2008}) EXPECT_TRUE(gruppeC(jahr, felder).meldungen.empty()) << jahr;
    for (int jahr : {2009, 2010}) EXPECT_EQ(gruppeC(jahr, felder).meldungen, je(30601, {"3200902"})) << jahr;
}

}  // namespace
// clang-format on
