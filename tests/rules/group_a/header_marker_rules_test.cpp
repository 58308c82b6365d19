// Rules A1 to A22 through the whole group: each row's case, its reports in order and the flag.
#include "tests/rules/group_a/group_a_helpers.h"

// The case tables below are laid out by hand, a row a line, as the written tables are.
// clang-format off

namespace gruppe_a_test {
namespace {

// Checks the rules A1 to A22 by running cases and comparing their reports, order included. A
// Szenario row gives a name, a year, the fields to fill, the reports due and, where needed, the
// switch for the basic statements, the header number and the case type. The TEST_P of the table's
// fixture hands each row to pruefeSzenario, so a new case is normally just a new row. One separate
// TEST looks at what the rows do not spell out: rule name, rule number, index and running number.
// The three keys below are shared by the A3 rows and that TEST, and their order counts in the
// comparison.
const std::vector<std::string> kNeuaufnahmeFelder = {"3000901", "3001101", "3001201"};

// Each table has its own fixture because INSTANTIATE_TEST_SUITE_P feeds its rows to every TEST_P
// of the suite it names. The prefix Tabelle may repeat below, since GoogleTest joins it to the
// fixture's name.
class GruppeAKopfNummer : public ::testing::TestWithParam<Szenario> {};
// The header number is compared after conversion: in 2005 "00200" and "200x" both read as 200 and
// pass, while "" and "abc" do not and expect 190020. A1A2_Beide fills 3002507 first but expects
// 3002506 first, so reports follow the order of the rules and not that of filling.
TEST_P(GruppeAKopfNummer, MeldetFelderOhneKopfNummer200) { pruefeSzenario(GetParam()); }

// A1, A2: 3002506 and 3002507 need the header number 200 in 2004 to 2008.
INSTANTIATE_TEST_SUITE_P(
    Tabelle, GruppeAKopfNummer,
    ::testing::Values(
        Szenario{"A1_2003", 2003, {{"3002506", "X"}}, {}},
        Szenario{"A1_2004", 2004, {{"3002506", "X"}}, {{190020, {"3002506"}}}},
        Szenario{"A1_2008_Kopf201", 2008, {{"3002506", "X"}}, {{190020, {"3002506"}}}, true, "201"},
        Szenario{"A1_2009", 2009, {{"3002506", "X"}}, {}},
        Szenario{"A1_Kopf200", 2005, {{"3002506", "X"}}, {}, true, "200"},
        Szenario{"A1_Kopf00200", 2005, {{"3002506", "X"}}, {}, true, "00200"},
        // The conversion reads the leading digits, as the host's string2Int does.
        Szenario{"A1_Kopf200MitRest", 2005, {{"3002506", "X"}}, {}, true, "200x"},
        Szenario{"A1_KopfLeer", 2005, {{"3002506", "X"}}, {{190020, {"3002506"}}}, true, ""},
        Szenario{"A1_KopfNichtNumerisch", 2005, {{"3002506", "X"}}, {{190020, {"3002506"}}}, true, "abc"},
        Szenario{"A1_FeldNichtGesetzt", 2005, {}, {}, true, "0"},
        Szenario{"A2_2003", 2003, {{"3002507", "X"}}, {}},
        Szenario{"A2_2004", 2004, {{"3002507", "X"}}, {{190020, {"3002507"}}}},
        Szenario{"A2_2008", 2008, {{"3002507", "X"}}, {{190020, {"3002507"}}}},
        Szenario{"A2_2009", 2009, {{"3002507", "X"}}, {}},
        Szenario{"A1A2_Beide", 2006, {{"3002507", "X"}, {"3002506", "X"}},
                 {{190020, {"3002506"}}, {190020, {"3002507"}}}}),
    szenarioName);

// The case type is compared as a whole text. In 2009 "o", "O " and "S" stay silent with no field
// filled, where "O" in 1999 reports the same empty case.
class GruppeANeuaufnahme : public ::testing::TestWithParam<Szenario> {};
// The count runs over the whole case, not per position: a second 3001201 at another index and
// running number makes it 2 and sets the rule off. A missing 3001101 and a doubled 3001201 both
// expect one report 190021 that names all three keys, the same as an empty case.
TEST_P(GruppeANeuaufnahme, VerlangtNameStrasseOrtJeEinmal) { pruefeSzenario(GetParam()); }

// A3: a case without tax number ("O") from 1999 gives each of 3000901, 3001101, 3001201 once.
INSTANTIATE_TEST_SUITE_P(
    Tabelle, GruppeANeuaufnahme,
    ::testing::Values(
        Szenario{"A3_1998_O_Leer", 1998, {}, {}, true, "00000", "O"},
        Szenario{"A3_1999_O_Leer", 1999, {}, {{190021, kNeuaufnahmeFelder}}, true, "00000", "O"},
        Szenario{"A3_2009_O_Vollstaendig", 2009, {{"3000901", "Ort"}, {"3001101", "Str"}, {"3001201", "Name"}}, {},
                 true, "00000", "O"},
        Szenario{"A3_2009_O_OhneStrasse", 2009, {{"3000901", "Ort"}, {"3001201", "Name"}},
                 {{190021, kNeuaufnahmeFelder}}, true, "00000", "O"},
        Szenario{"A3_2009_O_NameZweimal", 2009,
                 {{"3000901", "Ort"}, {"3001101", "Str"}, {"3001201", "Name"}, {"3001201", "Name2", 3, 2}},
                 {{190021, kNeuaufnahmeFelder}}, true, "00000", "O"},
        // The three fields filled at another index and running number count as well.
        Szenario{"A3_2009_O_AndererIndex", 2009,
                 {{"3000901", "Ort", 2, 3}, {"3001101", "Str", 2, 3}, {"3001201", "Name", 2, 3}}, {}, true, "00000",
                 "O"},
        Szenario{"A3_S_Leer", 2009, {}, {}, true, "00000", "S"},
        Szenario{"A3_KleinesO", 2009, {}, {}, true, "00000", "o"},
        Szenario{"A3_OMitLeerzeichen", 2009, {}, {}, true, "00000", "O "}),
    szenarioName);

// The suite needs a name of its own: GoogleTest does not let a plain TEST join a suite that
// belongs to another fixture class, here GruppeANeuaufnahme.
TEST(GruppeANeuaufnahmeMeldung, GehtUnterDemRegelnamenMitLaufenderNummerUndIndexEins) {
    TestFall f(2005);
    // Without the basic statements A18 and, from 2005, A19 would add 30070 and 10007, and the
    // count of two below would fail.
    fuelleGrundangaben(f);
    f.fall.kopf().kennungsArt = "O";
    f.feld("3000601", "2");  // A4, reported through the toolkit after A3
    laufeGruppeA(f);
    const auto& m = f.ergebnis.getMeldungen();
    // ASSERT stops the test here on a wrong count; with fewer than two reports m[0] or m[1] would
    // read past the end.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].fehler, 190021);
    EXPECT_EQ(m[0].regel, "Neuaufnahme");
    EXPECT_EQ(m[0].regelNummer, 0);
    EXPECT_EQ(m[0].felder, kNeuaufnahmeFelder);
    // A3 reports at index 1 and running number 1 although it counts its fields wherever they
    // stand.
    EXPECT_EQ(m[0].index, 1);
    EXPECT_EQ(m[0].lfdNr, 1);
    EXPECT_EQ(m[1].fehler, 30010);
    EXPECT_EQ(m[1].regel, "1");
    EXPECT_EQ(m[1].regelNummer, 1);
}

// Several error numbers share a field, each for its own years, so rows sit on both sides of each
// change. For 3008501 they are 30060 for 1999 to 2001, 30061 for 2002 and 2003, 30063 for 2004
// alone and 30062 from 2005, so they do not rise with the years.
class GruppeAKennzeichen : public ::testing::TestWithParam<Szenario> {};
// An unset field passes, but one set to an empty text is reported. The comparison is by text: "01"
// and " 1" would convert to 1 and still expect 30010. InTabellenfolge fills its fields from the
// last rule to the first and expects the reports the other way round: 30010, 30030, 30041, 30052.
TEST_P(GruppeAKennzeichen, LaesstNurDenTextEinsZu) { pruefeSzenario(GetParam()); }

// A4 to A17 at the ends of their years, and the texts that are not exactly "1".
INSTANTIATE_TEST_SUITE_P(
    Tabelle, GruppeAKennzeichen,
    ::testing::Values(
        Szenario{"A4_1998", 1998, {{"3000601", "2"}}, {{30010, {"3000601"}}}},
        Szenario{"A4_2009", 2009, {{"3000601", "2"}}, {{30010, {"3000601"}}}},
        Szenario{"A4_Eins", 2005, {{"3000601", "1"}}, {}},
        Szenario{"A4_NichtGesetzt", 2005, {}, {}},
        Szenario{"A4_Null_Eins", 2005, {{"3000601", "01"}}, {{30010, {"3000601"}}}},
        Szenario{"A4_Leerzeichen_Eins", 2005, {{"3000601", " 1"}}, {{30010, {"3000601"}}}},
        Szenario{"A4_Eins_Leerzeichen", 2005, {{"3000601", "1 "}}, {{30010, {"3000601"}}}},
        Szenario{"A4_LeererText", 2005, {{"3000601", ""}}, {{30010, {"3000601"}}}},
        Szenario{"A5_1998", 1998, {{"3000701", "2"}}, {}},
        Szenario{"A5_1999", 1999, {{"3000701", "2"}}, {{30020, {"3000701"}}}},
        Szenario{"A5_2001", 2001, {{"3000701", "2"}}, {{30020, {"3000701"}}}},
        Szenario{"A5_2002", 2002, {{"3000701", "2"}}, {}},
        Szenario{"A6_1998", 1998, {{"3001701", "X"}}, {{30030, {"3001701"}}}},
        Szenario{"A6_2009", 2009, {{"3001701", "X"}}, {{30030, {"3001701"}}}},
        Szenario{"A7_1998", 1998, {{"3007301", "0"}}, {}},
        Szenario{"A7_1999", 1999, {{"3007301", "0"}}, {{30040, {"3007301"}}}},
        Szenario{"A7_2001", 2001, {{"3007301", "0"}}, {{30040, {"3007301"}}}},
        Szenario{"A8_2002", 2002, {{"3007301", "0"}}, {{30041, {"3007301"}}}},
        Szenario{"A8_2005", 2005, {{"3007301", "0"}}, {{30041, {"3007301"}}}},
        Szenario{"A9_2006", 2006, {{"3007301", "0"}}, {{30042, {"3007301"}}}},
        Szenario{"A9_2009", 2009, {{"3007301", "0"}}, {{30042, {"3007301"}}}},
        Szenario{"A10_1998", 1998, {{"3007601", "0"}}, {}},
        Szenario{"A10_1999", 1999, {{"3007601", "0"}}, {{30050, {"3007601"}}}},
        Szenario{"A10_2001", 2001, {{"3007601", "0"}}, {{30050, {"3007601"}}}},
        Szenario{"A11_2002", 2002, {{"3007601", "0"}}, {{30051, {"3007601"}}}},
        Szenario{"A11_2004", 2004, {{"3007601", "0"}}, {{30051, {"3007601"}}}},
        Szenario{"A12_2005", 2005, {{"3007601", "0"}}, {{30052, {"3007601"}}}},
        Szenario{"A12_2009", 2009, {{"3007601", "0"}}, {{30052, {"3007601"}}}},
        Szenario{"A13_1998", 1998, {{"3008501", "2"}}, {}},
        Szenario{"A13_1999", 1999, {{"3008501", "2"}}, {{30060, {"3008501"}}}},
        Szenario{"A13_2001", 2001, {{"3008501", "2"}}, {{30060, {"3008501"}}}},
        Szenario{"A14_2002", 2002, {{"3008501", "2"}}, {{30061, {"3008501"}}}},
        Szenario{"A14_2003", 2003, {{"3008501", "2"}}, {{30061, {"3008501"}}}},
        Szenario{"A15_2004", 2004, {{"3008501", "2"}}, {{30063, {"3008501"}}}},
        Szenario{"A16_2005", 2005, {{"3008501", "2"}}, {{30062, {"3008501"}}}},
        Szenario{"A16_2009", 2009, {{"3008501", "2"}}, {{30062, {"3008501"}}}},
        Szenario{"A17_1998", 1998, {{"3008601", "2"}}, {}},
        Szenario{"A17_2004", 2004, {{"3008601", "2"}}, {}},
        Szenario{"A17_2005", 2005, {{"3008601", "2"}}, {{30065, {"3008601"}}}},
        Szenario{"A17_2009", 2009, {{"3008601", "2"}}, {{30065, {"3008601"}}}},
        // 2004 decides 3008501 alone; from 2005 3008601 is checked with it.
        Szenario{"A15A17_2004_Beide", 2004, {{"3008601", "2"}, {"3008501", "2"}}, {{30063, {"3008501"}}}},
        Szenario{"A16A17_2005_Beide", 2005, {{"3008601", "2"}, {"3008501", "2"}},
                 {{30062, {"3008501"}}, {30065, {"3008601"}}}},
        Szenario{"A4A6A8A12_InTabellenfolge", 2005,
                 {{"3007601", "2"}, {"3007301", "2"}, {"3001701", "2"}, {"3000601", "2"}},
                 {{30010, {"3000601"}}, {30030, {"3001701"}}, {30041, {"3007301"}}, {30052, {"3007601"}}}}),
    szenarioName);

// The rows pass false so that the case starts without the basic statements; with them in place A18
// and A19 would find nothing missing.
class GruppeAPflichtangaben : public ::testing::TestWithParam<Szenario> {};
// A18 asks only for the presence of 3011101, so an empty text is enough. From 2005 A19 and A20
// together demand exactly one of 3002601 and 3002701: neither gives 10007 once, both give 10008
// once per key. An empty case therefore expects 30070 alone in 2004, but 30070 and then 10007 in
// 2005.
TEST_P(GruppeAPflichtangaben, MeldetFehlendeUndDoppelteAngaben) { pruefeSzenario(GetParam()); }

// A18 to A20, on cases without the statements that the other tables fill in.
INSTANTIATE_TEST_SUITE_P(
    Tabelle, GruppeAPflichtangaben,
    ::testing::Values(
        Szenario{"A18_1998_Leer", 1998, {}, {{30070, kKeinFeld}}, false},
        Szenario{"A18_2004_Leer", 2004, {}, {{30070, kKeinFeld}}, false},
        Szenario{"A18_LeererText", 2004, {{"3011101", ""}}, {}, false},
        Szenario{"A18A19_2005_Leer", 2005, {}, {{30070, kKeinFeld}, {10007, kKeinFeld}}, false},
        Szenario{"A19_2004", 2004, {{"3011101", "0"}}, {}, false},
        Szenario{"A19_2009", 2009, {{"3011101", "0"}}, {{10007, kKeinFeld}}, false},
        Szenario{"A19_Nur3002701", 2005, {{"3011101", "0"}, {"3002701", "1"}}, {}, false},
        Szenario{"A19_Nur3002601", 2005, {{"3011101", "0"}, {"3002601", "1"}}, {}, false},
        Szenario{"A20_2004_Beide", 2004, {{"3011101", "0"}, {"3002601", "1"}, {"3002701", "1"}}, {}, false},
        Szenario{"A20_2005_Beide", 2005, {{"3011101", "0"}, {"3002701", "1"}, {"3002601", "1"}},
                 {{10008, {"3002601"}}, {10008, {"3002701"}}}, false},
        Szenario{"A20_2009_Beide", 2009, {{"3011101", "0"}, {"3002701", "1"}, {"3002601", "1"}},
                 {{10008, {"3002601"}}, {10008, {"3002701"}}}, false}),
    szenarioName);

// A21 needs both fields; A22 reports 3001501 when 3001401 is absent, whatever the text. Both are
// silent in 1998 and change their number after 2007, from 30080 to 30081 and from 30085 to 30086.
class GruppeAZeitraumDatum : public ::testing::TestWithParam<Szenario> {};
// A21 reports when the date's number is below that of the period's end. Positions count from 0:
// "01.01.16.06." gives "06" and "16", so 616, and "15.06." gives 615, which is reported. With the
// month first the numbers sort by calendar: 30.06. is 630 and comes before 01.07. with 701,
// whereas day-first numbers would be 3006 and 107. A period too short for the characters 9 and 10
// reads as 0, so ZeitraumKurz passes.
TEST_P(GruppeAZeitraumDatum, VergleichtMonatUndTag) { pruefeSzenario(GetParam()); }

// A21 and A22. 3001401 "TT.MM.TT.MM." gives the number from the characters 9, 10, 6, 7 (the end of
// the period), 3001501 "TT.MM." from 3, 4, 0, 1.
INSTANTIATE_TEST_SUITE_P(
    Tabelle, GruppeAZeitraumDatum,
    ::testing::Values(
        Szenario{"A21_Gleich", 2007, {{"3001401", "01.01.16.06."}, {"3001501", "16.06."}}, {}},
        Szenario{"A21_EinsKleiner_2007", 2007, {{"3001401", "01.01.16.06."}, {"3001501", "15.06."}},
                 {{30080, {"3001501"}}}},
        Szenario{"A21_EinsKleiner_2008", 2008, {{"3001401", "01.01.16.06."}, {"3001501", "15.06."}},
                 {{30081, {"3001501"}}}},
        Szenario{"A21_1998", 1998, {{"3001401", "01.01.16.06."}, {"3001501", "15.06."}}, {}},
        Szenario{"A21_1999", 1999, {{"3001401", "01.01.16.06."}, {"3001501", "15.06."}}, {{30080, {"3001501"}}}},
        Szenario{"A21_Groesser", 2009, {{"3001401", "01.01.16.06."}, {"3001501", "17.06."}}, {}},
        // "31.12." reads as 1231.
        Szenario{"A21_1231_Gleich", 2009, {{"3001401", "01.01.31.12."}, {"3001501", "31.12."}}, {}},
        Szenario{"A21_1231_Gegen1232", 2009, {{"3001401", "01.01.32.12."}, {"3001501", "31.12."}},
                 {{30081, {"3001501"}}}},
        Szenario{"A21_MonatVorTag", 2009, {{"3001401", "01.01.01.07."}, {"3001501", "30.06."}},
                 {{30081, {"3001501"}}}},
        // "16.0" has no character 4: the number ends there and is 0, not 16.
        Szenario{"A21_PositionAmEnde", 2009, {{"3001401", "01.01.10.00."}, {"3001501", "16.0"}},
                 {{30081, {"3001501"}}}},
        // "1" has no characters 3 and 4: they end the number as the end of the text does (0).
        Szenario{"A21_PositionHinterEnde", 2009, {{"3001401", "01.01.01.00."}, {"3001501", "1"}},
                 {{30081, {"3001501"}}}},
        Szenario{"A21_ZeitraumKurz", 2009, {{"3001401", "01.01.16"}, {"3001501", "16.06."}}, {}},
        Szenario{"A21_BeideLeer", 2009, {{"3001401", ""}, {"3001501", ""}}, {}},
        Szenario{"A21_DatumLeer", 2009, {{"3001401", "01.01.16.06."}, {"3001501", ""}}, {{30081, {"3001501"}}}},
        // " 05 ": leading blank skipped, digits up to the next blank.
        Szenario{"A21_Leerzeichen_Gleich", 2009, {{"3001401", "01.01.05.00."}, {"3001501", "5 . 0."}}, {}},
        Szenario{"A21_Leerzeichen_Kleiner", 2009, {{"3001401", "01.01.06.00."}, {"3001501", "5 . 0."}},
                 {{30081, {"3001501"}}}},
        // "-51 " is negative.
        Szenario{"A21_Vorzeichen", 2009, {{"3001401", "01.01.00.00."}, {"3001501", "1 .-5."}},
                 {{30081, {"3001501"}}}},
        Szenario{"A21_NurZeitraum", 2009, {{"3001401", "01.01.16.06."}}, {}},
        Szenario{"A22_1998", 1998, {{"3001501", "xyz"}}, {}},
        Szenario{"A22_1999", 1999, {{"3001501", "xyz"}}, {{30085, {"3001501"}}}},
        Szenario{"A22_2007", 2007, {{"3001501", "16.06."}}, {{30085, {"3001501"}}}},
        Szenario{"A22_2008", 2008, {{"3001501", ""}}, {{30086, {"3001501"}}}}),
    szenarioName);

}  // namespace
}  // namespace gruppe_a_test
// clang-format on
