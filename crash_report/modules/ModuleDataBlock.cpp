/*
 * Parses the bytes of a module's data block from either of its two homes. Both hold a 2-byte
 * version followed by an 8-byte date; the resource puts a magic before them and adds leak-option
 * bytes on current layouts. From version 500 the resource then holds a symbol table, a compressed
 * options stream, a 4-byte check value and a compressed debug stream. Older blocks keep options
 * and debug data in one stream, and the options' length is found by parsing the options
 * themselves. Reads go through ByteView's bounded accessors, and inflated parts are capped at
 * kMaxModuleDataSize.
 */
#include "crash_report/modules/ModuleDataBlock.h"

#include "crash_report/base/LibraryVersion.h"
#include "crash_report/modules/InflateCapped.h"
#include "crash_report/options/OptionsMagic.h"
#include "crash_report/options/OptionsStream.h"

#include <cstring>

namespace scryer {

namespace {

constexpr size_t kHeaderOld = 14;     // magic, version, date
constexpr size_t kHeaderCurrent = 16; // plus the two leak-option bytes
constexpr uint16_t kFirstCompressed = 450;
constexpr uint16_t kFirstSeparate = 500;

double ReadDate(ByteView bytes, size_t offset)
{
    uint64_t bits = 0;
    // Left as zero bits, which read as 0.0, when the 8 bytes do not fit.
    if (bytes.Fits(offset, 8))
        std::memcpy(&bits, bytes.data() + offset, 8);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// The length of the options stream of layout `version` at the start of `bytes`.
bool OptionsStreamLength(ByteView bytes, uint16_t version, size_t& length)
{
    ByteReader reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    OptionsStreamContent scratch;
    // The stream is parsed into a throwaway content only to learn where it ends; the reader's
    // position afterwards is its length.
    if (!ReadOptionsStream(reader, version, scratch))
        return false;
    length = reader.Position();
    return true;
}

// 32-bit N, then N bytes of debug data.
bool TakeDebugData(ByteView bytes, ModuleDataBlock& block)
{
    uint32_t count = 0;
    // Bytes after the N counted ones are ignored.
    if (!bytes.U32(0, count) || !bytes.Fits(4, count))
        return false;
    ByteView data = bytes.Sub(4, count);
    block.debugData.assign(data.data(), data.data() + data.size());
    block.hasDebugData = true;
    return true;
}

bool TakeOptions(ByteView bytes, uint16_t version, ModuleDataBlock& block, size_t& length)
{
    if (!OptionsStreamLength(bytes, version, length))
        return false;
    block.options.assign(reinterpret_cast<const char*>(bytes.data()), length);
    return true;
}

bool ReadHeader(ByteView bytes, size_t versionAt, ModuleDataBlock& block)
{
    uint16_t stored = 0;
    if (!bytes.U16(versionAt, stored) || !bytes.Fits(versionAt + 2, 8))
        return false;
    block.version = ConvertDataVersion(stored);
    block.date = ReadDate(bytes, versionAt + 2);
    // Blocks from a newer library are refused; the converted version is compared, so a stored 601
    // counts as 6001.
    return block.version <= kLibraryVersion;
}

} // namespace

uint16_t ConvertDataVersion(uint16_t stored)
{
    // Example: 601 % 600 = 1, giving 6001; 599 and 603 pass unchanged.
    return stored >= 600 && stored <= 602 ? static_cast<uint16_t>(stored % 600 + 6000) : stored;
}

uint16_t ResourceBlockVersion(ByteView resource)
{
    uint32_t magic = 0;
    uint16_t version = 0;
    if (!resource.U32(0, magic) || !IsOptionsMagic(magic) || !resource.U16(4, version))
        return 0;
    return ConvertDataVersion(version);
}

bool ParseResourceBlock(ByteView resource, bool bulkLoading, ModuleDataBlock& block)
{
    // Reset first so that fields from an earlier parse never survive into this one.
    block = ModuleDataBlock();
    uint32_t magic = 0;
    if (!resource.U32(0, magic) || !IsOptionsMagic(magic) || !ReadHeader(resource, 4, block))
        return false;
    size_t at = kHeaderOld;
    // Layout: magic at 0, version at 4, date at 6 to 13, then the two leak-option bytes at 14 and
    // 15 on current layouts.
    if (block.version >= kCurrentLayoutFirst) {
        if (!resource.U8(14, block.leakOptions) || !resource.U8(15, block.leakOptionsSource))
            return false;
        at = kHeaderCurrent;
    }
    if (block.version >= kFirstSeparate) {
        uint32_t symbolLength = 0, compressedLength = 0;
        if (!resource.U32(at, symbolLength) || !resource.Fits(at + 4, symbolLength))
            return false;
        ByteView symbols = resource.Sub(at + 4, symbolLength);
        block.symbols.assign(symbols.data(), symbols.data() + symbols.size());
        at += 4 + uint64_t(symbolLength);
        if (!resource.U32(at, compressedLength) || !resource.Fits(at + 4, compressedLength))
            return false;
        std::vector<uint8_t> options;
        // An empty inflated options stream is refused as well as a damaged one.
        if (!InflateCapped(resource.Sub(at + 4, compressedLength), kMaxModuleDataSize, options) || options.empty())
            return false;
        block.options.assign(options.begin(), options.end());
        at += 4 + uint64_t(compressedLength);
        if (!resource.Fits(at, 4))
            return false;
        std::memcpy(block.check.data(), resource.data() + at, 4);
        block.hasCheck = true;
        at += 4;
        // Bulk loading stops after the check value, without inflating the debug stream.
        if (bulkLoading)
            return true;
        std::vector<uint8_t> rest;
        // Everything after the check value is one compressed stream holding the counted debug
        // data.
        if (!InflateCapped(resource.Sub(at, resource.size() - at), kMaxModuleDataSize, rest) || rest.empty())
            return false;
        return TakeDebugData(ByteView(rest), block);
    }
    // Before 500 the options and the debug data share one stream, compressed from 450 on.
    ByteView restView = resource.Sub(at, resource.size() - at);
    std::vector<uint8_t> rest;
    if (block.version >= kFirstCompressed) {
        if (!InflateCapped(restView, kMaxModuleDataSize, rest) || rest.empty())
            return false;
        restView = ByteView(rest);
    }
    size_t optionsLength = 0;
    if (!TakeOptions(restView, block.version, block, optionsLength))
        return false;
    if (bulkLoading)
        return true;
    return TakeDebugData(restView.Sub(optionsLength, restView.size() - optionsLength), block);
}

ByteView EndOfFileBlock(ByteView file)
{
    uint32_t magic = 0, length = 0;
    if (file.size() < 8 || !file.U32(file.size() - 4, magic) || !IsOptionsMagic(magic))
        return ByteView();
    // The magic check above guarantees at least 8 bytes, so this read cannot fail.
    file.U32(file.size() - 8, length);
    if (length > file.size() - 8)
        return ByteView();
    // Example: a 100-byte file whose length field holds 30 gives the 30 bytes from offset 62.
    return file.Sub(file.size() - 8 - length, length);
}

uint16_t EndOfFileBlockVersion(ByteView file)
{
    uint16_t version = 0;
    return EndOfFileBlock(file).U16(0, version) ? ConvertDataVersion(version) : 0;
}

bool ParseEndOfFileBlock(ByteView bytes, ModuleDataBlock& block)
{
    block = ModuleDataBlock();
    if (!ReadHeader(bytes, 0, block))
        return false;
    // ReadHeader has proved that the first 10 bytes (version and date) exist; the options stream
    // follows them directly, with no magic or leak bytes.
    ByteView rest = bytes.Sub(10, bytes.size() - 10);
    size_t optionsLength = 0;
    if (!TakeOptions(rest, block.version, block, optionsLength))
        return false;
    return TakeDebugData(rest.Sub(optionsLength, rest.size() - optionsLength), block);
}

bool ResourceSymbolRva(ByteView resource, uint8_t id, uint32_t& rva)
{
    ModuleDataBlock header;
    uint32_t magic = 0;
    if (!resource.U32(0, magic) || !IsOptionsMagic(magic) || !ReadHeader(resource, 4, header) ||
        header.version < kFirstSeparate)
        return false;
    size_t at = header.version >= kCurrentLayoutFirst ? kHeaderCurrent : kHeaderOld;
    uint32_t length = 0;
    if (!resource.U32(at, length) || !resource.Fits(at + 4, length))
        return false;
    ByteView table = resource.Sub(at + 4, length);
    // Entries are 9 bytes, the id and then a 4-byte RVA; the first matching id wins and a trailing
    // partial entry is never read, so a 20-byte table has entries at 0 and 9 only.
    for (size_t entry = 0; entry + 9 <= table.size(); entry += 9) {
        uint8_t entryId = 0;
        table.U8(entry, entryId);
        if (entryId == id)
            return table.U32(entry + 1, rva);
    }
    return false;
}

bool CheckValueAccepted(const TeaKey& key, const std::array<uint8_t, 4>& check)
{
    uint8_t plain[4];
    TeaDecryptBuffer(key, check.data(), plain, sizeof(plain));
    // The deciphered bytes are assembled low byte first.
    uint32_t value = uint32_t(plain[0]) | uint32_t(plain[1]) << 8 | uint32_t(plain[2]) << 16 | uint32_t(plain[3]) << 24;
    return IsOptionsMagic(value);
}

} // namespace scryer
