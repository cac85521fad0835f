/*
 * Writes the model as TD32 symbol data. Each subsection builder interns its strings in one Names
 * table as it goes, so the names subsection is built only after all the others. Td32Data then lays
 * the subsections end to end behind a signature, appends a directory of their types, modules,
 * offsets and sizes, patches the directory's offset into the header, and closes with a trailing
 * signature and the total length.
 */
#include "SlgenTd32Writer.h"

#include "SlgenBytes.h"

#include <algorithm>
#include <map>
#include <string>

namespace slgen {

namespace {

constexpr uint32_t kCodeStart = 0x1000;
constexpr uint16_t kModule = 0x120, kSymbols = 0x125, kSourceModule = 0x127, kNames = 0x130;
constexpr uint16_t kGlobalProcedure = 0x205;
constexpr uint16_t kCodeSegment = 1;
constexpr size_t kMaxLinesPerTable = 0xFFFF;
constexpr size_t kMaxNameLength = 255;

class Names {
public:
    // Returns a 1-based index in first-seen order; names are cut to 255 bytes first, so two long
    // names sharing that prefix get the same index.
    uint32_t Index(const std::string& name)
    {
        auto [it, added] = indexes_.try_emplace(name.substr(0, kMaxNameLength), uint32_t(order_.size()) + 1);
        if (added)
            order_.push_back(it->first);
        return it->second;
    }
    // Lays out the count, then each name as a length byte, its text and a terminating zero.
    ByteOut Subsection() const
    {
        ByteOut out;
        out.U32(uint32_t(order_.size()));
        for (const std::string& name : order_) {
            out.U8(uint32_t(name.size()));
            out.Text(name);
            out.U8(0);
        }
        return out;
    }

private:
    std::map<std::string, uint32_t> indexes_;
    std::vector<std::string> order_;
};

ByteOut ModuleSubsection(const Segment& segment, uint32_t code, Names& names)
{
    ByteOut out;
    out.U16(0);
    out.U16(0);
    out.U16(1); // segments
    out.U16(0);
    out.U32(names.Index(segment.name));
    out.Zeros(16);
    out.U16(kCodeSegment);
    out.U16(0);
    out.U32(segment.start - code);
    out.U32(segment.end - segment.start - 1);
    return out;
}

ByteOut SymbolsSubsection(const Model& model, uint32_t code, Names& names)
{
    ByteOut out;
    out.U32(1); // signature
    for (const Procedure& procedure : model.procedures) {
        // Offsets are unsigned and relative to the code start, so a procedure below it is left
        // out.
        if (procedure.address < code)
            continue;
        // The record length 42 counts the bytes after it: 2 + 12 + 4 + 8 + 4 + 8 + 4.
        out.U16(42);
        out.U16(kGlobalProcedure);
        out.Zeros(12);
        out.U32(ProcedureEnd(model, procedure) - procedure.address);
        out.Zeros(8);
        out.U32(procedure.address - code);
        out.Zeros(8);
        out.U32(names.Index(QualifiedName(procedure)));
    }
    return out;
}

// One file entry whose line tables each cover a run of at most 65535 rows; the last table ends
// with the unit's end, so that the last row reaches it.
ByteOut SourceModuleSubsection(const Unit& unit, uint32_t code, Names& names)
{
    std::vector<LineRow> rows = unit.rows;
    // A closing row at the unit's end, repeating the last line, makes the last range end there.
    rows.push_back({unit.end, rows.back().line});
    // Example: 70000 rows plus the closing row give 70001, which needs 2 tables.
    const size_t tables = (rows.size() + kMaxLinesPerTable - 1) / kMaxLinesPerTable;
    ByteOut out;
    out.U16(1); // files
    out.U16(1);
    out.U32(8);
    out.U16(uint32_t(tables));
    out.U32(names.Index(unit.name));
    // Table offsets count from the subsection start and skip the offset array (4 bytes per table)
    // and the range array (8 per table). Each table holds a 4-byte header and 6 bytes per row;
    // with one table of 10 rows it starts at 14 + 12 = 26.
    uint32_t table = uint32_t(out.Size() + tables * 12);
    for (size_t t = 0; t < tables; ++t) {
        out.U32(table);
        table += uint32_t(4 + std::min(kMaxLinesPerTable, rows.size() - t * kMaxLinesPerTable) * 6);
    }
    for (size_t t = 0; t < tables; ++t) {
        const size_t first = t * kMaxLinesPerTable;
        // A range ends at the next table's first row, or at the closing row for the last table.
        const size_t next = std::min(rows.size() - 1, first + kMaxLinesPerTable);
        out.U32(rows[first].address - code);
        out.U32(rows[next].address - code);
    }
    for (size_t first = 0; first < rows.size(); first += kMaxLinesPerTable) {
        const size_t count = std::min(kMaxLinesPerTable, rows.size() - first);
        out.U16(kCodeSegment);
        out.U16(uint32_t(count));
        for (size_t i = first; i < first + count; ++i)
            out.U32(rows[i].address - code);
        for (size_t i = first; i < first + count; ++i)
            out.U16(uint32_t(std::clamp(rows[i].line, 0, 0xFFFF)));
    }
    return out;
}

} // namespace

std::vector<uint8_t> Td32Data(const Model& model)
{
    // Every offset below is taken from the code at relative address 0x1000.
    const uint32_t code = model.imageBase + kCodeStart;
    Names names;
    struct Subsection {
        uint16_t type;
        uint16_t module;
        ByteOut bytes;
    };
    std::vector<Subsection> subsections;
    uint16_t module = 0;
    // Module indexes count from 1, one per code segment.
    for (const Segment& segment : CodeSegments(model))
        subsections.push_back({kModule, ++module, ModuleSubsection(segment, code, names)});
    subsections.push_back({kSymbols, 0, SymbolsSubsection(model, code, names)});
    for (const Unit& unit : model.units)
        subsections.push_back({kSourceModule, 0, SourceModuleSubsection(unit, code, names)});
    subsections.push_back({kNames, 0, names.Subsection()});

    ByteOut out;
    out.Text("FB09");
    // A placeholder for the directory's offset, patched once the subsections are laid out.
    out.U32(0); // the directory, below
    std::vector<uint32_t> offsets;
    for (const Subsection& s : subsections) {
        offsets.push_back(uint32_t(out.Size()));
        out.Raw(s.bytes.bytes);
    }
    out.PutU32(4, uint32_t(out.Size()));
    // The directory header's size and each entry's size, followed by the entry count.
    out.U16(16);
    out.U16(12);
    out.U32(uint32_t(subsections.size()));
    out.U32(0); // no next directory
    out.U32(0);
    for (size_t i = 0; i < subsections.size(); ++i) {
        out.U16(subsections[i].type);
        out.U16(subsections[i].module);
        out.U32(offsets[i]);
        out.U32(uint32_t(subsections[i].bytes.Size()));
    }
    out.Text("FB09");
    // The trailing length includes its own word, so it equals the whole data's size; with 100
    // bytes written so far it is 104.
    out.U32(uint32_t(out.Size()) + 4);
    return out.bytes;
}

} // namespace slgen
