// tarvix-check with reports beside its output (--report, --summary, --format html) and with many
// case files in one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "program_run.h"

namespace {

using clitest::Lauf;
using clitest::liesDatei;
using clitest::schreibeDatei;
using clitest::starte;
using clitest::zeilen;
using nlohmann::json;

const std::string kQuellen = TARVIX_QUELLEN;
const std::string kFehlerfrei = kQuellen + "/examples/fehlerfrei.json";
const std::string kEineMeldung = kQuellen + "/examples/eine-meldung.json";
// Must bring enough different error numbers for the summary test, which needs at least 21 together
// with the lines it adds.
const std::string kGoldenAlle = kQuellen + "/tests/golden/all.cases.jsonl";

// dump() without an indent writes no line breaks, so the result fits on one batch line.
std::string alsZeile(const std::string& datei) { return json::parse(liesDatei(datei)).dump(); }

// The eine-meldung case with the tax number replaced: a report on the return as a whole.
std::string mitSteuernummer(const std::string& steuernummer) {
    json d = json::parse(liesDatei(kEineMeldung));
    d["steuernummer"] = steuernummer;
    return d.dump();
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
std::size_t vorkommen(const std::string& text, const std::string& teil) {
    std::size_t n = 0;
    for (auto p = text.find(teil); p != std::string::npos; p = text.find(teil, p + 1)) ++n;
    return n;
}

// The page without the time of its run.
std::string ohneZeit(const std::string& html) {
    // Two runs can fall into different seconds, so pages are compared only after their time has
    // been replaced by a fixed text.
    return std::regex_replace(html, std::regex("Prüfung vom [0-9: -]+ UTC"), "Prüfung vom (Zeit)");
}

// directory_iterator promises no order, so the names are sorted to be comparable with a fixed
// list. Folders are listed by name but not entered.
std::vector<std::string> dateienIn(const std::string& ordner) {
    std::vector<std::string> namen;
    for (const auto& e : std::filesystem::directory_iterator(ordner)) namen.push_back(e.path().filename().string());
    std::sort(namen.begin(), namen.end());
    return namen;
}

// ---- the report on the return as a whole ----

TEST(CliBerichte, MeldungOhneFeldBetrifftDieGanzeErklaerung) {
    const std::string o = clitest::neuerOrdner();
    // "12" is no valid tax number. The error this causes belongs to no single field.
    schreibeDatei(o + "/fall.json", mitSteuernummer("12"));
    const Lauf text = starte({o + "/fall.json"});
    EXPECT_EQ(text.status, 1);
    // at() throws when there was no output, which fails the test instead of reading past the end.
    EXPECT_EQ(zeilen(text.aus).at(0), "Fehler 5 (betrifft die ganze Erklärung): Die Steuernummer ist ungültig.");
    const json d = json::parse(starte({"--format", "json", o + "/fall.json"}).aus);
    // The key of question marks stands for no field. JSON passes it on unchanged, while text and
    // page replace it with words.
    EXPECT_EQ(d["meldungen"][0]["felder"], json({"???????"})) << "the document keeps the key as it is";
    const Lauf html = starte({"--format", "html", o + "/fall.json"});
    EXPECT_EQ(html.status, 1);
    EXPECT_NE(html.aus.find("die ganze Erklärung"), std::string::npos);
    EXPECT_EQ(html.aus.find("???????"), std::string::npos);
}

// ---- --format html for one case ----

TEST(CliBerichte, HtmlEinesFallesMitVorherUndNachherUndHerkunft) {
    const Lauf l = starte({"--format", "html", kQuellen + "/tests/cases/formal_2007_rewritten.json"});
    // A value rewritten by the check is not an error, so the status stays 0.
    EXPECT_EQ(l.status, 0) << l.fehler;
    EXPECT_EQ(l.fehler, "");
    EXPECT_EQ(l.aus.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(l.aus.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(l.aus.find("<script"), std::string::npos) << "the page of one case needs no script";
    EXPECT_EQ(l.aus.find("http"), std::string::npos) << "nothing from outside";
    // The formal check writes " 1500,00" as "1500.00": before and after in one row, marked.
    EXPECT_NE(
        l.aus.find("<tr id=\"feld-3009201\" class=\"umgeschrieben\"><td>3009201</td><td> 1500,00</td><td>1500.00</td>"),
        std::string::npos)
        << l.aus;
    EXPECT_NE(l.aus.find("<td>0200003/12/2</td>"), std::string::npos);
    for (const char* teil : {"tarvix-check 1.0.0", "Dateiversion 2010, 2, 16, 0", "Produktversion 11, 6, 2, 30320",
                             "Unterfallart 50", "Zeitraum 2007", " UTC."})
        EXPECT_NE(l.aus.find(teil), std::string::npos) << teil;

    // The rule of a report as the rule catalogue names it for the case's year.
    const json katalog = json::parse(starte({"--list-rules", "--format", "json", "--zeitraum", "2007"}).aus);
    std::string regel;
    for (const auto& k : katalog)
        if (k["fehler"] == 30314) regel = k["regel"];
    // Without this check a number absent from the catalogue would lead to a search for an empty
    // cell, which says nothing about the rule.
    ASSERT_FALSE(regel.empty());
    EXPECT_NE(starte({"--format", "html", kEineMeldung}).aus.find("<td class=\"regel\">" + regel + "</td>"),
              std::string::npos);

    const Lauf ok = starte({"--format", "html", kFehlerfrei});
    EXPECT_EQ(ok.status, 0);
    EXPECT_NE(ok.aus.find("Ergebnis: fehlerfrei"), std::string::npos);
}

// ---- --report in every kind of run ----

TEST(CliBerichte, JederBerichtNebenDerAusgabe) {
    const std::string o = clitest::neuerOrdner();
    // One case of each kind: without errors, with one message, and an empty object that is
    // unusable. The counts 1, 1 and 1 and the status 2 below follow from it.
    const std::string eingabe = alsZeile(kFehlerfrei) + "\n" + alsZeile(kEineMeldung) + "\n{}\n";
    schreibeDatei(o + "/batch.jsonl", eingabe);
    // Each report takes its own "--report" with kind=path, and the four kinds are asked for in one
    // run.
    const std::vector<std::string> berichte = {
        "--report", "html=" + o + "/b.html",    "--report", "junit=" + o + "/b.xml",
        "--report", "summary=" + o + "/b.json", "--report", "jsonl=" + o + "/b.jsonl"};
    // The reference: asking for reports must not change standard output.
    const Lauf ohne = starte({"--batch", o + "/batch.jsonl"});
    for (const char* jobs : {"1", "2"}) {
        std::vector<std::string> a = {"--batch", o + "/batch.jsonl", "--jobs", jobs};
        a.insert(a.end(), berichte.begin(), berichte.end());
        const Lauf l = starte(a);
        EXPECT_EQ(l.status, 2) << l.fehler;
        EXPECT_EQ(l.aus, ohne.aus) << "standard output as without reports";
        EXPECT_EQ(l.fehler, "");
        // The jsonl report is the same text as standard output, byte for byte.
        EXPECT_EQ(liesDatei(o + "/b.jsonl"), ohne.aus);
        const json s = json::parse(liesDatei(o + "/b.json"));
        EXPECT_EQ(s["faelle"], 3);
        EXPECT_EQ(s["fehlerfrei"], 1);
        EXPECT_EQ(s["fehlerhaft"], 1);
        EXPECT_EQ(s["unbrauchbar"], 1);
        EXPECT_EQ(s["herkunft"]["produktVersion"], "11, 6, 2, 30320");
        const std::string xml = liesDatei(o + "/b.xml");
        // Three cases, with the faulty one as failure and the unusable one as error, so a reader
        // of the XML can tell them apart.
        EXPECT_EQ(vorkommen(xml, "<testcase "), 3u);
        EXPECT_EQ(vorkommen(xml, "<failure "), 1u);
        EXPECT_EQ(vorkommen(xml, "<error "), 1u);
        // The name joins the line number in the batch with the tax number of the case.
        EXPECT_NE(xml.find("name=\"Zeile 2 (Steuernummer 2893081508152)\""), std::string::npos) << xml;
        const std::string html = liesDatei(o + "/b.html");
        EXPECT_EQ(vorkommen(html, "<section "), 2u) << "one section per failed or unusable case";
        EXPECT_NE(html.find("3 Fälle: 1 fehlerfrei, 1 fehlerhaft, 1 unbrauchbar"), std::string::npos);
    }
    // The exact list also shows that the second pass replaced the reports of the first instead of
    // adding files.
    EXPECT_EQ(dateienIn(o), (std::vector<std::string>{"b.html", "b.json", "b.jsonl", "b.xml", "batch.jsonl"}))
        << "no temporary file left";

    // One case: the page of htmlBericht, and the others with that one case.
    const Lauf einzeln = starte({"--report", "html=" + o + "/e.html", "--report", "junit=" + o + "/e.xml", "--report",
                                 "jsonl=" + o + "/e.jsonl", kEineMeldung});
    EXPECT_EQ(einzeln.status, 1);
    EXPECT_EQ(einzeln.aus, starte({kEineMeldung}).aus);
    // The report file and the page on standard output come from separate runs, hence the
    // comparison without the time.
    EXPECT_EQ(ohneZeit(liesDatei(o + "/e.html")), ohneZeit(starte({"--format", "html", kEineMeldung}).aus));
    EXPECT_NE(liesDatei(o + "/e.html").find("Wert vor der Prüfung"), std::string::npos);
    // Parsing the whole file at once also shows that it holds a single document, since a second
    // one would be a syntax error.
    EXPECT_EQ(json::parse(liesDatei(o + "/e.jsonl")), json::parse(starte({"--format", "json", kEineMeldung}).aus));
    EXPECT_EQ(vorkommen(liesDatei(o + "/e.xml"), "<failure "), 1u);
}

TEST(CliBerichte, SchlechtePfadeWerdenVorDemLaufAbgelehnt) {
    const std::string o = clitest::neuerOrdner();
    schreibeDatei(o + "/batch.jsonl", alsZeile(kEineMeldung) + "\n");
    // An existing report with known content, to show further down whether a refused run touched
    // it.
    schreibeDatei(o + "/alt.html", "alt");
    // "ZweimalDerselbePfad" spells one file in two ways, so comparing the texts alone would not
    // find it. In "ZweiteUnbrauchbar" the first path is usable and the second is not, which shows
    // that the paths are checked before one of them is written. "DieEingabe" serves both kinds of
    // run: the first path is the input of the batch, the second that of the single case.
    const struct {
        const char* name;
        std::vector<std::string> berichte;
        std::string genannt;  // the path the message names
    } faelle[] = {
        {"OrdnerFehlt", {"html=" + o + "/fehlt/b.html"}, o + "/fehlt/b.html"},
        {"IstEinOrdner", {"summary=" + o}, o},
        {"ZweimalDerselbePfad", {"html=" + o + "/x", "jsonl=" + o + "/./x"}, o + "/./x"},
        {"ZweiteUnbrauchbar", {"html=" + o + "/alt.html", "junit=" + o + "/fehlt/b.xml"}, o + "/fehlt/b.xml"},
        {"DieEingabe", {"jsonl=" + o + "/batch.jsonl", "html=" + kEineMeldung}, ""},
    };
    for (const auto& f : faelle) {
        // The same paths are tried with a batch and with a single case, because both kinds of run
        // must refuse them.
        for (const bool batch : {true, false}) {
            std::vector<std::string> a;
            for (const auto& b : f.berichte) a.insert(a.end(), {"--report", b});
            if (batch)
                a.insert(a.end(), {"--batch", o + "/batch.jsonl"});
            else
                a.push_back(kEineMeldung);
            const Lauf l = starte(a);
            EXPECT_EQ(l.status, 2) << f.name;
            EXPECT_EQ(l.aus, "") << f.name << ": refused before the run";
            ASSERT_EQ(zeilen(l.fehler).size(), 1u) << f.name << ": " << l.fehler;
            EXPECT_NE(l.fehler.find(f.genannt), std::string::npos) << l.fehler;
        }
    }
    EXPECT_EQ(liesDatei(o + "/alt.html"), "alt") << "a refused run leaves the file as it was";
    // No report and no temporary file may be left by the refused runs.
    EXPECT_EQ(dateienIn(o), (std::vector<std::string>{"alt.html", "batch.jsonl"}));

    // The same path that was part of a refused call is accepted on its own.
    const Lauf ersetzt = starte({"--report", "html=" + o + "/alt.html", "--batch", o + "/batch.jsonl"});
    EXPECT_EQ(ersetzt.status, 1);
    EXPECT_EQ(liesDatei(o + "/alt.html").rfind("<!DOCTYPE html>", 0), 0u) << "an existing file is replaced";
}

// The summary counts what the JSON Lines of the same run hold.
TEST(CliBerichte, ZusammenfassungZaehltWasDieJsonLinesEnthalten) {
    const std::string o = clitest::neuerOrdner();
    // Adds a line that is no JSON, hence unusable and without a year, and a case whose error
    // belongs to no field, so that the summary has to count both.
    std::string eingabe = liesDatei(kGoldenAlle) + "kein json\n" + mitSteuernummer("12") + "\n";
    schreibeDatei(o + "/batch.jsonl", eingabe);
    const Lauf l =
        starte({"--batch", o + "/batch.jsonl", "--jobs", "2", "--report", "summary=" + o + "/s.json", "--summary"});
    ASSERT_EQ(l.status, 2) << l.fehler;

    // Counted here from the output lines, independently of the program's own summary, and compared
    // with it afterwards.
    long faelle = 0, fehlerfrei = 0, fehlerhaft = 0, unbrauchbar = 0;
    std::map<long, long> meldungen, faelleMit;
    for (const auto& z : zeilen(l.aus)) {
        const json d = json::parse(z);
        ++faelle;
        // Only the answer for an unusable line has "fehler" at the top level; in a checked case
        // the error numbers sit inside "meldungen".
        if (d.contains("fehler")) {
            ++unbrauchbar;
            continue;
        }
        // The conditional yields one of the two counters itself, so the increment acts on the
        // chosen one.
        ++(d["ergebnis"] == 0 ? fehlerfrei : fehlerhaft);
        // Made anew for each case, so that a number counts once per case in faelleMit but at each
        // occurrence in meldungen. A case that reports one number twice adds 2 to meldungen and 1
        // to faelleMit.
        std::set<long> gesehen;
        for (const auto& m : d["meldungen"]) {
            ++meldungen[m["fehler"].get<long>()];
            if (gesehen.insert(m["fehler"].get<long>()).second) ++faelleMit[m["fehler"].get<long>()];
        }
    }
    // Counted from the input, because the year of an unusable case has to be counted as well.
    std::map<std::string, long> proJahr;
    for (const auto& z : zeilen(eingabe)) {
        // Stays empty for a line that cannot be parsed. The summary gives such cases a null
        // "zeitraum", which is turned into the same empty key below.
        std::string jahr;
        try {
            const json d = json::parse(z);
            // The year may be given as number or as text. Both become text here, so 2007 and
            // "2007" count as one year.
            jahr = d["zeitraum"].is_number() ? std::to_string(d["zeitraum"].get<long>())
                                             : d["zeitraum"].get<std::string>();
        } catch (const json::exception&) {
        }
        ++proJahr[jahr];
    }

    const json s = json::parse(liesDatei(o + "/s.json"));
    EXPECT_EQ(s["faelle"], faelle);
    EXPECT_EQ(s["fehlerfrei"], fehlerfrei);
    EXPECT_EQ(s["fehlerhaft"], fehlerhaft);
    EXPECT_EQ(s["unbrauchbar"], unbrauchbar);
    std::map<long, long> sMeldungen, sFaelle;
    for (const auto& p : s["proFehler"]) {
        sMeldungen[p["fehler"]] = p["meldungen"];
        sFaelle[p["fehler"]] = p["faelle"];
        EXPECT_TRUE(p["text"].is_string());
    }
    EXPECT_EQ(sMeldungen, meldungen);
    EXPECT_EQ(sFaelle, faelleMit);
    std::map<std::string, long> sJahr;
    for (const auto& p : s["proJahr"])
        sJahr[p["zeitraum"].is_null() ? "" : p["zeitraum"].get<std::string>()] = p["faelle"];
    EXPECT_EQ(sJahr, proJahr);

    // --summary: the overview on standard error, the 20 most frequent numbers and one line for the rest.
    const auto z = zeilen(l.fehler);
    // With 20 numbers or fewer there would be nothing left for the closing "weitere" line, and the
    // line count below would not hold.
    ASSERT_GE(meldungen.size(), 21u) << "the golden cases report more than 20 error numbers";
    // Two lines before the table, 20 rows and the line for the rest make 23.
    ASSERT_EQ(z.size(), 2u + 20u + 1u) << l.fehler;
    EXPECT_EQ(z[0], "Zusammenfassung: " + std::to_string(faelle) + " Fälle, " + std::to_string(fehlerfrei) +
                        " fehlerfrei, " + std::to_string(fehlerhaft) + " fehlerhaft, " + std::to_string(unbrauchbar) +
                        " unbrauchbar");
    std::vector<long> anzahlen;
    for (const auto& [nr, n] : meldungen) anzahlen.push_back(n);
    // Sorting through reverse iterators puts the largest count first.
    std::sort(anzahlen.rbegin(), anzahlen.rend());
    // z[2] is the first row of the table. stol reads the count at its start and stops at the first
    // character that is no digit.
    EXPECT_EQ(std::stol(z[2]), anzahlen[0]) << "the most frequent first";
    // The rest is what the 20 rows leave out: with 25 different numbers the line would begin
    // "weitere 5 Fehlernummern".
    EXPECT_EQ(z.back().rfind("weitere " + std::to_string(meldungen.size() - 20) + " Fehlernummern", 0), 0u) << z.back();

    // The same from standard input, a regular file (read again) or a pipe (through the relay).
    const auto ohneHerkunft = [](json d) {
        // These two parts are left out so that runs with different kinds of input can be compared
        // by their counts.
        d.erase("eingabe");
        d.erase("herkunft");
        return d;
    };
    // Runs without "--jobs", unlike the first run with two workers, so equal output also shows
    // that the number of workers does not matter.
    const Lauf stdinLauf = starte({"--batch", "-", "--summary", "--report", "summary=" + o + "/s2.json"}, eingabe);
    EXPECT_EQ(stdinLauf.aus, l.aus);
    EXPECT_EQ(stdinLauf.fehler, l.fehler);
    EXPECT_EQ(ohneHerkunft(json::parse(liesDatei(o + "/s2.json"))), ohneHerkunft(s));
    const Lauf rohr =
        starte({"--batch", "-", "--jobs", "2", "--report", "summary=" + o + "/s3.json"}, eingabe, /*durchRohr=*/true);
    EXPECT_EQ(rohr.aus, l.aus);
    EXPECT_EQ(ohneHerkunft(json::parse(liesDatei(o + "/s3.json"))), ohneHerkunft(s));
}

// A large batch: every case counted, details for the first 1,000 failed ones, the rest said plainly.
TEST(CliBerichte, HtmlEinesGrossenBatchesZeigtDieErsten1000Faelle) {
    const std::string o = clitest::neuerOrdner();
    const std::string fehler = alsZeile(kEineMeldung) + "\n";
    std::string eingabe = alsZeile(kFehlerfrei) + "\n";
    // Together with the case above this makes 1003 cases, 1002 of them faulty. That is 2 more than
    // the page shows, which gives the "2 Fälle" in the text below.
    for (int i = 0; i < 1002; ++i) eingabe += fehler;
    schreibeDatei(o + "/batch.jsonl", eingabe);
    const Lauf l = starte({"--batch", o + "/batch.jsonl", "--report", "html=" + o + "/b.html"});
    EXPECT_EQ(l.status, 1);
    const std::string html = liesDatei(o + "/b.html");
    EXPECT_EQ(vorkommen(html, "<section "), 1000u);
    EXPECT_NE(html.find("1003 Fälle: 1 fehlerfrei, 1002 fehlerhaft, 0 unbrauchbar"), std::string::npos);
    EXPECT_NE(
        html.find("die ersten 1000 von 1002 fehlerhaften und unbrauchbaren Fällen; 2 Fälle sind hier ausgelassen"),
        std::string::npos);
    EXPECT_NE(html.find("id=\"fall-1000\""), std::string::npos);
    EXPECT_EQ(html.find("id=\"fall-1001\""), std::string::npos);
}

// ---- many case files in one run ----

TEST(CliDateien, JedeDateiEinFallWieImBatch) {
    const std::string o = clitest::neuerOrdner();
    std::filesystem::create_directories(o + "/faelle/unter");
    // Written before a.json, so the order of writing differs from the order expected in the
    // output.
    schreibeDatei(o + "/faelle/b.json", liesDatei(kEineMeldung));
    schreibeDatei(o + "/faelle/a.json", liesDatei(kFehlerfrei));
    schreibeDatei(o + "/faelle/unter/c.json", "{\"unterfallart\": 50,");
    // Its name does not end in .json, so the recursive run must pass over it; only three results
    // are expected.
    schreibeDatei(o + "/faelle/keine.txt", "nicht geprüft");
    const std::string fehlt = o + "/fehlt.json";

    // The file that cannot be read stands in the middle: it must get its own answer and not keep
    // the next one from being checked.
    const Lauf json1 = starte({"--format", "json", kFehlerfrei, fehlt, kEineMeldung});
    EXPECT_EQ(json1.status, 2) << json1.fehler;
    EXPECT_EQ(json1.fehler, "");
    const auto z = zeilen(json1.aus);
    ASSERT_EQ(z.size(), 3u) << json1.aus;
    const json einzeln = json::parse(starte({"--format", "json", kFehlerfrei}).aus);
    json erste = json::parse(z[0]);
    // The raw text is checked because parsing loses the order of the keys. Dumping the path quotes
    // and escapes it as the program's JSON does.
    EXPECT_EQ(z[0].rfind("{\"datei\":" + json(kFehlerfrei).dump() + ",\"ergebnis\":", 0), 0u) << z[0];
    erste.erase("datei");
    EXPECT_EQ(erste, einzeln);
    const json zweite = json::parse(z[1]);
    EXPECT_EQ(zweite.size(), 2u);
    EXPECT_EQ(zweite["datei"], fehlt);
    EXPECT_NE(zweite["fehler"].get<std::string>().find("cannot be read"), std::string::npos);
    EXPECT_EQ(json::parse(z[2])["ergebnis"], 1);

    const Lauf text = starte({kFehlerfrei, kEineMeldung});
    EXPECT_EQ(text.status, 1);
    // In text form each file gets a heading with its path, followed by exactly what a run on that
    // file alone prints.
    EXPECT_EQ(text.aus, "Datei " + kFehlerfrei + ":\n" + starte({kFehlerfrei}).aus + "Datei " + kEineMeldung + ":\n" +
                            starte({kEineMeldung}).aus);

    // A folder: every *.json below it, in the order of the paths.
    const Lauf ordner = starte({"--recursive", "--format", "json", o + "/faelle", "--report", "junit=" + o + "/j.xml",
                                "--summary", "--jobs", "2"});
    EXPECT_EQ(ordner.status, 2);
    const auto oz = zeilen(ordner.aus);
    ASSERT_EQ(oz.size(), 3u) << ordner.aus;
    EXPECT_EQ(json::parse(oz[0])["datei"], o + "/faelle/a.json");
    EXPECT_EQ(json::parse(oz[1])["datei"], o + "/faelle/b.json");
    EXPECT_EQ(json::parse(oz[2])["datei"], o + "/faelle/unter/c.json");
    // The message names the file and the line in it, as for a single case.
    EXPECT_NE(json::parse(oz[2])["fehler"].get<std::string>().find("c.json:1:"), std::string::npos) << oz[2];
    EXPECT_EQ(ordner.fehler.rfind("Zusammenfassung: 3 Fälle, 1 fehlerfrei, 1 fehlerhaft, 1 unbrauchbar\n", 0), 0u)
        << ordner.fehler;
    // The blank after the name keeps an enclosing "<testsuites" element out of the count.
    EXPECT_EQ(vorkommen(liesDatei(o + "/j.xml"), "<testsuite "), 3u) << "one testsuite per input file";

    // With worker processes the files go through the batch: the same output, reports and status.
    schreibeDatei(o + "/faelle/unter/d.json", R"({"unterfallart": 51, "zeitraum": 2007})");
    // Brings an error without a field into the comparison, beside the unregistered case in d.json.
    schreibeDatei(o + "/faelle/unter/e.json", mitSteuernummer("12"));
    for (const char* format : {"json", "text"}) {
        const auto lauf = [&](const char* jobs) {
            // Each number of jobs writes its own summary, s1.json or s3.json. They lie outside the
            // searched folder, so the second run does not pick up the report of the first as a
            // case.
            const Lauf l = starte({"--recursive", "--format", format, o + "/faelle", fehlt, "--jobs", jobs, "--summary",
                                   "--report", std::string("summary=") + o + "/s" + jobs + ".json"});
            json s = json::parse(liesDatei(o + "/s" + jobs + ".json"));
            s.erase("herkunft");
            // Bundles status, both outputs and the summary, so that a single comparison covers
            // them all.
            return std::make_tuple(l.status, l.aus, l.fehler, s);
        };
        const auto einer = lauf("1"), mehrere = lauf("3");
        EXPECT_EQ(std::get<0>(einer), 2);
        // Six inputs: a to e and the file that does not exist. JSON gives one line for each; text
        // needs more, for a.json two with its heading and for b.json three.
        EXPECT_EQ(zeilen(std::get<1>(einer)).size(), std::string(format) == "json" ? 6u : 14u) << std::get<1>(einer);
        EXPECT_EQ(einer, mehrere) << format;
    }

    const Lauf ohneRekursiv = starte({o + "/faelle", kFehlerfrei});
    // A folder without "--recursive" refuses the whole run, so the valid file named after it gets
    // no output either.
    EXPECT_EQ(ohneRekursiv.status, 2);
    EXPECT_EQ(ohneRekursiv.aus, "");
    EXPECT_NE(ohneRekursiv.fehler.find("--recursive"), std::string::npos);
}

}  // namespace
