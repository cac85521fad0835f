// OS exceptions as C++ objects of the EExternal family (EAccessViolation, EStackOverflow,
// EDivByZero, ...), so that reports and filters tell them from the program's own exceptions.
#pragma once

#include "holm/server/common/runtime/orvSysErrors.h"

#include <windows.h>

#include <exception>
#include <string>

namespace scryer {

// The exception's message: for an access violation "Access violation at address XXXXXXXX in
// module 'file'. Read of address XXXXXXXX" (or Write).
std::string OsExceptionMessage(const EXCEPTION_RECORD& record);

// The object for the exception (allocates: never from a first-chance handler).
std::exception_ptr MakeOsExceptionObject(const EXCEPTION_RECORD& record, const CONTEXT& context);
// The same object on the heap, owned by the caller.
orv::EExternal* NewOsExceptionObject(const EXCEPTION_RECORD& record);

// Whether an exception object is of that family.
bool IsOsExceptionObject(const std::exception_ptr& object);

} // namespace scryer
