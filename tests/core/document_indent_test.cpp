// The compact result document indented, against nlohmann's dump(2) of the
// same document: the bytes that look like structure inside strings, empty containers and nesting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/document_indent.h"

namespace {

using nlohmann::ordered_json;

std::string kompakt(const ordered_json& d) { return d.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }
std::string eingerueckt(const ordered_json& d) { return d.dump(2, ' ', false, ordered_json::error_handler_t::replace); }

TEST(DokumentEinruecken, WieDump2) {
    const char* const faelle[] = {
        R"({})",
        R"([])",
        R"({"a":[],"b":{},"c":[{}],"d":[[]]})",
        R"({"text":"a, b: {c} [d] \"e\" \\ f","n":-1.5e3,"t":true,"f":false,"z":null})",
        R"({"x":"\\","y":"\\\"","w":"\n\t\u0001"})",
        R"({"umlaut":"Straße Äpfel","tief":{"a":{"b":{"c":[1,2,[3,{"d":"}"}]]}}}})",
        R"([1,"2",[3],{"4":5}])",
    };
    std::vector<std::string> texte(std::begin(faelle), std::end(faelle));
    // Deeper than the indentation kept ready.
    texte.push_back(std::string(70, '[') + "1,{\"a\":2}" + std::string(70, ']'));
    for (const std::string& text : texte) {
        const ordered_json d = ordered_json::parse(text);
        std::string aus = "alter Inhalt";
        tarvix_core::ruecke(kompakt(d), aus);
        EXPECT_EQ(aus, eingerueckt(d)) << text;
    }
}

}  // namespace
