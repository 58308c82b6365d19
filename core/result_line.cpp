// The keys of the result document and its two forms of the core: the batch line, written straight
// into one text (a batch writes one of these per input line, and building the document tree first
// cost more than reading the case did), and the tree of the JSON library for the indented document.
#include "core/result_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "core/document_indent.h"
#include "core/text_encoding.h"
#include "platform/case/short_copy.h"
#include "platform/vemoutil/message_texts.h"

namespace tarvix_core {

const char* schluesselName(Schluessel k) {
    static const char* const kNamen[kSchluesselAnzahl] = {
        "zeile",       "ergebnis",     "meldungen", "fehler", "regel",         "felder", "index",      "lfdNr", "text",
        "fallkennung", "steuernummer", "idNr1",     "idNr2",  "konfiguration", "datei",  "schluessel", "wert"};
    return kNamen[static_cast<std::size_t>(k)];
}

namespace {

// Seven digits, as every Feldkennung of the plug-in is: the seven bytes and the zero behind them
// (a std::string always has it) tested as one 64-bit word, each byte from 0x30 to 0x39.
bool siebenZiffern(const std::string& k) {
    std::uint64_t w = 0;
    std::memcpy(&w, k.c_str(), sizeof w);
    constexpr std::uint64_t kSieben = 0x00FFFFFFFFFFFFFFull;
    constexpr std::uint64_t kDreissig = 0x0030303030303030ull;
    const std::uint64_t x = w & kSieben;
    return (x & 0x00F0F0F0F0F0F0F0ull) == kDreissig &&
           ((x + 0x0006060606060606ull) & 0x00F0F0F0F0F0F0F0ull) == kDreissig;
}

bool ziffern(const std::string& k) {
    for (const char c : k)
        if (static_cast<unsigned char>(c - '0') > 9) return false;
    return true;
}

}  // namespace

bool felderInSpeicherFolge(const vemo::SpeicherSteuerFall& fall) {
    const vemo::FeldSpeicher& felder = fall.felder();
    if (felder.empty() || fall.alleAdressenGepackt()) return true;
    const std::size_t laenge = felder.begin()->first.feldkennung.size();
    if (laenge == 0) return false;
    if (laenge == 7) {
        for (const auto& f : felder)
            if (f.first.feldkennung.size() != 7 || !siebenZiffern(f.first.feldkennung)) return false;
        return true;
    }
    for (const auto& f : felder)
        if (f.first.feldkennung.size() != laenge || !ziffern(f.first.feldkennung)) return false;
    return true;
}

namespace {

// The longest forms: a long in decimal, and an ISO 8859-1 text as the inside of a JSON string.
constexpr std::size_t kZahl = 24;
std::size_t hoechstens(const std::string& latin1) { return 6 * latin1.size(); }

template <std::size_t N>
char* kopiere(char* p, const char (&w)[N]) {
    std::memcpy(p, w, N - 1);
    return p + N - 1;
}

char* kopiere(char* p, const std::string& s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

char* zahl(char* p, long z) { return std::to_chars(p, p + kZahl, z).ptr; }

// The bytes that stand for themselves inside a JSON string: from U+0020 to U+007F except the quote
// and the backslash, as the JSON library writes them.
struct SchlichteBytes {
    bool schlicht[256] = {};
    constexpr SchlichteBytes() {
        for (int c = 0x20; c < 0x80; ++c) schlicht[c] = c != '"' && c != '\\';
    }
};
constexpr SchlichteBytes kSchlicht;

// Eight bytes that all stand for themselves: none below 0x20, none from 0x80, no quote and no
// backslash. A byte below n shows as the high bit of (b - n) & ~b, borrowing through no byte
// that has it set; a byte equal to c as a zero of b ^ c.
bool schlichtesWort(std::uint64_t w) {
    constexpr std::uint64_t kEins = 0x0101010101010101ull, kHoch = 0x8080808080808080ull;
    const std::uint64_t anf = w ^ (kEins * '"'), rueck = w ^ (kEins * '\\');
    const std::uint64_t auffaellig =
        w | ((w - kEins * 0x20) & ~w) | ((anf - kEins) & ~anf) | ((rueck - kEins) & ~rueck);
    return (auffaellig & kHoch) == 0;
}

// At most sixteen bytes, each standing for itself: read as two words that overlap (or two halves,
// or the first, middle and last byte, the rest filled with a plain letter), as kurzKopieren copies
// them, and tested together.
inline bool kurzUndSchlicht(const std::string& t) {
    if (t.size() > 16) return false;
    std::uint64_t vorn = 0, hinten = 0;
    vemo::kurzAlsWorte(t.data(), t.size(), vorn, hinten);
#if defined(__SSE2__) || defined(_M_X64)
    // Compared as signed bytes, those from 0x80 are below 0x20 as well.
    const __m128i v = _mm_set_epi64x(static_cast<long long>(hinten), static_cast<long long>(vorn));
    const __m128i auffaellig =
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    return _mm_movemask_epi8(auffaellig) == 0;
#else
    return schlichtesWort(vorn) && schlichtesWort(hinten);
#endif
}

// Seventeen to thirty-two bytes, each standing for itself (names, IBANs, longer amounts): read as
// their first and their last sixteen, which overlap, and tested together.
inline bool mittelUndSchlicht(const std::string& t) {
    const std::size_t n = t.size();
    if (n <= 16 || n > 32) return false;
    const char* s = t.data();
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i vorn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i hinten = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
    const auto auffaellig = [](__m128i v) {
        return _mm_or_si128(
            _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    };
    return _mm_movemask_epi8(_mm_or_si128(auffaellig(vorn), auffaellig(hinten))) == 0;
#else
    std::uint64_t w[4];
    std::memcpy(&w[0], s, 8);
    std::memcpy(&w[1], s + 8, 8);
    std::memcpy(&w[2], s + n - 16, 8);
    std::memcpy(&w[3], s + n - 8, 8);
    return schlichtesWort(w[0]) && schlichtesWort(w[1]) && schlichtesWort(w[2]) && schlichtesWort(w[3]);
#endif
}

// ISO 8859-1 bytes as the inside of a JSON string in UTF-8, escaped as the JSON library escapes
// them: the quote, the backslash and the characters below U+0020; everything else as it is.
// Most texts of a return are plain ASCII (amounts, markers, names): they go eight bytes at a time.
// A text shorter than eight bytes is read as two overlapping halves (or its first, middle and last
// byte), a longer one's last bytes as the word that ends it; the bytes read twice are written
// twice. A text with a byte to convert or to escape goes on one byte at a time.
char* inhalt(char* p, const std::string& latin1) {
    const char* s = latin1.data();
    const std::size_t n = latin1.size();
    std::size_t i = 0;
    if (n >= 8) {
        std::uint64_t w = 0;
        for (; i + 8 <= n; i += 8, p += 8) {
            std::memcpy(&w, s + i, 8);
            if (!schlichtesWort(w)) break;
            std::memcpy(p, &w, 8);
        }
        if (i == n) return p;
        if (i + 8 > n) {
            std::memcpy(&w, s + n - 8, 8);
            if (schlichtesWort(w)) {
                std::memcpy(p + (n - i) - 8, &w, 8);
                return p + (n - i);
            }
        }
    } else if (n >= 4) {
        std::uint32_t vorn = 0, hinten = 0;
        std::memcpy(&vorn, s, 4);
        std::memcpy(&hinten, s + n - 4, 4);
        if (schlichtesWort(vorn | static_cast<std::uint64_t>(hinten) << 32)) {
            std::memcpy(p, &vorn, 4);
            std::memcpy(p + n - 4, &hinten, 4);
            return p + n;
        }
    } else if (n > 0) {
        const auto b = [s](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(s[k])); };
        // The five bytes above the three read are a plain letter each.
        if (schlichtesWort(b(0) | b(n / 2) << 8 | b(n - 1) << 16 | 0x4141414141000000ull)) {
            p[0] = s[0];
            p[n / 2] = s[n / 2];
            p[n - 1] = s[n - 1];
            return p + n;
        }
    }
    for (; i < n; ++i) {
        const char z = s[i];
        const unsigned char c = static_cast<unsigned char>(z);
        if (kSchlicht.schlicht[c]) {
            *p++ = z;
        } else if (c >= 0x80) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            p = jsonMaskiert(p, c);
        }
    }
    return p;
}

char* text(char* p, const std::string& latin1) {
    *p++ = '"';
    p = inhalt(p, latin1);
    *p++ = '"';
    return p;
}

// The message text of an error number as a JSON string, escaped once per number and process.
const std::string& meldungsTextJson(long fehler) {
    static std::unordered_map<long, std::string> texte;
    auto it = texte.find(fehler);
    if (it == texte.end()) {
        const std::string& roh = vemo::meldungsText(fehler);
        std::string json(2 + hoechstens(roh), '\0');
        json.resize(static_cast<std::size_t>(text(&json[0], roh) - json.data()));
        it = texte.emplace(fehler, std::move(json)).first;
    }
    return it->second;
}

// The JSON text writer of the document: one line, no white space, as the JSON library writes a
// document with dump(-1), into a text that grows in large steps. Each piece asks for room for its
// longest form and is then written through a plain pointer held in a local variable (the pointer
// kept in the writer would be read again after every byte stored, as the store might have changed
// it); the piece hands the pointer back at its end.
class JsonSchreiber {
public:
    // Writes into text from its start; the memory text already has is used first. The text is
    // cut or grown to the first estimate: after a line of about the same length, hardly a byte
    // has to be filled in before it is written.
    JsonSchreiber(std::string& text, std::size_t anfang) : text_(text) {
        text_.resize(anfang);
        p_ = &text_[0];
        ende_ = p_ + text_.size();
    }

