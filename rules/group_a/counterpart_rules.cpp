// Rules A43 to A84: twelve totals are carried over into copy fields elsewhere in the return. A
// total and its copy are filled both or neither, and both hold the same text. Each kind of fault
// has a pass of its own: first every copy that is missing, then every copy that differs, then
// every copy without its total.
#include "rules/group_a/group_a_families.h"

namespace tarvix::gruppe_a {

namespace {

struct QuelleKopieRegel {
    int fehler;
    Jahre jahre;
    const char* quelle;
    const char* kopie;
};

// The reported copy stands first, as it is the field the report names.
struct KopieQuelleRegel {
    int fehler;
    Jahre jahre;
    const char* kopie;
    const char* quelle;
};

// In every pass the pair 3006001/3009201 has one number for 1999, one for 2000 and 2001 and one
// from 2002 on. The copy field 3009502 belongs to 3103001 in 2002 and 2003 and to 3102601 from 2004.
constexpr QuelleKopieRegel kKopiePflicht[] = {
    {30140, nur(1999), "3006001", "3009201"},        // A43
    {30141, bis(2000, 2001), "3006001", "3009201"},  // A44
    {30142, ab(2002), "3006001", "3009201"},         // A45
    {30150, kAlle, "3006901", "3009901"},            // A46
    {30160, kAlle, "3008901", "3010001"},            // A47
    {30170, kAlle, "3008902", "3009701"},            // A48
    {30180, kAlle, "3101501", "3009401"},            // A49
    {30190, kAlle, "3102401", "3009501"},            // A50
    {30191, bis(2002, 2003), "3103001", "3009502"},  // A51
    {30192, ab(2004), "3102601", "3009502"},         // A52
    {30193, ab(2004), "3102904", "3009602"},         // A53
    {30200, nur(1999), "3102901", "3009601"},        // A54
    {30210, bis(1999, 2001), "3202801", "3009301"},  // A55
    {30220, bis(1999, 2001), "3203001", "3010801"},  // A56
};

constexpr QuelleKopieRegel kKopieGleich[] = {
    {30230, nur(1999), "3006001", "3009201"},        // A57
    {30231, bis(2000, 2001), "3006001", "3009201"},  // A58
    {30232, ab(2002), "3006001", "3009201"},         // A59
    {30240, kAlle, "3006901", "3009901"},            // A60
    {30250, kAlle, "3008901", "3010001"},            // A61
    {30260, kAlle, "3008902", "3009701"},            // A62
    {30270, kAlle, "3101501", "3009401"},            // A63
    {30280, kAlle, "3102401", "3009501"},            // A64
    {30281, bis(2002, 2003), "3103001", "3009502"},  // A65
    {30282, ab(2004), "3102601", "3009502"},         // A66
    {30290, nur(1999), "3102901", "3009601"},        // A67
    {30300, bis(1999, 2001), "3202801", "3009301"},  // A68
    {30310, bis(1999, 2001), "3203001", "3010801"},  // A69
    {30311, ab(2004), "3102904", "3009602"},         // A70
};

constexpr KopieQuelleRegel kQuellePflicht[] = {
    {30450, nur(1999), "3009201", "3006001"},        // A71
    {30451, bis(2000, 2001), "3009201", "3006001"},  // A72
    {30452, ab(2002), "3009201", "3006001"},         // A73
    {30460, kAlle, "3009901", "3006901"},            // A74
    {30470, kAlle, "3010001", "3008901"},            // A75
    {30480, kAlle, "3009701", "3008902"},            // A76
    {30490, kAlle, "3009401", "3101501"},            // A77
    {30500, kAlle, "3009501", "3102401"},            // A78
    {30501, bis(2002, 2003), "3009502", "3103001"},  // A79
    {30502, ab(2004), "3009502", "3102601"},         // A80
    {30510, nur(1999), "3009601", "3102901"},        // A81
    {30520, bis(1999, 2001), "3009301", "3202801"},  // A82
    {30530, bis(1999, 2001), "3010801", "3203001"},  // A83
    {30540, ab(2004), "3009602", "3102904"},         // A84
};

void pruefeKopieFehlt(Regelkontext& r, const QuelleKopieRegel& regel) {
    if (!r.gilt(regel.jahre)) return;
    if (r.set(regel.quelle) && r.unset(regel.kopie)) r.report(regel.fehler, regel.quelle);
}

// The texts are compared exactly: "1000" and "1000.00" differ, although they are the same amount.
void pruefeKopieGleich(Regelkontext& r, const QuelleKopieRegel& regel) {
    if (!r.gilt(regel.jahre)) return;
    if (r.unset(regel.quelle) || r.unset(regel.kopie)) return;
    const VemoString quelle = r.text(regel.quelle);
    const VemoString kopie = r.text(regel.kopie);
    if (quelle == kopie) return;
    r.setzeFehler();
    r.report(regel.fehler, regel.quelle);
    r.report(regel.fehler, regel.kopie);
}

void pruefeQuelleFehlt(Regelkontext& r, const KopieQuelleRegel& regel) {
    if (!r.gilt(regel.jahre)) return;
    if (r.set(regel.kopie) && r.unset(regel.quelle)) r.report(regel.fehler, regel.kopie);
}

}  // namespace

void pruefeGegenstuecke(Regelkontext& r) {
    for (const auto& regel : kKopiePflicht) pruefeKopieFehlt(r, regel);   // A43 to A56
    for (const auto& regel : kKopieGleich) pruefeKopieGleich(r, regel);   // A57 to A70
    for (const auto& regel : kQuellePflicht) pruefeQuelleFehlt(r, regel); // A71 to A84
}

}  // namespace tarvix::gruppe_a
