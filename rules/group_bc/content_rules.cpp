// The content rule shared by groups B and C, with its exemption.
#include "rules/group_bc/content_rules.h"

namespace tarvix {
namespace inhalt {

void pruefeInhaltsregel(Regelkontext& r, int fehler, Schluessel ausloeser, Schluessel liste) {
    const auto& befreiung = kBefreiungsFelder;
    if (r.allSet(befreiung) && r.integer(befreiung[0]) == 0 && r.integer(befreiung[1]) == 0) return;
    if (r.anySet(ausloeser) && r.noneSet(liste)) r.reportGesetzte(fehler, ausloeser);
}

}  // namespace inhalt
}  // namespace tarvix
