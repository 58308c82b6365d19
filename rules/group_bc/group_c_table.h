// The tables of rule group C: the content rules C1 to C5 with group C's trigger fields, and the
// years of the bank-details step.
#pragma once

#include "caseaccess/rule_rows.h"
#include "rules/group_bc/content_lists.h"

namespace tarvix::gruppe_c {

// The rows are laid out as the written tables are; the formatter leaves them so.
// clang-format off

// Group C's trigger fields: group B's without 3000701.
inline constexpr const char* kAusloeser[] = {"3000601", "3001701", "3001401", "3001501", "3011101", "3011401"};

inline constexpr inhalt::InhaltsRegel kInhaltsRegeln[] = {
    {"C1", 30443, nur(2002), inhalt::kL2002},
    {"C2", 30444, nur(2003), inhalt::alsSchluessel(inhalt::kL2003)},
    {"C3", 30445, nur(2004), inhalt::kL2004},
    {"C4", 30446, bis(2005, 2006), inhalt::kL2005},
    {"C5", 30447, ab(2007), inhalt::kL2007},
};

// The bank-details check belongs to the returns from 2009 on.
inline constexpr Jahre kBankverbindungJahre = ab(2009);

// clang-format on

static_assert(siebenZeichen(kAusloeser));
static_assert(jedeZeile(kInhaltsRegeln, [](const inhalt::InhaltsRegel& z) { return siebenZeichen(z.liste); }));

}  // namespace tarvix::gruppe_c
