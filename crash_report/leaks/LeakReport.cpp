/*
 * Runs the shutdown leak report over the tracker's block list while holding its list lock. The
 * live blocks are collected, trimmed, given cleaned call sites, merged, handed to the tracker's
 * callbacks and, when the options ask for it, freed. ReportRun runs the steps in order and records
 * the name of the current one, so a fault caught by Guarded can name it. Blocks never leave the
 * vector: a step that discards one marks it kBlockDropped, and later steps skip whatever is not
 * live.
 */
#include "crash_report/leaks/LeakReport.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/ReadableMemory.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/capture/CallForms.h"
#include "crash_report/leaks/LeakMessage.h"
#include "crash_report/leaks/PageCachedMemory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace scryer {
namespace {

using Blocks = std::vector<LeakBlockHeader*>;

bool Live(const LeakBlockHeader* h) { return h->state == kBlockLive; }

// Empty for data blocks and for objects whose class cannot be found; HandleAnyLeak reports both as
// "Data".
std::string BlockClassName(LeakBlockHeader* h)
{
    if (!h->objectFlag)
        return {};
    const std::type_info* type = ClassOfObject(h->User());
    return type ? ClassNameOf(*type) : std::string();
}

// True when the object's class or one of its ancestors has the given name; data blocks never
// match.
bool IsOfClass(LeakBlockHeader* h, const std::string& name)
{
    return h->objectFlag && ClassHasAncestorNamed(ClassOfObject(h->User()), name);
}

// Gives the first live block in list order that matches the object flag, the size (0 matches any
// size) and, when a name is given, the class ancestry.
LeakBlockHeader* FirstLive(const Blocks& blocks, bool object, uint32_t size, const std::string& className)
{
    for (LeakBlockHeader* h : blocks)
        if (Live(h) && bool(h->objectFlag) == object && (size == 0 || h->size == size) &&
            (className.empty() || IsOfClass(h, className)))
            return h;
    return nullptr;
}

// For each rule, the first class in its list that has a matching live object picks that object,
// and without one the rule drops nothing. Each data size then drops the first live data block of
// that size: dataSizes {16,16} drops two different 16-byte blocks, because the first is no longer
// live when the second search runs.
void DropKnownLeaks(const Blocks& blocks, const LeakReportRules& rules)
{
    for (const KnownLeakRule& rule : rules.knownLeaks) {
        LeakBlockHeader* object = nullptr;
        for (const std::string& name : rule.objectClasses)
            if ((object = FirstLive(blocks, true, rule.objectSize, name)))
                break;
        if (!object)
            continue;
        if (rule.dropObject)
            object->state = kBlockDropped;
        for (uint32_t size : rule.dataSizes)
            if (LeakBlockHeader* data = FirstLive(blocks, false, size, {}))
                data->state = kBlockDropped;
    }
}

// Keeps the first kMaxReportedBlocks live blocks in list order and drops the rest: with 1030 live,
// the last 5 are dropped.
void RemoveExtraLeaks(const Blocks& blocks)
{
    size_t kept = 0;
    for (LeakBlockHeader* h : blocks)
        if (Live(h) && ++kept > kMaxReportedBlocks)
            h->state = kBlockDropped;
}

bool InOwnCode(uint32_t site, const LeakReportRules& rules)
{
    for (const LeakCodeRange& r : rules.ownCode)
        if (site >= r.begin && site < r.end)
            return true;
    return false;
}

// Counts up to the first zero word, so a full list with no zero counts kLeakListWords.
size_t SiteCount(const uint32_t* list)
{
    size_t n = 0;
    while (n < kLeakListWords && list[n])
        ++n;
    return n;
}

// When no stack word survives, the cleaned frame list is copied in, so the leak can still be
// reported by its frames.
void PurgeCallStacks(IAddressSpace& memory, const Blocks& blocks, const LeakReportRules& rules)
{
    for (LeakBlockHeader* h : blocks) {
        if (!Live(h))
            continue;
        const size_t words = PurgeCallSites(memory, h->stackWords, kLeakListWords, rules);
        const size_t frames = PurgeCallSites(memory, h->frames, kLeakListWords, rules);
        if (words == 0)
            std::memcpy(h->stackWords, h->frames, sizeof h->frames);
        if (frames == 0)
            std::memset(h->frames, 0, sizeof h->frames);
    }
}

// Sets every live block's count to 1, then merges each later live block with the same size and
// first call site into the earliest one. For example, three 24-byte blocks from one site become
// one entry of 72 bytes with count 3.
void CountAllLeaks(const Blocks& blocks)
{
    for (LeakBlockHeader* h : blocks)
        if (Live(h))
            h->count = 1;
    for (size_t i = 0; i < blocks.size(); ++i) {
        LeakBlockHeader* leak = blocks[i];
        if (!Live(leak))
            continue;
        // The size is saved here because leak->size grows as blocks merge, and later blocks must
        // still be compared with the original size.
        const uint32_t size = leak->size;
        for (size_t j = i + 1; j < blocks.size(); ++j) {
            LeakBlockHeader* other = blocks[j];
            if (Live(other) && other->size == size && other->stackWords[0] == leak->stackWords[0]) {
                leak->size += other->size;
                leak->count += other->count;
                other->state = kBlockDropped;
            }
        }
    }
}

// Whether `list` holds the parent's sites 1 and 2 (or 1 alone when it has no more) one after the
// other, from position 2 on: the block was made below the function that created the parent.
// (A C++ object is allocated by its creator before its constructor runs, so the parent's own
// first site is the call of the allocator, not of the constructor its children come from.)
bool HoldsParentSites(const uint32_t* list, const uint32_t* parent)
{
    const size_t parentSites = SiteCount(parent);
    if (parentSites < 2)
        return false;
    const bool pair = parentSites >= 3;
    // The bound keeps k+1 inside the list when a pair is sought; with parent sites {A,B,C}, a
    // child list {x,y,z,B,C} matches at k=3.
    for (size_t k = 2; k + (pair ? 1 : 0) < kLeakListWords - 1 && list[k]; ++k)
        if (list[k] == parent[1] && (!pair || list[k + 1] == parent[2]))
            return true;
    return false;
}

// Adds the size of every later live block that holds the parent's sites to the parent and drops
// that block; an object child first folds its own children. Recursion stops beyond depth 8. Stack
// words are tried first, and frame lists only when no stack-word child matched and the parent's
// first stack word equals its first frame.
void FoldChildren(const Blocks& blocks, size_t parentIndex, int depth)
{
    LeakBlockHeader* parent = blocks[parentIndex];
    if (depth > 8)
        return;
    auto fold = [&](bool frameLists) {
        bool any = false;
        for (size_t j = parentIndex + 1; j < blocks.size(); ++j) {
            LeakBlockHeader* child = blocks[j];
            if (!Live(child))
                continue;
            const uint32_t* list = frameLists ? child->frames : child->stackWords;
            if (!HoldsParentSites(list, frameLists ? parent->frames : parent->stackWords))
                continue;
            if (child->objectFlag)
                FoldChildren(blocks, j, depth + 1);
            parent->size += child->size;
            child->state = kBlockDropped;
            any = true;
        }
        return any;
    };
    if (!fold(false) && parent->stackWords[0] == parent->frames[0])
        fold(true);
}

// Parents are visited in list order, so a block folds only into an earlier object, and a block
// already folded is no longer live as a parent.
void RemoveLeaksSons(const Blocks& blocks)
{
    for (size_t i = 0; i < blocks.size(); ++i)
        if (Live(blocks[i]) && blocks[i]->objectFlag)
            FoldChildren(blocks, i, 0);
}

// Blocks with no call site left are skipped. start runs before the first reported leak; if it
// throws, that leak is skipped and start is tried again on the next one. end runs once, only after
// some leak was reported.
void HandleAnyLeak(const Blocks& blocks, const LeakCallbacks& callbacks)
{
    bool started = false;
    for (LeakBlockHeader* h : blocks) {
        const size_t sites = SiteCount(h->stackWords);
        if (!Live(h) || sites == 0)
            continue;
        try {
            if (!started && callbacks.start)
                callbacks.start();
            started = true;
            if (callbacks.leak) {
                const std::string name = h->objectFlag ? BlockClassName(h) : std::string();
                callbacks.leak(name.empty() ? "Data" : name.c_str(), h->size, h->count, h->stackWords, sites);
            }
        } catch (...) {
            // a callback's failure ends only its own leak
        }
    }
    if (started && callbacks.end) {
        try {
            callbacks.end();
        } catch (...) {
        }
    }
}

// Every block in the list is freed, dropped or not, with its magic cleared first; the tracker's
// list is then emptied.
void FreeAllLeaks(LeakTracker& tracker, const Blocks& blocks)
{
    for (LeakBlockHeader* h : blocks) {
        h->magic = 0;
        tracker.Saved().freeMem(h);
    }
    tracker.ForgetAll();
}

// Holds one report's inputs and its blocks; step is set before each phase so that ReportLeaks can
// name where a fault stopped the run.
struct ReportRun {
    LeakTracker& tracker;
    IAddressSpace& memory;
    const LeakReportRules& rules;
    const char* step = "";
    Blocks blocks;

