// The internal values written back into the case after the logical check.
#include "driver/internal_values.h"

#include <cstring>

#include "caseaccess/legacy_record.h"
#include "caseaccess/toolkit.h"
#include "host/vemobasis.h"
#include "host/vemoutil.h"

namespace tarvix {

namespace {

const char* const kIndex = "01";
const char* const kLfdNr = "00001";

// The host keeps the long text in fields of 999 characters; the third piece takes the rest.
constexpr std::size_t kStueck = 999;

// The formatted tax number is built from the first 13 characters of the buffer's tax number.
constexpr std::size_t kBundesLaenge = 13;
constexpr std::size_t kAusgabeRaum = 16;
constexpr std::size_t kSteuerNummerRaum = kPufferIdNr1 - kPufferSteuerNummer;

}  // namespace

void setInternalValue(const char*, const vemo::VemoString&, const vemo::VemoString& feldkennung,
                      const vemo::VemoString& index, const vemo::VemoString& lfdNr, const vemo::VemoString& wert) {
    if (currentCase == nullptr) return;
    const vemo::FeldSchluessel schluessel(0, feldkennung, static_cast<int>(vemo::string2Long(index)),
                                          static_cast<int>(vemo::string2Long(lfdNr)));
    currentCase->setFeldWert(schluessel, wert, true);
}

void schreibeInterneWerte(vemo::VemoErklSteuerFall& fall, const char* puffer, const vemo::VemoString& zeitraum,
                          const vemo::VemoString& fallText) {
    auto schreibe = [&](const char* feldkennung, const vemo::VemoString& wert) {
        setInternalValue(puffer, zeitraum, feldkennung, kIndex, kLfdNr, wert);
    };

    schreibe("0100070", fallText);

    const vemo::VemoString kanal = fall.getKanal();
    if (!kanal.empty()) schreibe("0100071", kanal);

    const vemo::VemoString textD = fall.getKopfTextD();
    if (!textD.empty()) schreibe("0100072", textD);

    const vemo::VemoString langText = fall.getLangText();
    if (!langText.empty()) schreibe("0100073", langText.substr(0, kStueck));
    if (langText.size() > kStueck) schreibe("0100074", langText.substr(kStueck, kStueck));
    if (langText.size() > 2 * kStueck) schreibe("0100075", langText.substr(2 * kStueck));
}

void schreibeFormatierteSteuernummer(const char* puffer, const vemo::VemoString& zeitraum) {
    const char* steuerNummer = puffer != nullptr ? puffer + kPufferSteuerNummer : "";
    const std::size_t laenge = ::strnlen(steuerNummer, kSteuerNummerRaum);
    const vemo::VemoString eingabe(steuerNummer, laenge < kBundesLaenge ? laenge : kBundesLaenge);
    char ausgabe[kAusgabeRaum] = {};
    vemo::Format_StNr(eingabe.c_str(), ausgabe);
    const vemo::VemoString formatiert(ausgabe, ::strnlen(ausgabe, kAusgabeRaum));
    setInternalValue(puffer, zeitraum, "3000301", kIndex, kLfdNr, formatiert);
}

}  // namespace tarvix
