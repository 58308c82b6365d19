// The building blocks of every rule table: the years of a rule and a list of Feldkennungen. They
// need nothing of the host, so the rule catalogue of the checking core reads the same tables as
// the rules that evaluate them.
#pragma once

#include <climits>
#include <cstddef>

namespace tarvix {

// The assessment years for which the plug-in registers itself, the first and the last; the rules
// know no others.
constexpr int kErstesJahr = 1998;
constexpr int kLetztesJahr = 2009;

// The years of a rule, both ends included.
struct Jahre {
    int von;
    int bis;
    constexpr bool enthaelt(int jahr) const { return jahr >= von && jahr <= bis; }
};
constexpr int kOffen = INT_MAX;
constexpr Jahre kAlle{INT_MIN, INT_MAX};                              // "all": every year
constexpr Jahre ab(int jahr) { return {jahr, kOffen}; }               // "from 2005"
constexpr Jahre nur(int jahr) { return {jahr, jahr}; }                // "2004 only"
constexpr Jahre bis(int von, int bisJahr) { return {von, bisJahr}; }  // "2002 to 2005"

// A list of Feldkennungen as a rule table holds it.
struct Schluessel {
    const char* const* daten;
    std::size_t anzahl;

    template <std::size_t N>
    constexpr Schluessel(const char* const (&feld)[N]) : daten(feld), anzahl(N) {}  // NOLINT: implicit on purpose
    constexpr Schluessel(const char* const* d, std::size_t n) : daten(d), anzahl(n) {}
    constexpr const char* const* begin() const { return daten; }
    constexpr const char* const* end() const { return daten + anzahl; }
};

// A report that names no particular field carries this key text.
constexpr const char* kKeinFeld = "???????";

// The characters of a key up to its terminator.
constexpr std::size_t zeichenZahl(const char* k) {
    std::size_t n = 0;
    while (k[n] != '\0') ++n;
    return n;
}

// Every Feldkennung that a rule table hands to the rule notation has seven characters: the
// notation takes the seven without measuring the key (rule_notation.h). Each table asserts this
// of its keys where it is defined, so that a key of another length does not compile.
constexpr bool siebenZeichen(const char* k) { return zeichenZahl(k) == 7; }
constexpr bool siebenZeichen(Schluessel keys) {
    for (const char* k : keys)
        if (!siebenZeichen(k)) return false;
    return true;
}
static_assert(siebenZeichen(kKeinFeld));

// The test holds for every row of the table.
template <typename Zeile, std::size_t N, typename Test>
constexpr bool jedeZeile(const Zeile (&zeilen)[N], Test test) {
    for (const Zeile& z : zeilen)
        if (!test(z)) return false;
    return true;
}

}  // namespace tarvix
