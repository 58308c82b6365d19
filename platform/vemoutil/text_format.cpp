// Text helpers of the utility library that bring field values into their canonical text forms,
// and the small string tools of the name abbreviation.
//
// The canonical forms are plain text rewrites: an amount is rounded on its decimal digits as
// written, never through binary floating point, so "2,675" becomes "2.68" and not "2.67".
#include <cstddef>
#include <cstring>

#include "host/vemoutil.h"
#include "platform/case/short_copy.h"

namespace vemo {

namespace {

bool istZiffer(char c) { return c >= '0' && c <= '9'; }

// The value without blanks at either end, as a range of the text: only the blank counts here,
// a tab or a line break keeps the value as it is. Empty when the text holds only blanks.
struct Bereich {
    const char* anfang;
    std::size_t laenge;
    char operator[](std::size_t i) const { return anfang[i]; }
};

Bereich ohneRandBlanks(const VemoString& text) {
    const char* anfang = text.data();
    const char* ende = anfang + text.size();
    while (anfang < ende && *anfang == ' ') ++anfang;
    if (anfang == ende) return Bereich{text.data(), 0};
    while (ende[-1] == ' ') --ende;
    return Bereich{anfang, static_cast<std::size_t>(ende - anfang)};
}

// Number of digits from position pos on.
std::size_t ziffernAb(const Bereich& t, std::size_t pos) {
    const char* p = t.anfang + pos;
    const char* const ende = t.anfang + t.laenge;
    const char* q = p;
    while (q < ende && istZiffer(*q)) ++q;
    return static_cast<std::size_t>(q - p);
}

}  // namespace

VemoString formatNumeric(const VemoString& text) {
    const Bereich t = ohneRandBlanks(text);
    const std::size_t start = t.laenge > 0 && t[0] == '-' ? 1 : 0;
    const std::size_t erste = ziffernAb(t, start);
    if (erste == 0) return kurzerText(text);
    if (start + erste == t.laenge) return kurzerText(t.anfang, t.laenge);
    // Thousands grouping: a first group of one to three digits, then groups of exactly three.
    if (erste > 3) return kurzerText(text);
    VemoString ergebnis(t.anfang, start + erste);
    std::size_t pos = start + erste;
    while (pos < t.laenge) {
        if (t[pos] != '.' || ziffernAb(t, pos + 1) != 3) return kurzerText(text);
        ergebnis.append(t.anfang + pos + 1, 3);
        pos += 4;
    }
    return ergebnis;
}

VemoString formatFloat(const VemoString& text) {
    const Bereich t = ohneRandBlanks(text);
    const bool negativ = t.laenge > 0 && t[0] == '-';
    const std::size_t start = negativ ? 1 : 0;
    const std::size_t ganzLaenge = ziffernAb(t, start);
    if (ganzLaenge == 0) return kurzerText(text);
    const std::size_t pos = start + ganzLaenge;
    const char* bruch = nullptr;
    std::size_t bruchLaenge = 0;
    if (pos < t.laenge) {
        if (t[pos] != ',' && t[pos] != '.') return kurzerText(text);
        bruchLaenge = ziffernAb(t, pos + 1);
        if (bruchLaenge == 0 || pos + 1 + bruchLaenge != t.laenge) return kurzerText(text);
        bruch = t.anfang + pos + 1;
    }
    // The integer digits as written, a point and the first two decimals (missing ones are 0),
    // rounded half away from zero on the third decimal; the sign stays as written, so "-0,001"
    // gives "-0.00". A carry out of the first digit puts a 1 before it. The text is laid out in a
    // buffer with one place free in front for that 1, and made a text once.
    const std::size_t laenge = start + ganzLaenge + 3;
    char kurz[64];
    VemoString lang;
    char* puffer = kurz;
    if (laenge + 1 > sizeof kurz) {
        lang.resize(laenge + 1);
        puffer = &lang[0];
    }
    char* const anfang = puffer + 1;
    char* p = anfang;
    if (negativ) *p++ = '-';
    kurzKopieren(p, t.anfang + start, ganzLaenge);
    p[ganzLaenge] = '.';
    p[ganzLaenge + 1] = bruchLaenge > 0 ? bruch[0] : '0';
    p[ganzLaenge + 2] = bruchLaenge > 1 ? bruch[1] : '0';
    if (bruchLaenge > 2 && bruch[2] >= '5') {
        std::size_t i = ganzLaenge + 3;
        while (i-- > 0) {
            if (i == ganzLaenge) continue;  // the point
            if (p[i] != '9') {
                ++p[i];
                return kurzerText(anfang, laenge);
            }
            p[i] = '0';
        }
        // Every digit was a 9: the 1 goes before the digits, after a sign.
        if (negativ) {
            puffer[0] = '-';
            puffer[1] = '1';
        } else {
            puffer[0] = '1';
        }
        return kurzerText(puffer, laenge + 1);
    }
    return kurzerText(anfang, laenge);
}

VemoString trimLeadingZero(const VemoString& text) {
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (start >= text.size() || !istZiffer(text[start])) return kurzerText(text);
    std::size_t erste = start;
    while (erste + 1 < text.size() && text[erste] == '0' && istZiffer(text[erste + 1])) ++erste;
    if (erste == start) return kurzerText(text);
    // The digits from the first kept one on, taken at once; a minus goes over the last zero
    // dropped, which stands right before them.
    VemoString ergebnis = kurzerText(text.data() + erste - start, text.size() - erste + start);
    if (start == 1) ergebnis[0] = '-';
    return ergebnis;
}

VemoString removeSpecialChars(const VemoString& text, char zeichen) {
    VemoString ergebnis;
    ergebnis.reserve(text.size());
    for (char c : text)
        if (c != zeichen) ergebnis += c;
    return ergebnis;
}

VemoString replacePattern(const VemoString& text, const VemoString& muster, const VemoString& ersatz) {
    // An empty pattern occurs nowhere; it would otherwise match between every two characters.
    if (muster.empty()) return text;
    VemoString ergebnis;
    std::size_t pos = 0;
    for (std::size_t treffer; (treffer = text.find(muster, pos)) != VemoString::npos; pos = treffer + muster.size())
        ergebnis.append(text, pos, treffer - pos).append(ersatz);
    return ergebnis.append(text, pos, VemoString::npos);
}

VemoString reverse(const VemoString& text) { return VemoString(text.rbegin(), text.rend()); }

VemoString formatRight(const VemoString& text, int breite, char fuellZeichen) {
    if (breite < 0 || text.size() >= static_cast<std::size_t>(breite)) return text;
    return VemoString(static_cast<std::size_t>(breite) - text.size(), fuellZeichen) + text;
}

}  // namespace vemo
