// The toolkit's primitives: field reads through the case and reports to the collector.
#include "caseaccess/toolkit.h"

#include <cstring>

#include "caseaccess/class_test.h"
#include "caseaccess/rule_notation.h"
#include "host/vemobasis.h"
#include "host/vemoutil.h"

namespace tarvix {

vemo::VemoSteuerFallBase* currentCase = nullptr;
vemo::PruefErgebnis* currentResult = nullptr;

const VemoString Regelkontext::kIndex = "01";
const VemoString Regelkontext::kLfdNr = "00001";
VemoString tabellenKennungText(7, '0');

VemoString& Regelkontext::schluesselPuffer() {
    // One text for every report of the process: its room stays from one report to the next, so
    // a key list longer than a short text costs no allocation after the first. Validations run
    // one at a time in a process.
    static VemoString puffer;
    return puffer;
}

int isSet(const char*, const VemoString&, const VemoString& feldkennung, const VemoString& index,
          const VemoString& lfdNr) {
    const long lfd = vemo::string2Long(lfdNr);
    const long idx = vemo::string2Long(index);
    return isSetNummern(feldkennung, idx, lfd);
}

VemoString getString(const char*, const VemoString&, const VemoString& feldkennung, const VemoString& index,
                     const VemoString& lfdNr) {
    const long lfd = vemo::string2Long(lfdNr);
    const long idx = vemo::string2Long(index);
    return getStringNummern(feldkennung, idx, lfd);
}

int64_t getInt64(const char* puffer, const VemoString& zeitraum, const VemoString& feldkennung, const VemoString& index,
                 const VemoString& lfdNr) {
    if (isSet(puffer, zeitraum, feldkennung, index, lfdNr) == 0) return 0;
    const VemoString text = getString(puffer, zeitraum, feldkennung, index, lfdNr);
    return text.empty() ? 0 : vemo::string2Int64(text);
}

double getDouble(const char* puffer, const VemoString& zeitraum, const VemoString& feldkennung, const VemoString& index,
                 const VemoString& lfdNr) {
    if (isSet(puffer, zeitraum, feldkennung, index, lfdNr) == 0) return 0.0;
    const VemoString text = getString(puffer, zeitraum, feldkennung, index, lfdNr);
    return text.empty() ? 0.0 : vemo::string2Double(text);
}

bool anySet(const char* puffer, const VemoString& zeitraum, const std::vector<VemoString>& schluessel,
            const VemoString& index, const VemoString& lfdNr, int gewuenscht) {
    for (const VemoString& k : schluessel)
        if (isSet(puffer, zeitraum, k, index, lfdNr) == gewuenscht) return true;
    return false;
}

bool reportError(const char*, const VemoString&, const VemoString& schluesselText, const VemoString& index,
                 const VemoString& lfdNr, int fehler, int) {
    const long lfd = gleichLiteral(lfdNr, "?????") ? -1 : vemo::string2Long(lfdNr);
    const long idx = gleichLiteral(index, "??") ? -1 : vemo::string2Long(index);
    const vemo::FeldSchluesselListe liste(schluesselText);
    const vemo::FehlerInfo fehlerInfo(static_cast<long>(fehler));
    const vemo::RegelInfo regelInfo(1L);
    // The host's collector is a PruefErgebnisImpl; a report to any other collector is made through
    // the same interface, so that no report is lost.
    if (auto* impl = zeigerAlsKlasse<vemo::PruefErgebnisImpl>(currentResult))
        return impl->meldeFehlerListe(regelInfo, fehlerInfo, liste, 0, lfd, idx, VemoString());
    return currentResult->meldeFehlerListe(regelInfo, fehlerInfo, liste, 0, lfd, idx, VemoString());
}

bool approx(double a, double b) { return a > b - 0.001 && a < b + 0.001; }

bool pruefeFeldAnzahl(const vemo::SteuerFallFeldWerte& werte, const vemo::FeldSchluesselListe& liste,
                      unsigned long minimum, unsigned long maximum) {
    return vemo::checkFeldAnzahl(werte, liste, minimum, maximum, -9, -1);
}

VemoString schluesselAusStamm(const VemoString& stamm, const VemoString& zeile) { return stamm + zeile; }

}  // namespace tarvix
