// --config-dir with --jobs N ends as one process ends: zq.ini and tdf.dii hold what a single
// process leaves, every dump file is there under the name a single process gives it, and a crash
// loses no write of a line that was answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "robust_helpers.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Cases without tax number that pass (each stores its own filing reference), cases with one (which
// empty it), a case that fails, one that crashes the test plug-in and a line that is no case.
std::string batchDatei(int zeilen, int absturzBei) {
    std::string text;
    for (int i = 1; i <= zeilen; ++i) {
        json fall;
        if (i == absturzBei) {
            fall = {{"unterfallart", 50}, {"zeitraum", 2009}, {"felder", {{"3000901", "ABSTURZ"}}}};
        } else if (i % 5 == 0) {
            fall = {{"unterfallart", 50},
                    {"zeitraum", 2007},
                    {"steuernummer", "2893081508152"},
                    {"bufaNummer", 2893},
                    {"felder", {{"3006001", "500.00"}}}};
        } else if (i % 17 == 0) {
            text += "kein Fall\n";
            continue;
        } else {
            fall = {{"unterfallart", 50},
                    {"zeitraum", 2009},
                    {"kennungsArt", "O"},
                    {"bufaNummer", 2801 + i},
                    {"kopfTextE", "T" + std::to_string(i)},
                    {"felder",
                     {{"3011101", "0"},
                      {"3011401", "0"},
                      {"3002601", "1"},
                      {"3000901", "Muster " + std::to_string(i) + " GmbH"},
                      {"3001101", "Hauptstr. 1"},
                      {"3001201", "Musterstadt"}}}};
        }
        text += fall.dump() + "\n";
    }
    return text;
}

struct Ergebnis {
    robust::Lauf lauf;
    std::string zqIni, tdfDii;
    std::map<std::string, std::string> dumps;  // by file name
};

// Runs the batch on a fresh configuration folder whose tdf.dii switches the dumps on; a dump
// from an earlier run lies in the dump folder already, so numbering starts after it.
Ergebnis laufe(const std::string& batch, const std::vector<std::string>& mehr) {
    const std::string ordner = robust::neuerOrdner();
    const std::string dumps = ordner + "/dumps";
    fs::create_directory(dumps);
    robust::schreibeDatei(dumps + "/7.out", "an earlier dump\n");
    robust::schreibeDatei(ordner + "/tdf.dii", "[TEST]\nENDSD_LOG_OUTPUT=YES\nENDSD_LOG_OUTPUT_PATH=" + dumps + "\n");
    robust::schreibeDatei(ordner + "/zq.ini", "[ZQINTERN]\nOrdnungsbegriff=alt\n[ANDERES]\nSchluessel=1\n");
    const std::string datei = ordner + "/batch.jsonl";
    robust::schreibeDatei(datei, batch);
    std::vector<std::string> argumente = {"--config-dir", ordner, "--batch", datei};
    argumente.insert(argumente.end(), mehr.begin(), mehr.end());
    Ergebnis e;
    e.lauf = robust::starte(argumente);
    // Each run has a folder of its own, which tdf.dii names.
    const auto ohneOrdner = [&ordner](std::string text) {
        for (std::size_t p; (p = text.find(ordner)) != std::string::npos;) text.replace(p, ordner.size(), "ORDNER");
        return text;
    };
    e.zqIni = ohneOrdner(robust::liesDatei(ordner + "/zq.ini"));
    e.tdfDii = ohneOrdner(robust::liesDatei(ordner + "/tdf.dii"));
    for (const auto& f : fs::directory_iterator(dumps))
        e.dumps[f.path().filename().string()] = robust::liesDatei(f.path().string());
    return e;
}

void gleich(const Ergebnis& einer, const Ergebnis& viele, const std::string& wie) {
    EXPECT_EQ(viele.zqIni, einer.zqIni) << wie;
    EXPECT_EQ(viele.tdfDii, einer.tdfDii) << wie;
    EXPECT_EQ(viele.dumps.size(), einer.dumps.size()) << wie;
    EXPECT_TRUE(viele.dumps == einer.dumps) << wie << ": other dump files";
}

TEST(KonfigurationMitArbeitern, EndetWieEinProzess) {
    const std::string batch = batchDatei(300, 0);
    const Ergebnis einer = laufe(batch, {});
    ASSERT_EQ(einer.lauf.status, 2);  // the line that is no case
    // The single process stored references, emptied them and wrote a dump per checked case.
    ASSERT_NE(einer.zqIni.find("Ordnungsbegriff="), std::string::npos);
    ASSERT_GT(einer.dumps.size(), 200u);
    ASSERT_EQ(einer.dumps.count("8.out"), 1u);
    for (const char* jobs : {"1", "2", "4"}) {
        const Ergebnis viele = laufe(batch, {"--jobs", jobs});
        EXPECT_EQ(viele.lauf.status, einer.lauf.status) << "--jobs " << jobs;
        EXPECT_TRUE(viele.lauf.aus == einer.lauf.aus) << "--jobs " << jobs << " writes other result lines";
        gleich(einer, viele, std::string("--jobs ") + jobs);
    }
}

// The line that crashes its worker writes nothing; every other line's writes and dumps are made
// as a single process makes them over the batch without that line.
TEST(KonfigurationMitArbeitern, AbsturzVerliertKeinenSchreibvorgang) {
    constexpr int kAbsturz = 123;
    const std::string mit = batchDatei(200, kAbsturz);
    // Without the crashing line, but with a line of the same number that writes nothing: one
    // that is no case.
    std::string ohne;
    int nr = 0;
    for (const std::string& z : robust::zeilen(mit)) ohne += (++nr == kAbsturz ? std::string("kein Fall") : z) + "\n";
    const Ergebnis einer = laufe(ohne, {"--plugin", TARVIX_ABSTURZ_PLUGIN});
    for (const char* jobs : {"2", "4"}) {
        const Ergebnis viele = laufe(mit, {"--jobs", jobs, "--plugin", TARVIX_ABSTURZ_PLUGIN});
        EXPECT_EQ(viele.lauf.status, 2);
        const auto zeilen = robust::zeilen(viele.lauf.aus);
        ASSERT_EQ(zeilen.size(), 200u);
        EXPECT_EQ(zeilen[kAbsturz - 1],
                  "{\"zeile\":123,\"fehler\":\"the worker process checking this line was ended by signal 6\"}");
        gleich(einer, viele, std::string("--jobs ") + jobs);
    }
}

}  // namespace
