#include "caseaccess/filing_reference.h"

namespace tarvix {

VemoOrdnungsBegriffUst::~VemoOrdnungsBegriffUst() = default;

// TODO(filing reference issue)
void VemoOrdnungsBegriffUst::ermittleOrdnungsBegriff(vemo::VemoSteuerFallBase&, const vemo::VemoString&,
                                                     const vemo::Unterfallart&, const vemo::Veranlagungszeitraum&) {}

}  // namespace tarvix
