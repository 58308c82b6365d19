// The tables of rules A85 to A107: totals against their parts (A85 to A104), then parts given
// without their total (A105 to A107).
#pragma once

#include "caseaccess/rule_rows.h"

namespace tarvix::gruppe_a {

// The rows are laid out as the written tables are; the formatter leaves them so.
// clang-format off

// Parts in the order in which they are added; the order matters for the rounding of doubles.
// From 2007 the taxable sales moved to new lines, and 3005004 replaced 3005502.
inline constexpr const char* kTeileA85[] = {"3003302", "3003404", "3003504", "3004402", "3003704", "3003804",
                                            "3005002", "3005302", "3005502", "3005702", "3102901", "3005901"};
inline constexpr const char* kTeileA86[] = {"3003304", "3003406", "3003506", "3004402", "3003704", "3003804",
                                            "3005002", "3005302", "3005004", "3005702", "3102901", "3005901"};
// From 2004 3006503 is one more part of 3006901.
inline constexpr const char* kTeileA87[] = {"3006201", "3006301", "3006401", "3006502",
                                            "3006501", "3006601", "3006701", "3006801"};
inline constexpr const char* kTeileA88[] = {"3006201", "3006301", "3006401", "3006503", "3006502",
                                            "3006501", "3006601", "3006701", "3006801"};
inline constexpr const char* kTeileA89[] = {"3008701", "3008801"};
inline constexpr const char* kTeileA90[] = {"3008702", "3008802"};
inline constexpr const char* kTeileA91[] = {"3008701", "3008801", "3008803"};
inline constexpr const char* kTeileA92[] = {"3008702", "3008802", "3008804"};
inline constexpr const char* kTeileA93[] = {"3101102", "3101202", "3101302", "3101402"};
inline constexpr const char* kTeileA94[] = {"3101102", "3101302", "3101304", "3101402"};
inline constexpr const char* kTeileA95[] = {"3100903", "3101302", "3101304", "3101402"};
inline constexpr const char* kTeileA96[] = {"3102102", "3102202", "3102302"};
inline constexpr const char* kTeileA97[] = {"3102102", "3102302", "3102304"};
inline constexpr const char* kTeileA98[] = {"3101702", "3102302", "3102304"};
inline constexpr const char* kTeileA99[] = {"3102306", "3102403", "3102502", "3102702", "3102803", "3102903"};
inline constexpr const char* kTeileA100[] = {"3102204", "3102308", "3102405", "3102504"};
inline constexpr const char* kTeileA101[] = {"3102204", "3102308", "3102405", "3102504", "3102603"};
inline constexpr const char* kTeileA102[] = {"3102805"};
inline constexpr const char* kTeileA103[] = {"3202402", "3202502", "3202602", "3202702"};
inline constexpr const char* kTeileA104[] = {"3202402", "3202602", "3202702"};

struct SummenRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    const char* summe;
    Schluessel teile;
};

inline constexpr SummenRegel kSummenRegeln[] = {
    {"A85", 30315, bis(2002, 2006), "3006001", kTeileA85},
    {"A86", 30314, ab(2007), "3006001", kTeileA86},
    {"A87", 30316, bis(2002, 2003), "3006901", kTeileA87},
    {"A88", 30317, ab(2004), "3006901", kTeileA88},
    {"A89", 30320, bis(1999, 2004), "3008901", kTeileA89},
    {"A90", 30330, bis(1999, 2004), "3008902", kTeileA90},
    {"A91", 30321, ab(2005), "3008901", kTeileA91},
    {"A92", 30331, ab(2005), "3008902", kTeileA92},
    {"A93", 30340, bis(1999, 2000), "3101501", kTeileA93},
    {"A94", 30341, bis(2001, 2006), "3101501", kTeileA94},
    {"A95", 30342, ab(2007), "3101501", kTeileA95},
    {"A96", 30350, bis(1999, 2000), "3102401", kTeileA96},
    {"A97", 30351, bis(2001, 2006), "3102401", kTeileA97},
    {"A98", 30356, ab(2007), "3102401", kTeileA98},
    {"A99", 30352, bis(2002, 2003), "3103001", kTeileA99},
    {"A100", 30353, nur(2004), "3102601", kTeileA100},
    {"A101", 30355, ab(2005), "3102601", kTeileA101},
    {"A102", 30354, ab(2004), "3102904", kTeileA102},
    {"A103", 30360, bis(1999, 2000), "3202801", kTeileA103},
    {"A104", 30361, nur(2001), "3202801", kTeileA104},
};

struct BegleitRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    Schluessel teile;
    const char* summe;
};

// The parts are those of the sum rules of the same years.
inline constexpr BegleitRegel kBegleitRegeln[] = {
    {"A105", 30365, bis(2002, 2006), kTeileA85, "3006001"},
    {"A106", 30366, bis(2002, 2003), kTeileA87, "3006901"},
    {"A107", 30367, ab(2004), kTeileA88, "3006901"},
};

// clang-format on

static_assert(jedeZeile(kSummenRegeln,
                        [](const SummenRegel& z) { return siebenZeichen(z.summe) && siebenZeichen(z.teile); }));
static_assert(jedeZeile(kBegleitRegeln,
                        [](const BegleitRegel& z) { return siebenZeichen(z.summe) && siebenZeichen(z.teile); }));

}  // namespace tarvix::gruppe_a
