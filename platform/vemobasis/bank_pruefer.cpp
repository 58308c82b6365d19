// IBAN and BIC checkers.
// TODO(bank-details issue): the registry-based checks come with the bank-details check; until
// then every value counts as valid.
#include "host/vemobasis.h"

namespace vemo {

IBANPruefer::IBANPruefer() = default;
IBANPruefer::~IBANPruefer() = default;
int IBANPruefer::istGueltig(const VemoString&) const { return kPruefungOk; }

BICPruefer::BICPruefer() = default;
BICPruefer::~BICPruefer() = default;
int BICPruefer::istGueltig(const VemoString&) const { return kPruefungOk; }

}  // namespace vemo
