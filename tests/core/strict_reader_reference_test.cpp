// The strict case reader against the one it replaced, kept here as it was (a JSON tree of maps,
// a map of handlers): the same case, in the same order, or the same refusal with the same words,
// line and column, on every case the tests know and on thousands of texts made from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/case_reader.h"
#include "core/json_reader.h"
#include "core/text_encoding.h"
#include "fuzz/fuzz_targets.h"
#include "tests/core/known_texts.h"

namespace {

// ---- the reader as it was ----

namespace vorher {

using nlohmann::json;
using tarvix_core::codepunktText;
using tarvix_core::EingabeFehler;
using tarvix_core::Falldaten;
using tarvix_core::fuerMeldung;
using tarvix_core::JsonFehler;
using tarvix_core::kHoechsteTiefe;
using tarvix_core::KodierungsFehler;
using tarvix_core::latin1NachUtf8;
using tarvix_core::leseFeldSchluessel;
using tarvix_core::leseZeitpunkt;
using tarvix_core::utf8NachLatin1;
using tarvix_core::zeileUndSpalte;

// Header values that the header check reads from the legacy record: a longer value would be cut
// there, and a cut tax number or tax id could pass a check it should fail.
struct Grenze {
    const char* schluessel;
    // Compared with the size of the value after conversion to ISO 8859-1, where one byte is one
    // character. The limit itself is still allowed.
    std::size_t laenge;
};
// pruefeGrenzen walks this table from front to back and throws at the first value that is too
// long, so the order here decides which refusal is given when several are. Each key also needs an
// entry in the map built there, because that map is read with at().
constexpr Grenze kKopfGrenzen[] = {
    {"kennungsArt", 1}, {"steuernummer", 13}, {"idNr1", 11},         {"idNr2", 11},
    {"zusatzCode", 2},  {"kopfNummer", 5},    {"idPruefKontext", 9},
};
constexpr std::size_t kUnterfallartGrenze = 2;
constexpr std::size_t kZeitraumGrenze = 4;
constexpr int kHoechsteBufaNummer = 9999;

// Takes UTF-8. A value already converted to ISO 8859-1 goes through latin1NachUtf8 first, as
// pruefeGrenzen does for the header values.
std::string zitat(const std::string& utf8) { return "\"" + fuerMeldung(utf8) + "\""; }

// Signed and unsigned integers share one name because the parser splits them only by sign: 5
// arrives as number_unsigned, -5 as number_integer. The results are literals, so nobody has to
// free them.
const char* typName(const json& w) {
    switch (w.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a number with a fraction or exponent";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        default: return "a value of another kind";
    }
}

// Never returns, so callers may go on after the call as if the type had been right.
[[noreturn]] void falscherTyp(const std::string& wo, const char* erwartet, const json& w) {
    throw EingabeFehler(wo + " must be " + erwartet + ", not " + typName(w));
}

// A JSON string as ISO 8859-1 bytes; wo() names the value in messages, built only for one.
template <typename Wo>
std::string latin1Bei(const json& w, const Wo& wo) {
    // Has to come before get_ref, which on another kind of value would throw the library's own
    // type error instead of an EingabeFehler with our words.
    if (!w.is_string()) falscherTyp(wo(), "a string", w);
    KodierungsFehler f{};
    auto text = utf8NachLatin1(w.get_ref<const std::string&>(), f);
    if (!text) {
        // A code point of 0 in the failure means the text held U+0000. It gets its own message
        // because ISO 8859-1 does have that character, so the wording below would be false for it.
        if (f.codepunkt == 0)
            throw EingabeFehler(wo() + " holds the character U+0000, which would end the text early in the plug-in");
        throw EingabeFehler(wo() + " holds the character " + codepunktText(f.codepunkt) +
                            ", which ISO 8859-1 cannot represent");
    }
    return std::move(*text);
}

std::string latin1(const json& w, const char* wo) {
    return latin1Bei(w, [wo] { return std::string(wo); });
}

// Digits only, value up to grenze; leading zeros allowed. False when empty, not digits, or too large.
bool leseZahl(std::string_view text, std::size_t von, std::size_t bis, unsigned long grenze, unsigned long& wert) {
    // An empty range is refused here; without this line it would count as the number 0. When a
    // later digit fails, wert is left holding the part read so far, so callers may use it only
    // after true.
    if (von >= bis) return false;
    wert = 0;
    for (std::size_t i = von; i < bis; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        const unsigned long ziffer = static_cast<unsigned long>(c - '0');
        // Tests wert * 10 + ziffer <= grenze without computing a product that could overflow. With
        // grenze 99: after "9" another 9 gives (99 - 9) / 10 = 9, and 9 > 9 is false, so 99
        // passes; after "10" a 0 gives 99 / 10 = 9, and 10 > 9 refuses 100. grenze must be at
        // least 9, or the unsigned subtraction could wrap.
        if (wert > (grenze - ziffer) / 10) return false;
        wert = wert * 10 + ziffer;
    }
    return true;
}

// Edit distance, for the hint on a mistyped key.
std::size_t abstand(const std::string& a, const std::string& b) {
    // One row of the usual distance table is enough: before round i, zeile[j] is the distance
    // between the first i - 1 characters of a and the first j of b. The starting row is the cost
    // of building b's prefix from nothing.
    std::vector<std::size_t> zeile(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) zeile[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the value up and to the left, which the row itself loses as soon as zeile[j - 1]
        // is overwritten.
        std::size_t diagonal = zeile[0];
        zeile[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t oben = zeile[j];
            // Case is ignored, so "Felder" is at distance 0 from "felder". The casts are needed
            // because tolower is undefined for negative char values, which bytes beyond ASCII can
            // be.
            const bool gleich = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                                std::tolower(static_cast<unsigned char>(b[j - 1]));
            // On the right, zeile[j] is still the value of the row above and zeile[j - 1] already
            // the new one: dropping a character of a, adding one of b, or keeping or replacing
            // one. "zeitram" against "zeitraum" ends at 1, for the added u.
            zeile[j] = std::min({zeile[j] + 1, zeile[j - 1] + 1, diagonal + (gleich ? 0 : 1)});
            diagonal = oben;
        }
    }
    return zeile[b.size()];
}

// Good for one document: lies() moves the finished case out of daten_, and the flag, the pointer
// and the format are never reset. leseFall therefore makes a new reader for each call.
class FallLeser {
public:
    Falldaten lies(const json& d) {
        if (!d.is_object()) throw EingabeFehler(std::string("the case must be a JSON object, not ") + typName(d));
        // The handlers hold references to members of daten_ and to this object, which is fine
        // because the map lives no longer than this call. Its keys are also the list of known
        // names that unbekannt searches for a hint.
        const std::map<std::string, std::function<void(const json&)>> leser = {
            {"unterfallart", [&](const json& w) { unterfallart(w); }},
            {"zeitraum", [&](const json& w) { zeitraum_ = &w; }},
            {"zeitraumFormat", [&](const json& w) { format_ = latin1(w, "\"zeitraumFormat\""); }},
            {"kennungsArt", text(daten_.kopf.kennungsArt, "kennungsArt")},
            {"steuernummer", text(daten_.steuernummer, "steuernummer")},
            {"idNr1", text(daten_.idNr1, "idNr1")},
            {"idNr2", text(daten_.idNr2, "idNr2")},
            {"bufaNummer", [&](const json& w) { bufaNummer(w); }},
            {"kopfNummer", text(daten_.kopf.kopfNummer, "kopfNummer")},
            {"kanal", text(daten_.kopf.kanal, "kanal")},
            {"zusatzCode", text(daten_.kopf.zusatzCode, "zusatzCode")},
            {"idPruefKontext", text(daten_.kopf.idPruefKontext, "idPruefKontext")},
            {"kopfTextA", text(daten_.kopf.kopfTextA, "kopfTextA")},
            {"kopfTextB", text(daten_.kopf.kopfTextB, "kopfTextB")},
            {"kopfTextC", text(daten_.kopf.kopfTextC, "kopfTextC")},
            {"kopfTextD", text(daten_.kopf.kopfTextD, "kopfTextD")},
            {"kopfTextE", text(daten_.kopf.kopfTextE, "kopfTextE")},
            {"langText", text(daten_.kopf.langText, "langText")},
            {"datenLieferant", [&](const json& w) { datenLieferant(w); }},
            {"zeitpunktA", [&](const json& w) { zeitpunkt(w, "zeitpunktA", daten_.kopf.zeitpunktA); }},
            {"zeitpunktB", [&](const json& w) { zeitpunkt(w, "zeitpunktB", daten_.kopf.zeitpunktB); }},
            {"vordrucke", [&](const json& w) { vordrucke(w); }},
            {"felder", [&](const json& w) { felder(w); }},
        };
        // The library keeps an object's keys sorted, so the handlers run in byte order of the keys
        // and not in the order of the text. With faults in both "felder" and "bufaNummer", the one
        // in "bufaNummer" is reported, wherever it stands.
        for (const auto& [schluessel, wert] : d.items()) {
            const auto it = leser.find(schluessel);
            // unbekannt always throws, so the end iterator is not dereferenced on the next line.
            if (it == leser.end()) unbekannt(schluessel, leser);
            it->second(wert);
        }
        // Missing keys are noticed only after every present key has been read, so a bad value or
        // an unknown key is reported first.
        if (!hatUnterfallart_) throw EingabeFehler("the key \"unterfallart\" is missing");
        // A null pointer means the key was absent. A JSON null under "zeitraum" leaves a valid
        // pointer and is refused by zeitraum() as a wrong type.
        if (zeitraum_ == nullptr) throw EingabeFehler("the key \"zeitraum\" is missing");
        // In sorted order "zeitraum" comes before "zeitraumFormat", so building the period inside
        // the loop would always use the default format.
        zeitraum(*zeitraum_);
        // Comes last because it measures the converted texts and the text of the period, which
        // exists only after the step before.
        pruefeGrenzen();
        return std::move(daten_);
    }

private:
    // The returned handler keeps a reference to ziel and the bare pointer name, so both must
    // outlive it; the callers pass members of daten_ and string literals.
    std::function<void(const json&)> text(std::string& ziel, const char* name) {
        return
            [&ziel, name](const json& w) { ziel = latin1Bei(w, [name] { return std::string("\"") + name + "\""; }); };
    }

