/*
 * Parses TD32 debug data into names, modules, source modules and symbols. The constructor finds
 * the data through its trailer and sets the record budget. Parse then walks the directory chain,
 * bounds-checking each entry and handing it to the handler for its subsection kind, which appends
 * to the lists. Each kept record draws on the budget. Reads go through range-checked ByteView
 * calls, and the first failure stops the walk and marks the data invalid.
 */
#include "crash_report/modules/debuginfo/TSLTD32InfoParser.h"

#include <cstring>
#include <memory>
#include <set>

namespace scryer {

namespace {

constexpr uint16_t kNamesSubsection = 0x130;
constexpr uint16_t kSymbolsSubsection = 0x125;
constexpr uint16_t kModuleSubsection = 0x120;
constexpr uint16_t kSourceModuleSubsection = 0x127;
// Each directory entry is this many bytes: the type at 0, the offset at 4 and the size at 8.
constexpr uint16_t kEntrySize = 12;
// Entries begin this far past a directory's start, after the entry size, count and next-directory
// fields read below.
constexpr uint32_t kDirectoryHeaderSize = 16;
// A module subsection's segment table starts here.
constexpr uint32_t kModuleSegmentsOffset = 28;
constexpr uint32_t kSegmentEntrySize = 12;

bool IsSignature(const uint8_t* p) { return std::memcmp(p, "FB09", 4) == 0 || std::memcmp(p, "FB0A", 4) == 0; }

// Reads fields of one record; any field outside the record spoils the whole record.
struct FieldReader {
    const ByteView& record;
    bool ok = true;
    uint32_t U32(uint32_t offset)
    {
        uint32_t value = 0;
        // ok stays false after any failed read, so one check after all the fields covers the whole
        // record.
        ok = record.U32(offset, value) && ok;
        return value;
    }
    uint16_t U16(uint32_t offset)
    {
        uint16_t value = 0;
        ok = record.U16(offset, value) && ok;
        return value;
    }
};

// Data-like records hold the offset at 4, the type index at 12 and the name index at 16.
template <class T> std::unique_ptr<TSLSymbolInfo> ReadData(FieldReader& in, uint16_t type)
{
    auto symbol = std::make_unique<T>(type);
    symbol->offset = in.U32(4);
    symbol->typeIndex = in.U32(12);
    symbol->nameIndex = in.U32(16);
    return symbol;
}

// Procedure records hold the size at 16, the code offset at 28 and the name index at 40.
template <class T> std::unique_ptr<TSLSymbolInfo> ReadProc(FieldReader& in, uint16_t type)
{
    auto symbol = std::make_unique<T>(type);
    symbol->size = in.U32(16);
    symbol->offset = in.U32(28);
    symbol->nameIndex = in.U32(40);
    return symbol;
}

// The kept record kinds; null for the others. The record starts with its length and type.
std::unique_ptr<TSLSymbolInfo> ReadSymbol(FieldReader& in, uint16_t type)
{
    switch (type) {
    case kSymConstant: {
        auto symbol = std::make_unique<TSLConstantSymbolInfo>(type);
        symbol->typeIndex = in.U32(4);
        symbol->nameIndex = in.U32(8);
        symbol->value = in.U32(16);
        return symbol;
    }
    case kSymUdt: {
        auto symbol = std::make_unique<TSLUdtSymbolInfo>(type);
        symbol->typeIndex = in.U32(4);
        symbol->properties = in.U16(8);
        // The name index follows the 16-bit properties field, so it sits at 10.
        symbol->nameIndex = in.U32(10);
        return symbol;
    }
    case kSymObjName: {
        auto symbol = std::make_unique<TSLObjNameSymbolInfo>(type);
        symbol->signature = in.U32(4);
        symbol->nameIndex = in.U32(8);
        return symbol;
    }
    case kSymLData: return ReadData<TSLLDataSymbolInfo>(in, type);
    case kSymGData: return ReadData<TSLGDataSymbolInfo>(in, type);
    case kSymPublic: return ReadData<TSLPublicSymbolInfo>(in, type);
    case kSymLocalProc: return ReadProc<TSLLocalProcSymbolInfo>(in, type);
    case kSymGlobalProc: return ReadProc<TSLGlobalProcSymbolInfo>(in, type);
    case kSymWith: {
        auto symbol = std::make_unique<TSLWithSymbolInfo>(type);
        symbol->size = in.U32(12);
        symbol->offset = in.U32(16);
        symbol->nameIndex = in.U32(24);
        return symbol;
    }
    case kSymLabel: {
        auto symbol = std::make_unique<TSLLabelSymbolInfo>(type);
        symbol->offset = in.U32(4);
        symbol->nameIndex = in.U32(12);
        return symbol;
    }
    case kSymVftPath: {
        auto symbol = std::make_unique<TSLVftPathSymbolInfo>(type);
        symbol->offset = in.U32(4);
        symbol->rootIndex = in.U32(12);
        symbol->pathIndex = in.U32(16);
        return symbol;
    }
    default: return nullptr;
    }
}

} // namespace

bool TSLTD32InfoParser::IsValidData(std::span<const uint8_t> data, size_t* start)
{
    const ByteView view(data);
    uint32_t distance = 0;
    // The last 4 bytes give the distance back to the start, which must cover at least the 8-byte
    // trailer and stay within the data. Example: 1000 bytes with a distance of 600 put the start
    // at 400, where a signature must also be found.
    if (data.size() <= 8 || !view.U32(data.size() - 4, distance) || distance < 8 || distance > data.size())
        return false;
    const size_t begin = data.size() - distance;
    if (!IsSignature(data.data() + data.size() - 8) || !IsSignature(data.data() + begin))
        return false;
    if (start)
        *start = begin;
    return true;
}

// names_ starts with one empty entry, so name index 0 and unknown indexes resolve to it.
TSLTD32InfoParser::TSLTD32InfoParser(std::span<const uint8_t> data) : names_(1)
{
    size_t start = 0;
    valid_ = IsValidData(data, &start);
    if (valid_)
        data_ = ByteView(data.subspan(start));
    // The budget is the byte count of the TD32 data, or 0 when invalid. Each kept record spends at
    // least one unit, so records can never outnumber bytes.
    budget_ = data_.size();
}

bool TSLTD32InfoParser::Spend(uint64_t records)
{
    if (records > budget_)
        return false;
    budget_ -= records;
    return true;
}

const std::string& TSLTD32InfoParser::Names(uint32_t index) const
{
    return index < names_.size() ? names_[index] : names_[0];
}

bool TSLTD32InfoParser::Parse()
{
    if (!valid_)
        return false;
    // A failed walk also clears valid_ for ValidFormat; lists filled before the failure keep their
    // entries.
    if (!WalkDirectories()) {
        valid_ = false;
        return false;
    }
    return true;
}

bool TSLTD32InfoParser::WalkDirectories()
{
    uint32_t directory = 0;
    // The offset of the first directory sits at byte 4, right after the start signature.
    if (!data_.U32(4, directory))
        return false;
    std::set<uint32_t> visited;
    while (directory != 0) {
        // Each directory offset is taken once, so a chain that returns to one stops instead of
        // looping.
        if (!visited.insert(directory).second)
            return false; // a chain that loops back
        uint16_t headerSize = 0, entrySize = 0;
        uint32_t count = 0, next = 0;
        // Widening to 64 bits keeps directory + 8 from wrapping near the top of the 32-bit range.
        if (!data_.U16(directory, headerSize) || !data_.U16(uint64_t(directory) + 2, entrySize) ||
            !data_.U32(uint64_t(directory) + 4, count) || !data_.U32(uint64_t(directory) + 8, next))
            return false;
        if (entrySize != kEntrySize) {
            error_ = "Assertion failure";
            return false;
        }
        const uint64_t entries = uint64_t(directory) + kDirectoryHeaderSize;
        // All entries are checked to fit before the loop, so the unchecked reads inside stay
        // within the data.
        if (!data_.Fits(entries, uint64_t(count) * kEntrySize))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t entry = entries + uint64_t(i) * kEntrySize;
            uint16_t type = 0;
            uint32_t offset = 0, size = 0;
            data_.U16(entry, type);
            data_.U32(entry + 4, offset);
            data_.U32(entry + 8, size);
            // A subsection that does not fit, or that its handler rejects, ends the whole walk.
            if (!data_.Fits(offset, size) || !AnalyzeSubsection(type, data_.Sub(offset, size)))
                return false;
        }
        directory = next;
    }
    return true;
}

