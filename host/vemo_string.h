// The host's text type and its exception family.
#pragma once

#include <exception>
#include <string>

namespace vemo {

// Every text that crosses a host interface is a byte string (ISO 8859-1 where it holds umlauts).
using VemoString = std::string;

namespace exception {

// Base of the host's exceptions: a subsystem, a code and a message text.
class VemoException : public std::exception {
public:
    VemoException(int subsystem, int code, const VemoString& meldung);
    ~VemoException() override;
    const char* what() const noexcept override;
    int getSubsystem() const { return subsystem_; }
    int getCode() const { return code_; }
    const VemoString& getMeldung() const { return meldung_; }

private:
    int subsystem_;
    int code_;
    VemoString meldung_;
};

// Raised by the period parser when a number does not fit its format.
class InvalidFormatException : public VemoException {
public:
    explicit InvalidFormatException(const VemoString& meldung);
    ~InvalidFormatException() override;
};

}  // namespace exception
}  // namespace vemo
