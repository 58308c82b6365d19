// Text helpers of the utility library that shape values into canonical forms and the helpers of
// the name abbreviation.
//
// TODO(formal check issue): the canonical forms and the abbreviation helpers are filled in with
// the formal check; until then they return the text unchanged.
#include "host/vemoutil.h"

namespace vemo {

VemoString formatNumeric(const VemoString& text) { return text; }
VemoString formatFloat(const VemoString& text) { return text; }
VemoString trimLeadingZero(const VemoString& text) { return text; }
VemoString removeSpecialChars(const VemoString& text, char) { return text; }
VemoString replacePattern(const VemoString& text, const VemoString&, const VemoString&) { return text; }
VemoString reverse(const VemoString& text) { return text; }
VemoString formatRight(const VemoString& text, int, char) { return text; }

}  // namespace vemo
