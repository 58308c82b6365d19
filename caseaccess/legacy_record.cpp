// The transform of a case's header data into the legacy record, and the identification buffer.
#include "caseaccess/legacy_record.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "caseaccess/class_test.h"
#include "host/vemoutil.h"

namespace tarvix {

namespace {

// Copies n bytes. Nearly every header text is short: one of up to 16 bytes goes over as two
// words that overlap in the middle (a first and a last word of 8, 4 or 2 bytes), which is what
// the library's copy does for such a length, without the call and without the compiler's
// word-by-word loop for a copy of unknown length.
template <typename Wort>
void kopiereEnden(char* ziel, const char* quelle, std::size_t n) {
    Wort erstes, letztes;
    std::memcpy(&erstes, quelle, sizeof(Wort));
    std::memcpy(&letztes, quelle + n - sizeof(Wort), sizeof(Wort));
    std::memcpy(ziel, &erstes, sizeof(Wort));
    std::memcpy(ziel + n - sizeof(Wort), &letztes, sizeof(Wort));
}

void kopiereBytes(char* ziel, const char* quelle, std::size_t n) {
    if (n > 16)
        std::memcpy(ziel, quelle, n);
    else if (n >= 8)
        kopiereEnden<uint64_t>(ziel, quelle, n);
    else if (n >= 4)
        kopiereEnden<uint32_t>(ziel, quelle, n);
    else if (n >= 2)
        kopiereEnden<uint16_t>(ziel, quelle, n);
    else if (n == 1)
        ziel[0] = quelle[0];
}

void kopiereIn(char* ziel, std::size_t raum, const vemo::VemoString& text) {
    const std::size_t n = text.size() < raum - 1 ? text.size() : raum - 1;
    kopiereBytes(ziel, text.data(), n);
    ziel[n] = '\0';
}

// Copies the text as a zero-terminated text into its room; a longer text is cut to the room.
template <std::size_t N>
void kopiere(char (&ziel)[N], const vemo::VemoString& text) {
    kopiereIn(ziel, N, text);
}

// A fixed text goes in whole with its terminator; its room is checked when the plug-in is built.
template <std::size_t N, std::size_t M>
void kopiere(char (&ziel)[N], const char (&text)[M]) {
    static_assert(M <= N, "the text and its terminator fit the room");
    std::memcpy(ziel, text, M);
}

// The patterns of a date and a time, made once.
const vemo::VemoString kDatumMuster = "%Y%m%d";
const vemo::VemoString kZeitMuster = "%H%M%S";

template <std::size_t D, std::size_t Z>
void schreibeZeitpunkt(bool vorhanden, vemo::VemoDate* datum, char (&datumFeld)[D], char (&zeitFeld)[Z]) {
    if (vorhanden && datum != nullptr) {
        kopiere(datumFeld, datum->getFormatted(kDatumMuster));
        kopiere(zeitFeld, datum->getFormatted(kZeitMuster));
        delete datum;
    } else {
        kopiere(datumFeld, "00000000");
        kopiere(zeitFeld, "000000");
    }
}

}  // namespace

void transformiereSteuerFall(vemo::VemoSteuerFallBase& fall, DBEndsV& satz) {
    auto& erkl = alsKlasse<vemo::VemoErklSteuerFall>(fall);

    const vemo::DatenLieferant lieferant = fall.getDatenLieferant();
    kopiere(satz.lieferantText1, lieferant.getText(1));
    kopiere(satz.lieferantText4, lieferant.getText(4));
    kopiere(satz.lieferantText3, lieferant.getText(3));
    kopiere(satz.lieferantText2, lieferant.getText(2));

    kopiere(satz.kopfTextD, erkl.getKopfTextD());
    kopiere(satz.kanal, erkl.getKanal());
    kopiere(satz.kopfTextA, fall.getKopfTextA());

    vemo::VemoDate* datumB = nullptr;
    const bool hatB = fall.getZeitpunktB(datumB);
    schreibeZeitpunkt(hatB, datumB, satz.datumB, satz.zeitB);

    kopiere(satz.bufaNr, vemo::long2String(fall.getBufaNummer()));

    kopiere(satz.kopfNummer, fall.getKopfNummer());
    kopiere(satz.langText, erkl.getLangText());
    kopiere(satz.kennungsArt, erkl.getKennungsArt());
    kopiere(satz.kopfTextB, fall.getKopfTextB());
    // Exactly five bytes, padded with zero bytes; no terminator when the text is longer.
    const vemo::VemoString textC = fall.getKopfTextC();
    std::memset(satz.kopfTextC, 0, sizeof satz.kopfTextC);
    std::memcpy(satz.kopfTextC, textC.data(), textC.size() < 5 ? textC.size() : 5);

    const vemo::Fallkennung& kennung = fall.getFallkennung();
    kopiere(satz.steuerNummer, kennung.getSteuerNummer());
    kopiere(satz.idNr1, kennung.getIdNr1());
    kopiere(satz.idNr2, kennung.getIdNr2());

    kopiere(satz.kopfTextE, erkl.getKopfTextE());
    kopiere(satz.idPruefKontext, fall.getIdPruefKontext());

    vemo::VemoDate* datumA = nullptr;
    const bool hatA = fall.getZeitpunktA(datumA);
    schreibeZeitpunkt(hatA, datumA, satz.datumA, satz.zeitA);

    kopiere(satz.unterfallart, fall.getUnterfallart().getText());
    kopiere(satz.satzKennung, "0005");
    kopiere(satz.zusatzCode, fall.getZusatzCode());
    kopiere(satz.jahr, kennung.getVeranlagungszeitraum().getText());
}

namespace {

// Every validation allocates two identification buffers, the driver's and the header check's, and
// frees both before it ends. A freed buffer waits here for the next one instead of going back to
// the general allocator; slots that are taken leave a buffer to delete[].
std::atomic<char*> vorrat[2] = {};

char* holePuffer() {
    for (auto& platz : vorrat) {
        if (platz.load(std::memory_order_relaxed) == nullptr) continue;
        if (char* puffer = platz.exchange(nullptr, std::memory_order_acquire)) {
            std::memset(puffer, 0, kKennungsPufferGroesse);
            return puffer;
        }
    }
    return new char[kKennungsPufferGroesse]();
}

}  // namespace

void KennungsPufferFreigabe::operator()(char* puffer) const noexcept {
    for (auto& platz : vorrat) {
        char* leer = nullptr;
        if (platz.compare_exchange_strong(leer, puffer, std::memory_order_release, std::memory_order_relaxed)) return;
    }
    delete[] puffer;
}

KennungsPuffer erzeugeKennungsPuffer(const vemo::VemoSteuerFallBase& fall) {
    KennungsPuffer puffer(holePuffer());
    const vemo::Fallkennung& kennung = fall.getFallkennung();
    kopiereIn(puffer.get() + kPufferSteuerNummer, 14, kennung.getSteuerNummer());
    kopiereIn(puffer.get() + kPufferIdNr1, 12, kennung.getIdNr1());
    kopiereIn(puffer.get() + kPufferIdNr2, 13, kennung.getIdNr2());
    return puffer;
}

}  // namespace tarvix
