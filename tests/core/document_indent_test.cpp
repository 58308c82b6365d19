// The compact result document indented, against nlohmann's dump(2) of the
// same document: the bytes that look like structure inside strings, empty containers and nesting,
// pieces across the blocks the text is read in, the golden results and random documents.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/document_indent.h"

namespace {

using nlohmann::ordered_json;

std::string kompakt(const ordered_json& d) { return d.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }
std::string eingerueckt(const ordered_json& d) { return d.dump(2, ' ', false, ordered_json::error_handler_t::replace); }

void erwarteWieDump2(const std::string& text) {
    const ordered_json d = ordered_json::parse(text);
    std::string aus = "alter Inhalt";
    tarvix_core::ruecke(kompakt(d), aus);
    EXPECT_EQ(aus, eingerueckt(d)) << text;
}

TEST(DokumentEinruecken, WieDump2) {
    const char* const faelle[] = {
        R"({})",
        R"([])",
        R"("nur ein Text")",
        R"(12345)",
        R"({"a":[],"b":{},"c":[{}],"d":[[]]})",
        R"({"text":"a, b: {c} [d] \"e\" \\ f","n":-1.5e3,"t":true,"f":false,"z":null})",
        R"({"x":"\\","y":"\\\"","w":"\n\t\u0001"})",
        R"({"a":"\\\\","b":"\\\\\"}","c":"\"\"","d":"\\"})",
        R"({"umlaut":"Straße Äpfel","tief":{"a":{"b":{"c":[1,2,[3,{"d":"}"}]]}}}})",
        R"([1,"2",[3],{"4":5}])",
    };
    std::vector<std::string> texte(std::begin(faelle), std::end(faelle));
    // Deeper than the indentation kept ready.
    texte.push_back(std::string(70, '[') + "1,{\"a\":2}" + std::string(70, ']'));
    texte.push_back(std::string(40, '[') + "{}" + std::string(40, ']'));
    for (const std::string& text : texte) erwarteWieDump2(text);
}

// The text is read in blocks of 32 bytes: a quote, a backslash before it, an empty container or a
// long string at every position relative to a block's end.
TEST(DokumentEinruecken, StueckeUeberBlockgrenzen) {
    const char* const stuecke[] = {
        R"("a\"b")", R"("\\")", R"("\\\\")", R"("x\\\"y")", "{}", "[]", R"("{[,:]}")",
        R"("eine Zeichenkette, die laenger ist als ein ganzer Block von zweiunddreissig Bytes")",
    };
    for (const char* stueck : stuecke) {
        for (std::size_t vorne = 0; vorne < 70; ++vorne) {
            erwarteWieDump2("[\"" + std::string(vorne, 'v') + "\"," + stueck + ",1]");
            erwarteWieDump2("{\"" + std::string(vorne, 'k') + "\":" + stueck + "}");
        }
    }
}

TEST(DokumentEinruecken, GoldeneErgebnisse) {
    std::size_t dokumente = 0;
    for (const char* datei : {"a", "all", "bc", "filing", "formal", "header", "internal"}) {
        std::ifstream ein(std::string(TARVIX_QUELLEN) + "/tests/golden/" + datei + ".expected.jsonl");
        ASSERT_TRUE(ein) << datei;
        for (std::string zeile; std::getline(ein, zeile);) {
            if (zeile.empty()) continue;
            erwarteWieDump2(zeile);
            ++dokumente;
        }
    }
    EXPECT_GT(dokumente, 100u);
}

// Random documents whose strings are made mostly of the bytes that matter here.
ordered_json zufallsWert(std::mt19937& zufall, int tiefe) {
    const char zeichen[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', 'a', 'Z', '0', '\n', '\x01'};
    auto text = [&] {
        std::string t(zufall() % 40, ' ');
        for (char& c : t) c = zeichen[zufall() % sizeof zeichen];
        return t;
    };
    switch (tiefe > 6 ? zufall() % 3 : zufall() % 5) {
        case 0: return text();
        case 1: return static_cast<int>(zufall() % 2000) - 1000;
        case 2: return zufall() % 2 == 0 ? ordered_json(nullptr) : ordered_json(zufall() % 2 == 0);
        case 3: {
            ordered_json o = ordered_json::object();
            for (unsigned i = zufall() % 5; i > 0; --i) o[text()] = zufallsWert(zufall, tiefe + 1);
            return o;
        }
        default: {
            ordered_json a = ordered_json::array();
            for (unsigned i = zufall() % 5; i > 0; --i) a.push_back(zufallsWert(zufall, tiefe + 1));
            return a;
        }
    }
}

TEST(DokumentEinruecken, ZufaelligeDokumente) {
    std::mt19937 zufall(17);
    for (int i = 0; i < 2000; ++i) {
        const ordered_json d = zufallsWert(zufall, 0);
        std::string aus;
        tarvix_core::ruecke(kompakt(d), aus);
        ASSERT_EQ(aus, eingerueckt(d)) << kompakt(d);
    }
}

}  // namespace
