// The building blocks of every rule table: the years of a rule and a list of Feldkennungen. They
// need nothing of the host, so the rule catalogue of the checking core reads the same tables as
// the rules that evaluate them.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

    constexpr Schluessel() : daten(nullptr), anzahl(0) {}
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

// Every end of a rule's years is open or one of the plug-in's years. A year before the first
// therefore stands for all years before it, and a year after the last for all after it: with the
// plug-in's own years that makes fourteen classes of years, and in each the same rows of a table
// hold.
constexpr int kJahresKlassen = kLetztesJahr - kErstesJahr + 3;
constexpr int jahresKlasse(int jahr) {
    if (jahr < kErstesJahr) return 0;
    if (jahr > kLetztesJahr) return kJahresKlassen - 1;
    return jahr - kErstesJahr + 1;
}
constexpr bool endenImBereich(Jahre jahre) {
    const auto imBereich = [](int j) { return j >= kErstesJahr && j <= kLetztesJahr; };
    return (jahre.von == INT_MIN || imBereich(jahre.von)) && (jahre.bis == kOffen || imBereich(jahre.bis));
}

// The rows of a table that hold in each class of years, as the numbers of the rows in the
// table's order, worked out when the plug-in is built: a validation visits only the rows of its
// year.
template <std::size_t N>
struct ZeilenJeJahr {
    static_assert(N <= 255, "a row's number fits a byte");
    uint8_t anzahl[kJahresKlassen];
    uint8_t zeilen[kJahresKlassen][N];
};

template <typename Zeile, std::size_t N>
constexpr ZeilenJeJahr<N> zeilenJeJahr(const Zeile (&zeilen)[N]) {
    ZeilenJeJahr<N> z{};
    for (int klasse = 0; klasse < kJahresKlassen; ++klasse) {
        const int jahr = kErstesJahr - 1 + klasse;  // 1997, 1998 to 2009, 2010
        for (std::size_t i = 0; i < N; ++i)
            if (zeilen[i].jahre.enthaelt(jahr)) z.zeilen[klasse][z.anzahl[klasse]++] = static_cast<uint8_t>(i);
    }
    return z;
}

// The rows of a table that hold in one class of years, in the table's order.
template <typename Zeile>
class ZeilenImJahr {
public:
    class Iterator {
    public:
        constexpr Iterator(const Zeile* zeilen, const uint8_t* nummer) : zeilen_(zeilen), nummer_(nummer) {}
        constexpr const Zeile& operator*() const { return zeilen_[*nummer_]; }
        constexpr Iterator& operator++() {
            ++nummer_;
            return *this;
        }
        constexpr bool operator!=(const Iterator& other) const { return nummer_ != other.nummer_; }

    private:
        const Zeile* zeilen_;
        const uint8_t* nummer_;
    };

    constexpr ZeilenImJahr(const Zeile* zeilen, const uint8_t* nummern, std::size_t anzahl)
        : zeilen_(zeilen), nummern_(nummern), anzahl_(anzahl) {}
    constexpr Iterator begin() const { return Iterator(zeilen_, nummern_); }
    constexpr Iterator end() const { return Iterator(zeilen_, nummern_ + anzahl_); }

private:
    const Zeile* zeilen_;
    const uint8_t* nummern_;
    std::size_t anzahl_;
};

// The test holds for every row of the table.
template <typename Zeile, std::size_t N, typename Test>
constexpr bool jedeZeile(const Zeile (&zeilen)[N], Test test) {
    for (const Zeile& z : zeilen)
        if (!test(z)) return false;
    return true;
}

// The rows of each class of years of a table; each table's years are checked against the classes
// when the plug-in is built.
template <const auto& zeilen>
inline constexpr auto kZeilenJeJahr = zeilenJeJahr(zeilen);

// The rows of the table that hold in the class of years.
template <const auto& zeilen>
constexpr auto zeilenImJahr(int klasse) {
    static_assert(jedeZeile(zeilen, [](const auto& z) { return endenImBereich(z.jahre); }),
                  "every end of a rule's years is open or one of the plug-in's years");
    using Zeile = std::remove_cv_t<std::remove_reference_t<decltype(zeilen[0])>>;
    return ZeilenImJahr<Zeile>(zeilen, kZeilenJeJahr<zeilen>.zeilen[klasse], kZeilenJeJahr<zeilen>.anzahl[klasse]);
}

}  // namespace tarvix
