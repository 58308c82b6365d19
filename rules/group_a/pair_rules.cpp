// Rules A23 to A42: two fields that belong together are filled both or neither. A half-filled
// pair is reported on the half that is there.
#include "rules/group_a/group_a_families.h"

namespace tarvix::gruppe_a {

namespace {

struct PaarRegel {
    int fehler;
    Jahre jahre;
    const char* p;
    const char* q;
};

// The pairs 3005301/3005302 and 3005701/3005702 changed their numbers together: 1999 has its own,
// from 2000 the later ones apply (A25 to A30).
constexpr PaarRegel kPaarRegeln[] = {
    {30090, bis(1998, 2005), "3005001", "3005002"},  // A23
    {30091, ab(2006), "3005001", "3005002"},         // A24
    {30100, nur(1999), "3005301", "3005302"},        // A25
    {30110, nur(1999), "3005701", "3005702"},        // A26
    {30101, ab(2000), "3005301", "3005302"},         // A27
    {30111, bis(2000, 2001), "3005701", "3005702"},  // A28
    {30112, bis(2002, 2005), "3005701", "3005702"},  // A29
    {30113, ab(2006), "3005701", "3005702"},         // A30
    {30115, ab(2001), "3101303", "3101304"},         // A31
    {30120, kAlle, "3101401", "3101402"},            // A32
    {30125, ab(2001), "3102303", "3102304"},         // A33
    {30126, bis(2002, 2003), "3102501", "3102502"},  // A34
    {30127, bis(2002, 2003), "3102902", "3102903"},  // A35
    {30130, bis(1999, 2001), "3202701", "3202702"},  // A36
    {30132, ab(2004), "3102203", "3102204"},         // A37
    {30133, ab(2004), "3102307", "3102308"},         // A38
    {30134, ab(2004), "3102404", "3102405"},         // A39
    {30135, ab(2004), "3102503", "3102504"},         // A40
    {30136, ab(2005), "3102602", "3102603"},         // A41
    {30131, ab(2004), "3102804", "3102805"},         // A42
};

void pruefe(Regelkontext& r, const PaarRegel& regel) {
    if (!r.gilt(regel.jahre)) return;
    const bool p = r.set(regel.p);
    const bool q = r.set(regel.q);
    if (p == q) return;
    // Exactly one of the two is set, so this makes one report.
    r.reportGesetzte(regel.fehler, {regel.p, regel.q});
}

}  // namespace

void pruefePaare(Regelkontext& r) {
    for (const auto& regel : kPaarRegeln) pruefe(r, regel);
}

}  // namespace tarvix::gruppe_a