bool TSLTD32InfoParser::AnalyzeSubsection(uint16_t type, const ByteView& subsection)
{
    switch (type) {
    case kNamesSubsection: return AnalyzeNames(subsection);
    case kSymbolsSubsection: return AnalyzeSymbols(subsection);
    case kModuleSubsection: return AnalyzeModule(subsection);
    case kSourceModuleSubsection: return AnalyzeSourceModules(subsection);
    default: return true;
    }
}

bool TSLTD32InfoParser::AnalyzeNames(const ByteView& subsection)
{
    uint32_t count = 0;
    if (!subsection.U32(0, count))
        return false;
    uint64_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t length = 0;
        // Each name is a length byte, the text and one more byte, hence the check of length + 1
        // and the step of length + 2. Example: a 5-byte name at 4 spans 4 to 10, and the next one
        // begins at 11.
        if (!subsection.U8(at, length) || !subsection.Fits(at + 1, uint64_t(length) + 1) || !Spend(1))
            return false;
        names_.emplace_back(reinterpret_cast<const char*>(subsection.data() + at + 1), length);
        at += uint64_t(length) + 2;
    }
    return true;
}

bool TSLTD32InfoParser::AnalyzeSymbols(const ByteView& subsection)
{
    // Symbol records start after a 4-byte header. Each record's length excludes its own 2-byte
    // length field and is followed by its type.
    for (uint64_t at = 4; at < subsection.size();) {
        uint16_t length = 0, type = 0;
        // A length below 2 could not hold the type, and the whole record must lie inside the
        // subsection.
        if (!subsection.U16(at, length) || length < 2 || !subsection.Fits(at, uint64_t(length) + 2))
            return false;
        subsection.U16(at + 2, type);
        const ByteView record = subsection.Sub(at, uint64_t(length) + 2);
        FieldReader in{record};
        auto symbol = ReadSymbol(in, type);
        // Kinds that ReadSymbol does not keep cost nothing and are skipped. A kept record with a
        // field past its end fails the subsection.
        if (symbol && (!in.ok || !Spend(1)))
            return false;
        if (symbol)
            symbols_.Add(std::move(symbol));
        at += uint64_t(length) + 2;
    }
    return true;
}

