// The batch line of a checked case, written straight into one text. A batch writes one of these
// per input line, and building the document tree first cost more than reading the case did.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "core/check_run.h"
#include "platform/vemoutil/message_texts.h"

namespace tarvix_core {

namespace {

// The line being written: a text that grows in large steps. Each piece of the line asks for room
// for its longest form and is then written through a plain pointer held in a local variable (a
// pointer kept in the writer would be read again after every byte stored, as the store might
// have changed it); weiter takes the pointer back at the end of the piece.
class Schreiber {
public:
    // Writes into text from its start; the memory text already has is used first. The text is
    // cut or grown to the first estimate: after a line of about the same length, hardly a byte
    // has to be filled in before it is written.
    Schreiber(std::string& text, std::size_t anfang) : text_(text), stand_(0) { text_.resize(anfang); }

    char* platz(std::size_t n) {
        if (text_.size() - stand_ < n) text_.resize(std::max(2 * text_.size(), stand_ + n));
        return &text_[stand_];
    }
    void weiter(const char* p) { stand_ = static_cast<std::size_t>(p - text_.data()); }

    std::size_t stand() const { return stand_; }
    void zurueckAuf(std::size_t stand) { stand_ = stand; }

    void fertig() { text_.resize(stand_); }

private:
    std::string& text_;
    std::size_t stand_;
};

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

char* maskiert(char* p, unsigned char c) {
    *p++ = '\\';
    switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default: {
            static const char kHex[] = "0123456789abcdef";
            const char u[] = {'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            std::memcpy(p, u, sizeof u);
            p += sizeof u;
        }
    }
    return p;
}

// The bytes that stand for themselves inside a JSON string: from U+0020 to U+007F except the quote
// and the backslash, as the JSON library writes them.
struct SchlichteBytes {
    bool schlicht[256] = {};
    constexpr SchlichteBytes() {
        for (int c = 0x20; c < 0x80; ++c) schlicht[c] = c != '"' && c != '\\';
    }
};
constexpr SchlichteBytes kSchlicht;

// ISO 8859-1 bytes as the inside of a JSON string in UTF-8, escaped as the JSON library escapes
// them: the quote, the backslash and the characters below U+0020; everything else as it is.
char* inhalt(char* p, const std::string& latin1) {
    for (const char z : latin1) {
        const unsigned char c = static_cast<unsigned char>(z);
        if (kSchlicht.schlicht[c]) {
            *p++ = z;
        } else if (c >= 0x80) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            p = maskiert(p, c);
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

void schreibeMeldung(Schreiber& s, const vemo::Meldung& m) {
    const std::string& textJson = meldungsTextJson(m.fehler);
    std::size_t laenge = 96 + 3 * kZahl + hoechstens(m.regel) + textJson.size();
    for (const auto& f : m.felder) laenge += 3 + hoechstens(f);
    char* p = s.platz(laenge);
    p = kopiere(p, "{\"fehler\":");
    p = zahl(p, m.fehler);
    p = kopiere(p, ",\"regel\":");
    p = text(p, m.regel);
    p = kopiere(p, ",\"felder\":[");
    for (std::size_t i = 0; i < m.felder.size(); ++i) {
        if (i > 0) *p++ = ',';
        p = text(p, m.felder[i]);
    }
    p = kopiere(p, "],\"index\":");
    p = zahl(p, m.index);
    p = kopiere(p, ",\"lfdNr\":");
    p = zahl(p, m.lfdNr);
    p = kopiere(p, ",\"text\":");
    p = kopiere(p, textJson);
    *p++ = '}';
    s.weiter(p);
}

// One member of "felder": the key as feldSchluesselText writes it, and the value. A Feldkennung
// of digits only is copied as it is.
char* feld(char* p, const vemo::FeldSpeicher::value_type& f, bool kennungAusZiffern) {
    const vemo::FeldAdresse& a = f.first;
    *p++ = '"';
    p = kennungAusZiffern ? kopiere(p, a.feldkennung) : inhalt(p, a.feldkennung);
    if (!(a.index == 1 && a.lfdNr == 1)) {
        *p++ = '/';
        p = zahl(p, a.index);
        *p++ = '/';
        p = zahl(p, a.lfdNr);
    }
    p = kopiere(p, "\":");
    return text(p, f.second);
}

std::size_t feldHoechstens(const vemo::FeldSpeicher::value_type& f) {
    return 8 + 2 * kZahl + hoechstens(f.first.feldkennung) + hoechstens(f.second);
}

// A Feldkennung of digits only, of the given length (not 0).
bool ziffernDerLaenge(const std::string& kennung, std::size_t laenge) {
    if (kennung.size() != laenge || laenge == 0) return false;
    for (const char c : kennung)
        if (static_cast<unsigned char>(c - '0') > 9) return false;
    return true;
}

// The members of "felder". In the usual case every Feldkennung has digits only, all of one length:
// the store's order is then the order of the document, and the fields are written as they come.
// A field that breaks this sends the writer back to write them all in the order of
// felderInAusgabeFolge.
void schreibeFelder(Schreiber& s, const vemo::SpeicherSteuerFall& fall) {
    const vemo::FeldSpeicher& felder = fall.felder();
    const std::size_t anfang = s.stand();
    const std::size_t laenge = felder.empty() ? 0 : felder.begin()->first.feldkennung.size();
    bool erste = true;
    for (const auto& f : felder) {
        if (!ziffernDerLaenge(f.first.feldkennung, laenge)) {
            s.zurueckAuf(anfang);
            erste = true;
            for (const auto* g : felderInAusgabeFolge(fall)) {
                char* p = s.platz(1 + feldHoechstens(*g));
                if (!erste) *p++ = ',';
                erste = false;
                s.weiter(feld(p, *g, false));
            }
            return;
        }
        char* p = s.platz(1 + feldHoechstens(f));
        if (!erste) *p++ = ',';
        erste = false;
        s.weiter(feld(p, f, true));
    }
}

}  // namespace

std::string ergebnisZeile(const FallErgebnis& e, long zeile) {
    std::string aus;
    ergebnisZeile(e, zeile, aus);
    return aus;
}

void ergebnisZeile(const FallErgebnis& e, long zeile, std::string& aus) {
    // About 20 bytes a field and 150 a report; the text grows when that is not enough.
    Schreiber s(aus, 256 + 24 * e.fall.felder().size() + 160 * e.meldungen.getMeldungen().size());

    char* p = s.platz(64 + 2 * kZahl);
    p = kopiere(p, "{\"zeile\":");
    p = zahl(p, zeile);
    p = kopiere(p, ",\"ergebnis\":");
    p = zahl(p, e.ergebnis);
    p = kopiere(p, ",\"meldungen\":[");
    s.weiter(p);
    bool erste = true;
    for (const vemo::Meldung& m : e.meldungen.getMeldungen()) {
        if (!erste) s.weiter(kopiere(s.platz(1), ","));
        erste = false;
        schreibeMeldung(s, m);
    }
    s.weiter(kopiere(s.platz(16), "],\"felder\":{"));
    schreibeFelder(s, e.fall);

    const vemo::Fallkennung& k = e.fall.getFallkennung();
    const std::string steuernummer = k.getSteuerNummer();
    p = s.platz(96 + hoechstens(steuernummer) + hoechstens(k.getIdNr1()) + hoechstens(k.getIdNr2()));
    p = kopiere(p, "},\"fallkennung\":{\"steuernummer\":");
    p = text(p, steuernummer);
    p = kopiere(p, ",\"idNr1\":");
    p = text(p, k.getIdNr1());
    p = kopiere(p, ",\"idNr2\":");
    p = text(p, k.getIdNr2());
    p = kopiere(p, "},\"konfiguration\":[");
    s.weiter(p);
    erste = true;
    for (const auto& w : e.konfiguration) {
        p = s.platz(64 + hoechstens(w.datei) + hoechstens(w.schluessel) + hoechstens(w.wert));
        if (!erste) *p++ = ',';
        erste = false;
        p = kopiere(p, "{\"datei\":");
        p = text(p, w.datei);
        p = kopiere(p, ",\"schluessel\":");
        p = text(p, w.schluessel);
        p = kopiere(p, ",\"wert\":");
        p = text(p, w.wert);
        *p++ = '}';
        s.weiter(p);
    }
    s.weiter(kopiere(s.platz(2), "]}"));
    s.fertig();
}

}  // namespace tarvix_core
