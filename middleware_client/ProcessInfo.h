// The per-process shared block: a named mapping of 8196 bytes ("TAMARINDUS_GLOBAL_PROCESS_INFO_"
// + process id) holding an int32 length and a text, which travels with every request. The
// client only reads it; another component of the process may fill it through TProcessInfoStream.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

constexpr size_t ProcessInfoBlockSize = 8196;

std::string ProcessInfoBlockName(uint32_t processId);
// The text in a block image: the stated length is cut to what the block holds (negative: none).
std::string ParseProcessInfoBlock(const uint8_t* block, size_t size);
// This process's block, mapped for writing at the first use and kept until the process ends
// (natively a block of the process's own, where no other program can see it); null when the
// system refused the mapping.
uint8_t* ProcessInfoBlock();
// This process's block text.
std::string ReadProcessInfoText();

// A stream whose memory is the process's block itself: its size is always the block's, reads
// and writes stop at its end, and it cannot be resized. Without a block it is empty.
class TProcessInfoStream : public Stream {
public:
    TProcessInfoStream();

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t) override {}
    int64_t Size() override { return static_cast<int64_t>(size_); }
    uint8_t* Memory() { return block_; }

private:
    uint8_t* block_;
    size_t size_;
    int64_t position_ = 0;
};

} // namespace orv
