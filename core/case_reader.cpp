// Reading a case file: the strict reader on nlohmann-json, whose words every refusal uses, and the
// fast reader on simdjson, which takes a usable case straight into the case data.
#include "core/case_reader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#if defined(TARVIX_MIT_SIMDJSON)
#include <simdjson.h>
#endif

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "core/json_reader.h"
#include "core/text_encoding.h"
#include "platform/case/field_number.h"
#include "platform/case/short_copy.h"

namespace tarvix_core {

using nlohmann::json;

namespace {

// Header values that the header check reads from the legacy record: a longer value would be cut
// there, and a cut tax number or tax id could pass a check it should fail.
struct Grenze {
    const char* schluessel;
    std::size_t laenge;
    const std::string& (*wert)(const Falldaten&);
};
constexpr Grenze kKopfGrenzen[] = {
    {"kennungsArt", 1, [](const Falldaten& d) -> const std::string& { return d.kopf.kennungsArt; }},
    {"steuernummer", 13, [](const Falldaten& d) -> const std::string& { return d.steuernummer; }},
    {"idNr1", 11, [](const Falldaten& d) -> const std::string& { return d.idNr1; }},
    {"idNr2", 11, [](const Falldaten& d) -> const std::string& { return d.idNr2; }},
    {"zusatzCode", 2, [](const Falldaten& d) -> const std::string& { return d.kopf.zusatzCode; }},
    {"kopfNummer", 5, [](const Falldaten& d) -> const std::string& { return d.kopf.kopfNummer; }},
    {"idPruefKontext", 9, [](const Falldaten& d) -> const std::string& { return d.kopf.idPruefKontext; }},
};
constexpr std::size_t kUnterfallartGrenze = 2;
constexpr std::size_t kZeitraumGrenze = 4;
constexpr int kHoechsteBufaNummer = 9999;

std::string zitat(const std::string& utf8) { return "\"" + fuerMeldung(utf8) + "\""; }

const char* typName(const JsonWert& w) {
    switch (w.typ) {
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

[[noreturn]] void falscherTyp(const std::string& wo, const char* erwartet, const JsonWert& w) {
    throw EingabeFehler(wo + " must be " + erwartet + ", not " + typName(w));
}

// A JSON string as ISO 8859-1 bytes; wo() names the value in messages, built only for one.
template <typename Wo>
std::string latin1Bei(const JsonWert& w, const Wo& wo) {
    if (!w.istText()) falscherTyp(wo(), "a string", w);
    KodierungsFehler f{};
    auto text = utf8NachLatin1(w.text, f);
    if (!text) {
        if (f.codepunkt == 0)
            throw EingabeFehler(wo() + " holds the character U+0000, which would end the text early in the plug-in");
        throw EingabeFehler(wo() + " holds the character " + codepunktText(f.codepunkt) +
                            ", which ISO 8859-1 cannot represent");
    }
    return std::move(*text);
}

std::string latin1(const JsonWert& w, const char* wo) {
    return latin1Bei(w, [wo] { return std::string(wo); });
}

// Digits only, value up to grenze; leading zeros allowed. False when empty, not digits, or too large.
bool leseZahl(std::string_view text, std::size_t von, std::size_t bis, unsigned long grenze, unsigned long& wert) {
    if (von >= bis) return false;
    wert = 0;
    for (std::size_t i = von; i < bis; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        const unsigned long ziffer = static_cast<unsigned long>(c - '0');
        if (wert > (grenze - ziffer) / 10) return false;
        wert = wert * 10 + ziffer;
    }
    return true;
}

// Edit distance, for the hint on a mistyped key.
std::size_t abstand(const std::string& a, const std::string& b) {
    std::vector<std::size_t> zeile(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) zeile[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = zeile[0];
        zeile[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t oben = zeile[j];
            const bool gleich = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                                std::tolower(static_cast<unsigned char>(b[j - 1]));
            zeile[j] = std::min({zeile[j] + 1, zeile[j - 1] + 1, diagonal + (gleich ? 0 : 1)});
            diagonal = oben;
        }
    }
    return zeile[b.size()];
}

// A JSON string already checked by the parser as valid UTF-8: ASCII without NUL is the same in
// ISO 8859-1, so most values are copied as they are; the rest is converted character by character.
template <typename Wo>
void latin1Nach(const JsonWert& w, std::string& ziel, const Wo& wo) {
    if (!w.istText()) falscherTyp(wo(), "a string", w);
    const std::string& s = w.text;
    bool einfach = true;
    for (const char c : s) einfach &= static_cast<unsigned char>(c) - 1u < 0x7Fu;
    if (einfach)
        ziel.assign(s);
    else
        ziel = latin1Bei(w, wo);
}

// The keys of the case object in the order a std::map of their names would have them: the order
// in which a case's keys are read and in which a mistyped key looks for its hint.
enum class Art {
    unterfallart,
    zeitraum,
    zeitraumFormat,
    text,
    bufaNummer,
    datenLieferant,
    zeitpunktA,
    zeitpunktB,
    vordrucke,
    felder
};
struct KopfSchluessel {
    const char* name;
    Art art;
    std::string& (*text)(Falldaten&);  // for Art::text: where the value goes
};
constexpr KopfSchluessel kKopfSchluessel[] = {
    {"bufaNummer", Art::bufaNummer, nullptr},
    {"datenLieferant", Art::datenLieferant, nullptr},
    {"felder", Art::felder, nullptr},
    {"idNr1", Art::text, [](Falldaten& d) -> std::string& { return d.idNr1; }},
    {"idNr2", Art::text, [](Falldaten& d) -> std::string& { return d.idNr2; }},
    {"idPruefKontext", Art::text, [](Falldaten& d) -> std::string& { return d.kopf.idPruefKontext; }},
    {"kanal", Art::text, [](Falldaten& d) -> std::string& { return d.kopf.kanal; }},
    {"kennungsArt", Art::text, [](Falldaten& d) -> std::string& { return d.kopf.kennungsArt; }},
    {"kopfNummer", Art::text, [](Falldaten& d) -> std::string& { return d.kopf.kopfNummer; }},
    {"kopfTextA", Art::text, [](Falldaten& d) -> std::string& { return d.kopf.kopfTextA; }},
    {"kopfTextB", Art::text, [](Falldaten& d) -> std::string& { return d.kopf.kopfTextB; }},
    {"kopfTextC", Art::text, [](Falldaten& d) -> std::string& { return d.kopf.kopfTextC; }},
    {"kopfTextD", Art::text, [](Falldaten& d) -> std::string& { return d.kopf.kopfTextD; }},
    {"kopfTextE", Art::text, [](Falldaten& d) -> std::string& { return d.kopf.kopfTextE; }},
    {"langText", Art::text, [](Falldaten& d) -> std::string& { return d.kopf.langText; }},
    {"steuernummer", Art::text, [](Falldaten& d) -> std::string& { return d.steuernummer; }},
    {"unterfallart", Art::unterfallart, nullptr},
    {"vordrucke", Art::vordrucke, nullptr},
    {"zeitpunktA", Art::zeitpunktA, nullptr},
    {"zeitpunktB", Art::zeitpunktB, nullptr},
    {"zeitraum", Art::zeitraum, nullptr},
    {"zeitraumFormat", Art::zeitraumFormat, nullptr},
    {"zusatzCode", Art::text, [](Falldaten& d) -> std::string& { return d.kopf.zusatzCode; }},
};

constexpr bool vor(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}
constexpr bool sortiert() {
    for (std::size_t i = 1; i < sizeof kKopfSchluessel / sizeof kKopfSchluessel[0]; ++i)
        if (!vor(kKopfSchluessel[i - 1].name, kKopfSchluessel[i].name)) return false;
    return true;
}
static_assert(sortiert(), "the keys are in the order of their names");

const KopfSchluessel* findeSchluessel(std::string_view name) {
    const KopfSchluessel* const ende = std::end(kKopfSchluessel);
    const KopfSchluessel* t =
        std::lower_bound(std::begin(kKopfSchluessel), ende, name,
                         [](const KopfSchluessel& a, std::string_view n) { return n.compare(a.name) > 0; });
    return t != ende && name.compare(t->name) == 0 ? t : nullptr;
}

// A field's address as one number; two keys name the same field exactly when their numbers are
// equal (seven digits, index up to 99, running number up to 99999).
std::uint64_t feldNummer(const vemo::FeldAdresse& a) {
    std::uint64_t n = 0;
    for (const char c : a.feldkennung) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    return (n * 100 + static_cast<std::uint64_t>(a.index)) * 100000 + static_cast<std::uint64_t>(a.lfdNr);
}

class FallLeser {
public:
    Falldaten lies(const JsonWert& d) {
        if (!d.istObjekt()) throw EingabeFehler(std::string("the case must be a JSON object, not ") + typName(d));
        for (const auto* glied : inSchluesselOrdnung(d)) {
            const auto& [schluessel, wert] = *glied;
            const KopfSchluessel* t = findeSchluessel(schluessel);
            if (t == nullptr) unbekannt(schluessel);
            switch (t->art) {
                case Art::unterfallart: unterfallart(wert); break;
                case Art::zeitraum: zeitraum_ = &wert; break;
                case Art::zeitraumFormat: format_ = latin1(wert, "\"zeitraumFormat\""); break;
                case Art::text: {
                    const char* name = t->name;
                    latin1Nach(wert, t->text(daten_), [name] { return std::string("\"") + name + "\""; });
                    break;
                }
                case Art::bufaNummer: bufaNummer(wert); break;
                case Art::datenLieferant: datenLieferant(wert); break;
                case Art::zeitpunktA: zeitpunkt(wert, "zeitpunktA", daten_.kopf.zeitpunktA); break;
                case Art::zeitpunktB: zeitpunkt(wert, "zeitpunktB", daten_.kopf.zeitpunktB); break;
                case Art::vordrucke: vordrucke(wert); break;
                case Art::felder: felder(wert); break;
            }
        }
        if (!hatUnterfallart_) throw EingabeFehler("the key \"unterfallart\" is missing");
        if (zeitraum_ == nullptr) throw EingabeFehler("the key \"zeitraum\" is missing");
        zeitraum(*zeitraum_);
        pruefeGrenzen();
        return std::move(daten_);
    }

private:
    [[noreturn]] static void unbekannt(const std::string& schluessel) {
        std::string meldung = "unknown key " + zitat(schluessel);
        std::size_t bester = 3;
        std::string vorschlag;
        for (const KopfSchluessel& t : kKopfSchluessel) {
            const std::size_t a = abstand(schluessel, t.name);
            if (a < bester) bester = a, vorschlag = t.name;
        }
        if (!vorschlag.empty()) meldung += " (did you mean \"" + vorschlag + "\"?)";
        throw EingabeFehler(meldung);
    }

    void unterfallart(const JsonWert& w) {
        hatUnterfallart_ = true;
        if (w.istGanzeZahl()) {
            // An unsigned value beyond int64 is held as number_unsigned; both land here.
            if (w.istVorzeichenlos() ? w.vorzeichenlos > static_cast<std::uint64_t>(INT32_MAX)
                                     : (w.ganz < INT32_MIN || w.ganz > INT32_MAX))
                throw EingabeFehler("\"unterfallart\" " + w.zahlText() + " is outside the 32-bit integer range");
            daten_.unterfallart = vemo::Unterfallart(static_cast<std::int32_t>(w.ganz));
        } else if (w.istText()) {
            daten_.unterfallart = vemo::Unterfallart(latin1(w, "\"unterfallart\""));
        } else {
            falscherTyp("\"unterfallart\"", "an integer or a string", w);
        }
    }

    void zeitraum(const JsonWert& w) {
        long nummer = 0;
        if (w.istGanzeZahl()) {
            if (w.istVorzeichenlos() ? w.vorzeichenlos > static_cast<std::uint64_t>(LONG_MAX)
                                     : (w.ganz < LONG_MIN || w.ganz > LONG_MAX))
                throw EingabeFehler("\"zeitraum\" " + w.zahlText() + " is out of range");
            nummer = static_cast<long>(w.ganz);
        } else if (w.istText()) {
            const std::string& s = w.text;
            if (s.empty()) throw EingabeFehler("\"zeitraum\" is an empty string; it must hold the digits of a period");
            unsigned long wert = 0;
            if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
                throw EingabeFehler("\"zeitraum\" " + zitat(s) + " holds characters other than the digits 0-9");
            if (!leseZahl(s, 0, s.size(), static_cast<unsigned long>(LONG_MAX), wert))
                throw EingabeFehler("\"zeitraum\" " + zitat(s) + " is out of range");
            nummer = static_cast<long>(wert);
        } else {
            falscherTyp("\"zeitraum\"", "an integer or a string of digits", w);
        }
        daten_.zeitraum = vemo::Veranlagungszeitraum(nummer, format_);
    }

    void bufaNummer(const JsonWert& w) {
        if (!w.istGanzeZahl()) falscherTyp("\"bufaNummer\"", "an integer", w);
        if (w.istVorzeichenlos() ? w.vorzeichenlos > static_cast<std::uint64_t>(kHoechsteBufaNummer)
                                 : (w.ganz < 0 || w.ganz > kHoechsteBufaNummer))
            throw EingabeFehler("\"bufaNummer\" " + w.zahlText() + " is outside 0 to " +
                                std::to_string(kHoechsteBufaNummer));
        daten_.kopf.bufaNummer = static_cast<int>(w.ganz);
    }

    void datenLieferant(const JsonWert& w) {
        if (!w.istListe()) falscherTyp("\"datenLieferant\"", "an array of 4 strings", w);
        if (w.elemente.size() != 4)
            throw EingabeFehler("\"datenLieferant\" must hold exactly 4 strings, not " +
                                std::to_string(w.elemente.size()));
        for (std::size_t i = 0; i < 4; ++i)
            latin1Nach(w.elemente[i], daten_.kopf.datenLieferant[i],
                       [i] { return "\"datenLieferant\"[" + std::to_string(i) + "]"; });
    }

    void zeitpunkt(const JsonWert& w, const char* name, std::optional<vemo::Zeitpunkt>& ziel) {
        if (w.istNull()) {
            ziel.reset();
            return;
        }
        const std::string wo = std::string("\"") + name + "\"";
        if (!w.istText()) falscherTyp(wo, "a string \"YYYY-MM-DDTHH:MM:SS\" or null", w);
        vemo::Zeitpunkt z{};
        if (!leseZeitpunkt(w.text, z))
            throw EingabeFehler(wo + " " + zitat(w.text) +
                                " is not a real date and time of the form YYYY-MM-DDTHH:MM:SS");
        ziel = z;
    }

    void vordrucke(const JsonWert& w) {
        if (!w.istListe()) falscherTyp("\"vordrucke\"", "an array of strings", w);
        daten_.vordrucke.clear();
        daten_.vordrucke.resize(w.elemente.size());
        for (std::size_t i = 0; i < w.elemente.size(); ++i)
            latin1Nach(w.elemente[i], daten_.vordrucke[i], [i] { return "\"vordrucke\"[" + std::to_string(i) + "]"; });
    }

    void felder(const JsonWert& w) {
        if (!w.istObjekt()) falscherTyp("\"felder\"", "an object of field key to string", w);
        // The fields seen so far by their numbers (feldNummer), in a table open to probing: a
        // slot holds the number plus one and the field's place in felder, 0 when free.
        std::size_t groesse = 16;
        while (groesse < 2 * w.glieder.size()) groesse *= 2;
        std::vector<std::pair<std::uint64_t, std::size_t>> gesehen(groesse);
        std::vector<const std::string*> schluessel;  // the keys as written, by place
        schluessel.reserve(w.glieder.size());
        daten_.felder.clear();
        daten_.felder.resize(w.glieder.size());
        std::size_t n = 0;
        for (const auto* glied : inSchluesselOrdnung(w)) {
            const auto& [name, wert] = *glied;
            vemo::FeldAdresse& a = daten_.felder[n].first;
            if (!leseFeldSchluessel(name, a))
                throw EingabeFehler("bad field key " + zitat(name) +
                                    " in \"felder\": expected KKKKKKK or KKKKKKK/I/L (seven digits, index 1 to 99, "
                                    "running number 1 to 99999)");
            const std::uint64_t nummer = feldNummer(a);
            std::size_t platz = static_cast<std::size_t>((nummer * 0x9E3779B97F4A7C15ull) >> 32) & (groesse - 1);
            while (gesehen[platz].first != 0 && gesehen[platz].first != nummer + 1) platz = (platz + 1) & (groesse - 1);
            if (gesehen[platz].first != 0)
                throw EingabeFehler("the field keys " + zitat(*schluessel[gesehen[platz].second]) + " and " +
                                    zitat(name) + " in \"felder\" name the same field");
            gesehen[platz] = {nummer + 1, n};
            schluessel.push_back(&name);
            const std::string& k = name;  // a structured binding cannot be captured
            latin1Nach(wert, daten_.felder[n].second, [&k] { return "\"felder\"." + zitat(k); });
            ++n;
        }
    }

    void pruefeGrenzen() const {
        for (const Grenze& g : kKopfGrenzen) {
            const std::string& w = g.wert(daten_);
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
    const JsonWert* zeitraum_ = nullptr;  // built last: it needs the format, whatever the key order
    std::string format_ = "YYYY";
};

bool istSchaltjahr(int j) { return (j % 4 == 0 && j % 100 != 0) || j % 400 == 0; }

}  // namespace

bool leseFeldSchluessel(std::string_view text, vemo::FeldAdresse& adresse) {
    if (text.size() < 7) return false;
    for (std::size_t i = 0; i < 7; ++i)
        if (static_cast<unsigned char>(text[i] - '0') > 9) return false;
    unsigned long index = 1, lfdNr = 1;
    if (text.size() > 7) {
        if (text[7] != '/') return false;
        const auto zweiter = text.find('/', 8);
        if (zweiter == std::string_view::npos) return false;
        if (!leseZahl(text, 8, zweiter, 99, index) || !leseZahl(text, zweiter + 1, text.size(), 99999, lfdNr))
            return false;
        if (index == 0 || lfdNr == 0) return false;
    }
    // A batch hands in the addresses of the line before: their Feldkennung has seven characters
    // already and takes the new ones in place.
    if (adresse.feldkennung.size() == 7)
        std::memcpy(&adresse.feldkennung[0], text.data(), 7);
    else
        adresse.feldkennung.assign(text.data(), 7);
    adresse.index = static_cast<long>(index);
    adresse.lfdNr = static_cast<long>(lfdNr);
    return true;
}

bool leseZeitpunkt(std::string_view text, vemo::Zeitpunkt& z) {
    // YYYY-MM-DDTHH:MM:SS
    static const char kMuster[] = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != sizeof kMuster - 1) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kMuster[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kMuster[i]) return false;
    }
    const auto zahl = [&](std::size_t von, std::size_t laenge) {
        int n = 0;
        for (std::size_t i = von; i < von + laenge; ++i) n = n * 10 + (text[i] - '0');
        return n;
    };
    z = vemo::Zeitpunkt{zahl(0, 4), zahl(5, 2), zahl(8, 2), zahl(11, 2), zahl(14, 2), zahl(17, 2)};
    static const int kTage[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (z.jahr < 1 || z.monat < 1 || z.monat > 12 || z.tag < 1) return false;
    const int tage = kTage[z.monat - 1] + (z.monat == 2 && istSchaltjahr(z.jahr) ? 1 : 0);
    return z.tag <= tage && z.stunde <= 23 && z.minute <= 59 && z.sekunde <= 59;
}

Falldaten leseFall(const JsonWert& dokument) { return FallLeser().lies(dokument); }
Falldaten leseFall(const json& dokument) { return leseFall(alsJsonWert(dokument)); }

namespace {

// ---- the fast reader ----
//
// It takes the parsed text straight into the case and answers only "this is the case" or "not
// this way": every doubt (a refusal, a number of another kind, a key seen twice) sends the text to
// the strict reader above, whose answer is then the answer, with its message, line and column.
// So the fast reader can only ever accept what the strict reader accepts, with the same case.

// The keys of the case object; a key's position is its bit in the mask of the keys seen.
enum Taste : unsigned {
    kUnterfallart,
    kZeitraum,
    kZeitraumFormat,
    kKennungsArt,
    kSteuernummer,
    kIdNr1,
    kIdNr2,
    kBufaNummer,
    kKopfNummer,
    kKanal,
    kZusatzCode,
    kIdPruefKontext,
    kKopfTextA,
    kKopfTextB,
    kKopfTextC,
    kKopfTextD,
    kKopfTextE,
    kLangText,
    kDatenLieferant,
    kZeitpunktA,
    kZeitpunktB,
    kVordrucke,
    kFelder,
    kTastenAnzahl
};
constexpr std::string_view kTastenNamen[kTastenAnzahl] = {
    "unterfallart",   "zeitraum",   "zeitraumFormat", "kennungsArt", "steuernummer", "idNr1",
    "idNr2",          "bufaNummer", "kopfNummer",     "kanal",       "zusatzCode",   "idPruefKontext",
    "kopfTextA",      "kopfTextB",  "kopfTextC",      "kopfTextD",   "kopfTextE",    "langText",
    "datenLieferant", "zeitpunktA", "zeitpunktB",     "vordrucke",   "felder",
};
static_assert(kTastenAnzahl <= 32, "the mask of keys seen is 32 bits wide");

// A key is compared only with the names of its length: a table of the names ordered by length.
struct TastenNachLaenge {
    static constexpr std::size_t kLaengste = 16;
    unsigned folge[kTastenAnzahl] = {};
    unsigned ab[kLaengste + 2] = {};  // folge[ab[l]] to folge[ab[l + 1] - 1]: the names of length l
    constexpr TastenNachLaenge() {
        unsigned n = 0;
        for (std::size_t l = 0; l <= kLaengste; ++l) {
            ab[l] = n;
            for (unsigned t = 0; t < kTastenAnzahl; ++t)
                if (kTastenNamen[t].size() == l) folge[n++] = t;
        }
        ab[kLaengste + 1] = n;
    }
};
constexpr TastenNachLaenge kNachLaenge;
static_assert(kNachLaenge.ab[TastenNachLaenge::kLaengste + 1] == kTastenAnzahl, "every name is at most 16 long");
static_assert(kNachLaenge.ab[4] == 0, "every name is at least 4 long");

// Two texts of n bytes (4 to 16) alike: compared as the two words each is read as, without a
// call into the C library.
bool gleichKurz(const char* a, const char* b, std::size_t n) {
    std::uint64_t a1, a2, b1, b2;
    vemo::kurzAlsWorte(a, n, a1, a2);
    vemo::kurzAlsWorte(b, n, b1, b2);
    return ((a1 ^ b1) | (a2 ^ b2)) == 0;
}

unsigned taste(std::string_view name) {
    if (name.size() < 4 || name.size() > TastenNachLaenge::kLaengste) return kTastenAnzahl;
    for (unsigned i = kNachLaenge.ab[name.size()]; i < kNachLaenge.ab[name.size() + 1]; ++i) {
        const unsigned t = kNachLaenge.folge[i];
        if (gleichKurz(kTastenNamen[t].data(), name.data(), name.size())) return t;
    }
    return kTastenAnzahl;
}

// The longest allowed length of a header text (0: any length), as kKopfGrenzen gives it.
struct TastenGrenzen {
    std::size_t laenge[kTastenAnzahl] = {};
    TastenGrenzen() {
        for (const Grenze& g : kKopfGrenzen) laenge[taste(g.schluessel)] = g.laenge;
    }
};

// The header text a key names, with its longest allowed length (0: any length).
std::string* kopfText(Falldaten& d, unsigned t, std::size_t& grenze) {
    static const TastenGrenzen kGrenzen;
    grenze = kGrenzen.laenge[t];
    switch (t) {
        case kKennungsArt: return &d.kopf.kennungsArt;
        case kSteuernummer: return &d.steuernummer;
        case kIdNr1: return &d.idNr1;
        case kIdNr2: return &d.idNr2;
        case kKopfNummer: return &d.kopf.kopfNummer;
        case kKanal: return &d.kopf.kanal;
        case kZusatzCode: return &d.kopf.zusatzCode;
        case kIdPruefKontext: return &d.kopf.idPruefKontext;
        case kKopfTextA: return &d.kopf.kopfTextA;
        case kKopfTextB: return &d.kopf.kopfTextB;
        case kKopfTextC: return &d.kopf.kopfTextC;
        case kKopfTextD: return &d.kopf.kopfTextD;
        case kKopfTextE: return &d.kopf.kopfTextE;
        case kLangText: return &d.kopf.langText;
        default: return nullptr;
    }
}

// True when no byte of the word is zero or from 0x80.
inline bool asciiOhneNull(std::uint64_t w) {
    constexpr std::uint64_t kEins = 0x0101010101010101ull, kHoch = 0x8080808080808080ull;
    return ((w | ((w - kEins) & ~w)) & kHoch) == 0;
}

// True when the text is ASCII without U+0000: a text of up to sixteen bytes read as two words that
// overlap (or two halves, or its first, middle and last byte, the rest filled with a letter) and
// tested together, a longer one eight bytes at a time and its last bytes as the word that ends it.
inline bool nurAscii(const char* s, std::size_t n) {
    std::uint64_t vorn = 0, hinten = 0;
    if (n > 16) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&vorn, s + i, 8);
            if (!asciiOhneNull(vorn)) return false;
        }
        std::memcpy(&vorn, s + n - 8, 8);
        return asciiOhneNull(vorn);
    }
    vemo::kurzAlsWorte(s, n, vorn, hinten);
#if defined(__SSE2__) || defined(_M_X64)
    // Compared as signed bytes, those from 0x80 are below 1 as well as the zero byte.
    const __m128i v = _mm_set_epi64x(static_cast<long long>(hinten), static_cast<long long>(vorn));
    return _mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(1))) == 0;
#else
    return asciiOhneNull(vorn) && asciiOhneNull(hinten);
#endif
}

