// The file-system side of the platform library, which Linux and Windows reach through different
// system interfaces: listing a folder, saving the configuration, finding the data folder. The
// same expectations hold on both; the Windows build runs them under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#endif

#include "host/vemoutil.h"
#include "platform/vemoutil/ini_config.h"
#include "platform/vemoutil/message_texts.h"

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr char kTrenner = '\\';
#else
constexpr char kTrenner = '/';
#endif

// A fresh folder for one test, removed at its end.
class Ordner {
public:
    Ordner() {
        // Test programs may run side by side: a random part keeps their folders apart.
        static std::random_device zufall;
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        do {
            pfad_ = fs::temp_directory_path() / ("tarvix-plattform-" + std::to_string(zufall()) + "-" + name);
        } while (!fs::create_directories(pfad_));
    }
    ~Ordner() {
        std::error_code fehler;
        fs::remove_all(pfad_, fehler);
    }
    Ordner(const Ordner&) = delete;
    Ordner& operator=(const Ordner&) = delete;

    std::string text() const { return pfad_.string(); }
    void datei(const std::string& name, const std::string& inhalt = std::string()) const {
        std::ofstream(pfad_ / name, std::ios::binary) << inhalt;
    }
    std::string lies(const std::string& name) const {
        std::ifstream ein(pfad_ / name, std::ios::binary);
        std::ostringstream s;
        s << ein.rdbuf();
        return s.str();
    }
    std::vector<std::string> namen() const {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(pfad_)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }

private:
    fs::path pfad_;
};

#if defined(_WIN32)
unsigned long eigenerProzess() { return ::GetCurrentProcessId(); }

// Any process of the system but this one (under Wine there are always a few).
unsigned long andererLaufenderProzess() {
    unsigned long gefunden = 0;
    HANDLE bild = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 p;
    p.dwSize = sizeof p;
    for (bool weiter = ::Process32First(bild, &p); weiter && gefunden == 0; weiter = ::Process32Next(bild, &p))
        if (p.th32ProcessID != 0 && p.th32ProcessID != ::GetCurrentProcessId()) gefunden = p.th32ProcessID;
    ::CloseHandle(bild);
    return gefunden;
}
#else
unsigned long eigenerProzess() { return std::stoul(fs::read_symlink("/proc/self").string()); }
// The first process of the system runs as long as the system does.
unsigned long andererLaufenderProzess() { return 1; }
#endif

