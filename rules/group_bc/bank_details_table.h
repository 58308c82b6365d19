// The table of the bank-details check: its five fields, the key lists of its counts and its
// thirteen rules 30601 to 30613, each with the rule name its reports carry.
#pragma once

#include "caseaccess/rule_rows.h"

namespace tarvix::bankverbindung {

// The rows are laid out as the written tables are; the formatter leaves them so.
// clang-format off

inline constexpr const char* kKontonummer = "3200902";  // KNR
inline constexpr const char* kBankleitzahl = "3200903";  // BLZ
inline constexpr const char* kIban = "3201001";
inline constexpr const char* kBic = "3201002";
// Required as soon as any of the four is filled.
inline constexpr const char* kBankverbindungsdaten = "3200901";

inline constexpr const char* kNurKontonummer[] = {kKontonummer};
inline constexpr const char* kNurBankleitzahl[] = {kBankleitzahl};
inline constexpr const char* kNurIban[] = {kIban};
inline constexpr const char* kNurBic[] = {kBic};
inline constexpr const char* kNurBankverbindungsdaten[] = {kBankverbindungsdaten};
// A return gives its bank details either as account number and bank code or as IBAN and BIC.
inline constexpr const char* kKontoPaar[] = {kKontonummer, kBankleitzahl};
inline constexpr const char* kIbanPaar[] = {kIban, kBic};
inline constexpr const char* kAlleAngaben[] = {kKontonummer, kBankleitzahl, kIban, kBic};
inline constexpr const char* kDatenUndAngaben[] = {kBankverbindungsdaten, kKontonummer, kBankleitzahl, kIban, kBic};

struct BankRegel {
    int fehler;
    const char* name;     // the text of the report's rule record, spelled as the host expects it
    Schluessel gemeldet;  // the fields reported on, in order
    Schluessel gelesen;   // the fields its test reads
};

// In the order of the check's steps.
inline constexpr BankRegel kRegelKnrEingabe = {30601, "USt_KNR_Eingabe", kNurKontonummer, kNurKontonummer};
inline constexpr BankRegel kRegelKnrMin1Zeichen = {30602, "USt_KNR_Eingabe_min_1_Zeichen", kNurKontonummer,
                                                   kNurKontonummer};
inline constexpr BankRegel kRegelBlzEingabe = {30603, "USt_BLZ_Eingabe", kNurBankleitzahl, kNurBankleitzahl};
inline constexpr BankRegel kRegelIbanFormal = {30604, "USt_IBAN_Formal", kNurIban, kNurIban};
inline constexpr BankRegel kRegelIbanLaendercode = {30605, "USt_IBAN_Laendercode", kNurIban, kNurIban};
inline constexpr BankRegel kRegelIbanLandesformat = {30606, "USt_IBAN_Landesformat", kNurIban, kNurIban};
inline constexpr BankRegel kRegelIbanPruefzimmer = {30607, "USt_IBAN_Pruefzimmer", kNurIban, kNurIban};
inline constexpr BankRegel kRegelBicFormal = {30608, "USt_BIC_Formal", kNurBic, kNurBic};
inline constexpr BankRegel kRegelBicLaendercode = {30609, "USt_BIC_Laendercode", kNurBic, kNurBic};
// Reported on all four fields, whether or not each is filled.
inline constexpr BankRegel kRegelBankverbindungKnrBlz = {30610, "USt_Bankverbindung_KNR_BLZ", kAlleAngaben,
                                                         kAlleAngaben};
inline constexpr BankRegel kRegelKnrBlz = {30611, "USt_KNR_BLZ", kKontoPaar, kKontoPaar};
inline constexpr BankRegel kRegelIbanBic = {30612, "USt_IBAN_BIC", kIbanPaar, kIbanPaar};
inline constexpr BankRegel kRegelBankverbindungsdaten = {30613, "USt_Bankverbindungsdaten", kNurBankverbindungsdaten,
                                                         kDatenUndAngaben};

inline constexpr BankRegel kBankRegeln[] = {
    kRegelKnrEingabe,      kRegelKnrMin1Zeichen,       kRegelBlzEingabe, kRegelIbanFormal,
    kRegelIbanLaendercode, kRegelIbanLandesformat,     kRegelIbanPruefzimmer,
    kRegelBicFormal,       kRegelBicLaendercode,       kRegelBankverbindungKnrBlz,
    kRegelKnrBlz,          kRegelIbanBic,              kRegelBankverbindungsdaten,
};

// clang-format on

// The check hands its keys to the case and the collector as rule tables do: seven characters each.
static_assert(siebenZeichen(kDatenUndAngaben));
static_assert(jedeZeile(kBankRegeln, [](const BankRegel& r) { return siebenZeichen(r.gemeldet); }));

}  // namespace tarvix::bankverbindung
