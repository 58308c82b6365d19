// The header check of a case ("checkVorsatz").
#pragma once

#include "caseaccess/legacy_record.h"
#include "host/tax_case.h"

namespace tarvix {

// Tests channel, code combination, tax number, tax ids and tax office number; every failed test
// is reported on "???????". True when no test failed.
bool checkVorsatz(vemo::VemoSteuerFallBase& fall, const DBEndsV& satz);

}  // namespace tarvix