// UTF-8 to ISO 8859-1 in one pass. The parser has checked the UTF-8 already; here only what
// ISO 8859-1 holds passes: U+0001 to U+007F as they are, U+0080 to U+00FF from their two bytes
// C2 or C3 and one more. False for anything else (U+0000 included), and the strict reader says why.
bool latin1Umwandeln(std::string_view utf8, std::string& ziel);

inline bool latin1(std::string_view utf8, std::string& ziel) {
    // Most texts are ASCII without U+0000 (amounts, markers, names): copied whole.
    if (nurAscii(utf8.data(), utf8.size())) {
        if (ziel.size() == utf8.size())
            vemo::kurzKopieren(&ziel[0], utf8.data(), utf8.size());  // a text of the line before, as long
        else
            ziel.assign(utf8.data(), utf8.size());
        return true;
    }
    return latin1Umwandeln(utf8, ziel);
}

// A text with characters from U+0080 (or U+0000), converted one character at a time.
[[gnu::noinline]] bool latin1Umwandeln(std::string_view utf8, std::string& ziel) {
    ziel.resize(utf8.size());
    char* p = &ziel[0];
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const ende = s + utf8.size();
    while (s < ende) {
        const unsigned char c = *s;
        if (static_cast<unsigned char>(c - 1) < 0x7F) {
            *p++ = static_cast<char>(c);
            ++s;
        } else if ((c == 0xC2 || c == 0xC3) && ende - s >= 2 && (s[1] & 0xC0) == 0x80) {
            *p++ = static_cast<char>(((c & 0x03) << 6) | (s[1] & 0x3F));
            s += 2;
        } else {
            return false;
        }
    }
    ziel.resize(static_cast<std::size_t>(p - ziel.data()));
    return true;
}

