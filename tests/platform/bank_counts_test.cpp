/*
 * Sets fields in an in-memory case and compares the answers of vemo::getAnzahl and vemo::getAlle,
 * for a list of keys at one position, with the expected counts. Each row of the table runs as a
 * test with a case of its own, so no field carries over to the next row. The position matters only
 * to the first count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/vemobasis.h"
#include "platform/case/memory_case.h"

namespace {

struct Feld {
    const char* kennung;
    const char* wert;
    long index;
    long lfdNr;
};

struct ZaehlFall {
    const char* name;
    std::vector<Feld> felder;
    // The running number comes first here, the index first in Feld: Index2LfdNr3 sets {2, 3} and
    // asks with 3, 2 for the same place, while Index2LfdNr3Vertauscht asks with 2, 3 and must
    // count 0.
    long lfdNr;
    long index;
    unsigned long anzahl;
};

class BankZaehlerTest : public ::testing::TestWithParam<ZaehlFall> {};

// The counts the bank-details check relies on: filled fields of the list at that running number
// and index (a present field with the empty value counts), and the size of the list.
TEST_P(BankZaehlerTest, AnzahlUndAlle) {
    vemo::SpeicherSteuerFall fall;
    for (const Feld& f : GetParam().felder) fall.setzeFeld(f.kennung, f.index, f.lfdNr, f.wert);
    const vemo::FeldSchluesselListe paar("3200902;3200903");
    const vemo::FeldSchluesselListe alle("3200902;3200903;3201001;3201002");
    EXPECT_EQ(vemo::getAnzahl(fall, paar, GetParam().lfdNr, GetParam().index), GetParam().anzahl);
    EXPECT_EQ(vemo::getAlle(fall, paar, GetParam().lfdNr, GetParam().index), 2u);
    EXPECT_EQ(vemo::getAlle(fall, alle, GetParam().lfdNr, GetParam().index), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Alle, BankZaehlerTest,
    ::testing::Values(ZaehlFall{"Keines", {}, 1, 1, 0}, ZaehlFall{"Eines", {{"3200903", "37040044", 1, 1}}, 1, 1, 1},
                      ZaehlFall{"Beide", {{"3200902", "1", 1, 1}, {"3200903", "2", 1, 1}}, 1, 1, 2},
                      ZaehlFall{"LeererWertZaehlt", {{"3200902", "", 1, 1}}, 1, 1, 1},
                      ZaehlFall{"FeldAusserhalbDerListe", {{"3201001", "x", 1, 1}}, 1, 1, 0},
                      ZaehlFall{"Index2LfdNr3", {{"3200902", "1", 2, 3}}, 3, 2, 1},
                      ZaehlFall{"Index2LfdNr3Vertauscht", {{"3200902", "1", 2, 3}}, 2, 3, 0},
                      ZaehlFall{"Index2LfdNr3BeiEins", {{"3200902", "1", 2, 3}}, 1, 1, 0}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