bool TSLTD32InfoParser::AnalyzeModule(const ByteView& subsection)
{
    uint16_t segmentCount = 0;
    auto module = std::make_unique<TSLModuleInfo>();
    // The module and each of its up to 65535 segments spend one unit of the budget each.
    if (!subsection.U16(4, segmentCount) || !subsection.U32(8, module->nameIndex) ||
        !subsection.Fits(kModuleSegmentsOffset, uint64_t(segmentCount) * kSegmentEntrySize) ||
        !Spend(uint64_t(segmentCount) + 1))
        return false;
    for (uint32_t i = 0; i < segmentCount; ++i) {
        const uint64_t at = kModuleSegmentsOffset + uint64_t(i) * kSegmentEntrySize;
        TSLSegmentInfo segment;
        subsection.U16(at, segment.segment);
        subsection.U16(at + 2, segment.flags);
        subsection.U32(at + 4, segment.offset);
        subsection.U32(at + 8, segment.size);
        module->segments.push_back(segment);
    }
    modules_.Add(std::move(module));
    return true;
}

// Line-table offsets inside a file entry count from the subsection start, like the file offsets.
bool TSLTD32InfoParser::AnalyzeSourceModules(const ByteView& subsection)
{
    uint16_t fileCount = 0;
    if (!subsection.U16(0, fileCount) || !subsection.Fits(4, uint64_t(fileCount) * 4))
        return false;
    for (uint32_t file = 0; file < fileCount; ++file) {
        uint32_t entry = 0;
        uint16_t tableCount = 0;
        auto source = std::make_unique<TSLSourceModuleInfo>();
        subsection.U32(4 + uint64_t(file) * 4, entry);
        // entry is an offset from the subsection start, taken from the file table, so its own
        // fields are checked here.
        if (!subsection.U16(entry, tableCount) || !subsection.U32(uint64_t(entry) + 2, source->nameIndex))
            return false;
        // A file with name index 0 is skipped whole, including its line tables.
        if (source->nameIndex == 0)
            continue;
        if (!Spend(1))
            return false;
        // After the file header come tableCount 4-byte table offsets, then tableCount start/end
        // pairs of 8 bytes: 12 bytes per table in all.
        const uint64_t tables = uint64_t(entry) + 6, ranges = tables + uint64_t(tableCount) * 4;
        if (!subsection.Fits(tables, uint64_t(tableCount) * 12))
            return false;
        for (uint32_t t = 0; t < tableCount; ++t) {
            TSLSourceRange range;
            uint32_t table = 0;
            uint16_t lineCount = 0;
            subsection.U32(tables + uint64_t(t) * 4, table);
            subsection.U32(ranges + uint64_t(t) * 8, range.start);
            subsection.U32(ranges + uint64_t(t) * 8 + 4, range.end);
            source->ranges.push_back(range);
            // Each line table holds lineCount at +2, then lineCount 4-byte code offsets, then
            // lineCount 2-byte line numbers: 6 bytes per line.
            if (!subsection.U16(uint64_t(table) + 2, lineCount) ||
                !subsection.Fits(uint64_t(table) + 4, uint64_t(lineCount) * 6) || !Spend(uint64_t(lineCount) + 1))
                return false;
            const uint64_t offsets = uint64_t(table) + 4, lines = offsets + uint64_t(lineCount) * 4;
            for (uint32_t i = 0; i < lineCount; ++i) {
                TSLLineInfo line;
                uint16_t number = 0;
                subsection.U32(offsets + uint64_t(i) * 4, line.offset);
                subsection.U16(lines + uint64_t(i) * 2, number);
                line.line = number;
                source->lines.push_back(line);
            }
        }
        sourceModules_.Add(std::move(source));
    }
    return true;
}

} // namespace scryer
