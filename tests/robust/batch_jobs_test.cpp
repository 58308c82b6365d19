// Worker processes change nothing in a batch's output: on a few thousand generated returns (and a
// few unusable lines among them) --jobs N writes byte for byte what one process writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "robust_hilfe.h"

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
}

}  // namespace
