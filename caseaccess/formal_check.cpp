// The formal check: "0200003" upper-cased and, before 2008, field values rewritten into the
// canonical text form of their field format.
#include "caseaccess/formal_check.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "host/vemobasis.h"
#include "host/vemoutil.h"

namespace tarvix {

namespace {

const char* const kLoggerName = "zqchk98.CheckFormalePlausi";
const char* const kMethode = "formalePlausipruefung(..)";
const char* const kGrossFeld = "0200003";

// The field 0200003 is upper-cased for its first two running numbers and twelve indexes.
constexpr long kGrossLfdNrBis = 2;
constexpr long kGrossIndexBis = 12;

// Returns from 2008 on keep their values as filed; from 2003 on the canonical form also loses its
// leading zeros.
constexpr int kAbJahrOhneUmformung = 2008;
constexpr int kAbJahrOhneNullen = 2003;

enum class Form { keine, ganzzahl, betrag };

// The format letters of one form stand on one line.
// clang-format off
Form formZu(char formatZeichen) {
    switch (formatZeichen) {
        case 'G': case 'M': case 'N': case 'O': case 'U':
            return Form::ganzzahl;
        case 'F': case 'P': case 'R': case 'S': case 'V': case '%':
            return Form::betrag;
        default:
            return Form::keine;
    }
}
// clang-format on

// Equal texts. Both were written just before, each as a copy of its own length, and such a copy
// writes its first and last four (or eight) characters at once: they are compared as those two
// words, which the reads take from the writes still on their way. The library's comparison reads
// a short text in one wide piece instead and waits until the writes have reached the cache.
template <typename Wort>
bool gleicheEnden(const char* x, const char* y, std::size_t n) {
    Wort x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::memcpy(&x1, x, sizeof(Wort));
    std::memcpy(&x2, x + n - sizeof(Wort), sizeof(Wort));
    std::memcpy(&y1, y, sizeof(Wort));
    std::memcpy(&y2, y + n - sizeof(Wort), sizeof(Wort));
    return ((x1 ^ y1) | (x2 ^ y2)) == 0;
}

bool gleicherText(const vemo::VemoString& a, const vemo::VemoString& b) {
    const std::size_t n = a.size();
    if (b.size() != n) return false;
    const char* const x = a.data();
    const char* const y = b.data();
    if (n >= 4 && n <= 8) return gleicheEnden<uint32_t>(x, y, n);
    if (n > 8 && n <= 16) return gleicheEnden<uint64_t>(x, y, n);
    for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

vemo::Logger* debugLogger() {
    vemo::Logger* log = vemo::Logger::getInstance(kLoggerName);
    return log != nullptr && log->isDebugEnabled() ? log : nullptr;
}

}  // namespace

int formalePlausipruefung(vemo::VemoSteuerFallBase& fall, const vemo::Unterfallart& unterfallart,
                          const vemo::Veranlagungszeitraum& zeitraum, const char*, const char* zeitraumPrefix,
                          const vemo::VemoString&) {
    if (vemo::Logger* log = debugLogger()) log->beginMethod(kMethode);

    for (long lfdNr = 1; lfdNr <= kGrossLfdNrBis; ++lfdNr) {
        for (long index = 1; index <= kGrossIndexBis; ++index) {
            if (!fall.existiertFeld(kGrossFeld, lfdNr, index)) continue;
            bool gefunden = true;
            const vemo::VemoString wert = fall.getFeldWert(gefunden, kGrossFeld, lfdNr, index);
            fall.setFeldWert(vemo::FeldSchluessel(0, kGrossFeld, static_cast<int>(index), static_cast<int>(lfdNr)),
                             vemo::toupper(wert), true);
        }
    }

    vemo::FeldIterator* it = fall.getFeldIterator();
    const std::unique_ptr<vemo::data::VemoUfaVzDatenService> metadaten(
        vemo::data::getUfaVzDatenService(unterfallart, zeitraum));

    // The prefix holds at most five characters and need not be terminated within them.
    std::size_t prefixLaenge = 0;
    while (zeitraumPrefix != nullptr && prefixLaenge < 5 && zeitraumPrefix[prefixLaenge] != '\0') ++prefixLaenge;
    const vemo::VemoString prefix(zeitraumPrefix != nullptr ? zeitraumPrefix : "", prefixLaenge);
    const int jahr = vemo::string2Int(prefix);

    if (jahr < kAbJahrOhneUmformung && it != nullptr && metadaten != nullptr) {
        for (; it->hatAktuelles(); it->weiter()) {
            if (vemo::Logger* log = debugLogger())
                log->debug("Zeitraum:" + prefix + " Feldkennung: " + it->getFeldkennungText());

            const vemo::FeldSchluessel schluessel = it->getFeldSchluessel();
            vemo::data::KennzahlMetaInformation info;
            metadaten->getKennzahlMetaInformation(schluessel, info);
            const Form form = formZu(info.getFeldFormat().getFormatZeichen());
            if (form == Form::keine) continue;

            const vemo::VemoString wert = it->getWert();
            const vemo::VemoString kanonisch =
                form == Form::ganzzahl ? vemo::formatNumeric(wert) : vemo::formatFloat(wert);
            if (!gleicherText(kanonisch, wert)) fall.setFeldWert(schluessel, kanonisch, true);

            if (jahr >= kAbJahrOhneNullen && !info.isNullenSchutz()) {
                const vemo::VemoString aktuell = it->getWert();
                const vemo::VemoString ohneNullen = vemo::trimLeadingZero(aktuell);
                if (!gleicherText(ohneNullen, aktuell)) fall.setFeldWert(schluessel, ohneNullen, true);
            }
        }
    }

    if (vemo::Logger* log = debugLogger()) log->endMethod(kMethode);
    return 0;
}

}  // namespace tarvix
