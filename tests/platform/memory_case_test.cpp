#include <gtest/gtest.h>

#include "platform/case/memory_case.h"

namespace {

using vemo::FeldAdresse;
using vemo::SpeicherSteuerFall;

bool gesetzt(SpeicherSteuerFall& f, const char* k, long lfd, long idx) { return f.istFeldGesetzt(0, k, lfd, idx); }

TEST(SpeicherSteuerFallTest, SchluesselAllerArtenWerdenGefunden) {
    SpeicherSteuerFall f;
    f.setzeFeld("3006001", 2, 3, "500");
    f.setzeFeld("ABCDEFG", 1, 1, "sieben Buchstaben");
    f.setzeFeld("30060", 1, 1, "kurz");
    f.setzeFeld("3006002", 1, 2000000, "grosse laufende Nummer");
    EXPECT_TRUE(gesetzt(f, "3006001", 3, 2));
    EXPECT_FALSE(gesetzt(f, "3006001", 2, 3));  // running number before index
    EXPECT_TRUE(gesetzt(f, "ABCDEFG", 1, 1));
    EXPECT_TRUE(f.kannVorhandenSein("ABCDEFG"));
    EXPECT_TRUE(gesetzt(f, "30060", 1, 1));
    EXPECT_TRUE(gesetzt(f, "3006002", 2000000, 1));
    EXPECT_FALSE(gesetzt(f, "3006003", 1, 1));
    EXPECT_TRUE(f.existiertFeld("3006001", 3, 2));
    bool gefunden = false;
    EXPECT_EQ(f.getFeldWert(gefunden, "3006001", 3, 2), "500");
    EXPECT_TRUE(gefunden);
    EXPECT_EQ(f.getFeldWert(gefunden, "3006009", 1, 1), "");
    EXPECT_FALSE(gefunden);
    EXPECT_EQ(f.zaehleGefuellteFelder("3006001", -9, -1), 1u);
    f.entferneFeld("3006001", 2, 3);
    EXPECT_FALSE(gesetzt(f, "3006001", 3, 2));
}

TEST(SpeicherSteuerFallTest, ErneutGeschriebenesFeldBehaeltSeinenPlatz) {
    SpeicherSteuerFall f;
    f.setzeFeld("3006001", "1");
    f.setFeldWert(vemo::FeldSchluessel(0, "3006001", 1, 1), "2", true);
    f.setFeldWert(vemo::FeldSchluessel(0, "0100070", 1, 1), "neu", true);
    ASSERT_EQ(f.felder().size(), 2u);
    EXPECT_EQ(f.felder().at(FeldAdresse{"3006001", 1, 1}), "2");
    EXPECT_EQ(f.felder().begin()->first.feldkennung, "0100070");
    EXPECT_EQ(f.schreibvorgaenge().size(), 2u);
}

TEST(SpeicherSteuerFallTest, KopieHatEigeneFelderUndEigenenIterator) {
    auto original = std::make_unique<SpeicherSteuerFall>();
    original->setzeFeld("3006001", "1");
    original->setzeFeld("3009201", "2");
    SpeicherSteuerFall kopie(*original);
    SpeicherSteuerFall zugewiesen;
    zugewiesen.setzeFeld("3000601", "x");
    zugewiesen = *original;
    original.reset();
    for (SpeicherSteuerFall* f : {&kopie, &zugewiesen}) {
        EXPECT_TRUE(gesetzt(*f, "3006001", 1, 1));
        EXPECT_FALSE(gesetzt(*f, "3000601", 1, 1));
        vemo::FeldIterator* it = f->getFeldIterator();
        std::vector<std::string> werte;
        for (; it->hatAktuelles(); it->weiter()) werte.push_back(it->getWert());
        EXPECT_EQ(werte, (std::vector<std::string>{"1", "2"}));
        f->setzeFeld("3000601", "neu");
        EXPECT_TRUE(gesetzt(*f, "3000601", 1, 1));
    }
}

// The filter answers the absent Feldkennungen in every look-up; a field the plug-in writes enters
// it, so every look-up finds it at once.
TEST(SpeicherSteuerFallTest, FilterKenntJedesGeschriebeneFeld) {
    SpeicherSteuerFall f;
    f.setzeFeld("3006001", "1");
    EXPECT_TRUE(f.kannVorhandenSein("3006001"));
    EXPECT_FALSE(f.kannVorhandenSein("3009999"));
    EXPECT_FALSE(gesetzt(f, "3009999", 1, 1));
    f.setFeldWert(vemo::FeldSchluessel(0, "3009999", 1, 1), "neu", true);
    EXPECT_TRUE(f.kannVorhandenSein("3009999"));
    EXPECT_TRUE(gesetzt(f, "3009999", 1, 1));
    EXPECT_TRUE(f.istFeldVorhanden("3009999", 1, 1));
    EXPECT_TRUE(f.existiertFeld("3009999", 1, 1));
    bool gefunden = false;
    EXPECT_EQ(f.getFeldWert(gefunden, "3009999", 1, 1), "neu");
    EXPECT_EQ(f.zaehleGefuellteFelder("3009999", -9, -1), 1u);
}

}  // namespace
