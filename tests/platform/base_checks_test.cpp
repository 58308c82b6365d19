/*
 * Exercises the host's basic checks and containers: tax and office numbers, key lists, the result
 * collector, field metadata and key equality. In the number checks 0 means accepted and another
 * value refused. Several tests empty or delete objects and then make new ones, because storage is
 * reused and anything left from its earlier use would show in the later answers. The metadata
 * tests get their services from vemo::data::getUfaVzDatenService, and one of them compares the
 * answers with field-metadata.tsv, which it reads by itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/result_collector.h"
#include "host/vemobasis.h"
#include "platform/vemoutil/message_texts.h"

namespace {

// ISO 7064 MOD 11,10 check digit of ten digits.
int pruefziffer(const std::string& zehn) {
    // For 8609574271 the product runs 10, 5, 2, 4, 6, 2, 7, 2, 8, 10, 2, so the check digit is 11
    // - 2 = 9.
    int produkt = 10;
    for (char c : zehn) {
        int summe = (c - '0' + produkt) % 10;
        // Taking 0 as 10 keeps the product between 1 and 10; a product of 0 would stay in the
        // result as 11, which is no digit.
        if (summe == 0) summe = 10;
        produkt = (summe * 2) % 11;
    }
    const int p = 11 - produkt;
    return p == 10 ? 0 : p;
}

// Expects exactly ten digits. With the right check digit appended, a refusal in the test below
// must come from the pattern of the digits.
std::string mitPruefziffer(const std::string& zehn) { return zehn + std::to_string(pruefziffer(zehn)); }

TEST(SteuerIdTest, AufbauUndPruefziffer) {
    EXPECT_EQ(vemo::checkSteuerID(mitPruefziffer("8609574271"), "", nullptr), 0);  // 7 twice
    EXPECT_EQ(vemo::checkSteuerID(mitPruefziffer("1123456789"), "", nullptr), 0);  // 1 twice, neighbours
    EXPECT_EQ(vemo::checkSteuerID(mitPruefziffer("1121345678"), "", nullptr), 0);  // 1 three times, apart
    EXPECT_NE(vemo::checkSteuerID(mitPruefziffer("1112345678"), "", nullptr), 0);  // three neighbours
    EXPECT_NE(vemo::checkSteuerID(mitPruefziffer("4715823690"), "", nullptr), 0);  // no digit twice
    EXPECT_NE(vemo::checkSteuerID(mitPruefziffer("1122345678"), "", nullptr), 0);  // two digits twice
    EXPECT_NE(vemo::checkSteuerID(mitPruefziffer("1211131456"), "", nullptr), 0);  // one digit four times
    EXPECT_NE(vemo::checkSteuerID(mitPruefziffer("0860957427"), "", nullptr), 0);  // leading 0
    const std::string gut = mitPruefziffer("8609574271");
    std::string falsch = gut;
    // Adds one modulo 10, so the last place stays a digit but is never the right one: here 9
    // becomes 0.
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
    // The first digit alone does not decide: 1234 is refused though 1121 and 1010 pass, and 2093
    // though 2893 passes. The other entries have a wrong length or a letter.
    for (const char* schlecht : {"1234", "0893", "289", "28931", "", "28a3", "2093", "4293", "6123", "8123"})
        EXPECT_NE(vemo::Pruefe_BUFA_Nr(schlecht), 0) << schlecht;
}

TEST(SteuernummerTest, BundeseinheitlichesFormat) {
    // The calls need two buffers, but only the return value is checked here, not what the buffers
    // hold afterwards.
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
    // The semicolons cut this text into five pieces, three of them empty, which leaves two keys in
    // the order of the text.
    vemo::FeldSchluesselListe liste(";3000901;;3001101;");
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste.getSchluessel()[0], vemo::FeldSchluessel(0, "3000901", 1, 1));
    EXPECT_EQ(liste.getSchluessel()[1].getFeldkennung(), "3001101");
    EXPECT_EQ(vemo::FeldSchluesselListe("").size(), 0u);
    // A piece that is no number is kept as it stands. The temporary list lives until the end of
    // the statement, so the reference into it is still valid here.
    EXPECT_EQ(vemo::FeldSchluesselListe("???????").getSchluessel()[0].getFeldkennung(), "???????");
}

// Lists longer than a block of the key memory, and many lists alive at once, keep their keys.
TEST(SchluessellisteTest, LangeUndVieleListenBehaltenIhreSchluessel) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += (i > 0 ? ";" : "") + std::to_string(3000000 + i);
    // Held by pointer, so that erasing from the vector moves only the pointers and the remaining
    // lists stay at their addresses.
    std::vector<std::unique_ptr<vemo::FeldSchluesselListe>> listen;
    for (int n = 0; n < 100; ++n)
        listen.push_back(std::make_unique<vemo::FeldSchluesselListe>(n % 2 == 0 ? text : std::to_string(3100000 + n)));
    listen.erase(listen.begin() + 10, listen.begin() + 60);  // dropped lists lend their memory to the next
    for (int n = 0; n < 50; ++n) listen.push_back(std::make_unique<vemo::FeldSchluesselListe>("3009901;3010001"));
    ASSERT_EQ(listen.size(), 100u);
    for (std::size_t i = 0; i < listen.size(); ++i) {
        const auto& s = listen[i]->getSchluessel();
        // Maps a position back to the number the list was made with: 0 to 9 are unmoved, 10 to 49
        // hold the former 60 to 99, and from 50 on stand the new lists, marked -1. Position 11
        // gives 61, which is odd and so has the single key 3100061.
        const int n = i < 10 ? static_cast<int>(i) : i < 50 ? static_cast<int>(i) + 50 : -1;
        if (n < 0) {
            ASSERT_EQ(s.size(), 2u);
            EXPECT_EQ(s[1].getFeldkennung(), "3010001");
        } else if (n % 2 == 0) {
            ASSERT_EQ(s.size(), 20u) << i;
            EXPECT_EQ(s[19].getFeldkennung(), "3000019");
        } else {
            ASSERT_EQ(s.size(), 1u) << i;
            EXPECT_EQ(s[0].getFeldkennung(), std::to_string(3100000 + n));
        }
    }
}

// An emptied collector reuses its entries: the reports after it are only the new ones, each
// with exactly its own fields.
TEST(PruefErgebnisTest, GeleertHatNurDieNeuenMeldungen) {
    vemo::PruefErgebnisImpl e;
    e.meldeFehlerListe(vemo::RegelInfo(1L), vemo::FehlerInfo(30010L),
                       vemo::FeldSchluesselListe("3000901;3001101;3001201"), 0, 1, 1, "");
    e.meldeFehler(vemo::RegelInfo(std::string("Neuaufnahme")), vemo::FehlerInfo(190021L), 0, "3002506", -1, -1, "");
    e.leeren();
    EXPECT_EQ(e.getAnzahlMeldungen(), 0u);
    EXPECT_TRUE(e.getMeldungen().empty());
    // The new reports have fewer fields than the ones before them, one after three and none after
    // one, so a field left over from an earlier report would show.
    e.meldeFehlerListe(vemo::RegelInfo(std::string("USt_KNR_Eingabe")), vemo::FehlerInfo(30601L),
                       vemo::FeldSchluesselListe("3200902"), 0, -1, 2, "");
    e.meldeFehlerListe(vemo::RegelInfo(1L), vemo::FehlerInfo(30090L), vemo::FeldSchluesselListe(""), 0, 1, 1, "");
    ASSERT_EQ(e.getAnzahlMeldungen(), 2u);
    const auto& m = e.getMeldungen();
    EXPECT_EQ(m[0].fehler, 30601);
    EXPECT_EQ(m[0].regel, "USt_KNR_Eingabe");
    // A rule given by name has the number 0; the first report before the emptying had rule number
    // 1, which must not survive.
    EXPECT_EQ(m[0].regelNummer, 0);
    EXPECT_EQ(m[0].felder, std::vector<std::string>{"3200902"});
    EXPECT_EQ(m[0].lfdNr, -1);
    EXPECT_EQ(m[0].index, 2);
    EXPECT_EQ(m[1].fehler, 30090);
    // A rule given by number appears in regel as its decimal text. Its empty key list still makes
    // a report, just one without fields.
    EXPECT_EQ(m[1].regel, "1");
    EXPECT_TRUE(m[1].felder.empty());
}

// The metadata by the field's number: any index and running number, "X" for a field the data
// file does not name and for a Feldkennung that is no number.
TEST(FeldMetadatenTest, NachFeldnummer) {
    std::unique_ptr<vemo::data::VemoUfaVzDatenService> dienst(
        vemo::data::getUfaVzDatenService(vemo::Unterfallart(50), vemo::Veranlagungszeitraum(2005, "YYYY")));
    // 300600 and 30060010 differ from the known 3006001 only by a digit missing or added at the
    // end, so a look-up that ignored the length would be caught.
    const struct {
        vemo::FeldSchluessel schluessel;
        char format;
    } faelle[] = {{vemo::FeldSchluessel(0, "3006001", 1, 1), 'F'}, {vemo::FeldSchluessel(0, "3009901", 3, 7), 'F'},
                  {vemo::FeldSchluessel(0, "3000601", 1, 1), 'N'}, {vemo::FeldSchluessel(0, "3999999", 1, 1), 'X'},
                  {vemo::FeldSchluessel(0, "300600", 1, 1), 'X'},  {vemo::FeldSchluessel(0, "30060010", 1, 1), 'X'},
                  {vemo::FeldSchluessel(0, "ABCDEFG", 1, 1), 'X'}, {vemo::FeldSchluessel(0, "", 1, 1), 'X'}};
    for (const auto& f : faelle) {
        vemo::data::KennzahlMetaInformation info;
        // Set beforehand so that the check below proves the call writes the flag, even for an
        // unknown field, instead of leaving the old value.
        info.setNullenSchutz(true);
        dienst->getKennzahlMetaInformation(f.schluessel, info);
        EXPECT_EQ(info.getFeldFormat().getFormatZeichen(), f.format) << f.schluessel.getFeldkennung();
        EXPECT_FALSE(info.isNullenSchutz()) << f.schluessel.getFeldkennung();
    }
}

// Services are handed out and deleted by the caller, and their storage is recycled: services held
// at the same time are distinct objects, and one made from recycled storage answers as the first.
TEST(FeldMetadatenTest, DiensteNebeneinanderUndNacheinander) {
    const vemo::Unterfallart art(50);
    const vemo::Veranlagungszeitraum zeitraum(2005, "YYYY");
    const auto formatVon = [](vemo::data::VemoUfaVzDatenService& d, const char* k) {
        vemo::data::KennzahlMetaInformation info;
        d.getKennzahlMetaInformation(vemo::FeldSchluessel(0, k, 1, 1), info);
        return info.getFeldFormat().getFormatZeichen();
    };
    // The services still held are deleted at the end of each round, so later rounds can run on
    // storage that has been used before.
    for (int runde = 0; runde < 3; ++runde) {
        std::unique_ptr<vemo::data::VemoUfaVzDatenService> a(vemo::data::getUfaVzDatenService(art, zeitraum));
        std::unique_ptr<vemo::data::VemoUfaVzDatenService> b(vemo::data::getUfaVzDatenService(art, zeitraum));
        std::unique_ptr<vemo::data::VemoUfaVzDatenService> c(vemo::data::getUfaVzDatenService(art, zeitraum));
        ASSERT_NE(a.get(), b.get());
        ASSERT_NE(b.get(), c.get());
        ASSERT_NE(a.get(), c.get());
        EXPECT_EQ(formatVon(*a, "3006001"), 'F');
        b.reset();  // b's storage goes back and serves the next one
        std::unique_ptr<vemo::data::VemoUfaVzDatenService> d(vemo::data::getUfaVzDatenService(art, zeitraum));
        // Compared only with the services still alive; d may well have the address that b had.
        ASSERT_NE(d.get(), a.get());
        ASSERT_NE(d.get(), c.get());
        EXPECT_EQ(formatVon(*d, "3000601"), 'N');
        // Asked after b was deleted and d made, so damage to a neighbour by the reuse would show.
        EXPECT_EQ(formatVon(*c, "3999999"), 'X');
    }
}

// Every row of the data file, read here line by line, gives its format and zero protection; every
// other number of the form's range gives "X".
TEST(FeldMetadatenTest, JedeZeileDerDatei) {
    std::map<std::string, std::pair<char, bool>> zeilen;
    std::ifstream ein(vemo::datenOrdner() + "/field-metadata.tsv", std::ios::binary);
    for (std::string z; std::getline(ein, z);) {
        if (z.empty() || z[0] == '#') continue;
        std::istringstream spalten(z);
        std::string kennung, format, schutz;
        std::getline(spalten, kennung, '\t');
        std::getline(spalten, format, '\t');
        std::getline(spalten, schutz, '\t');
        // An empty format column makes at() throw and so fails the test. A missing third column
        // leaves schutz empty, which reads as no protection.
        zeilen[kennung] = {format.at(0), schutz == "1"};
    }
    // If the file could not be opened the map would be empty, and the loop below would expect X
    // everywhere without checking a single row.
    ASSERT_GT(zeilen.size(), 100u);
    std::unique_ptr<vemo::data::VemoUfaVzDatenService> dienst(
        vemo::data::getUfaVzDatenService(vemo::Unterfallart(50), vemo::Veranlagungszeitraum(2001, "YYYY")));
    // Goes one by one from 0 to 10, then in steps of 997 to 2990013, the first stop past 2990000,
    // then one by one to 3310000, and on in steps of 997.
    for (long n = 0; n <= 9999999; n += (n >= 2990000 && n < 3310000) || n < 10 ? 1 : 997) {
        char k[24];  // room for any long, though n keeps to seven digits
        // Padded with zeros to seven digits, 42 becomes 0000042, because the map and the service
        // are asked by text.
        std::snprintf(k, sizeof k, "%07ld", n);
        const auto it = zeilen.find(k);
        vemo::data::KennzahlMetaInformation info;
        dienst->getKennzahlMetaInformation(vemo::FeldSchluessel(0, k, 2, 3), info);
        // ASSERT stops at the first mismatch; with hundreds of thousands of numbers EXPECT could
        // flood the output.
        ASSERT_EQ(info.getFeldFormat().getFormatZeichen(), it == zeilen.end() ? 'X' : it->second.first) << k;
        ASSERT_EQ(info.isNullenSchutz(), it != zeilen.end() && it->second.second) << k;
    }
}

TEST(SchluesselTest, GleichheitLiestMinusEinsAlsNull) {
    EXPECT_EQ(vemo::FeldSchluessel(-1, "3000901", 2, 3), vemo::FeldSchluessel(0, "3000901", 2, 3));
    // The last two arguments count by position, so 2, 3 and 3, 2 are different keys. EXPECT_FALSE
    // with == tests the same operator as the line above, where EXPECT_NE would call !=.
    EXPECT_FALSE(vemo::FeldSchluessel(0, "3000901", 2, 3) == vemo::FeldSchluessel(0, "3000901", 3, 2));
    EXPECT_FALSE(vemo::FeldSchluessel(1, "3000901", 2, 3) == vemo::FeldSchluessel(0, "3000901", 2, 3));
}

}  // namespace