// Not put into its caller, nor copied for it with the caller's object built in (GCC's clones).
#if defined(__clang__)
#define TARVIX_EIGENER_AUFRUF __attribute__((noinline))
#else
#define TARVIX_EIGENER_AUFRUF __attribute__((noinline, noclone))
#endif

// ---- the direct reader ----
//
// The line as the writers of cases mostly write it, read in one pass without a parser in between:
// strings of plain characters and of the ISO 8859-1 letters written as they are (no escape),
// whole numbers without a sign, every key once. It answers only "this is the case" or "not this
// way": anything else (an escape, a sign, a fraction, a character beyond ISO 8859-1, true or
// false, a fault of syntax) sends the text on to the next reader, which then gives the answer.
// What it takes it takes as the fast reader on simdjson does, value for value.

// JSON's white space between tokens.
inline bool istLeer(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// What the direct reader keeps from line to line: memory of its texts, and the last period.
struct DirektVorrat {
    std::string puffer, format;
    std::optional<vemo::Veranlagungszeitraum> letzterZeitraum;
    long letzteNummer = 0;
    std::string letztesFormat;
};

// Every part is put into the one call that reads a text (liesDirektMit), so that the place read
// stays in a register from the first byte to the last.
#define TARVIX_EINGEBAUT [[gnu::always_inline]] inline

// One pass over one text.
class DirektLeser {
public:
    DirektLeser(const std::string& text, DirektVorrat& vorrat)
        : p_(text.data()), e_(text.data() + text.size()), v_(vorrat) {}

    TARVIX_EINGEBAUT bool lies(Falldaten& d) {
        if (!zeichen('{')) return false;
        zuruecksetzen(d);
        std::uint32_t gesehen = 0;
        Periode periode;
        std::string& format = v_.format;
        format.assign("YYYY", 4);
        leer();
        if (p_ < e_ && *p_ == '}') {
            ++p_;
        } else {
            for (;;) {
                std::string_view name;
                bool hoch = false;
                if (!zeichen('"') || !liesText(name, hoch) || hoch || !zeichen(':')) return false;
                const unsigned t = taste(name);
                if (t == kTastenAnzahl || (gesehen & (1u << t)) != 0) return false;
                gesehen |= 1u << t;
                leer();
                if (!wert(t, d, periode, format)) return false;
                leer();
                if (p_ == e_) return false;
                const char c = *p_++;
                if (c == '}') break;
                if (c != ',') return false;
            }
        }
        leer();
        if (p_ != e_) return false;
        if ((gesehen & (1u << kUnterfallart)) == 0 || (gesehen & (1u << kZeitraum)) == 0) return false;
        if ((gesehen & (1u << kFelder)) == 0) d.felder.clear(), d.folge.clear();
        return zeitraum(periode, format, d) && d.unterfallart.getText().size() <= kUnterfallartGrenze &&
               d.zeitraum.getText().size() <= kZeitraumGrenze;
    }

private:
    // The period as written: a number, or a text whose digits are the number.
    struct Periode {
        bool zahl = false;
        std::int64_t wert = 0;
        std::string_view text;
    };

    TARVIX_EINGEBAUT static void zuruecksetzen(Falldaten& d) {
        d.kopf = vemo::Kopfdaten();
        d.steuernummer.clear();
        d.idNr1.clear();
        d.idNr2.clear();
        d.vordrucke.clear();
    }

    TARVIX_EINGEBAUT void leer() {
        while (p_ < e_ && istLeer(*p_)) ++p_;
    }

    // The character c after white space, passed over.
    TARVIX_EINGEBAUT bool zeichen(char c) {
        leer();
        if (p_ == e_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    // The rest of a string whose opening quote has been passed: its bytes in t, p_ behind its
    // closing quote. hoch: it holds letters from U+0080, each two bytes C2 or C3 and one more
    // (checked here); every other byte is one from 0x20 to 0x7F besides the quote and the
    // backslash.
    TARVIX_EINGEBAUT bool liesText(std::string_view& t, bool& hoch) {
        const char* const anfang = p_;
        for (;;) {
#if defined(__SSE2__) || defined(_M_X64)
            if (e_ - p_ >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
                // Compared as signed bytes, those from 0x80 are below 0x20 as well as the controls.
                const __m128i besonders = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                    _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
                const unsigned maske = static_cast<unsigned>(_mm_movemask_epi8(besonders));
                if (maske == 0) {
                    p_ += 16;
                    continue;
                }
                p_ += __builtin_ctz(maske);
            } else
#endif
            {
                while (p_ < e_ && istSchlicht(static_cast<unsigned char>(*p_))) ++p_;
                if (p_ == e_) return false;
            }
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                t = std::string_view(anfang, static_cast<std::size_t>(p_ - anfang));
                ++p_;
                return true;
            }
            if ((c != 0xC2 && c != 0xC3) || e_ - p_ < 2 || (static_cast<unsigned char>(p_[1]) & 0xC0) != 0x80)
                return false;
            hoch = true;
            p_ += 2;
        }
    }

    // A byte that stands for itself inside a string: from 0x20 to 0x7F, not the quote, not the backslash.
    TARVIX_EINGEBAUT static bool istSchlicht(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

    // A string value in ISO 8859-1 into ziel, as latin1 makes it.
    TARVIX_EINGEBAUT bool textNach(std::string& ziel) {
        std::string_view t;
        bool hoch = false;
        if (p_ == e_ || *p_ != '"') return false;
        ++p_;
        if (!liesText(t, hoch)) return false;
        if (hoch) return latin1Umwandeln(t, ziel);
        if (ziel.size() == t.size())
            vemo::kurzKopieren(&ziel[0], t.data(), t.size());
        else
            ziel.assign(t.data(), t.size());
        return true;
    }

    // A string value as it is written (only where its bytes matter as digits or a time).
    TARVIX_EINGEBAUT bool roherText(std::string_view& t) {
        bool hoch = false;
        if (p_ == e_ || *p_ != '"') return false;
        ++p_;
        return liesText(t, hoch);
    }

    // A whole number without a sign, of at most 18 digits (so it fits 64 bits): JSON writes no
    // leading zero, and whatever follows the digits is the caller's to judge.
    TARVIX_EINGEBAUT bool ganzeZahl(std::int64_t& z) {
        if (p_ == e_ || static_cast<unsigned char>(*p_ - '0') > 9) return false;
        if (*p_ == '0') {
            ++p_;
            z = 0;
            return p_ == e_ || static_cast<unsigned char>(*p_ - '0') > 9;
        }
        std::int64_t n = 0;
        int ziffern = 0;
        while (p_ < e_ && static_cast<unsigned char>(*p_ - '0') <= 9) {
            if (++ziffern > 18) return false;
            n = n * 10 + (*p_++ - '0');
        }
        z = n;
        return true;
    }

    TARVIX_EINGEBAUT bool istZahl() const { return p_ < e_ && static_cast<unsigned char>(*p_ - '0') <= 9; }

    TARVIX_EINGEBAUT bool null() {
        if (e_ - p_ < 4 || std::memcmp(p_, "null", 4) != 0) return false;
        p_ += 4;
        return true;
    }

    TARVIX_EINGEBAUT bool wert(unsigned t, Falldaten& d, Periode& periode, std::string& format) {
        std::int64_t z = 0;
        switch (t) {
            case kUnterfallart:
                if (istZahl()) {
                    if (!ganzeZahl(z) || z > INT32_MAX) return false;
                    d.unterfallart = vemo::Unterfallart(static_cast<std::int32_t>(z));
                    return true;
                }
                if (!textNach(v_.puffer)) return false;
                d.unterfallart = vemo::Unterfallart(v_.puffer);
                return true;
            case kZeitraum:  // made last: it needs the format
                periode.zahl = istZahl();
                return periode.zahl ? ganzeZahl(periode.wert) : roherText(periode.text);
            case kZeitraumFormat: return textNach(format);
            case kBufaNummer:
                if (!ganzeZahl(z) || z > kHoechsteBufaNummer) return false;
                d.kopf.bufaNummer = static_cast<int>(z);
                return true;
            case kDatenLieferant: {
                if (!zeichen('[')) return false;
                for (std::size_t i = 0; i < 4; ++i) {
                    leer();
                    if (!textNach(d.kopf.datenLieferant[i]) || !zeichen(i < 3 ? ',' : ']')) return false;
                }
                return true;
            }
            case kZeitpunktA: return zeitpunkt(d.kopf.zeitpunktA);
            case kZeitpunktB: return zeitpunkt(d.kopf.zeitpunktB);
            case kVordrucke: {
                if (!zeichen('[')) return false;
                leer();
                if (p_ < e_ && *p_ == ']') return ++p_, true;
                for (;;) {
                    leer();
                    d.vordrucke.emplace_back();
                    if (!textNach(d.vordrucke.back())) return false;
                    leer();
                    if (p_ == e_) return false;
                    const char c = *p_++;
                    if (c == ']') return true;
                    if (c != ',') return false;
                }
            }
            case kFelder: return felder(d);
            default: {
                std::size_t grenze = 0;
                std::string* ziel = kopfText(d, t, grenze);
                return ziel != nullptr && textNach(*ziel) && (grenze == 0 || ziel->size() <= grenze);
            }
        }
    }

    TARVIX_EINGEBAUT bool zeitpunkt(std::optional<vemo::Zeitpunkt>& ziel) {
        if (null()) {
            ziel.reset();
            return true;
        }
        std::string_view t;
        vemo::Zeitpunkt z{};
        if (!roherText(t) || !leseZeitpunkt(t, z)) return false;
        ziel = z;
        return true;
    }

    TARVIX_EINGEBAUT bool zeitraum(const Periode& periode, const std::string& format, Falldaten& d) {
        long nummer = 0;
        unsigned long wert = 0;
        if (periode.zahl) {
            if (periode.wert > LONG_MAX) return false;
            nummer = static_cast<long>(periode.wert);
        } else if (leseZahl(periode.text, 0, periode.text.size(), static_cast<unsigned long>(LONG_MAX), wert)) {
            nummer = static_cast<long>(wert);
        } else {
            return false;
        }
        // The lines of a batch mostly name one period after the other, and working a period out
        // takes longer than reading the rest of the header: the last one is kept.
        if (!v_.letzterZeitraum || nummer != v_.letzteNummer || format != v_.letztesFormat) {
            v_.letzterZeitraum = vemo::Veranlagungszeitraum(nummer, format);
            v_.letzteNummer = nummer;
            v_.letztesFormat = format;
        }
        d.zeitraum = *v_.letzterZeitraum;
        return true;
    }

    // The usual key: seven digits (index 1, running number 1) in quotes, at most one space before
    // it and the colon right behind it, read as one word. True with the address and its packed
    // form, and p_ behind the colon; false (p_ unmoved) for any other key or spelling.
    TARVIX_EINGEBAUT bool ueblicherSchluessel(vemo::FeldAdresse& adresse, std::uint64_t& gepackt) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (e_ - p_ < 12) return false;
        const char* q = p_ + (*p_ == ' ' ? 1 : 0);
        if (*q != '"' || q[9] != ':') return false;
        std::uint64_t wort = 0;
        std::memcpy(&wort, q + 1, 8);  // the seven digits and the closing quote
        if ((wort >> 56) != '"') return false;
        wort &= 0x00FFFFFFFFFFFFFFull;
        if (!vemo::feldnummer::nurZiffern(wort)) return false;
        if (adresse.feldkennung.size() == 7)
            std::memcpy(&adresse.feldkennung[0], q + 1, 7);
        else
            adresse.feldkennung.assign(q + 1, 7);
        adresse.index = 1;
        adresse.lfdNr = 1;
        gepackt = vemo::SpeicherSteuerFall::packeTeile(vemo::feldnummer::wert(wort), 1, 1);
        p_ = q + 10;
        return true;
#else
        (void)adresse;
        (void)gepackt;
        return false;
#endif
    }

    // The fields in the order written, into the entries of the list kept from the line before;
    // two keys that name one field are found as the fast reader finds them, by sorting the packed
    // addresses (kept in d.folge, which building the case needs) and comparing neighbours.
    TARVIX_EINGEBAUT bool felder(Falldaten& d) {
        if (p_ == e_ || *p_ != '{') return false;
        ++p_;
        d.folge.clear();
        std::size_t n = 0;
        bool aufsteigend = true;
        leer();
        if (p_ < e_ && *p_ == '}') {
            ++p_;
        } else {
            for (;;) {
                if (d.felder.begin() + static_cast<std::ptrdiff_t>(n) == d.felder.end()) d.felder.emplace_back();
                auto& [adresse, wertText] = d.felder[n];
                std::uint64_t gepackt = 0;
                if (!ueblicherSchluessel(adresse, gepackt)) {
                    leer();
                    if (p_ == e_ || *p_ != '"') return false;
                    ++p_;
                    std::string_view name;
                    bool hoch = false;
                    if (!liesText(name, hoch) || hoch || !leseFeldSchluessel(name, adresse) ||
                        !vemo::SpeicherSteuerFall::packeAdresse(adresse, gepackt) || !zeichen(':'))
                        return false;
                }
                leer();
                if (!textNach(wertText)) return false;
                aufsteigend = aufsteigend && (n == 0 || gepackt > d.folge.back().first);
                d.folge.emplace_back(gepackt, n++);
                leer();
                if (p_ == e_) return false;
                const char c = *p_++;
                if (c == '}') break;
                if (c != ',') return false;
            }
        }
        d.felder.resize(n);
        if (aufsteigend) return true;
        std::sort(d.folge.begin(), d.folge.end());
        return std::adjacent_find(d.folge.begin(), d.folge.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }) == d.folge.end();
    }

    const char* p_;
    const char* const e_;
    DirektVorrat& v_;
};

TARVIX_EIGENER_AUFRUF bool liesDirektMit(const std::string& text, Falldaten& d, DirektVorrat& vorrat) {
    DirektLeser leser(text, vorrat);
    return leser.lies(d);
}

bool liesDirekt(const std::string& text, Falldaten& d) {
    // One per thread, as the fast reader: a batch worker keeps its memory from line to line.
    static thread_local DirektVorrat vorrat;
    if (!liesDirektMit(text, d, vorrat)) {
        d.felder.clear();
        d.folge.clear();
        return false;
    }
    return true;
}

}  // namespace

