// Worker processes change nothing in a batch's output: on a few thousand generated returns (and a
// few unusable lines among them) --jobs N writes byte for byte what one process writes, to a file,
// to a file opened for appending and into a pipe, also when the output is read slowly. A worker
// that crashes costs only the line whose check crashed it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>

#include "robust_helpers.h"

namespace {

using nlohmann::json;

// Returns built from the golden cases: a case as base, its fields mixed with fields and values of
// other cases, another year and kind; now and then a broken or an empty line.
std::string erzeugeBatch(std::size_t anzahl, std::uint32_t saat) {
    std::vector<json> basis;
    std::vector<std::pair<std::string, std::string>> felder;
    for (const char* familie : {"header", "formal", "internal", "filing", "a", "bc", "all"}) {
        const std::string datei = std::string(TARVIX_QUELLEN) + "/tests/golden/" + familie + ".cases.jsonl";
        for (const std::string& zeile : robust::zeilen(robust::liesDatei(datei))) {
            basis.push_back(json::parse(zeile));
            for (const auto& [k, v] : basis.back()["felder"].items()) felder.emplace_back(k, v.get<std::string>());
        }
    }
    std::mt19937 zufall(saat);
    const auto wahl = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(zufall); };
    std::string text;
    for (std::size_t i = 0; i < anzahl; ++i) {
        const std::size_t art = wahl(100);
        if (art < 2) {
            text += "\n";
            continue;
        }
        json fall = basis[wahl(basis.size())];
        for (std::size_t n = wahl(30); n > 0; --n) {
            const auto& [k, v] = felder[wahl(felder.size())];
            fall["felder"][k] = v;
        }
        if (wahl(3) == 0) fall["zeitraum"] = 1998 + static_cast<int>(wahl(12));
        if (wahl(5) == 0) fall["kennungsArt"] = wahl(2) == 0 ? "O" : "S";
        std::string zeile = fall.dump();
        if (art < 5) zeile.resize(wahl(zeile.size()));  // cut off: not JSON any more
        text += zeile + (wahl(10) == 0 ? "\r\n" : "\n");
    }
    return text;
}

TEST(BatchArbeitsprozesse, AusgabeGleichDerEinesProzesses) {
    constexpr std::size_t kZeilen = 3000;
    const std::string datei = robust::neuerOrdner() + "/batch.jsonl";
    robust::schreibeDatei(datei, erzeugeBatch(kZeilen, 20090315));

    const robust::Lauf einer = robust::starte({"--batch", datei});
    ASSERT_EQ(einer.status, 2) << "the generated batch holds unusable lines";
    const auto zeilen = robust::zeilen(einer.aus);
    ASSERT_EQ(zeilen.size(), kZeilen);
    std::size_t geprueft = 0, fehlerhaft = 0;
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const json d = json::parse(zeilen[i]);
        ASSERT_EQ(d["zeile"], i + 1);
        if (d.contains("ergebnis")) ++geprueft, fehlerhaft += d["ergebnis"] == 1;
    }
    EXPECT_GT(geprueft, kZeilen * 9 / 10);
    EXPECT_GT(fehlerhaft, 0u);
    EXPECT_LT(fehlerhaft, geprueft) << "passed and failed returns both";

    for (const char* jobs : {"2", "4", "13"}) {
        const robust::Lauf viele = robust::starte({"--batch", datei, "--jobs", jobs});
        EXPECT_EQ(viele.status, einer.status) << "--jobs " << jobs;
        EXPECT_TRUE(viele.aus == einer.aus) << "--jobs " << jobs << " writes other output";
    }

    // Standard output a file opened for appending (which takes no spliced data) and a pipe.
    const std::string ordner = robust::neuerOrdner();
    const std::string befehl = std::string("'") + TARVIX_CHECK_PFAD + "' --batch '" + datei + "' --jobs 3";
    robust::schreibeDatei(ordner + "/angehaengt", "");
    ASSERT_EQ(std::system((befehl + " >> '" + ordner + "/angehaengt' 2>/dev/null; test $? -eq 2").c_str()), 0);
    EXPECT_TRUE(robust::liesDatei(ordner + "/angehaengt") == einer.aus) << "appended output differs";
    ASSERT_EQ(std::system((befehl + " 2>/dev/null | cat > '" + ordner + "/rohr'").c_str()), 0);
    EXPECT_TRUE(robust::liesDatei(ordner + "/rohr") == einer.aus) << "output through a pipe differs";
}

