// Hand fixtures of the three debug-information formats, written field by field from their tables.
#pragma once

#include "ByteWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

// Segment 1 runs from 0x5B0 to 0x960 (the top valid address); publics and lines of unit t1, then t2.
// The 0002 pair lies in another segment and the 0x5C0 pair below the one before: both are dropped.
inline const std::string kMap = " Start         Length     Name                   Class\r\n"
                                " 0001:00000000 00007504H .text                   CODE\r\n"
                                "\r\n"
                                "Detailed map of segments\r\n"
                                "\r\n"
                                " 0001:000005B0 000003B0 C=CODE     S=.text    G=(none)   M=t1       ACBP=A9\r\n"
                                " 0002:00000000 00000100 C=DATA     S=.data    G=DGROUP   M=t1data   ACBP=A9\r\n"
                                "\r\n"
                                "  Address         Publics by Name\r\n"
                                "\r\n"
                                " 0001:000007D0       t1.leaf\r\n"
                                "\r\n"
                                "  Address         Publics by Value\r\n"
                                "\r\n"
                                " 0001:000005B0       (t1 start)\r\n"
                                " 0001:000007D0       t1.leaf(int)\r\n"
                                " 0001:00000900       t2.other\r\n"
                                "\r\n"
                                "Line numbers for t1(t1.cpp) segment .text\r\n"
                                "\r\n"
                                "     7 0001:000005B0     9 0001:000005B6    20 0001:000007D0    21 0001:000007D4\r\n"
                                "    22 0002:000007D8     3 0001:000005C0\r\n"
                                "\r\n"
                                "Line numbers for t2(t2.cpp) segment .text\r\n"
                                "\r\n"
                                "    30 0001:00000900    31 0001:000008F0    32 0001:00000910\r\n";

// Digits get codes 1 to 10, capitals 11 to 36, small letters 37 to 62, and anything else 63; code
// 0 is left free to end a name.
inline uint8_t PackedCode(char c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0' + 1);
    if (c >= 'A' && c <= 'Z')
        return uint8_t(c - 'A' + 11);
    if (c >= 'a' && c <= 'z')
        return uint8_t(c - 'a' + 37);
    return 63;
}

// Four 6-bit codes in three bytes, ended by code 0.
inline std::vector<uint8_t> Packed(std::string_view name)
{
    std::vector<uint8_t> codes;
    for (char c : name)
        codes.push_back(PackedCode(c));
    // The terminator is counted before padding: "Main" becomes 23, 37, 45 and 50, then 0 and three
    // pad zeros, eight codes packed into six bytes.
    codes.push_back(0);
    while (codes.size() % 4)
        codes.push_back(0);
    std::vector<uint8_t> bytes;
    // Each group of four codes fills three bytes, lowest bits first, with the second and third
    // codes split across byte boundaries.
    for (size_t i = 0; i < codes.size(); i += 4) {
        bytes.push_back(uint8_t(codes[i] | codes[i + 1] << 6));
        bytes.push_back(uint8_t(codes[i + 1] >> 2 | codes[i + 2] << 4));
        bytes.push_back(uint8_t(codes[i + 2] >> 4 | codes[i + 3] << 2));
    }
    return bytes;
}

// Form 1: every byte XOR 0xAA, zero-terminated.
inline std::vector<uint8_t> Masked(std::string_view name)
{
    std::vector<uint8_t> bytes{1};
    for (char c : name)
        bytes.push_back(uint8_t(c) ^ 0xAA);
    bytes.push_back(0);
    return bytes;
}

// Seven bits go into each byte, lowest first, and the high bit is set while more follow. 300 gives
// 0xAC then 0x02, and 0 still gives one byte.
inline std::vector<uint8_t> Varint(uint32_t value)
{
    std::vector<uint8_t> bytes;
    do {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        bytes.push_back(value ? low | 0x80 : low);
    } while (value);
    return bytes;
}

// MainJdbg appends this after each of its four tables other than the names.
inline const std::vector<uint8_t> kTableEnd = {0xFF, 0xFF, 0xFF, 0xFF, 0x07};

struct JdbgTables {
    std::vector<uint8_t> units, sources, procedures, lines, names;
};

// The header, then the tables and the name area; padded to a multiple of 4, checksum when asked.
inline std::vector<uint8_t> Jdbg(const JdbgTables& t, bool checksum)
{
    // The header is 35 bytes, which is where the first table starts. It holds 4 bytes of
    // signature, one byte 1, five table offsets, two zero words and two flag bytes, with the
    // checksum flag at byte 33.
    ByteWriter w;
    w.Text("JDBG").U8(1);
    uint32_t at = 35;
    for (const auto* table : {&t.units, &t.sources, &t.procedures, &t.lines, &t.names}) {
        w.U32(at);
        at += uint32_t(table->size());
    }
    w.U32(0).U32(0).U8(checksum ? 1 : 0).U8(0);
    w.Raw(t.units).Raw(t.sources).Raw(t.procedures).Raw(t.lines).Raw(t.names);
    while (w.Size() % 4)
        w.U8(0);
    // The sum adds the padded image as little-endian words, with bytes 29 to 32 (the second zero
    // word) read as 0. It then stores the sum there, rotated right by eight bits.
    if (checksum) {
        uint32_t sum = 0;
        for (size_t i = 0; i < w.Size(); i += 4) {
            uint32_t word = 0;
            for (size_t k = 0; k < 4; ++k)
                word |= uint32_t(i + k >= 29 && i + k < 33 ? 0 : w.bytes[i + k]) << (8 * k);
            sum += word;
        }
        w.PutU32(29, sum >> 8 | sum << 24);
    }
    return w.bytes;
}

