// A pool of fixed-size buffers shared by buffered streams and copies.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orv {

// --- TBufferManager -------------------------------------------------------------------------

struct TBufferEntry {
    bool inUse = false;
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> buffer;
};

// A pool of fixed-size buffers reporting "ORVSTREAM.USEDBUFFERS" and "ORVSTREAM.TOTALBUFFERS" to
// the shared monitor. Create with new: FreeWhenUnused lets the manager delete itself once the
// last buffer is back.
class TBufferManager {
public:
    static constexpr int32_t kBufferSize = 4096;
    static constexpr int32_t kMaxKept = 255;

    TBufferManager();
    ~TBufferManager();
    TBufferManager(const TBufferManager&) = delete;
    TBufferManager& operator=(const TBufferManager&) = delete;

    TBufferEntry* GetBuffer();
    void ReleaseBuffer(TBufferEntry* entry);
    // Frees every buffer; raises while any is in use.
    void Clear();
    // Deletes the manager now, or when its last buffer is released.
    void FreeWhenUnused();

    int32_t BufferSize() const { return kBufferSize; }
    int32_t EntryCount();
    int32_t UsedCount();

private:
    bool AnyInUse() const;

    std::mutex lock_;
    std::vector<std::unique_ptr<TBufferEntry>> entries_;
    bool shuttingDown_ = false;
    int32_t usedCounter_;
    int32_t totalCounter_;
};

// The process-wide manager of this unit (created on first use) and its shutdown.
TBufferManager& BufferManager();
void ShutdownBufferManager();
// Whether buffered streams and copies take their buffers from the pool. Off in this system.
bool BufferPoolEnabled();
void EnableBufferPool(bool enabled);

} // namespace orv
