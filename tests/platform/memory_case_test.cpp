/*
 * Checks that a SpeicherSteuerFall finds, counts, overwrites, removes, iterates and copies its
 * fields correctly, whatever the form of their address. Fields enter through setzeFeld or through
 * setFeldWert, which also logs the write, and are read back through the look-ups, the iterator and
 * felder(). The two randomised tests apply the same changes to a std::map keyed by FeldAdresse and
 * compare each answer with it. Their generators have fixed seeds, so a failing step comes back on
 * the next run. Storing calls take the index before the running number, look-ups take the running
 * number first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/case/memory_case.h"

namespace {

using vemo::FeldAdresse;
using vemo::SpeicherSteuerFall;

// Takes the running number before the index, in the order of istFeldGesetzt, so a field stored as
// index 2, number 3 is asked for with 3, 2.
bool gesetzt(SpeicherSteuerFall& f, const char* k, long lfd, long idx) { return f.istFeldGesetzt(0, k, lfd, idx); }

// Mixes seven-digit Feldkennungen with letters, a short one and a running number of 2000000, which
// is above the packed limit of 1048575. One case must hold them side by side, and each must be
// found by its own address.
TEST(SpeicherSteuerFallTest, SchluesselAllerArtenWerdenGefunden) {
    SpeicherSteuerFall f;
    f.setzeFeld("3006001", 2, 3, "500");
    f.setzeFeld("ABCDEFG", 1, 1, "sieben Buchstaben");
    f.setzeFeld("30060", 1, 1, "kurz");
    // Here 1 is the index and 2000000 the running number; the look-up further down passes them the
    // other way round.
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
    // gefunden is still true from the look-up before, so the false expected next proves that a
    // miss writes the flag and does not just leave it alone.
    EXPECT_EQ(f.getFeldWert(gefunden, "3006009", 1, 1), "");
    EXPECT_FALSE(gefunden);
    // -9 and -1 are not taken as a literal address: the only field of this Feldkennung lies at
    // index 2, number 3, and is still counted.
    EXPECT_EQ(f.zaehleGefuellteFelder("3006001", -9, -1), 1u);
    f.entferneFeld("3006001", 2, 3);
    EXPECT_FALSE(gesetzt(f, "3006001", 3, 2));
}

// Three writes go to two addresses, so the store ends with two fields, the second write having
// replaced the value of the first.
TEST(SpeicherSteuerFallTest, ErneutGeschriebenesFeldBehaeltSeinenPlatz) {
    SpeicherSteuerFall f;
    // The short form stores at index 1 and running number 1, the address the next write uses.
    f.setzeFeld("3006001", "1");
    f.setFeldWert(vemo::FeldSchluessel(0, "3006001", 1, 1), "2", true);
    f.setFeldWert(vemo::FeldSchluessel(0, "0100070", 1, 1), "neu", true);
    ASSERT_EQ(f.felder().size(), 2u);
    EXPECT_EQ(f.felder().at(FeldAdresse{"3006001", 1, 1}), "2");
    // The field written last comes first, because felder() is ordered by address and not by time
    // of writing.
    EXPECT_EQ(f.felder().begin()->first.feldkennung, "0100070");
    // Only the two setFeldWert calls are logged; the setzeFeld at the start leaves no entry.
    EXPECT_EQ(f.schreibvorgaenge().size(), 2u);
}

TEST(SpeicherSteuerFallTest, KopieHatEigeneFelderUndEigenenIterator) {
    auto original = std::make_unique<SpeicherSteuerFall>();
    original->setzeFeld("3006001", "1");
    original->setzeFeld("3009201", "2");
    SpeicherSteuerFall kopie(*original);
    SpeicherSteuerFall zugewiesen;
    // This field must vanish with the assignment. If it stayed, it would sort before 3006001 and
    // show up as a third value in the iteration below.
    zugewiesen.setzeFeld("3000601", "x");
    zugewiesen = *original;
    // The source is destroyed before the copies are read, so an iterator or index still pointing
    // into it would show here.
    original.reset();
    for (SpeicherSteuerFall* f : {&kopie, &zugewiesen}) {
        EXPECT_TRUE(gesetzt(*f, "3006001", 1, 1));
        EXPECT_FALSE(gesetzt(*f, "3000601", 1, 1));
        vemo::FeldIterator* it = f->getFeldIterator();
        std::vector<std::string> werte;
        for (; it->hatAktuelles(); it->weiter()) werte.push_back(it->getWert());
        EXPECT_EQ(werte, (std::vector<std::string>{"1", "2"}));
        // Writing after the iteration shows that the copy's own index takes new fields as well.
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
    // The same Feldkennung was just answered as absent, so an answer remembered from then must not
    // survive this write.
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

namespace {

// Every look-up answers as the store itself: fields of every kind of address (seven digits, seven
// other characters, a zero inside, shorter and longer texts, indexes and running numbers at the
// edges of the packed range and beyond) asked for in every operation, set or not.
TEST(SpeicherSteuerFallTest, NachschlagenWieImSpeicher) {
    // The characters '/' and ':' stand directly before '0' and after '9' in ASCII, so they catch a
    // digit test that is off by one at either end. The explicit length 7 keeps the text beyond its
    // zero character. The literals are split because an escape would otherwise swallow the digits
    // that follow it.
    const std::vector<std::string> kennungen = {"3006001",
                                                "0000000",
                                                "9999999",
                                                "3006002",
                                                "300600A",
                                                "/006001",
                                                ":006001",
                                                "300600:",
                                                "3006 01",
                                                "ABCDEFG",
                                                "300600",
                                                "30060011",
                                                std::string("300\0"
                                                            "001",
                                                            7),
                                                "",
                                                "0200003",
                                                "\x80\xFF"
                                                "12345"};
    // 1048575 is the largest number that can be packed and 1048576 the first that cannot; the
    // negative ones lie outside the packed range too.
    const std::vector<long> zahlen = {1, 0, 2, 12, -1, -9, (1L << 20) - 1, 1L << 20, 2000000, LONG_MIN};
    std::mt19937 zufall(20260214);
    SpeicherSteuerFall f;
    std::map<FeldAdresse, std::string> erwartet;
    // 16 Feldkennungen with 10 indexes and 10 running numbers give 1600 addresses. The 300 draws
    // set at most 300 of them, so the comparison below meets at least 1300 that are absent. An
    // address drawn twice keeps its later value in both stores.
    for (int i = 0; i < 300; ++i) {
        const std::string& k = kennungen[zufall() % kennungen.size()];
        const long index = zahlen[zufall() % zahlen.size()], lfdNr = zahlen[zufall() % zahlen.size()];
        const std::string wert = "w" + std::to_string(i);
        f.setzeFeld(k, index, lfdNr, wert);
        erwartet[FeldAdresse{k, index, lfdNr}] = wert;
    }
    for (const std::string& k : kennungen)
        for (long index : zahlen)
            for (long lfdNr : zahlen) {
                SCOPED_TRACE(k + " " + std::to_string(index) + " " + std::to_string(lfdNr));
                const auto it = erwartet.find(FeldAdresse{k, index, lfdNr});
                const bool da = it != erwartet.end();
                EXPECT_EQ(f.istFeldGesetzt(0, k, lfdNr, index), da);
                EXPECT_EQ(f.istFeldVorhanden(k, lfdNr, index), da);
                // existiertFeld gets a C string, which ends at the first zero character: the
                // Feldkennung with a zero inside would be asked for as "300".
                if (k.find('\0') == std::string::npos) {
                    EXPECT_EQ(f.existiertFeld(k.c_str(), lfdNr, index), da);
                }
                // Starts with the wrong answer, so the check passes only if getFeldWert sets the
                // flag in both the found and the absent case.
                bool gefunden = !da;
                EXPECT_EQ(f.getFeldWert(gefunden, k, lfdNr, index), da ? it->second : "");
                EXPECT_EQ(gefunden, da);
                // Negative numbers are left out because a count with them can cover more than one
                // address, as -9 and -1 do in the tests above.
                if (index >= 0 && lfdNr >= 0) {
                    EXPECT_EQ(f.zaehleGefuellteFelder(k, lfdNr, index), da ? 1u : 0u);
                }
            }
    // Seven digits of every value at every place: the packed number is the number the digits say.
    for (int i = 0; i < 20000; ++i) {
        char k[8];
        for (int j = 0; j < 7; ++j) k[j] = static_cast<char>('0' + zufall() % 10);
        k[7] = '\0';
        // A new case each round holds just this one field, so a hit for the altered Feldkennung
        // could only come from confusing the two.
        SpeicherSteuerFall g;
        g.setzeFeld(k, 3, 5, "x");
        ASSERT_TRUE(g.existiertFeld(k, 5, 3)) << k;
        char anders[8];
        std::memcpy(anders, k, 8);
        // Flipping the lowest bit swaps '0' with '1', '2' with '3' and so on up to '8' with '9',
        // so the result is still a digit and always differs from the original.
        anders[zufall() % 7] ^= 1;  // another digit at one place
        EXPECT_FALSE(g.existiertFeld(anders, 5, 3)) << k << " " << anders;
    }
}

}  // namespace

namespace {

// Look-ups between writes, removals and assignments answer as the store: a field found a moment
// ago and then removed, moved by a growing index or replaced by an assigned case is not found
// where it was.
TEST(SpeicherSteuerFallTest, NachschlagenZwischenAenderungen) {
    std::mt19937 zufall(2512);
    SpeicherSteuerFall f;
    std::map<FeldAdresse, std::string> erwartet;
    // Captures the generator by reference, so its draws belong to the one sequence that also picks
    // the steps. 17 becomes "3000017": seven digits, which with the closing zero fill the eight
    // characters exactly.
    const auto kennung = [&zufall]() {
        char k[8];
        std::snprintf(k, sizeof k, "30%05u", static_cast<unsigned>(zufall() % 40));
        return std::string(k);
    };
    for (int schritt = 0; schritt < 20000; ++schritt) {
        const std::string k = kennung();
        // Two indexes and two running numbers for 40 Feldkennungen make just 160 addresses, so the
        // steps keep hitting fields that were written, removed or looked up shortly before.
        const long index = 1 + static_cast<long>(zufall() % 2), lfdNr = 1 + static_cast<long>(zufall() % 2);
        const FeldAdresse a{k, index, lfdNr};
        switch (zufall() % 8) {
            case 0:
                f.setzeFeld(k, index, lfdNr, "s" + std::to_string(schritt));
                erwartet[a] = "s" + std::to_string(schritt);
                break;
            case 1:
                f.setFeldWert(vemo::FeldSchluessel(0, k, static_cast<int>(index), static_cast<int>(lfdNr)),
                              "w" + std::to_string(schritt), true);
                erwartet[a] = "w" + std::to_string(schritt);
                break;
            case 2:
                // The address may well be absent; removing it must then change nothing, just as
                // erase does in the map.
                f.entferneFeld(k, index, lfdNr);
                erwartet.erase(a);
                break;
            case 3:
                // Happens in about one of 400 steps, some 50 times in the whole run, so the case
                // has time to fill up again between two assignments.
                if (zufall() % 50 == 0) {
                    SpeicherSteuerFall anders;
                    anders.setzeFeld(k, index, lfdNr, "anders");
                    // The assigned case dies at the end of this block, so f has to answer from its
                    // own fields afterwards.
                    f = anders;
                    erwartet = {{a, "anders"}};
                }
                break;
            // Four of the eight draws end here, so about half the steps are look-ups that fall
            // between changes.
            default: {
                const auto it = erwartet.find(a);
                bool gefunden = false;
                ASSERT_EQ(f.istFeldGesetzt(0, k, lfdNr, index), it != erwartet.end()) << schritt;
                ASSERT_EQ(f.getFeldWert(gefunden, k, lfdNr, index), it != erwartet.end() ? it->second : "") << schritt;
                ASSERT_EQ(f.existiertFeld(k.c_str(), lfdNr, index), it != erwartet.end()) << schritt;
            }
        }
    }
}

// The log keeps every write with the value it had then, in order, through a field written again
// with a longer, a shorter and an empty value, addresses the index does not cover and values past
// the log's first room; a copy and an assigned case carry it, and clearing it leaves the fields.
TEST(SpeicherSteuerFallTest, SchreibprotokollHaeltJedenWertSeinerZeit) {
    using Eintrag = std::pair<FeldAdresse, std::string>;
    const std::string lang(300, 'L');
    // Nine writes to five addresses. The index 1048576 is the first beyond the packed range, and
    // the two Feldkennungen without seven digits cannot be packed either.
    const std::vector<Eintrag> schreiben = {
        {{"3006001", 1, 1}, "12"},          {{"3006001", 1, 1}, "12,00"},
        {{"3006001", 1, 1}, "1"},           {{"3006001", 1, 1}, ""},
        {{"ABC", 2, 3}, "anders"},          {{"30060012345", 1, 1}, "lange Kennung"},
        {{"3009999", 1048576, 1}, "gross"}, {{"3009201", 4, 5}, lang},
        {{"3009201", 4, 5}, "kurz"},
    };
    SpeicherSteuerFall f;
    // Stored without a log entry, so the log must begin with "12" and not with this value.
    f.setzeFeld("3006001", "0012");
    for (const auto& [a, wert] : schreiben)
        f.setFeldWert(vemo::FeldSchluessel(0, a.feldkennung, static_cast<int>(a.index), static_cast<int>(a.lfdNr)),
                      wert, true);
    EXPECT_EQ(f.anzahlSchreibvorgaenge(), schreiben.size());
    EXPECT_EQ(f.schreibvorgaenge(), schreiben);
    // An empty value is a value: the field stays in the store and is not removed.
    EXPECT_EQ(f.felder().at(FeldAdresse{"3006001", 1, 1}), "");
    EXPECT_EQ(f.felder().at(FeldAdresse{"3009201", 4, 5}), "kurz");
    SpeicherSteuerFall kopie(f);
    SpeicherSteuerFall zugewiesen;
    // Gives the target a field and a log entry of its own, both of which the assignment has to
    // replace.
    zugewiesen.setFeldWert(vemo::FeldSchluessel(0, "3000601", 1, 1), "vorher", true);
    EXPECT_EQ(zugewiesen.schreibvorgaenge().size(), 1u);
    zugewiesen = f;
    f.schreibvorgaengeLeeren();
    EXPECT_TRUE(f.schreibvorgaenge().empty());
    EXPECT_EQ(f.anzahlSchreibvorgaenge(), 0u);
    // Clearing the log touches no field: the nine writes leave five addresses, 3006001 among them
    // from the start.
    EXPECT_EQ(f.felder().size(), 5u);
    // Both were made before the clearing and must own their entries, including the 300-character
    // value.
    EXPECT_EQ(kopie.schreibvorgaenge(), schreiben);
    EXPECT_EQ(zugewiesen.schreibvorgaenge(), schreiben);
    // The log starts again from empty, with no entry from before the clearing.
    f.setFeldWert(vemo::FeldSchluessel(0, "3006001", 1, 1), "neu", true);
    EXPECT_EQ(f.schreibvorgaenge(), (std::vector<Eintrag>{{{"3006001", 1, 1}, "neu"}}));
}

}  // namespace