    [[noreturn]] static void unbekannt(const std::string& schluessel,
                                       const std::map<std::string, std::function<void(const json&)>>& leser) {
        std::string meldung = "unknown key " + zitat(schluessel);
        // Only a distance of 2 or less earns a hint. The comparison below is strict, so among
        // equally near names the alphabetically first wins. An empty key is at least 5 away from
        // every name and gets no hint.
        std::size_t bester = 3;
        std::string vorschlag;
        for (const auto& [name, _] : leser) {
            const std::size_t a = abstand(schluessel, name);
            if (a < bester) bester = a, vorschlag = name;
        }
        if (!vorschlag.empty()) meldung += " (did you mean \"" + vorschlag + "\"?)";
        throw EingabeFehler(meldung);
    }

    void unterfallart(const json& w) {
        hatUnterfallart_ = true;
        // is_number_integer is true for both signed and unsigned storage. The value must be
        // fetched in the type it is stored in: read as int64, a large unsigned value could turn
        // negative and pass the range check.
        if (w.is_number_integer()) {
            // An unsigned value beyond int64 is held as number_unsigned; both land here.
            if (w.is_number_unsigned() ? w.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX)
                                       : (w.get<std::int64_t>() < INT32_MIN || w.get<std::int64_t>() > INT32_MAX))
                throw EingabeFehler("\"unterfallart\" " + w.dump() + " is outside the 32-bit integer range");
            daten_.unterfallart = vemo::Unterfallart(static_cast<std::int32_t>(w.get<std::int64_t>()));
        } else if (w.is_string()) {
            daten_.unterfallart = vemo::Unterfallart(latin1(w, "\"unterfallart\""));
        } else {
            falscherTyp("\"unterfallart\"", "an integer or a string", w);
        }
    }

