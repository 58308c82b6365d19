// User text on its way out: UTF-16 for a Windows console, the bytes unchanged for a file (also
// on Windows, where a redirected output must equal the Linux build's).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/vemoutil/console_output.h"

namespace {

// Each byte that cannot be decoded gives one U+FFFD, and decoding goes on with the next byte:
// \xE2\x82 gives two, and \xC4 before "rger" gives one with the letters kept.
TEST(KonsolenAusgabeTest, Utf8AlsUtf16) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } faelle[] = {
        {"leer", "", u""},
        {"Umlaute",
         "F\xC3\xA4lle \xC3\x9C"
         "berg\xC3\xA4nge \xC3\x9F",
         u"F\u00E4lle \u00DCberg\u00E4nge \u00DF"},
        {"DreiByte", "\xE2\x82\xAC", u"\u20AC"},
        {"VierByteAlsPaar", "a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z"},
        {"Latin1StattUtf8", "\xC4rger", u"\uFFFDrger"},
        {"ZuLang", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"Surrogat", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"Abgebrochen", "\xE2\x82", u"\uFFFD\uFFFD"},
        {"JenseitsDesBereichs", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"NullUndSteuerzeichen", std::string("\0\r\n\x1B", 4), std::u16string(u"\0\r\n\x1B", 4)},
    };
    for (const auto& f : faelle) EXPECT_EQ(vemo::utf8NachUtf16(f.utf8), f.utf16) << f.name;
}

TEST(KonsolenAusgabeTest, InEineDateiDieBytesWieSieSind) {
    // tmpfile opens in binary mode, so reading back translates no line ends.
    std::FILE* datei = std::tmpfile();
    ASSERT_NE(datei, nullptr);
    // The length of 23 is given because the text holds a zero byte, at which a plain literal would
    // end. The lone \xC4 is not valid UTF-8 and must still arrive unchanged.
    const std::string text = std::string("Teilbetr\xC3\xA4ge \xC4 \0 ende\r\n", 23);
    ASSERT_TRUE(vemo::schreibeUtf8(datei, "vorher "));
    ASSERT_TRUE(vemo::schreibeUtf8(datei, text));
    // A stream must be repositioned between writing and reading.
    std::rewind(datei);
    char puffer[64];
    const std::size_t n = std::fread(puffer, 1, sizeof puffer, datei);
    std::fclose(datei);
    EXPECT_EQ(std::string(puffer, n), "vorher " + text);
}

}  // namespace
