// Reading one of the platform's data files whole, and walking its lines.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace vemo {

// The file's bytes in inhalt; false when it cannot be opened or read. A few system calls for a
// whole table, and no stream object: the platform's C++ streams stay unused at start.
bool liesDatenDatei(const std::string& pfad, std::string& inhalt);

// True when the file can be opened for reading.
bool datenDateiDa(const std::string& pfad);

// The number of line breaks in the text, an upper bound of a table's rows (for reserving their
// room): found by memchr, where std::count tests the bytes one at a time.
inline std::size_t zeilenUmbrueche(std::string_view text) {
    std::size_t n = 0;
    for (const char *p = text.data(), *ende = p + text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(ende - p)))) != nullptr; ++p)
        ++n;
    return n;
}

// Calls f(zeile) for every line of the text as std::getline gives it, without the line break; a
// "\r" before it goes too.
template <class F>
void fuerJedeZeile(std::string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t ende = text.find('\n');
        std::string_view zeile = text.substr(0, ende);
        if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
        f(zeile);
        if (ende == std::string_view::npos) break;
        text.remove_prefix(ende + 1);
    }
}

}  // namespace vemo
