// Batch framing: whatever the bytes of the input, every input line gets exactly one output line,
// in order, with its number; a line that is not a case gets {"zeile", "fehler"} and the batch goes
// on. The same with worker processes and from standard input.
#include <gtest/gtest.h>

#include <ostream>

#include <nlohmann/json.hpp>

#include "core/batch.h"
#include "robust_helpers.h"

namespace {

using nlohmann::json;

const std::string kQuellen = TARVIX_QUELLEN;

// Parsing and dumping without indentation puts an example file on one line, as a batch needs; line
// breaks inside strings come out escaped.
std::string alsZeile(const std::string& datei) { return json::parse(robust::liesDatei(datei)).dump(); }

const std::string& ok() {
    static const std::string z = alsZeile(kQuellen + "/examples/fehlerfrei.json");
    return z;
}
const std::string& fehler() {
    static const std::string z = alsZeile(kQuellen + "/examples/eine-meldung.json");
    return z;
}

// Supplies the expected document by running the single-case mode on the same line. Comparing
// parsed JSON ignores the difference in layout between the two modes.
json einzelDokument(const std::string& zeile) {
    const std::string datei = robust::neuerOrdner() + "/fall.json";
    robust::schreibeDatei(datei, zeile);
    return json::parse(robust::starte({"--format", "json", datei}).aus);
}

// The line padded with blanks (JSON whitespace) to exactly n bytes.
std::string aufLaenge(const std::string& zeile, std::size_t n) { return zeile + std::string(n - zeile.size(), ' '); }

// What one output line must be: the single-case document of the case ("ok", "fehler"), or an
// error line whose message holds the given text.
struct Antwort {
    // Compared as text in the test: anything other than "ok" or "fehler" is treated as an error
    // line.
    const char* art;
    // Used for error lines only, as a substring of the message.
    const char* meldungsteil = "";
};
const Antwort kOk{"ok"}, kFehler{"fehler"};
Antwort unbrauchbar(const char* teil) { return Antwort{"unbrauchbar", teil}; }

struct Rahmen {
    const char* name;
    // A std::string with its own length, because some inputs contain NUL bytes, where a C string
    // would end.
    std::string eingabe;
    std::vector<Antwort> antworten;
    // The worst line decides: 0 when every case passes, 1 when a case has errors, 2 as soon as one
    // line is unusable, even beside failed cases.
    int status;
};

// Test names in the listing: the case name, not the bytes of the parameter.
void PrintTo(const Rahmen& p, std::ostream* os) { *os << p.name; }

// A line end closes a line and opens no new one, so the empty input has no answers and three bare
// line ends have three. In LeereZeilen the bytes split into an empty line, the case, an empty
// line, a lone CR and a line of blanks: five answers, four of them errors.
std::vector<Rahmen> rahmen() {
    // The limit counts the line without its ending: n bytes followed by CRLF are still checked, n
    // + 1 are refused. Padding to n requires the example to be no longer than n, as the unsigned
    // difference in aufLaenge would wrap otherwise.
    const std::size_t n = tarvix_core::kHoechsteFallGroesse;
    const Antwort leer = unbrauchbar("empty line"), zuLang = unbrauchbar("longer than");
    return {
        {"LeereEingabe", "", {}, 0},
        {"EineZeile", ok() + "\n", {kOk}, 0},
        {"CRLF", ok() + "\r\n" + fehler() + "\r\n", {kOk, kFehler}, 1},
        {"LetzteZeileOhneZeilenende", ok() + "\n" + fehler(), {kOk, kFehler}, 1},
        {"LetzteZeileOhneZeilenendeMitCR", fehler() + "\n" + ok() + "\r", {kFehler, kOk}, 1},
        {"LeereZeilen", "\n" + ok() + "\n\n\r\n \t \n", {leer, kOk, leer, leer, leer}, 2},
        {"NurZeilenenden", "\n\n\n", {leer, leer, leer}, 2},
        {"CRMitten", ok() + "\r " + "\n", {kOk}, 0},
        {"UngueltigesUtf8",
         ok() + "\n" + R"({"unterfallart": 50, "zeitraum": 2007, "kanal": ")" + "\xFF\xFE\xC3" + "\"}\n" + fehler(),
         {kOk, unbrauchbar("UTF-8"), kFehler},
         2},
        {"Utf8Bruchstueck", std::string("\xE2\x82") + "\n" + ok(), {unbrauchbar("syntax error"), kOk}, 2},
        {"NulInZeichenkette",
         std::string(R"({"unterfallart": 50, "zeitraum": 2007, "kanal": "a)") + '\0' + "b\"}\n" + ok(),
         {unbrauchbar("U+0000"), kOk},
         2},
        {"NulVorDemFall", std::string(1, '\0') + ok() + "\n" + fehler(), {unbrauchbar("syntax error"), kFehler}, 2},
        {"NulNachDemFall", ok() + std::string(1, '\0') + "\n" + ok(), {unbrauchbar("syntax error"), kOk}, 2},
        {"NurNul", std::string(3, '\0'), {unbrauchbar("syntax error")}, 2},
        {"ZweiFaelleInEinerZeile", ok() + " " + ok() + "\n" + fehler(), {unbrauchbar("syntax error"), kFehler}, 2},
        {"SehrLangeZeile", ok() + "\n" + std::string(5 * n, 'x') + "\n" + fehler() + "\n", {kOk, zuLang, kFehler}, 2},
        {"SehrLangeLetzteZeile", fehler() + "\n" + std::string(3 * n, '{'), {kFehler, zuLang}, 2},
        {"GenauAmLimit",
         aufLaenge(ok(), n) + "\n" + aufLaenge(fehler(), n) + "\r\n" + aufLaenge(ok(), n),
         {kOk, kFehler, kOk},
         1},
        {"EinBytePerLimitZuviel",
         aufLaenge(ok(), n + 1) + "\n" + aufLaenge(ok(), n + 1) + "\r\n" + ok(),
         {zuLang, zuLang, kOk},
         2},
    };
}

