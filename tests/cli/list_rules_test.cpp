// tarvix-check --list-rules as a user runs it: both formats, one year, the refusals, and every
// error number the golden cases report found in the catalogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_run.h"

namespace {

using clitest::Lauf;
using clitest::starte;
using clitest::zeilen;
using nlohmann::json;

// Entries that share a number fall together in the set, so count() on the result gives 0 or 1.
// at() throws on an entry without "fehler", which fails the calling test.
std::set<long> fehlerImKatalog(const json& katalog) {
    std::set<long> fehler;
    for (const auto& e : katalog) fehler.insert(e.at("fehler").get<long>());
    return fehler;
}

// Looks the numbers up in one direction only: a catalogue number that no golden case reports is
// accepted.
TEST(CliRegelListeTest, JsonHaeltJedeFehlernummerDerGoldenenFaelle) {
    const Lauf l = starte({"--list-rules", "--format", "json"});
    ASSERT_EQ(l.status, 0) << l.fehler;
    EXPECT_EQ(l.fehler, "");
    const json katalog = json::parse(l.aus);
    ASSERT_TRUE(katalog.is_array());
    // The text list in the next test has 164 lines, these 163 entries plus its heading, so both
    // counts change together.
    EXPECT_EQ(katalog.size(), 163u);
    const std::set<long> bekannt = fehlerImKatalog(katalog);

    std::size_t gesehen = 0;
    const std::filesystem::path golden = std::filesystem::path(TARVIX_QUELLEN) / "tests" / "golden";
    for (const auto& datei : std::filesystem::directory_iterator(golden)) {
        const std::string name = datei.path().filename().string();
        // The suffix is 15 characters long. The length test has to come first: for a shorter name
        // the subtraction would wrap around and compare would throw.
        if (name.size() < 15 || name.compare(name.size() - 15, 15, ".expected.jsonl") != 0) continue;
        for (const std::string& zeile : zeilen(clitest::liesDatei(datei.path().string()))) {
            if (zeile.empty()) continue;
            // A line without "meldungen" yields an empty array and adds nothing to gesehen.
            for (const auto& m : json::parse(zeile).value("meldungen", json::array())) {
                ++gesehen;
                EXPECT_EQ(bekannt.count(m.at("fehler").get<long>()), 1u) << name << ": " << m.dump();
            }
        }
    }
    // Keeps the test from passing when no file name matched and the loop compared nothing.
    EXPECT_GT(gesehen, 0u) << "the golden cases report errors";
}

TEST(CliRegelListeTest, TextUndEinJahr) {
    const Lauf text = starte({"--list-rules"});
    ASSERT_EQ(text.status, 0) << text.fehler;
    const std::vector<std::string> z = zeilen(text.aus);
    ASSERT_EQ(z.size(), 164u);
    EXPECT_EQ(z[0].rfind("Fehler  Regel", 0), 0u) << z[0];

    const Lauf jahr = starte({"--list-rules", "--format", "json", "--zeitraum", "1998"});
    ASSERT_EQ(jahr.status, 0) << jahr.fehler;
    const json katalog = json::parse(jahr.aus);
    EXPECT_FALSE(katalog.empty());
    for (const auto& e : katalog) {
        // "jahre" holds the first and the last year, both included, so the two checks together say
        // first <= 1998 <= last.
        EXPECT_LE(e["jahre"][0].get<int>(), 1998) << e.dump();
        EXPECT_GE(e["jahre"][1].get<int>(), 1998) << e.dump();
    }
    EXPECT_EQ(fehlerImKatalog(katalog).count(30090), 1u) << "A23 holds 1998";
    EXPECT_EQ(fehlerImKatalog(katalog).count(30091), 0u) << "A24 begins with 2006";
}

TEST(CliRegelListeTest, Ablehnungen) {
    struct Fall {
        std::vector<std::string> argumente;
        const char* meldungsteil;
    };
    const std::string fallDatei = std::string(TARVIX_QUELLEN) + "/examples/fehlerfrei.json";
    // Each refusal must leave standard output empty. fallDatei is an existing case file, so it is
    // the combination of arguments that is refused, not the file.
    for (const Fall& f : {Fall{{"--list-rules", "--zeitraum", "2010"}, "--zeitraum: must lie between 1998 and 2009"},
                          Fall{{"--list-rules", "--zeitraum", "zwei"}, "--zeitraum"},
                          Fall{{"--zeitraum", "2009", fallDatei}, "--zeitraum: is for --list-rules only"},
                          Fall{{"--list-rules", fallDatei}, "--list-rules: takes no case file"},
                          Fall{{"--list-rules", "--batch", "-"}, "--list-rules: takes no case file"},
                          Fall{{"--list-rules", "--jobs", "2"}, "--jobs"},
                          Fall{{"--list-rules", "--format", "xml"}, "--format"}}) {
        const Lauf l = starte(f.argumente);
        EXPECT_EQ(l.status, 2) << f.meldungsteil;
        EXPECT_EQ(l.aus, "");
        EXPECT_NE(l.fehler.find(f.meldungsteil), std::string::npos) << l.fehler;
    }
}

}  // namespace
