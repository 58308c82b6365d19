// Conversion between the UTF-8 of JSON and the ISO 8859-1 bytes the host's texts are made of.
#pragma once

#include <optional>
#include <string>

namespace tarvix_core {

// Why a UTF-8 text could not become ISO 8859-1: the first code point that has no byte there.
struct KodierungsFehler {
    unsigned long codepunkt;  // 0 for U+0000, which would end a C text early
};

// ISO 8859-1 bytes of valid UTF-8 text; on failure nothing is returned and the fault is stored.
// U+0000 is refused as well: the plug-in reads header values as zero-terminated texts.
std::optional<std::string> utf8NachLatin1(const std::string& utf8, KodierungsFehler& fehler);

// Every byte is one code point of ISO 8859-1, so this never fails.
std::string latin1NachUtf8(const std::string& latin1);

// A text fit for one line of a message: invalid UTF-8 bytes become U+FFFD, control characters
// are written as \n, \t or \xNN, and the whole is cut after a sensible length.
std::string fuerMeldung(const std::string& text, std::size_t hoechstens = 80);

// Writes at p the escape of c (a quote, a backslash or a control character) in a JSON string, as
// the JSON library and Python's json.dumps write it: \" \\ \b \f \n \r \t, else \u00XX. At most six
// bytes; returns the end.
char* jsonMaskiert(char* p, unsigned char c);

// "U+20AC" and similar, for messages.
std::string codepunktText(unsigned long codepunkt);

}  // namespace tarvix_core
