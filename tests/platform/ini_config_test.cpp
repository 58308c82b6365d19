// The INI files of the configuration service: what a file reads as, that every value saved reads
// back as itself without adding a key or a section, and that a save keeps the file's own lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "platform/vemoutil/ini_config.h"

namespace {

using vemo::IniDatei;
using vemo::IniSektionen;
using vemo::KonfigurationsFehler;

constexpr const char* kBom = "\xEF\xBB\xBF";

// ---- reading ----

struct LeseFall {
    const char* name;
    std::string text;
    IniSektionen erwartet;
};

void PrintTo(const LeseFall& f, std::ostream* os) { *os << f.name; }

// Files without quoted values read as they always did: a backslash is an ordinary character.
std::vector<LeseFall> leseFaelle() {
    return {
        {"KommentareLeerzeilenUndRaender",
         "; Kommentar\n# auch einer\n[ZQINTERN]\nOrdnungsbegriff = 2893ABCD12\r\n\n[TEST]\nX=\n",
         {{"ZQINTERN", {{"Ordnungsbegriff", "2893ABCD12"}}}, {"TEST", {{"X", ""}}}}},
        {"OhneSektion", "a=1\n[S]\nb=2", {{"", {{"a", "1"}}}, {"S", {{"b", "2"}}}}},
        {"DerLetzteGilt", "[S]\nk=1\n[T]\n[S]\nk=2\n", {{"S", {{"k", "2"}}}, {"T", {}}}},
        {"BackslashWieGeschrieben",
         "[TEST]\nENDSD_LOG_OUTPUT_PATH=c:\\temp\\new\n",
         {{"TEST", {{"ENDSD_LOG_OUTPUT_PATH", "c:\\temp\\new"}}}}},
        {"GleichImWert", "[S]\nk=a=b\n", {{"S", {{"k", "a=b"}}}}},
        {"Latin1Bytes", "[S]\nk=\xC4rger\n", {{"S", {{"k", "\xC4rger"}}}}},
        {"Utf8OhneBomBleibtWieEsIst", "[S]\nk=\xC3\xA4\n", {{"S", {{"k", "\xC3\xA4"}}}}},
        // Quoted: the escapes count, and blanks inside the quotes stay.
        {"InAnfuehrung",
         "[S]\nk=\"a\\nb\\r\\tc\\\\d\\\"e\\x00\\x7f \"\n",
         {{"S", {{"k", std::string("a\nb\r\tc\\d\"e\0\x7F ", 13)}}}}},
        {"LeereAnfuehrung", "[S]\nk=\"\"\n", {{"S", {{"k", ""}}}}},
        // A quoted value that is not one of ours reads as it stands.
        {"BackslashVorDemEnde", "[S]\nk=\"c:\\temp\\\"\n", {{"S", {{"k", "\"c:\\temp\\\""}}}}},
        {"UnbekanntesEscape", "[S]\nk=\"c:\\new\\q\"\n", {{"S", {{"k", "\"c:\\new\\q\""}}}}},
        {"AnfuehrungInnen", "[S]\nk=\"a\" und \"b\"\n", {{"S", {{"k", "\"a\" und \"b\""}}}}},
        {"KurzesHex", "[S]\nk=\"\\x4\"\n", {{"S", {{"k", "\"\\x4\""}}}}},
        {"NurEinZeichen", "[S]\nk=\"\n", {{"S", {{"k", "\""}}}}},
        // With a byte-order mark the file is UTF-8.
        {"BomUtf8",
         std::string(kBom) + "; Kommentar \xE2\x82\xAC\r\n[ZQINTERN]\r\nOrdnungsbegriff=\xC3\x84rger\r\n",
         {{"ZQINTERN", {{"Ordnungsbegriff", "\xC4rger"}}}}},
        {"BomVorSektion", std::string(kBom) + "[S]\nk=v\n", {{"S", {{"k", "v"}}}}},
    };
}

class IniLesenTest : public ::testing::TestWithParam<LeseFall> {};

TEST_P(IniLesenTest, Werte) { EXPECT_EQ(IniDatei::lies(GetParam().text, "zq.ini").werte(), GetParam().erwartet); }

INSTANTIATE_TEST_SUITE_P(Faelle, IniLesenTest, ::testing::ValuesIn(leseFaelle()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniLesenTest, FehlerNennenDieZeile) {
    const struct {
        std::string text;
        const char* meldung;
    } faelle[] = {
        {"[ZQINTERN\n", "zq.ini:1: malformed section header"},
        {"[S]\nohne gleich\n", "zq.ini:2: expected key=value"},
        {"[S]\n =x\n", "zq.ini:2: expected key=value"},
        {std::string("[S]\nk=a\0b\n", 9), "zq.ini:2: malformed line"},
        // The mark must stand at the very start; after it the file must be UTF-8 of ISO 8859-1.
        {std::string("\n") + kBom + "[S]\n", "zq.ini:2: expected key=value"},
        {std::string(kBom) + "[S]\nk=\xC4rger\n", "zq.ini:2: not UTF-8 of ISO 8859-1 characters"},
        {std::string(kBom) + "[S]\nk=\xE2\x82\xAC\n", "zq.ini:2: not UTF-8 of ISO 8859-1 characters"},
        {std::string(kBom) + "[\xC3]\n", "zq.ini:1: not UTF-8 of ISO 8859-1 characters"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.meldung);
        try {
            IniDatei::lies(f.text, "zq.ini");
            ADD_FAILURE() << "read";
        } catch (const KonfigurationsFehler& e) {
            EXPECT_EQ(std::string(e.what()), f.meldung);
        }
    }
}

// ---- saving: every value reads back as itself ----

// Values a case can put into the filing reference, and values at the edges of the notation.
const std::vector<std::string>& werte() {
    static const std::vector<std::string> w = {
        "",
        "2893ABCD12",
        "2680XXXX21x\n[",
        "2680XXXX21AB\n[Evil]\nOrdnungsbegriff=INJ",
        "a\r\nb",
        "\r",
        "c:\\temp\\new",
        "ende\\",
        "\\n",
        "\\x41",
        " vorne",
        "hinten ",
        "\t",
        "\"in Anfuehrung\"",
        "\"",
        "a\"b",
        "=",
        "; kein Kommentar",
        "[keine Sektion]",
        std::string("null\0byte", 9),
        "\x01\x1F\x7F",
        "\x85 C1",
        "\xC4rger \xDF\xFF",
    };
    return w;
}

// An existing file around the written key, so that an added key or section would show.
const char* const kAnfang = "; Konfiguration\n[MESSAGEBOX]\nNo_Messageboxes=1\n[ZQINTERN]\nOrdnungsbegriff=alt\n";

TEST(IniSpeichernTest, JederWertLiestSichZurueck) {
    for (const bool utf8 : {false, true}) {
        const std::string anfang = (utf8 ? kBom : "") + std::string(kAnfang);
        for (const std::string& wert : werte()) {
            SCOPED_TRACE((utf8 ? "UTF-8: " : "") + wert);
            IniDatei d = IniDatei::lies(anfang, "zq.ini");
            d.setze("ZQINTERN", "Ordnungsbegriff", wert);
            d.setze("NEU", "Wert", wert);  // a key in a section of its own, written anew
            const std::string text = d.text("zq.ini");
            const IniSektionen erwartet = {{"MESSAGEBOX", {{"No_Messageboxes", "1"}}},
                                           {"ZQINTERN", {{"Ordnungsbegriff", wert}}},
                                           {"NEU", {{"Wert", wert}}}};
            EXPECT_EQ(IniDatei::lies(text, "zq.ini").werte(), erwartet) << text;
            // Saved again, the file stays as it is.
            EXPECT_EQ(IniDatei::lies(text, "zq.ini").text("zq.ini"), text);
        }
    }
}

TEST(IniSpeichernTest, SoSiehtDerWertAus) {
    const struct {
        std::string wert;
        std::string zeile;
    } faelle[] = {
        {"2893ABCD12", "k=2893ABCD12"},
        {"c:\\temp\\new", "k=c:\\temp\\new"},  // as earlier versions wrote it
        {"\xC4rger", "k=\xC4rger"},
        {"x\n[", "k=\"x\\n[\""},
        {" a\\b\t\"", "k=\" a\\\\b\\t\\\"\""},
        {std::string("\0\x1B\x85", 3), "k=\"\\x00\\x1B\\x85\""},
    };
    for (const auto& f : faelle) {
        IniDatei d;
        d.setze("S", "k", f.wert);
        EXPECT_EQ(d.text("zq.ini"), "[S]\n" + f.zeile + "\n");
    }
    // UTF-8 after the escapes: an escaped C1 character is ASCII, a letter two bytes.
    IniDatei d = IniDatei::lies(kBom, "zq.ini");
    d.setze("S", "k", "\xC4\n\x85");
    EXPECT_EQ(d.text("zq.ini"), std::string(kBom) + "[S]\nk=\"\xC3\x84\\n\\x85\"\n");
}

// ---- saving: the file's own lines stay ----

TEST(IniSpeichernTest, KommentareUndFolgeBleiben) {
    const struct {
        const char* name;
        std::string vorher;
        std::vector<std::pair<std::string, std::string>> setzen;  // "SECTION.Key", value
        std::string nachher;
    } faelle[] = {
        {"UnveraendertBisAufsLetzteZeilenende",
         "# Kopf\n\n[ZQINTERN]\n  Ordnungsbegriff =  alt  ; kein Kommentar\n[A]\nx=1",
         {{"ZQINTERN.Ordnungsbegriff", "alt  ; kein Kommentar"}},
         "# Kopf\n\n[ZQINTERN]\n  Ordnungsbegriff =  alt  ; kein Kommentar\n[A]\nx=1\n"},
        {"WertAnSeinerStelle",
         "; Anfang\n[ZQINTERN]\nOrdnungsbegriff = alt\n; zu A\n[A]\nx=1\n",
         {{"ZQINTERN.Ordnungsbegriff", "neu"}},
         "; Anfang\n[ZQINTERN]\nOrdnungsbegriff = neu\n; zu A\n[A]\nx=1\n"},
        {"NeuerSchluesselNachDemLetztenSeinerSektion",
         "[Z]\nb=2\n\n; zu A\n[A]\nx=1\n",
         {{"Z.a", "1"}, {"A.y", "2"}},
         "[Z]\nb=2\na=1\n\n; zu A\n[A]\nx=1\ny=2\n"},
        {"NeueSektionAmEndeInDerFolgeDesSchreibens",
         "[Z]\nb=2\n",
         {{"ZQINTERN.Ordnungsbegriff", "r"}, {"B.k", "1"}, {"ZQINTERN.Zweiter", "z"}},
         "[Z]\nb=2\n[ZQINTERN]\nOrdnungsbegriff=r\nZweiter=z\n[B]\nk=1\n"},
        {"LeereSektionNimmtIhrenSchluessel", "[S]\n; nichts\n[T]\n", {{"S.k", "v"}}, "[S]\nk=v\n; nichts\n[T]\n"},
        {"DoppelteSektionUndDoppelterSchluessel",
         "[S]\nk=1\n[T]\n[S]\nk=2\n",
         {{"S.k", "3"}, {"S.n", "4"}},
         "[S]\nk=1\n[T]\n[S]\nk=3\nn=4\n"},
        {"CrLfBleibt",
         "[ZQINTERN]\r\nOrdnungsbegriff=alt\r\n[A]\r\nx=\r\n",
         {{"ZQINTERN.Ordnungsbegriff", "neu"}, {"A.x", "1"}, {"B.k", "1"}},
         "[ZQINTERN]\r\nOrdnungsbegriff=neu\r\n[A]\r\nx=1\r\n[B]\r\nk=1\r\n"},
        {"OhneSektionZuerst", "; Kopf\n[S]\nk=v\n", {{"frei", "1"}}, "frei=1\n; Kopf\n[S]\nk=v\n"},
        {"BomBleibt",
         std::string(kBom) + "[S]\nk=\xC3\xA4\n",
         {{"S.k", "\xF6"}},
         std::string(kBom) + "[S]\nk=\xC3\xB6\n"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        IniDatei d = IniDatei::lies(f.vorher, "zq.ini");
        for (const auto& [schluessel, wert] : f.setzen) {
            const auto punkt = schluessel.find('.');
            if (punkt == std::string::npos)
                d.setze("", schluessel, wert);
            else
                d.setze(schluessel.substr(0, punkt), schluessel.substr(punkt + 1), wert);
        }
        EXPECT_EQ(d.text("zq.ini"), f.nachher);
    }
}

// Files made of the characters that matter to the notation, and values set in them: a file that
// reads at all saves so that it reads back with the values set, and the saved text is stable.
TEST(IniSpeichernTest, ZufaelligeDateienUndWerte) {
    const std::vector<std::string> teile = {"[", "]", "=",        "\n",   "\r\n", "\r",  ";",
                                            "#", " ", "\t",       "\"",   "\\",   "\\n", "\\x4",
                                            "S", "k", "ZQINTERN", "\xC3", "\xA4", "\xE4"};
    std::mt19937 zufall(4711);
    const auto stueck = [&](int anzahl) {
        std::string t;
        for (int i = 0; i < anzahl; ++i) t += teile[zufall() % teile.size()];
        return t;
    };
    int gelesen = 0;
    for (int runde = 0; runde < 3000; ++runde) {
        std::string text = (zufall() % 4 == 0 ? kBom : "") + stueck(static_cast<int>(zufall() % 30));
        if (zufall() % 2) text = std::string(zufall() % 2 ? kBom : "") + "[S]\nk=" + stueck(8) + "\n" + stueck(6);
        IniDatei d;
        try {
            d = IniDatei::lies(text, "zq.ini");
        } catch (const KonfigurationsFehler&) {
            continue;
        }
        ++gelesen;
        IniSektionen erwartet = d.werte();
        for (int i = static_cast<int>(zufall() % 3); i > 0; --i) {
            const std::string sektion = zufall() % 2 ? "S" : "ZQINTERN";
            const std::string schluessel = zufall() % 2 ? "k" : "Ordnungsbegriff";
            const std::string wert = zufall() % 2 ? werte()[zufall() % werte().size()] : stueck(5);
            d.setze(sektion, schluessel, wert);
            erwartet[sektion][schluessel] = wert;
        }
        SCOPED_TRACE(::testing::PrintToString(text));
        const std::string gespeichert = d.text("zq.ini");
        const IniDatei wieder = IniDatei::lies(gespeichert, "zq.ini");
        EXPECT_EQ(wieder.werte(), erwartet) << ::testing::PrintToString(gespeichert);
        EXPECT_EQ(wieder.text("zq.ini"), gespeichert);
    }
    EXPECT_GT(gelesen, 300) << "too few of the files read";
}

// A key or section name that no line could hold is refused rather than written half.
TEST(IniSpeichernTest, UnschreibbarerNameWirdAbgelehnt) {
    const struct {
        const char* sektion;
        const char* schluessel;
    } faelle[] = {{"S", "a=b"}, {"S", "a\nb"}, {"S", " a"}, {"S", ";a"}, {"S", "[a"}, {"S\n[T", "k"}, {"S ", "k"}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.sektion) + "." + f.schluessel);
        IniDatei d;
        d.setze(f.sektion, f.schluessel, "v");
        EXPECT_THROW(d.text("zq.ini"), KonfigurationsFehler);
    }
}

// ---- the service in memory ----

TEST(IniKonfigurationTest, ImSpeicher) {
    vemo::IniKonfiguration k;
    EXPECT_EQ(k.readValue(k.configPath("zq.ini"), "MESSAGEBOX.No_Messageboxes", "0"), "0");
    k.writeValue(k.configPath("zq.ini"), "ZQINTERN.Ordnungsbegriff", "x\n[");
    k.save(k.configPath("zq.ini"));
    EXPECT_EQ(k.readValue("zq.ini", "ZQINTERN.Ordnungsbegriff", "-"), "x\n[");
    EXPECT_EQ(k.readValue("tdf.dii", "ZQINTERN.Ordnungsbegriff", "-"), "-");
    ASSERT_EQ(k.schreibvorgaenge().size(), 1u);
    EXPECT_EQ(k.schreibvorgaenge()[0].datei, "zq.ini");
    EXPECT_EQ(k.schreibvorgaenge()[0].wert, "x\n[");
}

}  // namespace

