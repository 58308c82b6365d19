// The result document of --format json made from its compact text: that text is written straight
// from the check, some ten times faster than building the document's tree and dumping it, and
// holds the same document byte for byte, only without indentation.
#include "core/document_indent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TARVIX_EINRUECKEN_SSE2 1
#endif

namespace tarvix_core {

namespace {

// The compact text is read in blocks of this many bytes: for each block one mask each of its
// quotes, backslashes and structure bytes, so the bytes between two structure bytes (a key, a
// string, a number) are copied as one run.
constexpr std::size_t kBlock = 32;
using Maske = std::uint32_t;

// A line end and the indentation of the levels a result document has (it has five), ready to be
// copied whole; deeper levels get theirs in several pieces.
constexpr std::size_t kBereit = 32;
struct Einzug {
    char text[1 + 2 * kBereit];
    constexpr Einzug() : text() {
        text[0] = '\n';
        for (std::size_t i = 1; i < sizeof text; ++i) text[i] = ' ';
    }
};
constexpr Einzug kEinzug;

struct Masken {
    Maske anfuehrung;  // '"'
    Maske rueckstrich;  // '\\'
    Maske struktur;  // '{', '}', '[', ']', ',', ':'
};

#ifdef TARVIX_EINRUECKEN_SSE2
Masken maskenVon(const char* p) {
    Masken m;
    Maske teil[3][2];
    for (int h = 0; h < 2; ++h) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * h));
        // '{' and '[' differ only in the bit 0x20, as do '}' and ']'.
        const __m128i klein = _mm_or_si128(b, _mm_set1_epi8(0x20));
        const __m128i s = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(klein, _mm_set1_epi8('{')), _mm_cmpeq_epi8(klein, _mm_set1_epi8('}'))),
            _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(',')), _mm_cmpeq_epi8(b, _mm_set1_epi8(':'))));
        teil[0][h] = static_cast<Maske>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8('"'))));
        teil[1][h] = static_cast<Maske>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8('\\'))));
        teil[2][h] = static_cast<Maske>(_mm_movemask_epi8(s));
    }
    m.anfuehrung = teil[0][0] | teil[0][1] << 16;
    m.rueckstrich = teil[1][0] | teil[1][1] << 16;
    m.struktur = teil[2][0] | teil[2][1] << 16;
    return m;
}
#else
// What each byte is: 1 a quote, 2 a backslash, 4 structure.
struct Arten {
    unsigned char art[256];
    constexpr Arten() : art() {
        art[static_cast<unsigned char>('"')] = 1;
        art[static_cast<unsigned char>('\\')] = 2;
        for (const char c : {'{', '[', '}', ']', ',', ':'}) art[static_cast<unsigned char>(c)] = 4;
    }
};
constexpr Arten kArten;

Masken maskenVon(const char* p) {
    Masken m{0, 0, 0};
    for (std::size_t i = 0; i < kBlock; ++i) {
        const unsigned a = kArten.art[static_cast<unsigned char>(p[i])];
        m.anfuehrung |= static_cast<Maske>(a & 1) << i;
        m.rueckstrich |= static_cast<Maske>((a >> 1) & 1) << i;
        m.struktur |= static_cast<Maske>((a >> 2) & 1) << i;
    }
    return m;
}
#endif

unsigned niedrigstesBit(Maske m) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<unsigned>(__builtin_ctz(m));
#else
    unsigned i = 0;
    while ((m & 1) == 0) {
        m >>= 1;
        ++i;
    }
    return i;
#endif
}

// Bit i set when an odd number of quotes stands at or before i: the block's bytes inside strings,
// each opening quote with them, each closing quote not.
Maske praefixXor(Maske m) {
    m ^= m << 1;
    m ^= m << 2;
    m ^= m << 4;
    m ^= m << 8;
    m ^= m << 16;
    return m;
}

