// The legacy record of a case's header data and the identification buffer.
#pragma once

#include <cstddef>
#include <memory>

#include "host/tax_case.h"

namespace tarvix {

// Flat record of the header data, 3604 bytes. Every field is a zero-terminated text whose room
// (terminator included) reaches up to the next field; kopfTextC alone holds exactly five bytes
// without a guaranteed terminator.
struct DBEndsV {
    char satzKennung[5];
    char bufaNr[5];
    char kennungsArt[2];
    char steuerNummer[14];
    char idNr1[12];
    char idNr2[12];
    char jahr[5];
    char unterfallart[3];
    char zusatzCode[3];
    char datumA[9];
    char zeitA[7];
    char datumB[9];
    char zeitB[7];
    char kopfNummer[6];
    char lieferantText1[46];
    char lieferantText2[31];
    char lieferantText3[6];
    char lieferantText4[30];
    char kopfTextA[51];
    char idPruefKontext[10];
    char kopfTextE[9];
    char kopfTextC[5];
    char kopfTextB[11];
    char kanal[11];
    char kopfTextD[291];
    char langText[3004];
};
static_assert(sizeof(DBEndsV) == 3604, "the legacy record keeps its 3604 bytes");
static_assert(offsetof(DBEndsV, kopfTextD) == 309 && offsetof(DBEndsV, langText) == 600, "record layout");

// Identification buffer: tax number at 0 (room 14), tax id 1 at 14 (room 12), tax id 2 at 26 (room 13).
constexpr std::size_t kKennungsPufferGroesse = 39;
constexpr std::size_t kPufferSteuerNummer = 0;
constexpr std::size_t kPufferIdNr1 = 14;
constexpr std::size_t kPufferIdNr2 = 26;

// Fills the record from the case (used as a declaration case). A text that does not fit its room
// is cut to it, terminator included.
void transformiereSteuerFall(vemo::VemoSteuerFallBase& fall, DBEndsV& satz);

// An identification buffer and its owner: dropping it frees the buffer.
struct KennungsPufferFreigabe {
    void operator()(char* puffer) const noexcept;
};
using KennungsPuffer = std::unique_ptr<char[], KennungsPufferFreigabe>;

// Allocates the identification buffer and fills it; its owner frees it.
KennungsPuffer erzeugeKennungsPuffer(const vemo::VemoSteuerFallBase& fall);

}  // namespace tarvix
