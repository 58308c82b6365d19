/*
 * Starts tarvix-check as a separate process and checks its exit status, standard output and
 * standard error, first for refused input, then for single cases, then for batches. A test writes
 * its input into a temporary folder or takes an example case, runs the program through starte and
 * compares what comes back. Status 0 means a case without errors, 1 a case with reported errors
 * and 2 something unusable. The single-case JSON document is the reference for the batch tests,
 * whose lines must equal it once the line number is removed. The tests share one folder and reuse
 * file names in it, so within a process they must run one after another.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "program_run.h"

namespace {

using clitest::Lauf;
using clitest::schreibeDatei;
using clitest::starte;
using clitest::zeilen;
using nlohmann::json;

// Has to stand before the two paths built from it: strings at namespace scope are initialised in
// the order of their definition within a file.
const std::string kQuellen = TARVIX_QUELLEN;
const std::string kFehlerfrei = kQuellen + "/examples/fehlerfrei.json";
const std::string kEineMeldung = kQuellen + "/examples/eine-meldung.json";

// The folder is made on the first call and shared by later ones, so a second file of the same name
// overwrites the first. Tests that need a folder of their own call neuerOrdner directly.
std::string ordner() {
    static const std::string o = clitest::neuerOrdner();
    return o;
}

// The case file in one line, as a batch line.
std::string alsZeile(const std::string& datei) { return json::parse(clitest::liesDatei(datei)).dump(); }

// Case without tax number that passes: its filing reference draws two random digits.
const std::string kOhneSteuernummer =
    R"({"unterfallart": 50, "zeitraum": 2009, "kennungsArt": "O", "bufaNummer": 2893, "felder": {"3011101": "0", )"
    R"("3011401": "0", "3002601": "1", "3000901": "Muster Handels GmbH", "3001101": "Hauptstr. 1", "3001201": "Musterstadt"}})";

// ---- refusals: status 2, one line on standard error naming the file, nothing on standard output ----

struct Ablehnung {
    // Serves as file name and as the suffix of the test name. GoogleTest therefore needs it to be
    // unique and made of letters, digits and underscores.
    const char* name;
    std::string inhalt;  // the case file
    // A part that the error line must contain; the rest of the wording is left open.
    const char* meldungsteil;
};

class CliProgrammAblehnungTest : public ::testing::TestWithParam<Ablehnung> {};

// The same file is run with both formats: a refusal goes to standard error as plain text even when
// JSON was asked for.
TEST_P(CliProgrammAblehnungTest, Status2EineZeileNichtsAufStdout) {
    const Ablehnung& a = GetParam();
    const std::string datei = ordner() + "/" + a.name + ".json";
    schreibeDatei(datei, a.inhalt);
    for (const char* format : {"json", "text"}) {
        const Lauf l = starte({"--format", format, datei});
        EXPECT_EQ(l.status, 2) << l.fehler;
        EXPECT_EQ(l.aus, "");
        // zeilen splits with getline, so the final line end adds no empty second line to the
        // count.
        ASSERT_EQ(zeilen(l.fehler).size(), 1u) << l.fehler;
        EXPECT_NE(l.fehler.find(datei), std::string::npos) << l.fehler;
        EXPECT_NE(l.fehler.find(a.meldungsteil), std::string::npos) << l.fehler;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, CliProgrammAblehnungTest,
    ::testing::Values(
        Ablehnung{"Syntax", "{\n  \"unterfallart\": 50,\n  \"zeitraum\": 2007,,\n}", ".json:3:"},
        Ablehnung{"Leer", "", ".json:1:1: JSON syntax error"},
        Ablehnung{"KeinObjekt", "\"50\"", "must be a JSON object"},
        Ablehnung{"DoppelterSchluessel", R"({"unterfallart": 50, "zeitraum": 2007, "unterfallart": 51})", "twice"},
        Ablehnung{"UnbekannterSchluessel", R"({"unterfallart": 50, "zeitraum": 2007, "Kanal": ""})", "unknown key"},
        Ablehnung{"FalscherTyp", R"({"unterfallart": 50, "zeitraum": 2007, "felder": {"3006001": 5}})",
                  "must be a string"},
        Ablehnung{"FeldSchluessel", R"({"unterfallart": 50, "zeitraum": 2007, "felder": {"3006001/0/1": "5"}})",
                  "bad field key"},
        Ablehnung{"GleichesFeld",
                  R"({"unterfallart": 50, "zeitraum": 2007, "felder": {"3006001": "1", "3006001/1/1": "2"}})",
                  "name the same field"},
        Ablehnung{"NichtLatin1", R"({"unterfallart": 50, "zeitraum": 2007, "kopfTextA": "\u0160"})", "U+0160"},
        Ablehnung{"Nullzeichen", R"({"unterfallart": 50, "zeitraum": 2007, "kanal": "\u0000"})", "U+0000"},
        Ablehnung{"ArtNichtRegistriert", R"({"unterfallart": 51, "zeitraum": 2007})",
                  "Unterfallart \"51\" with the year 2007"},
        Ablehnung{"JahrNichtRegistriert", R"({"unterfallart": 50, "zeitraum": 1997})", "the year 1997"},
        Ablehnung{"ArtAlsFremderText", R"({"unterfallart": "ab", "zeitraum": 2007})", "Unterfallart \"ab\""},
        Ablehnung{"ZeitraumPasstNicht", R"({"unterfallart": 50, "zeitraum": 7, "zeitraumFormat": "YYQY"})",
                  "does not fit its format"},
        Ablehnung{"ZeitraumKeineZiffern", R"({"unterfallart": 50, "zeitraum": "2OO7"})", "digits 0-9"},
        Ablehnung{"Steuernummer", R"({"unterfallart": 50, "zeitraum": 2007, "steuernummer": "28930815081521"})",
                  "\"steuernummer\""},
        Ablehnung{"Bufa", R"({"unterfallart": 50, "zeitraum": 2007, "bufaNummer": 28930})", "\"bufaNummer\""},
        Ablehnung{"Zeitpunkt", R"({"unterfallart": 50, "zeitraum": 2007, "zeitpunktA": "2007-06-31T00:00:00"})",
                  "\"zeitpunktA\""},
        Ablehnung{"ArtUeber32Bit", R"({"unterfallart": 9999999999, "zeitraum": 2007})", "32-bit"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the arguments are well formed and the file or folder they name is the problem. Each call
// must end with status 2, one line on standard error and no output.
TEST(CliProgramm, UnbrauchbareDateienUndPlugins) {
    const std::string plugin = TARVIX_PLUGIN_PFAD;
    // Cuts the file name off the plug-in's path. The table takes libvemo.so from the same folder,
    // as a library that exists but lacks the entry point of a plug-in.
    const std::string binOrdner = plugin.substr(0, plugin.rfind('/'));
    const std::string kaputt = ordner() + "/kaputt.so";
    schreibeDatei(kaputt, "kein ELF");
    const std::string schlechteKonfig = clitest::neuerOrdner();
    // The section heading has no closing bracket, so the file can be read but not parsed. It must
    // be called zq.ini, the name under which the program looks for its configuration.
    schreibeDatei(schlechteKonfig + "/zq.ini", "[MESSAGEBOX\nNo_Messageboxes=1\n");
    const struct {
        const char* name;
        std::vector<std::string> argumente;
        const char* meldungsteil;
    } faelle[] = {
        {"FallFehlt", {ordner() + "/fehlt.json"}, "fehlt.json: cannot be read"},
        {"FallIstOrdner", {ordner()}, "cannot be read"},
        {"PluginFehlt", {"--plugin", ordner() + "/fehlt.so", kEineMeldung}, "cannot load the plug-in"},
        {"PluginKaputt", {"--plugin", kaputt, kEineMeldung}, "kaputt.so"},
        {"PluginOhneEinstieg", {"--plugin", binOrdner + "/libvemo.so", kEineMeldung}, "vemo_plugin_initialize"},
        {"BatchPluginFehlt", {"--plugin", ordner() + "/fehlt.so", "--batch", kEineMeldung}, "cannot load the plug-in"},
        {"BatchFehlt", {"--batch", ordner() + "/fehlt.jsonl"}, "fehlt.jsonl: cannot be read"},
        {"BatchIstOrdner", {"--batch", ordner()}, "cannot be read"},
        {"KonfigOrdnerFehlt", {"--config-dir", ordner() + "/fehlt", kEineMeldung}, "fehlt"},
        {"KonfigKaputt", {"--config-dir", schlechteKonfig, kEineMeldung}, "zq.ini"},
        // The folder is readable, but saving "zq.ini" into it fails: that case is unusable.
        {"KonfigNichtSpeicherbar", {"--config-dir", "/proc", kEineMeldung}, "could not be saved"},
    };
    for (const auto& f : faelle) {
        const Lauf l = starte(f.argumente);
        EXPECT_EQ(l.status, 2) << f.name << ": " << l.fehler;
        EXPECT_EQ(l.aus, "") << f.name;
        EXPECT_EQ(zeilen(l.fehler).size(), 1u) << f.name << ": " << l.fehler;
        EXPECT_NE(l.fehler.find(f.meldungsteil), std::string::npos) << f.name << ": " << l.fehler;
    }
}

// The program finds the plug-in and the data beside its own file, however it was started: by a
// symbolic link elsewhere, named absolutely or relative to the folder it starts in.
TEST(CliProgramm, FindetPluginUndDatenUeberJedenNamen) {
    // The reference for the runs below. It is asserted because comparing with a failed run would
    // prove nothing.
    const Lauf direkt = starte({"--format", "json", kEineMeldung});
    ASSERT_EQ(direkt.status, 1) << direkt.fehler;
    const std::string anderswo = clitest::neuerOrdner();
    // Needed for the path "unter/../verweis": the system walks through each part of a path, so the
    // folder has to exist even though the next step leaves it again.
    std::filesystem::create_directory(anderswo + "/unter");
    // Only the link lies in this folder, with neither plug-in nor data beside it. A search beside
    // the link instead of beside its target would find nothing.
    std::filesystem::create_symlink(TARVIX_CHECK_PFAD, anderswo + "/verweis");
    const struct {
        const char* name;
        // Used both as the path to start and as argv[0].
        std::string programm;
        std::string startordner;
    } faelle[] = {
        {"VerweisAbsolut", anderswo + "/verweis", "/"},
        {"VerweisRelativ", "./verweis", anderswo},
        {"VerweisUeberUmweg", "unter/../verweis", anderswo},
    };
    // starte cannot be used here, since it starts the program by its fixed path and in the folder
    // of the test itself.
    for (const auto& f : faelle) {
        const std::string aus = anderswo + "/aus", fehler = anderswo + "/fehler";
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        // The change of folder happens in the child alone, so the test process stays where it is
        // and later tests are not affected.
        posix_spawn_file_actions_addchdir_np(&aktionen, f.startordner.c_str());
        posix_spawn_file_actions_addopen(&aktionen, 1, aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&aktionen, 2, fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // argv points into these strings, so the vector must not change until posix_spawn has
        // returned.
        std::vector<std::string> alle = {f.programm, "--format", "json", kEineMeldung};
        std::vector<char*> argv;
        for (auto& a : alle) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // On Linux -1 does not read as a normal exit, so the check below also fails when waitpid
        // delivers no status.
        int s = -1;
        // posix_spawn (not posix_spawnp): a relative name is taken from the new start folder.
        ASSERT_EQ(posix_spawn(&pid, f.programm.c_str(), &aktionen, nullptr, argv.data(), environ), 0) << f.name;
        ::waitpid(pid, &s, 0);
        posix_spawn_file_actions_destroy(&aktionen);
        EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 1) << f.name << ": " << clitest::liesDatei(fehler);
        // Equal output shows that the plug-in and the data were found, since the reference run
        // needed both.
        EXPECT_EQ(clitest::liesDatei(aus), direkt.aus) << f.name;
        EXPECT_EQ(clitest::liesDatei(fehler), "") << f.name;
    }
}

TEST(CliProgramm, AufrufFehlerHilfeUndVersion) {
    const struct {
        const char* name;
        std::vector<std::string> argumente;
        int status;
        // True when the answer belongs on standard output. False means a refusal: standard output
        // stays empty and standard error has one line.
        bool aufStdout;
    } faelle[] = {
        {"OhneFall", {}, 2, false},
        {"SummaryFuerEinenFall", {"--summary", kFehlerfrei}, 2, false},
        {"BerichtsformatUnbekannt", {"--report", "xml=/tmp/x.xml", kFehlerfrei}, 2, false},
        {"BerichtOhnePfad", {"--report", "html=", kFehlerfrei}, 2, false},
        {"HtmlFuerMehrereFaelle", {"--format", "html", kFehlerfrei, kEineMeldung}, 2, false},
        {"BatchUndRekursiv", {"--recursive", "--batch", kFehlerfrei}, 2, false},
        {"BatchUndFall", {"--batch", kFehlerfrei, kEineMeldung}, 2, false},
        {"JobsOhneBatch", {"--jobs", "2", kFehlerfrei}, 2, false},
        {"JobsNull", {"--jobs", "0", "--batch", kFehlerfrei}, 2, false},
        {"JobsKeineZahl", {"--jobs", "zwei", "--batch", kFehlerfrei}, 2, false},
        {"FalschesFormat", {"--format", "xml", kFehlerfrei}, 2, false},
        {"UnbekannteOption", {"--gibts-nicht", kFehlerfrei}, 2, false},
        {"Hilfe", {"--help"}, 0, true},
        {"Version", {"--version"}, 0, true},
    };
    for (const auto& f : faelle) {
        const Lauf l = starte(f.argumente);
        EXPECT_EQ(l.status, f.status) << f.name << ": " << l.fehler;
        // Checks both directions: help and version must print something, refused calls must print
        // nothing.
        EXPECT_EQ(l.aus.empty(), !f.aufStdout) << f.name;
        if (!f.aufStdout) {
            EXPECT_EQ(zeilen(l.fehler).size(), 1u) << f.name << ": " << l.fehler;
        }
    }
    EXPECT_NE(starte({"--help"}).aus.find("--batch"), std::string::npos);
    EXPECT_NE(starte({"--version"}).aus.find("tarvix-check"), std::string::npos);
}

// ---- single case ----

TEST(CliProgramm, EinzelfallStatusUndDokument) {
    const Lauf ok = starte({"--format", "json", kFehlerfrei});
    EXPECT_EQ(ok.status, 0) << ok.fehler;
    const json d = json::parse(ok.aus);
    // "ergebnis" in the document and the exit status agree for a single case that was checked: 0
    // and 0 here, 1 and 1 below.
    EXPECT_EQ(d["ergebnis"], 0);
    EXPECT_TRUE(d["meldungen"].empty());

    const Lauf fehler = starte({"--format", "json", kEineMeldung});
    EXPECT_EQ(fehler.status, 1) << fehler.fehler;
    const json e = json::parse(fehler.aus);
    EXPECT_EQ(e["ergebnis"], 1);
    ASSERT_EQ(e["meldungen"].size(), 1u);
    EXPECT_EQ(e["meldungen"][0]["fehler"], 30314);
    // The braces build an array with one key, not a plain string.
    EXPECT_EQ(e["meldungen"][0]["felder"], json({"3006001"}));
    EXPECT_EQ(fehler.fehler, "") << "nothing on standard error without loggers";

    // starte offers this input as a regular file, because durchRohr is left at false. A pipe is
    // tried in the report tests.
    const Lauf stdinLauf = starte({"--format", "json", "-"}, clitest::liesDatei(kEineMeldung));
    EXPECT_EQ(stdinLauf.status, 1);
    EXPECT_EQ(stdinLauf.aus, fehler.aus) << "standard input reads the same case";
}

TEST(CliProgramm, TextformatIstVorgabe) {
    const Lauf ok = starte({kFehlerfrei});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.aus, "Ergebnis: fehlerfrei\n");
    const Lauf fehler = starte({kEineMeldung});
    EXPECT_EQ(fehler.status, 1);
    const auto z = zeilen(fehler.aus);
    ASSERT_EQ(z.size(), 2u) << fehler.aus;
    // rfind with position 0 tests only the start of the line, so the message text after the field
    // key may change without breaking this test.
    EXPECT_EQ(z[0].rfind("Fehler 30314 bei 3006001", 0), 0u) << z[0];
    EXPECT_EQ(z[1], "Ergebnis: fehlerhaft (1 Meldung)");
}

TEST(CliProgramm, LoggerSchreibenAufStderr) {
    // Naming one logger must bring the lines of that logger and leave out those of the plug-in.
    // The document on standard output has to stay the same either way.
    const Lauf l = starte({"--format", "json", "--log", "tarvix.Tarvix", kFehlerfrei});
    EXPECT_EQ(l.status, 0);
    EXPECT_NE(l.fehler.find("Check Vorsatz"), std::string::npos) << l.fehler;
    EXPECT_EQ(l.fehler.find("begin TarvixPlugin::"), std::string::npos) << "the plug-in logger was not named";
    EXPECT_EQ(json::parse(l.aus), json::parse(starte({"--format", "json", kFehlerfrei}).aus)) << "stdout unchanged";

    // "all" must also cover what happens while the plug-in is being loaded, so the loggers have to
    // be set up before that step.
    const Lauf alle = starte({"--format", "json", "--debug", "all", kFehlerfrei});
    EXPECT_NE(alle.fehler.find("begin TarvixPlugin::vemo_plugin_initialize"), std::string::npos)
        << "loggers exist before the plug-in is loaded: " << alle.fehler;
    EXPECT_NE(alle.fehler.find("Begin checkVorsatz"), std::string::npos);
}

TEST(CliProgramm, KonfigurationsOrdnerWirdGelesenUndGespeichert) {
    const std::string konfig = clitest::neuerOrdner();
    // Holds one key that the run rewrites and one in another section that it does not touch. The
    // second shows that saving keeps foreign content instead of writing a new file with its own
    // keys only.
    schreibeDatei(konfig + "/zq.ini", "[ZQINTERN]\nOrdnungsbegriff=alt\n[ANDERES]\nSchluessel=bleibt\n");
    const Lauf l = starte({"--format", "json", "--config-dir", konfig, kEineMeldung});
    EXPECT_EQ(l.status, 1) << l.fehler;
    const json d = json::parse(l.aus);
    EXPECT_EQ(d["konfiguration"],
              json::parse(R"([{"datei": "zq.ini", "schluessel": "ZQINTERN.Ordnungsbegriff", "wert": ""}])"));
    const std::string gespeichert = clitest::liesDatei(konfig + "/zq.ini");
    // The line end directly after the equals sign shows that "alt" is gone; searching for the key
    // alone would also match the old line.
    EXPECT_NE(gespeichert.find("Ordnungsbegriff=\n"), std::string::npos) << gespeichert;
    EXPECT_NE(gespeichert.find("Schluessel=bleibt"), std::string::npos) << gespeichert;

    // Without a folder the configuration starts empty every time and nothing is written to disk.
    const Lauf ohne = starte({"--format", "json", kEineMeldung});
    // The earlier run saved into its own folder, so a run without a folder must report the same
    // change again.
    EXPECT_EQ(json::parse(ohne.aus)["konfiguration"], d["konfiguration"]);
}

// ---- batch ----

struct BatchErgebnis {
    int status;
    std::vector<json> zeilen;
    // Standard output as it came. Parsed documents no longer show the order of keys or the exact
    // bytes, and some tests compare those.
    std::string roh;
};

// Overwrites the same batch file on each call and runs the program on it, with mehr appended to
// the arguments. Each output line must be valid JSON: parse throws otherwise and fails the calling
// test.
BatchErgebnis batch(const std::string& inhalt, const std::vector<std::string>& mehr = {}) {
    const std::string datei = ordner() + "/batch.jsonl";
    schreibeDatei(datei, inhalt);
    std::vector<std::string> argumente = {"--batch", datei};
    argumente.insert(argumente.end(), mehr.begin(), mehr.end());
    const Lauf l = starte(argumente);
    BatchErgebnis b{l.status, {}, l.aus};
    for (const auto& z : zeilen(l.aus)) b.zeilen.push_back(json::parse(z));
    EXPECT_EQ(l.fehler, "") << "no progress bar when standard error is not a terminal";
    return b;
}

// Works on a copy, so the caller's document keeps its number. What remains can be compared with
// the document of a single run.
json ohneZeile(json d) {
    d.erase("zeile");
    return d;
}

TEST(CliBatch, JedeZeileGibtGenauEineAntwortInEingabefolge) {
    const std::string ok = alsZeile(kFehlerfrei), fehler = alsZeile(kEineMeldung);
    // Eight lines, of which 3, 4, 5 and 7 are unusable. They still count and get an answer, so the
    // numbers in the output match the lines of the file and no line shifts the ones after it.
    const std::string eingabe = ok + "\n" +                   // 1
                                fehler + "\n" +               // 2
                                "\n" +                        // 3 empty
                                "[1, 2]\n" +                  // 4 not an object
                                "{\"unterfallart\": 50,\n" +  // 5 broken
                                ok + "\r\n" +                 // 6 CRLF
                                R"({"unterfallart": 51, "zeitraum": 2007})"
                                "\n"       // 7 not registered
                                + fehler;  // 8 no final line end
    const json einzelOk = json::parse(starte({"--format", "json", kFehlerfrei}).aus);
    const json einzelFehler = json::parse(starte({"--format", "json", kEineMeldung}).aus);

    // With three workers the lines may be finished out of order, yet the answers must come in
    // input order.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const BatchErgebnis b = batch(eingabe, {"--jobs", jobs});
        // An unusable line outranks reported errors, so the mix of 0, 1 and 2 gives 2.
        EXPECT_EQ(b.status, 2);
        ASSERT_EQ(b.zeilen.size(), 8u) << b.roh;
        const auto roh = zeilen(b.roh);
        for (std::size_t i = 0; i < b.zeilen.size(); ++i) {
            // Looks at the raw text because nlohmann::json sorts its keys when parsing, which
            // loses the position of "zeile".
            EXPECT_EQ(roh[i].rfind("{\"zeile\":" + std::to_string(i + 1) + ",", 0), 0u)
                << "zeile comes first: " << roh[i];
            EXPECT_EQ(b.zeilen[i]["zeile"], i + 1);
        }
        EXPECT_EQ(ohneZeile(b.zeilen[0]), einzelOk) << "a batch line holds the single-case document";
        EXPECT_EQ(ohneZeile(b.zeilen[1]), einzelFehler);
        EXPECT_EQ(ohneZeile(b.zeilen[5]), einzelOk) << "CRLF line end";
        EXPECT_EQ(ohneZeile(b.zeilen[7]), einzelFehler) << "last line without line end";
        for (std::size_t i : {2u, 3u, 4u, 6u}) {
            EXPECT_EQ(b.zeilen[i].size(), 2u) << b.zeilen[i];
            EXPECT_TRUE(b.zeilen[i]["fehler"].is_string()) << b.zeilen[i];
        }
        EXPECT_NE(b.zeilen[4]["fehler"].get<std::string>().find("column"), std::string::npos);
        EXPECT_NE(b.zeilen[6]["fehler"].get<std::string>().find("Unterfallart \"51\""), std::string::npos);
    }
}

TEST(CliBatch, Status) {
    const std::string ok = alsZeile(kFehlerfrei), fehler = alsZeile(kEineMeldung);
    const struct {
        const char* name;
        std::string eingabe;
        // The highest status among the lines: 0 for a batch without errors, 1 with at least one
        // faulty case, 2 with at least one unusable line.
        int status;
        // Answers expected. An empty file has no lines and gives none, while a lone line end is
        // one empty line and gives one.
        std::size_t zeilen;
    } faelle[] = {
        {"AlleFehlerfrei", ok + "\n" + ok + "\n", 0, 2},
        {"EinerFehlerhaft", ok + "\n" + fehler + "\n" + ok, 1, 3},
        {"UnbrauchbarGehtVor", fehler + "\n{}\n", 2, 2},
        {"LeereDatei", "", 0, 0},
        {"NurLeereZeile", "\n", 2, 1},
    };
    for (const auto& f : faelle) {
        for (const char* jobs : {"1", "2"}) {
            const BatchErgebnis b = batch(f.eingabe, {"--jobs", jobs});
            EXPECT_EQ(b.status, f.status) << f.name << " --jobs " << jobs;
            EXPECT_EQ(b.zeilen.size(), f.zeilen) << f.name << " --jobs " << jobs;
        }
    }
}

TEST(CliBatch, StandardeingabeUndFormatOptionOhneWirkung) {
    const std::string eingabe = alsZeile(kEineMeldung) + "\n" + alsZeile(kFehlerfrei) + "\n";
    // "text" is accepted but changes nothing: the output below still parses as one JSON document
    // per line.
    const Lauf l = starte({"--format", "text", "--batch", "-"}, eingabe);
    EXPECT_EQ(l.status, 1);
    const auto z = zeilen(l.aus);
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(json::parse(z[0])["zeile"], 1);
    EXPECT_EQ(json::parse(z[1])["ergebnis"], 0);
}

// The filing reference draws random digits; every case starts from the same sequence, alone, in a
// batch and in a worker.
TEST(CliBatch, ZufallsfolgeBeginntBeiJedemFallNeu) {
    const std::string datei = ordner() + "/ohne_steuernummer.json";
    schreibeDatei(datei, kOhneSteuernummer);
    const json einzel = json::parse(starte({"--format", "json", datei}).aus);
    ASSERT_EQ(einzel["ergebnis"], 0);
    const std::string referenz = einzel["fallkennung"]["steuernummer"];
    // The reference begins with the case's "bufaNummer", 2893.
    EXPECT_EQ(referenz.rfind("2893", 0), 0u) << referenz;
    // Parsing and dumping puts the case on one line, as a batch needs it.
    const std::string zeile = json::parse(kOhneSteuernummer).dump();
    for (const char* jobs : {"1", "2"}) {
        // If the random sequence ran on from case to case, the second of these equal lines would
        // draw other digits than the first and differ from the single run.
        const BatchErgebnis b = batch(zeile + "\n" + zeile + "\n" + zeile + "\n", {"--jobs", jobs});
        ASSERT_EQ(b.zeilen.size(), 3u);
        for (const auto& z : b.zeilen) EXPECT_EQ(ohneZeile(z), einzel) << "--jobs " << jobs;
    }
}

TEST(CliBatch, ArbeitsprozesseAendernNichtsAmErgebnis) {
    std::string eingabe;
    // The files are joined as they are, so each must end with a line end; otherwise its last case
    // would merge with the first of the next file.
    for (const char* familie : {"header", "formal", "internal", "filing", "a", "bc", "all"})
        eingabe += clitest::liesDatei(kQuellen + "/tests/golden/" + familie + ".cases.jsonl");
    const BatchErgebnis eins = batch(eingabe);
    // liesDatei gives an empty text for a file it cannot open. Without a lower limit, two empty
    // outputs could be compared and found equal.
    ASSERT_GT(eins.zeilen.size(), 100u);
    for (const char* jobs : {"2", "7"}) {
        const BatchErgebnis viele = batch(eingabe, {"--jobs", jobs});
        EXPECT_EQ(viele.status, eins.status);
        // Comparing the raw text covers the order of the lines as well as their content.
        EXPECT_EQ(viele.roh, eins.roh) << "--jobs " << jobs;
    }
}

}  // namespace
