// The internal values written back into the case after the logical check.
#include "driver/internal_values.h"

#include <cstring>

#include "caseaccess/legacy_record.h"
#include "caseaccess/toolkit.h"
#include "host/vemobasis.h"
#include "host/vemoutil.h"

namespace tarvix {

namespace {

// Index "01" and running number "00001", and the keys of the values, made once: a write takes
// them as texts.
const vemo::VemoString kIndex = "01";
const vemo::VemoString kLfdNr = "00001";
const vemo::VemoString kFallText = "0100070";
const vemo::VemoString kKanal = "0100071";
const vemo::VemoString kKopfTextD = "0100072";
const vemo::VemoString kLangText[] = {"0100073", "0100074", "0100075"};
const vemo::VemoString kFormatierteSteuerNummer = "3000301";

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
    auto schreibe = [&](const vemo::VemoString& feldkennung, const vemo::VemoString& wert) {
        setInternalValue(puffer, zeitraum, feldkennung, kIndex, kLfdNr, wert);
    };

    schreibe(kFallText, fallText);

    const vemo::VemoString kanal = fall.getKanal();
    if (!kanal.empty()) schreibe(kKanal, kanal);

    const vemo::VemoString textD = fall.getKopfTextD();
    if (!textD.empty()) schreibe(kKopfTextD, textD);

    // A long text of one piece is written as it is.
    const vemo::VemoString langText = fall.getLangText();
    if (langText.empty()) return;
    if (langText.size() <= kStueck) {
        schreibe(kLangText[0], langText);
        return;
    }
    schreibe(kLangText[0], langText.substr(0, kStueck));
    schreibe(kLangText[1], langText.substr(kStueck, kStueck));
    if (langText.size() > 2 * kStueck) schreibe(kLangText[2], langText.substr(2 * kStueck));
}

void schreibeFormatierteSteuernummer(const char* puffer, const vemo::VemoString& zeitraum) {
    // The first 13 characters of the tax number, up to its terminator, as a terminated text.
    static_assert(kBundesLaenge < kSteuerNummerRaum, "the first 13 characters lie in the tax number's room");
    char eingabe[kBundesLaenge + 1] = {};
    if (puffer != nullptr) {
        const char* steuerNummer = puffer + kPufferSteuerNummer;
        std::memcpy(eingabe, steuerNummer, ::strnlen(steuerNummer, kBundesLaenge));
    }
    char ausgabe[kAusgabeRaum] = {};
    vemo::Format_StNr(eingabe, ausgabe);
    const vemo::VemoString formatiert(ausgabe, ::strnlen(ausgabe, kAusgabeRaum));
    setInternalValue(puffer, zeitraum, kFormatierteSteuerNummer, kIndex, kLfdNr, formatiert);
}

}  // namespace tarvix
