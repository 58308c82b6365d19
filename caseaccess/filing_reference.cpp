// The filing reference (Ordnungsbegriff) derived for a case without tax number that passed.
#include "caseaccess/filing_reference.h"

#include <cstdlib>
#include <string>

#include "caseaccess/config_keys.h"
#include "caseaccess/name_abbreviation.h"
#include "host/vemoutil.h"

namespace tarvix {

namespace {

// The reference must hold two digits; a missing or non-digit place gets one of these.
constexpr char kZiffern[] = "123456789";
constexpr int kZiffernAnzahl = 9;

constexpr int kKuerzelLaenge = 4;

const char* const kNameFeld = "3000901";
const char* const kZiffernFeld = "3001201";
const char* const kHinweisFeld = "3000302";
const char* const kHinweis = "siehe Seite 2 ff.";

// Only the ASCII digits count; bytes from 0x80 on (such as superscript digits) do not.
bool istZiffer(char c) { return c >= '0' && c <= '9'; }

// The two characters just before the end of the first digit run of the value; a value without
// digits ends its "run" at its end.
vemo::VemoString zweiZiffern(const vemo::VemoString& wert) {
    std::size_t p = 0;
    while (p < wert.size() && !istZiffer(wert[p])) ++p;
    while (p < wert.size() && istZiffer(wert[p])) ++p;
    vemo::VemoString ziffern;
    for (std::size_t abstand = 2; abstand >= 1; --abstand) {
        // A place before the start of the value is treated like a non-digit.
        if (p >= abstand && istZiffer(wert[p - abstand]))
            ziffern += wert[p - abstand];
        else
            ziffern += kZiffern[std::rand() % kZiffernAnzahl];
    }
    return ziffern;
}

}  // namespace

VemoOrdnungsBegriffUst::~VemoOrdnungsBegriffUst() = default;

void VemoOrdnungsBegriffUst::ermittleOrdnungsBegriff(vemo::VemoSteuerFallBase& fall, const vemo::VemoString& textE,
                                                     const vemo::Unterfallart& unterfallart,
                                                     const vemo::Veranlagungszeitraum& zeitraum) {
    // The tax office's number in decimal, as a stream in the classic locale writes it.
    vemo::VemoString referenz = std::to_string(static_cast<long>(fall.getBufaNummer()));

    bool gefunden = false;
    referenz += ermittleNamensKuerzel(fall.getFeldWert(gefunden, kNameFeld, 1, 1), kKuerzelLaenge);
    referenz += zweiZiffern(fall.getFeldWert(gefunden, kZiffernFeld, 1, 1));
    referenz += textE;

    if (vemo::service::KonfigurationsService* konfig = vemo::service::UtilServiceFactory::getService(1)) {
        const vemo::VemoString zq = konfig->configPath(kZqIni);
        konfig->writeValue(zq, kOrdnungsbegriff, referenz);
        konfig->save(zq);
    }

    const vemo::Fallkennung& bisher = fall.getFallkennung();
    fall.setFallkennung(
        vemo::Fallkennung(vemo::SteuerNummer(referenz), bisher.getIdNr1(), bisher.getIdNr2(), unterfallart, zeitraum));

    fall.setFeldWert(vemo::FeldSchluessel(0, kHinweisFeld, 1, 1), kHinweis, true);
}

}  // namespace tarvix
