// What one module's copy of the library hands to another's through the event exports: a plain
// exception record, string lists as a table of calls, flags as bytes. Every module carries its
// own run-time, so nothing here may be a C++ object of one module used by another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#if defined(__i386__)
#define SCRYER_EVENT_CALL __attribute__((stdcall))
#else
#define SCRYER_EVENT_CALL
#endif

namespace scryer {

struct TScryerExceptionRecord {
    uint32_t size = sizeof(TScryerExceptionRecord);
    const void* object = nullptr; // the exception object; only meaningful in objectModule
    uint32_t objectModule = 0;    // the module whose code made the object
    uint32_t address = 0;         // where the exception happened
    uint32_t threadId = 0;        // the thread it is reported under
    uint32_t module = 0;          // the module whose options process it
    uint32_t handled = 0;         // 1 when the program handles it
    uint32_t osRecordValid = 0;   // 1 when osRecord holds the system's record of a fault
    uint8_t osRecord[80] = {};
    char className[64] = {};       // zero-terminated, cut to fit
    const char* message = nullptr; // owned by the caller for the duration of the call
};

// A string list as the other module reaches it: through its own count, item, clear and add.
struct ScryerStringList {
    void* self;
    int32_t(SCRYER_EVENT_CALL* count)(void* self);
    const char*(SCRYER_EVENT_CALL* get)(void* self, int32_t index);
    void(SCRYER_EVENT_CALL* clear)(void* self);
    void(SCRYER_EVENT_CALL* add)(void* self, const char* text);
};

// The table over a vector of this module (valid while the vector lives).
ScryerStringList StringListTable(std::vector<std::string>& list);
// The entries of any module's list.
std::vector<std::string> ReadStringList(const ScryerStringList& list);
// Replaces the entries of any module's list.
void WriteStringList(const ScryerStringList& list, const std::vector<std::string>& entries);

} // namespace scryer
