/*
 * Encodes the model's line data in the compiled debug format and wraps it with an options stream
 * in an end-of-file block or in resource bytes. Records cuts each code span wherever lines stop
 * rising; Entry packs each row-to-row step into the smallest of four forms; NameRecord enciphers
 * names with the TEA key derived from the password. The resource block compresses with zlib and
 * adds an enciphered check value.
 */
#include "SlgenWriter.h"

#include "SlgenBytes.h"

#include "crash_report/base/LibraryVersion.h"
#include "crash_report/base/SEncrypt.h"
#include "crash_report/options/OptionsMagic.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace slgen {

namespace {

constexpr size_t kMaxName = 127; // longer would read as a qualified name
constexpr uint32_t kMaxStep = 65536;

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in)
{
    // Buffer sized for zlib's worst case, then shrunk to the length compress2 reports.
    uLongf size = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, in.data(), uLong(in.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

void NameRecord(ByteOut& out, std::string name, const scryer::TeaKey& key)
{
    if (name.size() > kMaxName)
        name.resize(kMaxName);
    out.U8(uint32_t(name.size()));
    // Enciphered in place on the local copy; the length byte before it stays readable.
    scryer::TeaEncryptBuffer(key, name.data(), name.data(), name.size());
    out.Raw(name.data(), name.size());
}

// One entry of steps lines >= 1, address >= 1 (or 0 for the restating name entry).
void Entry(ByteOut& out, uint32_t lines, uint32_t address, const std::string* name, const scryer::TeaKey& key)
{
    // Both counts are stored minus one; the name form does not use the address, so address 0 is
    // harmless there.
    const uint32_t l = lines - 1, a = address - 1;
    if (name) {
        // Four-byte form, address field 4095 (step 0), with a name.
        out.U32((((0xFFFu << 16) | l) << 4) | 0xF);
        NameRecord(out, *name, key);
    } else if (lines <= 4 && address <= 32) {
        out.U8((l << 6) | (a << 1));
    } else if (lines <= 32 && address <= 128) {
        // Two-byte form with tag 0x3: a in bits 4-10, l in bits 11-15.
        out.U16((l << 11) | (a << 4) | 0x3);
    } else if (address <= 4095 && !(a == 0xFFE && l == 0xFFFE)) {
        // Four-byte form with tag 0xB: l in bits 4-19, a in bits 20-31. Address 4096 would read as
        // the name form, and the excluded pair matches the escape word below.
        out.U32((((a << 16) | l) << 4) | 0xB);
    } else {
        // The escape word, followed by l and a as 16-bit fields, which fit because steps are
        // capped at 65536.
        out.U32((0xFFEFFFEu << 4) | 0xB);
        out.U16(l);
        out.U16(a);
    }
}

struct Record {
    uint32_t start = 0, end = 0;
    std::vector<LineRow> rows;
    std::string procedure;
    std::string unit;
};

// Each span cut wherever a line does not rise (or a step would not fit one entry).
std::vector<Record> Records(const Model& model)
{
    std::vector<Record> records;
    for (const Span& span : CodeSpans(model)) {
        for (size_t i = 0; i < span.rows.size(); ++i) {
            const LineRow& row = span.rows[i];
            // The first row of each span has no predecessor, so every span starts a record of its
            // own.
            const LineRow* last = i == 0 ? nullptr : &records.back().rows.back();
            if (!last || row.line <= last->line || row.address - last->address > kMaxStep ||
                uint32_t(row.line - last->line) > kMaxStep) {
                // The record being left ends where the new one starts; otherwise it keeps the
                // span's end.
                if (last)
                    records.back().end = row.address;
                records.push_back(
                    {row.address, span.end, {}, span.procedure ? QualifiedName(*span.procedure) : "", span.unit->name});
            }
            records.back().rows.push_back(row);
        }
    }
    return records;
}

} // namespace

std::vector<uint8_t> CompiledDebugData(const Model& model, const std::string& password)
{
    const scryer::TeaKey key = scryer::DeriveKey(password);
    ByteOut out;
    uint32_t count = 0;
    ByteOut units;
    for (const Record& record : Records(model)) {
        ByteOut table;
        Entry(table, 1, 0, &record.procedure, key);
        for (size_t i = 0; i + 1 < record.rows.size(); ++i)
            Entry(table, uint32_t(record.rows[i + 1].line - record.rows[i].line),
                  record.rows[i + 1].address - record.rows[i].address, nullptr, key);
        NameRecord(units, record.unit, key);
        // Stored one below the first row's line, since the leading name entry's line step of 1
        // brings it back.
        units.U32(uint32_t(record.rows.front().line - 1));
        units.U32(record.start - model.imageBase);
        units.U32(record.end - record.start);
        units.U32(uint32_t(table.bytes.size()));
        units.Raw(table.bytes.data(), table.bytes.size());
        ++count;
    }
    // The record count comes before the records.
    out.U32(count);
    out.Raw(units.bytes.data(), units.bytes.size());
    return out.bytes;
}

std::vector<uint8_t> EndOfFileBlock(const std::string& options, const std::vector<uint8_t>& debugData, double date)
{
    ByteOut block;
    block.U16(scryer::kLibraryVersion);
    block.Raw(&date, 8);
    block.Raw(options.data(), options.size());
    block.U32(uint32_t(debugData.size()));
    block.Raw(debugData.data(), debugData.size());
    // The length counts everything before it; the magic goes last, so a reader at the file's end
    // finds the magic and steps back by the length.
    const uint32_t length = uint32_t(block.bytes.size());
    block.U32(length);
    block.U32(scryer::kOptionsMagic);
    return block.bytes;
}

std::vector<uint8_t> ResourceBlock(const std::string& options, const std::vector<uint8_t>& debugData, double date,
                                   const std::string& password, uint8_t leakOptions)
{
    ByteOut block;
    block.U32(scryer::kOptionsMagic);
    block.U16(scryer::kLibraryVersion);
    block.Raw(&date, 8);
    block.U8(leakOptions);
    block.U8(0);  // leak options from the host program
    block.U32(0); // no symbols
    // The options are compressed; the check value then lets a reader test a password against the
    // enciphered magic.
    std::vector<uint8_t> compressed = Deflate(std::vector<uint8_t>(options.begin(), options.end()));
    block.U32(uint32_t(compressed.size()));
    block.Raw(compressed.data(), compressed.size());
    ByteOut check;
    check.U32(scryer::kOptionsMagic);
    scryer::TeaEncryptBuffer(scryer::DeriveKey(password), check.bytes.data(), check.bytes.data(), 4);
    block.Raw(check.bytes.data(), 4);
    ByteOut data;
    data.U32(uint32_t(debugData.size()));
    data.Raw(debugData.data(), debugData.size());
    // The size-prefixed debug data is compressed as the block's last part, with no length of its
    // own.
    std::vector<uint8_t> rest = Deflate(data.bytes);
    block.Raw(rest.data(), rest.size());
    return block.bytes;
}

} // namespace slgen
