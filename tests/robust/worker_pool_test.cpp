// The persistent worker pool: requests from several threads, each answered in the form it asks
// for as this process answers it; a crash or a check past the time limit costs only its request,
// and the writes are made in the order the requests were answered.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>
#include <vector>

#include "core/answer_form.h"
#include "core/worker_pool.h"
#include "core/worker_protocol.h"
#include "robust_helpers.h"

namespace {

using tarvix_core::Antwortform;
using tarvix_core::ArbeiterPool;
using tarvix_core::PoolAntwort;
using tarvix_core::PoolAuftrag;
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

PoolAuftrag zeile(std::string text, long nr) { return {std::move(text), Antwortform::Zeile, nr}; }

TEST(ArbeiterPool, AnfragenAusVielenFaeden) {
    const std::string ordner = robust::neuerOrdner();
    Pruefumgebung umgebung({TARVIX_ABSTURZ_PLUGIN, ordner});
    // What a single process answers, before the pool exists.
    std::vector<std::string> texte, erwartet;
    for (int i = 0; i < 12; ++i) {
        texte.push_back(fall("Muster " + std::to_string(i) + " GmbH", 2801 + i));
        erwartet.push_back(umgebung.pruefeZeile(i + 1, texte.back()).json);
    }
    PoolOptionen o;
    o.arbeiter = 3;
    o.zeitLimit = std::chrono::milliseconds(400);
    ArbeiterPool pool(umgebung, o);
    EXPECT_EQ(pool.arbeiter(), 3);
    EXPECT_EQ(pool.prozesse().size(), 3u);
    std::vector<std::thread> faeden;
    std::vector<std::vector<PoolAntwort>> antworten(4);
    for (int t = 0; t < 4; ++t) {
        faeden.emplace_back([&, t] {
            std::vector<std::future<PoolAntwort>> offen;
            // Half of the threads hand in their requests one by one, the others all at once.
            if (t % 2 == 0) {
                for (int i = 0; i < 12; ++i) offen.push_back(pool.einreichen(zeile(texte[std::size_t(i)], i + 1)));
            } else {
                std::vector<PoolAuftrag> alle;
                for (int i = 0; i < 12; ++i) alle.push_back(zeile(texte[std::size_t(i)], i + 1));
                offen = pool.einreichen(std::move(alle));
            }
            // One crash and one check past the limit among the requests of the first thread.
            if (t == 0) {
                offen.push_back(pool.einreichen(zeile(fall("ABSTURZ", 2801), 13)));
                offen.push_back(pool.einreichen(zeile(fall("LANGSAM", 2801), 14)));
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
            EXPECT_EQ(a[i].text, erwartet[i]) << "thread " << t << ", request " << i;
        }
    }
    const auto& erster = antworten[0];
    EXPECT_EQ(erster[12].art, PoolAntwort::Art::Abgestuerzt);
    EXPECT_EQ(erster[12].grund, "the worker process checking this line was ended by signal 6");
    EXPECT_EQ(erster[12].signal, 6);
    EXPECT_EQ(erster[12].status, 2);
    EXPECT_EQ(erster[12].text, tarvix_core::fehlerZeile(13, erster[12].grund));
    EXPECT_EQ(erster[13].art, PoolAntwort::Art::Zeitueberschreitung);
    EXPECT_EQ(erster[13].grund, "the worker process checking this line did not answer within 400 ms");
    EXPECT_EQ(erster[13].text, tarvix_core::fehlerZeile(14, erster[13].grund));
    // The workers were replaced: the pool still answers, in any form.
    EXPECT_EQ(pool.pruefe(zeile(texte[0], 1)).text, erwartet[0]);
    const PoolAntwort abgestuerzt = pool.pruefe({fall("ABSTURZ", 2801), Antwortform::Html, 1});
    EXPECT_EQ(abgestuerzt.art, PoolAntwort::Art::Abgestuerzt);
    EXPECT_EQ(abgestuerzt.text, abgestuerzt.grund);
    EXPECT_EQ(pool.prozesse().size(), 3u);
}

// Every form answered by a worker as this process answers it, refusals told apart; the HTML
// report differs only in the time of its check.
TEST(ArbeiterPool, JedeAntwortform) {
    const std::string ordner = robust::neuerOrdner();
    Pruefumgebung umgebung({TARVIX_PLUGIN_PFAD, ordner});
    tarvix_core::Herkunft herkunft{"tarvix-check 9.9", "plugin.so", "1.2", "3.4", ""};
    const std::vector<std::string> faelle = {
        fall("Muster GmbH", 2801),
        // A whole file's content, line ends in it.
        nlohmann::json::parse(fall("Zweite GmbH", 2802)).dump(2),
        "{\"unterfallart\": 50,\n  \"zeitraum\": 2009,\n  \"felder\": {\"3000901\": }}",  // malformed
        "{\"unterfallart\": 51, \"zeitraum\": 2009, \"felder\": {}}",                     // not a kind of ours
        "   ",
    };
    struct Erwartet {
        PoolAuftrag auftrag;
        tarvix_core::FallAntwort antwort;
    };
    std::vector<Erwartet> tabelle;
    for (const std::string& f : faelle)
        for (Antwortform form : {Antwortform::Zeile, Antwortform::Dokument, Antwortform::Text, Antwortform::Html}) {
            PoolAuftrag a{f, form, 7};
            tabelle.push_back(
                {a, tarvix_core::beantworteFall(f, form, 7, umgebung.host(), umgebung.konfiguration(), herkunft)});
        }
    PoolOptionen o;
    o.arbeiter = 2;
    o.herkunft = herkunft;
    ArbeiterPool pool(umgebung, o);
    std::vector<std::future<PoolAntwort>> offen;
    for (const Erwartet& e : tabelle) offen.push_back(pool.einreichen(e.auftrag));
    const std::regex zeit("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC");
    int abgelehnt = 0;
    for (std::size_t i = 0; i < tabelle.size(); ++i) {
        const Erwartet& e = tabelle[i];
        const PoolAntwort a = offen[i].get();
        SCOPED_TRACE("case " + std::to_string(i / 4) + ", form " + std::to_string(i % 4));
        EXPECT_EQ(a.status, e.antwort.status);
        EXPECT_EQ(a.art, e.antwort.abgelehnt ? PoolAntwort::Art::Abgelehnt : PoolAntwort::Art::Geprueft);
        EXPECT_EQ(std::regex_replace(a.text, zeit, "T"), std::regex_replace(e.antwort.text, zeit, "T"));
        if (e.antwort.abgelehnt) {
            ++abgelehnt;
            if (e.auftrag.form != Antwortform::Zeile)
                EXPECT_EQ(a.grund, e.antwort.text);
            else
                EXPECT_EQ(tarvix_core::fehlerZeile(7, a.grund), a.text);
        }
    }
    EXPECT_EQ(abgelehnt, 12);
    EXPECT_EQ(tabelle[9].antwort.text.rfind("line 3, column ", 0), 0u) << tabelle[9].antwort.text;
    EXPECT_NE(tabelle[3].antwort.text.find("plugin.so"), std::string::npos);
    // A case too long is refused unread.
    const PoolAntwort lang =
        pool.pruefe({std::string(tarvix_core::kHoechsteFallGroesse + 1, ' '), Antwortform::Text, 1});
    EXPECT_EQ(lang.art, PoolAntwort::Art::Abgelehnt);
    EXPECT_EQ(lang.grund, tarvix_core::zuLangText());
}

TEST(ArbeiterPool, SchreibvorgaengeInAntwortfolge) {
    const std::string ordner = robust::neuerOrdner();
    Pruefumgebung umgebung({TARVIX_PLUGIN_PFAD, ordner});
    PoolOptionen o;
    o.arbeiter = 2;
    ArbeiterPool pool(umgebung, o);
    const PoolAntwort a = pool.pruefe({fall("Erste GmbH", 2801), Antwortform::Dokument, 1});
    const PoolAntwort b = pool.pruefe(zeile(fall("Zweite GmbH", 2802), 2));
    ASSERT_EQ(a.art, PoolAntwort::Art::Geprueft);
    ASSERT_EQ(b.art, PoolAntwort::Art::Geprueft);
    const auto referenz = [](const PoolAntwort& x) {
        return nlohmann::json::parse(x.text)["fallkennung"]["steuernummer"].get<std::string>();
    };
    ASSERT_NE(referenz(a), referenz(b));
    // The parent saved zq.ini as a single process would: the last answered request's reference.
    EXPECT_NE(robust::liesDatei(ordner + "/zq.ini").find("Ordnungsbegriff=" + referenz(b) + "\n"), std::string::npos);
    EXPECT_EQ(umgebung.konfiguration().readValue("zq.ini", "ZQINTERN.Ordnungsbegriff", ""), referenz(b));
}

// The caller makes the writes itself; a failure it reports comes back with the answer.
TEST(ArbeiterPool, SchreibvorgaengeBeimAufrufer) {
    Pruefumgebung umgebung({TARVIX_PLUGIN_PFAD, ""});
    std::vector<std::string> gesehen;
    PoolOptionen o;
    o.arbeiter = 1;
    o.uebernahme = [&gesehen](const std::string& v) {
        gesehen.push_back(v);
        return gesehen.size() == 2 ? std::string("disk full") : std::string();
    };
    ArbeiterPool pool(umgebung, o);
    const PoolAntwort a = pool.pruefe({fall("Erste GmbH", 2801), Antwortform::Text, 1});
    const PoolAntwort b = pool.pruefe(zeile(fall("Zweite GmbH", 2802), 5));
    ASSERT_EQ(gesehen.size(), 2u);
    EXPECT_NE(gesehen[0].find("Ordnungsbegriff"), std::string::npos);
    EXPECT_EQ(a.art, PoolAntwort::Art::Geprueft);
    EXPECT_TRUE(a.konfigFehler.empty());
    EXPECT_EQ(b.konfigFehler, "disk full");
    EXPECT_EQ(b.status, 2);
    EXPECT_EQ(b.text, tarvix_core::fehlerZeile(5, "disk full"));
    // The pool's own configuration was left alone.
    EXPECT_EQ(umgebung.konfiguration().readValue("zq.ini", "ZQINTERN.Ordnungsbegriff", "-"), "-");
}

// More single requests than may wait are answered Ueberlastet at once; a batch's lines never are.
TEST(ArbeiterPool, Warteschlange) {
    Pruefumgebung umgebung({TARVIX_ABSTURZ_PLUGIN, ""});
    PoolOptionen o;
    o.arbeiter = 1;
    o.warteschlange = 2;
    o.zeitLimit = std::chrono::milliseconds(300);
    ArbeiterPool pool(umgebung, o);
    std::vector<std::future<PoolAntwort>> offen;
    offen.push_back(pool.einreichen({fall("LANGSAM", 2801), Antwortform::Dokument, 1}));
    // The worker has the slow one by then: the queue is empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 3; ++i) offen.push_back(pool.einreichen({fall("Muster GmbH", 2801), Antwortform::Text, 1}));
    offen.push_back(pool.einreichen(zeile(fall("Muster GmbH", 2801), 9)));
    std::vector<PoolAntwort> a;
    for (auto& f : offen) a.push_back(f.get());
    EXPECT_EQ(a[0].art, PoolAntwort::Art::Zeitueberschreitung);
    EXPECT_EQ(a[1].art, PoolAntwort::Art::Geprueft);
    EXPECT_EQ(a[2].art, PoolAntwort::Art::Geprueft);
    EXPECT_EQ(a[3].art, PoolAntwort::Art::Ueberlastet);
    EXPECT_EQ(a[3].grund, "more than 2 requests are waiting for a worker");
    EXPECT_EQ(a[4].art, PoolAntwort::Art::Geprueft);
}

}  // namespace
