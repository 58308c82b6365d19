// The tables of rule group B: the line loop B1, the companion and reverse-companion rules B2 to
// B20, and the content rules B21 to B23 with group B's trigger fields.
#pragma once

#include <cstddef>

#include "caseaccess/rule_rows.h"
#include "rules/group_bc/content_lists.h"

namespace tarvix::gruppe_b {

// The rows are laid out as the written tables are; the formatter leaves them so.
// clang-format off

// B1, the line loop: until 2004 the two lines of 30087/30088 each need their 30089 of the same
// line; the keys are the stems followed by the line number in two digits. Line 1 reports 30370,
// line 2 30380. From 2005 B3 and B4 take over with a third listed field.
struct ZeilenRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    int zeile;
};

inline constexpr const char* kZeilenStaemme[] = {"30087", "30088"};  // the listed fields, in report order
inline constexpr const char* kZeilenBegleitStamm = "30089";
inline constexpr int kZeilenBreite = 2;

inline constexpr ZeilenRegel kZeilenRegeln[] = {
    {"B1", 30370, bis(1999, 2004), 1},
    {"B1", 30380, bis(1999, 2004), 2},
};

// The longest list of a companion rule (B2) has twelve fields.
inline constexpr std::size_t kMaxFelder = 12;

enum class Art {
    kBegleit,  // a listed field is filled, the companion is not: every filled listed field is reported
    kUmkehr,   // the companion is filled, no listed field is: the companion is reported
};

// A companion or reverse-companion rule as its table row reads: the listed fields in report order,
// then the companion field.
struct BegleitRegel {
    const char* regel;
    int fehler;
    Jahre jahre;
    Art art;
    const char* felder[kMaxFelder];
    const char* begleiter;

    constexpr Schluessel liste() const {
        std::size_t n = 0;
        while (n < kMaxFelder && felder[n] != nullptr) ++n;
        return Schluessel(felder, n);
    }
};

inline constexpr BegleitRegel kBegleitRegeln[] = {
    {"B2", 30364, ab(2007), Art::kBegleit,
     {"3003304", "3003406", "3003506", "3004402", "3003704", "3003804", "3005002", "3005302", "3005004", "3005702",
      "3102901", "3005901"},
     "3006001"},
    {"B3", 30371, ab(2005), Art::kBegleit, {"3008701", "3008801", "3008803"}, "3008901"},
    {"B4", 30381, ab(2005), Art::kBegleit, {"3008702", "3008802", "3008804"}, "3008902"},
    {"B5", 30390, bis(1999, 2000), Art::kBegleit, {"3101102", "3101202", "3101302", "3101402"}, "3101501"},
    {"B6", 30391, bis(2001, 2006), Art::kBegleit, {"3101102", "3101302", "3101304", "3101402"}, "3101501"},
    {"B7", 30392, ab(2007), Art::kBegleit, {"3100903", "3101302", "3101304", "3101402"}, "3101501"},
    {"B8", 30400, bis(1999, 2000), Art::kBegleit, {"3102102", "3102202", "3102302"}, "3102401"},
    {"B9", 30401, bis(2001, 2006), Art::kBegleit, {"3102102", "3102302", "3102304"}, "3102401"},
    {"B10", 30406, ab(2007), Art::kBegleit, {"3101702", "3102302", "3102304"}, "3102401"},
    {"B11", 30402, bis(2002, 2003), Art::kBegleit,
     {"3102306", "3102403", "3102502", "3102702", "3102803", "3102903"}, "3103001"},
    {"B12", 30403, nur(2004), Art::kBegleit, {"3102204", "3102308", "3102405", "3102504"}, "3102601"},
    {"B13", 30404, ab(2004), Art::kBegleit, {"3102805"}, "3102904"},
    {"B14", 30405, ab(2005), Art::kBegleit, {"3102204", "3102308", "3102405", "3102504", "3102603"}, "3102601"},
    {"B15", 30410, bis(1999, 2000), Art::kBegleit, {"3202402", "3202502", "3202602", "3202702"}, "3202801"},
    {"B16", 30411, nur(2001), Art::kBegleit, {"3202402", "3202602", "3202702"}, "3202801"},
    {"B17", 30420, bis(1999, 2000), Art::kUmkehr, {"3202401", "3202501", "3202601", "3202701"}, "3203001"},
    {"B18", 30421, nur(2001), Art::kUmkehr, {"3202401", "3202601", "3202701"}, "3203001"},
    {"B19", 30430, bis(1999, 2000), Art::kBegleit, {"3202401", "3202501", "3202601", "3202701"}, "3203001"},
    {"B20", 30431, nur(2001), Art::kBegleit, {"3202401", "3202601", "3202701"}, "3203001"},
};

// Group B's trigger fields; unlike group C's they include 3000701.
inline constexpr const char* kAusloeser[] = {"3000601", "3001701", "3000701", "3001401", "3001501", "3011101", "3011401"};

inline constexpr inhalt::InhaltsRegel kInhaltsRegeln[] = {
    {"B21", 30440, nur(1999), inhalt::kL1999},
    {"B22", 30441, nur(2000), inhalt::kL2000},
    {"B23", 30442, nur(2001), inhalt::kL2001},
};

// clang-format on

// B1 puts its keys together from a stem of five characters and the line number in two digits.
static_assert(zeichenZahl(kZeilenBegleitStamm) + kZeilenBreite == 7);
static_assert(zeichenZahl(kZeilenStaemme[0]) + kZeilenBreite == 7 &&
              zeichenZahl(kZeilenStaemme[1]) + kZeilenBreite == 7);
static_assert(jedeZeile(kZeilenRegeln, [](const ZeilenRegel& z) { return z.zeile >= 1 && z.zeile <= 99; }));
static_assert(jedeZeile(kBegleitRegeln,
                        [](const BegleitRegel& z) { return siebenZeichen(z.begleiter) && siebenZeichen(z.liste()); }));
static_assert(siebenZeichen(kAusloeser));
static_assert(jedeZeile(kInhaltsRegeln, [](const inhalt::InhaltsRegel& z) { return siebenZeichen(z.liste); }));

}  // namespace tarvix::gruppe_b
