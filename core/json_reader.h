// Reading one JSON document strictly: syntax errors with line and column, and an object that
// names the same key twice is refused (a second value must not silently replace the first).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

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

nlohmann::json leseJson(const std::string& text);

// Line and column (from 1, the column counted in characters) of the byte at offset.
std::pair<std::size_t, std::size_t> zeileUndSpalte(const std::string& text, std::size_t offset);

}  // namespace tarvix_core
