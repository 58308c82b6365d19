/*
 * Converts texts between UTF-8 and ISO 8859-1 and makes them fit for messages and JSON strings.
 * UTF-8 is read through one strict decoder, which yields a code point and advances the index, and
 * written through one encoder. The conversion to ISO 8859-1 gives up at the first fault, while the
 * message form replaces bad bytes and goes on. No state is kept between calls.
 */
#include "core/text_encoding.h"

#include <cstdio>
#include <cstring>

namespace tarvix_core {

namespace {

// Decodes one UTF-8 sequence at i; false for a malformed one (overlong, surrogate, beyond U+10FFFF,
// cut short). The JSON reader only hands over valid UTF-8, but messages may quote raw bytes.
bool naechsterCodepunkt(const std::string& s, std::size_t& i, unsigned long& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t laenge = 0;
    unsigned long minimum = 0;
    if (c < 0x80) {
        cp = c;
        ++i;
        return true;
    } else if ((c & 0xE0) == 0xC0) {
        // minimum exposes overlong forms: C0 AF decodes to 0x2F, which is below 0x80 and so is
        // refused after the loop.
        laenge = 2, cp = c & 0x1Fu, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        laenge = 3, cp = c & 0x0Fu, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        laenge = 4, cp = c & 0x07u, minimum = 0x10000;
    } else {
        return false;
    }
    if (i + laenge > s.size()) return false;
    for (std::size_t k = 1; k < laenge; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b(i + k) & 0x3Fu);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // i moves only on success. After a failure it still points at the first byte of the bad
    // sequence, and the caller decides how to go on.
    i += laenge;
    return true;
}

void haengeUtf8An(std::string& aus, unsigned long cp) {
    if (cp < 0x80) {
        aus += static_cast<char>(cp);
    } else if (cp < 0x800) {
        aus += static_cast<char>(0xC0 | (cp >> 6));
        aus += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        aus += static_cast<char>(0xE0 | (cp >> 12));
        aus += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        aus += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        aus += static_cast<char>(0xF0 | (cp >> 18));
        aus += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        aus += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        aus += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::optional<std::string> utf8NachLatin1(const std::string& utf8, KodierungsFehler& fehler) {
    std::string aus;
    aus.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned long cp = 0;
        if (!naechsterCodepunkt(utf8, i, cp)) {
            // A failed decode can leave a partial value in cp, so a fixed code point is reported
            // instead.
            fehler.codepunkt = 0xFFFD;
            return std::nullopt;
        }
        if (cp == 0 || cp > 0xFF) {
            fehler.codepunkt = cp;
            return std::nullopt;
        }
        aus += static_cast<char>(static_cast<unsigned char>(cp));
    }
    return aus;
}

std::string latin1NachUtf8(const std::string& latin1) {
    std::string aus;
    aus.reserve(latin1.size() + latin1.size() / 8);
    // The cast must come before the widening: where char is signed, 0xFC would otherwise become a
    // huge code point instead of U+00FC.
    for (const char c : latin1) haengeUtf8An(aus, static_cast<unsigned char>(c));
    return aus;
}

std::string fuerMeldung(const std::string& text, std::size_t hoechstens) {
    std::string aus;
    std::size_t zeichen = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Tested only while input remains, so a text of exactly hoechstens characters gets no
        // dots. An escape such as \x1B counts as one character, so the result can be longer than
        // the limit.
        if (zeichen == hoechstens) {
            aus += "...";
            break;
        }
        unsigned long cp = 0;
        if (!naechsterCodepunkt(text, i, cp)) {
            // Skipping a single byte guarantees progress and resumes at the next possible start; a
            // cut-off E2 82 therefore gives two U+FFFD.
            cp = 0xFFFD;
            ++i;
        }
        if (cp == '\n') {
            aus += "\\n";
        } else if (cp == '\t') {
            aus += "\\t";
        } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
            char puffer[8];
            std::snprintf(puffer, sizeof puffer, "\\x%02lX", cp);
            aus += puffer;
        } else {
            haengeUtf8An(aus, cp);
        }
        ++zeichen;
    }
    return aus;
}

std::string codepunktText(unsigned long codepunkt) {
    char puffer[16];
    std::snprintf(puffer, sizeof puffer, "U+%04lX", codepunkt);
    return puffer;
}

char* jsonMaskiert(char* p, unsigned char c) {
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

}  // namespace tarvix_core