#if defined(TARVIX_MIT_SIMDJSON)

namespace {

namespace dom = simdjson::dom;

inline bool latin1(dom::element w, std::string& ziel) {
    std::string_view t;
    return !w.get_string().get(t) && latin1(t, ziel);
}

// A whole number the strict reader holds as a signed one (larger ones are beyond every range here).
bool ganzeZahl(dom::element w, std::int64_t& z) {
    return w.type() == dom::element_type::INT64 && !w.get_int64().get(z);
}

class SchnellLeser {
public:
    // A call of its own: in its caller the reader is a thread's variable, whose address the
    // compiler fetches from the dynamic loader anew after every call it makes (some 150 times a
    // line); here it is the object the function was called on.
    TARVIX_EIGENER_AUFRUF bool lies(const std::string& text, Falldaten& d) {
        // JSON has no place for a raw NUL byte; the strict reader says where it is.
        if (std::memchr(text.data(), '\0', text.size()) != nullptr) return false;
        dom::element wurzel;
        if (parser_.parse(text).get(wurzel)) return false;
        dom::object fall;
        if (wurzel.get_object().get(fall)) return false;

        zuruecksetzen(d);
        std::uint32_t gesehen = 0;
        dom::element zeitraum;
        std::string format = "YYYY";
        for (const dom::key_value_pair feld : fall) {
            const unsigned t = taste(feld.key);
            if (t == kTastenAnzahl || (gesehen & (1u << t)) != 0) return false;
            gesehen |= 1u << t;
            if (!wert(t, feld.value, d, zeitraum, format)) return false;
        }
        if ((gesehen & (1u << kUnterfallart)) == 0 || (gesehen & (1u << kZeitraum)) == 0) return false;
        if ((gesehen & (1u << kFelder)) == 0) d.felder.clear(), d.folge.clear();
        return periode(zeitraum, format, d) && d.unterfallart.getText().size() <= kUnterfallartGrenze &&
               d.zeitraum.getText().size() <= kZeitraumGrenze;
    }

private:
    static void zuruecksetzen(Falldaten& d) {
        d.kopf = vemo::Kopfdaten();
        d.steuernummer.clear();
        d.idNr1.clear();
        d.idNr2.clear();
        d.vordrucke.clear();
    }