    void zeitraum(const json& w) {
        long nummer = 0;
        // An integer too large for 64 bits never gets here as one: the parser stores
        // 18446744073709551616 as a floating-point number, so it is refused by type in the last
        // branch and not as out of range.
        if (w.is_number_integer()) {
            // long has 32 bits on Windows and 64 on most other platforms. With 64 bits the signed
            // comparison can never be true; with 32 it keeps the cast below from cutting the
            // value.
            if (w.is_number_unsigned() ? w.get<std::uint64_t>() > static_cast<std::uint64_t>(LONG_MAX)
                                       : (w.get<std::int64_t>() < LONG_MIN || w.get<std::int64_t>() > LONG_MAX))
                throw EingabeFehler("\"zeitraum\" " + w.dump() + " is out of range");
            nummer = static_cast<long>(w.get<std::int64_t>());
        } else if (w.is_string()) {
            const std::string& s = w.get_ref<const std::string&>();
            // Must precede the digit test, because all_of is true for an empty string.
            if (s.empty()) throw EingabeFehler("\"zeitraum\" is an empty string; it must hold the digits of a period");
            unsigned long wert = 0;
            if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
                throw EingabeFehler("\"zeitraum\" " + zitat(s) + " holds characters other than the digits 0-9");
            // The text is known to be non-empty and all digits by now, so a false result can only
            // mean the value is too large, and the message may say so.
            if (!leseZahl(s, 0, s.size(), static_cast<unsigned long>(LONG_MAX), wert))
                throw EingabeFehler("\"zeitraum\" " + zitat(s) + " is out of range");
            nummer = static_cast<long>(wert);
        } else {
            falscherTyp("\"zeitraum\"", "an integer or a string of digits", w);
        }
        daten_.zeitraum = vemo::Veranlagungszeitraum(nummer, format_);
    }

