// Text for the user on standard output and standard error: UTF-8 bytes, which a Windows console
// is given as UTF-16 so that umlauts show right there too.
#pragma once

#include <cstdio>
#include <string>

namespace vemo {

// Writes UTF-8 text to the stream. To a Windows console it goes through WriteConsoleW (the console
// would read the bytes in its own code page, which is rarely UTF-8); to a file or a pipe, and on
// Linux, byte for byte. False when not all of it was written.
bool schreibeUtf8(std::FILE* ziel, const std::string& text);

// UTF-8 as UTF-16; a byte that starts no well-formed sequence becomes U+FFFD, as Windows' own
// conversion makes it.
std::u16string utf8NachUtf16(const std::string& text);

}  // namespace vemo