    bool wert(unsigned t, dom::element w, Falldaten& d, dom::element& zeitraum, std::string& format) {
        std::int64_t z = 0;
        switch (t) {
            case kUnterfallart:
                if (ganzeZahl(w, z)) {
                    if (z < INT32_MIN || z > INT32_MAX) return false;
                    d.unterfallart = vemo::Unterfallart(static_cast<std::int32_t>(z));
                    return true;
                }
                if (!latin1(w, puffer_)) return false;
                d.unterfallart = vemo::Unterfallart(puffer_);
                return true;
            case kZeitraum: zeitraum = w; return true;  // built last: it needs the format
            case kZeitraumFormat: return latin1(w, format);
            case kBufaNummer:
                if (!ganzeZahl(w, z) || z < 0 || z > kHoechsteBufaNummer) return false;
                d.kopf.bufaNummer = static_cast<int>(z);
                return true;
            case kDatenLieferant: {
                dom::array a;
                if (w.get_array().get(a) || a.size() != 4) return false;
                std::size_t i = 0;
                for (const dom::element e : a)
                    if (!latin1(e, d.kopf.datenLieferant[i++])) return false;
                return true;
            }
            case kZeitpunktA: return zeitpunkt(w, d.kopf.zeitpunktA);
            case kZeitpunktB: return zeitpunkt(w, d.kopf.zeitpunktB);
            case kVordrucke: {
                dom::array a;
                if (w.get_array().get(a)) return false;
                for (const dom::element e : a) {
                    d.vordrucke.emplace_back();
                    if (!latin1(e, d.vordrucke.back())) return false;
                }
                return true;
            }
            case kFelder: return felder(w, d);
            default: {
                std::size_t grenze = 0;
                std::string* ziel = kopfText(d, t, grenze);
                return ziel != nullptr && latin1(w, *ziel) && (grenze == 0 || ziel->size() <= grenze);
            }
        }
    }