    void objekt(std::size_t) { auf('{'); }
    void objektEnde() { zu('}'); }
    void liste(std::size_t) { auf('['); }
    void listeEnde() { zu(']'); }

    void schluessel(Schluessel k) {
        const SchluesselJson& n = kSchluesselJson[static_cast<std::size_t>(k)];
        char* p = platz(1 + sizeof n.text);
        *p = ',';
        p += komma_;
        komma_ = false;  // the value follows the key
        std::memcpy(p, n.text, sizeof n.text);
        p_ = p + n.laenge;
    }

    void zahl(long z) { p_ = tarvix_core::zahl(vorWert(kZahl), z); }

    void text(const std::string& latin1) { p_ = tarvix_core::text(vorWert(2 + hoechstens(latin1)), latin1); }
    void kennung(const std::string& latin1) { text(latin1); }

    void feld(const vemo::FeldAdresse& a, const std::string& wert, bool kennungAusZiffern) {
        // The usual field, "KKKKKKK":"..." with a plain value of up to 32 bytes: written whole, here.
        if (kennungAusZiffern && a.feldkennung.size() == 7 && a.index == 1 && a.lfdNr == 1) {
            const std::size_t n = wert.size();
            const bool kurz = kurzUndSchlicht(wert);
            if (kurz || mittelUndSchlicht(wert)) {
                char* p = vorWert(12 + 32);
                *p = '"';
                std::memcpy(p + 1, a.feldkennung.c_str(), 8);  // the terminating zero is written over
                std::memcpy(p + 8, "\":\"", 3);
                if (kurz) {
                    vemo::kurzKopieren(p + 11, wert.data(), n);
                } else {
                    // The first and the last sixteen bytes, which overlap.
                    std::memcpy(p + 11, wert.data(), 16);
                    std::memcpy(p + 11 + n - 16, wert.data() + n - 16, 16);
                }
                p[11 + n] = '"';
                p_ = p + 12 + n;
                return;
            }
        }
        feldAllgemein(a, wert, kennungAusZiffern);
    }

