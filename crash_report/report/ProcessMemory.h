// The process's own memory as the report reads it: only readable, committed pages, never faulting.
#pragma once

#include "crash_report/report/AsmListingSources.h"

namespace scryer {

// Unreadable bytes end a read.
class ProcessMemory : public IAsmMemory {
public:
    size_t Read(uint32_t va, uint8_t* dst, size_t count) const override;
};

} // namespace scryer
