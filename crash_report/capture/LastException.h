// The last exception the hooks saw, for the processing and the exported entry points, and a
// message that replaces the exception's own in the report. Written from throw and fault handlers:
// fixed storage only, nothing allocated.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

namespace scryer {

struct RememberedException {
    const void* object = nullptr; // identity only: the object may be gone by the time it is read
    uint32_t address = 0;
    bool language = false; // a C++ exception, not a system fault
    const std::type_info* type = nullptr;
};

// Keeps this call's object, address and flag, and beside them the last non-null object and the
// last non-zero address each on its own. `type` and `message` (when given) describe the object
// while it is alive; the message is kept as a copy of at most 255 characters.
void RememberLastException(const void* object, uint32_t address, bool language, const std::type_info* type = nullptr,
                           const char* message = nullptr);
RememberedException LastRememberedCall(); // exactly what the last call gave
const void* LastExceptionObject();        // the last non-null object
uint32_t LastExceptionAddress();          // the last non-zero address
std::string LastExceptionMessage();       // the message kept with the last non-null object

// Called by the program carrying the library: a text that the report shows instead of the
// exception's message; empty clears it.
void SetReportMessageOverride(const std::string& text);
// The override when set, else `message`: the message of the exception being processed, which the
// processing keeps whole (the copy kept by RememberLastException is cut to 255 characters).
std::string ReportMessageText(const std::string& message);

} // namespace scryer
