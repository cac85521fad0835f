/*
 * Writes dictionary interfaces as one binary file in a chosen version: a six-byte text head, the
 * interface count, each interface's header and field lists, a directory of fixed-size entries and,
 * last, the directory's position. Out gathers little-endian integers and length-prefixed texts.
 * WriteHeader and WriteLists fill separate buffers per interface. From version 13 Run cuts each
 * buffer into compressed or stored blocks.
 */
#include "holm/server/common/dictionaries/orvDictWriter.h"

#include "holm/server/common/fastlzw/fastlzw.h"

#include <algorithm>

namespace orv {

namespace {

class Out {
public:
    explicit Out(int32_t version) : v_(version) {}
    void U8(uint8_t b) { bytes.push_back(static_cast<char>(b)); }
    void U16(uint16_t w)
    {
        U8(static_cast<uint8_t>(w));
        U8(static_cast<uint8_t>(w >> 8));
    }
    void I32(int32_t n)
    {
        U16(static_cast<uint16_t>(n));
        U16(static_cast<uint16_t>(static_cast<uint32_t>(n) >> 16));
    }
    // A width of 1 or 2 gives a 1- or 2-byte length, and any other width a 4-byte one. A 300-byte
    // text at width 1 exceeds 255 and throws.
    void Prefixed(std::string_view s, int width)
    {
        const size_t limit = width == 1 ? 0xFF : width == 2 ? 0xFFFF : 0x7FFFFFFF;
        if (s.size() > limit)
            throw Exception("Text too long for its prefix: " + std::string(s.substr(0, 40)));
        if (width == 1)
            U8(static_cast<uint8_t>(s.size()));
        else if (width == 2)
            U16(static_cast<uint16_t>(s.size()));
        else
            I32(static_cast<int32_t>(s.size()));
        bytes.append(s);
    }
    // Before version 8 every short and medium text has a 4-byte length. From version 8 on they
    // take 1 and 2 bytes.
    void S(std::string_view s) { Prefixed(s, v_ < 8 ? 4 : 1); }
    void M(std::string_view s) { Prefixed(s, v_ < 8 ? 4 : 2); }
    void L(std::string_view s) { Prefixed(s, 4); }

