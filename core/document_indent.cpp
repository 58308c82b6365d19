// The result document of --format json made from its compact text: that text is written straight
// from the check, some ten times faster than building the document's tree and dumping it, and
// holds the same document byte for byte, only without indentation.
#include "core/document_indent.h"

#include <algorithm>
#include <cstring>

namespace tarvix_core {

namespace {

// A line end and the indentation of the levels a result document has (it has five), ready to be
// copied whole; deeper levels get theirs in several pieces.
constexpr std::size_t kBereit = 32;
// What each byte of the compact text is outside a string: 0 kept as it is, else itself.
struct Tafeln {
    char einzug[1 + 2 * kBereit];
    unsigned char art[256];
    constexpr Tafeln() : einzug(), art() {
        einzug[0] = '\n';
        for (std::size_t i = 1; i < sizeof einzug; ++i) einzug[i] = ' ';
        for (const char c : {'"', '{', '[', '}', ']', ',', ':'}) art[static_cast<unsigned char>(c)] = 1;
    }
};
constexpr Tafeln kTafeln;

// The output written through a pointer into aus, grown when a piece would not fit.
class Ausgabe {
public:
    Ausgabe(std::string& aus, std::size_t erwartet) : aus_(aus) {
        aus_.resize(erwartet);
        o_ = aus_.data();
        ende_ = o_ + aus_.size();
    }
    void platz(std::size_t n) {
        if (static_cast<std::size_t>(ende_ - o_) >= n) return;
        const std::size_t belegt = static_cast<std::size_t>(o_ - aus_.data());
        aus_.resize(std::max(2 * aus_.size(), belegt + n));
        o_ = aus_.data() + belegt;
        ende_ = aus_.data() + aus_.size();
    }
    // n bytes from p, of which at least 16 may be read: a short piece, the most common, is
    // copied as 16 bytes at once, without a call.
    void schreibe(const char* p, std::size_t n, bool sechzehn = false) {
        platz(n + 16);
        if (sechzehn && n <= 16)
            std::memcpy(o_, p, 16);
        else
            std::memcpy(o_, p, n);
        o_ += n;
    }
    void zeichen(char c) {
        platz(1);
        *o_++ = c;
    }
    void neueZeile(std::size_t tiefe) {
        std::size_t t = std::min(tiefe, kBereit);
        schreibe(kTafeln.einzug, 1 + 2 * t);
        for (tiefe -= t; tiefe > 0; tiefe -= t) {
            t = std::min(tiefe, kBereit);
            schreibe(kTafeln.einzug + 1, 2 * t);
        }
    }
    void schliesse() { aus_.resize(static_cast<std::size_t>(o_ - aus_.data())); }

private:
    std::string& aus_;
    char* o_;
    char* ende_;
};

// The end of the string whose opening quote is at p: past its closing quote, or ende when it
// has none.
const char* stringEnde(const char* p, const char* ende) {
    for (const char* von = p + 1;;) {
        const char* q = static_cast<const char*>(std::memchr(von, '"', static_cast<std::size_t>(ende - von)));
        if (q == nullptr) return ende;
        // A quote after an odd number of backslashes is escaped.
        const char* b = q;
        while (b > p + 1 && b[-1] == '\\') --b;
        if ((q - b) % 2 == 0) return q + 1;
        von = q + 1;
    }
}

}  // namespace

void ruecke(std::string_view kompakt, std::string& aus) {
    Ausgabe o(aus, kompakt.size() * 2 + 64);
    const char* p = kompakt.data();
    const char* const ende = p + kompakt.size();
    std::size_t tiefe = 0;
    while (p < ende) {
        const char c = *p;
        if (kTafeln.art[static_cast<unsigned char>(c)] == 0) {
            // Numbers and literals, as they are.
            const char* q = p + 1;
            while (q < ende && kTafeln.art[static_cast<unsigned char>(*q)] == 0) ++q;
            o.schreibe(p, static_cast<std::size_t>(q - p), ende - p >= 16);
            p = q;
            continue;
        }
        switch (c) {
            case '"': {
                // A string as it stands, its escapes included: none of its bytes is structure.
                const char* q = stringEnde(p, ende);
                o.schreibe(p, static_cast<std::size_t>(q - p), ende - p >= 16);
                p = q;
                continue;
            }
            case '{':
            case '[':
                if (p + 1 < ende && p[1] == (c == '{' ? '}' : ']')) {
                    o.schreibe(p, 2);
                    ++p;
                } else {
                    o.zeichen(c);
                    o.neueZeile(++tiefe);
                }
                break;
            case '}':
            case ']':
                o.neueZeile(tiefe > 0 ? --tiefe : 0);
                o.zeichen(c);
                break;
            case ',':
                o.zeichen(',');
                o.neueZeile(tiefe);
                break;
            default: o.schreibe(": ", 2);
        }
        ++p;
    }
    o.schliesse();
}

}  // namespace tarvix_core
