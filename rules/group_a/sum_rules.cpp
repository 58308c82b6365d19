// Rules A85 to A107: a total equals the sum of its parts, and a part is never given without its
// total. The totals are the sources of the copy fields checked before.
#include "rules/group_a/group_a_families.h"

namespace tarvix::gruppe_a {

namespace {

// Parts in the order in which they are added; the order matters for the rounding of doubles.
// From 2007 the taxable sales moved to new lines, and 3005004 replaced 3005502.
constexpr const char* kTeileA85[] = {"3003302", "3003404", "3003504", "3004402", "3003704", "3003804",
                                     "3005002", "3005302", "3005502", "3005702", "3102901", "3005901"};
constexpr const char* kTeileA86[] = {"3003304", "3003406", "3003506", "3004402", "3003704", "3003804",
                                     "3005002", "3005302", "3005004", "3005702", "3102901", "3005901"};
// From 2004 3006503 is one more part of 3006901.
constexpr const char* kTeileA87[] = {"3006201", "3006301", "3006401", "3006502",
                                     "3006501", "3006601", "3006701", "3006801"};
constexpr const char* kTeileA88[] = {"3006201", "3006301", "3006401", "3006503", "3006502",
                                     "3006501", "3006601", "3006701", "3006801"};
constexpr const char* kTeileA89[] = {"3008701", "3008801"};
constexpr const char* kTeileA90[] = {"3008702", "3008802"};
constexpr const char* kTeileA91[] = {"3008701", "3008801", "3008803"};
constexpr const char* kTeileA92[] = {"3008702", "3008802", "3008804"};
constexpr const char* kTeileA93[] = {"3101102", "3101202", "3101302", "3101402"};
constexpr const char* kTeileA94[] = {"3101102", "3101302", "3101304", "3101402"};
constexpr const char* kTeileA95[] = {"3100903", "3101302", "3101304", "3101402"};
constexpr const char* kTeileA96[] = {"3102102", "3102202", "3102302"};
constexpr const char* kTeileA97[] = {"3102102", "3102302", "3102304"};
constexpr const char* kTeileA98[] = {"3101702", "3102302", "3102304"};
constexpr const char* kTeileA99[] = {"3102306", "3102403", "3102502", "3102702", "3102803", "3102903"};
constexpr const char* kTeileA100[] = {"3102204", "3102308", "3102405", "3102504"};
constexpr const char* kTeileA101[] = {"3102204", "3102308", "3102405", "3102504", "3102603"};
constexpr const char* kTeileA102[] = {"3102805"};
constexpr const char* kTeileA103[] = {"3202402", "3202502", "3202602", "3202702"};
constexpr const char* kTeileA104[] = {"3202402", "3202602", "3202702"};

struct SummenRegel {
    int fehler;
    Jahre jahre;
    const char* summe;
    Schluessel teile;
};

constexpr SummenRegel kSummenRegeln[] = {
    {30315, bis(2002, 2006), "3006001", kTeileA85},  // A85
    {30314, ab(2007), "3006001", kTeileA86},         // A86
    {30316, bis(2002, 2003), "3006901", kTeileA87},  // A87
    {30317, ab(2004), "3006901", kTeileA88},         // A88
    {30320, bis(1999, 2004), "3008901", kTeileA89},  // A89
    {30330, bis(1999, 2004), "3008902", kTeileA90},  // A90
    {30321, ab(2005), "3008901", kTeileA91},         // A91
    {30331, ab(2005), "3008902", kTeileA92},         // A92
    {30340, bis(1999, 2000), "3101501", kTeileA93},  // A93
    {30341, bis(2001, 2006), "3101501", kTeileA94},  // A94
    {30342, ab(2007), "3101501", kTeileA95},         // A95
    {30350, bis(1999, 2000), "3102401", kTeileA96},  // A96
    {30351, bis(2001, 2006), "3102401", kTeileA97},  // A97
    {30356, ab(2007), "3102401", kTeileA98},         // A98
    {30352, bis(2002, 2003), "3103001", kTeileA99},  // A99
    {30353, nur(2004), "3102601", kTeileA100},       // A100
    {30355, ab(2005), "3102601", kTeileA101},        // A101
    {30354, ab(2004), "3102904", kTeileA102},        // A102
    {30360, bis(1999, 2000), "3202801", kTeileA103}, // A103
    {30361, nur(2001), "3202801", kTeileA104},       // A104
};

void pruefe(Regelkontext& r, const SummenRegel& regel) {
    if (!r.gilt(regel.jahre) || r.unset(regel.summe)) return;
    double summe = 0.0;
    for (const char* teil : regel.teile) summe += r.dec(teil);
    if (!Regelkontext::ungefaehr(summe, r.dec(regel.summe))) r.report(regel.fehler, regel.summe);
}

struct BegleitRegel {
    int fehler;
    Jahre jahre;
    Schluessel teile;
    const char* summe;
};

// The parts are those of the sum rules of the same years.
constexpr BegleitRegel kBegleitRegeln[] = {
    {30365, bis(2002, 2006), kTeileA85, "3006001"},  // A105
    {30366, bis(2002, 2003), kTeileA87, "3006901"},  // A106
    {30367, ab(2004), kTeileA88, "3006901"},         // A107
};

void pruefe(Regelkontext& r, const BegleitRegel& regel) {
    if (!r.gilt(regel.jahre) || r.noneSet(regel.teile) || r.set(regel.summe)) return;
    r.reportGesetzte(regel.fehler, regel.teile);
}

}  // namespace

void pruefeSummenUndBegleiter(Regelkontext& r) {
    for (const auto& regel : kSummenRegeln) pruefe(r, regel);   // A85 to A104
    for (const auto& regel : kBegleitRegeln) pruefe(r, regel);  // A105 to A107
}

}  // namespace tarvix::gruppe_a
