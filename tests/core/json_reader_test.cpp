#include <gtest/gtest.h>

#include "core/json_reader.h"

namespace {

using tarvix_core::JsonFehler;
using tarvix_core::leseJson;

TEST(CliJson, LiestGueltigesDokumentWieDieBibliothek) {
    // The last number is 2^64 - 1, the upper edge of an unsigned 64-bit integer.
    const std::string text = R"({"a": [1, -2, 3.5, "x\u00e4", null, true], "b": {"c": {}}, "d": 18446744073709551615})";
    EXPECT_EQ(leseJson(text), nlohmann::json::parse(text));
}

struct SyntaxFall {
    const char* name;
    std::string text;
    std::size_t zeile, spalte;
};

TEST(CliJson, SyntaxfehlerNenntZeileUndSpalteInZeichen) {
    // Columns count characters from 1: ä and ö take two bytes each, so the second comma is byte 12
    // but column 10. An error at the end of input lies one past the last character, 7 + 1 = 8. The
    // text with a NUL needs its length given, since a C string would end there.
    const SyntaxFall faelle[] = {
        // An unexpected token is placed at its last character: the closing quote of "b".
        {"FehlendesKomma", "{\"a\": 1 \"b\": 2}", 1, 11},
        {"ZweiteZeile", "{\"a\": 1,\n  \"b\": x}", 2, 8},
        {"UmlautZaehltAlsEinZeichen", "{\"\xC3\xA4\xC3\xB6\": 1,,}", 1, 10},
        {"EndeDerEingabe", "{\"a\": 1", 1, 8},
        {"LeereEingabe", "", 1, 1},
        {"UngueltigesUtf8ImText", "{\n\"a\": \"\xFF\"}", 2, 7},
        {"Nachlauf", "{} x", 1, 4},
        {"NullzeichenImText", std::string("{\"a\": \"\0\"}", 10), 1, 8},
    };
    for (const auto& f : faelle) {
        try {
            leseJson(f.text);
            ADD_FAILURE() << f.name << ": no error";
        } catch (const JsonFehler& e) {
            EXPECT_EQ(e.zeile(), f.zeile) << f.name << ": " << e.what();
            EXPECT_EQ(e.spalte(), f.spalte) << f.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("JSON syntax error"), std::string::npos) << f.name;
        }
    }
}

TEST(CliJson, DoppelterSchluesselWirdAbgelehnt) {
    const struct {
        const char* name;
        const char* text;
        const char* wo;
    } faelle[] = {
        {"ObersteEbene", R"({"zeitraum": 1, "zeitraum": 2})", "the case object"},
        {"InFeldern", R"({"felder": {"3006001": "1", "3006001": "2"}})", "\"felder\""},
        {"AuchBeiGleichemWert", R"({"a": 1, "b": 2, "a": 1})", "the case object"},
    };
    for (const auto& f : faelle) {
        try {
            leseJson(f.text);
            ADD_FAILURE() << f.name << ": no error";
        } catch (const JsonFehler& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("appears twice"), std::string::npos) << f.name << ": " << m;
            EXPECT_NE(m.find(f.wo), std::string::npos) << f.name << ": " << m;
            EXPECT_EQ(e.zeile(), 0u) << f.name;
        }
    }
}

TEST(CliJson, GleicherSchluesselInVerschiedenenObjektenIstErlaubt) {
    // "x" returns at the top level after both inner objects have closed, so seen keys must be kept
    // per object.
    const auto d = leseJson(R"({"a": {"x": 1}, "b": {"x": 2}, "x": 3})");
    EXPECT_EQ(d["a"]["x"], 1);
    EXPECT_EQ(d["b"]["x"], 2);
    EXPECT_EQ(d["x"], 3);
}

TEST(CliJson, TiefeVerschachtelungWirdVorDemAufbauAbgelehnt) {
    // The limit is inclusive: n nested arrays pass, n + 1 are refused.
    const std::size_t n = tarvix_core::kHoechsteTiefe;
    EXPECT_NO_THROW(leseJson(std::string(n, '[') + std::string(n, ']')));
    const std::string tief = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW(leseJson(tief), JsonFehler);
    EXPECT_THROW(leseJson(std::string(n + 1, '[') + std::string(n + 1, ']')), JsonFehler);
}

}  // namespace
