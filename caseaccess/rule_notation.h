// The rule notation in which every logical rule is written: set, unset, text, int, dec, any_set,
// none_set, all_set, ≈, year and report. A `Regelkontext` carries what the toolkit calls need
// beside the field key (identification buffer, period text), the assessment year and the shared
// logical error flag, so that a rule body reads as one line of its table.
//
// Field references and reports use index "01" and running number "00001".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "caseaccess/rule_rows.h"
#include "caseaccess/toolkit.h"

namespace tarvix {

// A Feldkennung of a rule table as the text the case's operations take. Every one has seven
// characters (each table asserts it of its keys, and B1 puts its keys together from a stem of
// five and two digits, rule_rows.h): it is copied into a text of seven characters kept for the
// purpose, so a read neither builds nor drops a text nor measures the key. The seven and the
// terminator behind them go over as one word of eight bytes (the terminator stays what it
// was), which is also how the case reads a key of seven. Each use of the text ends before the
// next begins (a read or a report takes it and is done with it), and a process runs one
// validation at a time.
extern VemoString tabellenKennungText;  // always seven characters long; written by tabellenKennung only
inline const VemoString& tabellenKennung(const char* k) {
    std::memcpy(&tabellenKennungText[0], k, 8);
    return tabellenKennungText;
}

class Regelkontext {
public:
    Regelkontext(const char* puffer, const VemoString& zeitraumText, int jahr, int& fehlerFlag)
        : puffer_(puffer), zeitraum_(zeitraumText), jahr_(jahr), klasse_(jahresKlasse(jahr)), flag_(fehlerFlag) {}

    int year() const { return jahr_; }
    bool gilt(Jahre jahre) const { return jahre.enthaelt(jahr_); }
    // The rows of a rule table that hold in the year, in the table's order.
    template <const auto& zeilen>
    auto imJahr() const {
        return zeilenImJahr<zeilen>(klasse_);
    }
    const char* puffer() const { return puffer_; }
    const VemoString& zeitraumText() const { return zeitraum_; }

    bool set(const char* k) const { return isSetNummern(kennung(k), 1, 1) == 1; }
    bool unset(const char* k) const { return !set(k); }
    VemoString text(const char* k) const { return getStringNummern(kennung(k), 1, 1); }
    int64_t integer(const char* k) const { return getInt64Nummern(kennung(k), 1, 1); }  // int(k)
    double dec(const char* k) const { return getDoubleNummern(kennung(k), 1, 1); }

    // Stops at the first set key.
    bool anySet(Schluessel keys) const {
        for (const char* k : keys)
            if (set(k)) return true;
        return false;
    }
    bool noneSet(Schluessel keys) const { return !anySet(keys); }
    // Stops at the first unset key.
    bool allSet(Schluessel keys) const {
        for (const char* k : keys)
            if (!set(k)) return false;
        return true;
    }
    bool anySet(std::initializer_list<const char*> keys) const { return anySet(liste(keys)); }
    bool noneSet(std::initializer_list<const char*> keys) const { return noneSet(liste(keys)); }
    bool allSet(std::initializer_list<const char*> keys) const { return allSet(liste(keys)); }
    static bool ungefaehr(double a, double b) { return approx(a, b); }  // a ≈ b

    // Sets the logical error flag to 1 (rules never clear it).
    void setzeFehler() { flag_ = 1; }
    // Sets the flag, then reports n on the key text "k1;k2;...".
    void report(int fehler, const VemoString& schluesselText) {
        setzeFehler();
        reportError(puffer_, zeitraum_, schluesselText, kIndex, kLfdNr, fehler, 0);
    }
    // A report on one key: its text is made like the key of a read, a short text on the stack.
    void report(int fehler, const char* schluessel) { report(fehler, kennung(schluessel)); }
    void report(int fehler, Schluessel keys) {
        VemoString& text = schluesselPuffer();
        text.clear();
        for (const char* k : keys) {
            if (!text.empty()) text += ';';
            text += k;
        }
        report(fehler, text);
    }
    void report(int fehler, std::initializer_list<const char*> keys) { report(fehler, liste(keys)); }
    // Sets the flag once and reports n on every set key of the list, in order.
    void reportGesetzte(int fehler, Schluessel keys) {
        setzeFehler();
        for (const char* k : keys)
            if (set(k)) report(fehler, k);
    }

    void reportGesetzte(int fehler, std::initializer_list<const char*> keys) { reportGesetzte(fehler, liste(keys)); }

    static const VemoString kIndex;  // "01"
    static const VemoString kLfdNr;  // "00001"

private:
    static const VemoString& kennung(const char* k) { return tabellenKennung(k); }
    // The key-list text of the report being made.
    static VemoString& schluesselPuffer();
    static Schluessel liste(std::initializer_list<const char*> keys) { return Schluessel(keys.begin(), keys.size()); }

    const char* puffer_;
    const VemoString& zeitraum_;
    int jahr_;
    int klasse_;  // the class of years of jahr_
    int& flag_;
};

}  // namespace tarvix
