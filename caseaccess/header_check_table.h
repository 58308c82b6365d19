// The table of the header check: one row per test, with the error number it reports. The reports
// name no particular field; the tests read the header of the case, not its fields.
#pragma once

#include "caseaccess/rule_rows.h"

namespace tarvix::vorsatz {

struct VorsatzRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
};

// In the order of the check's steps.
inline constexpr VorsatzRegel kRegelKanal = {"Vorsatz_Kanal", 10150, kAlle};
// The combinations of Unterfallart and its additional code; the first that fails ends the step.
inline constexpr VorsatzRegel kRegelZusatzcodeUfa10Im2002 = {"Vorsatz_Zusatzcode_UFA10_2002", 10065, nur(2002)};
inline constexpr VorsatzRegel kRegelZusatzcodeUfa10Ab2003 = {"Vorsatz_Zusatzcode_UFA10_ab_2003", 10066, ab(2003)};
inline constexpr VorsatzRegel kRegelZusatzcodeUfa20Und21 = {"Vorsatz_Zusatzcode_UFA20_21", 10070, kAlle};
inline constexpr VorsatzRegel kRegelZusatzcodeUfa50 = {"Vorsatz_Zusatzcode_UFA50", 10071, kAlle};
inline constexpr VorsatzRegel kRegelZusatzcodeUfa77 = {"Vorsatz_Zusatzcode_UFA77", 10072, kAlle};
inline constexpr VorsatzRegel kRegelVordruckESt1A = {"Vorsatz_Vordruck_ESt1A", 4, kAlle};
inline constexpr VorsatzRegel kRegelSteuernummer = {"Vorsatz_Steuernummer", 5, kAlle};
// Tax ids belong only to Unterfallart 10 from 2007; a tax id elsewhere is one error whatever
// the year, so the rule itself applies to every year.
inline constexpr VorsatzRegel kRegelSteuerIdZulaessig = {"Vorsatz_SteuerID_zulaessig", 10080, kAlle};
inline constexpr VorsatzRegel kRegelSteuerId1 = {"Vorsatz_SteuerID_1", 10081, kAlle};
inline constexpr VorsatzRegel kRegelSteuerId2 = {"Vorsatz_SteuerID_2", 10082, kAlle};
inline constexpr VorsatzRegel kRegelFinanzamtsnummer = {"Vorsatz_Finanzamtsnummer", 10011, kAlle};

inline constexpr VorsatzRegel kVorsatzRegeln[] = {
    kRegelKanal,
    kRegelZusatzcodeUfa10Im2002,
    kRegelZusatzcodeUfa10Ab2003,
    kRegelZusatzcodeUfa20Und21,
    kRegelZusatzcodeUfa50,
    kRegelZusatzcodeUfa77,
    kRegelVordruckESt1A,
    kRegelSteuernummer,
    kRegelSteuerIdZulaessig,
    kRegelSteuerId1,
    kRegelSteuerId2,
    kRegelFinanzamtsnummer,
};

}  // namespace tarvix::vorsatz
