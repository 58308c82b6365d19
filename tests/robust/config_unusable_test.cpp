// A configuration file that cannot be read or is not valid INI: tarvix-check refuses to start
// (status 2, one line naming the file, nothing on standard output) and leaves the file as it was,
// in single-case mode and in batch mode with and without worker processes.
#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "robust_helpers.h"

namespace {

namespace fs = std::filesystem;

const std::string kFall = std::string(TARVIX_QUELLEN) + "/examples/eine-meldung.json";

struct Unbrauchbar {
    const char* name;
    const char* datei;  // zq.ini or tdf.dii
    // Puts the unusable file into the folder.
    std::function<void(const std::string& pfad)> anlegen;
    const char* meldungsteil;
};

// Test names in the listing: the case name, not the bytes of the parameter.
void PrintTo(const Unbrauchbar& p, std::ostream* os) { *os << p.name; }

void inhalt(const std::string& pfad, const std::string& text) { robust::schreibeDatei(pfad, text); }

std::vector<Unbrauchbar> faelle() {
    std::vector<Unbrauchbar> f = {
        {"SektionOhneEnde", "zq.ini",
         [](const std::string& p) { inhalt(p, "[ZQINTERN]\nOrdnungsbegriff=alt\n[MESSAGEBOX\nNo_Messageboxes=1\n"); },
         ":3:"},
        {"ZeileOhneGleich", "zq.ini", [](const std::string& p) { inhalt(p, "[ZQINTERN]\nOrdnungsbegriff\n"); }, ":2:"},
        {"LeererSchluessel", "zq.ini", [](const std::string& p) { inhalt(p, "[ZQINTERN]\n=alt\n"); }, ":2:"},
        {"LeereSektion", "zq.ini", [](const std::string& p) { inhalt(p, "[]\nOrdnungsbegriff=alt\n"); }, ":1:"},
        {"Nullbyte", "zq.ini",
         [](const std::string& p) { inhalt(p, std::string("[ZQINTERN]\r\nOrdnungsbegriff=a\0t\r\n", 32)); }, ":2:"},
        {"TdfDiiKaputt", "tdf.dii", [](const std::string& p) { inhalt(p, "[TEST\nENDSD_LOG_OUTPUT=YES\n"); },
         "tdf.dii"},
        {"Ordner", "zq.ini", [](const std::string& p) { fs::create_directory(p); }, "zq.ini"},
        {"SymbolischeSchleife", "zq.ini", [](const std::string& p) { fs::create_symlink(fs::path(p).filename(), p); },
         "zq.ini"},
        {"Geraet", "tdf.dii", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "tdf.dii"},
        // Saving would put a file in place of the link.
        {"LinkInsLeere", "zq.ini", [](const std::string& p) { fs::create_symlink("fehlt/zq.ini", p); },
         "does not exist"},
    };
    // Without the right to read it (root reads every file, so only for other users).
    if (::geteuid() != 0)
        f.push_back({"NichtLesbar", "zq.ini",
                     [](const std::string& p) {
                         inhalt(p, "[ZQINTERN]\nOrdnungsbegriff=alt\n");
                         ::chmod(p.c_str(), 0);
                     },
                     "zq.ini"});
    return f;
}

// What the file is before and after: its kind, its bytes when it is a regular file, and where a
// symbolic link points.
std::string zustand(const std::string& pfad) {
    std::error_code fehler;
    const fs::file_status s = fs::symlink_status(pfad, fehler);
    if (fs::is_symlink(s)) return "link to " + fs::read_symlink(pfad, fehler).string();
    if (fs::is_directory(s)) return "folder";
    struct stat st {};
    ::stat(pfad.c_str(), &st);
    return "file " + std::to_string(st.st_mode & 07777) + ": " + robust::liesDatei(pfad);
}

class KonfigurationUnbrauchbarTest : public ::testing::TestWithParam<Unbrauchbar> {};

TEST_P(KonfigurationUnbrauchbarTest, Status2UndDateiUnveraendert) {
    const Unbrauchbar& u = GetParam();
    const std::string batch = robust::neuerOrdner() + "/batch.jsonl";
    robust::schreibeDatei(batch, nlohmann::json::parse(robust::liesDatei(kFall)).dump() + "\n");
    const std::vector<std::vector<std::string>> aufrufe = {
        {kFall}, {"--format", "json", kFall}, {"--batch", batch}, {"--batch", batch, "--jobs", "2"}};
    for (const auto& aufruf : aufrufe) {
        const std::string ordner = robust::neuerOrdner();
        // The other file is a good one, so only the unusable file can be the reason.
        const std::string anderer = std::string(u.datei) == "zq.ini" ? "tdf.dii" : "zq.ini";
        robust::schreibeDatei(ordner + "/" + anderer, "[ZQINTERN]\nOrdnungsbegriff=alt\n");
        const std::string pfad = ordner + "/" + u.datei;
        u.anlegen(pfad);
        const std::string vorher = zustand(pfad), andererVorher = zustand(ordner + "/" + anderer);

        std::vector<std::string> argumente = {"--config-dir", ordner};
        argumente.insert(argumente.end(), aufruf.begin(), aufruf.end());
        const robust::Lauf l = robust::starte(argumente);
        SCOPED_TRACE(aufruf.front() + (aufruf.size() > 2 ? " " + aufruf[2] : std::string()));
        EXPECT_EQ(l.status, 2) << l.fehler;
        EXPECT_EQ(l.aus, "");
        ASSERT_EQ(robust::zeilen(l.fehler).size(), 1u) << l.fehler;
        EXPECT_NE(l.fehler.find(u.datei), std::string::npos) << l.fehler;
        EXPECT_NE(l.fehler.find(u.meldungsteil), std::string::npos) << l.fehler;
        EXPECT_EQ(zustand(pfad), vorher);
        EXPECT_EQ(zustand(ordner + "/" + anderer), andererVorher);
        EXPECT_EQ(robust::dateienIn(ordner).size(), 2u) << "no file was added";
    }
}

INSTANTIATE_TEST_SUITE_P(Faelle, KonfigurationUnbrauchbarTest, ::testing::ValuesIn(faelle()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