// A case that crashes the plug-in's process: with workers only its own line gets an answer that
// names the crash; every other line, also those checked by the same worker before and after it,
// gets the answer one process gives with the real plug-in.
TEST(BatchArbeitsprozesse, AbsturzKostetNurSeineZeile) {
    constexpr std::size_t kZeilen = 400;
    std::vector<std::string> zeilen = robust::zeilen(erzeugeBatch(kZeilen, 19980101));
    ASSERT_EQ(zeilen.size(), kZeilen);
    const json basis = json::parse(
        robust::zeilen(robust::liesDatei(std::string(TARVIX_QUELLEN) + "/tests/golden/all.cases.jsonl"))[0]);
    // The first line, two lines in a row, and the last line crash.
    const std::vector<std::size_t> absturz = {0, 150, 151, 399};
    for (std::size_t i : absturz) {
        json fall = basis;
        fall["felder"]["3000901"] = "ABSTURZ";
        zeilen[i] = fall.dump();
    }
    std::string text;
    for (const auto& z : zeilen) text += z + "\n";
    const std::string datei = robust::neuerOrdner() + "/batch.jsonl";
    robust::schreibeDatei(datei, text);

    const robust::Lauf echt = robust::starte({"--batch", datei});
    std::vector<std::string> erwartet = robust::zeilen(echt.aus);
    ASSERT_EQ(erwartet.size(), kZeilen);
    for (std::size_t i : absturz)
        erwartet[i] = "{\"zeile\":" + std::to_string(i + 1) +
                      ",\"fehler\":\"the worker process checking this line was ended by signal " +
                      std::to_string(SIGABRT) + "\"}";

    for (const char* jobs : {"2", "5"}) {
        const robust::Lauf l = robust::starte({"--batch", datei, "--jobs", jobs, "--plugin", TARVIX_ABSTURZ_PLUGIN});
        EXPECT_EQ(l.status, 2) << "--jobs " << jobs;
        const std::vector<std::string> bekommen = robust::zeilen(l.aus);
        ASSERT_EQ(bekommen.size(), kZeilen) << "--jobs " << jobs;
        for (std::size_t i = 0; i < kZeilen; ++i)
            EXPECT_EQ(bekommen[i], erwartet[i]) << "--jobs " << jobs << ", line " << i + 1;
    }
}

// A single process that the plug-in crashes ends there, but the lines answered before it are out:
// all but at most the last 64 KiB of results.
TEST(BatchArbeitsprozesse, EinProzessVerliertBeimAbsturzWenig) {
    constexpr std::size_t kAbsturz = 300;
    std::vector<std::string> zeilen = robust::zeilen(erzeugeBatch(kAbsturz + 20, 20090101));
    json fall = json::parse(
        robust::zeilen(robust::liesDatei(std::string(TARVIX_QUELLEN) + "/tests/golden/all.cases.jsonl"))[0]);
    fall["felder"]["3000901"] = "ABSTURZ";
    zeilen[kAbsturz - 1] = fall.dump();
    std::string text;
    for (const auto& z : zeilen) text += z + "\n";
    const std::string datei = robust::neuerOrdner() + "/batch.jsonl";
    robust::schreibeDatei(datei, text);
    const robust::Lauf echt = robust::starte({"--batch", datei});
    std::string davor;  // what a single process answers before the crashing line
    for (std::size_t i = 0; i + 1 < kAbsturz; ++i) davor += robust::zeilen(echt.aus)[i] + "\n";
    ASSERT_GT(davor.size(), 3u * 65536u);
    const robust::Lauf l = robust::starte({"--batch", datei, "--plugin", TARVIX_ABSTURZ_PLUGIN});
    EXPECT_EQ(l.status, 128 + SIGABRT);
    EXPECT_EQ(davor.compare(0, l.aus.size(), l.aus), 0) << "the output is not what a single process answers";
    EXPECT_GE(l.aus.size() + 65536u, davor.size());
}