// Unit "Main" at 0; procedure TMain.Run at 0; lines (0, 10), (5, +2); source "main.cpp".
inline std::vector<uint8_t> MainJdbg(bool checksum = true)
{
    JdbgTables t;
    // A reference is the name's offset in the name area plus one. "Main" gets 1, "TMain" 7, "Run"
    // 13 and "main.cpp" 16, since the three packed names take 6, 6 and 3 bytes.
    auto name = [&](const std::vector<uint8_t>& encoded) {
        const uint32_t reference = uint32_t(t.names.size()) + 1;
        t.names.insert(t.names.end(), encoded.begin(), encoded.end());
        return reference;
    };
    const uint32_t main = name(Packed("Main")), tmain = name(Packed("TMain")), run = name(Packed("Run")),
                   file = name(Masked("main.cpp"));
    // Every value is written as a varint, so these small references take one byte each.
    auto entry = [](std::vector<uint8_t>& table, std::initializer_list<uint32_t> values) {
        for (uint32_t v : values) {
            const auto bytes = Varint(v);
            table.insert(table.end(), bytes.begin(), bytes.end());
        }
    };
    entry(t.units, {0, main});
    entry(t.sources, {0, file});
    entry(t.procedures, {0, tmain, run});
    entry(t.lines, {0, 10, 5, 2});
    for (auto* table : {&t.units, &t.sources, &t.procedures, &t.lines})
        table->insert(table->end(), kTableEnd.begin(), kTableEnd.end());
    return Jdbg(t, checksum);
}

struct Td32Options {
    // 12 matches the length of each directory entry written below: two 16-bit and two 32-bit
    // fields.
    uint16_t entrySize = 12;
    // When set, the directory header's fourth field points back at the directory itself instead of
    // holding 0.
    bool loopDirectory = false;
};

// Names {"Unit", "@Unit@TFoo@Bar$qqrv"}; module "Unit" with segment (0x100, 0x80); global proc 2 at
// 0x100 size 0x40; source module "Unit" ranging 0x100-0x140 with lines 5, 7, 9 at 0x100, 0x110, 0x120.
inline std::vector<uint8_t> Td32(Td32Options options = {})
{
    ByteWriter names;
    names.U32(2);
    for (std::string_view n : {std::string_view("Unit"), std::string_view("@Unit@TFoo@Bar$qqrv")})
        names.U8(uint32_t(n.size())).Text(n).U8(0);
    ByteWriter module;
    module.U16(0).U16(0).U16(1).U16(0).U32(1).Zeros(16).U16(1).U16(0).U32(0x100).U32(0x80);
    ByteWriter symbols;
    symbols.U32(1).U16(42).U16(0x205).Zeros(12).U32(0x40).Zeros(8).U32(0x100).Zeros(8).U32(2);
    ByteWriter source;
    // The file entry starts at byte 8, after the two counts and its own offset. It takes 6 + 4 + 8
    // = 18 bytes (its first fields, the line-table offset and the range), so the line table begins
    // at 26.
    const uint32_t fileEntry = 8, lineTable = fileEntry + 6 + 4 + 8;
    source.U16(1).U16(1).U32(fileEntry);
    source.U16(1).U32(1).U32(lineTable).U32(0x100).U32(0x140);
    source.U16(1).U16(3).U32(0x100).U32(0x110).U32(0x120).U16(5).U16(7).U16(9);

    ByteWriter w;
    // The zero after the signature is patched to the directory offset once the four subsections
    // are laid out.
    w.Text("FB09").U32(0);
    struct Sub {
        uint16_t type;
        const ByteWriter* bytes;
        uint32_t offset;
    } subs[] = {{0x130, &names, 0}, {0x120, &module, 0}, {0x125, &symbols, 0}, {0x127, &source, 0}};
    // Subsections follow one another from byte 8, and each offset is recorded for its directory
    // entry.
    for (Sub& s : subs) {
        s.offset = uint32_t(w.Size());
        w.Raw(s.bytes->bytes);
    }
    const uint32_t directory = uint32_t(w.Size());
    w.PutU32(4, directory);
    // The header's first field, 16, equals the header's own length, and its count is the four
    // subsections.
    w.U16(16).U16(options.entrySize).U32(4).U32(options.loopDirectory ? directory : 0).U32(0);
    for (const Sub& s : subs)
        w.U16(s.type).U16(1).U32(s.offset).U32(uint32_t(s.bytes->Size()));
    // The trailing size counts the whole image, including this 8-byte trailer.
    const uint32_t total = uint32_t(w.Size()) + 8;
    w.Text("FB09").U32(total);
    return w.bytes;
}

} // namespace fixtures
