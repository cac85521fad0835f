// The exception hierarchy. Messages are Windows-1252 bytes, as the system shows them.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace orv {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

#define ORV_EXCEPTION_CLASS(Name, Base)                                                                                \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
    }

ORV_EXCEPTION_CLASS(EStreamError, Exception);
ORV_EXCEPTION_CLASS(EReadError, EStreamError);
ORV_EXCEPTION_CLASS(EWriteError, EStreamError);
ORV_EXCEPTION_CLASS(EConvertError, Exception);
ORV_EXCEPTION_CLASS(EVariantError, Exception);

// Faults of the processor and the system turned into exceptions, and the arithmetic failures that
// name the same conditions. Crash reports tell them from the program's own exceptions by this
// common ancestor.
ORV_EXCEPTION_CLASS(EExternal, Exception);
ORV_EXCEPTION_CLASS(EIntError, EExternal);
ORV_EXCEPTION_CLASS(EDivByZero, EIntError);
ORV_EXCEPTION_CLASS(ERangeError, EIntError);
ORV_EXCEPTION_CLASS(EIntOverflow, EIntError);
ORV_EXCEPTION_CLASS(EMathError, EExternal);
ORV_EXCEPTION_CLASS(EInvalidOp, EMathError);
ORV_EXCEPTION_CLASS(EZeroDivide, EMathError);
ORV_EXCEPTION_CLASS(EOverflow, EMathError);
ORV_EXCEPTION_CLASS(EUnderflow, EMathError);
ORV_EXCEPTION_CLASS(EAccessViolation, EExternal);
ORV_EXCEPTION_CLASS(EPrivilege, EExternal);
ORV_EXCEPTION_CLASS(EControlC, EExternal);
ORV_EXCEPTION_CLASS(EStackOverflow, EExternal);
ORV_EXCEPTION_CLASS(EExternalException, EExternal);

// A failed operating-system call: the system's text for the code.
class EOSError : public Exception {
public:
    EOSError(std::string message, uint32_t code) : Exception(std::move(message)), code_(code) {}
    uint32_t Code() const noexcept { return code_; }

private:
    uint32_t code_;
};

// Raises EOSError for the calling thread's last error (GetLastError, or errno natively).
[[noreturn]] void RaiseLastOSError();
// The system's message text for an error code.
std::string SysErrorMessage(uint32_t code);

namespace platform {
// GetLastError, or errno natively (orvSysErrors_win.cpp / orvSysErrors_posix.cpp).
uint32_t LastOSErrorCode();
} // namespace platform

} // namespace orv
