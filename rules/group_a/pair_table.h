// The table of rules A23 to A42: two fields that belong together are filled both or neither.
#pragma once

#include "caseaccess/rule_rows.h"

namespace tarvix::gruppe_a {

// The rows are laid out as the written tables are; the formatter leaves them so.
// clang-format off

struct PaarRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    const char* p;
    const char* q;
};

// The pairs 3005301/3005302 and 3005701/3005702 changed their numbers together: 1999 has its own,
// from 2000 the later ones apply (A25 to A30).
inline constexpr PaarRegel kPaarRegeln[] = {
    {"A23", 30090, bis(1998, 2005), "3005001", "3005002"},
    {"A24", 30091, ab(2006), "3005001", "3005002"},
    {"A25", 30100, nur(1999), "3005301", "3005302"},
    {"A26", 30110, nur(1999), "3005701", "3005702"},
    {"A27", 30101, ab(2000), "3005301", "3005302"},
    {"A28", 30111, bis(2000, 2001), "3005701", "3005702"},
    {"A29", 30112, bis(2002, 2005), "3005701", "3005702"},
    {"A30", 30113, ab(2006), "3005701", "3005702"},
    {"A31", 30115, ab(2001), "3101303", "3101304"},
    {"A32", 30120, kAlle, "3101401", "3101402"},
    {"A33", 30125, ab(2001), "3102303", "3102304"},
    {"A34", 30126, bis(2002, 2003), "3102501", "3102502"},
    {"A35", 30127, bis(2002, 2003), "3102902", "3102903"},
    {"A36", 30130, bis(1999, 2001), "3202701", "3202702"},
    {"A37", 30132, ab(2004), "3102203", "3102204"},
    {"A38", 30133, ab(2004), "3102307", "3102308"},
    {"A39", 30134, ab(2004), "3102404", "3102405"},
    {"A40", 30135, ab(2004), "3102503", "3102504"},
    {"A41", 30136, ab(2005), "3102602", "3102603"},
    {"A42", 30131, ab(2004), "3102804", "3102805"},
};

// clang-format on

static_assert(jedeZeile(kPaarRegeln, [](const PaarRegel& z) { return siebenZeichen(z.p) && siebenZeichen(z.q); }));

}  // namespace tarvix::gruppe_a
