// Under Wine (no Google Benchmark for the target): a full 102,400-byte raw scan of live memory,
// region queries and all, as SnapshotCallStack runs it, and the raw snapshot a raise takes.
// Prints the mean of each over its rounds.
#include "crash_report/base/CurrentTib_win.h"
#include "crash_report/capture/LiveStackLookup.h"
#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/capture/StackScan.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double Now()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

// 100 KB of stack words: this thread's live stack repeated, so the return addresses are real.
std::vector<uint8_t> StackImage()
{
    const NT_TIB* tib = scryer::CurrentTib();
    const auto top = uintptr_t(tib->StackBase);
    const auto here = uintptr_t(__builtin_frame_address(0));
    std::vector<uint8_t> live(reinterpret_cast<const uint8_t*>(here), reinterpret_cast<const uint8_t*>(top));
    std::vector<uint8_t> image(scryer::kMaxStackScanBytes);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = live[i % live.size()];
    return image;
}

template <class F> void Time(const char* name, int rounds, F step)
{
    step(); // first round loads the module records
    const double start = Now();
    for (int i = 0; i < rounds; ++i)
        step();
    std::printf("%-44s %10.2f us\n", name, (Now() - start) / rounds * 1e6);
}

// A raise 90 KB down the stack: the snapshot copies those 90 KB.
__attribute__((noinline)) void DeepSnapshot()
{
    volatile char depth[90 * 1024];
    depth[0] = 0;
    scryer::SnapshotRawStack(0, false, uint32_t(uintptr_t(&depth[0])));
}

} // namespace

int main()
{
    const std::vector<uint8_t> image = StackImage();
    size_t frames = 0;
    auto scan = [&](bool lookup) {
        auto memory = scryer::OpenLiveAddressSpace();
        auto modules = scryer::OpenLiveModuleRecords();
        scryer::StackScanContext context{*memory, *modules};
        scryer::StackScanParameters parameters;
        parameters.start = uint32_t(uintptr_t(image.data()));
        parameters.top = parameters.start + uint32_t(image.size()) - 1;
        parameters.lookup = lookup;
        scryer::TScryerStackList list;
        scryer::ScanStackForReturns(context, list, parameters);
        frames = list.Count();
    };
    Time("full 100 KB raw scan, modules only", 50, [&] { scan(false); });
    Time("full 100 KB raw scan, located", 50, [&] { scan(true); });
    std::printf("frames found per scan: %u\n", unsigned(frames));
    scryer::StartRawStackSnapshots();
    Time("raw snapshot, 90 KB of stack", 2000, [] { DeepSnapshot(); });
    return 0;
}