// The most one structure byte writes in one piece: a byte, the ready indentation (copied whole),
// a byte.
constexpr std::size_t kNachStueck = 2 + sizeof kEinzug.text;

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
    // n bytes from p, of which lesbar may be read: a piece of up to 32 or 64 bytes, the most
    // common, is copied as 32 or 64 bytes at once, without a call. Room is made for the structure
    // byte that follows the piece as well: what neueZeile, zwei or zeichen write after it.
    void schreibe(const char* p, std::size_t n, std::ptrdiff_t lesbar) {
        platz(n + 64 + kNachStueck);
        if (n <= 32 && lesbar >= 32)
            std::memcpy(o_, p, 32);
        else if (n <= 64 && lesbar >= 64)
            std::memcpy(o_, p, 64);
        else
            std::memcpy(o_, p, n);
        o_ += n;
    }
    // A line end and the indentation of level tiefe, after the byte vorher (when it is not 0).
    // The ready indentation is copied in pieces of a fixed length, which need no call. Room for
    // the first piece was made by the schreibe before.
    void neueZeile(char vorher, std::size_t tiefe) {
        *o_ = vorher;
        o_ += vorher != 0;
        if (tiefe <= 7) {
            std::memcpy(o_, kEinzug.text, 16);
            o_ += 1 + 2 * tiefe;
            return;
        }
        std::size_t t = std::min(tiefe, kBereit);
        std::memcpy(o_, kEinzug.text, sizeof kEinzug.text);
        o_ += 1 + 2 * t;
        for (tiefe -= t; tiefe > 0; tiefe -= t) {
            t = std::min(tiefe, kBereit);
            platz(sizeof kEinzug.text);
            std::memcpy(o_, kEinzug.text + 1, sizeof kEinzug.text - 1);
            o_ += 2 * t;
        }
    }
    void zwei(char a, char b) {
        o_[0] = a;
        o_[1] = b;
        o_ += 2;
    }
    void zeichen(char c) {
        *o_++ = c;
    }
    void schliesse() { aus_.resize(static_cast<std::size_t>(o_ - aus_.data())); }

private:
    std::string& aus_;
    char* o_;
    char* ende_;
};

}  // namespace

void ruecke(std::string_view kompakt, std::string& aus) {
    Ausgabe o(aus, kompakt.size() * 2 + 64);
    const char* const anfang = kompakt.data();
    const char* const ende = anfang + kompakt.size();
    // The last block is read from a copy padded with zero bytes, which are no structure.
    char rest[kBlock];
    const char* lauf = anfang;  // where the run not yet written begins
    std::size_t tiefe = 0;
    Maske imText = 0;  // all ones when the previous block ended inside a string
    bool maskiert = false;  // the previous block ended in an escaping backslash
    const char* uebersprungen = nullptr;  // the closing byte of an empty container, written already
    for (const char* block = anfang; block < ende; block += kBlock) {
        const char* quelle = block;
        if (static_cast<std::size_t>(ende - block) < kBlock) {
            std::memset(rest, 0, sizeof rest);
            std::memcpy(rest, block, static_cast<std::size_t>(ende - block));
            quelle = rest;
        }
        Masken m = maskenVon(quelle);
        // The bytes escaped by a backslash: rare in a result document, so found one by one.
        Maske entwertet = maskiert ? 1u : 0u;
        maskiert = false;
        for (Maske b = m.rueckstrich & ~entwertet; b != 0;) {
            const unsigned i = niedrigstesBit(b);
            b &= b - 1;
            if (i + 1 == kBlock) {
                maskiert = true;
            } else {
                entwertet |= Maske{1} << (i + 1);
                b &= ~(Maske{1} << (i + 1));
            }
        }
        const Maske innen = praefixXor(m.anfuehrung & ~entwertet) ^ imText;
        imText = static_cast<Maske>(0) - (innen >> (kBlock - 1));
        for (Maske s = m.struktur & ~innen; s != 0; s &= s - 1) {
            const char* const p = block + niedrigstesBit(s);
            if (p == uebersprungen) continue;
            o.schreibe(lauf, static_cast<std::size_t>(p - lauf), ende - lauf);
            lauf = p + 1;
            const char c = *p;
            switch (c) {
                case '{':
                case '[':
                    if (p + 1 < ende && p[1] == (c == '{' ? '}' : ']')) {
                        o.zwei(c, p[1]);
                        uebersprungen = p + 1;
                        lauf = p + 2;
                    } else {
                        o.neueZeile(c, ++tiefe);
                    }
                    break;
                case '}':
                case ']':
                    o.neueZeile(0, tiefe > 0 ? --tiefe : 0);
                    o.zeichen(c);
                    break;
                case ',': o.neueZeile(',', tiefe); break;
                default: o.zwei(':', ' ');
            }
        }
    }
    o.schreibe(lauf, static_cast<std::size_t>(ende - lauf), 0);
    o.schliesse();
}

}  // namespace tarvix_core
