// The stack of another thread of the process, taken while it is suspended and named after it
// runs again. While it is suspended only its context and its stack are copied, into a buffer made
// beforehand: it may hold the heap's or the loader's lock.
#pragma once

#include "crash_report/capture/StackScan.h"
#include "crash_report/modules/ScryerThreadsList.h"

#include <cstdint>
#include <vector>

namespace scryer {

struct ThreadStackCopy {
    uint32_t threadId = 0;
    uint32_t eip = 0, esp = 0, ebp = 0;
    uint32_t stackTop = 0;      // the thread's stack base (highest address, exclusive)
    std::vector<uint8_t> bytes; // from esp up, at most 102,400; made before the suspension
    uint32_t length = 0;        // bytes copied; 0 when nothing could be taken
};

// Makes the copy's buffer (before any thread is suspended).
void PrepareThreadStackCopy(ThreadStackCopy& copy);

// Suspends the thread (`threadHandle` with suspend and context rights), copies its registers and
// stack, resumes it. False when the thread could not be suspended or read; never the calling
// thread.
bool CopySuspendedThreadStack(void* threadHandle, uint32_t threadId, ThreadStackCopy& copy);

// Appends the copy's frames to `list` (own stack part, the thread's id); its current instruction
// (EIP) first when `withInstruction`: marked as the raising frame only when `raising` (the thread
// whose exception is reported), else where the thread runs, so that the report heads no other
// thread as the exception thread.
void ScanThreadStackCopy(StackScanContext& context, const ThreadStackCopy& copy, TScryerStackList& list,
                         bool withInstruction = false, bool raising = false);

// When the record holds a copy of the stack of the thread that let it run, appends the frames found
// in that copy (caller-stack part, the id of the thread that let it run).
void AddCallingThreadStack(StackScanContext& context, const TScryerThreadRecord& record, TScryerStackList& list);

} // namespace scryer
