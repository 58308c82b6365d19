/*
 * Runs formalePlausipruefung on small hand-made cases and compares what it leaves in the fields. A
 * test fills a TestFall, passes it through pruefe, then reads single values with wert or the
 * ordered list of writes with schreibvorgaenge. The rewriting follows the year in the prefix text,
 * so the year given to TestFall often stays 2005 while the prefix varies. The first test takes the
 * format letters straight from the metadata service.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "caseaccess/formal_check.h"
#include "host/vemobasis.h"
#include "host/vemoutil.h"
#include "support/test_case.h"

// The case tables below are laid out by hand, a row a line, as the written tables are.
// clang-format off

namespace {

using testhilfe::TestFall;
using vemo::FeldAdresse;

// Runs the formal check with the prefix of the period text, as the driver passes it.
void pruefe(TestFall& f, const char* prefix) {
    EXPECT_EQ(tarvix::formalePlausipruefung(f.fall, vemo::Unterfallart(50), f.zeitraum, f.puffer, prefix, "00000"), 0);
}

// An absent field reads as "<fehlt>", which keeps it apart from a field set to an empty text.
std::string wert(const TestFall& f, const std::string& kennung, long index = 1, long lfdNr = 1) {
    const auto it = f.fall.felder().find(FeldAdresse{kennung, index, lfdNr});
    return it == f.fall.felder().end() ? "<fehlt>" : it->second;
}

// --- the field metadata of our platform ---

TEST(FeldMetadatenTest, FormatzeichenJeFeldkennung) {
    // 'F' fields are rewritten with two decimals, 'N' fields as whole numbers, and 'X' fields keep
    // their text: under prefix 1998 "007" in 3006001 becomes "007.00", while in 3004901 it stays
    // "007".
    const struct {
        const char* kennung;
        char zeichen;
    } faelle[] = {
        {"3006001", 'F'}, {"3003304", 'F'}, {"3102901", 'F'}, {"3006503", 'F'}, {"3008804", 'F'}, {"3100903", 'F'},
        {"3101702", 'F'}, {"3103001", 'F'}, {"3102603", 'F'}, {"3102805", 'F'}, {"3202702", 'F'}, {"3009201", 'F'},
        {"3009502", 'F'}, {"3009602", 'F'}, {"3203001", 'F'}, {"3010801", 'F'}, {"3000601", 'N'}, {"3000701", 'N'},
        {"3001701", 'N'}, {"3007301", 'N'}, {"3007601", 'N'}, {"3008501", 'N'}, {"3008601", 'N'},
        // Neither an amount of the sum and counterpart rules nor a marker.
        {"3004901", 'X'}, {"3202701", 'X'}, {"3102203", 'X'}, {"0200003", 'X'}, {"3000901", 'X'}, {"3011401", 'X'},
    };
    const std::unique_ptr<vemo::data::VemoUfaVzDatenService> dienst(
        vemo::data::getUfaVzDatenService(vemo::Unterfallart(50), vemo::Veranlagungszeitraum(2005, "YYYY")));
    ASSERT_NE(dienst, nullptr);
    for (const auto& f : faelle) {
        // Index and running number do not change the format of a Feldkennung.
        for (const vemo::FeldSchluessel& s : {vemo::FeldSchluessel(0, f.kennung, 1, 1), vemo::FeldSchluessel(0, f.kennung, 2, 3)}) {
            // A fresh object for each key, so that a letter left over from the key before cannot
            // pass for an answer.
            vemo::data::KennzahlMetaInformation info;
            dienst->getKennzahlMetaInformation(s, info);
            EXPECT_EQ(info.getFeldFormat().getFormatZeichen(), f.zeichen) << f.kennung;
            EXPECT_FALSE(info.isNullenSchutz()) << f.kennung;
        }
    }
}

// --- the rewriting by year ---

struct JahresFall {
    // Becomes the last part of the test name, so it must be unique within the table and hold only
    // letters, digits or underscores.
    const char* name;
    const char* prefix;
    const char* kennung;
    const char* eingabe;
    const char* erwartet;
};

void PrintTo(const JahresFall& f, std::ostream* os) { *os << f.name << " \"" << f.eingabe << '"'; }

class FormaleJahreTest : public ::testing::TestWithParam<JahresFall> {};

TEST_P(FormaleJahreTest, SchreibtKanonischeForm) {
    const JahresFall& p = GetParam();
    TestFall f(2005);
    // Index 2 and running number 3 differ from the defaults and from each other, so a write to a
    // swapped or default address would leave this field unchanged.
    f.feld(p.kennung, p.eingabe, 2, 3);
    pruefe(f, p.prefix);
    EXPECT_EQ(wert(f, p.kennung, 2, 3), p.erwartet);
}

// The rows sit on both sides of the borders 2003 and 2008. In an amount the comma is the decimal
// mark: "0,125" rounds to "0.13", and its zero before the point survives the stripping. In an 'N'
// field a point does not start decimals: "1.000" gives "1000" and "0.001" gives "1". Stripping
// leaves one zero in front of a non-digit, so "00x" ends as "0x".
INSTANTIATE_TEST_SUITE_P(
    Jahre, FormaleJahreTest,
    ::testing::Values(
        // Before 2003: canonical form, leading zeros kept.
        JahresFall{"Betrag1998", "1998", "3006001", "007", "007.00"},
        JahresFall{"Betrag2002", "2002", "3006001", "007", "007.00"},
        JahresFall{"Kennzeichen2002", "2002", "3008501", "01", "01"},
        JahresFall{"Tausender2002", "2002", "3008601", "1.000", "1000"},
        // 2003 to 2007: canonical form, then without leading zeros.
        JahresFall{"Betrag2003", "2003", "3006001", "007", "7.00"},
        JahresFall{"Betrag2007", "2007", "3006001", "0,125", "0.13"},
        JahresFall{"BetragMitBlanks2007", "2007", "3009502", " 0623.00", "623.00"},
        JahresFall{"Kennzeichen2003", "2003", "3008501", "01", "1"},
        JahresFall{"Kennzeichen2007", "2007", "3000601", "0.001", "1"},
        // A value without canonical form loses its leading zeros from 2003 all the same.
        JahresFall{"NurNullen2005", "2005", "3006001", "00x", "0x"},
        JahresFall{"NichtLesbar2005", "2005", "3006001", "1.234,56", "1.234,56"},
        // From 2008 nothing changes.
        JahresFall{"Betrag2008", "2008", "3006001", "007", "007"},
        JahresFall{"Betrag2009", "2009", "3006001", "12,5", "12,5"},
        JahresFall{"Kennzeichen2008", "2008", "3008501", "01", "01"},
        // The year comes from the prefix text: "7" is before 2003.
        JahresFall{"KurzesJahr7", "7", "3006001", "007", "007.00"},
        // A field without format letter of the table is left alone in every year.
        JahresFall{"OhneFormat2005", "2005", "3004901", "007", "007"},
        JahresFall{"OhneFormat1998", "1998", "3202701", "12,5", "12,5"}),
    [](const ::testing::TestParamInfo<JahresFall>& i) { return std::string(i.param.name); });

TEST(FormaleSchreibvorgaengeTest, KanonischerWertWirdNichtGeschrieben) {
    for (const char* prefix : {"1998", "2002", "2003", "2007", "2008"}) {
        TestFall f(2005);
        // 3004901 keeps its leading zeros because its format is 'X'; the other values are already
        // canonical and have no zeros to strip, so neither step may write, whatever the year.
        f.feld("3006001", "500.00").feld("3008501", "1").feld("3004901", "007").feld("3009201", "-5.00", 2, 3);
        pruefe(f, prefix);
        EXPECT_TRUE(f.fall.schreibvorgaenge().empty()) << prefix;
    }
}

// From 2003 to 2007 the two steps write separately: "007" is stored as "007.00" and then as
// "7.00". Where only one step changes the text, as with "7" or "007.00", there is one write.
TEST(FormaleSchreibvorgaengeTest, JedeAenderungEinSchreibvorgangAufDemBesuchtenFeld) {
    const struct {
        const char* prefix;
        const char* eingabe;
        std::vector<std::string> geschrieben;
    } faelle[] = {
        {"2002", "007", {"007.00"}},
        {"2005", "007", {"007.00", "7.00"}},
        {"2005", "7", {"7.00"}},
        {"2005", "007.00", {"7.00"}},
        {"2008", "007", {}},
    };
    for (const auto& c : faelle) {
        TestFall f(2005);
        f.feld("3006001", c.eingabe, 2, 3);
        pruefe(f, c.prefix);
        std::vector<std::string> geschrieben;
        for (const auto& s : f.fall.schreibvorgaenge()) {
            EXPECT_EQ(s.first, (FeldAdresse{"3006001", 2, 3})) << c.prefix << " " << c.eingabe;
            geschrieben.push_back(s.second);
        }
        EXPECT_EQ(geschrieben, c.geschrieben) << c.prefix << " " << c.eingabe;
    }
}

TEST(FormaleSchreibvorgaengeTest, BesuchtJedesFeldDesFalls) {
    TestFall f(2004);
    // 3006001 occurs twice, under running numbers 1 and 2, and counts as two fields, which makes
    // five. 3202402 goes through both steps: "005" ends as "5.00".
    f.feld("3003302", "1").feld("3006001", "2,5").feld("3006001", "3", 1, 2).feld("3102805", "-4").feld("3202402", "005");
    pruefe(f, "2004");
    EXPECT_EQ(wert(f, "3003302"), "1.00");
    EXPECT_EQ(wert(f, "3006001"), "2.50");
    EXPECT_EQ(wert(f, "3006001", 1, 2), "3.00");
    EXPECT_EQ(wert(f, "3102805"), "-4.00");
    EXPECT_EQ(wert(f, "3202402"), "5.00");
    EXPECT_EQ(f.fall.felder().size(), 5u) << "no field is added";
}

// --- the upper-case step of 0200003 ---

TEST(FormaleGrossschreibungTest, NurLaufendeNummern1Und2UndIndexe1Bis12) {
    // Rows lie on the limits and just past them. {12, 1} and {2, 3} also expose swapped
    // coordinates: read the other way round, the first would fall outside the range and the second
    // inside it.
    const struct {
        long index;
        long lfdNr;
        bool gross;
    } felder[] = {
        {1, 1, true},  {12, 1, true},  {1, 2, true},   {12, 2, true},  {7, 2, true},
        {13, 1, false}, {13, 2, false}, {2, 3, false}, {12, 3, false}, {3, 12, false},
    };
    for (const char* prefix : {"1998", "2005", "2009"}) {
        TestFall f(2005);
        // The literal is split before the e because a hex escape takes in every hex digit that
        // follows; unsplit, the e would become part of the escape.
        for (const auto& x : felder) f.feld("0200003", "m\xFCller stra\xDF" "e", x.index, x.lfdNr);
        pruefe(f, prefix);
        for (const auto& x : felder) {
            // The platform's toupper knows ISO 8859-1 umlauts; the sharp s has no capital and stays.
            EXPECT_EQ(wert(f, "0200003", x.index, x.lfdNr), x.gross ? "M\xDCLLER STRA\xDF" "E" : "m\xFCller stra\xDF" "e")
                << prefix << " index " << x.index << " lfdNr " << x.lfdNr;
        }
        EXPECT_EQ(f.fall.schreibvorgaenge().size(), 5u) << prefix;
    }
}

TEST(FormaleGrossschreibungTest, SchreibtAuchUnveraendertZurueckInDerReihenfolgeLfdNrDannIndex) {
    TestFall f(2005);
    f.feld("0200003", "ABC", 2, 1).feld("0200003", "DEF", 1, 2).feld("0200003", "", 3, 1);
    pruefe(f, "2009");
    // Unlike the rewriting, this step writes even when the text stays the same, and also for an
    // empty text. The running number is the outer order: 2/1 and 3/1 come before 1/2, although 1/2
    // was filled in before 3/1.
    const std::vector<std::pair<FeldAdresse, std::string>> erwartet = {
        {FeldAdresse{"0200003", 2, 1}, "ABC"},
        {FeldAdresse{"0200003", 3, 1}, ""},
        {FeldAdresse{"0200003", 1, 2}, "DEF"},
    };
    EXPECT_EQ(f.fall.schreibvorgaenge(), erwartet);
}

TEST(FormalePrefixTest, OhneZiffernWieVor2003) {
    // A period prefix without digits reads as 0: rewritten, zeros kept.
    TestFall f(2005);
    f.feld("3006001", "007");
    pruefe(f, "");
    EXPECT_EQ(wert(f, "3006001"), "007.00");
    TestFall g(2005);
    g.feld("3006001", "007");
    pruefe(g, nullptr);
    EXPECT_EQ(wert(g, "3006001"), "007.00");
}

TEST(FormaleProtokollTest, DebugZeileJeFeldUndKlammerUmDenLauf) {
    // Logger settings outlive the test, so they are removed again once the output is captured;
    // otherwise later tests would log too.
    vemo::Logger::aktiviere("zqchk98.CheckFormalePlausi", true);
    TestFall f(2005);
    f.feld("3006001", "1").feld("3009201", "1", 2, 3);
    ::testing::internal::CaptureStderr();
    pruefe(f, "2005");
    const std::string ausgabe = ::testing::internal::GetCapturedStderr();
    vemo::Logger::alleEntfernen();
    const std::string p = "[zqchk98.CheckFormalePlausi] ";
    EXPECT_EQ(ausgabe, p + "begin formalePlausipruefung(..)\n" + p + "debug: Zeitraum:2005 Feldkennung: 3006001\n" + p +
                           "debug: Zeitraum:2005 Feldkennung: 3009201\n" + p + "end formalePlausipruefung(..)\n");
}

TEST(FormaleProtokollTest, OhneDebugKeineZeile) {
    // With debug off, the begin and end lines vanish as well, while the value is still rewritten.
    vemo::Logger::aktiviere("zqchk98.CheckFormalePlausi", false);
    TestFall f(2005);
    f.feld("3006001", "1");
    ::testing::internal::CaptureStderr();
    pruefe(f, "2005");
    const std::string ausgabe = ::testing::internal::GetCapturedStderr();
    vemo::Logger::alleEntfernen();
    EXPECT_EQ(ausgabe, "");
    EXPECT_EQ(wert(f, "3006001"), "1.00");
}

}  // namespace
// clang-format on
