// The tables of rules A43 to A84: twelve totals and their copy fields, in the three passes copy
// missing, copy different, total missing.
#pragma once

#include "caseaccess/rule_rows.h"

namespace tarvix::gruppe_a {

// The rows are laid out as the written tables are; the formatter leaves them so.
// clang-format off

struct QuelleKopieRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    const char* quelle;
    const char* kopie;
};

// The reported copy stands first, as it is the field the report names.
struct KopieQuelleRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    const char* kopie;
    const char* quelle;
};

// In every pass the pair 3006001/3009201 has one number for 1999, one for 2000 and 2001 and one
// from 2002 on. The copy field 3009502 belongs to 3103001 in 2002 and 2003 and to 3102601 from 2004.
inline constexpr QuelleKopieRegel kKopiePflicht[] = {
    {"A43", 30140, nur(1999), "3006001", "3009201"},
    {"A44", 30141, bis(2000, 2001), "3006001", "3009201"},
    {"A45", 30142, ab(2002), "3006001", "3009201"},
    {"A46", 30150, kAlle, "3006901", "3009901"},
    {"A47", 30160, kAlle, "3008901", "3010001"},
    {"A48", 30170, kAlle, "3008902", "3009701"},
    {"A49", 30180, kAlle, "3101501", "3009401"},
    {"A50", 30190, kAlle, "3102401", "3009501"},
    {"A51", 30191, bis(2002, 2003), "3103001", "3009502"},
    {"A52", 30192, ab(2004), "3102601", "3009502"},
    {"A53", 30193, ab(2004), "3102904", "3009602"},
    {"A54", 30200, nur(1999), "3102901", "3009601"},
    {"A55", 30210, bis(1999, 2001), "3202801", "3009301"},
    {"A56", 30220, bis(1999, 2001), "3203001", "3010801"},
};

inline constexpr QuelleKopieRegel kKopieGleich[] = {
    {"A57", 30230, nur(1999), "3006001", "3009201"},
    {"A58", 30231, bis(2000, 2001), "3006001", "3009201"},
    {"A59", 30232, ab(2002), "3006001", "3009201"},
    {"A60", 30240, kAlle, "3006901", "3009901"},
    {"A61", 30250, kAlle, "3008901", "3010001"},
    {"A62", 30260, kAlle, "3008902", "3009701"},
    {"A63", 30270, kAlle, "3101501", "3009401"},
    {"A64", 30280, kAlle, "3102401", "3009501"},
    {"A65", 30281, bis(2002, 2003), "3103001", "3009502"},
    {"A66", 30282, ab(2004), "3102601", "3009502"},
    {"A67", 30290, nur(1999), "3102901", "3009601"},
    {"A68", 30300, bis(1999, 2001), "3202801", "3009301"},
    {"A69", 30310, bis(1999, 2001), "3203001", "3010801"},
    {"A70", 30311, ab(2004), "3102904", "3009602"},
};

inline constexpr KopieQuelleRegel kQuellePflicht[] = {
    {"A71", 30450, nur(1999), "3009201", "3006001"},
    {"A72", 30451, bis(2000, 2001), "3009201", "3006001"},
    {"A73", 30452, ab(2002), "3009201", "3006001"},
    {"A74", 30460, kAlle, "3009901", "3006901"},
    {"A75", 30470, kAlle, "3010001", "3008901"},
    {"A76", 30480, kAlle, "3009701", "3008902"},
    {"A77", 30490, kAlle, "3009401", "3101501"},
    {"A78", 30500, kAlle, "3009501", "3102401"},
    {"A79", 30501, bis(2002, 2003), "3009502", "3103001"},
    {"A80", 30502, ab(2004), "3009502", "3102601"},
    {"A81", 30510, nur(1999), "3009601", "3102901"},
    {"A82", 30520, bis(1999, 2001), "3009301", "3202801"},
    {"A83", 30530, bis(1999, 2001), "3010801", "3203001"},
    {"A84", 30540, ab(2004), "3009602", "3102904"},
};

// clang-format on

// Both keys of a row have seven characters.
constexpr auto kSiebenZeichen = [](const auto& z) { return siebenZeichen(z.quelle) && siebenZeichen(z.kopie); };
static_assert(jedeZeile(kKopiePflicht, kSiebenZeichen));
static_assert(jedeZeile(kKopieGleich, kSiebenZeichen));
static_assert(jedeZeile(kQuellePflicht, kSiebenZeichen));

}  // namespace tarvix::gruppe_a
