// A thread record as it crosses from one module carrying the library to another (the exports of
// ThreadExports_win.h): 12 32-bit fields and two flags, packed to 50 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scryer {

#pragma pack(push, 1)
struct TScryerThreadRecordData {
    uint32_t threadId;
    uint32_t handle;       // as the creator got it
    uint32_t resumedBy;    // thread id
    uint32_t priority;     // 0x80000000 until known
    uint32_t threadObject; // object of the thread class, 0 for plain threads
    uint32_t stackTop;
    uint32_t savedSlot;    // the class's run method before it was wrapped
    uint32_t startRoutine; // the routine given to _beginthreadex
    uint32_t plainRoutine; // the routine given to CreateThread
    uint32_t parameter;
    uint32_t callerStackLength;
    uint32_t callerStack; // the resumer's stack copy, owned by the sending module
    uint8_t stackNotOwned;
    uint8_t reported;
};
#pragma pack(pop)
static_assert(sizeof(TScryerThreadRecordData) == 50, "the record's size is what other modules expect");
static_assert(offsetof(TScryerThreadRecordData, callerStack) == 44 &&
                  offsetof(TScryerThreadRecordData, stackNotOwned) == 48,
              "the record's layout is what other modules expect");

// Pointers as the record's 32-bit fields carry them (the record is a 32-bit module's).
inline uint32_t RecordValue(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
inline void* RecordPointer(uint32_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }

} // namespace scryer
