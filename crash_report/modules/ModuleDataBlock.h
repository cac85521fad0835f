// A module's data block, as bytes: the SLDATA resource and the block at the end of the module file.
// Parsing is portable and checks every length against the bytes; the module record (ModuleData)
// turns a parsed block into options, key check and debug data.
#pragma once

#include "crash_report/base/ByteView.h"
#include "crash_report/base/SEncrypt.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

// Ceiling for any inflated part of a block (options or debug data).
constexpr size_t kMaxModuleDataSize = 64u << 20;

struct ModuleDataBlock {
    uint16_t version = 0; // converted (600..602 read as 6000..6002)
    double date = 0;      // days since 30 December 1899
    uint8_t leakOptions = 0;
    uint8_t leakOptionsSource = 0;
    std::vector<uint8_t> symbols; // 9-byte entries: id, RVA, value
    std::string options;          // the options stream, exactly its bytes
    bool hasCheck = false;        // versions from 500 carry an enciphered check value
    std::array<uint8_t, 4> check{};
    bool hasDebugData = false;
    std::vector<uint8_t> debugData;
};

// A stored 600, 601 or 602 stands for 6000, 6001 or 6002.
uint16_t ConvertDataVersion(uint16_t stored);

// The converted version of a resource that begins with a magic; 0 otherwise.
uint16_t ResourceBlockVersion(ByteView resource);

// The SLDATA resource. During bulk loading the debug data (and from 500 on the rest stream) stays
// unread. False on a newer version than the library's, a length beyond the bytes, or a damaged or
// empty compressed part.
bool ParseResourceBlock(ByteView resource, bool bulkLoading, ModuleDataBlock& block);

// The end-of-file block of a module file (or of its tail): the file's last 4 bytes are a magic, the
// 4 before them its length. Empty when there is none.
ByteView EndOfFileBlock(ByteView file);
// The version of the end-of-file block; 0 when the file has none.
uint16_t EndOfFileBlockVersion(ByteView file);

// An end-of-file block as EndOfFileBlock gives it.
bool ParseEndOfFileBlock(ByteView bytes, ModuleDataBlock& block);

// The relative address of compiled-in symbol `id` in the resource's symbol table, searched in order.
bool ResourceSymbolRva(ByteView resource, uint8_t id, uint32_t& rva);

// Whether `key` deciphers the check value to one of the magics.
bool CheckValueAccepted(const TeaKey& key, const std::array<uint8_t, 4>& check);

} // namespace scryer
