// Writing UTF-8 text to a stream, and to a Windows console as UTF-16.
#include "platform/vemoutil/console_output.h"

#include <algorithm>
#include <cstdint>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

namespace vemo {

std::u16string utf8NachUtf16(const std::string& text) {
    std::u16string aus;
    aus.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The length of the sequence and the smallest code point it may stand for (shorter forms
        // and surrogates are not UTF-8).
        int laenge = 0;
        char32_t cp = 0, kleinster = 0;
        if (b < 0x80) {
            laenge = 1;
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            laenge = 2;
            cp = b & 0x1F;
            kleinster = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            laenge = 3;
            cp = b & 0x0F;
            kleinster = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            laenge = 4;
            cp = b & 0x07;
            kleinster = 0x10000;
        }
        int k = 1;
        while (laenge > 0 && k < laenge && i + k < n && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            ++k;
        }
        if (laenge == 0 || k < laenge || cp < kleinster || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            aus += u'\uFFFD';
            i += 1;
            continue;
        }
        i += static_cast<std::size_t>(laenge);
        if (cp < 0x10000) {
            aus += static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            aus += static_cast<char16_t>(0xD800 + (cp >> 10));
            aus += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    return aus;
}

namespace {

#if defined(_WIN32)
// The console behind the stream, or null for a file, a pipe or the NUL device.
HANDLE konsoleVon(std::FILE* ziel) {
    const intptr_t h = ::_get_osfhandle(::_fileno(ziel));
    if (h == -1 || h == -2) return nullptr;
    DWORD modus = 0;
    return ::GetConsoleMode(reinterpret_cast<HANDLE>(h), &modus) ? reinterpret_cast<HANDLE>(h) : nullptr;
}

bool anKonsole(HANDLE konsole, const std::u16string& text) {
    // Older consoles refuse a single write of more than about 64 KiB.
    constexpr std::size_t kStueck = 8192;
    for (std::size_t p = 0; p < text.size();) {
        std::size_t n = std::min(kStueck, text.size() - p);
        // A surrogate pair stays in one piece.
        if (n < text.size() - p && text[p + n - 1] >= 0xD800 && text[p + n - 1] <= 0xDBFF) --n;
        DWORD geschrieben = 0;
        if (!::WriteConsoleW(konsole, text.data() + p, static_cast<DWORD>(n), &geschrieben, nullptr) ||
            geschrieben == 0)
            return false;
        p += geschrieben;
    }
    return true;
}
#endif

}  // namespace

bool schreibeUtf8(std::FILE* ziel, const std::string& text) {
#if defined(_WIN32)
    if (const HANDLE konsole = konsoleVon(ziel)) {
        // What the stream holds still goes first.
        if (std::fflush(ziel) != 0) return false;
        return anKonsole(konsole, utf8NachUtf16(text));
    }
#endif
    return std::fwrite(text.data(), 1, text.size(), ziel) == text.size();
}

}  // namespace vemo