    static bool zeitpunkt(dom::element w, std::optional<vemo::Zeitpunkt>& ziel) {
        if (w.is_null()) {
            ziel.reset();
            return true;
        }
        std::string_view t;
        vemo::Zeitpunkt z{};
        if (w.get_string().get(t) || !leseZeitpunkt(t, z)) return false;
        ziel = z;
        return true;
    }

    bool periode(dom::element w, const std::string& format, Falldaten& d) {
        std::int64_t z = 0;
        unsigned long wert = 0;
        std::string_view t;
        long nummer = 0;
        if (ganzeZahl(w, z)) {
            if (z < LONG_MIN || z > LONG_MAX) return false;
            nummer = static_cast<long>(z);
        } else if (!w.get_string().get(t) && leseZahl(t, 0, t.size(), static_cast<unsigned long>(LONG_MAX), wert)) {
            nummer = static_cast<long>(wert);
        } else {
            return false;
        }
        // The lines of a batch mostly name one period after the other, and working a period out
        // takes longer than reading the rest of the header: the last one is kept.
        if (!letzterZeitraum_ || nummer != letzteNummer_ || format != letztesFormat_) {
            letzterZeitraum_ = vemo::Veranlagungszeitraum(nummer, format);
            letzteNummer_ = nummer;
            letztesFormat_ = format;
        }
        d.zeitraum = *letzterZeitraum_;
        return true;
    }