    std::string bytes;

private:
    int32_t v_;
};

void WriteHeader(Out& o, int32_t v, const DictWriterInterface& i)
{
    const DictHeader& h = i.header;
    // Versions below 3 start with a zero byte and an extra copy of the interface name.
    if (v < 3) {
        o.U8(0);
        o.S(h.interface_);
    }
    o.S(h.group);
    o.S(h.interface_);
    o.L(i.longText);
    o.S(h.textA);
    o.U16(static_cast<uint16_t>(i.input.size()));
    o.U16(static_cast<uint16_t>(i.output.size()));
    // From version 9 the count is the number of groups WriteLists writes. Before that it is the
    // header's stored groupCount.
    o.U16(v >= 9 ? static_cast<uint16_t>(i.groups.size()) : h.groupCount);
    if (v > 2)
        o.U8(h.definitionKind);
    if (v > 5)
        o.U16(h.definitionVersion);
    if (v >= 7)
        o.U8(h.byteB);
    if (v > 9)
        o.U8(h.byteC);
    if (v >= 11 && v <= 16)
        o.U8(h.hidden);
    if (v >= 20)
        o.M(h.textD);
    if (v > 20)
        o.U8(h.byteE);
}

void WriteField(Out& o, int32_t v, const DictWriterField& w)
{
    const TORVSymbolDef& f = w.def;
    if (v < 3)
        o.U16(0);
    o.S(f.name);
    o.U8(static_cast<uint8_t>(f.type));
    o.U16(static_cast<uint16_t>(f.size));
    // Flags take 16 bits above version 23. Below that, only their low byte is written.
    if (v > 23)
        o.U16(f.flags);
    else
        o.U8(static_cast<uint8_t>(f.flags));
    o.U8(f.decimals);
    o.S(f.checkText);
    // From version 3 the group is referred to by index above version 8 and by name up to version
    // 8.
    if (v >= 3) {
        if (v > 8)
            o.U16(w.groupIndex);
        else
            o.S(f.groupName);
        o.M(f.texts[0]);
        for (int t = 1; t <= 4; ++t)
            o.S(f.texts[t]);
        o.S(f.referenceName);
    }
    if (v >= 4 && v <= 20)
        o.U8(static_cast<uint8_t>(f.number));
    else if (v > 20)
        o.U16(f.number);
    if (v >= 5) {
        o.S(f.texts[5]);
        o.M(f.texts[6]);
        o.U8(f.byte1);
    }
    if (v >= 12) {
        o.M(f.texts[7]);
        o.M(f.texts[8]);
    }
    if (v > 17) {
        o.M(f.texts[9]);
        o.M(f.texts[10]);
    }
    if (v > 18)
        o.U8(f.byte2);
    if (v > 21)
        o.M(f.expression);
    if (v > 22)
        o.U8(f.byte3);
}

void WriteLists(Out& o, int32_t v, const DictWriterInterface& i)
{
    // The group table is written only above version 8. Fields follow, all input before all output.
    if (v > 8) {
        for (const TORVGroupDef& g : i.groups) {
            o.Prefixed(g.name, 1);
            o.U16(g.number);
            if (v > 12) {
                o.U8(g.groupByte);
                o.U8(g.kind);
            }
            if (v >= 25) {
                o.U8(g.byte2);
                o.Prefixed(g.text1, 1);
                o.Prefixed(g.text2, 2);
            }
        }
    }
    for (const auto& f : i.input)
        WriteField(o, v, f);
    for (const auto& f : i.output)
        WriteField(o, v, f);
}

// A run: (uint16 n, n block bytes) ... then 0.
std::string Run(const std::string& data, const DictWriterOptions& options)
{
    Out o(options.version);
    // One hash table serves all blocks of a run, and each run starts a fresh one.
    FastLzwHashTable table{};
    // Blocks hold 1 to kDictBlockSize - 1 source bytes, so a blockSize of 0 becomes 1.
    const size_t chunk = std::clamp<size_t>(options.blockSize, 1, kDictBlockSize - 1);
    std::vector<uint8_t> packed(chunk + kFastLzwTargetSlack + 1);
    for (size_t at = 0; at < data.size(); at += chunk) {
        const size_t n = std::min(chunk, data.size() - at);
        const auto* source = reinterpret_cast<const uint8_t*>(data.data()) + at;
        size_t size;
        // A stored block is the byte 0x80 followed by the raw bytes. That makes it n + 1 bytes
        // long and needs the extra byte in packed.
        if (options.storedBlocks) {
            packed[0] = 0x80;
            std::copy(source, source + n, packed.begin() + 1);
            size = n + 1;
        } else {
            size = CompressBlock(source, packed.data(), n, table);
        }
        o.U16(static_cast<uint16_t>(size));
        o.bytes.append(reinterpret_cast<const char*>(packed.data()), size);
    }
    o.U16(0);
    return o.bytes;
}

} // namespace

std::string WriteDictionary(const std::vector<DictWriterInterface>& interfaces, const DictWriterOptions& options)
{
    const int32_t v = options.version;
    Out file(v);
    // The magic is padded or cut to three characters, followed by the version's last two decimal
    // digits: 7 gives '07', 125 gives '25', and a negative version gives 'xx'. A space then makes
    // six bytes.
    std::string head = (options.magic + "   ").substr(0, 3);
    head += v < 0 ? std::string("xx")
                  : std::string(1, static_cast<char>('0' + (v / 10) % 10)) + static_cast<char>('0' + v % 10);
    head += ' ';
    file.bytes = head;
    file.U16(static_cast<uint16_t>(interfaces.size()));

    std::vector<int32_t> offsets;
    for (const auto& i : interfaces) {
        offsets.push_back(static_cast<int32_t>(file.bytes.size()));
        Out header(v), lists(v);
        WriteHeader(header, v, i);
        WriteLists(lists, v, i);
        if (v >= 13)
            file.bytes += Run(header.bytes, options) + Run(lists.bytes, options);
        else
            file.bytes += header.bytes + lists.bytes;
    }
    const int32_t directory = static_cast<int32_t>(file.bytes.size());
    for (size_t k = 0; k < interfaces.size(); ++k) {
        const DictWriterInterface& i = interfaces[k];
        const std::string name = i.header.group + "." + i.header.interface_;
        if (name.size() > static_cast<size_t>(kDictMaxNameLength))
            throw Exception("Interface name too long: " + name);
        // An entry holds the name length at byte 0, the name from byte 1, the hidden flag at byte
        // 59 and the interface offset little-endian in bytes 64 to 67. All other bytes are zero.
        std::string entry(kDictEntrySize, '\0');
        entry[0] = static_cast<char>(name.size());
        std::copy(name.begin(), name.end(), entry.begin() + 1);
        entry[59] = static_cast<char>(i.hiddenEntry);
        for (int b = 0; b < 4; ++b)
            entry[64 + b] = static_cast<char>(static_cast<uint32_t>(offsets[k]) >> (8 * b));
        file.bytes += entry;
    }
    // The last four bytes give where the directory starts.
    file.I32(directory);
    return file.bytes;
}

} // namespace orv
