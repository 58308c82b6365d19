#include "core/json_reader.h"

#include <optional>
#include <vector>

#include "core/text_encoding.h"

namespace tarvix_core {

using nlohmann::json;

namespace {

// Builds the document from the parser's events, so a repeated key can be seen before the
// library's own builder would overwrite the first value.
class Baumbauer : public nlohmann::json_sax<json> {
public:
    explicit Baumbauer(const std::string& text) : text_(text) {}

    bool null() override { return wert(json(nullptr)); }
    bool boolean(bool v) override { return wert(json(v)); }
    bool number_integer(number_integer_t v) override { return wert(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return wert(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return wert(json(v)); }
    bool string(string_t& v) override { return wert(json(std::move(v))); }
    bool binary(binary_t& v) override { return wert(json::binary(std::move(v))); }

    bool start_object(std::size_t) override { return oeffne(json::object()); }
    bool start_array(std::size_t) override { return oeffne(json::array()); }
    bool end_object() override { return schliesse(); }
    bool end_array() override { return schliesse(); }

    // The key's place is made at once, so a repeated key costs the one look-up that finds it and
    // the value that follows goes straight into its place.
    bool key(string_t& k) override {
        const auto [platz, neu] = stapel_.back().knoten->get_ref<json::object_t&>().try_emplace(std::move(k));
        if (!neu) {
            std::string wo = pfad();
            fehler_.emplace("the key \"" + fuerMeldung(k) + "\" appears twice in " +
                                (stapel_.size() == 1 ? std::string("the case object")
                                 : wo.empty()        ? std::string("a nested object")
                                                     : "\"" + wo + "\""),
                            0, 0);
            return false;
        }
        platz_ = &*platz;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        const auto [zeile, spalte] = zeileUndSpalte(text_, position == 0 ? 0 : position - 1);
        fehler_.emplace("JSON syntax error: " + beschreibung(ex.what()), zeile, spalte);
        return false;
    }

    json ergebnis() { return std::move(wurzel_); }
    const std::optional<JsonFehler>& fehler() const { return fehler_; }

private:
    struct Ebene {
        json* knoten;
        const std::string* schluessel;  // the key under which this container sits in its parent; null in an array
    };

    // The parser's message without its "[json.exception...] parse error at line L, column C: "
    // prefix, whose line and column count bytes; ours count characters.
    static std::string beschreibung(const std::string& was) {
        const auto spalte = was.find("column ");
        if (spalte != std::string::npos) {
            const auto doppelpunkt = was.find(": ", spalte);
            if (doppelpunkt != std::string::npos) return fuerMeldung(was.substr(doppelpunkt + 2), 200);
        }
        const auto klammer = was.find("] ");
        return fuerMeldung(klammer == std::string::npos ? was : was.substr(klammer + 2), 200);
    }

    std::string pfad() const {
        std::string p;
        for (std::size_t i = 1; i < stapel_.size(); ++i) {
            if (!p.empty()) p += '.';
            p += fuerMeldung(stapel_[i].schluessel != nullptr ? *stapel_[i].schluessel : std::string());
        }
        return p;
    }

    json* einfuegen(json v) {
        if (stapel_.empty()) {
            wurzel_ = std::move(v);
            return &wurzel_;
        }
        json& oben = *stapel_.back().knoten;
        if (oben.is_array()) {
            oben.push_back(std::move(v));
            return &oben.back();
        }
        return &(platz_->second = std::move(v));
    }

    bool wert(json v) {
        einfuegen(std::move(v));
        return true;
    }

    bool oeffne(json behaelter) {
        if (stapel_.size() >= kHoechsteTiefe) {
            fehler_.emplace("the document is nested more than " + std::to_string(kHoechsteTiefe) + " levels deep", 0,
                            0);
            return false;
        }
        const std::string* unter =
            stapel_.empty() || stapel_.back().knoten->is_array() ? nullptr : &platz_->first;
        json* k = einfuegen(std::move(behaelter));
        stapel_.push_back({k, unter});
        return true;
    }

    bool schliesse() {
        stapel_.pop_back();
        return true;
    }

    const std::string& text_;
    json wurzel_;
    std::vector<Ebene> stapel_;
    json::object_t::value_type* platz_ = nullptr;  // where the value after the last key goes
    std::optional<JsonFehler> fehler_;
};

}  // namespace

std::pair<std::size_t, std::size_t> zeileUndSpalte(const std::string& text, std::size_t offset) {
    std::size_t zeile = 1, spalte = 1;
    const std::size_t ende = offset < text.size() ? offset : text.size();
    for (std::size_t i = 0; i < ende; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++zeile;
            spalte = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++spalte;
        }
    }
    // A fault inside a multi-byte character belongs to that character.
    if (ende < text.size() && (static_cast<unsigned char>(text[ende]) & 0xC0) == 0x80 && spalte > 1) --spalte;
    return {zeile, spalte};
}

json leseJson(const std::string& text) {
    Baumbauer bauer(text);
    const bool ok = json::sax_parse(text, &bauer);
    if (bauer.fehler()) throw *bauer.fehler();
    if (!ok) throw JsonFehler("JSON syntax error", 0, 0);
    // The parser takes a NUL byte outside a string for the end of the text, so a document that
    // parsed may still have one, with anything after it.
    const auto nul = text.find('\0');
    if (nul != std::string::npos) {
        const auto [zeile, spalte] = zeileUndSpalte(text, nul);
        throw JsonFehler("JSON syntax error: the character U+0000 follows the document", zeile, spalte);
    }
    return bauer.ergebnis();
}

}  // namespace tarvix_core
