#include "caseaccess/name_abbreviation.h"

namespace tarvix {

// TODO(filing reference issue)
vemo::VemoString ermittleNamensKuerzel(const vemo::VemoString&, int laenge) {
    return vemo::VemoString(static_cast<std::size_t>(laenge > 0 ? laenge : 0), 'X');
}

}  // namespace tarvix