std::vector<std::string> sortiert(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// ---- DirReader ----

struct MusterFall {
    const char* name;
    const char* muster;
    std::vector<std::string> erwartet;
};

class DirReaderMusterTest : public ::testing::TestWithParam<MusterFall> {};

// Files and subfolders count alike; the pattern rules are the library's own, not the system's
// (on Windows "*.out" would also take "7.outx" through its short name, "*.*" names without a point).
TEST_P(DirReaderMusterTest, NamenDesOrdnersNachMuster) {
    Ordner o;
    for (const char* n : {"3.out", "12.out", "7.outx", "notiz.txt", "ohnepunkt"}) o.datei(n);
    fs::create_directory(o.text() + "/20.d");
    const MusterFall& f = GetParam();
    for (const std::string& ordner : {o.text(), o.text() + kTrenner}) {
        SCOPED_TRACE(ordner);
        vemo::DirReader leser;
        std::vector<vemo::VemoString> namen{"schon da"};
        ASSERT_TRUE(leser.getFiles(ordner, f.muster, namen));
        ASSERT_FALSE(namen.empty());
        EXPECT_EQ(namen.front(), "schon da");  // appended, not replaced
        EXPECT_EQ(sortiert(std::vector<std::string>(namen.begin() + 1, namen.end())), sortiert(f.erwartet));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Muster, DirReaderMusterTest,
    ::testing::Values(
        MusterFall{"AllesMitSternPunktStern", "*.*", {"3.out", "12.out", "7.outx", "notiz.txt", "ohnepunkt", "20.d"}},
        MusterFall{"AllesMitStern", "*", {"3.out", "12.out", "7.outx", "notiz.txt", "ohnepunkt", "20.d"}},
        MusterFall{"Endung", "*.out", {"3.out", "12.out"}}, MusterFall{"EinZeichen", "?.out", {"3.out"}},
        MusterFall{"Anfang", "notiz.*", {"notiz.txt"}}, MusterFall{"PunktAmEnde", "*.", {}},
        MusterFall{"Nichts", "x*", {}}),
    [](const ::testing::TestParamInfo<MusterFall>& i) { return std::string(i.param.name); });

TEST(DirReaderTest, KeinLesbarerOrdner) {
    Ordner o;
    o.datei("datei.txt", "x");
    for (const std::string& ordner : {o.text() + "/fehlt", o.text() + "/datei.txt", std::string()}) {
        SCOPED_TRACE(ordner);
        vemo::DirReader leser;
        std::vector<vemo::VemoString> namen;
        EXPECT_FALSE(leser.getFiles(ordner, "*.*", namen));
        EXPECT_TRUE(namen.empty());
    }
}

// ---- IniKonfiguration: folder, file names, atomic save ----

TEST(IniOrdnerTest, PfadeMitDemTrennerDerPlattform) {
    Ordner o;
    vemo::IniKonfiguration k(o.text());
    EXPECT_EQ(k.configPath("zq.ini"), o.text() + kTrenner + "zq.ini");
    // A name built with "/" names the same file.
    k.writeValue(o.text() + "/zq.ini", "ZQINTERN.Ordnungsbegriff", "A");
    EXPECT_EQ(k.readValue(k.configPath("zq.ini"), "ZQINTERN.Ordnungsbegriff", "-"), "A");
    ASSERT_EQ(k.schreibvorgaenge().size(), 1u);
    EXPECT_EQ(k.schreibvorgaenge()[0].datei, "zq.ini");
    // A folder named with its final separator is the same folder.
    o.datei("tdf.dii", "[TEST]\nENDSD_LOG_OUTPUT=YES\n");
    vemo::IniKonfiguration mitTrenner(o.text() + kTrenner);
    EXPECT_EQ(mitTrenner.readValue("tdf.dii", "TEST.ENDSD_LOG_OUTPUT", "NO"), "YES");
}

TEST(IniOrdnerTest, OrdnerDerFehlt) {
    Ordner o;
    try {
        vemo::IniKonfiguration k(o.text() + "/fehlt");
        ADD_FAILURE() << "accepted";
    } catch (const vemo::KonfigurationsFehler& f) {
        EXPECT_EQ(std::string(f.what()), o.text() + "/fehlt: configuration folder does not exist");
    }
}

// The file is replaced as a whole, byte for byte the same text on every platform (no "\r\n"),
// and nothing is left beside it.
TEST(IniSpeichernTest, ErsetztDieDateiGanzUndLaesstNichtsLiegen) {
    Ordner o;
    o.datei("zq.ini", "[MESSAGEBOX]\nNo_Messageboxes=1\n[ZQINTERN]\nOrdnungsbegriff=alt\n");
    o.datei("tdf.dii", "[TEST]\nENDSD_LOG_OUTPUT=NO\n");
    vemo::IniKonfiguration k(o.text());
    const struct {
        const char* wert;
        const char* inhalt;
    } schritte[] = {
        {"2893HSYL45ABC", "[MESSAGEBOX]\nNo_Messageboxes=1\n[ZQINTERN]\nOrdnungsbegriff=2893HSYL45ABC\n"},
        {"", "[MESSAGEBOX]\nNo_Messageboxes=1\n[ZQINTERN]\nOrdnungsbegriff=\n"},
        {"\xC4rger", "[MESSAGEBOX]\nNo_Messageboxes=1\n[ZQINTERN]\nOrdnungsbegriff=\xC4rger\n"},
    };
    for (const auto& s : schritte) {
        SCOPED_TRACE(s.wert);
        k.writeValue(k.configPath("zq.ini"), "ZQINTERN.Ordnungsbegriff", s.wert);
        k.save(k.configPath("zq.ini"));
        EXPECT_EQ(o.lies("zq.ini"), s.inhalt);
        EXPECT_EQ(o.namen(), (std::vector<std::string>{"tdf.dii", "zq.ini"}));
    }
    EXPECT_EQ(o.lies("tdf.dii"), "[TEST]\nENDSD_LOG_OUTPUT=NO\n");
    // A file saved for the first time.
    k.writeValue(k.configPath("neu.ini"), "A.b", "c");
    k.save(k.configPath("neu.ini"));
    EXPECT_EQ(o.lies("neu.ini"), "[A]\nb=c\n");
}

// A save removes the temporary files that a save of the same file left when its process was
// ended before the rename, and only those: not the files of a process that runs (its save may be
// in progress), of this process, of another file or of another form of name.
TEST(IniSpeichernTest, RaeumtTempDateienBeendeterProzesseAuf) {
    Ordner o;
    // No process has this id: Linux gives at most 2^22, Windows only multiples of four.
    const std::string beendet = "999999999";
    const std::string ich = std::to_string(eigenerProzess());
    const std::string andererLebt = std::to_string(andererLaufenderProzess());
    const std::vector<std::string> bleiben = {
        "zq.ini.tmp" + ich + "-3",
        "zq.ini.tmp" + andererLebt + "-1",
        "tdf.dii.tmp" + beendet + "-1",
        "zq.ini.tmpAbC123",
        "zq.ini.tmp" + beendet,
        "zq.ini.tmp" + beendet + "-1x",
        "zq.ini.tmp-1",
    };
    for (const std::string& n : bleiben) o.datei(n, "[ZQINTERN]\nOrdnungsbeg");
    o.datei("zq.ini.tmp" + beendet + "-1", "[ZQINTERN]\nOrdnungsbeg");
    o.datei("zq.ini.tmp" + beendet + "-17", "");
    vemo::IniKonfiguration k(o.text());
    k.writeValue(k.configPath("zq.ini"), "ZQINTERN.Ordnungsbegriff", "A");
    k.save(k.configPath("zq.ini"));
    std::vector<std::string> erwartet = bleiben;
    erwartet.push_back("zq.ini");
    EXPECT_EQ(o.namen(), sortiert(erwartet));
    EXPECT_EQ(o.lies("zq.ini"), "[ZQINTERN]\nOrdnungsbegriff=A\n");
}

// The message names the file and the reason as the C runtime words it, on both platforms.
TEST(IniSpeichernTest, OrdnerVerschwundenMeldetDenGrund) {
    Ordner o;
    const std::string ordner = o.text() + "/konfiguration";
    fs::create_directory(ordner);
    vemo::IniKonfiguration k(ordner);
    k.writeValue(k.configPath("zq.ini"), "ZQINTERN.Ordnungsbegriff", "A");
    fs::remove(ordner);
    try {
        k.save(k.configPath("zq.ini"));
        ADD_FAILURE() << "saved";
    } catch (const vemo::KonfigurationsFehler& f) {
        EXPECT_EQ(std::string(f.what()), ordner + kTrenner + "zq.ini: cannot be saved: No such file or directory");
    }
    EXPECT_EQ(o.namen(), std::vector<std::string>{});
}

// ---- data folder ----

// The data files are found beside the platform library, which the build puts beside the plug-in.
TEST(DatenOrdnerTest, NebenDerPlattformBibliothek) {
    const std::string plugin = TARVIX_PLUGIN_PFAD;
    const fs::path erwartet = fs::path(plugin).parent_path() / "data";
    const std::string ordner = vemo::datenOrdner();
    ASSERT_GE(ordner.size(), 5u);
    EXPECT_TRUE(fs::equivalent(fs::path(ordner), erwartet)) << ordner << " / " << erwartet.string();
    EXPECT_EQ(ordner.substr(ordner.size() - 5), std::string(1, kTrenner) + "data");
    EXPECT_FALSE(vemo::meldungsText(30314).empty());
}

}  // namespace
