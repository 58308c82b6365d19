// The persistent worker pool: requests from several threads, each answered as a single process
// answers it; a crash or a check past the time limit costs only its request, and the writes are
// applied in the order the requests were answered.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "core/worker_pool.h"
#include "robust_helpers.h"

namespace {

using tarvix_core::ArbeiterPool;
using tarvix_core::PoolAntwort;
using tarvix_core::PoolOptionen;
using tarvix_core::Pruefumgebung;

std::string fall(const std::string& name, int bufa) {
    return nlohmann::json({{"unterfallart", 50},
                           {"zeitraum", 2009},
                           {"kennungsArt", "O"},
                           {"bufaNummer", bufa},
                           {"felder",
                            {{"3011101", "0"},
                             {"3011401", "0"},
                             {"3002601", "1"},
                             {"3000901", name},
                             {"3001101", "Hauptstr. 1"},
                             {"3001201", "Musterstadt"}}}})
        .dump();
}

TEST(ArbeiterPool, AnfragenAusVielenFaeden) {
    const std::string ordner = robust::neuerOrdner();
    Pruefumgebung umgebung({TARVIX_ABSTURZ_PLUGIN, ordner});
    // What a single process answers, before the pool exists.
    std::vector<std::string> texte, erwartet;
    for (int i = 0; i < 12; ++i) {
        texte.push_back(fall("Muster " + std::to_string(i) + " GmbH", 2801 + i));
        erwartet.push_back(umgebung.pruefeZeile(1, texte.back()).json);
    }
    PoolOptionen o;
    o.arbeiter = 3;
    o.zeitLimit = std::chrono::milliseconds(400);
    ArbeiterPool pool(umgebung, o);
    std::vector<std::thread> faeden;
    std::vector<std::vector<PoolAntwort>> antworten(4);
    for (int t = 0; t < 4; ++t) {
        faeden.emplace_back([&, t] {
            std::vector<std::future<PoolAntwort>> offen;
            for (int i = 0; i < 12; ++i) offen.push_back(pool.einreichen(texte[static_cast<std::size_t>(i)]));
            // One crash and one check past the limit among the requests of the first thread.
            if (t == 0) {
                offen.push_back(pool.einreichen(fall("ABSTURZ", 2801)));
                offen.push_back(pool.einreichen(fall("LANGSAM", 2801)));
            }
            for (auto& f : offen) antworten[static_cast<std::size_t>(t)].push_back(f.get());
        });
    }
    for (auto& f : faeden) f.join();
    for (int t = 0; t < 4; ++t) {
        const auto& a = antworten[static_cast<std::size_t>(t)];
        ASSERT_EQ(a.size(), t == 0 ? 14u : 12u);
        for (std::size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(a[i].art, PoolAntwort::Art::Geprueft) << a[i].grund;
            EXPECT_EQ(a[i].ausgang.json, erwartet[i]) << "thread " << t << ", request " << i;
        }
    }
    const auto& erster = antworten[0];
    EXPECT_EQ(erster[12].art, PoolAntwort::Art::Abgestuerzt);
    EXPECT_EQ(erster[12].grund, "the worker process checking this line was ended by signal 6");
    EXPECT_EQ(erster[12].ausgang.status, 2);
    EXPECT_EQ(erster[13].art, PoolAntwort::Art::Zeitueberschreitung);
    EXPECT_EQ(erster[13].grund, "the worker process checking this line did not answer within 400 ms");
    // The workers were replaced: the pool still answers.
    EXPECT_EQ(pool.pruefe(texte[0]).ausgang.json, erwartet[0]);
}

TEST(ArbeiterPool, SchreibvorgaengeInAntwortfolge) {
    const std::string ordner = robust::neuerOrdner();
    Pruefumgebung umgebung({TARVIX_PLUGIN_PFAD, ordner});
    PoolOptionen o;
    o.arbeiter = 2;
    ArbeiterPool pool(umgebung, o);
    const PoolAntwort a = pool.pruefe(fall("Erste GmbH", 2801));
    const PoolAntwort b = pool.pruefe(fall("Zweite GmbH", 2802));
    ASSERT_EQ(a.art, PoolAntwort::Art::Geprueft);
    ASSERT_EQ(b.art, PoolAntwort::Art::Geprueft);
    const auto referenz = [](const PoolAntwort& x) {
        return nlohmann::json::parse(x.ausgang.json)["fallkennung"]["steuernummer"].get<std::string>();
    };
    ASSERT_NE(referenz(a), referenz(b));
    // The parent saved zq.ini as a single process would: the last answered request's reference.
    EXPECT_NE(robust::liesDatei(ordner + "/zq.ini").find("Ordnungsbegriff=" + referenz(b) + "\n"), std::string::npos);
    EXPECT_EQ(umgebung.konfiguration().readValue("zq.ini", "ZQINTERN.Ordnungsbegriff", ""), referenz(b));
}

}  // namespace
