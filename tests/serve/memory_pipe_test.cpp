// The ring that carries a batch request's body from the thread reading it to the line reader:
// bytes across the ring's end in any sizes, a writer held while it is full, the reader closing
// it, and the wake-up descriptor readable exactly while something can be read.
#include <gtest/gtest.h>

#include <poll.h>

#include <random>
#include <string>
#include <thread>

#include "core/line_reader.h"
#include "serve/batch_run.h"

namespace {

using tarvix_serve::Speicherrohr;

bool lesbar(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

std::string zufallsText(std::size_t n, unsigned saat) {
    std::mt19937 zufall(saat);
    std::string t(n, '\0');
    for (char& c : t) c = static_cast<char>('a' + zufall() % 26);
    return t;
}

TEST(Speicherrohr, BytesInAnySizesAcrossTheEndInOrder) {
    const std::string text = zufallsText(40000, 1);
    for (const std::size_t groesse : {3u, 7u, 4096u, 1u << 20}) {
        SCOPED_TRACE(groesse);
        Speicherrohr rohr(groesse);
        std::thread schreiber([&] {
            std::mt19937 zufall(2);
            for (std::size_t ab = 0; ab < text.size();) {
                const std::size_t n = std::min<std::size_t>(text.size() - ab, 1 + zufall() % 9000);
                ASSERT_TRUE(rohr.schreibe(text.data() + ab, n));
                ab += n;
            }
            rohr.ende();
        });
        std::mt19937 zufall(3);
        std::string gelesen;
        char puffer[10000];
        for (std::size_t k; (k = rohr.lies(puffer, 1 + zufall() % sizeof puffer)) > 0;) gelesen.append(puffer, k);
        schreiber.join();
        EXPECT_EQ(gelesen, text);
        EXPECT_EQ(rohr.lies(puffer, sizeof puffer), 0u);  // the end stays the end
    }
}

TEST(Speicherrohr, LinesThroughTheLineReader) {
    const std::string text = "{\"a\":1}\r\n\n{\"b\":2}\n" + std::string(3000, 'x') + "\nohne Ende";
    Speicherrohr rohr(64);
    std::thread schreiber([&] {
        for (std::size_t ab = 0; ab < text.size(); ab += 5)
            ASSERT_TRUE(rohr.schreibe(text.data() + ab, std::min<std::size_t>(5, text.size() - ab)));
        rohr.ende();
    });
    tarvix_core::ZeilenLeser leser(rohr);
    std::vector<std::string> zeilen;
    for (std::string z; leser.naechste(z);) zeilen.push_back(z);
    schreiber.join();
    const std::vector<std::string> erwartet = {"{\"a\":1}", "", "{\"b\":2}", std::string(3000, 'x'), "ohne Ende"};
    EXPECT_EQ(zeilen, erwartet);
    EXPECT_EQ(leser.fehler(), 0);
}

TEST(Speicherrohr, WakeUpReadableExactlyWhileSomethingCanBeRead) {
    Speicherrohr rohr(8);
    const int fd = rohr.wartbareDatei();
    EXPECT_FALSE(lesbar(fd));
    EXPECT_FALSE(rohr.bereit());
    ASSERT_TRUE(rohr.schreibe("abc", 3));
    EXPECT_TRUE(lesbar(fd));
    EXPECT_TRUE(rohr.bereit());
    char puffer[8];
    EXPECT_EQ(rohr.lies(puffer, 2), 2u);
    EXPECT_TRUE(lesbar(fd));  // one byte is left
    EXPECT_EQ(rohr.lies(puffer, 8), 1u);
    EXPECT_FALSE(lesbar(fd));
    EXPECT_FALSE(rohr.bereit());
    rohr.ende();
    EXPECT_TRUE(lesbar(fd));
    EXPECT_TRUE(rohr.bereit());
    EXPECT_EQ(rohr.lies(puffer, 8), 0u);
    EXPECT_TRUE(lesbar(fd));  // the end can always be had
}

TEST(Speicherrohr, ClosingReleasesAWriterHeldByAFullRing) {
    Speicherrohr rohr(4);
    ASSERT_TRUE(rohr.schreibe("abcd", 4));
    bool ergebnis = true;
    std::thread schreiber([&] { ergebnis = rohr.schreibe("efgh", 4); });
    rohr.schliesse();
    schreiber.join();
    EXPECT_FALSE(ergebnis);
    EXPECT_FALSE(rohr.schreibe("x", 1));
}

}  // namespace
