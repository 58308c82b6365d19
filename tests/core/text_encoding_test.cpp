/*
 * Tests the conversion between UTF-8 and Latin-1 and the preparation of text for messages. A table
 * of cases goes through utf8NachLatin1; an accepted text is sent back through latin1NachUtf8 and
 * must give the input again, a refused one must report its code point. Two further tests cover the
 * byte values 0x01 to 0xFF in one string, and the escaping and length limit of fuerMeldung.
 */
#include <gtest/gtest.h>

#include "core/text_encoding.h"

namespace {

using tarvix_core::fuerMeldung;
using tarvix_core::KodierungsFehler;
using tarvix_core::latin1NachUtf8;
using tarvix_core::utf8NachLatin1;

struct KodierFall {
    const char* name;
    std::string utf8;
    bool ok;
    std::string latin1;       // when ok
    unsigned long codepunkt;  // when not ok
};

class CliKodierungTest : public ::testing::TestWithParam<KodierFall> {};

TEST_P(CliKodierungTest, Utf8NachLatin1) {
    const KodierFall& f = GetParam();
    // The starting value shows whether a refusal really sets codepunkt: the Nullzeichen case
    // expects 0, which a zeroed variable would hold already.
    KodierungsFehler fehler{12345};
    const auto aus = utf8NachLatin1(f.utf8, fehler);
    ASSERT_EQ(aus.has_value(), f.ok);
    if (f.ok) {
        EXPECT_EQ(*aus, f.latin1);
        EXPECT_EQ(latin1NachUtf8(*aus), f.utf8) << "the way back gives the same UTF-8";
    } else {
        EXPECT_EQ(fehler.codepunkt, f.codepunkt);
    }
}

// 0x100 is the first code point that no longer fits into a byte: \xC4\x80 gives 4 * 64 + 0 = 256.
// Nullzeichen needs the length 3, since a string built from the bare literal would end after "a".
INSTANTIATE_TEST_SUITE_P(Faelle, CliKodierungTest,
                         ::testing::Values(KodierFall{"Leer", "", true, "", 0},
                                           KodierFall{"Ascii", "Hauptstr. 1", true, "Hauptstr. 1", 0},
                                           KodierFall{"Umlaute", "M\xC3\xBCller \xC3\x84\xC3\x96\xC3\x9C\xC3\x9F", true,
                                                      "M\xFCller \xC4\xD6\xDC\xDF", 0},
                                           KodierFall{"LetztesLatin1Zeichen", "\xC3\xBF", true, "\xFF", 0},
                                           KodierFall{"SteuerzeichenBleiben", "a\nb\x01", true, "a\nb\x01", 0},
                                           KodierFall{"ErstesZeichenDanach", "a\xC4\x80", false, "", 0x100},
                                           KodierFall{"Euro", "5 \xE2\x82\xAC", false, "", 0x20AC},
                                           KodierFall{"VierBytes", "\xF0\x9F\x98\x80", false, "", 0x1F600},
                                           KodierFall{"Nullzeichen", std::string("a\0b", 3), false, "", 0},
                                           KodierFall{"UngueltigesByte", "a\xFF", false, "", 0xFFFD},
                                           KodierFall{"AbgeschnitteneFolge", "\xC3", false, "", 0xFFFD},
                                           KodierFall{"UeberlangeForm", "\xC0\xAF", false, "", 0xFFFD}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliKodierung, JedesLatin1ByteKommtUnveraendertZurueck) {
    std::string alle;
    // Starts at 1 because the conversion refuses NUL. The counter is an int: one byte could not go
    // past 0xFF to end the loop.
    for (int b = 1; b <= 0xFF; ++b) alle += static_cast<char>(b);
    KodierungsFehler f{};
    const auto zurueck = utf8NachLatin1(latin1NachUtf8(alle), f);
    ASSERT_TRUE(zurueck.has_value());
    EXPECT_EQ(*zurueck, alle);
}

TEST(CliKodierung, MeldungstextBleibtEineLesbareZeile) {
    const struct {
        const char* name;
        std::string ein;
        std::size_t hoechstens;
        std::string aus;
    } faelle[] = {
        {"Zeilenende", "a\nb", 80, "a\\nb"},
        {"Tabulator", "a\tb", 80, "a\\tb"},
        {"Steuerzeichen", std::string("a\0\x1B", 3), 80, "a\\x00\\x1B"},
        {"UngueltigesUtf8",
         "a\xFF"
         "b",
         80,
         "a\xEF\xBF\xBD"
         "b"},
        {"UmlautZaehltEinmal", "\xC3\xA4\xC3\xB6x", 2, "\xC3\xA4\xC3\xB6..."},
        {"Kurz", "abc", 3, "abc"},
    };
    // The limit counts characters, not bytes, and the dots come on top of it: with 2, both umlauts
    // stay (four bytes) and "..." replaces the x, while "abc" with 3 stays whole.
    for (const auto& f : faelle) EXPECT_EQ(fuerMeldung(f.ein, f.hoechstens), f.aus) << f.name;
}

}  // namespace
