// The result document of --format json made from its compact text: that text is written straight
// from the check, some ten times faster than building the document's tree and dumping it, and
// holds the same document byte for byte, only without indentation.
#include "core/document_indent.h"

#include <algorithm>

namespace tarvix_core {

namespace {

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

void neueZeile(std::string& aus, std::size_t tiefe) {
    std::size_t t = std::min(tiefe, kBereit);
    aus.append(kEinzug.text, 1 + 2 * t);
    for (tiefe -= t; tiefe > 0; tiefe -= t) {
        t = std::min(tiefe, kBereit);
        aus.append(kEinzug.text + 1, 2 * t);
    }
}

}  // namespace

void ruecke(std::string_view kompakt, std::string& aus) {
    aus.clear();
    aus.reserve(kompakt.size() * 2);
    const char* p = kompakt.data();
    const char* const ende = p + kompakt.size();
    // Bytes that stay as they are (strings, numbers, literals) are copied a run at a time, up to
    // the next byte of structure.
    const char* lauf = p;
    std::size_t tiefe = 0;
    while (p < ende) {
        const char c = *p;
        if (c == '"') {
            // A string as it stands, its escapes included: none of its bytes is structure.
            for (++p; p < ende && *p != '"';) p += *p == '\\' && ende - p > 1 ? 2 : 1;
            if (p < ende) ++p;
            continue;
        }
        if (c != '{' && c != '[' && c != '}' && c != ']' && c != ',' && c != ':') {
            ++p;
            continue;
        }
        aus.append(lauf, static_cast<std::size_t>(p - lauf));
        switch (c) {
            case '{':
            case '[':
                if (p + 1 < ende && p[1] == (c == '{' ? '}' : ']')) {
                    aus.append(p, 2);
                    ++p;
                } else {
                    aus += c;
                    neueZeile(aus, ++tiefe);
                }
                break;
            case '}':
            case ']':
                neueZeile(aus, tiefe > 0 ? --tiefe : 0);
                aus += c;
                break;
            case ',':
                aus += ',';
                neueZeile(aus, tiefe);
                break;
            default: aus.append(": ", 2);
        }
        lauf = ++p;
    }
    aus.append(lauf, static_cast<std::size_t>(ende - lauf));
}

}  // namespace tarvix_core