    void meldungsText(long fehler) {
        const std::string& textJson = meldungsTextJson(fehler);
        p_ = kopiere(vorWert(textJson.size()), textJson);
    }

    // The text cut to what was written.
    void fertig() { text_.resize(static_cast<std::size_t>(p_ - text_.data())); }

private:
    // Any other field: a key with index and running number, a long value or one to escape. Kept
    // out of feld, so that feld's usual case is compiled into the loop over the fields.
    [[gnu::noinline]] void feldAllgemein(const vemo::FeldAdresse& a, const std::string& wert, bool kennungAusZiffern) {
        char* p = vorWert(8 + 2 * kZahl + hoechstens(a.feldkennung) + hoechstens(wert));
        *p++ = '"';
        if (kennungAusZiffern && a.feldkennung.size() == 7) {
            // Seven digits and the text's terminating zero as one word; the zero is written over.
            std::memcpy(p, a.feldkennung.c_str(), 8);
            p += 7;
        } else {
            p = kennungAusZiffern ? kopiere(p, a.feldkennung) : inhalt(p, a.feldkennung);
        }
        if (!(a.index == 1 && a.lfdNr == 1)) {
            *p++ = '/';
            p = tarvix_core::zahl(p, a.index);
            *p++ = '/';
            p = tarvix_core::zahl(p, a.lfdNr);
        }
        p = kopiere(p, "\":");
        p_ = tarvix_core::text(p, wert);
    }

    // A key with its quotes and the colon, as it is written: copied whole, a fixed number of
    // bytes, and the pointer moved on by its length.
    struct SchluesselJson {
        char text[24];
        std::size_t laenge;
    };
    struct SchluesselTabelle {
        SchluesselJson s[kSchluesselAnzahl];
        SchluesselTabelle() : s() {
            for (std::size_t i = 0; i < kSchluesselAnzahl; ++i) {
                const std::string t = std::string("\"") + schluesselName(static_cast<Schluessel>(i)) + "\":";
                std::memcpy(s[i].text, t.data(), t.size());
                s[i].laenge = t.size();
            }
        }
        const SchluesselJson& operator[](std::size_t i) const { return s[i]; }
    };
    static const SchluesselTabelle kSchluesselJson;

