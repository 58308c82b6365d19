#include "caseaccess/formal_check.h"

namespace tarvix {

// TODO(formal check issue): the canonical forms come with the formal check.
int formalePlausipruefung(vemo::VemoSteuerFallBase&, const vemo::Unterfallart&, const vemo::Veranlagungszeitraum&,
                          const char*, const char*, const vemo::VemoString&) {
    return 0;
}

}  // namespace tarvix
