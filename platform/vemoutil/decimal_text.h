// The decimal text of a whole number, written from its last digit backwards into a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vemo {

// Room for the text of any 64-bit number with its sign.
constexpr std::size_t kDezimalRaum = 24;

// Writes the text so that it ends at the end of the buffer and returns where it starts. Numbers
// of up to ten digits (the error and rule numbers of every report) are written in 32 bits.
template <typename T>
char* dezimalText(T wert, char (&puffer)[kDezimalRaum]) {
    using U = std::make_unsigned_t<T>;
    char* p = puffer + kDezimalRaum;
    U rest = wert < 0 ? static_cast<U>(U{0} - static_cast<U>(wert)) : static_cast<U>(wert);
    while (rest > UINT32_MAX) {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    uint32_t klein = static_cast<uint32_t>(rest);
    do {
        *--p = static_cast<char>('0' + klein % 10);
        klein /= 10;
    } while (klein != 0);
    if (wert < 0) *--p = '-';
    return p;
}

}  // namespace vemo
