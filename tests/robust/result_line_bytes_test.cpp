// The batch line written straight from the case is byte for byte the result document written in
// one line: on every golden case as checked, and on results holding every byte value and keys of
// every shape.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/case_reader.h"
#include "core/check_run.h"
#include "core/json_reader.h"
#include "core/plugin_host.h"
#include "robust_helpers.h"

namespace {

using tarvix_core::FallErgebnis;

std::string ueberDokument(const FallErgebnis& e, long zeile) {
    return tarvix_core::ergebnisDokument(e, zeile).dump(-1, ' ', false,
                                                        nlohmann::ordered_json::error_handler_t::replace);
}

class ErgebnisZeileTest : public ::testing::Test {
protected:
    void SetUp() override { vemo::service::UtilServiceFactory::setKonfigurationsService(&konfiguration_); }
    void TearDown() override { vemo::service::UtilServiceFactory::setKonfigurationsService(nullptr); }
    vemo::IniKonfiguration konfiguration_;
};

TEST_F(ErgebnisZeileTest, GoldeneFaelleWieDasDokument) {
    tarvix_core::PluginHost host(TARVIX_PLUGIN_PFAD);
    std::size_t faelle = 0, meldungen = 0;
    for (const char* familie : {"header", "formal", "internal", "filing", "a", "bc", "all"}) {
        const std::string datei = std::string(TARVIX_QUELLEN) + "/tests/golden/" + familie + ".cases.jsonl";
        long nr = 0;
        for (const std::string& zeile : robust::zeilen(robust::liesDatei(datei))) {
            const auto e =
                tarvix_core::pruefe(host, konfiguration_, tarvix_core::leseFall(tarvix_core::leseJson(zeile)));
            ++nr;
            EXPECT_EQ(tarvix_core::ergebnisZeile(*e, nr), ueberDokument(*e, nr)) << familie << " line " << nr;
            ++faelle;
            meldungen += e->meldungen.getMeldungen().size();
        }
    }
    EXPECT_EQ(faelle, 280u);
    EXPECT_GT(meldungen, 100u);
}

TEST_F(ErgebnisZeileTest, JederBytewertUndJedeSchluesselform) {
    std::string alleBytes;
    for (int c = 1; c < 256; ++c) alleBytes += static_cast<char>(c);
    // Short values of every length up to 17, each with one byte that needs care at its start, in
    // its middle or at its end: the usual field of seven digits is written by a path of its own.
    std::vector<std::tuple<std::string, long, long, std::string>> kurz;
    for (std::size_t laenge = 0; laenge <= 17; ++laenge) {
        kurz.emplace_back(std::to_string(3100000 + laenge), 1, 1, std::string(laenge, '7'));
        for (const char c : {'\x01', '\x1f', ' ', '"', '\\', '\x7f', '\x80', '\xe4', '\xff'}) {
            for (std::size_t stelle : {std::size_t{0}, laenge / 2, laenge - 1}) {
                if (laenge == 0) continue;
                std::string w(laenge, 'a');
                w[stelle] = c;
                kurz.emplace_back(std::to_string(3200000 + kurz.size()), 1, 1, w);
            }
        }
    }
    const struct {
        const char* name;
        std::vector<std::tuple<std::string, long, long, std::string>> felder;
    } faelle[] = {
        {"KurzeWerte", kurz},
        {"Leer", {}},
        {"JederBytewert", {{"3000901", 1, 1, alleBytes}, {"3000901", 2, 3, "\"\\/\b\f\n\r\t\x7f"}}},
        // Feldkennungen of other lengths and of letters: the fields are then sorted as numbers.
        {"AndereKennungen",
         {{"999", 1, 1, "a"}, {"1000", 1, 1, "b"}, {"0200003", 12, 2, "c"}, {"ab\xe4", 1, 1, "d"}, {"", 1, 1, "e"}}},
        {"GrosseZahlen", {{"3006001", 99, 99999, "x"}, {"3006001", -1, 0, "y"}, {"3006001", 2147483647, 1, "z"}}},
    };
    for (const auto& f : faelle) {
        FallErgebnis e;
        e.ergebnis = 1;
        for (const auto& [k, index, lfdNr, wert] : f.felder) e.fall.setzeFeld(k, index, lfdNr, wert);
        e.fall.setzeFallkennungDirekt(vemo::Fallkennung(vemo::SteuerNummer(alleBytes.substr(0, 40)), "\xe4\x01", "\"",
                                                        vemo::Unterfallart(50),
                                                        vemo::Veranlagungszeitraum(2007, "YYYY")));
        e.meldungen.meldeFehlerListe(vemo::RegelInfo(1), vemo::FehlerInfo(30314),
                                     vemo::FeldSchluesselListe("3006001;3009201"), 0, 3, 2, "");
        e.meldungen.meldeFehler(vemo::RegelInfo(vemo::VemoString("USt_\xc4\"\\")), vemo::FehlerInfo(999999), 0,
                                alleBytes.substr(100), -1, -1, "");
        e.konfiguration.push_back({"zq.ini", "ZQINTERN.Ordnungsbegriff", alleBytes});
        for (long zeile : {1L, 0L, 123456789L})
            EXPECT_EQ(tarvix_core::ergebnisZeile(e, zeile), ueberDokument(e, zeile)) << f.name << ", line " << zeile;
    }
}

}  // namespace
