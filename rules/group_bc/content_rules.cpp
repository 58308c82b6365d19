#include "rules/group_bc/content_rules.h"

namespace tarvix {
namespace inhalt {

void pruefeInhaltsregel(Regelkontext& r, int fehler, Schluessel ausloeser, Schluessel liste) {
    // A return whose two exemption fields are both filled and zero is exempt from every content rule.
    if (r.set("3011101") && r.set("3011401") && r.integer("3011101") == 0 && r.integer("3011401") == 0) return;
    if (r.anySet(ausloeser) && r.noneSet(liste)) r.reportGesetzte(fehler, ausloeser);
}

}  // namespace inhalt
}  // namespace tarvix