    // The fields in the order written; the entries of the list, with their texts' memory, are
    // used again from the line before. Two keys that name one field are found by sorting the
    // packed addresses and comparing neighbours.
    // The sorted packed addresses are kept in d.folge: building the case needs them in that order.
    bool felder(dom::element w, Falldaten& d) {
        dom::object o;
        if (w.get_object().get(o)) return false;
        d.folge.clear();
        std::size_t n = 0;
        bool aufsteigend = true;
        for (const dom::key_value_pair f : o) {
            if (n == d.felder.size()) d.felder.emplace_back();
            auto& [adresse, text] = d.felder[n];
            std::uint64_t gepackt = 0;
            if (f.key.size() == 7) {
                // The usual key, seven digits for index 1 and running number 1: checked and read
                // as one word.
                const std::uint64_t wort = vemo::feldnummer::siebenZeichen(f.key.data());
                if (!vemo::feldnummer::nurZiffern(wort)) return false;
                if (adresse.feldkennung.size() == 7)
                    std::memcpy(&adresse.feldkennung[0], f.key.data(), 7);
                else
                    adresse.feldkennung.assign(f.key.data(), 7);
                adresse.index = 1;
                adresse.lfdNr = 1;
                gepackt = vemo::SpeicherSteuerFall::packeTeile(vemo::feldnummer::wert(wort), 1, 1);
            } else if (!leseFeldSchluessel(f.key, adresse) ||
                       !vemo::SpeicherSteuerFall::packeAdresse(adresse, gepackt)) {
                return false;
            }
            if (!latin1(f.value, text)) return false;
            // Keys written in ascending order (as most writers of JSON keep an object's keys)
            // are sorted already and name no field twice.
            aufsteigend = aufsteigend && (n == 0 || gepackt > d.folge.back().first);
            d.folge.emplace_back(gepackt, n++);
        }
        d.felder.resize(n);
        if (aufsteigend) return true;
        std::sort(d.folge.begin(), d.folge.end());
        return std::adjacent_find(d.folge.begin(), d.folge.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }) == d.folge.end();
    }

