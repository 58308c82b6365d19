// Reading one JSON document strictly: a syntax error with its line and column, a repeated key or too
// deep a nesting refused as soon as the parser reaches it.
#include "core/json_reader.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/text_encoding.h"

namespace tarvix_core {

using nlohmann::json;

namespace {

// Builds the document from the parser's events, so a repeated key is seen when it comes, before
// anything after it in the text (a later syntax error, a deeper nesting) is read.
class Baumbauer : public nlohmann::json_sax<json> {
public:
    explicit Baumbauer(const std::string& text) : text_(text) {}

    bool null() override {
        platz();
        return true;
    }
    bool boolean(bool v) override {
        JsonWert& w = platz();
        w.typ = json::value_t::boolean;
        w.wahr = v;
        return true;
    }
    bool number_integer(json::number_integer_t v) override {
        JsonWert& w = platz();
        w.typ = json::value_t::number_integer;
        w.ganz = v;
        w.vorzeichenlos = static_cast<std::uint64_t>(v);
        return true;
    }
    bool number_unsigned(json::number_unsigned_t v) override {
        JsonWert& w = platz();
        w.typ = json::value_t::number_unsigned;
        w.vorzeichenlos = v;
        w.ganz = static_cast<std::int64_t>(v);
        return true;
    }
    bool number_float(json::number_float_t v, const string_t&) override {
        JsonWert& w = platz();
        w.typ = json::value_t::number_float;
        w.bruch = v;
        return true;
    }
    bool string(string_t& v) override {
        JsonWert& w = platz();
        w.typ = json::value_t::string;
        w.text = std::move(v);
        return true;
    }
    bool binary(binary_t&) override {
        platz().typ = json::value_t::binary;
        return true;
    }

    bool start_object(std::size_t) override { return oeffne(json::value_t::object); }
    bool start_array(std::size_t) override { return oeffne(json::value_t::array); }
    bool end_object() override {
        --tiefe_;
        return true;
    }
    bool end_array() override {
        --tiefe_;
        return true;
    }

    bool key(string_t& k) override {
        Ebene& e = stapel_[tiefe_ - 1];
        if (schonDa(e, k)) {
            std::string wo = pfad();
            fehler_.emplace("the key \"" + fuerMeldung(k) + "\" appears twice in " +
                                (tiefe_ == 1  ? std::string("the case object")
                                 : wo.empty() ? std::string("a nested object")
                                              : "\"" + wo + "\""),
                            0, 0);
            return false;
        }
        e.knoten->glieder.emplace_back(std::move(k), JsonWert());
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        const auto [zeile, spalte] = zeileUndSpalte(text_, position == 0 ? 0 : position - 1);
        fehler_.emplace("JSON syntax error: " + beschreibung(ex.what()), zeile, spalte);
        return false;
    }

    JsonWert ergebnis() { return std::move(wurzel_); }
    const std::optional<JsonFehler>& fehler() const { return fehler_; }

private:
    struct Ebene {
        JsonWert* knoten;
        const std::string* schluessel;  // the key under which this container sits in its parent; null in an array
        // An object of many keys finds a repeated one by hash: each slot holds a member's place
        // plus one, 0 when free. Empty while the object is small enough to be searched in order.
        std::vector<std::uint32_t> tabelle;
    };
    static constexpr std::size_t kOhneTabelle = 8;

    static std::size_t streuwert(const std::string& s) { return std::hash<std::string_view>()(s); }

    // True when the object on level e holds k already; otherwise k is known to it from now on,
    // as the member that key() then appends.
    static bool schonDa(Ebene& e, const std::string& k) {
        const auto& glieder = e.knoten->glieder;
        const std::size_t n = glieder.size();
        if (n < kOhneTabelle) {
            for (const auto& g : glieder)
                if (g.first == k) return true;
            return false;
        }
        if (e.tabelle.size() < 2 * (n + 1)) {
            std::size_t groesse = 32;
            while (groesse < 4 * (n + 1)) groesse *= 2;
            e.tabelle.assign(groesse, 0);
            for (std::size_t i = 0; i < n; ++i) eintragen(e.tabelle, streuwert(glieder[i].first), i);
        }
        const std::size_t maske = e.tabelle.size() - 1;
        for (std::size_t p = streuwert(k) & maske;; p = (p + 1) & maske) {
            const std::uint32_t i = e.tabelle[p];
            if (i == 0) {
                e.tabelle[p] = static_cast<std::uint32_t>(n + 1);
                return false;
            }
            if (glieder[i - 1].first == k) return true;
        }
    }
    static void eintragen(std::vector<std::uint32_t>& tabelle, std::size_t streu, std::size_t i) {
        const std::size_t maske = tabelle.size() - 1;
        std::size_t p = streu & maske;
        while (tabelle[p] != 0) p = (p + 1) & maske;
        tabelle[p] = static_cast<std::uint32_t>(i + 1);
    }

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
        for (std::size_t i = 1; i < tiefe_; ++i) {
            if (!p.empty()) p += '.';
            p += fuerMeldung(stapel_[i].schluessel != nullptr ? *stapel_[i].schluessel : std::string());
        }
        return p;
    }

