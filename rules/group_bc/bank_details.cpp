#include "rules/group_bc/bank_details.h"

namespace tarvix {

// TODO(groups B and C issue)
void checkBankverbindung(vemo::SteuerFallFeldWerte&, vemo::PruefErgebnis&, int&) {}

}  // namespace tarvix