    void Run()
    {
        step = "PurgeInvalidLeaks";
        // Known-leak and reachability drops come before the cap, so the cap counts only the blocks
        // that remain.
        if (tracker.Options().Has(LeakOption::DropKnown)) {
            DropKnownLeaks(blocks, rules);
            DropReachableBlocks(memory, blocks, rules.roots);
        }
        step = "RemoveExtraLeaks";
        RemoveExtraLeaks(blocks);
        // Call sites are cleaned before counting, because merging compares first call sites.
        step = "PurgeCallStacks";
        PurgeCallStacks(memory, blocks, rules);
        step = "CountAllLeaks";
        CountAllLeaks(blocks);
        if (tracker.Options().Has(LeakOption::FoldChildren)) {
            step = "RemoveLeaksSons";
            RemoveLeaksSons(blocks);
        }
        step = "HandleAnyLeak";
        HandleAnyLeak(blocks, tracker.Callbacks());
        // Freeing comes last, since the callbacks read the blocks' headers and class data.
        if (tracker.Options().Has(LeakOption::FreeAtShutdown)) {
            step = "FreeAllLeaks";
            FreeAllLeaks(tracker, blocks);
        }
    }
};

} // namespace

// Gives each live block a span over its user bytes, at least one byte long so that a zero-size
// block can still be hit, and sorts the spans. The roots are scanned word by word; a word inside a
// span not yet reached marks that span and queues it, and queued spans are scanned in turn until
// none remain.
void DropReachableBlocks(IAddressSpace& memory, const Blocks& blocks, const std::vector<LeakCodeRange>& roots)
{
    struct Span {
        uint32_t begin, end;
        LeakBlockHeader* block;
    };
    std::vector<Span> spans;
    for (LeakBlockHeader* h : blocks)
        if (Live(h)) {
            // Addresses are cut to 32 bits to match the 32-bit words being scanned.
            const uint32_t begin = uint32_t(reinterpret_cast<uintptr_t>(h->User()));
            spans.push_back({begin, begin + std::max<uint32_t>(h->size, 1), h});
        }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::vector<bool> reached(spans.size(), false);
    std::vector<size_t> work;
    auto take = [&](uint32_t word) {
        const auto after =
            std::upper_bound(spans.begin(), spans.end(), word, [](uint32_t w, const Span& s) { return w < s.begin; });
        if (after == spans.begin())
            return;
        // upper_bound finds the first span that starts after the word, so only the span before it
        // can hold the word. With spans [0x1000,0x1010) and [0x2000,0x2040), word 0x2008 hits the
        // second span, while 0x1010 selects the first and fails the end test.
        const size_t index = size_t(after - spans.begin()) - 1;
        if (word < spans[index].end && !reached[index]) {
            reached[index] = true;
            work.push_back(index);
        }
    };
    constexpr uint32_t kChunk = 4096;
    auto scan = [&](uint32_t from, uint32_t to) {
        uint32_t words[kChunk / 4];
        // Reads never cross a 4096-byte boundary, so a failed read loses only its own piece. From
        // 0x0FF8 to 0x1010 the reads are 0x0FF8–0x1000 (2 words), then 0x1000–0x1010 (4 words).
        for (uint32_t at = from & ~3u; at + 4 <= to;) {
            const uint32_t next = std::min<uint32_t>((at & ~(kChunk - 1)) + kChunk, to & ~3u);
            const uint32_t count = (next - at) / 4;
            if (count == 0)
                break;
            if (memory.Read(at, words, count * 4))
                for (uint32_t i = 0; i < count; ++i)
                    take(words[i]);
            at = next;
        }
    };
    for (const LeakCodeRange& root : roots)
        scan(root.begin, root.end);
    // A span is queued only once, because reached is set when it is queued.
    while (!work.empty()) {
        const Span span = spans[work.back()];
        work.pop_back();
        scan(span.begin, span.end);
    }
    for (size_t i = 0; i < spans.size(); ++i)
        if (reached[i])
            spans[i].block->state = kBlockDropped;
}