    void bufaNummer(const json& w) {
        // Booleans are not integers to the library, so true is refused here and not taken as 1.
        if (!w.is_number_integer()) falscherTyp("\"bufaNummer\"", "an integer", w);
        if (w.is_number_unsigned() ? w.get<std::uint64_t>() > static_cast<std::uint64_t>(kHoechsteBufaNummer)
                                   : (w.get<std::int64_t>() < 0 || w.get<std::int64_t>() > kHoechsteBufaNummer))
            throw EingabeFehler("\"bufaNummer\" " + w.dump() + " is outside 0 to " +
                                std::to_string(kHoechsteBufaNummer));
        daten_.kopf.bufaNummer = static_cast<int>(w.get<std::int64_t>());
    }

    void datenLieferant(const json& w) {
        if (!w.is_array()) falscherTyp("\"datenLieferant\"", "an array of 4 strings", w);
        // The size is checked before any access, since indexing a constant array past its end is
        // undefined in the library.
        if (w.size() != 4)
            throw EingabeFehler("\"datenLieferant\" must hold exactly 4 strings, not " + std::to_string(w.size()));
        for (std::size_t i = 0; i < 4; ++i)
            daten_.kopf.datenLieferant[i] =
                latin1Bei(w[i], [i] { return "\"datenLieferant\"[" + std::to_string(i) + "]"; });
    }

    void zeitpunkt(const json& w, const char* name, std::optional<vemo::Zeitpunkt>& ziel) {
        // An explicit null is a legal value and clears the time, the same state as when the key is
        // left out.
        if (w.is_null()) {
            ziel.reset();
            return;
        }
        const std::string wo = std::string("\"") + name + "\"";
        if (!w.is_string()) falscherTyp(wo, "a string \"YYYY-MM-DDTHH:MM:SS\" or null", w);
        vemo::Zeitpunkt z{};
        if (!leseZeitpunkt(w.get_ref<const std::string&>(), z))
            throw EingabeFehler(wo + " " + zitat(w.get_ref<const std::string&>()) +
                                " is not a real date and time of the form YYYY-MM-DDTHH:MM:SS");
        ziel = z;
    }

    void vordrucke(const json& w) {
        if (!w.is_array()) falscherTyp("\"vordrucke\"", "an array of strings", w);
        daten_.vordrucke.clear();
        // An empty array is accepted and gives an empty list. The entries keep the order of the
        // document, and the index goes into the message for a bad one.
        for (std::size_t i = 0; i < w.size(); ++i)
            daten_.vordrucke.push_back(latin1Bei(w[i], [i] { return "\"vordrucke\"[" + std::to_string(i) + "]"; }));
    }

    void felder(const json& w) {
        if (!w.is_object()) falscherTyp("\"felder\"", "an object of field key to string", w);
        // The pointers refer to keys inside the document, which stays unchanged during the loop.
        std::map<vemo::FeldAdresse, const std::string*> gesehen;  // address -> key as written
        daten_.felder.clear();
        // One entry is added for each key, so this is the final size.
        daten_.felder.reserve(w.size());
        // The keys come sorted as text, and the fields are stored in that order. vergleiche holds
        // the new reader to the same order.
        for (const auto& [schluessel, wert] : w.items()) {
            vemo::FeldAdresse a;
            if (!leseFeldSchluessel(schluessel, a))
                throw EingabeFehler("bad field key " + zitat(schluessel) +
                                    " in \"felder\": expected KKKKKKK or KKKKKKK/I/L (seven digits, index 1 to 99, "
                                    "running number 1 to 99999)");
            // emplace does not replace an existing entry, so on a clash it->second is still the
            // earlier key and both spellings can be quoted. Keys of one JSON object differ as
            // text, so a clash means two spellings of one address. The address is copied here
            // because it is moved into the case further down.
            const auto [it, neu] = gesehen.emplace(a, &schluessel);
            if (!neu)
                throw EingabeFehler("the field keys " + zitat(*it->second) + " and " + zitat(schluessel) +
                                    " in \"felder\" name the same field");
            const std::string& name = schluessel;  // a structured binding cannot be captured
            daten_.felder.emplace_back(std::move(a), latin1Bei(wert, [&name] { return "\"felder\"." + zitat(name); }));
        }
    }

