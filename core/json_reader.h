// Reading one JSON document strictly: syntax errors with line and column, and an object that
// names the same key twice is refused (a second value must not silently replace the first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvix_core {

class JsonFehler : public std::runtime_error {
public:
    // zeile and spalte from 1; 0 when the fault has no single position (a repeated key).
    JsonFehler(const std::string& meldung, std::size_t zeile, std::size_t spalte)
        : std::runtime_error(meldung), zeile_(zeile), spalte_(spalte) {}
    std::size_t zeile() const { return zeile_; }
    std::size_t spalte() const { return spalte_; }

private:
    std::size_t zeile_;
    std::size_t spalte_;
};

// Deeper nesting than this is refused before it is built: no valid case comes near it.
constexpr std::size_t kHoechsteTiefe = 32;

// One JSON value as the case reader takes it: every value in place, an object's members in the
// order of the text, so a case costs no tree node and no heap text a value.
struct JsonWert {
    nlohmann::json::value_t typ = nlohmann::json::value_t::null;
    bool wahr = false;
    // An integer in both forms, the other one cast as the library casts it: number_unsigned for a
    // value from 0 up, number_integer below 0.
    std::int64_t ganz = 0;
    std::uint64_t vorzeichenlos = 0;
    double bruch = 0;
    std::string text;
    std::vector<JsonWert> elemente;                         // an array
    std::vector<std::pair<std::string, JsonWert>> glieder;  // an object, each key once

    bool istText() const { return typ == nlohmann::json::value_t::string; }
    bool istObjekt() const { return typ == nlohmann::json::value_t::object; }
    bool istListe() const { return typ == nlohmann::json::value_t::array; }
    bool istNull() const { return typ == nlohmann::json::value_t::null; }
    bool istGanzeZahl() const {
        return typ == nlohmann::json::value_t::number_integer || typ == nlohmann::json::value_t::number_unsigned;
    }
    bool istVorzeichenlos() const { return typ == nlohmann::json::value_t::number_unsigned; }
    // An integer as the library writes it.
    std::string zahlText() const { return istVorzeichenlos() ? std::to_string(vorzeichenlos) : std::to_string(ganz); }
};

// The document read strictly (the refusals above) into a JsonWert.
JsonWert leseJsonWert(const std::string& text);

// The same document as the library's tree, for those who write it out again.
nlohmann::json leseJson(const std::string& text);

// The library's tree as a JsonWert (a tree's objects hold each key once already).
JsonWert alsJsonWert(const nlohmann::json& wert);

// An object's members in the order of their keys, as the library's std::map holds them: the
// order in which a case is read, and so the one whose first fault a refusal names.
std::vector<const std::pair<std::string, JsonWert>*> inSchluesselOrdnung(const JsonWert& objekt);

// Line and column (from 1, the column counted in characters) of the byte at offset.
std::pair<std::size_t, std::size_t> zeileUndSpalte(const std::string& text, std::size_t offset);

}  // namespace tarvix_core
