/*
 * Tests how VemoOrdnungsBegriffUst builds a filing reference from a case and where it puts the
 * result. The fixture puts its own configuration in the process-wide service factory, fuelle gives
 * a case its standard values, and ermittle runs the code and reads the reference back from the
 * case. The reference is the tax office number, four characters from the name, two digits from
 * field 3001201 and the text passed in. The tests cover the choice of the two digits, the joining
 * of the parts, the writes to configuration and case, and the field keys that count.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "caseaccess/filing_reference.h"
#include "host/vemoutil.h"
#include "platform/vemoutil/ini_config.h"
#include "support/test_case.h"

namespace {

using testhilfe::TestFall;

class OrdnungsBegriffTest : public ::testing::Test {
protected:
    // The factory keeps a plain pointer for the whole process, so the service found here is
    // remembered and put back in TearDown, before konfig is destroyed with the fixture.
    void SetUp() override {
        vorher_ = vemo::service::UtilServiceFactory::getService(1);
        vemo::service::UtilServiceFactory::setKonfigurationsService(&konfig);
    }
    void TearDown() override { vemo::service::UtilServiceFactory::setKonfigurationsService(vorher_); }

    // A case of kind "O" with tax office 2748, the name "Becker" (abbreviation "BCKR") and the
    // value of 3001201.
    static void fuelle(TestFall& f, const std::string& ziffernWert) {
        f.fall.kopf().kennungsArt = "O";
        f.fall.kopf().bufaNummer = 2748;
        f.fall.setzeFallkennungDirekt(vemo::Fallkennung(vemo::SteuerNummer(""), "12345678903", "98765432106",
                                                        vemo::Unterfallart(50), f.zeitraum));
        f.feld("3000901", "Becker").feld("3001201", ziffernWert);
    }

    // The result is read from the identification block, not from the call itself. jahr is
    // independent of the period the case was built with, so a test can give two different years.
    static std::string ermittle(TestFall& f, const std::string& textE, long jahr = 2007) {
        tarvix::VemoOrdnungsBegriffUst begriff;
        begriff.ermittleOrdnungsBegriff(f.fall, textE, vemo::Unterfallart(50),
                                        vemo::Veranlagungszeitraum(jahr, "YYYY"));
        return f.fall.getFallkennung().getSteuerNummer();
    }

    // GoogleTest builds a new fixture for each test, so the list of writes starts empty every
    // time.
    vemo::IniKonfiguration konfig;

private:
    vemo::service::KonfigurationsService* vorher_ = nullptr;
};

// --- the two digits from field 3001201 ---

struct ZiffernFall {
    // Becomes part of the test's name, so it must be unique and hold only ASCII letters and
    // digits.
    const char* name;
    const char* wert;
    // The expected two characters; "?" stands for the next random digit.
    const char* muster;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in failure
// messages.
void PrintTo(const ZiffernFall& f, std::ostream* os) { *os << f.name << " \"" << f.wert << '"'; }

class ZweiZiffernTest : public OrdnungsBegriffTest, public ::testing::WithParamInterface<ZiffernFall> {};

TEST_P(ZweiZiffernTest, ZiffernVorDemEndeDerErstenZiffernfolge) {
    const ZiffernFall& p = GetParam();
    // The generator is the C runtime's: the expected random digits are drawn from the same seed.
    const unsigned saat = 4711;
    std::srand(saat);
    std::string erwartet;
    for (const char* m = p.muster; *m != '\0'; ++m) erwartet += *m == '?' ? "123456789"[std::rand() % 9] : *m;
    // Seeding again lets the tested code draw the same numbers; a call of rand between here and
    // ermittle would shift them.
    std::srand(saat);

    TestFall f(2007);
    fuelle(f, p.wert);
    EXPECT_EQ(ermittle(f, "E"), "2748BCKR" + erwartet + "E");
}

// The two characters are those ending with the first run of digits: "D-80331" gives 31, and in
// "A-12 B 99" the 99 is ignored. A place without a digit takes a random one, so "a1b" gives "?1".
// The last literal is split because "\xB23" would be read as one hex escape.
INSTANTIATE_TEST_SUITE_P(Faelle, ZweiZiffernTest,
                         ::testing::Values(ZiffernFall{"ZahlDannWort", "12345 Musterstadt", "45"},
                                           ZiffernFall{"BuchstabeBindestrichVorDerZahl", "D-80331 M\xFCnchen", "31"},
                                           ZiffernFall{"SpaetereZiffernZaehlenNicht", "A-12 B 99", "12"},
                                           ZiffernFall{"BlanksUmDieZahl", "  45678  ", "78"},
                                           ZiffernFall{"BuchstabeZifferBuchstabe", "a1b", "?1"},
                                           ZiffernFall{"EineZifferVorn", "7 Wege", "?7"},
                                           ZiffernFall{"NurEineZiffer", "5", "?5"},
                                           ZiffernFall{"OhneZiffernLetzteZweiZeichen", "Muster GmbH", "??"},
                                           ZiffernFall{"OhneZiffernEinZeichen", "x", "??"},
                                           ZiffernFall{"Leer", "", "??"}, ZiffernFall{"ZweiZiffern", "42", "42"},
                                           ZiffernFall{"ZifferAmEnde", "Haus 9", "?9"},
                                           // Superscript digits (ISO 8859-1 0xB2, 0xB3) are no digits.
                                           ZiffernFall{"HochgestellteZiffern", "\xB2\xB3", "??"},
                                           ZiffernFall{"HochgestelltVorZiffer",
                                                       "\xB2"
                                                       "3",
                                                       "?3"}),
                         [](const ::testing::TestParamInfo<ZiffernFall>& i) { return std::string(i.param.name); });

// --- the reference and where it goes ---

TEST_F(OrdnungsBegriffTest, TeileOhneTrennerAneinander) {
    // Short abbreviations are filled with X on the left: "xyz" gives XXYZ, and an empty name gives
    // XXXX. The 45 in each row comes from "12345 Ort".
    const struct {
        int bufa;
        const char* name;
        const char* textE;
        const char* erwartet;
    } faelle[] = {
        {2748, "xyz", "jk", "2748XXYZ45jk"},
        {2748, "GMBH & CO KG", "", "2748XXCO45"},
        // The tax office digits are the plain decimal text, without padding.
        {98, "Becker", "T", "98BCKR45T"},
        {0, "", "", "0XXXX45"},
    };
    for (const auto& c : faelle) {
        TestFall f(2007);
        fuelle(f, "12345 Ort");
        // Must follow fuelle, which sets 2748 and "Becker" itself.
        f.fall.kopf().bufaNummer = c.bufa;
        f.feld("3000901", c.name);
        EXPECT_EQ(ermittle(f, c.textE), c.erwartet) << c.name;
    }
}

TEST_F(OrdnungsBegriffTest, KonfigurationFallkennungUndHinweis) {
    TestFall f(2007);
    fuelle(f, "12345 Ort");
    // The case is built for 2007 but 2006 is passed, so the period check below shows which of the
    // two is kept.
    const std::string referenz = ermittle(f, "ABC", 2006);
    EXPECT_EQ(referenz, "2748BCKR45ABC");

    // An assertion that ends the test, because the next lines index the first element.
    ASSERT_EQ(konfig.schreibvorgaenge().size(), 1u);
    EXPECT_EQ(konfig.schreibvorgaenge()[0].datei, "zq.ini");
    EXPECT_EQ(konfig.schreibvorgaenge()[0].schluessel, "ZQINTERN.Ordnungsbegriff");
    EXPECT_EQ(konfig.schreibvorgaenge()[0].wert, referenz);
    // The default "-" would show up here if the value could not be read back under that key.
    EXPECT_EQ(konfig.readValue(konfig.configPath("zq.ini"), "ZQINTERN.Ordnungsbegriff", "-"), referenz);

    // The identification block keeps the tax ids and takes the sub-case kind and period given.
    const vemo::Fallkennung& k = f.fall.getFallkennung();
    EXPECT_EQ(k.getIdNr1(), "12345678903");
    EXPECT_EQ(k.getIdNr2(), "98765432106");
    EXPECT_EQ(k.getUnterfallart().getNummer(), 50);
    EXPECT_EQ(k.getVeranlagungszeitraum().getText(), "2006");

    // Comparing the whole list also rules out further writes to the case.
    const std::vector<std::pair<vemo::FeldAdresse, std::string>> erwartet = {
        {vemo::FeldAdresse{"3000302", 1, 1}, "siehe Seite 2 ff."}};
    EXPECT_EQ(f.fall.schreibvorgaenge(), erwartet);
}

TEST_F(OrdnungsBegriffTest, NurFeldMitIndex1UndLfdNr1) {
    TestFall f(2007);
    fuelle(f, "12345 Ort");
    // Values under other keys do not count: index 2 / running number 3 and the reverse.
    f.feld("3000901", "Zander", 2, 3).feld("3001201", "77", 3, 2);
    // A wrongly chosen key would show as another abbreviation than BCKR or as 77 in place of 45.
    EXPECT_EQ(ermittle(f, ""), "2748BCKR45");
}

}  // namespace
