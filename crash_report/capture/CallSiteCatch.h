// What a frame's exception table does with a thrown type at one call site, as the C++ personality
// routine would decide it in its search phase: a catch-all or a typed clause takes it, cleanups
// let it pass, and a call site missing from the table or an allowed-type list that does
// not list the type end in terminate. Type entries are read defensively from memory: an
// unreadable one ends the frame's clauses (the frame does not catch).
#pragma once

#include "crash_report/capture/LsdaTable.h"

#include <cstdint>
#include <typeinfo>

namespace scryer {

struct CallSiteCatch {
    uint8_t Kind = 0;        // 0 passes it on, 1 catch-all, 2 typed clause
    bool Terminates = false; // the run-time would terminate here
    uintptr_t LandingPad = 0;
    const std::type_info* CaughtAs = nullptr;
};

CallSiteCatch ClassifyCallSite(const LsdaTable& table, uint64_t ip, const std::type_info& thrown);

} // namespace scryer
