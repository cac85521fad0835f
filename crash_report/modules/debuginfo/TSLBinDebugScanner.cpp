/*
 * Reads JDBG data. IsValidData checks size, signature, version and the optional checksum. The
 * constructor then reads the name-area offset and, when caching, decodes the four tables into
 * Decoded arrays. Walk is the only table decoder: it follows a table offset from the header, reads
 * delta varints and hands running sums to a visitor. Lookups go through Find, which halves the
 * decoded arrays or walks the whole table. FindInUnit and SourceFileAt reject entries that start
 * before the unit holding the offset. NameAt resolves names from references into the name area.
 */
#include "crash_report/modules/debuginfo/TSLBinDebugScanner.h"

#include <algorithm>

namespace scryer {

namespace {

// The header fields read here all lie within the first 35 bytes: table offsets at 5 to 17, the
// name area at 21, the checksum at 29 and the checksum flag at 33.
constexpr size_t kHeaderSize = 35;
constexpr uint8_t kVersion = 1;
constexpr uint32_t kChecksumOffset = 29;
constexpr uint32_t kChecksumFlagOffset = 33;
constexpr uint32_t kNameAreaOffset = 21;
// A first delta equal to this value ends a table.
constexpr uint32_t kTableEnd = 0x7FFFFFFF;
constexpr size_t kMaxNameLength = 255;
constexpr int kMaxVarintBytes = 5;

// The first byte of a name selects its form. Any other value is itself the first byte of packed
// codes.
enum NameForm : uint8_t { kMaskedText = 1, kAtPacked = 2 };
// Each name byte is XORed with this mask. A byte equal to the mask is kept as it is, so it never
// turns into a NUL.
constexpr uint8_t kMask = 0xAA;

// 7-bit groups, least significant first; false at the end of the data or past five bytes.
bool ReadVarint(const ByteView& data, uint64_t& at, uint32_t& value)
{
    // Example: bytes 0x96 0x01 give 0x16 | 1 << 7 = 150. A fifth byte shifts by 28, so its bits
    // above 32 are lost, and a continuation bit on the fifth byte returns false.
    value = 0;
    for (int i = 0; i < kMaxVarintBytes; ++i) {
        uint8_t byte;
        if (!data.U8(at, byte))
            return false;
        ++at;
        value |= uint32_t(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

char PackedChar(unsigned code)
{
    // Codes 1 to 10 give "0" to "9", 11 to 36 give "A" to "Z", and 37 to 62 give "a" to "z".
    // Anything higher gives "_". Code 0 is handled by the caller.
    if (code <= 10)
        return char('0' + code - 1);
    if (code <= 36)
        return char('A' + code - 11);
    if (code <= 62)
        return char('a' + code - 37);
    return '_';
}

// Example: 0x11223344 becomes 0x44112233.
uint32_t RotateRight8(uint32_t value) { return value >> 8 | value << 24; }

} // namespace

bool TSLBinDebugScanner::IsValidData(std::span<const uint8_t> bytes)
{
    const ByteView data(bytes);
    uint8_t version = 0, checksumPresent = 0;
    // A size that is a multiple of 4 lets the word sum cover every byte.
    if (data.size() < kHeaderSize || data.size() % 4 != 0 || bytes[0] != 'J' || bytes[1] != 'D' || bytes[2] != 'B' ||
        bytes[3] != 'G' || !data.U8(4, version) || version != kVersion ||
        !data.U8(kChecksumFlagOffset, checksumPresent))
        return false;
    if (!checksumPresent)
        return true;
    // The checksum field straddles two words: its own bytes count as zero in both.
    uint32_t sum = 0;
    for (size_t at = 0; at + 4 <= data.size(); at += 4) {
        uint32_t word = 0;
        for (size_t i = 0; i < 4; ++i) {
            const size_t offset = at + i;
            const bool inChecksum = offset >= kChecksumOffset && offset < kChecksumOffset + 4;
            // Little-endian words. Bytes 29 to 32 span the words at 28 and 32.
            word |= uint32_t(inChecksum ? 0 : bytes[offset]) << (8 * i);
        }
        sum += word;
    }
    uint32_t stored = 0;
    data.U32(kChecksumOffset, stored);
    return RotateRight8(sum) == stored;
}

TSLBinDebugScanner::TSLBinDebugScanner(std::span<const uint8_t> data, bool cacheData)
    : data_(data), valid_(IsValidData(data)), cached_(cacheData)
{
    if (!valid_)
        return;
    data_.U32(kNameAreaOffset, nameArea_);
    if (cached_) {
        // Procedures carry an address and two name references, and the other tables carry an
        // address and one value.
        units_ = Decode(kUnits, 2);
        sourceFiles_ = Decode(kSourceFiles, 2);
        procedures_ = Decode(kProcedures, 3);
        lines_ = Decode(kLines, 2);
    }
}

template <class Visit> void TSLBinDebugScanner::Walk(Table table, int arity, Visit visit) const
{
    uint32_t start = 0;
    // Each Table value is the header offset holding that table's start.
    if (!valid_ || !data_.U32(table, start))
        return;
    uint64_t at = start;
    uint32_t sums[3] = {0, 0, 0};
    for (;;) {
        uint32_t deltas[3];
        for (int i = 0; i < arity; ++i) {
            // Only the first delta is checked against the end marker. A varint that cannot be read
            // also ends the table.
            if (!ReadVarint(data_, at, deltas[i]) || (i == 0 && deltas[0] == kTableEnd))
                return;
        }
        for (int i = 0; i < arity; ++i)
            sums[i] += deltas[i]; // modulo 2^32: lines of optimised code step backwards
        // For two-value tables the third field is 0.
        if (!visit(Entry{sums[0], sums[1], arity > 2 ? sums[2] : 0}))
            return;
    }
}

bool TSLBinDebugScanner::LastAtOrBelow(Table table, int arity, uint32_t offset, Entry& entry) const
{
    bool found = false;
    Walk(table, arity, [&](const Entry& current) {
        // Keeps overwriting, so the last matching entry in table order wins, not the highest
        // address.
        if (current.address <= offset) {
            entry = current;
            found = true;
        }
        return true;
    });
    return found;
}

bool TSLBinDebugScanner::LastAtOrBelow(const Decoded& decoded, uint32_t offset, Entry& entry)
{
    // upper_bound finds the first index from which every address exceeds the offset. The entry
    // before it is the last one at or below. Example: addresses 10, 30, 20 give lowestFrom 10, 20,
    // 20. Offset 25 yields the entry with address 20, offset 15 the one with 10, and offset 5
    // none.
    const auto after = std::upper_bound(decoded.lowestFrom.begin(), decoded.lowestFrom.end(), offset);
    if (after == decoded.lowestFrom.begin())
        return false;
    entry = decoded.entries[static_cast<size_t>(after - decoded.lowestFrom.begin()) - 1];
    return true;
}

bool TSLBinDebugScanner::Find(Table table, int arity, const Decoded& decoded, uint32_t offset, Entry& entry) const
{
    return cached_ ? LastAtOrBelow(decoded, offset, entry) : LastAtOrBelow(table, arity, offset, entry);
}

TSLBinDebugScanner::Decoded TSLBinDebugScanner::Decode(Table table, int arity) const
{
    Decoded decoded;
    std::vector<Entry>& entries = decoded.entries;
    Walk(table, arity, [&](const Entry& entry) {
        if (entries.size() == entries.capacity())
            entries.reserve(entries.capacity() < 64 ? 64 : entries.capacity() + entries.capacity() / 4);
        entries.push_back(entry);
        return true;
    });
    decoded.lowestFrom.resize(entries.size());
    uint32_t lowest = 0xFFFFFFFF;
    for (size_t i = entries.size(); i-- > 0;)
        decoded.lowestFrom[i] = lowest = std::min(lowest, entries[i].address);
    return decoded;
}

bool TSLBinDebugScanner::FindInUnit(Table table, int arity, const Decoded& decoded, uint32_t offset, Entry& entry) const
{
    Entry unit;
    // Example: a unit starting at 0x2000 and a nearest entry at 0x1F00 give false, because that
    // entry lies in the previous unit.
    return UnitStartAt(offset, unit) && Find(table, arity, decoded, offset, entry) && entry.address >= unit.address;
}

bool TSLBinDebugScanner::UnitStartAt(uint32_t offset, Entry& unit) const
{
    return Find(kUnits, 2, units_, offset, unit);
}

std::string TSLBinDebugScanner::UnitAt(uint32_t offset) const
{
    Entry unit;
    return UnitStartAt(offset, unit) ? NameAt(unit.first) : std::string();
}

std::string TSLBinDebugScanner::SourceFileAt(uint32_t offset) const
{
    Entry unit, source;
    if (!UnitStartAt(offset, unit) || !Find(kSourceFiles, 2, sourceFiles_, offset, source) ||
        source.address < unit.address)
        return {};
    return NameAt(source.first);
}

std::string TSLBinDebugScanner::ProcedureAt(uint32_t offset, uint32_t& byteOffset) const
{
    byteOffset = 0;
    Entry procedure;
    if (!FindInUnit(kProcedures, 3, procedures_, offset, procedure))
        return {};
    // The distance from the procedure's start, so an offset equal to its address gives 0.
    byteOffset = offset - procedure.address;
    std::string name = NameAt(procedure.first);
    const std::string second = NameAt(procedure.second);
    if (!second.empty())
        name += "." + second;
    return name;
}

int32_t TSLBinDebugScanner::LineAt(uint32_t offset, uint32_t& byteOffset) const
{
    byteOffset = 0;
    Entry line;
    if (!FindInUnit(kLines, 2, lines_, offset, line))
        return 0;
    byteOffset = offset - line.address;
    return static_cast<int32_t>(line.first);
}

std::string TSLBinDebugScanner::NameAt(uint32_t reference) const
{
    if (!valid_ || reference == 0)
        return {};
    // References count from 1. The 64-bit sum keeps a large reference from wrapping around.
    const uint64_t at = uint64_t(nameArea_) + reference - 1;
    uint8_t form;
    if (!data_.U8(at, form))
        return {};
    if (form == kAtPacked)
        return "@" + PackedName(at + 1);
    // Packed data without a form byte starts at the referenced byte itself.
    if (form != kMaskedText)
        return PackedName(at);
    std::string name;
    uint8_t byte;
    // Stops at 255 characters, at a zero byte, or at the end of the data.
    for (uint64_t p = at + 1; name.size() < kMaxNameLength && data_.U8(p, byte) && byte != 0; ++p)
        name += char(byte == kMask ? byte : byte ^ kMask);
    return name;
}

// Four 6-bit codes in every three bytes; code 0 ends the name.
std::string TSLBinDebugScanner::PackedName(uint64_t at) const
{
    std::string name;
    uint8_t bytes[3];
    while (name.size() < kMaxNameLength) {
        for (int i = 0; i < 3; ++i)
            if (!data_.U8(at + i, bytes[i]))
                bytes[i] = 0; // the name area ends: the codes that would need these bytes end the name
        // Codes come from low bits first. Example: bytes 0x0B 0x00 0x00 give codes 11 and 0, so
        // the name is "A".
        const unsigned codes[4] = {unsigned(bytes[0] & 0x3F), unsigned(bytes[0] >> 6 | (bytes[1] & 0x0F) << 2),
                                   unsigned(bytes[1] >> 4 | (bytes[2] & 0x03) << 4), unsigned(bytes[2] >> 2)};
        for (unsigned code : codes) {
            if (code == 0 || name.size() == kMaxNameLength)
                return name;
            name += PackedChar(code);
        }
        at += 3;
    }
    return name;
}

} // namespace scryer
