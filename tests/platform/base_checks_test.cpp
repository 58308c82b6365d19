#include <gtest/gtest.h>

#include "host/vemobasis.h"

namespace {

// ISO 7064 MOD 11,10 check digit of ten digits.
int pruefziffer(const std::string& zehn) {
    int produkt = 10;
    for (char c : zehn) {
        int summe = (c - '0' + produkt) % 10;
        if (summe == 0) summe = 10;
        produkt = (summe * 2) % 11;
    }
    const int p = 11 - produkt;
    return p == 10 ? 0 : p;
}

std::string mitPruefziffer(const std::string& zehn) { return zehn + std::to_string(pruefziffer(zehn)); }

TEST(SteuerIdTest, AufbauUndPruefziffer) {
    EXPECT_EQ(vemo::checkSteuerID(mitPruefziffer("8609574271"), "", nullptr), 0);   // 7 twice
    EXPECT_EQ(vemo::checkSteuerID(mitPruefziffer("1123456789"), "", nullptr), 0);   // 1 twice, neighbours
    EXPECT_EQ(vemo::checkSteuerID(mitPruefziffer("1121345678"), "", nullptr), 0);   // 1 three times, apart
    EXPECT_NE(vemo::checkSteuerID(mitPruefziffer("1112345678"), "", nullptr), 0);   // three neighbours
    EXPECT_NE(vemo::checkSteuerID(mitPruefziffer("4715823690"), "", nullptr), 0);   // no digit twice
    EXPECT_NE(vemo::checkSteuerID(mitPruefziffer("1122345678"), "", nullptr), 0);   // two digits twice
    EXPECT_NE(vemo::checkSteuerID(mitPruefziffer("1211131456"), "", nullptr), 0);   // one digit four times
    EXPECT_NE(vemo::checkSteuerID(mitPruefziffer("0860957427"), "", nullptr), 0);   // leading 0
    const std::string gut = mitPruefziffer("8609574271");
    std::string falsch = gut;
    falsch[10] = static_cast<char>('0' + (gut[10] - '0' + 1) % 10);
    EXPECT_NE(vemo::checkSteuerID(falsch, "", nullptr), 0);
    EXPECT_NE(vemo::checkSteuerID(gut.substr(0, 10), "", nullptr), 0);
    EXPECT_NE(vemo::checkSteuerID(gut + "0", "", nullptr), 0);
    EXPECT_NE(vemo::checkSteuerID("8609574271a", "", nullptr), 0);
}

TEST(FinanzamtTest, VierStellenMitLaenderpraefix) {
    for (const char* gut : {"2893", "9181", "1121", "3048", "2475", "2202", "2613", "4079", "2324", "5133", "2722",
                            "1010", "3201", "3101", "2129", "4151"})
        EXPECT_EQ(vemo::Pruefe_BUFA_Nr(gut), 0) << gut;
    for (const char* schlecht : {"1234", "0893", "289", "28931", "", "28a3", "2093", "4293", "6123", "8123"})
        EXPECT_NE(vemo::Pruefe_BUFA_Nr(schlecht), 0) << schlecht;
}

TEST(SteuernummerTest, BundeseinheitlichesFormat) {
    char a[150], b[150];
    EXPECT_EQ(vemo::Pruefe_Steuernummer("2893081508152", a, b), 0);
    EXPECT_EQ(vemo::Pruefe_Steuernummer("5133081508159", a, b), 0);
    EXPECT_NE(vemo::Pruefe_Steuernummer("2893181508152", a, b), 0);  // fifth digit not 0
    EXPECT_NE(vemo::Pruefe_Steuernummer("1234081508152", a, b), 0);  // no state prefix
    EXPECT_NE(vemo::Pruefe_Steuernummer("289308150815", a, b), 0);
    EXPECT_NE(vemo::Pruefe_Steuernummer("28930815081520", a, b), 0);
    EXPECT_NE(vemo::Pruefe_Steuernummer("28930815O8152", a, b), 0);
}

TEST(SchluessellisteTest, EinSchluesselJeKennungLeereStueckeUebersprungen) {
    vemo::FeldSchluesselListe liste(";3000901;;3001101;");
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste.getSchluessel()[0], vemo::FeldSchluessel(0, "3000901", 1, 1));
    EXPECT_EQ(liste.getSchluessel()[1].getFeldkennung(), "3001101");
    EXPECT_EQ(vemo::FeldSchluesselListe("").size(), 0u);
    EXPECT_EQ(vemo::FeldSchluesselListe("???????").getSchluessel()[0].getFeldkennung(), "???????");
}

TEST(SchluesselTest, GleichheitLiestMinusEinsAlsNull) {
    EXPECT_EQ(vemo::FeldSchluessel(-1, "3000901", 2, 3), vemo::FeldSchluessel(0, "3000901", 2, 3));
    EXPECT_FALSE(vemo::FeldSchluessel(0, "3000901", 2, 3) == vemo::FeldSchluessel(0, "3000901", 3, 2));
    EXPECT_FALSE(vemo::FeldSchluessel(1, "3000901", 2, 3) == vemo::FeldSchluessel(0, "3000901", 2, 3));
}

}  // namespace
