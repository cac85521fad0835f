#include "crash_report/leaks/SLeaks.h"

#include "crash_report/base/LibraryScope.h"
#include "crash_report/base/ThreadSlot.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace scryer {

void LeakSpinLock::Lock()
{
    const uint32_t me = CurrentThreadNumber();
    if (owner_.load(std::memory_order_relaxed) == me && taken_.load(std::memory_order_acquire)) {
        ++depth_;
        return;
    }
    uint8_t expected = 0;
    while (!taken_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        std::this_thread::yield();
        expected = 0;
        if (taken_.compare_exchange_weak(expected, 1, std::memory_order_acquire))
            break;
        expected = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
}

void LeakSpinLock::Unlock()
{
    if (--depth_ > 0)
        return;
    owner_.store(0, std::memory_order_relaxed);
    taken_.store(0, std::memory_order_release);
}

bool LeakSpinLock::HeldByMe() const
{
    return taken_.load(std::memory_order_acquire) && owner_.load(std::memory_order_relaxed) == CurrentThreadNumber();
}

namespace {

struct ListGuard {
    explicit ListGuard(LeakSpinLock& lock) : lock_(lock) { lock_.Lock(); }
    ~ListGuard() { lock_.Unlock(); }
    LeakSpinLock& lock_;
};

// The footer need not be 4-byte aligned (the user size is any); x86 reads it as it is.
uint32_t FooterMagic(const LeakBlockHeader* header)
{
    uint32_t magic;
    std::memcpy(&magic, reinterpret_cast<const uint8_t*>(header) + kBlockOverHead + header->size, 4);
    return magic;
}

void WriteFooter(LeakBlockHeader* header)
{
    std::memcpy(reinterpret_cast<uint8_t*>(header) + kBlockOverHead + header->size, &kLeakMagic, 4);
}

// Only the 4 bytes before a foreign block are read: they lie in its underlying manager's own
// header, so they are mapped even when the 304 before them are not. Reading that header is the
// point, so the address checker of a sanitizer build is told to let it be.
__attribute__((no_sanitize("address"))) bool CarriesMagic(const void* block)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(block) - 4;
    const uint32_t magic =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return magic == kLeakMagic;
}

} // namespace

void LeakTracker::Start(const LeakMemoryManager& saved, LeakOptionSet options, LeakStackCapture capture)
{
    saved_ = saved;
    options_ = options;
    capture_ = capture;
    head_ = tail_ = nullptr;
    installed_ = true;
    active_.store(options.Has(LeakOption::TrackingOn), std::memory_order_release);
}

void LeakTracker::Record(LeakBlockHeader* header, size_t size, bool object, const void* callerFrame)
{
    header->state = kBlockLive;
    header->objectFlag = object ? 1 : 0;
    header->size = uint32_t(size);
    header->count = 0;
    std::memset(header->stackWords, 0, sizeof header->stackWords);
    std::memset(header->frames, 0, sizeof header->frames);
    if (capture_ && callerFrame)
        capture_(callerFrame, header->stackWords, header->frames, kLeakListWords);
    header->magic = kLeakMagic;
    WriteFooter(header);
    ListGuard guard(lock_);
    header->next = nullptr;
    header->previous = tail_;
    if (tail_)
        tail_->next = header;
    else
        head_ = header;
    tail_ = header;
}

void LeakTracker::Unlink(LeakBlockHeader* header)
{
    if (header->previous)
        header->previous->next = header->next;
    else if (head_ == header)
        head_ = header->next;
    if (header->next)
        header->next->previous = header->previous;
    else if (tail_ == header)
        tail_ = header->previous;
    header->previous = header->next = nullptr;
}

int LeakTracker::Release(LeakBlockHeader* header)
{
    ListGuard guard(lock_);
    if (header->state == kBlockFreed)
        return kLeakMultiFree;
    header->state = kBlockFreed;
    const bool overrun = FooterMagic(header) != kLeakMagic;
    Unlink(header);
    return overrun ? kLeakOverrun : 0;
}

void LeakTracker::ReportError(int kind)
{
    if (!options_.Has(LeakOption::ReportErrors))
        return;
    const LeakErrorHandler handler = kind == kLeakOverrun ? callbacks_.overrun : callbacks_.multiFree;
    if (!handler)
        return;
    try {
        handler(kind);
    } catch (...) {
        // the free path never throws: a handler that does is ignored
    }
}

void* LeakTracker::GetMem(size_t size, const void* callerFrame, bool object)
{
    // What the library allocates for itself is not the program's: not recorded.
    if (!Active() || InsideLibrary())
        return saved_.getMem(size);
    if (size > SIZE_MAX - kBlockOverHead - kBlockOverFoot)
        return nullptr;
    auto* header = static_cast<LeakBlockHeader*>(saved_.getMem(size + kBlockOverHead + kBlockOverFoot));
    if (!header)
        return nullptr;
    Record(header, size, object, callerFrame);
    return header->User();
}

void LeakTracker::FreeMem(void* block)
{
    if (!block)
        return;
    if (!installed_ || !CarriesMagic(block)) {
        saved_.freeMem(block);
        return;
    }
    LeakBlockHeader* header = LeakBlockHeader::Of(block);
    if (reporting_ && lock_.HeldByMe()) {
        // A report callback freeing a block: the list is being walked, so the block only changes
        // state and stays allocated until the process ends.
        if (header->state != kBlockFreed)
            header->state = kBlockFreed;
        return;
    }
    const int error = Release(header);
    if (error)
        ReportError(error);
    if (error != kLeakMultiFree)
        saved_.freeMem(header);
}

void* LeakTracker::ReallocMem(void* block, size_t size, const void* callerFrame)
{
    if (!block)
        return GetMem(size, callerFrame);
    if (!installed_ || !CarriesMagic(block))
        return saved_.reallocMem(block, size);
    LeakBlockHeader* header = LeakBlockHeader::Of(block);
    if (!Active() || (reporting_ && lock_.HeldByMe())) {
        // Tracking has ended: the block leaves the list and loses its header.
        void* plain = saved_.getMem(size);
        if (plain) {
            std::memcpy(plain, block, size < header->size ? size : header->size);
            FreeMem(block);
        }
        return plain;
    }
    if (size > SIZE_MAX - kBlockOverHead - kBlockOverFoot)
        return nullptr;
    const int error = Release(header);
    if (error)
        ReportError(error);
    if (error == kLeakMultiFree)
        return nullptr;
    auto* moved = static_cast<LeakBlockHeader*>(saved_.reallocMem(header, size + kBlockOverHead + kBlockOverFoot));
    if (!moved) {
        // The old block stays valid: back on the list as it was.
        const uint32_t oldSize = header->size;
        Record(header, oldSize, header->objectFlag != 0, callerFrame);
        return nullptr;
    }
    Record(moved, size, false, callerFrame);
    return moved->User();
}

bool LeakTracker::Tracked(const void* block) { return block && CarriesMagic(block); }

size_t LeakTracker::LiveCount()
{
    ListGuard guard(lock_);
    size_t n = 0;
    for (LeakBlockHeader* h = head_; h; h = h->next)
        ++n;
    return n;
}

void LeakTracker::ForgetAll()
{
    ListGuard guard(lock_);
    head_ = tail_ = nullptr;
}

LeakTracker& ModuleLeakTracker()
{
    static LeakTracker tracker;
    return tracker;
}

} // namespace scryer
