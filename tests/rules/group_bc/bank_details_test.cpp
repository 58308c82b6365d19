/*
 * Runs tarvix::checkBankverbindung on table rows and compares the reports, their order and the
 * error flag with what each row expects. One TEST_P fills a fresh TestFall from the row, runs the
 * check and turns every report into a Bericht, so that two plain lists can be compared. The tables
 * cover the account pair, the IBAN pair, both pairs together and the position of the fields. Their
 * expectations are put together from the named Bericht constants, which must stay above the tables
 * because objects in one file are initialized from top to bottom.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rules/group_bc/bank_details.h"
#include "rules/group_bc/iban_test_data.h"
#include "support/test_case.h"

namespace {

using testhilfe::TestFall;

constexpr const char* KNR = "3200902";
constexpr const char* BLZ = "3200903";
constexpr const char* IBAN = "3201001";
constexpr const char* BIC = "3201002";
// Due as soon as bank details are present: without it 30613 is reported last. On its own it sets
// off nothing, filled or empty.
constexpr const char* DATEN = "3200901";

const std::string kIban = testhilfe::iban("DE", "370400440532013000");
const std::string kBic = "COBADEFFXXX";

// The unnamed namespace keeps this type apart from the Feld of the group B test, which has other
// members.
struct Feld {
    const char* kennung;
    std::string wert;
    long index = 1;
    long lfdNr = 1;
};

// One report of the check: error number, the one key and the rule name.
struct Bericht {
    long fehler;
    std::string feld;
    std::string regel;
    // The rule name is compared too, so a right number under a wrong name fails the row.
    bool operator==(const Bericht& o) const { return fehler == o.fehler && feld == o.feld && regel == o.regel; }
};

// GoogleTest finds this operator through the namespace of Bericht and prints failed lists with it
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Bericht& b) {
    return os << b.fehler << " " << b.feld << " " << b.regel;
}

struct BankFall {
    const char* name;
    std::vector<Feld> felder;
    std::vector<Bericht> erwartet;
};

const Bericht kKnrZeichen{30601, KNR, "USt_KNR_Eingabe"};
const Bericht kKnrOhneZiffer{30602, KNR, "USt_KNR_Eingabe_min_1_Zeichen"};
const Bericht kBlz{30603, BLZ, "USt_BLZ_Eingabe"};
const Bericht kIbanFormal{30604, IBAN, "USt_IBAN_Formal"};
const Bericht kIbanLand{30605, IBAN, "USt_IBAN_Laendercode"};
const Bericht kIbanFormat{30606, IBAN, "USt_IBAN_Landesformat"};
const Bericht kIbanPruefziffer{30607, IBAN, "USt_IBAN_Pruefzimmer"};
const Bericht kBicFormal{30608, BIC, "USt_BIC_Formal"};
const Bericht kBicLand{30609, BIC, "USt_BIC_Laendercode"};
// One report for each of the four keys, due even when just one field of each pair is filled, and
// also when all four values are valid.
const std::vector<Bericht> kBeideArten = {{30610, KNR, "USt_Bankverbindung_KNR_BLZ"},
                                          {30610, BLZ, "USt_Bankverbindung_KNR_BLZ"},
                                          {30610, IBAN, "USt_Bankverbindung_KNR_BLZ"},
                                          {30610, BIC, "USt_Bankverbindung_KNR_BLZ"}};
const std::vector<Bericht> kKontoPaarHalb = {{30611, KNR, "USt_KNR_BLZ"}, {30611, BLZ, "USt_KNR_BLZ"}};
const std::vector<Bericht> kIbanPaarHalb = {{30612, IBAN, "USt_IBAN_BIC"}, {30612, BIC, "USt_IBAN_BIC"}};
const Bericht kOhneDaten{30613, DATEN, "USt_Bankverbindungsdaten"};

// Joins the parts in the order of the check's steps; a single report is braced into a list of one.
// KontoUndIbanOhneBlzBicOhne3200901 joins 4, 2, 2 and 1 reports and so expects 9.
std::vector<Bericht> folge(std::initializer_list<std::vector<Bericht>> teile) {
    std::vector<Bericht> alle;
    for (const auto& t : teile) alle.insert(alle.end(), t.begin(), t.end());
    return alle;
}

class BankverbindungTest : public ::testing::TestWithParam<BankFall> {};

TEST_P(BankverbindungTest, Meldungen) {
    TestFall f(2009);
    for (const Feld& x : GetParam().felder) f.feld(x.kennung, x.wert, x.index, x.lfdNr);
    tarvix::checkBankverbindung(f.fall, f.ergebnis, f.fehlerFlag);

    std::vector<Bericht> ist;
    for (const auto& m : f.ergebnis.getMeldungen()) {
        // Stops the test before felder[0] could be read from an empty list.
        ASSERT_EQ(m.felder.size(), 1u);
        ist.push_back({m.fehler, m.felder[0], m.regel});
        EXPECT_EQ(m.regelNummer, 0);
        EXPECT_EQ(m.index, 1);
        EXPECT_EQ(m.lfdNr, 1);
    }
    EXPECT_EQ(ist, GetParam().erwartet);
    // The flag is no counter: the ten reports of AlleSchritte still leave it at 1.
    EXPECT_EQ(f.fehlerFlag, GetParam().erwartet.empty() ? 0 : 1);
}

// Blanks, hyphens and dots may stand in 3200902, letters and commas may not. A missing digit is a
// separate finding, so "abc" expects 30601 and 30602 but "---" only 30602. 3200903 must be eight
// digits: "3704 044" has eight characters and still fails.
const std::vector<BankFall> kKontoFaelle = {
    {"KontoGueltig", {{KNR, "12 345-6.7"}, {BLZ, "37040044"}, {DATEN, "1"}}, {}},
    {"KontoMitBuchstabe", {{KNR, "12345A7"}, {BLZ, "37040044"}, {DATEN, "1"}}, {kKnrZeichen}},
    {"KontoNurBindestriche", {{KNR, "---"}, {BLZ, "37040044"}, {DATEN, "1"}}, {kKnrOhneZiffer}},
    {"KontoNurBuchstaben", {{KNR, "abc"}, {BLZ, "37040044"}, {DATEN, "1"}}, {kKnrZeichen, kKnrOhneZiffer}},
    {"KontoLeer", {{KNR, ""}, {BLZ, "37040044"}, {DATEN, "1"}}, {kKnrOhneZiffer}},
    {"KontoMitKomma", {{KNR, "123,4"}, {BLZ, "37040044"}, {DATEN, "1"}}, {kKnrZeichen}},
    {"BlzSiebenZiffern", {{KNR, "1234567"}, {BLZ, "3704004"}, {DATEN, "1"}}, {kBlz}},
    {"BlzNeunZiffern", {{KNR, "1234567"}, {BLZ, "370400440"}, {DATEN, "1"}}, {kBlz}},
    {"BlzMitBlank", {{KNR, "1234567"}, {BLZ, "3704 044"}, {DATEN, "1"}}, {kBlz}},
    {"BlzMitBuchstabe", {{KNR, "1234567"}, {BLZ, "3704004A"}, {DATEN, "1"}}, {kBlz}},
    {"BlzLeer", {{KNR, "1234567"}, {BLZ, ""}, {DATEN, "1"}}, {kBlz}},
    // present with empty values, they still count as filled for the pair and for 3200901
    {"KontoUndBlzLeerOhne3200901", {{KNR, ""}, {BLZ, ""}}, {kKnrOhneZiffer, kBlz, kOhneDaten}},
};

// Each bad IBAN or BIC here expects one report. "DE89" is also too short for a German IBAN, yet
// only 30604 is due; with 17 digits after the check digits instead of 18 it is 30606.
const std::vector<BankFall> kIbanBicFaelle = {
    {"IbanUndBicGueltig", {{IBAN, kIban}, {BIC, kBic}, {DATEN, "1"}}, {}},
    {"IbanFormal", {{IBAN, "DE89"}, {BIC, kBic}, {DATEN, "1"}}, {kIbanFormal}},
    {"IbanLeer", {{IBAN, ""}, {BIC, kBic}, {DATEN, "1"}}, {kIbanFormal}},
    {"IbanLaendercode", {{IBAN, testhilfe::iban("QQ", "370400440532013000")}, {BIC, kBic}, {DATEN, "1"}}, {kIbanLand}},
    {"IbanLandesformat",
     {{IBAN, testhilfe::iban("DE", "37040044053201300")}, {BIC, kBic}, {DATEN, "1"}},
     {kIbanFormat}},
    {"IbanPruefziffer",
     {{IBAN, testhilfe::falscheIban("DE", "370400440532013000")}, {BIC, kBic}, {DATEN, "1"}},
     {kIbanPruefziffer}},
    {"BicFormal", {{IBAN, kIban}, {BIC, "COBADEF"}, {DATEN, "1"}}, {kBicFormal}},
    {"BicLaendercode", {{IBAN, kIban}, {BIC, "COBAUKFF"}, {DATEN, "1"}}, {kBicLand}},
};

// Pairs are judged by presence, not validity: "COBA-DEFF" gets 30608, still counts as half a pair
// for 30612 and still calls for 3200901.
const std::vector<BankFall> kPaarFaelle = {
    {"KontoUndIbanOhneBlzBicOhne3200901",
     {{KNR, "1234567"}, {IBAN, kIban}},
     folge({kBeideArten, kKontoPaarHalb, kIbanPaarHalb, {kOhneDaten}})},
    {"AlleVierGueltigMit3200901",
     {{KNR, "1234567"}, {BLZ, "37040044"}, {IBAN, kIban}, {BIC, kBic}, {DATEN, "1"}},
     kBeideArten},
    {"NurBicFormalFalschOhne3200901", {{BIC, "COBA-DEFF"}}, folge({{kBicFormal}, kIbanPaarHalb, {kOhneDaten}})},
    {"NurBicGueltigMit3200901", {{BIC, kBic}, {DATEN, "1"}}, kIbanPaarHalb},
    {"NurBlzMit3200901", {{BLZ, "37040044"}, {DATEN, "1"}}, kKontoPaarHalb},
    {"KeineAngabenOhne3200901", {}, {}},
    {"Nur3200901", {{DATEN, "1"}}, {}},
    {"Nur3200901Leer", {{DATEN, ""}}, {}},
    // every step runs whatever the earlier ones found, in the order of the steps
    {"AlleSchritte",
     {{KNR, "abc"}, {BLZ, "1"}, {IBAN, testhilfe::falscheIban("GB", "NWBK60161331926819")}, {BIC, "COBAXXFF"}},
     folge({{kKnrZeichen, kKnrOhneZiffer, kBlz, kIbanPruefziffer, kBicLand}, kBeideArten, {kOhneDaten}})},
};

// Every read addresses running number 1 and index 1; fields elsewhere are not bank details.
const std::vector<BankFall> kAdressFaelle = {
    {"3200901NurAnAndererStelle", {{KNR, "1234567"}, {BLZ, "37040044"}, {DATEN, "1", 2, 3}}, {kOhneDaten}},
    {"KontoAnAndererStelle", {{KNR, "abc", 2, 3}, {BLZ, "x", 3, 2}}, {}},
    {"IbanAnAndererStelle", {{IBAN, "DE89", 2, 3}, {BIC, kBic}, {DATEN, "1"}}, kIbanPaarHalb},
};

// GoogleTest allows only letters, digits and underscores in these names, and each must be unique
// within its instantiation.
auto name = [](const auto& i) { return std::string(i.param.name); };
INSTANTIATE_TEST_SUITE_P(Konto, BankverbindungTest, ::testing::ValuesIn(kKontoFaelle), name);
INSTANTIATE_TEST_SUITE_P(IbanBic, BankverbindungTest, ::testing::ValuesIn(kIbanBicFaelle), name);
INSTANTIATE_TEST_SUITE_P(Paare, BankverbindungTest, ::testing::ValuesIn(kPaarFaelle), name);
// In IbanAnAndererStelle the "DE89" at index 2 is neither checked nor counted, so the BIC stands
// alone and 30612 is due.
INSTANTIATE_TEST_SUITE_P(Adresse, BankverbindungTest, ::testing::ValuesIn(kAdressFaelle), name);

TEST(BankverbindungFlagTest, WirdNieZurueckgesetzt) {
    TestFall f(2009);
    f.feld(KNR, "1234567").feld(BLZ, "37040044").feld(DATEN, "1");
    // Set beforehand, since a case without reports must leave an earlier error standing.
    f.fehlerFlag = 1;
    tarvix::checkBankverbindung(f.fall, f.ergebnis, f.fehlerFlag);
    EXPECT_TRUE(f.ergebnis.getMeldungen().empty());
    EXPECT_EQ(f.fehlerFlag, 1);
}

}  // namespace