// Replaces each nonzero word that matches a call form with that call's address and packs the
// results to the front. Sites in the allocator's own code are passed over only while nothing has
// been kept, so once a program site is kept, later own-code sites stay.
size_t PurgeCallSites(IAddressSpace& memory, uint32_t* words, size_t count, const LeakReportRules& rules)
{
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        CallSite site;
        if (words[i] && MatchCallForm(memory, words[i], CallFormTable::Relaxed, site) &&
            !(kept == 0 && InOwnCode(site.call, rules)))
            words[kept++] = site.call;
    }
    // The zeros let SiteCount stop after the last kept site.
    std::fill(words + kept, words + count, 0u);
    return kept;
}

// Holds the list lock and the reporting flag for the whole report and reads memory through a page
// cache. When the head's header is unreadable, nothing is reported and a message appears only
// under a debugger.
void ReportLeaks(LeakTracker& tracker, IAddressSpace& live, const LeakReportRules& rules)
{
    PageCachedMemory memory(live);
    LeakSpinLock& lock = tracker.ListLock();
    lock.Lock();
    tracker.SetReporting(true);
    // step starts empty, so a fault while the list is collected shows an empty step name.
    ReportRun run{tracker, memory, rules, "", {}};
    if (tracker.Head() && !IsReadable(tracker.Head(), kBlockOverHead)) {
        if (LeakDebuggerAttached())
            ShowLeakMessage("The application contains some memory leaks but it's impossible to show them because "
                            "another Memory Manager has already freed them.\r\n"
                            "Use a current version of the FastMM4 memory manager.",
                            "Error");
    } else if (Guarded([&] {
                   for (LeakBlockHeader* h = tracker.Head(); h; h = h->next)
                       run.blocks.push_back(h);
                   run.Run();
               }) != GuardResult::Completed) {
        ShowLeakMessage(std::string("Error in SLeaks \"") + run.step + "\" section.", "Error");
    }
    tracker.SetReporting(false);
    lock.Unlock();
}

// The report runs only when the tracker is installed and its list is not empty; the end hook runs
// in either case, under a guard.
void StopLeakTracking(LeakTracker& tracker, IAddressSpace& memory, const LeakReportRules& rules)
{
    tracker.EndTracking();
    if (tracker.Installed() && tracker.Head())
        ReportLeaks(tracker, memory, rules);
    if (LeakEndHook hook = tracker.Callbacks().endHook) {
        if (Guarded([&] { hook(); }) != GuardResult::Completed)
            ShowLeakMessage("Error in SLeaks Finalization.", "Error");
    }
}

} // namespace scryer
