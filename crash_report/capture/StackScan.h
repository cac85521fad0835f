// Building a call stack from a thread's stack memory: every word that points just behind a call
// instruction is a frame, located in its module's debug data, then pruned. The stack is read word
// by word, not along frame chains, so optimised code without frame pointers still shows.
#pragma once

#include "crash_report/capture/AddressSpace.h"
#include "crash_report/capture/CallForms.h"
#include "crash_report/modules/ScryerStackList.h"
#include "crash_report/options/OptionBits.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scryer {

// Longest stretch of a stack that is read (and the size of a raw snapshot).
constexpr uint32_t kMaxStackScanBytes = 102400;
// A list takes entries while it holds at most this many (the last one added is the 1025th).
constexpr size_t kMaxStackEntries = 1024;
// Kinds 0..4, the set every caller keeps.
constexpr uint8_t kAllFrameKinds = 0x1F;

// The module records a lookup names frames with.
class IModuleRecords {
public:
    virtual ~IModuleRecords() = default;
    // The record of the module at `handle` from the library's list, loaded when missing; null when
    // no module is there.
    virtual TScryerModuleInfo* Record(uint32_t handle) = 0;
    // Its file name (for entries made without lookup).
    virtual std::string FileName(uint32_t handle) = 0;
};

// What a scan works over; one per scan, used by one thread.
struct StackScanContext {
    IAddressSpace& memory;
    IModuleRecords& modules;
    CallFormTable forms = CallFormTable::WithGcc;
    bool devEnvironmentHost = false; // the host is the development environment (pruning rule 1)
};

struct StackScanParameters {
    uint32_t raiseAddress = 0;        // added first as the raising frame; 0 for none
    bool raiseMarked = true;          // that first frame is marked raising (else it is where the thread runs)
    uint32_t start = 0;               // lowest stack address read
    uint32_t top = 0;                 // highest address: a word is read only when it lies wholly at or below it
    uint8_t kindSet = kAllFrameKinds; // bit k keeps kind k; other entries are dropped
    int limit = -1;                   // most entries added (with skip >= 0)
    int skip = -1;                    // kept entries passed over first; -1 turns skip and limit off
    bool followCalls = true;          // also add the target of a direct call found on the stack
    bool lookup = true;               // locate in debug data; off: kind 1 with the module only
    uint8_t stackPart = 1;            // 1 the thread's own stack, 0 a saved caller stack
    uint32_t threadId = 0;
};

// Appends the frames found in [start, top] to `list`, then prunes what this scan added.
void ScanStackForReturns(StackScanContext& context, TScryerStackList& list, const StackScanParameters& parameters);
// A new list of the frames in the range, with lookup on.
std::unique_ptr<TScryerStackList> BuildStackFromRange(StackScanContext& context, StackScanParameters parameters);


} // namespace scryer
