/*
 * Turns a range of stack memory into frames. One StackScan object per call adds the raising
 * address first when there is one, then reads the range a word at a time. Each word that matches a
 * call form becomes a frame, and so does the target of that direct call when followCalls is set.
 * Every frame is located or given a bare record, then filtered by kind, skip and limit. Only the
 * entries this scan appended are pruned, and the skip/limit counters start at zero for each scan.
 */
#include "crash_report/capture/StackScan.h"

#include "crash_report/capture/LocateAddress.h"
#include "crash_report/capture/PruneStackEntries.h"
#include "crash_report/modules/ScryerModulesList.h"

namespace scryer {
namespace {

// Bytes checked readable by one query, so most words need no query of their own.
constexpr uint32_t kReadableRun = 400;

// One scan: its parameters and the skip/limit counters of AddStackEntry.
class StackScan {
public:
    StackScan(StackScanContext& context, TScryerStackList& list, const StackScanParameters& parameters)
        : context_(context), list_(list), p_(parameters)
    {
    }

    void Run()
    {
        const size_t first = list_.Count();
        if (p_.raiseAddress != 0)
            AddStackEntry(p_.raiseAddress, p_.raiseMarked);
        uint32_t top = p_.top;
        // Example: start 0x1000 and top 0x30000 are more than 102,400 (0x19000) bytes apart, so
        // top becomes 0x1A000.
        if (p_.start < top && top - p_.start > kMaxStackScanBytes)
            top = p_.start + kMaxStackScanBytes;
        Walk(top);
        PruneStackEntries(list_, first, {context_.devEnvironmentHost, p_.lookup});
    }

private:
    // A word is read only when all of it lies at or below top, so a capped range reads exactly its
    // lowest 102,400 bytes and a range ending at a stack's (exclusive) base stays inside the stack.
    void Walk(uint32_t top)
    {
        IAddressSpace& memory = context_.memory;
        int64_t readable = 0;
        // A 64-bit counter, so p + 3 cannot wrap past a top near 0xFFFFFFFF.
        for (uint64_t p = p_.start; p + 3 <= top; p += 4) {
            const auto at = uint32_t(p);
            if (readable <= 0) {
                if (memory.Readable(at, kReadableRun))
                    readable = kReadableRun;
                else
                    readable = memory.Readable(at, 4) ? 4 : 0;
            }
            uint32_t word = 0;
            if (readable > 0 && memory.ReadWord(at, word))
                TestWord(word);
            else
                readable = 0;
            // Subtracted per word, so a 400-byte run covers 100 words before readability is
            // queried again.
            readable -= 4;
        }
    }

    void TestWord(uint32_t word)
    {
        CallSite site;
        if (!MatchCallForm(context_.memory, word, context_.forms, site))
            return;
        if (site.target != 0 && p_.followCalls) {
            const uint32_t callee = FollowCallThunk(context_.memory, site.target);
            uint8_t opcode = 0;
            // A callee is added only if its first five bytes are readable and its first byte is
            // not 0xE8.
            if (context_.memory.Readable(callee, 5) && context_.memory.ReadByte(callee, opcode) && opcode != 0xE8)
                AddStackEntry(callee, false);
        }
        AddStackEntry(site.call, false);
    }

    void AddStackEntry(uint32_t address, bool raising)
    {
        if (list_.Count() > kMaxStackEntries)
            return;
        auto entry = std::make_unique<StackEntry>();
        if (p_.lookup)
            LocateAddress(context_, address, p_.threadId, *entry, raising, p_.stackPart);
        else
            Bare(address, raising, *entry);
        // Kinds above 7 are refused before the shift, which would otherwise fall outside the 8-bit
        // set.
        if (entry->kind > 7 || !(p_.kindSet & (1u << entry->kind)))
            return; // not a kind the caller keeps: freed here
        // Example: skip 2 and limit 3 pass over the first two kept entries, add the next three and
        // only count the rest.
        const bool add = p_.skip == -1 || (seen_ >= p_.skip && added_ < p_.limit);
        ++seen_;
        if (add) {
            list_.Add(std::move(entry));
            ++added_;
        }
    }

    // Without lookup: the module alone, in a record of the entry's own.
    void Bare(uint32_t address, bool raising, StackEntry& entry)
    {
        entry = StackEntry{};
        entry.kind = 1;
        entry.stackPart = p_.stackPart;
        entry.raisingFrame = raising ? 1 : 0;
        entry.threadId = p_.threadId;
        entry.address = address;
        const uint32_t handle = context_.memory.ModuleAt(address);
        // The entry owns this record, so module stays valid for as long as the entry lives.
        entry.ownedModule = std::make_shared<TScryerModuleInfo>();
        entry.ownedModule->handle = handle;
        if (handle != 0)
            entry.ownedModule->fileName = context_.modules.FileName(handle);
        entry.module = entry.ownedModule.get();
    }

    StackScanContext& context_;
    TScryerStackList& list_;
    const StackScanParameters& p_;
    int seen_ = 0;
    int added_ = 0;
};

} // namespace

void ScanStackForReturns(StackScanContext& context, TScryerStackList& list, const StackScanParameters& parameters)
{
    StackScan(context, list, parameters).Run();
}

std::unique_ptr<TScryerStackList> BuildStackFromRange(StackScanContext& context, StackScanParameters parameters)
{
    auto list = std::make_unique<TScryerStackList>();
    // parameters is a copy, so forcing lookup leaves the caller's value as it was.
    parameters.lookup = true;
    ScanStackForReturns(context, *list, parameters);
    return list;
}

} // namespace scryer