    void pruefeGrenzen() const {
        // Needs an entry for each key in kKopfGrenzen; at() would otherwise throw
        // std::out_of_range, which is not a refusal of the input.
        const std::map<std::string, const std::string*> werte = {
            {"kennungsArt", &daten_.kopf.kennungsArt},
            {"steuernummer", &daten_.steuernummer},
            {"idNr1", &daten_.idNr1},
            {"idNr2", &daten_.idNr2},
            {"zusatzCode", &daten_.kopf.zusatzCode},
            {"kopfNummer", &daten_.kopf.kopfNummer},
            {"idPruefKontext", &daten_.kopf.idPruefKontext},
        };
        for (const Grenze& g : kKopfGrenzen) {
            const std::string& w = *werte.at(g.schluessel);
            // The size counts ISO 8859-1 bytes, so twelve times "ä" in "idNr1" is 12 against a
            // limit of 11, not the 24 bytes it takes in UTF-8.
            if (w.size() > g.laenge)
                throw EingabeFehler(std::string("\"") + g.schluessel + "\" " + zitat(latin1NachUtf8(w)) + " has " +
                                    std::to_string(w.size()) + " characters; at most " + std::to_string(g.laenge) +
                                    " are allowed");
        }
        if (daten_.unterfallart.getText().size() > kUnterfallartGrenze)
            throw EingabeFehler("\"unterfallart\" " + zitat(latin1NachUtf8(daten_.unterfallart.getText())) +
                                " has more than " + std::to_string(kUnterfallartGrenze) + " characters");
        if (daten_.zeitraum.getText().size() > kZeitraumGrenze)
            throw EingabeFehler("\"zeitraum\": the period text " + zitat(daten_.zeitraum.getText()) +
                                " has more than " + std::to_string(kZeitraumGrenze) + " characters");
    }

    Falldaten daten_;
    bool hatUnterfallart_ = false;
    const json* zeitraum_ = nullptr;  // built last: it needs the format, whatever the key order
    // Used when the document has no "zeitraumFormat".
    std::string format_ = "YYYY";
};

// Builds the document from the parser's events, so a repeated key can be seen before the
// library's own builder would overwrite the first value.
class Baumbauer : public nlohmann::json_sax<json> {
public:
    // Keeps only a reference, so the text must outlive the builder. It is needed because the
    // parser reports a byte position, from which parse_error works out the line and column.
    explicit Baumbauer(const std::string& text) : text_(text) {}