    // The place of the next value: the document, the next element of an array, or the value of
    // the key just read. The containers on the stack stay where they are while they are open,
    // since only the last member of each grows.
    JsonWert& platz() {
        if (tiefe_ == 0) return wurzel_;
        JsonWert& oben = *stapel_[tiefe_ - 1].knoten;
        if (oben.istListe()) return oben.elemente.emplace_back();
        return oben.glieder.back().second;
    }

    bool oeffne(json::value_t typ) {
        if (tiefe_ >= kHoechsteTiefe) {
            fehler_.emplace("the document is nested more than " + std::to_string(kHoechsteTiefe) + " levels deep", 0,
                            0);
            return false;
        }
        const std::string* unter = tiefe_ == 0 || stapel_[tiefe_ - 1].knoten->istListe()
                                       ? nullptr
                                       : &stapel_[tiefe_ - 1].knoten->glieder.back().first;
        JsonWert& k = platz();
        k.typ = typ;
        if (tiefe_ == stapel_.size()) stapel_.emplace_back();
        Ebene& e = stapel_[tiefe_++];
        e.knoten = &k;
        e.schluessel = unter;
        e.tabelle.clear();
        return true;
    }

    const std::string& text_;
    JsonWert wurzel_;
    std::vector<Ebene> stapel_;  // the open containers, of which the first tiefe_; later ones kept for reuse
    std::size_t tiefe_ = 0;
    std::optional<JsonFehler> fehler_;
};

json alsJson(JsonWert&& w) {
    switch (w.typ) {
        case json::value_t::boolean: return json(w.wahr);
        case json::value_t::number_integer: return json(w.ganz);
        case json::value_t::number_unsigned: return json(w.vorzeichenlos);
        case json::value_t::number_float: return json(w.bruch);
        case json::value_t::string: return json(std::move(w.text));
        case json::value_t::binary: return json::binary({});
        case json::value_t::array: {
            json a = json::array();
            for (JsonWert& e : w.elemente) a.push_back(alsJson(std::move(e)));
            return a;
        }
        case json::value_t::object: {
            json o = json::object();
            for (auto& [k, e] : w.glieder) o.emplace(std::move(k), alsJson(std::move(e)));
            return o;
        }
        default: return json(nullptr);
    }
}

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

JsonWert leseJsonWert(const std::string& text) {
    Baumbauer bauer(text);
    // The library's parser for JSON text alone, as json::sax_parse runs it for JSON (strict, no
    // comments), without the readers of the binary formats that sax_parse brings along.
    auto eingabe = nlohmann::detail::input_adapter(text);
    nlohmann::detail::parser<json, decltype(eingabe)> parser(std::move(eingabe), nullptr, true, false);
    const bool ok = parser.sax_parse(static_cast<nlohmann::json_sax<json>*>(&bauer), true);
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

json leseJson(const std::string& text) { return alsJson(leseJsonWert(text)); }

JsonWert alsJsonWert(const json& wert) {
    JsonWert w;
    w.typ = wert.type();
    switch (w.typ) {
        case json::value_t::boolean: w.wahr = wert.get<bool>(); break;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            w.ganz = wert.get<std::int64_t>();
            w.vorzeichenlos = wert.get<std::uint64_t>();
            break;
        case json::value_t::number_float: w.bruch = wert.get<double>(); break;
        case json::value_t::string: w.text = wert.get_ref<const std::string&>(); break;
        case json::value_t::array:
            w.elemente.reserve(wert.size());
            for (const json& e : wert) w.elemente.push_back(alsJsonWert(e));
            break;
        case json::value_t::object:
            // A std::map: in key order already.
            w.glieder.reserve(wert.size());
            for (const auto& [k, e] : wert.items()) w.glieder.emplace_back(k, alsJsonWert(e));
            break;
        default: break;
    }
    return w;
}

std::vector<const std::pair<std::string, JsonWert>*> inSchluesselOrdnung(const JsonWert& objekt) {
    // Keys mostly differ in their first eight bytes: those as one number, byte by byte and filled
    // up with zeros, order two keys as their texts do whenever the numbers differ.
    struct Eintrag {
        std::uint64_t anfang;
        const std::pair<std::string, JsonWert>* glied;
    };
    std::vector<Eintrag> eintraege;
    eintraege.reserve(objekt.glieder.size());
    for (const auto& g : objekt.glieder) {
        std::uint64_t anfang = 0;
        for (std::size_t i = 0; i < 8; ++i)
            anfang = anfang << 8 | (i < g.first.size() ? static_cast<unsigned char>(g.first[i]) : 0u);
        eintraege.push_back({anfang, &g});
    }
    std::sort(eintraege.begin(), eintraege.end(), [](const Eintrag& a, const Eintrag& b) {
        return a.anfang != b.anfang ? a.anfang < b.anfang : a.glied->first < b.glied->first;
    });
    std::vector<const std::pair<std::string, JsonWert>*> ordnung;
    ordnung.reserve(eintraege.size());
    for (const Eintrag& e : eintraege) ordnung.push_back(e.glied);
    return ordnung;
}

}  // namespace tarvix_core
