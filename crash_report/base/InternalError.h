// The handler of the library's own failures: one line to the debugger output and, when a developer
// is at hand (a debugger attached), a bug file beside the program and the offer to send it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

constexpr const char* kLibraryVersionText = "6.0.14";
constexpr const char* kBuildEnvironmentName = "GCC (mingw-w64, i686)";
constexpr const char* kSupportAddress = "support@scryerlog.invalid";

// Where an address lies, as far as it is known.
struct AddressPlace {
    uintptr_t Address = 0;
    uintptr_t ModuleBase = 0;
    std::string ModuleFile;
    std::string Unit, ClassName, Procedure, Line, Offset;
};

// "$%8.8x - [%8.8x] %s - %s - %s - %s - %s[%s]".
std::string FormatAddressLine(const AddressPlace& place);
// One line per entry, "NN $address - [base] file " and, for an entry with a line number,
// "- unit - class - procedure - line[offset]"; every line after the first indented by 12 blanks.
std::string FormatCallStackLines(const std::vector<AddressPlace>& stack);

// "$xx " for each byte.
std::string DumpText(const uint8_t* bytes, size_t count);

struct BugReport {
    std::string Date, Os, Dump, Section, LastException, AddressLine, ClassName, Message, CallStack;
};
std::string BugText(const BugReport& report);

// "[ERROR] - Section: %s - Address: %s - Message: \"%s\"".
std::string InternalErrorLine(const std::string& section, uintptr_t address, const std::string& message);

struct GuardFault;

// The handler: section is a step name or a processing stage. Runs inside the handling of the
// failure (a catch block, or the critical-error hook of a guarded step), or after a guard caught
// the hardware `fault`; never raises. Aborts and socket errors are not reported.
void ReportInternalError(const std::string& section);
void ReportInternalError(const std::string& section, const GuardFault& fault);

// Whether ReportInternalError is running on some thread.
bool InsideInternalError();

// The failure being reported: where it happened, its class and its message.
struct InternalFailure {
    uintptr_t Address = 0;
    std::string ClassName;
    std::string Message = "General internal error.";
};

// What the bug file takes from the rest of the library, installed by its start: the class of the
// exception being processed (empty when none), an address named from the modules' debug data, the
// calling thread's call stack, and the mail of the bug file through the user's mail program (true
// when sent). Missing ones leave the line empty, name the module alone, walk the frame chain, or
// ask the user to send the file.
struct InternalErrorSources {
    std::string (*processedExceptionClass)() = nullptr;
    bool (*placeOf)(uintptr_t address, AddressPlace& place) = nullptr;
    std::vector<AddressPlace> (*callStack)() = nullptr;
    bool (*mailBugFile)(const std::string& path) = nullptr;
};
void SetInternalErrorSources(const InternalErrorSources& sources);
const InternalErrorSources& CurrentInternalErrorSources();

namespace platform {
// For a developer at hand (after the one line): the bug file beside the program and the offer to
// send it.
void ReportToDeveloper(const std::string& section, const InternalFailure& failure);
} // namespace platform

} // namespace scryer