// Pieces held up before a worker's own: an output not read for a while, or a return at the front
// whose check takes a second. The workers' pipes fill, and each worker keeps the result lines of
// its further pieces in memory. Nothing of that changes the output, also when a worker crashes
// while it keeps the results of pieces it has checked.
TEST(BatchArbeitsprozesse, AufgehalteneAusgabe) {
    const std::vector<std::string> vorlage =
        robust::zeilen(robust::liesDatei(std::string(TARVIX_QUELLEN) + "/bench/inputs/batch_template.jsonl"));
    ASSERT_FALSE(vorlage.empty());
    std::vector<std::string> zeilen;
    while (zeilen.size() < 1500) zeilen.insert(zeilen.end(), vorlage.begin(), vorlage.end());
    zeilen.resize(1500);
    const auto benenne = [&](std::size_t i, const char* name) {
        json fall = json::parse(zeilen[i]);
        fall["felder"]["3000901"] = name;
        zeilen[i] = fall.dump();
    };
    benenne(3, "LANGSAM");  // in the first piece
    const std::string ordner = robust::neuerOrdner();
    const auto schreibe = [&](const std::string& name) {
        std::string text;
        for (const auto& x : zeilen) text += x + "\n";
        robust::schreibeDatei(ordner + "/" + name, text);
        return ordner + "/" + name;
    };
    const auto lauf = [&](const std::string& datei, const std::string& weiter) {
        const std::string befehl = std::string("'") + TARVIX_CHECK_PFAD + "' --batch '" + datei + "' " + weiter +
                                   " 2>/dev/null > '" + ordner + "/aus'";
        EXPECT_NE(std::system(befehl.c_str()), -1) << befehl;
        return robust::liesDatei(ordner + "/aus");
    };
    const std::string test = std::string(" --plugin '") + TARVIX_ABSTURZ_PLUGIN + "'";

    const std::string echt = schreibe("echt.jsonl");
    const robust::Lauf einer = robust::starte({"--batch", echt});
    ASSERT_EQ(robust::zeilen(einer.aus).size(), zeilen.size());
    ASSERT_GT(einer.aus.size(), 3u << 20) << "more result lines than three workers' pipes hold";
    EXPECT_TRUE(lauf(echt, "--jobs 3" + test) == einer.aus) << "a slow return at the front";
    // Standard output into a pipe whose reader waits a second before it reads.
    EXPECT_TRUE(lauf(echt, "--jobs 3 | (sleep 1; cat)") == einer.aus) << "output read late";

    // Lines that crash the plug-in's process, behind the slow one and well after it.
    const std::vector<std::size_t> absturz = {700, 701, 1234, 1499};
    std::vector<std::string> erwartet = robust::zeilen(einer.aus);
    for (std::size_t i : absturz) {
        benenne(i, "ABSTURZ");
        erwartet[i] = "{\"zeile\":" + std::to_string(i + 1) +
                      ",\"fehler\":\"the worker process checking this line was ended by signal " +
                      std::to_string(SIGABRT) + "\"}";
    }
    const std::vector<std::string> bekommen = robust::zeilen(lauf(schreibe("absturz.jsonl"), "--jobs 3" + test));
    ASSERT_EQ(bekommen.size(), erwartet.size());
    for (std::size_t i = 0; i < erwartet.size(); ++i) EXPECT_EQ(bekommen[i], erwartet[i]) << "line " << i + 1;
}

// The memory of a batch with workers does not grow with its length: neither the parent nor a
// worker keeps what it has passed on.
TEST(BatchArbeitsprozesse, SpeicherUnabhaengigVonDerLaenge) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer holds freed memory back for a while";
#endif
    const std::vector<std::string> vorlage =
        robust::zeilen(robust::liesDatei(std::string(TARVIX_QUELLEN) + "/bench/inputs/batch_template.jsonl"));
    ASSERT_FALSE(vorlage.empty());
    const std::string ordner = robust::neuerOrdner();
    const auto lauf = [&](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += vorlage[i % vorlage.size()] + "\n";
        const std::string datei = ordner + "/" + std::to_string(n) + ".jsonl";
        robust::schreibeDatei(datei, text);
        const robust::LaufMitSpeicher l = robust::starteMitSpeicher({"--batch", "-", "--jobs", "3"}, datei);
        EXPECT_EQ(robust::zeilen(l.aus).size(), n);
        return l.maxRssKb;
    };
    const long kurz = lauf(1000);
    const long lang = lauf(40000);  // 44 MB of input
    ASSERT_GT(kurz, 0);
    EXPECT_LT(lang, kurz + 4 * 1024) << "most memory held, in KB, against " << kurz << " KB for 1000 lines";
}

}  // namespace
