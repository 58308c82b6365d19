// Field access and error reporting for every check stage. The primitives read from the case and
// report to the collector that the driver made current for the running validation.
//
// Every primitive takes the identification buffer and the period text as its two leading
// arguments; they carry no meaning here and are passed along unchanged by the rule code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/field_key.h"
#include "host/result_collector.h"
#include "host/tax_case.h"
#include "host/vemo_string.h"
#include "host/vemoutil.h"

namespace tarvix {

using vemo::VemoString;

// The case and the collector of the running validation. Set by the driver at the start of every
// run and never cleared, so one process runs one validation at a time.
extern vemo::VemoSteuerFallBase* currentCase;
extern vemo::PruefErgebnis* currentResult;

// 1 when the field is filled, else 0.
int isSet(const char* puffer, const VemoString& zeitraum, const VemoString& feldkennung, const VemoString& index,
          const VemoString& lfdNr);
// The field's value text as the case returns it (empty for a field without value).
VemoString getString(const char* puffer, const VemoString& zeitraum, const VemoString& feldkennung,
                     const VemoString& index, const VemoString& lfdNr);
// 0 for an unset field or an empty text.
int64_t getInt64(const char* puffer, const VemoString& zeitraum, const VemoString& feldkennung, const VemoString& index,
                 const VemoString& lfdNr);
// 0.0 for an unset field or an empty text.
double getDouble(const char* puffer, const VemoString& zeitraum, const VemoString& feldkennung, const VemoString& index,
                 const VemoString& lfdNr);
// True at the first key whose presence equals the wanted one; false when none does.
bool anySet(const char* puffer, const VemoString& zeitraum, const std::vector<VemoString>& schluessel,
            const VemoString& index, const VemoString& lfdNr, int gewuenscht);
// Reports the error number on the keys of the text ("k1;k2"); "?????" and "??" mean any running
// number and any index. The seventh argument is always 0 and not read.
bool reportError(const char* puffer, const VemoString& zeitraum, const VemoString& schluesselText,
                 const VemoString& index, const VemoString& lfdNr, int fehler, int reserviert);

// isSet, getString, getInt64 and getDouble for a field reference with index and running number
// already read as numbers, with the same calls on the case; the rule notation reads every field
// at index 1, running number 1.
inline int isSetNummern(const VemoString& feldkennung, long index, long lfdNr) {
    return currentCase->istFeldGesetzt(0, feldkennung, lfdNr, index) ? 1 : 0;
}
inline VemoString getStringNummern(const VemoString& feldkennung, long index, long lfdNr) {
    bool gefunden = false;
    return currentCase->getFeldWert(gefunden, feldkennung, lfdNr, index);
}
inline int64_t getInt64Nummern(const VemoString& feldkennung, long index, long lfdNr) {
    if (isSetNummern(feldkennung, index, lfdNr) == 0) return 0;
    const VemoString text = getStringNummern(feldkennung, index, lfdNr);
    return text.empty() ? 0 : vemo::string2Int64(text);
}
inline double getDoubleNummern(const VemoString& feldkennung, long index, long lfdNr) {
    if (isSetNummern(feldkennung, index, lfdNr) == 0) return 0.0;
    const VemoString text = getStringNummern(feldkennung, index, lfdNr);
    return text.empty() ? 0.0 : vemo::string2Double(text);
}

// a ≈ b: strictly within 0.001 of each other.
bool approx(double a, double b);
// The host's field-count check with any running number and any index.
bool pruefeFeldAnzahl(const vemo::SteuerFallFeldWerte& werte, const vemo::FeldSchluesselListe& liste,
                      unsigned long minimum, unsigned long maximum);
// The text equals the literal. Its length is known where it is written, so the comparison is a
// few loads and compares in place, without the library's measuring of the literal first.
template <std::size_t N>
bool gleichLiteral(const VemoString& text, const char (&literal)[N]) {
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

// Stem "30087" and line "01" give "3008701".
VemoString schluesselAusStamm(const VemoString& stamm, const VemoString& zeile);

}  // namespace tarvix