    bool null() override { return wert(json(nullptr)); }
    bool boolean(bool v) override { return wert(json(v)); }
    bool number_integer(number_integer_t v) override { return wert(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return wert(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return wert(json(v)); }
    bool string(string_t& v) override { return wert(json(std::move(v))); }
    // JSON text has no binary values, so parsing text does not call this; the interface demands it
    // all the same.
    bool binary(binary_t& v) override { return wert(json::binary(std::move(v))); }

    // The size argument is ignored: with JSON text the parser does not know the number of elements
    // at this point.
    bool start_object(std::size_t) override { return oeffne(json::object()); }
    bool start_array(std::size_t) override { return oeffne(json::array()); }
    bool end_object() override { return schliesse(); }
    bool end_array() override { return schliesse(); }

    bool key(string_t& k) override {
        if (stapel_.back().knoten->contains(k)) {
            std::string wo = pfad();
            // The place depends on the depth: the outermost object has no path, and an object
            // reached only through nameless levels, as in [{"a":1,"a":2}], has an empty one. The
            // position 0, 0 stands in because this event carries none.
            fehler_.emplace("the key \"" + fuerMeldung(k) + "\" appears twice in " +
                                (stapel_.size() == 1 ? std::string("the case object")
                                 : wo.empty()        ? std::string("a nested object")
                                                     : "\"" + wo + "\""),
                            0, 0);
            // Returning false makes the parser stop, so a syntax error further on is not seen and
            // the repeated key remains the reported fault.
            return false;
        }
        // Remembered until the value arrives in the next event, where einfuegen uses it.
        schluessel_ = std::move(k);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        // The parser's position counts the bytes read, including the offending one, so position 5
        // means offset 4. The test for 0 keeps the unsigned subtraction from wrapping.
        const auto [zeile, spalte] = zeileUndSpalte(text_, position == 0 ? 0 : position - 1);
        fehler_.emplace("JSON syntax error: " + beschreibung(ex.what()), zeile, spalte);
        return false;
    }

    // Moves the tree out, so it can be called only once, after the parse has ended.
    json ergebnis() { return std::move(wurzel_); }
    const std::optional<JsonFehler>& fehler() const { return fehler_; }

private:
    struct Ebene {
        // Points into the tree under wurzel_. It stays valid although arrays may move their
        // elements when they grow, because nothing is added to a container while one of its
        // children is still open.
        json* knoten;
        // Empty for the root and for containers that sit in an array.
        std::string schluessel;  // the key under which this container sits in its parent
    };

    // The parser's message without its "[json.exception...] parse error at line L, column C: "
    // prefix, whose line and column count bytes; ours count characters.
    static std::string beschreibung(const std::string& was) {
        const auto spalte = was.find("column ");
        if (spalte != std::string::npos) {
            const auto doppelpunkt = was.find(": ", spalte);
            if (doppelpunkt != std::string::npos) return fuerMeldung(was.substr(doppelpunkt + 2), 200);
        }
        // For a message without a column, only the bracketed prefix is cut; without that too, the
        // whole message is used.
        const auto klammer = was.find("] ");
        return fuerMeldung(klammer == std::string::npos ? was : was.substr(klammer + 2), 200);
    }

    std::string pfad() const {
        std::string p;
        // Starts at 1 because the root has no name. An array element adds an empty part, so in
        // {"x":[{"b":{"c":1,"c":2}}]} the path is "x..b".
        for (std::size_t i = 1; i < stapel_.size(); ++i) {
            if (!p.empty()) p += '.';
            p += fuerMeldung(stapel_[i].schluessel);
        }
        return p;
    }

    // Puts a value where the parser currently stands and returns the address of the stored copy,
    // which oeffne needs for the stack. An empty stack means the value is the document itself.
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
        // Uses the name left by key(). That name is always fresh, because the parser announces a
        // key before each value of an object.
        return &(oben[schluessel_] = std::move(v));
    }

    bool wert(json v) {
        einfuegen(std::move(v));
        return true;
    }

    bool oeffne(json behaelter) {
        // Checked before anything is inserted: kHoechsteTiefe containers may be open at once, and
        // the next one stops the parse.
        if (stapel_.size() >= kHoechsteTiefe) {
            fehler_.emplace("the document is nested more than " + std::to_string(kHoechsteTiefe) + " levels deep", 0,
                            0);
            return false;
        }
        // The name must be copied now, since the first key inside the new container overwrites
        // schluessel_, and it must not be moved, since einfuegen still needs it. Below an array
        // schluessel_ holds an older key that does not belong here.
        std::string unter = stapel_.empty() || stapel_.back().knoten->is_array() ? std::string() : schluessel_;
        json* k = einfuegen(std::move(behaelter));
        stapel_.push_back({k, std::move(unter)});
        return true;
    }

    bool schliesse() {
        stapel_.pop_back();
        return true;
    }

    const std::string& text_;
    json wurzel_;
    std::vector<Ebene> stapel_;
    std::string schluessel_;
    // Set at most once, because each method that fills it returns false and so ends the parse.
    std::optional<JsonFehler> fehler_;
};

json leseJson(const std::string& text) {
    Baumbauer bauer(text);
    const bool ok = json::sax_parse(text, &bauer);
    // Looked at before ok, which is false in these cases too but says nothing about the cause. The
    // plain message below is left for a failure without a recorded fault.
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

Falldaten leseFall(const json& dokument) { return FallLeser().lies(dokument); }

}  // namespace vorher

// ---- the comparison ----

using tarvix_core::Falldaten;
using tarvix_core::JsonFehler;

// Every case file and every line of a case list among the tests, the benchmark inputs, the
// examples and the fuzz corpus.
std::vector<std::string> bekannteTexte() {
    return tarvix_test::bekannteTexte({"tests/cases", "tests/golden", "tests/windows/cases", "bench/inputs", "examples",
                                       "fuzz/regressions/case_reader"},
                                      false);
}

// The answer of a reader: its refusal with kind, line, column and words, or "".
std::string antwort(const std::function<Falldaten()>& leser, Falldaten& daten) {
    // Fits a reader without arguments to the form leseAntwort expects. The assignment happens only
    // when the reader returns, so after a refusal daten is unchanged.
    return tarvix_fuzz::leseAntwort([&](Falldaten& d) { d = leser(); }, daten);
}

// The old and the new reader on one text: "" when they agree in every byte of the answer and,
// for a case, in every value and the order of its fields.
std::string vergleiche(const std::string& text) {
    // Three results: the old reader, the new one from its own JSON value, and the new one by way
    // of the library's tree.
    Falldaten alt, neu, ueberBaum;
    const std::string a = antwort([&] { return vorher::leseFall(vorher::leseJson(text)); }, alt);
    const std::string b = antwort([&] { return tarvix_core::leseFall(tarvix_core::leseJsonWert(text)); }, neu);
    if (a != b) return "new \"" + b + "\", old \"" + a + "\"";
    const std::string c = antwort([&] { return tarvix_core::leseFall(tarvix_core::leseJson(text)); }, ueberBaum);
    if (a != c) return "through the tree \"" + c + "\", old \"" + a + "\"";
    // An empty answer means the case was accepted. After a refusal there are no values to compare.
    if (a.empty()) {
        for (const Falldaten* d : {&neu, &ueberBaum}) {
            if (!tarvix_fuzz::gleicheFalldaten(alt, *d)) return "another case";
            // Compares position by position. The values have already been found equal, so a
            // difference here is reported as one of order.
            if (d->felder != alt.felder) return "the fields in another order";
            if (!d->folge.empty()) return "a field order made by the strict reader";
        }
    }
    // The tree for those who write the document out again.
    std::string baumAlt, baumNeu;
    // Compared even when the case was refused, since a text can be sound JSON without being a
    // valid case. The replace handler keeps dump from throwing on invalid UTF-8, an exception the
    // catch for JsonFehler would not take.
    try {
        baumAlt = vorher::leseJson(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const JsonFehler& f) {
        // No JSON document written by dump begins with "JSON ", so a refusal on one side can never
        // equal a tree on the other.
        baumAlt = std::string("JSON ") + std::to_string(f.zeile()) + ":" + std::to_string(f.spalte()) + f.what();
    }
    try {
        baumNeu = tarvix_core::leseJson(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const JsonFehler& f) {
        baumNeu = std::string("JSON ") + std::to_string(f.zeile()) + ":" + std::to_string(f.spalte()) + f.what();
    }
    if (baumAlt != baumNeu) return "leseJson gives \"" + baumNeu + "\", before \"" + baumAlt + "\"";
    return std::string();
}

TEST(StrengerLeserWieVorher, JederBekannteText) {
    const std::vector<std::string> texte = bekannteTexte();
    // Stops the test if the directories were not found or are nearly empty; the loop would
    // otherwise pass without comparing anything.
    ASSERT_GT(texte.size(), 500u);
    for (const std::string& t : texte) EXPECT_EQ(vergleiche(t), "") << t.substr(0, 200);
}

// Texts at the places the new reader does differently: objects of many keys (found by hash) with
// a key twice, a key twice and a fault after it, nesting with paths, keys out of order, a
// mistyped key, values beyond ASCII.
const char* const kEinschuebe[] = {
    "\"y\":{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":9,\"k10\":10,"
    "\"k11\":11,\"k12\":12,\"k13\":13,\"k14\":14,\"k15\":15,\"k16\":16,\"k17\":17,\"k18\":18,\"k3\":19},",
    "\"y\":{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":{\"a\":[1,{\"b\":2,"
    "\"b\":3}]}},",
    "\"a\":1,\"a\":2 x,",
    "\"x\":[{\"a\":1,\"b\":{\"c\":1,\"\\u0063\":2}}],",
    "\"zeitram\":2009,",
    "\"Felder\":{},",
    "\"kopfTextA\":\"\\u00e4\\u00ff\\u0001\",",
    "\"kopfTextB\":\"\\u0100\",",
    "\"idNr1\":\"\\u00e4\\u00e4\\u00e4\\u00e4\\u00e4\\u00e4\\u00e4\\u00e4\\u00e4\\u00e4\\u00e4\\u00e4\",",
    "\"kennungsArt\":\"SS\",",
    "\"unterfallart\":\"500\",",
    "\"unterfallart\":2147483648,",
    "\"zeitraum\":18446744073709551616,",
    "\"zeitraum\":-9223372036854775809,",
    "\"bufaNummer\":-1,",
    "\"bufaNummer\":true,",
    "\"datenLieferant\":[\"a\",\"b\",\"c\"],",
    "\"datenLieferant\":[\"a\",\"b\",\"c\",1],",
    "\"vordrucke\":[\"USt2A\",\"\\u00e4\",null],",
    "\"zeitpunktA\":\"2009-02-29T00:00:00\",",
    "\"felder\":{\"3006001\":\"1\",\"3006001/1/1\":\"2\"},",
    "\"felder\":{\"300600\":\"1\"},",
    "\"felder\":{\"3006001/0/1\":\"1\"},",
    "\"felder\":{\"3006001\":1},",
    "\"felder\":[],",
    "\"\":null,",
};

// Gives 8 to 10 texts for each input: up to two aimed changes and eight random ones. Most need not
// be valid JSON, since refusals are compared as well.
std::vector<std::string> abwandlungen(const std::string& text, std::mt19937& zufall) {
    std::vector<std::string> aus;
    // A random index from 0 to n - 1. For n = 0 it returns 0, because n - 1 would wrap to the
    // largest value.
    const auto bis = [&zufall](std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(zufall);
    };
    const std::size_t auf = text.find('{');
    if (auf != std::string::npos) {
        // The insert goes right behind the first opening brace and brings its own trailing comma,
        // so a non-empty object stays well formed as far as the insert itself is.
        aus.push_back(text.substr(0, auf + 1) + kEinschuebe[bis(std::size(kEinschuebe))] + text.substr(auf + 1));
        // A key of the case written once more at another place of its object.
        const std::size_t felder = text.find("\"felder\"");
        const std::size_t offen = felder == std::string::npos ? std::string::npos : text.find('{', felder);
        const std::size_t schluessel = offen == std::string::npos ? std::string::npos : text.find('"', offen);
        // The entry is taken to end at the next comma, as in "3006001":"1". A comma inside the
        // value cuts it short, which merely gives another kind of faulty text.
        const std::size_t ende = schluessel == std::string::npos ? std::string::npos : text.find(',', schluessel);
        if (ende != std::string::npos) {
            const std::string eintrag = text.substr(schluessel, ende - schluessel);
            // Searches from a random place behind the entry, so the copy may land in the same
            // object, in another one or inside a string. A start beyond the last comma finds
            // nothing and this text is left out.
            const std::size_t wohin = text.find(',', ende + 1 + bis(text.size() - ende));
            if (wohin != std::string::npos)
                aus.push_back(text.substr(0, wohin + 1) + eintrag + "," + text.substr(wohin + 1));
        }
    }
    for (int i = 0; i < 8; ++i) {
        std::string t = text;
        // May equal the size, which allows inserting at the very end.
        const std::size_t p = bis(t.size() + 1);
        // Eight rounds over four kinds of change, so each kind is used twice.
        switch (i % 4) {
            case 0: t.erase(std::min(p, t.size()), 1 + bis(3)); break;
            // Copies 1 to 24 bytes from a random place to another, which can repeat keys, brackets
            // or halves of escapes.
            case 1: t.insert(p, t.substr(bis(t.size()), 1 + bis(24))); break;
            case 2:
                // The index range must match the 18 bytes of the literal. The last three are lone
                // bytes beyond ASCII, which usually leave the text invalid as UTF-8. At p ==
                // t.size() the text stays unchanged.
                if (p < t.size()) t[p] = "\"\\:,{}[]0-.eu \n\xC3\xA4\xFF"[bis(18)];
                break;
            default: t.insert(p, std::string(1, "\"\\:,{}[]0-.e \x01"[bis(14)])); break;
        }
        aus.push_back(t);
    }
    return aus;
}

TEST(StrengerLeserWieVorher, AbgewandelteTexte) {
    const std::vector<std::string> texte = bekannteTexte();
    // A fixed seed makes a failure repeatable with the same build. The distributions are not fixed
    // by the C++ standard, so another standard library may produce other texts.
    std::mt19937 zufall(20261225);
    std::size_t geprueft = 0, angenommen = 0;
    for (const std::string& text : texte) {
        for (const std::string& t : abwandlungen(text, zufall)) {
            EXPECT_EQ(vergleiche(t), "") << t.substr(0, 300);
            ++geprueft;
            // Reads the text once more only to count it, because vergleiche reports agreement and
            // not whether the case was accepted.
            try {
                tarvix_core::leseFall(tarvix_core::leseJsonWert(t));
                ++angenommen;
            } catch (const std::exception&) {
            }
        }
    }
    EXPECT_GT(geprueft, 5000u);
    // Both ways are taken often: cases read and refusals.
    EXPECT_GT(angenommen, geprueft / 20);
    // With 6000 texts the two bounds ask for 301 to 5399 accepted ones, so a change to the
    // variations that made nearly all of them valid or invalid would show up here.
    EXPECT_LT(angenommen, geprueft - geprueft / 10);
}

}  // namespace
