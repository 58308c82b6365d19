/*
 * Carries a failure as subsystem, code and message; what() returns the stored message's own
 * buffer, so the pointer is valid only while the exception object lives.
 */
#include "host/vemo_string.h"

namespace vemo {
namespace exception {

VemoException::VemoException(int subsystem, int code, const VemoString& meldung)
    : subsystem_(subsystem), code_(code), meldung_(meldung) {}
VemoException::~VemoException() = default;
const char* VemoException::what() const noexcept { return meldung_.c_str(); }

InvalidFormatException::InvalidFormatException(const VemoString& meldung) : VemoException(0, -4, meldung) {}
InvalidFormatException::~InvalidFormatException() = default;

}  // namespace exception
}  // namespace vemo
