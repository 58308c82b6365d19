#include "rules/group_a/group_a.h"

namespace tarvix {

// TODO(group A issue)
void checkRegelGruppeA(vemo::SteuerFallFeldWerte&, const char*, const vemo::Veranlagungszeitraum&,
                       vemo::PruefErgebnis&, int&) {}

}  // namespace tarvix
