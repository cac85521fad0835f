/*
 * Turns an OS exception record into a message and an object of the matching EExternal class.
 * OsExceptionMessage writes the text from the code and the raise address, and for an access
 * violation also the access kind and the target. WithOsException picks the class by the same code,
 * builds it with that text and hands it to a maker that either wraps it in an exception pointer or
 * puts a copy on the heap. IsOsExceptionObject tells such objects apart by rethrowing. Codes
 * without a case of their own get EExternalException with a generic text.
 */
#include "crash_report/engine/OsExceptionObject_win.h"

#include "holm/server/common/runtime/orvNumbers.h"

namespace scryer {
namespace {

using namespace orv;

// Only the low 32 bits are written, padded to eight hex digits, so 0x1234 gives 00001234.
std::string Hex8(uintptr_t value) { return IntToHex(static_cast<uint32_t>(value), 8); }

// The file name of the module whose image holds address ("" when none).
std::string ModuleFileOf(const void* address)
{
    // The region's allocation base, the start of the image the address lies in, is taken as the
    // module handle. An unmapped address, or a base with no module loaded at it, gives the empty
    // name.
    MEMORY_BASIC_INFORMATION region;
    char path[MAX_PATH];
    if (!VirtualQuery(address, &region, sizeof region) || !region.AllocationBase ||
        !GetModuleFileNameA(static_cast<HMODULE>(region.AllocationBase), path, sizeof path))
        return "";
    const std::string full(path);
    // Both separators count, so a path ending in \app.exe and one ending in /app.exe both give
    // app.exe.
    const size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

// Calls make with the object of the record's class; each class keeps its own text.
template <class Make> auto WithOsException(const EXCEPTION_RECORD& record, Make&& make)
{
    const std::string message = OsExceptionMessage(record);
    // The cases match those of OsExceptionMessage, so each class gets the text written for its own
    // code, and the four floating point codes share EInvalidOp.
    switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION: return make(EAccessViolation(message));
    case EXCEPTION_STACK_OVERFLOW: return make(EStackOverflow(message));
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return make(EDivByZero(message));
    case EXCEPTION_INT_OVERFLOW: return make(EIntOverflow(message));
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return make(ERangeError(message));
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return make(EZeroDivide(message));
    case EXCEPTION_FLT_OVERFLOW: return make(EOverflow(message));
    case EXCEPTION_FLT_UNDERFLOW: return make(EUnderflow(message));
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_STACK_CHECK: return make(EInvalidOp(message));
    case EXCEPTION_PRIV_INSTRUCTION: return make(EPrivilege(message));
    case STATUS_CONTROL_C_EXIT: return make(EControlC(message));
    default: return make(EExternalException(message));
    }
}

} // namespace

std::string OsExceptionMessage(const EXCEPTION_RECORD& record)
{
    const auto address = reinterpret_cast<uintptr_t>(record.ExceptionAddress);
    switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION: {
        // Write only when the first argument is 1; any other value reads as Read. With fewer than
        // two arguments the text reads Read of address 00000000.
        const bool write = record.NumberParameters >= 2 && record.ExceptionInformation[0] == 1;
        const uintptr_t target = record.NumberParameters >= 2 ? record.ExceptionInformation[1] : 0;
        return "Access violation at address " + Hex8(address) + " in module '" + ModuleFileOf(record.ExceptionAddress) +
               "'. " + (write ? "Write" : "Read") + " of address " + Hex8(target);
    }
    case EXCEPTION_STACK_OVERFLOW: return "Stack overflow";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "Division by zero";
    case EXCEPTION_INT_OVERFLOW: return "Integer overflow";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "Range check error";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "Floating point division by zero";
    case EXCEPTION_FLT_OVERFLOW: return "Floating point overflow";
    case EXCEPTION_FLT_UNDERFLOW: return "Floating point underflow";
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_STACK_CHECK: return "Invalid floating point operation";
    case EXCEPTION_PRIV_INSTRUCTION: return "Privileged instruction";
    case STATUS_CONTROL_C_EXIT: return "Control-C hit";
    // An unlisted code shows the code itself and where it was raised, each as eight hex digits.
    default: return "External exception " + Hex8(record.ExceptionCode) + " at address " + Hex8(address);
    }
}

std::exception_ptr MakeOsExceptionObject(const EXCEPTION_RECORD& record, const CONTEXT&)
{
    // The context is not used: the object depends on the record alone.
    return WithOsException(record, [](auto object) { return std::make_exception_ptr(object); });
}

orv::EExternal* NewOsExceptionObject(const EXCEPTION_RECORD& record)
{
    // decltype(object) is the concrete class the switch chose, so the heap copy keeps that class,
    // and the caller receives it through its EExternal base.
    return WithOsException(record, [](auto object) -> EExternal* { return new decltype(object)(object); });
}

bool IsOsExceptionObject(const std::exception_ptr& object)
{
    if (!object)
        return false;
    try {
        // Rethrowing lets a catch clause test the class behind the pointer; any class derived from
        // EExternal matches the first handler.
        std::rethrow_exception(object);
    } catch (const EExternal&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace scryer
