// Short texts copied without a call into the C library: the values of a return are mostly a few
// bytes long (markers, amounts, codes), and a call costs more than the copy itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vemo {

// n bytes from quelle to ziel (not overlapping): up to sixteen as two pieces of four or eight
// that overlap in the middle, a longer text through memcpy.
inline void kurzKopieren(char* ziel, const char* quelle, std::size_t n) {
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

}  // namespace vemo
