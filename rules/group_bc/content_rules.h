// The content rule shared by groups B and C: a return that names its business (trigger fields)
// but fills not one field of its year's content list.
#pragma once

#include "caseaccess/rule_notation.h"
#include "rules/group_bc/content_lists.h"

namespace tarvix {
namespace inhalt {

// Nothing when the two exemption fields are both filled and both read as 0 (an empty value or a
// text without leading digits reads as 0); otherwise, when a trigger field is filled and no field
// of the list is, sets the flag and reports the number on every filled trigger field in order.
void pruefeInhaltsregel(Regelkontext& r, int fehler, Schluessel ausloeser, Schluessel liste);

}  // namespace inhalt
}  // namespace tarvix
