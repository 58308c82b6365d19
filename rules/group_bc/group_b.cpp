#include "rules/group_bc/group_b.h"

namespace tarvix {

// TODO(groups B and C issue)
void checkRegelGruppeB(vemo::SteuerFallFeldWerte&, const char*, const vemo::Veranlagungszeitraum&, int&) {}

}  // namespace tarvix
