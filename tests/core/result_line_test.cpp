// The batch line written straight from the case is the result document in one line, also where
// the writer takes its other ways: a key that is no plain Feldkennung after others were written,
// texts longer than the room first set aside, and many reports; the single case's document the same.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/check_run.h"

namespace {

using tarvix_core::FallErgebnis;

std::string ueberDokument(const FallErgebnis& e, long zeile) {
    return tarvix_core::ergebnisDokument(e, zeile).dump(-1, ' ', false,
                                                        nlohmann::ordered_json::error_handler_t::replace);
}

TEST(ErgebnisZeile, WieDasDokumentAufJedemWeg) {
    const std::string lang(5000, 'x');
    std::string steuer;
    for (int c = 1; c < 256; ++c) steuer += static_cast<char>(c);
    // Plain values of every length around the writer's short and middle ways (up to 16 and up to
    // 32 bytes), and each of them with one byte to escape or to convert at every place.
    std::vector<std::tuple<std::string, long, long, std::string>> laengen;
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string wert(n, static_cast<char>('a' + n % 26));
        laengen.emplace_back(std::to_string(3000000 + laengen.size()), 1, 1, wert);
        for (std::size_t i = 0; i < n; ++i)
            for (const char c : {'"', '\\', '\x1f', '\x7f', '\x80', '\xff'}) {
                std::string w = wert;
                w[i] = c;
                laengen.emplace_back(std::to_string(3000000 + laengen.size()), 1, 1, w);
            }
    }
    const struct {
        const char* name;
        std::vector<std::tuple<std::string, long, long, std::string>> felder;
        int meldungen;
    } faelle[] = {
        {"JedeLaenge", laengen, 0},
        {"NurZiffern", {{"3000901", 1, 1, "a"}, {"3000901", 2, 1, "b"}, {"3006001", 1, 1, "c"}}, 0},
        // Written in the store's order until the field with letters, then again sorted as numbers.
        {"BuchstabenNachZiffern", {{"3000901", 1, 1, "a"}, {"3000902", 3, 4, "b"}, {"300090A", 1, 1, "c"}}, 1},
        {"KuerzereKennungZuletzt", {{"3000901", 1, 1, "a"}, {"999", 1, 1, "b"}, {"3000902", 1, 1, "c"}}, 0},
        {"LaengereKennung", {{"3000901", 1, 1, "a"}, {"30009011", 1, 1, "b"}}, 0},
        {"ErsteKennungLeer", {{"", 1, 1, "leer"}, {"3000901", 1, 1, "a"}}, 0},
        {"LangeWerte", {{"3000901", 1, 1, lang}, {"3000902", 1, 1, steuer}, {"3000903", 1, 1, lang + steuer}}, 2},
        {"VieleMeldungen", {{"3006001", 1, 1, "1"}}, 200},
    };
    for (const auto& f : faelle) {
        FallErgebnis e;
        e.ergebnis = f.meldungen > 0 ? 1 : 0;
        for (const auto& [k, index, lfdNr, wert] : f.felder) e.fall.setzeFeld(k, index, lfdNr, wert);
        e.fall.setzeFallkennungDirekt(vemo::Fallkennung(vemo::SteuerNummer(steuer.substr(0, 30)), "\xe4", lang,
                                                        vemo::Unterfallart(50),
                                                        vemo::Veranlagungszeitraum(2007, "YYYY")));
        for (int m = 0; m < f.meldungen; ++m) {
            e.meldungen.meldeFehlerListe(vemo::RegelInfo(m), vemo::FehlerInfo(30314 + m % 3),
                                         vemo::FeldSchluesselListe("3006001;3009201;" + lang.substr(0, m)), 0, m, -m,
                                         "");
        }
        e.konfiguration.push_back({"zq.ini", "ZQINTERN.Ordnungsbegriff", lang});
        for (long zeile : {1L, -7L, LONG_MAX, LONG_MIN})
            EXPECT_EQ(tarvix_core::ergebnisZeile(e, zeile), ueberDokument(e, zeile)) << f.name << ", line " << zeile;
        // The single case's document, in one line and indented as --format json prints it.
        const nlohmann::ordered_json d = tarvix_core::ergebnisDokument(e);
        std::string text = "alter Inhalt";
        tarvix_core::ergebnisDokumentText(e, true, text);
        EXPECT_EQ(text, d.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) << f.name;
        tarvix_core::ergebnisDokumentText(e, false, text);
        EXPECT_EQ(text, d.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n") << f.name;
    }
}

}  // namespace