    char* platz(std::size_t n) {
        if (static_cast<std::size_t>(ende_ - p_) < n) wachse(n);
        return p_;
    }
    void wachse(std::size_t n) {
        const std::size_t stand = static_cast<std::size_t>(p_ - text_.data());
        text_.resize(std::max(2 * text_.size(), stand + n));
        p_ = &text_[stand];
        ende_ = &text_[0] + text_.size();
    }

    // Room for a value of at most n bytes and the comma before it; the writer then has a value
    // behind it.
    char* vorWert(std::size_t n) {
        char* p = platz(1 + n);
        *p = ',';
        p += komma_;
        komma_ = true;
        return p;
    }
    void auf(char c) {
        char* p = vorWert(1);
        *p++ = c;
        komma_ = false;
        p_ = p;
    }
    void zu(char c) {
        char* p = platz(1);
        *p++ = c;
        komma_ = true;
        p_ = p;
    }

    std::string& text_;
    char* p_;
    char* ende_;
    bool komma_ = false;  // the next member or element needs a comma before it
};

const JsonSchreiber::SchluesselTabelle JsonSchreiber::kSchluesselJson;

// The writer of the document as a tree of the JSON library, for the forms that library prints
// (the indented document of a single case).
class BaumSchreiber {
public:
    void objekt(std::size_t) { neu(nlohmann::ordered_json::object()); }
    void objektEnde() { offen_.pop_back(); }
    void liste(std::size_t n) {
        neu(nlohmann::ordered_json::array());
        offen_.back()->get_ref<nlohmann::ordered_json::array_t&>().reserve(n);
    }
    void listeEnde() { offen_.pop_back(); }

    void schluessel(Schluessel k) { schluessel_ = schluesselName(k); }
    void zahl(long z) { wert(z); }
    void text(const std::string& latin1) { wert(latin1NachUtf8(latin1)); }
    void kennung(const std::string& latin1) { text(latin1); }
    void feld(const vemo::FeldAdresse& a, const std::string& latin1, bool) {
        schluessel_ = feldSchluesselText(a);
        wert(latin1NachUtf8(latin1));
    }
    void meldungsText(long fehler) { text(vemo::meldungsText(fehler)); }

    nlohmann::ordered_json ergebnis() { return std::move(wurzel_); }

private:
    // A value into the container open last (members in the order written: the keys are
    // distinct, and an insertion by key would search the object first).
    nlohmann::ordered_json* wert(nlohmann::ordered_json w) {
        if (offen_.empty()) return &(wurzel_ = std::move(w));
        nlohmann::ordered_json& c = *offen_.back();
        if (c.is_array()) {
            auto& liste = c.get_ref<nlohmann::ordered_json::array_t&>();
            liste.push_back(std::move(w));
            return &liste.back();
        }
        auto& mitglieder = c.get_ref<nlohmann::ordered_json::object_t&>();
        mitglieder.emplace_back(std::move(schluessel_), std::move(w));
        return &mitglieder.back().second;
    }
    // A container stays open while nothing is added to the ones around it, so the pointer to it
    // stays valid.
    void neu(nlohmann::ordered_json w) { offen_.push_back(wert(std::move(w))); }

    nlohmann::ordered_json wurzel_;
    std::vector<nlohmann::ordered_json*> offen_;
    std::string schluessel_;
};

}  // namespace

nlohmann::ordered_json ergebnisDokument(const FallErgebnis& e, std::optional<long> zeile) {
    BaumSchreiber baum;
    schreibeErgebnis(e, zeile ? &*zeile : nullptr, baum);
    return baum.ergebnis();
}

std::string ergebnisZeile(const FallErgebnis& e, long zeile) {
    std::string aus;
    ergebnisZeile(e, zeile, aus);
    return aus;
}

namespace {

void schreibeJson(const FallErgebnis& e, const long* zeile, std::string& aus) {
    // About 20 bytes a field and 150 a report; the text grows when that is not enough.
    JsonSchreiber json(aus, 256 + 24 * e.fall.felder().size() + 160 * e.meldungen.getMeldungen().size());
    schreibeErgebnis(e, zeile, json);
    json.fertig();
}

}  // namespace

void ergebnisZeile(const FallErgebnis& e, long zeile, std::string& aus) { schreibeJson(e, &zeile, aus); }

void ergebnisDokumentText(const FallErgebnis& e, bool kompakt, std::string& aus) {
    if (kompakt) {
        schreibeJson(e, nullptr, aus);
        return;
    }
    std::string zeile;
    schreibeJson(e, nullptr, zeile);
    ruecke(zeile, aus);
    aus += '\n';
}

}  // namespace tarvix_core