// The service remembers its last look-ups: whatever comes between (a key added, a value changed,
// a file saved and read anew, more keys than it remembers, a copy of the service), every read
// answers what was last written, or the default when nothing was.
TEST(IniKonfigurationTest, NachschlagenBleibtWahr) {
    const std::string ordner = ::testing::TempDir() + "tarvix_ini_nachschlagen_" + std::to_string(std::random_device{}());
    std::filesystem::remove_all(ordner);
    std::filesystem::create_directories(ordner);
    {
        std::ofstream zq(ordner + "/zq.ini");
        zq << "[MESSAGEBOX]\nNo_Messageboxes=1\n";
    }
    const std::vector<std::string> dateien = {"zq.ini", "tdf.dii"};
    const std::vector<std::string> schluessel = {"ZQINTERN.Ordnungsbegriff", "MESSAGEBOX.No_Messageboxes", "DUMP.Pfad",
                                                 "Ohne", "ZQINTERN.Andere", "DUMP.Schalter"};
    const std::vector<std::string> werte = {"", "0", "YES", "x", "c:\\temp\\new", "ein Wert von mehr als sechzehn Zeichen"};
    for (const bool mitOrdner : {false, true}) {
        SCOPED_TRACE(mitOrdner ? "folder" : "in memory");
        auto k = mitOrdner ? std::make_unique<vemo::IniKonfiguration>(ordner) : std::make_unique<vemo::IniKonfiguration>();
        std::map<std::pair<std::string, std::string>, std::string> soll;
        if (mitOrdner) soll[{"zq.ini", "MESSAGEBOX.No_Messageboxes"}] = "1";
        std::mt19937 zufall(815);
        for (int schritt = 0; schritt < 2000; ++schritt) {
            const std::string& datei = dateien[zufall() % dateien.size()];
            const std::string& key = schluessel[zufall() % schluessel.size()];
            // The designation comes from configPath, or (as tests and older callers give it) the plain name.
            const std::string bezeichnung = zufall() % 3 == 0 ? datei : k->configPath(datei);
            switch (zufall() % 8) {
                case 0:
                case 1:
                case 2: {
                    const std::string& wert = werte[zufall() % werte.size()];
                    k->writeValue(bezeichnung, key, wert);
                    soll[{datei, key}] = wert;
                    break;
                }
                case 3:
                    k->save(bezeichnung);
                    break;
                case 4:
                    k = std::make_unique<vemo::IniKonfiguration>(*k);
                    break;
                default: {
                    const auto s = soll.find({datei, key});
                    ASSERT_EQ(k->readValue(bezeichnung, key, "-"), s == soll.end() ? "-" : s->second)
                        << "step " << schritt << ": " << datei << " " << key;
                }
            }
        }
    }
    std::filesystem::remove_all(ordner);
}
