// Short texts copied without a call into the C library: the values of a return are mostly a few
// bytes long (markers, amounts, codes), and a call costs more than the copy itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/vemo_string.h"

namespace vemo {

// A text of the n bytes at p. A text of up to fifteen bytes lies in the text object itself, and
// for each such length the copy is written out with that length known, so that it needs no call
// into the C library (values, keys and amounts are a few bytes long and copied all the time).
// The text's own operations are put into it whole, wherever the compiler places the function
// itself: with many callers it would otherwise call them, and with them the C library's copy.
[[gnu::flatten]] inline VemoString kurzerText(const char* p, std::size_t n) {
    switch (n) {
        case 0: return VemoString();
        case 1: return VemoString(p, 1);
        case 2: return VemoString(p, 2);
        case 3: return VemoString(p, 3);
        case 4: return VemoString(p, 4);
        case 5: return VemoString(p, 5);
        case 6: return VemoString(p, 6);
        case 7: return VemoString(p, 7);
        case 8: return VemoString(p, 8);
        case 9: return VemoString(p, 9);
        case 10: return VemoString(p, 10);
        case 11: return VemoString(p, 11);
        case 12: return VemoString(p, 12);
        case 13: return VemoString(p, 13);
        case 14: return VemoString(p, 14);
        case 15: return VemoString(p, 15);
        default: return VemoString(p, n);
    }
}
inline VemoString kurzerText(const VemoString& text) { return kurzerText(text.data(), text.size()); }

// n bytes from quelle to ziel (not overlapping): up to sixteen as two pieces of four or eight
// that overlap in the middle, a longer text through memcpy. Always put into its caller: in a
// reader's inner loop a call would cost as much as the copy.
[[gnu::always_inline]] inline void kurzKopieren(char* ziel, const char* quelle, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, quelle, 8);
        std::memcpy(&b, quelle + n - 8, 8);
        std::memcpy(ziel, &a, 8);
        std::memcpy(ziel + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t a = 0, b = 0;
        std::memcpy(&a, quelle, 4);
        std::memcpy(&b, quelle + n - 4, 4);
        std::memcpy(ziel, &a, 4);
        std::memcpy(ziel + n - 4, &b, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) ziel[i] = quelle[i];
    } else {
        std::memcpy(ziel, quelle, n);
    }
}

// Whether the n bytes at a and at b are the same, compared in words of eight (the last one
// overlapping the one before) or, below eight bytes, in two overlapping words of four: keys and
// file names of the configuration and the texts of reports are compared all the time, and most
// are shorter than the C library's call.
inline bool gleicheBytes(const char* a, const char* b, std::size_t n) {
    const auto wort8 = [](const char* p) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, 8);
        return w;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (wort8(a + i) != wort8(b + i)) return false;
        return wort8(a + n - 8) == wort8(b + n - 8);
    }
    if (n >= 4) {
        std::uint32_t a1 = 0, a2 = 0, b1 = 0, b2 = 0;
        std::memcpy(&a1, a, 4);
        std::memcpy(&a2, a + n - 4, 4);
        std::memcpy(&b1, b, 4);
        std::memcpy(&b2, b + n - 4, 4);
        return a1 == b1 && a2 == b2;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
inline bool gleicherText(const VemoString& a, const VemoString& b) {
    return a.size() == b.size() && gleicheBytes(a.data(), b.data(), a.size());
}

// A text of at most sixteen bytes as two words, read as kurzKopieren copies it: two pieces of eight
// or of four that overlap in the middle, or (below four bytes) its first, middle and last byte.
// What the text does not fill holds the plain letter 'A', so that a test of every byte of the two
// words sees only the text's own bytes besides it.
inline void kurzAlsWorte(const char* s, std::size_t n, std::uint64_t& vorn, std::uint64_t& hinten) {
    vorn = hinten = 0x4141414141414141ull;
    if (n >= 8) {
        std::memcpy(&vorn, s, 8);
        std::memcpy(&hinten, s + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t a = 0, b = 0;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        vorn = a | static_cast<std::uint64_t>(b) << 32;
    } else if (n > 0) {
        const auto b = [s](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(s[k])); };
        vorn = b(0) | b(n / 2) << 8 | b(n - 1) << 16 | 0x4141414141000000ull;
    }
}

}  // namespace vemo