class BatchRahmenTest : public ::testing::TestWithParam<Rahmen> {};

TEST_P(BatchRahmenTest, JedeZeileEineAntwortInEingabefolge) {
    const Rahmen& r = GetParam();
    const json einzelOk = einzelDokument(ok()), einzelFehler = einzelDokument(fehler());
    const std::string datei = robust::neuerOrdner() + "/batch.jsonl";
    robust::schreibeDatei(datei, r.eingabe);

    // Each row runs four times, from a file and from standard input, with and without workers, and
    // must give the same answers in all of them.
    const std::vector<std::vector<std::string>> aufrufe = {
        {"--batch", datei}, {"--batch", datei, "--jobs", "3"}, {"--batch", "-"}, {"--batch", "-", "--jobs", "2"}};
    for (const auto& aufruf : aufrufe) {
        SCOPED_TRACE(aufruf[1] + (aufruf.size() > 2 ? " --jobs " + aufruf[3] : std::string()));
        const robust::Lauf l = robust::starte(aufruf, aufruf[1] == "-" ? r.eingabe : std::string());
        EXPECT_EQ(l.status, r.status) << l.fehler;
        // Unusable lines are reported in the output alone; standard error stays empty even with
        // status 2.
        EXPECT_EQ(l.fehler, "");
        const auto zeilen = robust::zeilen(l.aus);
        // Has to stop the test on a mismatch, because the loop uses the same index for
        // r.antworten.
        ASSERT_EQ(zeilen.size(), r.antworten.size()) << l.aus.substr(0, 2000);
        EXPECT_TRUE(l.aus.empty() || l.aus.back() == '\n');
        for (std::size_t i = 0; i < zeilen.size(); ++i) {
            json d = json::parse(zeilen[i]);
            EXPECT_EQ(zeilen[i].rfind("{\"zeile\":" + std::to_string(i + 1) + ",", 0), 0u) << zeilen[i];
            // The single-case document has no line number, so it must go before the comparison.
            d.erase("zeile");
            const Antwort& a = r.antworten[i];
            if (std::string(a.art) == "ok") {
                EXPECT_EQ(d, einzelOk) << "line " << i + 1;
            } else if (std::string(a.art) == "fehler") {
                EXPECT_EQ(d, einzelFehler) << "line " << i + 1;
            } else {
                ASSERT_EQ(d.size(), 1u) << zeilen[i];
                // On a missing member, operator[] inserts null, which then fails the string check.
                ASSERT_TRUE(d["fehler"].is_string()) << zeilen[i];
                EXPECT_NE(d["fehler"].get<std::string>().find(a.meldungsteil), std::string::npos)
                    << "line " << i + 1 << ": " << zeilen[i];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Eingaben, BatchRahmenTest, ::testing::ValuesIn(rahmen()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the largest case ----

// A return of 2007 with as many fields (each one rewritten by the formal check) as fit into n
// bytes, and one with a million fields.
std::string vieleFelder(std::size_t anzahl) {
    std::string felder;
    // An entry takes at most 18 bytes, comma included, so 24 each avoids reallocation.
    felder.reserve(anzahl * 24);
    for (std::size_t i = 0; i < anzahl; ++i) {
        char schluessel[16];
        std::snprintf(schluessel, sizeof schluessel, "%07zu", 3000000 + i);
        // The values repeat every 97 fields: i = 100 gives "3000100":"03,5".
        felder += std::string(i == 0 ? "" : ",") + "\"" + schluessel + "\":\"0" + std::to_string(i % 97) + ",5\"";
    }
    return R"({"unterfallart":50,"zeitraum":2007,"steuernummer":"2893081508152","bufaNummer":2893,"felder":{)" +
           felder + "}}";
}

TEST(GroesterFall, GeprueftOderAbgelehntMitBegrenztemSpeicher) {
    const std::size_t n = tarvix_core::kHoechsteFallGroesse;
    // Doubling stops at the last count that fits, so twice as many fields would exceed the limit.
    // The start value must fit by itself, which the assertion on groesster confirms.
    std::size_t anzahl = 1000;
    while (vieleFelder(anzahl * 2).size() <= n) anzahl *= 2;
    const std::string groesster = vieleFelder(anzahl), million = vieleFelder(1000000);
    ASSERT_LE(groesster.size(), n);
    // The million fields come to about 17.9 million bytes, some 17,400 KB. That is above the 16 MB
    // allowed to a refused case, so a program that kept the whole line would miss the bound.
    ASSERT_GT(million.size(), 10 * n);

    // Memory is measured against the same run on a small case, so that the bounds hold for
    // sanitizer builds as well: a refused case may take 16 MB more, the largest one 160 MB more.
    const std::string ordner = robust::neuerOrdner();
    const struct {
        const char* name;
        std::vector<std::string> argumente;
        std::string inhalt;
        int status;
        // Spacing differs by mode: the single document has a blank after the colon, batch lines do
        // not. In the batch rows the text comes from a line that shows the run went on or refused
        // the right one; an empty text matches any output.
        const char* ausgabeteil;
        long mehrKb;
    } faelle[] = {
        {"GroessterAlsDatei", {"--format", "json", ordner + "/f.json"}, groesster, 1, "\"ergebnis\": 1", 160 * 1024},
        {"GroessterImBatch", {"--batch", ordner + "/f.json"}, groesster + "\n" + ok(), 1, "\"ergebnis\":0", 160 * 1024},
        {"MillionAlsDatei", {ordner + "/f.json"}, million, 2, "", 16 * 1024},
        {"MillionVonStdin", {"-"}, million, 2, "", 16 * 1024},
        {"MillionImBatch",
         {"--batch", ordner + "/f.json"},
         fehler() + "\n" + million + "\n" + ok(),
         2,
         "{\"zeile\":2,\"fehler\":\"the line is longer than",
         16 * 1024},
        {"MillionImBatchMitArbeitern",
         {"--batch", ordner + "/f.json", "--jobs", "2"},
         million + "\n" + ok(),
         2,
         "{\"zeile\":2,\"ergebnis\":0",
         16 * 1024},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const bool batch = f.argumente.front() == "--batch";
        // The baseline uses the same arguments and the same path, so it has to be written and
        // measured before the large content replaces it.
        robust::schreibeDatei(ordner + "/f.json", batch ? fehler() + "\n" + ok() : fehler());
        // The file is also passed separately for the rows that read standard input through "-".
        const long klein = robust::starteMitSpeicher(f.argumente, ordner + "/f.json").maxRssKb;
        // A measurement of zero would make the bound below meaningless.
        ASSERT_GT(klein, 0);
        robust::schreibeDatei(ordner + "/f.json", f.inhalt);
        const robust::LaufMitSpeicher l = robust::starteMitSpeicher(f.argumente, ordner + "/f.json");
        EXPECT_EQ(l.status, f.status);
        EXPECT_NE(l.aus.find(f.ausgabeteil), std::string::npos) << l.aus.substr(0, 300);
        EXPECT_LT(l.maxRssKb, klein + f.mehrKb)
            << "most memory held, in KB, against " << klein << " KB for a small case";
    }
}

}  // namespace
