// The tracker's shutdown report: the blocks still live are cut to 1025, their stack words turned
// into call sites, folded by first call site and size (and, with FoldChildren, children into the
// object that created them), and handed to the leak callbacks one leak at a time.
#pragma once

#include "crash_report/capture/AddressSpace.h"
#include "crash_report/leaks/SLeaks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

constexpr size_t kMaxReportedBlocks = 1025;

struct LeakCodeRange {
    uint32_t begin = 0, end = 0; // [begin, end)
};

// A leak every program of a class library has and nobody can free: with DropKnown the first
// live object of one of `objectClasses` (in that order of preference) is left out when
// `dropObject`, and one live data block of each of `dataSizes` when such an object is live.
struct KnownLeakRule {
    std::vector<std::string> objectClasses; // compared without case along the ancestors
    uint32_t objectSize = 0;                // 0: any
    bool dropObject = true;
    std::vector<uint32_t> dataSizes;
};

struct LeakReportRules {
    // The allocator's own code: leading call sites inside it are passed over, so a leak begins at
    // the program's call.
    std::vector<LeakCodeRange> ownCode;
    std::vector<KnownLeakRule> knownLeaks; // none by default
    // Memory that still holds blocks when the report runs and frees them after it: the module's
    // static data (the C++ run time's statics, linked into the module, among them) and the ending
    // thread's stack. With option 0x04 a block these reach, directly or through other blocks, is
    // left out: static destructors and the frames still to return free it after the library's end.
    std::vector<LeakCodeRange> roots;
};

// The steps, each named in the message a failure shows. Call sites are read through `memory`
// (cached per page for the report).
void ReportLeaks(LeakTracker& tracker, IAddressSpace& memory, const LeakReportRules& rules);

// Shutdown: ends recording, reports when the list is not empty, then calls the end hook.
// Recording should end before `memory` is made, so that the report's own blocks stay out of it.
void StopLeakTracking(LeakTracker& tracker, IAddressSpace& memory, const LeakReportRules& rules);

// Marks dropped every live block that `roots` reach: a word that points into a block's user bytes
// keeps it, and its words keep others in turn.
void DropReachableBlocks(IAddressSpace& memory, const std::vector<LeakBlockHeader*>& blocks,
                         const std::vector<LeakCodeRange>& roots);

// One list of words turned into call sites in place (zero-filled after the last); their count.
size_t PurgeCallSites(IAddressSpace& memory, uint32_t* words, size_t count, const LeakReportRules& rules);

} // namespace scryer
