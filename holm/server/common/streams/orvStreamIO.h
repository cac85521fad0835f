// What the stream units share: little-endian lengths, reads in bounded steps and work buffers.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orv {

class TBufferManager;
struct TBufferEntry;

namespace streamio {

inline constexpr char kCopyError[] = "Stream copy error at orvStreams.CopyStreams";

// Strings and blocks are read in steps of this size, so a forged length costs no more memory
// than the bytes actually present.
inline constexpr uint32_t kReadStep = 0x10000;
inline constexpr int32_t kCopyChunk = 61440;
inline constexpr int32_t kRemoteChunk = 4096;

uint32_t DecodeUInt32(const uint8_t* b);
void EncodeUInt32(uint32_t v, uint8_t* b);
// Reads until count bytes or the end; streams may hand out less than asked per call.
int32_t ReadUpTo(Stream& stream, void* buffer, int32_t count);
// Appends n bytes in bounded steps; false when the stream ends first.
bool ReadBytesInSteps(Stream& stream, uint32_t n, std::string& out);
// Lengths above 0xFFFF are accepted only where the rest of the stream holds them.
bool LongLengthRunsPastEnd(Stream& stream, uint32_t n);
// The framed string readers that report any shortfall with one message.
std::string ReadFramedString(Stream& stream, const char* message);
uint32_t ReadLength(Stream& stream);
// Moves count bytes from source to target through buffer in steps of at most bufferSize.
void CopyExact(Stream& source, Stream& target, uint64_t count, uint8_t* buffer, int32_t bufferSize);

// A work buffer from the pool when pooling is on and it fits, else an own allocation.
class WorkBuffer {
public:
    explicit WorkBuffer(int32_t size);
    ~WorkBuffer();
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    uint8_t* Data() const { return data_; }

private:
    TBufferManager* pool_ = nullptr;
    TBufferEntry* entry_ = nullptr;
    std::unique_ptr<uint8_t[]> own_;
    uint8_t* data_ = nullptr;
};

} // namespace streamio

} // namespace orv
