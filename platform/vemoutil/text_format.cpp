// Text helpers of the utility library that bring field values into their canonical text forms,
// and the small string tools of the name abbreviation.
//
// The canonical forms are plain text rewrites: an amount is rounded on its decimal digits as
// written, never through binary floating point, so "2,675" becomes "2.68" and not "2.67".
#include <cstddef>

#include "host/vemoutil.h"

namespace vemo {

namespace {

bool istZiffer(char c) { return c >= '0' && c <= '9'; }

// Only the blank counts here; a tab or a line break keeps the value as it is.
VemoString ohneRandBlanks(const VemoString& text) {
    const auto anfang = text.find_first_not_of(' ');
    if (anfang == VemoString::npos) return VemoString();
    const auto ende = text.find_last_not_of(' ');
    return text.substr(anfang, ende - anfang + 1);
}

// Number of digits from position pos on.
std::size_t ziffernAb(const VemoString& text, std::size_t pos) {
    std::size_t n = 0;
    while (pos + n < text.size() && istZiffer(text[pos + n])) ++n;
    return n;
}

// Adds one to a run of decimal digits; a carry out of the first digit lengthens the run.
VemoString plusEins(VemoString ziffern) {
    for (std::size_t i = ziffern.size(); i-- > 0;) {
        if (ziffern[i] != '9') {
            ++ziffern[i];
            return ziffern;
        }
        ziffern[i] = '0';
    }
    return "1" + ziffern;
}

}  // namespace

VemoString formatNumeric(const VemoString& text) {
    const VemoString t = ohneRandBlanks(text);
    const std::size_t start = !t.empty() && t[0] == '-' ? 1 : 0;
    const std::size_t erste = ziffernAb(t, start);
    if (erste == 0) return text;
    if (start + erste == t.size()) return t;
    // Thousands grouping: a first group of one to three digits, then groups of exactly three.
    if (erste > 3) return text;
    VemoString ergebnis = t.substr(0, start + erste);
    std::size_t pos = start + erste;
    while (pos < t.size()) {
        if (t[pos] != '.' || ziffernAb(t, pos + 1) != 3) return text;
        ergebnis.append(t, pos + 1, 3);
        pos += 4;
    }
    return ergebnis;
}

VemoString formatFloat(const VemoString& text) {
    const VemoString t = ohneRandBlanks(text);
    const bool negativ = !t.empty() && t[0] == '-';
    const std::size_t start = negativ ? 1 : 0;
    const std::size_t ganzLaenge = ziffernAb(t, start);
    if (ganzLaenge == 0) return text;
    std::size_t pos = start + ganzLaenge;
    VemoString bruch;
    if (pos < t.size()) {
        if (t[pos] != ',' && t[pos] != '.') return text;
        const std::size_t bruchLaenge = ziffernAb(t, pos + 1);
        if (bruchLaenge == 0 || pos + 1 + bruchLaenge != t.size()) return text;
        bruch = t.substr(pos + 1, bruchLaenge);
    }
    // Integer and the first two decimals as one digit run, rounded half away from zero on the
    // third decimal; the sign stays as written, so "-0,001" gives "-0.00".
    VemoString ziffern = t.substr(start, ganzLaenge) + (bruch + "00").substr(0, 2);
    if (bruch.size() > 2 && bruch[2] >= '5') ziffern = plusEins(ziffern);
    const std::size_t ganz = ziffern.size() - 2;
    return (negativ ? "-" : "") + ziffern.substr(0, ganz) + "." + ziffern.substr(ganz);
}

VemoString trimLeadingZero(const VemoString& text) {
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (start >= text.size() || !istZiffer(text[start])) return text;
    std::size_t erste = start;
    while (erste + 1 < text.size() && text[erste] == '0' && istZiffer(text[erste + 1])) ++erste;
    return text.substr(0, start) + text.substr(erste);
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
