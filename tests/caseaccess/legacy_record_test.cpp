/*
 * Checks the copying of a case into fixed-size character fields: transformiereSteuerFall fills the
 * DBEndsV record, erzeugeKennungsPuffer a buffer with three texts at fixed offsets. Texts too long
 * for a record field are cut to its room. Several tests first fill the record with 'x', so that a
 * missing terminator or an unwritten byte shows up in the comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "caseaccess/legacy_record.h"
#include "support/test_case.h"

namespace {

using testhilfe::TestFall;

TEST(SatzTest, OhneZeitpunkteStehenNullen) {
    TestFall f;
    tarvix::DBEndsV satz;
    std::memset(&satz, 'x', sizeof satz);
    tarvix::transformiereSteuerFall(f.fall, satz);
    // Times that were not set are written as zeros in full width, eight for the date and six for
    // the time, whereas bufaNr 0 becomes a single "0".
    EXPECT_STREQ(satz.datumA, "00000000");
    EXPECT_STREQ(satz.zeitA, "000000");
    EXPECT_STREQ(satz.datumB, "00000000");
    EXPECT_STREQ(satz.zeitB, "000000");
    EXPECT_STREQ(satz.satzKennung, "0005");
    EXPECT_STREQ(satz.jahr, "2009");
    EXPECT_STREQ(satz.unterfallart, "50");
    EXPECT_STREQ(satz.bufaNr, "0");
}

TEST(SatzTest, ZeitpunkteUndKopfdaten) {
    TestFall f;
    auto& k = f.fall.kopf();
    // One-digit parts are padded: 7 March becomes "0307" and 14:05:09 becomes "140509".
    k.zeitpunktA = vemo::Zeitpunkt{2009, 3, 7, 14, 5, 9};
    k.zeitpunktB = vemo::Zeitpunkt{2010, 12, 31, 23, 59, 58};
    k.bufaNummer = 2893;
    k.kennungsArt = "O";
    k.kopfNummer = "00200";
    k.datenLieferant = {"eins", "zwei", "drei", "vier"};
    tarvix::DBEndsV satz;
    tarvix::transformiereSteuerFall(f.fall, satz);
    EXPECT_STREQ(satz.datumA, "20090307");
    EXPECT_STREQ(satz.zeitA, "140509");
    EXPECT_STREQ(satz.datumB, "20101231");
    EXPECT_STREQ(satz.zeitB, "235958");
    EXPECT_STREQ(satz.bufaNr, "2893");
    EXPECT_STREQ(satz.kennungsArt, "O");
    EXPECT_STREQ(satz.kopfNummer, "00200");
    EXPECT_STREQ(satz.lieferantText1, "eins");
    EXPECT_STREQ(satz.lieferantText2, "zwei");
    EXPECT_STREQ(satz.lieferantText3, "drei");
    EXPECT_STREQ(satz.lieferantText4, "vier");
}

TEST(SatzTest, KopfTextCNimmtGenauFuenfBytes) {
    TestFall f;
    tarvix::DBEndsV satz;
    std::memset(&satz, 'x', sizeof satz);
    f.fall.kopf().kopfTextC = "abc";
    tarvix::transformiereSteuerFall(f.fall, satz);
    // kopfTextC has no terminator when full, so the test compares bytes; a string comparison would
    // run on into the next field. Shorter text is padded with zero bytes to five.
    EXPECT_EQ(std::memcmp(satz.kopfTextC, "abc\0\0", 5), 0);
    f.fall.kopf().kopfTextC = "abcdefg";
    tarvix::transformiereSteuerFall(f.fall, satz);
    EXPECT_EQ(std::memcmp(satz.kopfTextC, "abcde", 5), 0);
    // kopfTextB follows right behind, whole
    EXPECT_STREQ(satz.kopfTextB, "");
}

TEST(SatzTest, UeberlangeTexteWerdenAufIhrenRaumGekuerzt) {
    TestFall f;
    auto& k = f.fall.kopf();
    k.langText = std::string(5000, 'L');
    k.kopfTextD = std::string(400, 'D');
    k.kanal = "INTERNET-UND-MEHR";
    k.kopfTextE = "0123456789";
    f.fall.setzeFallkennungDirekt(vemo::Fallkennung(vemo::SteuerNummer("12345678901234567"), "123456789012345", "",
                                                    vemo::Unterfallart(50), f.zeitraum));
    tarvix::DBEndsV satz;
    tarvix::transformiereSteuerFall(f.fall, satz);
    // A cut text keeps one byte of its room for the terminator, so these 3003 characters take up
    // 3004 bytes.
    EXPECT_EQ(std::strlen(satz.langText), 3003u);
    EXPECT_EQ(std::strlen(satz.kopfTextD), 290u);
    EXPECT_STREQ(satz.kanal, "INTERNET-U");
    EXPECT_STREQ(satz.kopfTextE, "01234567");
    EXPECT_STREQ(satz.steuerNummer, "1234567890123");
    EXPECT_STREQ(satz.idNr1, "12345678901");
}

// Texts of every length from empty to beyond the room arrive whole (or cut to the room), each
// byte at its place, the terminator right behind, and the field before and after untouched.
TEST(SatzTest, TexteJederLaengeKommenGanzAn) {
    for (std::size_t n = 0; n <= 60; ++n) {
        std::string text;
        // Each block of 26 starts six letters further on: position 0 is 'A', 26 is 'G' and 52 is
        // 'M'. A text shifted by a whole alphabet would therefore be noticed.
        for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26 + (i / 26) * 6);
        TestFall f;
        f.fall.kopf().kopfTextA = text;  // room 51
        f.fall.kopf().kanal = text;      // room 11
        f.fall.kopf().kopfTextB = "B";   // just before the channel
        f.fall.kopf().kopfTextD = "D";   // just behind the channel
        tarvix::DBEndsV satz;
        std::memset(&satz, 'x', sizeof satz);
        tarvix::transformiereSteuerFall(f.fall, satz);
        // The room includes the terminator, so cutting starts at length 51 here and at 11 for the
        // channel. Building a string stops at the first zero byte, so a lost terminator would drag
        // in the bytes that follow.
        EXPECT_EQ(std::string(satz.kopfTextA), text.substr(0, 50)) << "length " << n;
        EXPECT_EQ(std::string(satz.kanal), text.substr(0, 10)) << "length " << n;
        EXPECT_STREQ(satz.kopfTextB, "B") << "length " << n;
        EXPECT_STREQ(satz.kopfTextD, "D") << "length " << n;
    }
}

TEST(KennungsPufferTest, DreiTexteAnIhrenStellen) {
    TestFall f;
    f.fall.setzeFallkennungDirekt(vemo::Fallkennung(vemo::SteuerNummer("2893081508152"), "12345678901", "109876543210",
                                                    vemo::Unterfallart(50), f.zeitraum));
    const tarvix::KennungsPuffer p = tarvix::erzeugeKennungsPuffer(f.fall);
    // Each text is followed by one zero byte: 13 + 1 puts the second at 14, 11 + 1 more puts the
    // third at 26, and its 12 characters end at 37, leaving 38 for the terminator.
    EXPECT_STREQ(p.get(), "2893081508152");
    EXPECT_STREQ(p.get() + 14, "12345678901");
    EXPECT_STREQ(p.get() + 26, "109876543210");
    EXPECT_EQ(p[38], '\0');
}

// Buffers freed earlier are handed out again: a new buffer holds only its own case's texts, with
// zero bytes after each, however long the texts of the buffers before it were, and each buffer
// alive at the same time is a buffer of its own.
TEST(KennungsPufferTest, FreigegebenePufferKommenLeerWieder) {
    TestFall lang;
    lang.fall.setzeFallkennungDirekt(vemo::Fallkennung(vemo::SteuerNummer("2893081508152"), "12345678901",
                                                       "109876543210", vemo::Unterfallart(50), lang.zeitraum));
    TestFall kurz;
    kurz.fall.setzeFallkennungDirekt(
        vemo::Fallkennung(vemo::SteuerNummer("12"), "3", "", vemo::Unterfallart(50), kurz.zeitraum));
    // Zero-filled first, since the whole buffer is compared: remains of a longer text would sit
    // behind the terminator of "12" or "3", where a string comparison does not look.
    char erwartet[tarvix::kKennungsPufferGroesse] = {};
    std::memcpy(erwartet, "12", 2);
    std::memcpy(erwartet + 14, "3", 1);

    for (int runde = 0; runde < 3; ++runde) {
        {
            // All three live until the block ends and are released before the short case asks for
            // its buffers; only in that order can memory that held the long texts come back.
            const tarvix::KennungsPuffer a = tarvix::erzeugeKennungsPuffer(lang.fall);
            const tarvix::KennungsPuffer b = tarvix::erzeugeKennungsPuffer(lang.fall);
            const tarvix::KennungsPuffer c = tarvix::erzeugeKennungsPuffer(lang.fall);
            EXPECT_NE(a.get(), b.get());
            EXPECT_NE(b.get(), c.get());
            EXPECT_NE(a.get(), c.get());
        }
        const tarvix::KennungsPuffer erster = tarvix::erzeugeKennungsPuffer(kurz.fall);
        const tarvix::KennungsPuffer zweiter = tarvix::erzeugeKennungsPuffer(kurz.fall);
        EXPECT_EQ(std::memcmp(erster.get(), erwartet, sizeof erwartet), 0) << "round " << runde;
        EXPECT_EQ(std::memcmp(zweiter.get(), erwartet, sizeof erwartet), 0) << "round " << runde;
    }
}

}  // namespace
