/*
 * Tests the checkers for IBAN and BIC, which answer with kPruefungOk or the code of the first test
 * that fails. For an IBAN these are form, country code, national format and check digits, in that
 * order; for a BIC, form and then country. Tables of cases, one per outcome, go through
 * parameterized tests. Helpers compute the check digits, so a case can be right in all points but
 * the one it is meant to show. Two further tests look at the check digits alone, the last by
 * comparing the checker with a plain remainder calculation on generated IBANs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/vemobasis.h"
#include "rules/group_bc/iban_test_data.h"

namespace {

using testhilfe::falscheIban;
using testhilfe::iban;
using testhilfe::pruefziffer;
using testhilfe::zweistellig;

struct IbanFall {
    const char* name;
    std::string wert;
    int erwartet;
};

// GoogleTest uses this operator to print the parameter of a failing case, so name and value can be
// read in the output.
std::ostream& operator<<(std::ostream& os, const IbanFall& f) { return os << f.name << " [" << f.wert << "]"; }

class IbanPrueferTest : public ::testing::TestWithParam<IbanFall> {};

TEST_P(IbanPrueferTest, Ergebnis) {
    const vemo::IBANPruefer pruefer;
    EXPECT_EQ(pruefer.istGueltig(GetParam().wert), GetParam().erwartet);
}

// Real BBANs of several registry countries, each with its check digits computed here.
const std::vector<IbanFall> kGueltig = {
    {"Deutschland", iban("DE", "370400440532013000"), vemo::kPruefungOk},
    {"Oesterreich", iban("AT", "1904300234573201"), vemo::kPruefungOk},
    {"Grossbritannien", iban("GB", "NWBK60161331926819"), vemo::kPruefungOk},
    {"Frankreich", iban("FR", "20041010050500013M02606"), vemo::kPruefungOk},
    {"Niederlande", iban("NL", "ABNA0417164300"), vemo::kPruefungOk},
    {"Schweiz", iban("CH", "00762011623852957"), vemo::kPruefungOk},
    {"Italien", iban("IT", "X0542811101000000123456"), vemo::kPruefungOk},
    {"Norwegen", iban("NO", "86011117947"), vemo::kPruefungOk},
    {"Brasilien", iban("BR", "00360305000010009795493P1"), vemo::kPruefungOk},
    {"Malta", iban("MT", "MALT011000012345MTLCAST001S"), vemo::kPruefungOk},
    {"SaintLucia_32Zeichen", iban("LC", "HEMM000100010012001200023015"), vemo::kPruefungOk},
    {"Kosovo", iban("XK", "1212012345678906"), vemo::kPruefungOk},
};

// Lower case is accepted in the country code and in the BBAN, and ordinary blanks are ignored at
// the start, at the end and between the groups. A tab, a non-breaking space (\xA0) or a hyphen is
// not ignored and fails as a matter of form. ScharfesS is also one character too long for Germany,
// but the form is tested before the length for the country.
const std::vector<IbanFall> kSchreibweisen = {
    {"Kleinbuchstaben", "de" + iban("DE", "370400440532013000").substr(2), vemo::kPruefungOk},
    {"KleinbuchstabenImBban", iban("GB", "NWBK60161331926819").substr(0, 4) + "nwbk60161331926819", vemo::kPruefungOk},
    {"Vierergruppen",
     [] {
         const std::string s = iban("DE", "370400440532013000");
         // Five groups of four characters, then the two that remain of the 22 characters of a
         // German IBAN.
         return s.substr(0, 4) + " " + s.substr(4, 4) + " " + s.substr(8, 4) + " " + s.substr(12, 4) + " " +
                s.substr(16, 4) + " " + s.substr(20);
     }(),
     vemo::kPruefungOk},
    {"BlanksVornUndHinten", "  " + iban("AT", "1904300234573201") + " ", vemo::kPruefungOk},
    {"Tabulator", iban("DE", "370400440532013000").insert(4, "\t"), vemo::kIbanFormal},
    {"GeschuetztesLeerzeichen", iban("DE", "370400440532013000").insert(4, "\xA0"), vemo::kIbanFormal},
    {"Bindestrich", iban("DE", "370400440532013000").insert(4, "-"), vemo::kIbanFormal},
    {"ScharfesS", iban("DE", "370400440532013000") + "\xDF", vemo::kIbanFormal},
};

// These cases mark the limits of the form. Four characters fail here, while five already reach the
// country test: "ZZ891" is refused for its country and "DE891" for its national format. At the
// upper end, 4 + 31 = 35 characters fail, whereas the case with 34 in kLandesformat gets as far as
// the format. Blanks do not count towards the length, so a text of blanks alone fails like an
// empty one.
const std::vector<IbanFall> kFormal = {
    {"Leer", "", vemo::kIbanFormal},
    {"NurBlanks", "     ", vemo::kIbanFormal},
    {"VierZeichen", "DE89", vemo::kIbanFormal},
    {"FuenfZeichen_LandUnbekannt", "ZZ891", vemo::kIbanLaendercode},
    {"FuenfZeichen_LandBekannt", "DE891", vemo::kIbanLandesformat},
    {"35Zeichen", iban("DE", std::string(31, '1')), vemo::kIbanFormal},
    {"ZifferImLaendercode", "D1" + iban("DE", "370400440532013000").substr(2), vemo::kIbanFormal},
    {"BuchstabeInPruefziffer", "DEX9370400440532013000", vemo::kIbanFormal},
    {"BeginntMitZiffern", "12DE370400440532013000", vemo::kIbanFormal},
};

// The first two have matching check digits, so the country alone can be the reason. The third has
// wrong ones as well and still reports the country, which shows that the country is tested first.
const std::vector<IbanFall> kLaendercode = {
    {"XX", iban("XX", "370400440532013000"), vemo::kIbanLaendercode},
    {"USA_ohneIban", iban("US", "370400440532013000"), vemo::kIbanLaendercode},
    {"UnbekanntMitFalscherPruefziffer", falscheIban("QQ", "370400440532013000"), vemo::kIbanLaendercode},
};

// A German BBAN has 18 digits; 17 and 19 are both refused. BuchstabeAlsLetzteStelle puts its
// letter into the last run of 18 = 8 + 8 + 2, BuchstabeInKurzemBban into that of 11 = 8 + 3. The
// Austrian case has 15 digits instead of 16 and wrong check digits too, and the format is what
// gets reported.
const std::vector<IbanFall> kLandesformat = {
    // Right check digits for the wrong length: the format is tested before the check digits.
    {"DeutschlandEineZifferZuWenig", iban("DE", "37040044053201300"), vemo::kIbanLandesformat},
    {"DeutschlandEineZifferZuViel", iban("DE", "3704004405320130001"), vemo::kIbanLandesformat},
    {"Deutschland34Zeichen", iban("DE", std::string(30, '1')), vemo::kIbanLandesformat},
    {"BuchstabeStattZiffer", iban("DE", "3704004405320130A0"), vemo::kIbanLandesformat},
    // A BBAN of digits is read eight places at a time: a letter in the short last run counts too.
    {"BuchstabeAlsLetzteStelle", iban("DE", "37040044053201300A"), vemo::kIbanLandesformat},
    {"BuchstabeInKurzemBban", iban("NO", "8601111794X"), vemo::kIbanLandesformat},
    {"ZifferStattBuchstabe", iban("GB", "NW1K60161331926819"), vemo::kIbanLandesformat},
    {"FalscheLaengeUndFalschePruefziffer", falscheIban("AT", "190430023457320"), vemo::kIbanLandesformat},
};

// Form, country and format are right here, so the remainder decides. The check digits for the
// German BBAN are 89; as they stand at the end of the rearranged number, 88 lowers the remainder
// from 1 to 0. In VertauschteZiffern the check digits still belong to the BBAN ending in 013000,
// but 1 and 3 have changed places. That adds 18000 to the BBAN, which is not a multiple of 97, so
// the swap is noticed.
const std::vector<IbanFall> kPruefziffer = {
    {"Deutschland", falscheIban("DE", "370400440532013000"), vemo::kIbanPruefziffer},
    {"Grossbritannien", falscheIban("GB", "NWBK60161331926819"), vemo::kIbanPruefziffer},
    {"Frankreich", falscheIban("FR", "20041010050500013M02606"), vemo::kIbanPruefziffer},
    // one below the right check digits leaves the remainder 0, which is not 1
    {"RestNull", "DE" + zweistellig(pruefziffer("DE", "370400440532013000") - 1) + "370400440532013000",
     vemo::kIbanPruefziffer},
    {"VertauschteZiffern", "DE" + zweistellig(pruefziffer("DE", "370400440532013000")) + "370400440532031000",
     vemo::kIbanPruefziffer},
};

// The lambda makes the case name part of the test name. GoogleTest demands that these names are
// unique within a suite and consist of letters, digits and underscores, hence names such as
// SaintLucia_32Zeichen.
INSTANTIATE_TEST_SUITE_P(Gueltig, IbanPrueferTest, ::testing::ValuesIn(kGueltig),
                         [](const auto& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Schreibweisen, IbanPrueferTest, ::testing::ValuesIn(kSchreibweisen),
                         [](const auto& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Formal, IbanPrueferTest, ::testing::ValuesIn(kFormal),
                         [](const auto& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Laendercode, IbanPrueferTest, ::testing::ValuesIn(kLaendercode),
                         [](const auto& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Landesformat, IbanPrueferTest, ::testing::ValuesIn(kLandesformat),
                         [](const auto& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Pruefziffer, IbanPrueferTest, ::testing::ValuesIn(kPruefziffer),
                         [](const auto& i) { return std::string(i.param.name); });

// Only the MOD 97-10 test decides: check digits outside 02..98 that satisfy it are accepted. For
// a BBAN whose computed check digits are 97, 98 or 02, the digits 00, 01 or 99 leave the same
// remainder.
TEST(IbanPrueferPruefzifferTest, NurModulo97OhneBereichspruefung) {
    const vemo::IBANPruefer pruefer;
    struct Ersatz {
        int richtig;
        const char* ersatz;
    };
    // The two values of a pair differ by 97 and so leave the same remainder: 97 - 97 = 00, 98 - 97
    // = 01 and 2 + 97 = 99.
    for (const Ersatz e : {Ersatz{97, "00"}, Ersatz{98, "01"}, Ersatz{2, "99"}}) {
        std::string bban;
        // Looks for an account number whose computed check digits are the ones wanted. Eight fixed
        // digits and ten from konto make the 18 of a German BBAN, so the format test passes. Check
        // digits take 97 different values, so 10000 candidates leave ample room for a hit; the
        // assertion after the loop reports it if there is none.
        for (long konto = 1000000000; konto < 1000010000; ++konto) {
            const std::string kandidat = "37040044" + std::to_string(konto);
            if (pruefziffer("DE", kandidat) == e.richtig) {
                bban = kandidat;
                break;
            }
        }
        ASSERT_FALSE(bban.empty()) << "keine Kontonummer mit Pruefziffer " << e.richtig;
        EXPECT_EQ(pruefer.istGueltig("DE" + zweistellig(e.richtig) + bban), vemo::kPruefungOk) << bban;
        // The same BBAN with the replaced digits: a checker that also tested the range 02 to 98
        // would refuse it.
        EXPECT_EQ(pruefer.istGueltig("DE" + std::string(e.ersatz) + bban), vemo::kPruefungOk) << bban;
    }
}

struct BicFall {
    const char* name;
    const char* wert;
    int erwartet;
};

class BicPrueferTest : public ::testing::TestWithParam<BicFall> {};

TEST_P(BicPrueferTest, Ergebnis) {
    const vemo::BICPruefer pruefer;
    EXPECT_EQ(pruefer.istGueltig(GetParam().wert), GetParam().erwartet) << GetParam().wert;
}

// A BIC has 8 or 11 characters once blanks are removed, so " deut de ff 500 " counts as
// DEUTDEFF500, while 7, 9, 10 and 12 fail. The first six places take letters, the two after them
// letters or digits. A tab is not dropped: without it, the Tabulator case would be a valid BIC.
// The country must be a known code, so GB and XK pass, but UK and EU do not.
INSTANTIATE_TEST_SUITE_P(Alle, BicPrueferTest,
                         ::testing::Values(BicFall{"AchtZeichen", "DEUTDEFF", vemo::kPruefungOk},
                                           BicFall{"ElfZeichen", "DEUTDEFF500", vemo::kPruefungOk},
                                           BicFall{"OrtMitZiffern", "COBADE2H", vemo::kPruefungOk},
                                           BicFall{"KleinMitBlanks", " deut de ff 500 ", vemo::kPruefungOk},
                                           BicFall{"Kosovo", "RBKOXKPR", vemo::kPruefungOk},
                                           BicFall{"Grossbritannien", "NWBKGB2L", vemo::kPruefungOk},
                                           BicFall{"Leer", "", vemo::kBicFormal},
                                           BicFall{"SiebenZeichen", "DEUTDEF", vemo::kBicFormal},
                                           BicFall{"NeunZeichen", "DEUTDEFF5", vemo::kBicFormal},
                                           BicFall{"ZehnZeichen", "DEUTDEFF50", vemo::kBicFormal},
                                           BicFall{"ZwoelfZeichen", "DEUTDEFF5000", vemo::kBicFormal},
                                           BicFall{"ZifferImInstitut", "DEU1DEFF", vemo::kBicFormal},
                                           BicFall{"ZifferImLand", "DEUTD1FF", vemo::kBicFormal},
                                           BicFall{"BindestrichImOrt", "DEUTDEF-", vemo::kBicFormal},
                                           BicFall{"BindestrichInFiliale", "DEUTDEFF50-", vemo::kBicFormal},
                                           BicFall{"Tabulator", "DEUT\tDEFF", vemo::kBicFormal},
                                           BicFall{"UmlautImInstitut", "D\xC4UTDEFF", vemo::kBicFormal},
                                           // the form is tested before the country
                                           BicFall{"FalscheFormUndFalschesLand", "DEUTUK-F", vemo::kBicFormal},
                                           BicFall{"UK", "DEUTUKFF", vemo::kBicLaendercode},
                                           BicFall{"EU", "DEUTEUFF", vemo::kBicLaendercode},
                                           BicFall{"XX", "DEUTXXFF500", vemo::kBicLaendercode},
                                           BicFall{"KleinUnbekannt", "deutzzff", vemo::kBicLaendercode}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The check digits of every IBAN of the registry's forms, right and wrong in every place: the
// remainder after every single digit, computed here, decides as the checker does.
TEST(IbanPruefziffer, WieRestNachJederZiffer) {
    // Independent calculation to compare with: the first four characters move to the end and the
    // remainder is carried on from character to character. A digit adds one decimal place, a
    // letter two, since A to Z stand for 10 to 35. With remainder 5, "B" (11) gives 5 * 100 + 11 =
    // 511, and 511 % 97 = 26. The remainder stays below 97, so the product cannot overflow.
    // Letters must be upper case, as the generated ones are.
    const auto restNachJederZiffer = [](const std::string& s) {
        unsigned rest = 0;
        const std::string umgestellt = s.substr(4) + s.substr(0, 4);
        for (char c : umgestellt)
            rest = c >= '0' && c <= '9' ? (rest * 10 + static_cast<unsigned>(c - '0')) % 97
                                        : (rest * 100 + static_cast<unsigned>(c - 'A' + 10)) % 97;
        return rest == 1;
    };
    const vemo::IBANPruefer pruefer;
    unsigned seed = 12345;
    // A small generator with a fixed seed, so a failure can be repeated with the same values. The
    // comma expression first stores the new seed, where unsigned overflow simply wraps, and then
    // returns 15 of its upper bits, a number from 0 to 32767.
    const auto zufall = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    int richtige = 0;
    for (int i = 0; i < 20000; ++i) {
        // Germany (digits only) and Great Britain and Malta (letters and digits mixed).
        const char* const laender[] = {"DE", "GB", "MT"};
        // The countries take turns, so each gets about a third of the 20000 passes. The branches
        // below build the BBAN in the form of its country, as otherwise the checker would stop at
        // the format and not reach the check digits.
        const std::string land = laender[i % 3];
        std::string bban;
        if (land == "DE") {
            for (int j = 0; j < 18; ++j) bban += static_cast<char>('0' + zufall() % 10);
        } else if (land == "GB") {
            for (int j = 0; j < 4; ++j) bban += static_cast<char>('A' + zufall() % 26);
            for (int j = 0; j < 14; ++j) bban += static_cast<char>('0' + zufall() % 10);
        } else {
            for (int j = 0; j < 4; ++j) bban += static_cast<char>('A' + zufall() % 26);
            for (int j = 0; j < 5; ++j) bban += static_cast<char>('0' + zufall() % 10);
            // The last 18 places of a Maltese BBAN may hold letters or digits. A letter at every
            // third place gives 6 letters and 12 digits, so both steps of the remainder
            // calculation alternate.
            for (int j = 0; j < 18; ++j)
                bban += static_cast<char>(j % 3 == 0 ? 'A' + zufall() % 26 : '0' + zufall() % 10);
        }
        // Drawn from 0 to 99 and thus also outside 02 to 98, which the checker accepts when the
        // remainder is right.
        const unsigned pz = zufall() % 100;
        // Tens and units are appended separately so that a leading zero is kept: 7 becomes "07".
        const std::string s = land + static_cast<char>('0' + pz / 10) + static_cast<char>('0' + pz % 10) + bban;
        const bool richtig = restNachJederZiffer(s);
        richtige += richtig ? 1 : 0;
        // Form, country and format are right by construction, which leaves two possible answers.
        // The message holds the IBAN itself, so a mismatch can be looked at on its own.
        ASSERT_EQ(pruefer.istGueltig(s), richtig ? vemo::kPruefungOk : vemo::kIbanPruefziffer) << s;
    }
    // About 20000 / 97, or some 206, are to be expected. Without this lower limit the loop could
    // pass without having tested the accepting side at all.
    EXPECT_GT(richtige, 100);  // right check digits drawn too, about one in a hundred
}

}  // namespace
