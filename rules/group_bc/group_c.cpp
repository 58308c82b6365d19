#include "rules/group_bc/group_c.h"

namespace tarvix {

// TODO(groups B and C issue)
void checkRegelGruppeC(vemo::SteuerFallFeldWerte&, const char*, const vemo::Veranlagungszeitraum&,
                       vemo::PruefErgebnis&, int&) {}

}  // namespace tarvix
