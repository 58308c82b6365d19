// What a case puts into zq.ini through its filing reference, end to end through tarvix-check: the
// value the result document lists is the value the file gives back, the file keeps its comments
// and sections and gains none, and later runs read it; a temporary file that a killed save left
// is removed by the next save.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/vemoutil/ini_config.h"
#include "robust_helpers.h"

namespace {

using nlohmann::json;

// A case without tax number that passes, so that it stores its filing reference, which ends with
// kopfTextE.
std::string fallMitTextE(const std::string& textE) {
    return json{
        {"unterfallart", 50},
        {"zeitraum", 2006},
        {"kennungsArt", "O"},
        {"bufaNummer", 2680},
        {"kopfTextE", textE},
        {"felder",
         {{"3011101", "A"}, {"3011401", "A"}, {"3002601", "1"}, {"3000901", "1"}, {"3001101", "1"}, {"3001201", "1"}}}}
        .dump();
}

const std::string kMitSteuernummer = std::string(TARVIX_QUELLEN) + "/examples/eine-meldung.json";
const char* const kAnfang = "; vom Anwender\n[MESSAGEBOX]\nNo_Messageboxes=1\n\n[ZQINTERN]\nOrdnungsbegriff=alt\n";

// The values of the folder's zq.ini, as a later run reads them, in UTF-8 as the result document
// lists them.
vemo::IniSektionen zqIni(const std::string& ordner) {
    vemo::IniSektionen s = vemo::IniKonfiguration::parse(robust::liesDatei(ordner + "/zq.ini"), "zq.ini");
    for (auto& [sektion, werte] : s)
        for (auto& [schluessel, wert] : werte) wert = vemo::latin1NachUtf8(wert);
    return s;
}

vemo::IniSektionen erwartet(const std::string& referenz) {
    return {{"MESSAGEBOX", {{"No_Messageboxes", "1"}}}, {"ZQINTERN", {{"Ordnungsbegriff", referenz}}}};
}

class KonfigurationEinschleusenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KonfigurationEinschleusenTest, WertKommtZurueckUndDateiBleibtHeil) {
    const std::string textE = GetParam();
    const std::string ordner = robust::neuerOrdner();
    robust::schreibeDatei(ordner + "/zq.ini", kAnfang);
    const std::string fall = ordner + "/fall.json";
    robust::schreibeDatei(fall, fallMitTextE(textE));

    const robust::Lauf l = robust::starte({"--config-dir", ordner, "--format", "json", fall});
    ASSERT_EQ(l.status, 0) << l.fehler;
    const json schreibvorgaenge = json::parse(l.aus)["konfiguration"];
    ASSERT_EQ(schreibvorgaenge.size(), 1u);
    const std::string referenz = schreibvorgaenge[0]["wert"];
    EXPECT_EQ(referenz.substr(0, 4), "2680");
    EXPECT_EQ(referenz.substr(referenz.size() - textE.size()), textE);
    EXPECT_EQ(zqIni(ordner), erwartet(referenz));
    EXPECT_EQ(robust::liesDatei(ordner + "/zq.ini").rfind("; vom Anwender\n[MESSAGEBOX]\n", 0), 0u);

    // Later runs read the file; one with tax number empties the reference, and nothing else.
    const robust::Lauf weiter = robust::starte({"--config-dir", ordner, kMitSteuernummer});
    EXPECT_EQ(weiter.status, 1) << weiter.fehler;
    EXPECT_EQ(zqIni(ordner), erwartet(""));

    // In a batch every line's listed value is what the file holds after it.
    const std::string batch = ordner + "/batch.jsonl";
    robust::schreibeDatei(batch, fallMitTextE(textE) + "\n" + fallMitTextE(textE + "2") + "\n");
    const robust::Lauf b = robust::starte({"--config-dir", ordner, "--batch", batch});
    ASSERT_EQ(b.status, 0) << b.fehler;
    const auto antworten = robust::zeilen(b.aus);
    ASSERT_EQ(antworten.size(), 2u);
    EXPECT_EQ(zqIni(ordner), erwartet(json::parse(antworten[1])["konfiguration"][0]["wert"]));
}

// The two cases found from outside, then the other characters that a plain INI line loses.
INSTANTIATE_TEST_SUITE_P(Faelle, KonfigurationEinschleusenTest,
                         ::testing::Values("x\n[", "AB\n[Evil]\nOrdnungsbegriff=INJ", "a\r\n[b]\r", "Ende ",
                                           "\t\"c:\\temp\\new\"", "\\x41\\n", "\xC3\x84rger \xC3\x9F\xC2\x85"));

// The id of a process that has ended.
pid_t beendeterProzess() {
    pid_t pid = -1;
    char programm[] = "/bin/true";
    char* argv[] = {programm, nullptr};
    if (posix_spawn(&pid, programm, nullptr, nullptr, argv, environ) != 0) return -1;
    int s = 0;
    ::waitpid(pid, &s, 0);
    return pid;
}

TEST(KonfigurationTempDateiTest, EinSpaetererLaufRaeumtAuf) {
    const std::string ordner = robust::neuerOrdner();
    const pid_t tot = beendeterProzess();
    ASSERT_GT(tot, 0);
    // What a run killed in the middle of its save leaves, and the file of a save still running.
    const std::string liegengeblieben = "zq.ini.tmp" + std::to_string(tot) + "-1";
    const std::string laufend = "zq.ini.tmp" + std::to_string(::getpid()) + "-1";
    robust::schreibeDatei(ordner + "/" + liegengeblieben, "[ZQINTERN]\nOrdnungsbe");
    robust::schreibeDatei(ordner + "/" + laufend, "[ZQINTERN]\nOrdnungsbe");
    const robust::Lauf l = robust::starte({"--config-dir", ordner, kMitSteuernummer});
    EXPECT_EQ(l.status, 1) << l.fehler;
    auto namen = robust::dateienIn(ordner);
    std::sort(namen.begin(), namen.end());
    EXPECT_EQ(namen, (std::vector<std::string>{"zq.ini", laufend}));
    EXPECT_EQ(robust::liesDatei(ordner + "/zq.ini"), "[ZQINTERN]\nOrdnungsbegriff=\n");
}

}  // namespace
