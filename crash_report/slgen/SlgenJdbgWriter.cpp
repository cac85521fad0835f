/*
 * Turns the model into JDBG bytes. Four Table objects collect units, source files, procedures and
 * lines as delta-coded varints, while one shared NameArea hands out the references, so each name
 * is stored once whichever table names it. The closed tables and the name area follow a 35-byte
 * header of part offsets, and the checksum is computed last over the padded whole.
 */
#include "SlgenJdbgWriter.h"

#include "SlgenBytes.h"

#include <map>

namespace slgen {

namespace {

constexpr uint32_t kCodeStart = 0x1000;
constexpr uint32_t kTableEnd = 0x7FFFFFFF;
constexpr size_t kHeaderSize = 35;
constexpr size_t kChecksumOffset = 29;
constexpr size_t kMaxNameLength = 255;
constexpr uint8_t kMask = 0xAA;

// Codes of the packed form: digits 1 to 10, upper case 11 to 36, lower case 37 to 62, '_' 63, and
// -1 for anything else; code 0 is left free to end a name.
int PackedCode(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0' + 1;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 11;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 37;
    return c == '_' ? 63 : -1;
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 is written as
// 0xAC 0x02, and 0 as a single 0x00.
void Varint(std::vector<uint8_t>& out, uint32_t value)
{
    do {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        out.push_back(value ? low | 0x80 : low);
    } while (value);
}

// A table of running values, each entry stored as its differences (modulo 2^32) from the last.
class Table {
public:
    explicit Table(int arity) : last_(size_t(arity), 0) {}
    void Add(std::initializer_list<uint32_t> values)
    {
        size_t i = 0;
        for (uint32_t v : values) {
            Varint(bytes_, v - last_[i]);
            last_[i++] = v;
        }
    }
    std::vector<uint8_t> Ended() const
    {
        std::vector<uint8_t> bytes = bytes_;
        Varint(bytes, kTableEnd);
        return bytes;
    }

private:
    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> last_;
};

// Names stored once each; a reference is the name's offset in the area + 1, 0 for none.
class NameArea {
public:
    uint32_t Reference(const std::string& name)
    {
        if (name.empty())
            return 0;
        // The reference is taken from the area's size before the name is appended, so a repeated
        // name gets its first reference back and nothing is added.
        auto [it, added] = references_.try_emplace(name, uint32_t(bytes_.size()) + 1);
        if (added) {
            const std::vector<uint8_t> encoded = JdbgName(name);
            bytes_.insert(bytes_.end(), encoded.begin(), encoded.end());
        }
        return it->second;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::map<std::string, uint32_t> references_;
};

} // namespace

std::vector<uint8_t> JdbgName(const std::string& text)
{
    const std::string name = text.substr(0, kMaxNameLength);
    // Packing needs a first character that is not a digit and every character within the 63 codes;
    // a name, cut to 255 characters, that fails either is masked.
    bool packable = !name.empty() && PackedCode(name[0]) > 10;
    for (char c : name)
        packable = packable && PackedCode(c) > 0;
    std::vector<uint8_t> bytes;
    if (!packable) {
        bytes.push_back(1);
        for (char c : name)
            bytes.push_back(uint8_t(c) == kMask ? kMask : uint8_t(c) ^ kMask);
        bytes.push_back(0);
        return bytes;
    }
    std::vector<uint8_t> codes;
    for (char c : name)
        codes.push_back(uint8_t(PackedCode(c)));
    codes.push_back(0);
    // Code 0 ends the name; padding to a multiple of four lets each four 6-bit codes fill three
    // bytes, so "Ab" (11, 38, 0, 0) becomes 0x8B 0x09 0x00.
    while (codes.size() % 4)
        codes.push_back(0);
    for (size_t i = 0; i < codes.size(); i += 4) {
        bytes.push_back(uint8_t(codes[i] | codes[i + 1] << 6));
        bytes.push_back(uint8_t(codes[i + 1] >> 2 | codes[i + 2] << 4));
        bytes.push_back(uint8_t(codes[i + 2] >> 4 | codes[i + 3] << 2));
    }
    return bytes;
}

std::vector<uint8_t> JdbgData(const Model& model)
{
    const uint32_t code = model.imageBase + kCodeStart;
    NameArea names;
    Table units(2), sources(2), procedures(3), lines(2);
    const std::vector<Segment> segments = CodeSegments(model);
    for (size_t i = 0; i < segments.size(); ++i) {
        units.Add({segments[i].start - code, names.Reference(segments[i].name)});
        if (i + 1 == segments.size() || segments[i + 1].start != segments[i].end)
            units.Add({segments[i].end - code, 0}); // the code after the segment belongs to no unit
    }
    for (const Unit& unit : model.units) {
        sources.Add({unit.rows.front().address - code, names.Reference(unit.name)});
        for (const LineRow& row : unit.rows)
            lines.Add({row.address - code, uint32_t(row.line)});
    }
    for (const Procedure& procedure : model.procedures) {
        // Skipped because the offset from the code start would wrap round.
        if (procedure.address < code)
            continue;
        const bool method = !procedure.className.empty();
        procedures.Add({procedure.address - code, names.Reference(method ? procedure.className : procedure.name),
                        method ? names.Reference(procedure.name) : 0});
    }

    ByteOut out;
    out.Text("JDBG");
    out.U8(1);
    const std::vector<uint8_t> parts[] = {units.Ended(), sources.Ended(), procedures.Ended(), lines.Ended(),
                                          names.Bytes()};
    // Offsets count from the file start: "JDBG" 4 bytes, one byte, five offsets 20, two words 8
    // and two bytes make 35.
    uint32_t at = kHeaderSize;
    for (const auto& part : parts) {
        out.U32(at);
        at += uint32_t(part.size());
    }
    out.U32(0); // not read
    out.U32(0); // checksum, below
    out.U8(1);  // checksum present
    out.U8(0);
    for (const auto& part : parts)
        out.Raw(part);
    while (out.Size() % 4)
        out.U8(0);
    uint32_t sum = 0;
    // Sums little-endian words with the checksum's bytes read as 0; they start at 29, straddling
    // the words at 28 and 32, hence the test per byte.
    for (size_t i = 0; i < out.Size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word |= uint32_t(i + k >= kChecksumOffset && i + k < kChecksumOffset + 4 ? 0 : out.bytes[i + k]) << (8 * k);
        sum += word;
    }
    // Stored rotated right by eight bits.
    out.PutU32(kChecksumOffset, sum >> 8 | sum << 24);
    return out.bytes;
}

} // namespace slgen
