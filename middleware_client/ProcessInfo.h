// The per-process shared block: a named mapping of 8196 bytes ("TAMARINDUS_GLOBAL_PROCESS_INFO_"
// + process id) holding an int32 length and a text, which travels with every request. The
// client only reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

constexpr size_t ProcessInfoBlockSize = 8196;

std::string ProcessInfoBlockName(uint32_t processId);
// The text in a block image: the stated length is cut to what the block holds (negative: none).
std::string ParseProcessInfoBlock(const uint8_t* block, size_t size);
// This process's block text ("" natively, where no other component can fill it).
std::string ReadProcessInfoText();

} // namespace orv
