// Runs of up to eight decimal digits read as one word: whether they are digits, and their number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vemo {
namespace ziffernwort {

// Up to eight bytes of a text as one word, the first in the lowest byte and the rest zero: one or
// two reads of four or eight that overlap in the middle, below four byte by byte.
inline uint64_t bisAchtBytes(const char* s, std::size_t k) {
    uint64_t w = 0;
    if (k == 8) {
        std::memcpy(&w, s, 8);
    } else if (k >= 4) {
        uint32_t a = 0, b = 0;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + k - 4, 4);
        w = a | (static_cast<uint64_t>(b) >> (8 * (8 - k))) << 32;
    } else {
        for (std::size_t i = 0; i < k; ++i) w |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    }
    return w;
}

// Where the first byte of the word that is no digit stands (8 when all are digits). A byte is a
// digit when its high half is 3 and adding 6 keeps it so; a carry out of a byte that is no digit
// can change only the bytes after it.
inline unsigned ersteNichtZiffer(uint64_t w) {
    constexpr uint64_t kHoch = 0xF0F0F0F0F0F0F0F0ull, kDreien = 0x3030303030303030ull, kSechsen = 0x0606060606060606ull;
    const uint64_t anders = ((w & kHoch) ^ kDreien) | (((w + kSechsen) & kHoch) ^ kDreien);
    return anders == 0 ? 8u : static_cast<unsigned>(__builtin_ctzll(anders)) / 8;
}

// The number of the k digits (1 to 8) in the low bytes of the word: put before them as many "0"
// as make eight, then neighbours added with their weights in pairs, in fours and the two fours.
inline uint64_t ziffernWert(uint64_t w, std::size_t k) {
    const unsigned schieben = static_cast<unsigned>(8 * (8 - k));
    constexpr uint64_t kNullen = 0x3030303030303030ull;
    uint64_t v = schieben == 0 ? w : (w << schieben) | (kNullen >> (64 - schieben));
    v -= kNullen;
    v = v * 10 + (v >> 8);
    constexpr uint64_t kMaske = 0x000000FF000000FFull;
    constexpr uint64_t kMal1 = 100 + (1000000ull << 32), kMal2 = 1 + (10000ull << 32);
    return ((v & kMaske) * kMal1 + ((v >> 16) & kMaske) * kMal2) >> 32;
}

}  // namespace ziffernwort
}  // namespace vemo
