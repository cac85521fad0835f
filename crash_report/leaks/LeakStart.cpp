/*
 * Starts and finishes a module's leak tracking. StartLeakTracking reads the option bits from the
 * module's resource block, or from the host program's block when the module's source byte is set.
 * It then starts the tracker and uses a one-byte probe to check that the module's operator new
 * really reaches it. FinishLeakTracking ends recording, adds the module's writable sections and
 * the ending thread's stack to the roots, and runs the report through the live address space.
 */
#include "crash_report/leaks/LeakStart.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/capture/LiveStackLookup.h"
#include "crash_report/leaks/LeakMessage.h"
#include "crash_report/leaks/LeakStackCapture.h"
#include "crash_report/leaks/ModuleAllocator.h"
#include "crash_report/modules/ModuleDataBlock.h"
#include "crash_report/modules/ModuleDataResource.h"
#include "crash_report/modules/ModuleImage.h"
#include "crash_report/modules/PeHeaders.h"

#include <new>
#include <utility>

namespace scryer {
namespace {

constexpr uint16_t kLeakOptionsVersion = 6000;
constexpr size_t kLeakOptionsByte = 14;
constexpr size_t kLeakSourceByte = 15;

// Returns 0 when the block's version is below kLeakOptionsVersion or the block is too short, so an
// old or short block gives no options.
uint8_t OptionsByte(ByteView resource, size_t at)
{
    if (ResourceBlockVersion(resource) < kLeakOptionsVersion || resource.size() <= at)
        return 0;
    return resource.data()[at];
}

// What still holds the module's blocks after its end: its writable sections (its statics and the
// C++ run time's, linked into it) and the stack of the frames that end it.
std::vector<LeakCodeRange> LiveRoots(uint32_t module, const void* endingFrame)
{
    std::vector<LeakCodeRange> roots;
    // When the image or its headers cannot be read, only the stack range is returned.
    if (const std::unique_ptr<IModuleImage> image = OpenLoadedModuleImage(module))
        if (const std::optional<PeHeaders> headers = ReadPeHeaders(*image))
            for (const PeSection& section : headers->sections)
                if (section.characteristics & kSectionWritable)
                    roots.push_back(
                        {module + section.virtualAddress, module + section.virtualAddress + section.virtualSize});
    LeakCodeRange stack;
    CallerStackRange(endingFrame, stack.begin, stack.end);
    roots.push_back(stack);
    return roots;
}

} // namespace

// The module's own block decides: below kLeakOptionsVersion there are no options. Otherwise a
// nonzero source byte takes the bits from the host's block, which must pass the version check too,
// and a zero byte takes them from the module's block.
LeakOptionSet ReadLeakOptions(ByteView moduleResource, ByteView hostResource)
{
    if (ResourceBlockVersion(moduleResource) < kLeakOptionsVersion)
        return {};
    if (OptionsByte(moduleResource, kLeakSourceByte))
        return LeakOptionSet::FromBits(OptionsByte(hostResource, kLeakOptionsByte));
    return LeakOptionSet::FromBits(OptionsByte(moduleResource, kLeakOptionsByte));
}

LeakReportRules& ModuleLeakRules()
{
    // FinishLeakTracking adds roots to a copy, so the stored rules never collect roots.
    static LeakReportRules rules;
    return rules;
}

bool StartLeakTracking(uint32_t module)
{
    bool on = false;
    auto start = [&] {
        const uint32_t host = ModuleHandleOf(FileNameOf(ModuleFileName(0)));
        const LeakOptionSet options = ReadLeakOptions(ModuleResourceData(module), ModuleResourceData(host));
        if (!options.Has(LeakOption::TrackingOn))
            return;
        LeakTracker& tracker = ModuleLeakTracker();
        // Clearing the callbacks before Start keeps none from an earlier run.
        tracker.Callbacks() = {};
        tracker.Start(ModuleMemoryTable(), options, CaptureAllocationStack);
        // If the probe did not go through the tracker, tracking is uninstalled, and the message
        // appears only under a debugger.
        void* probe = ::operator new(1);
        const bool reached = LeakTracker::Tracked(probe);
        ::operator delete(probe);
        if (!reached) {
            tracker.Uninstall();
            if (LeakDebuggerAttached())
                ShowLeakMessage("The \"Memory Leaks Catches\" is disabled in the \"" +
                                    FileNameOf(ModuleFileName(module)) +
                                    "\" module, because compiled with RunTime-Packages.",
                                "Error");
            return;
        }
        on = true;
    };
    // A fault anywhere in the start shows one message and leaves tracking reported as off.
    if (Guarded(std::move(start)) != GuardResult::Completed)
        ShowLeakMessage("Error in SLeaks Initialization.", "Error");
    return on;
}

void FinishLeakTracking()
{
    LeakTracker& tracker = ModuleLeakTracker();
    if (!tracker.Installed())
        return;
    tracker.EndTracking(); // what the report allocates is not the program's
    // The report's own frames lie below this one: their words are not the program's.
    LeakReportRules rules = ModuleLeakRules();
    const std::vector<LeakCodeRange> roots = LiveRoots(RunningModuleHandle(), __builtin_frame_address(0));
    rules.roots.insert(rules.roots.end(), roots.begin(), roots.end());
    std::unique_ptr<IAddressSpace> memory = OpenLiveAddressSpace();
    StopLeakTracking(tracker, *memory, rules);
}

} // namespace scryer
