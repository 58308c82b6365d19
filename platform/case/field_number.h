// A Feldkennung of seven characters read as one word, and as the number of its seven digits.
#pragma once

#include <cstdint>
#include <cstring>

namespace vemo {
namespace feldnummer {

// The seven characters as one word, character i in byte i and the eighth byte zero. A key is
// mostly written just before it is looked up, and a copy of seven characters is written as two
// stores of four that overlap in the fourth character (0 to 3, then 3 to 6). A read that spans
// both of them cannot take its bytes from the stores still on their way and waits until they
// reach the cache, some twenty cycles. So the characters are read in pieces that each lie within
// one of those stores, or within one store of eight: 0 and 1, 2, and 3 to 6 (a read of eight
// could also pass the end of the text).
inline uint64_t siebenZeichen(const char* k) {
    uint16_t vorn = 0;
    uint32_t hinten = 0;
    std::memcpy(&vorn, k, 2);
#if defined(__GNUC__)
    // The compiler would otherwise join the reads of 0 and 1 and of 2 into one read of 0 to 3
    // (the fourth character is the same in both halves), the read that waits.
    __asm__("" : "+r"(vorn));
#endif
    std::memcpy(&hinten, k + 3, 4);
    const auto mitte = static_cast<unsigned char>(k[2]);
    return static_cast<uint64_t>(vorn) | static_cast<uint64_t>(mitte) << 16 | static_cast<uint64_t>(hinten) << 24;
}

// The seven characters of a text object of seven, as siebenZeichen gives them. Such a text keeps
// its terminator behind them, so the word is one read of eight bytes. The rule notation writes
// its keys as one word of eight, key and terminator, which this read takes straight from that
// write; a text written in other pieces costs the wait that siebenZeichen avoids.
inline uint64_t textWort(const char* siebenUndEnde) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t w = 0;
    std::memcpy(&w, siebenUndEnde, 8);
    return w;
#else
    return siebenZeichen(siebenUndEnde);
#endif
}

// A word of characters (character i in byte i) as a number that orders as the texts do: the first
// character in the highest byte. The text comparison compares bytes without sign, as this does.
inline uint64_t inTextFolge(uint64_t wort) { return __builtin_bswap64(wort); }

// True when all seven characters of the word are digits: each has the high half 3, and adding 6
// to its low half keeps that (a low half above 9 carries into the high half).
inline bool nurZiffern(uint64_t wort) {
    constexpr uint64_t kHoheHaelften = 0x00F0F0F0F0F0F0F0ull, kDreien = 0x0030303030303030ull,
                       kSechsen = 0x0006060606060606ull;
    return (wort & kHoheHaelften) == kDreien && ((wort + kSechsen) & kHoheHaelften) == kDreien;
}

// The number of the seven digits of a word of digits, read as the eight digits "0" and the seven:
// neighbours are added with their weights in pairs, then in fours, then the two fours, each step
// one multiplication.
inline uint32_t wert(uint64_t wort) {
    uint64_t w = ((wort << 8) | '0') - 0x3030303030303030ull;
    w = w * 10 + (w >> 8);
    constexpr uint64_t kMaske = 0x000000FF000000FFull;
    constexpr uint64_t kMal1 = 100 + (1000000ull << 32), kMal2 = 1 + (10000ull << 32);
    return static_cast<uint32_t>((((w & kMaske) * kMal1) + (((w >> 16) & kMaske) * kMal2)) >> 32);
}

}  // namespace feldnummer
}  // namespace vemo
