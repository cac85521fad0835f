/*
 * Handles the library's own failures. ReportInternalError enters HandleInternalError, which lets
 * one report run at a time and runs Report under RunGuarded. Report takes the failure from an
 * explicit guard fault, then a guarded step's fault, then the C++ exception in flight. It drops
 * aborts and socket errors, writes one debugger line, and passes on to platform::ReportToDeveloper
 * when a developer is present. The formatting helpers build the bug file's lines, and gSources
 * keeps the installed callbacks for the platform report.
 */
#include "crash_report/base/InternalError.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/base/RunGuardedStep.h"
#include "crash_report/base/SehGuard.h"

#include <atomic>
#include <cstdio>
#include <exception>

namespace scryer {

namespace {

// Count of running reports across all threads; while it is above zero, new reports are dropped and
// InsideInternalError is true.
std::atomic<int> gInside{0};
InternalErrorSources gSources;

InternalFailure FaultFailure(uint32_t code, uintptr_t address)
{
    InternalFailure failure;
    failure.Address = address;
    // Only this fault code is named EAccessViolation; every other code becomes EExternalException.
    failure.ClassName = code == 0xC0000005 ? "EAccessViolation" : "EExternalException";
    failure.Message = FaultMessage(code, address);
    return failure;
}

// The failure being handled; skip: an abort or a socket error, which are not reported.
InternalFailure TakeCurrentFailure(const GuardFault* guarded, bool& skip)
{
    InternalFailure failure;
    skip = false;
    // A fault a guard caught wins over one recorded for a guarded step, which wins over a C++
    // exception; with none of them, the class stays empty and the default message stays.
    if (guarded && guarded->Code != 0)
        return FaultFailure(guarded->Code, guarded->Address);
    const GuardedStepFault fault = CurrentGuardedStepFault();
    if (fault.Code != 0)
        return FaultFailure(fault.Code, fault.Address);
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return failure;
    failure.Address = CurrentExceptionAddress();
    try {
        // Rethrowing is the only way to look inside the exception_ptr; a non-std exception keeps
        // the address but leaves the class empty and the default message in place.
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        const std::type_info& type = typeid(e);
        failure.ClassName = ClassNameOf(type);
        failure.Message = e.what() ? e.what() : "";
        skip = TrustedHasAncestorNamed(type, "EAbort") || TrustedHasAncestorNamed(type, "EScryerSocketError");
    } catch (...) {
    }
    return failure;
}

void Report(const std::string& section, const GuardFault* fault)
{
    bool skip = false;
    const InternalFailure failure = TakeCurrentFailure(fault, skip);
    if (skip)
        return;
    // The one line always goes out; the bug file and the question only bother a developer.
    WriteDebuggerLine(InternalErrorLine(section, failure.Address, failure.Message));
    if (DeveloperPresent())
        platform::ReportToDeveloper(section, failure);
}

std::string Hex8(uintptr_t value)
{
    char buf[16];
    // Lower-case and zero-padded to eight digits: 0x1A2B gives "00001a2b".
    std::snprintf(buf, sizeof buf, "%8.8x", static_cast<unsigned>(value));
    return buf;
}

void HandleInternalError(const std::string& section, const GuardFault* fault)
{
    // fetch_add returns the previous count, so any value above zero means a report is already
    // running; the increment is undone and this report is dropped.
    if (gInside.fetch_add(1) > 0) {
        --gInside;
        return;
    }
    // The lambda captures nothing, so the arguments reach it through this pointer.
    struct Call {
        const std::string* section;
        const GuardFault* fault;
    } call{&section, fault};
    // The handler itself must never fail into the program.
    RunGuarded(
        [](void* p) {
            auto* c = static_cast<Call*>(p);
            try {
                Report(*c->section, c->fault);
            } catch (...) {
            }
        },
        &call);
    // Decremented after the guarded run in every case, so a later failure can be reported again.
    --gInside;
}

} // namespace

std::string FormatAddressLine(const AddressPlace& p)
{
    return "$" + Hex8(p.Address) + " - [" + Hex8(p.ModuleBase) + "] " + p.ModuleFile + " - " + p.Unit + " - " +
           p.ClassName + " - " + p.Procedure + " - " + p.Line + "[" + p.Offset + "]";
}

std::string FormatCallStackLines(const std::vector<AddressPlace>& stack)
{
    std::string text;
    for (size_t i = 0; i < stack.size(); ++i) {
        const AddressPlace& p = stack[i];
        char index[8];
        // Entries are numbered with two hex digits of the low byte: entry 10 shows "0A", and entry
        // 256 wraps to "00".
        std::snprintf(index, sizeof index, "%2.2X", static_cast<unsigned>(i & 0xFF));
        if (i > 0)
            text += std::string(12, ' ');
        std::string place;
        // Without a line number, only the address, the base and the file are printed, followed by
        // a trailing blank.
        if (!p.Line.empty())
            place = "- " + p.Unit + " - " + p.ClassName + " - " + p.Procedure + " - " + p.Line + "[" + p.Offset + "]";
        text += std::string(index) + " $" + Hex8(p.Address) + " - [" + Hex8(p.ModuleBase) + "] " + p.ModuleFile + " " +
                place + "\r\n";
    }
    return text;
}

std::string DumpText(const uint8_t* bytes, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, "$%2.2X ", bytes[i]);
        text += b;
    }
    return text;
}

std::string BugText(const BugReport& r)
{
    return std::string("Version   : ") + kLibraryVersionText + "\r\nDate      : " + r.Date + "\r\nOS        : " + r.Os +
           "\r\nRAD       : " + kBuildEnvironmentName + "\r\nDump      : " + r.Dump + "\r\nSection   : " + r.Section +
           "\r\nLastExcept: " + r.LastException + "\r\nAddress   : " + r.AddressLine +
           "\r\nException : " + r.ClassName + "\r\nMessage   : " + r.Message + "\r\nCall Stack: " + r.CallStack;
}

std::string InternalErrorLine(const std::string& section, uintptr_t address, const std::string& message)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%8.8X", static_cast<unsigned>(address));
    return "[ERROR] - Section: " + section + " - Address: " + hex + " - Message: \"" + message + "\"";
}

bool InsideInternalError() { return gInside.load() > 0; }

void SetInternalErrorSources(const InternalErrorSources& sources) { gSources = sources; }
const InternalErrorSources& CurrentInternalErrorSources() { return gSources; }

void ReportInternalError(const std::string& section) { HandleInternalError(section, nullptr); }
void ReportInternalError(const std::string& section, const GuardFault& fault) { HandleInternalError(section, &fault); }

} // namespace scryer
