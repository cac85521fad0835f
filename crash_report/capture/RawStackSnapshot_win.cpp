// Snapshots live in a fixed set of slots made at start, claimed by thread id with atomic
// operations: the raise path runs inside throw and fault handlers, where neither the heap nor a
// lock may be taken. A slot being written or read is marked busy; a raise that finds its slot
// busy takes no snapshot rather than wait.
#include "crash_report/capture/RawStackSnapshot.h"

#include "crash_report/base/CurrentTib_win.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/capture/StackScan.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace scryer {
namespace {

struct Slot {
    std::atomic<uint32_t> owner{0}; // thread id; 0 free
    std::atomic<uint32_t> busy{0};
    uint32_t length = 0;
    uint32_t raiseAddress = 0;
    uint32_t sequence = 0; // age, for taking over the oldest slot
    uint8_t* buffer = nullptr;
};

Slot g_slots[kRawStackSnapshotSlots];
std::atomic<uint8_t*> g_storage{nullptr};
std::atomic<uint32_t> g_sequence{0};

bool Claim(Slot& slot)
{
    uint32_t free = 0;
    return slot.busy.compare_exchange_strong(free, 1);
}
void Release(Slot& slot) { slot.busy.store(0); }

// The calling thread's slot, claimed busy: its own, a free one, or the oldest idle one.
Slot* ClaimSlotFor(uint32_t thread)
{
    for (Slot& slot : g_slots) {
        if (slot.owner.load() != thread)
            continue;
        if (!Claim(slot))
            return nullptr;
        if (slot.owner.load() == thread)
            return &slot;
        Release(slot); // taken over meanwhile
        break;
    }
    for (Slot& slot : g_slots) {
        uint32_t free = 0;
        if (slot.owner.load() == 0 && Claim(slot)) {
            if (slot.owner.compare_exchange_strong(free, thread))
                return &slot;
            Release(slot);
        }
    }
    Slot* oldest = nullptr;
    for (Slot& slot : g_slots)
        if (slot.busy.load() == 0 && (!oldest || int32_t(slot.sequence - oldest->sequence) < 0))
            oldest = &slot;
    if (!oldest || !Claim(*oldest))
        return nullptr;
    oldest->length = 0;
    oldest->owner.store(thread);
    return oldest;
}

struct CopyStep {
    uint8_t* target;
    uintptr_t from;
    uint32_t length;
};

} // namespace

bool StartRawStackSnapshots()
{
    if (g_storage.load())
        return true;
    auto* storage = static_cast<uint8_t*>(VirtualAlloc(nullptr, SIZE_T(kMaxStackScanBytes) * kRawStackSnapshotSlots,
                                                       MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!storage)
        return false;
    for (int i = 0; i < kRawStackSnapshotSlots; ++i) {
        g_slots[i].buffer = storage + size_t(i) * kMaxStackScanBytes;
        g_slots[i].length = 0;
        g_slots[i].owner.store(0);
    }
    g_storage.store(storage);
    return true;
}

void EndRawStackSnapshots()
{
    uint8_t* storage = g_storage.exchange(nullptr);
    if (!storage)
        return;
    for (Slot& slot : g_slots) {
        while (!Claim(slot))
            Sleep(0);
        slot.owner.store(0);
        slot.length = 0;
        slot.buffer = nullptr;
        Release(slot);
    }
    VirtualFree(storage, 0, MEM_RELEASE);
}

bool RawStackSnapshotsStarted() { return g_storage.load() != nullptr; }

void SnapshotRawStack(uint32_t raiseAddress, bool subtractFive, uint32_t recordedSp)
{
    if (!g_storage.load())
        return;
    const NT_TIB* tib = CurrentTib();
    const auto limit = uintptr_t(tib->StackLimit);
    const auto top = uintptr_t(tib->StackBase);
    uintptr_t from = recordedSp;
    if (from < limit || from > top)
        from = uintptr_t(__builtin_frame_address(0));
    Slot* slot = ClaimSlotFor(GetCurrentThreadId());
    if (!slot)
        return;
    uint32_t length = uint32_t(top - from);
    if (length > kMaxStackScanBytes)
        length = kMaxStackScanBytes;
    slot->length = 0;
    slot->raiseAddress = raiseAddress != 0 && subtractFive ? raiseAddress - 5 : raiseAddress;
    CopyStep step{slot->buffer, from, length};
    const GuardResult copied = RunGuarded(
        [](void* p) {
            auto* s = static_cast<CopyStep*>(p);
            std::memcpy(s->target, reinterpret_cast<const void*>(s->from), s->length);
        },
        &step);
    slot->length = copied == GuardResult::Completed ? length : 0;
    slot->sequence = g_sequence.fetch_add(1) + 1;
    Release(*slot);
}

bool CopyOwnRawStackSnapshot(RawStackCopy& copy)
{
    if (!g_storage.load())
        return false;
    const uint32_t thread = GetCurrentThreadId();
    copy.bytes.reserve(kMaxStackScanBytes); // allocated before the slot is held busy
    for (Slot& slot : g_slots) {
        if (slot.owner.load() != thread || !Claim(slot))
            continue;
        const bool own = slot.owner.load() == thread && slot.length > 0;
        if (own) {
            copy.bytes.assign(slot.buffer, slot.buffer + slot.length);
            copy.threadId = thread;
            copy.raiseAddress = slot.raiseAddress;
        }
        Release(slot);
        return own;
    }
    return false;
}

} // namespace scryer