    dom::parser parser_;
    std::string puffer_;
    std::optional<vemo::Veranlagungszeitraum> letzterZeitraum_;
    long letzteNummer_ = 0;
    std::string letztesFormat_;
};

bool liesSchnell(const std::string& text, Falldaten& d) {
    // One per thread: a batch worker keeps the parser's memory from line to line.
    static thread_local SchnellLeser leser;
    if (!leser.lies(text, d)) {
        d.felder.clear();
        d.folge.clear();
        return false;
    }
    return true;
}

}  // namespace

void leseFallText(const std::string& text, Falldaten& daten) {
    if (!liesDirekt(text, daten) && !liesSchnell(text, daten)) daten = leseFall(leseJsonWert(text));
}

bool leseFallTextSchnell(const std::string& text, Falldaten& daten) { return liesSchnell(text, daten); }

void setzeSchnellenFallLeser(SchnellerFallLeser) {}
bool hatSchnellenFallLeser() { return true; }

void bereiteFallLeserVor() {
    Falldaten d;
    liesSchnell("{}", d);
}

#else

namespace {
SchnellerFallLeser gSchnellerLeser = nullptr;
}  // namespace

// Without simdjson (the Windows build; tarvix-check until a batch loads the fast reader) the
// strict reader reads every case that the direct reader leaves.
void leseFallText(const std::string& text, Falldaten& daten) {
    if (!liesDirekt(text, daten) && (gSchnellerLeser == nullptr || !gSchnellerLeser(text, daten)))
        daten = leseFall(leseJsonWert(text));
}

void setzeSchnellenFallLeser(SchnellerFallLeser leser) { gSchnellerLeser = leser; }
bool hatSchnellenFallLeser() { return gSchnellerLeser != nullptr; }

void bereiteFallLeserVor() {
    Falldaten d;
    if (gSchnellerLeser != nullptr) gSchnellerLeser("{}", d);
}

#endif

bool leseFallTextDirekt(const std::string& text, Falldaten& daten) { return liesDirekt(text, daten); }

Falldaten leseFallText(const std::string& text) {
    Falldaten daten;
    leseFallText(text, daten);
    return daten;
}

void baueFall(const Falldaten& daten, vemo::SpeicherSteuerFall& fall) {
    fall.kopf() = daten.kopf;
    fall.kopf().unterfallart = daten.unterfallart;
    fall.setzeFelder(daten.felder);
    fall.setzeVordrucke(daten.vordrucke);
    fall.setzeFallkennungDirekt(vemo::Fallkennung(vemo::SteuerNummer(daten.steuernummer), daten.idNr1, daten.idNr2,
                                                  daten.unterfallart, daten.zeitraum));
}

void baueFallNeu(const Falldaten& daten, vemo::SpeicherSteuerFall& fall) {
    fall.neuAufbauen(daten.kopf, daten.felder, daten.vordrucke,
                     vemo::Fallkennung(vemo::SteuerNummer(daten.steuernummer), daten.idNr1, daten.idNr2,
                                       daten.unterfallart, daten.zeitraum),
                     &daten.folge);
    fall.kopf().unterfallart = daten.unterfallart;
}

}  // namespace tarvix_core
