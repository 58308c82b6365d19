// A batch that saves zq.ini after every case, killed at random moments: the file is afterwards
// always one that some save wrote in whole (or the one it started with), never a mix or a piece.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "platform/vemoutil/ini_config.h"
#include "robust_helpers.h"

namespace {

using nlohmann::json;

constexpr int kZeilen = 200;
constexpr const char* kAlterWert = "alt";

// Other sections make each save large, so a torn write would show.
std::string anfangsDatei() {
    std::string text = "[ANDERES]\n";
    for (int i = 0; i < 3000; ++i)
        text += "Schluessel" + std::to_string(10000 + i) + "=Wert " + std::to_string(i) +
                " mit etwas Text, damit die Datei gross wird\n";
    text += "[ZQINTERN]\nOrdnungsbegriff=" + std::string(kAlterWert) + "\n";
    return text;
}

// Cases without tax number that pass (each stores its own filing reference) and, every fourth
// line, a case with tax number (which empties the reference); every line saves zq.ini.
std::string batchDatei() {
    std::string text;
    for (int i = 0; i < kZeilen; ++i) {
        json fall;
        if (i % 4 == 3) {
            fall = {{"unterfallart", 50},
                    {"zeitraum", 2007},
                    {"steuernummer", "2893081508152"},
                    {"bufaNummer", 2893},
                    {"felder", {{"3006001", "500.00"}}}};
        } else {
            fall = {{"unterfallart", 50},
                    {"zeitraum", 2009},
                    {"kennungsArt", "O"},
                    {"bufaNummer", 2801 + i},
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

class KonfigurationAbbruchTest : public ::testing::Test {
protected:
    void SetUp() override {
        eingabe_ = robust::neuerOrdner() + "/batch.jsonl";
        robust::schreibeDatei(eingabe_, batchDatei());
        anfang_ = vemo::IniKonfiguration::parse(anfangsDatei(), "zq.ini");
        // A whole run tells which values the saves write; the file then holds the last one.
        const std::string ordner = frischerOrdner();
        const robust::Lauf l = robust::starte({"--config-dir", ordner, "--batch", eingabe_});
        ASSERT_EQ(l.status, 1) << l.fehler;
        const auto antworten = robust::zeilen(l.aus);
        ASSERT_EQ(antworten.size(), static_cast<std::size_t>(kZeilen));
        std::string letzter;
        for (const std::string& a : antworten) {
            const json antwort = json::parse(a);
            for (const auto& s : antwort["konfiguration"]) {
                ASSERT_EQ(s["schluessel"], "ZQINTERN.Ordnungsbegriff");
                letzter = s["wert"].get<std::string>();
                erlaubt_.insert(letzter);
            }
        }
        ASSERT_GT(erlaubt_.size(), 50u) << "the saves must write distinguishable values";
        EXPECT_EQ(ordnungsbegriffIn(ordner), letzter);
        EXPECT_EQ(robust::dateienIn(ordner), std::vector<std::string>{"zq.ini"}) << "no temporary file is left";
    }

    std::string frischerOrdner() const {
        const std::string ordner = robust::neuerOrdner();
        robust::schreibeDatei(ordner + "/zq.ini", anfangsDatei());
        return ordner;
    }

    // The value the file holds; fails the test when the file is not a whole saved one.
    std::string ordnungsbegriffIn(const std::string& ordner) const {
        const std::string text = robust::liesDatei(ordner + "/zq.ini");
        vemo::IniKonfiguration::Sektionen s;
        try {
            s = vemo::IniKonfiguration::parse(text, "zq.ini");
        } catch (const std::exception& f) {
            ADD_FAILURE() << "zq.ini is not valid INI: " << f.what();
            return std::string();
        }
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        auto ohne = s;
        auto anfangOhne = anfang_;
        ohne.erase("ZQINTERN");
        anfangOhne.erase("ZQINTERN");
        EXPECT_TRUE(ohne == anfangOhne) << "the other sections must stay as they were";
        EXPECT_EQ(s["ZQINTERN"].size(), 1u);
        return s["ZQINTERN"]["Ordnungsbegriff"];
    }

    void stoppeZufaellig(const char* jobs, int versuche, std::uint32_t saat) {
        std::mt19937 zufall(saat);
        for (int v = 0; v < versuche; ++v) {
            SCOPED_TRACE("--jobs " + std::string(jobs) + ", attempt " + std::to_string(v));
            const std::string ordner = frischerOrdner();
            {
                robust::LaufenderPruefer p({"--config-dir", ordner, "--jobs", jobs, "--batch", eingabe_}, eingabe_);
                ASSERT_TRUE(p.laeuft());
                p.liesZeilen(std::uniform_int_distribution<std::size_t>(0, kZeilen - 1)(zufall));
                // The moment within the line: anywhere in its check and its save.
                ::usleep(std::uniform_int_distribution<unsigned>(0, 1500)(zufall));
                p.halteAn();
            }
            const std::string wert = ordnungsbegriffIn(ordner);
            EXPECT_TRUE(wert == kAlterWert || erlaubt_.count(wert) == 1) << "zq.ini holds \"" << wert << "\"";
            for (const std::string& name : robust::dateienIn(ordner))
                EXPECT_TRUE(name == "zq.ini" || name.rfind("zq.ini.tmp", 0) == 0) << name;
        }
    }

    std::string eingabe_;
    vemo::IniKonfiguration::Sektionen anfang_;
    std::set<std::string> erlaubt_;
};

TEST_F(KonfigurationAbbruchTest, EinProzessHinterlaesstAltesOderNeuesZqIni) { stoppeZufaellig("1", 25, 7); }

TEST_F(KonfigurationAbbruchTest, ArbeitsprozesseHinterlassenAltesOderNeuesZqIni) { stoppeZufaellig("3", 15, 11); }

}  // namespace
