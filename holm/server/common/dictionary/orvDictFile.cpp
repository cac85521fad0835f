/*
 * Parses dictionary files of any layout version. ReadDictDirectory takes the version from the head
 * characters and the entry count from the start of the file. It finds the directory through the
 * int32 offset in the file's last 4 bytes and returns the visible entries. A DictRecordReader then
 * reads one interface record: ReadHeader first, then ReadLists from the offset ReadHeader
 * returned. From version 13 the header and the lists each sit in their own run of compressed
 * blocks, and these are decompressed into the shared run_ buffer. All reads go through Cursor, so
 * a length, count or offset past the stream's end raises TORVInterfaceError.
 */
#include "holm/server/common/dictionary/orvDictFile.h"

#include "holm/server/common/fastlzw/fastlzw.h"

namespace orv {

const char kDictBadStringSize[] = "Bad string size.The orv file can be corrupt";
// Raised through Corrupt for every structural fault; only an out-of-range string prefix gets
// kDictBadStringSize instead.
const char kDictCorrupt[] = "Invalid orv file.The orv file can be corrupt";

namespace {

// A decompressed record larger than this is taken for a forged file (real ones are a few KB).
constexpr int64_t kMaxRunSize = 64 << 20;

[[noreturn]] void Corrupt() { throw TORVInterfaceError(kDictCorrupt); }

inline uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Bytes are joined in uint32 so that a high byte of 0x80 or more cannot overflow a signed shift;
// FF FF FF FF comes out as -1 after the cast.
inline int32_t LE32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Reads from a stream position with every step checked against the stream's real end.
class Cursor {
public:
    // The end is taken once here; a position equal to the end is accepted and leaves nothing to
    // read.
    Cursor(Stream& s, int64_t position, int32_t version) : s_(s), end_(s.Size()), v_(version)
    {
        if (position < 0 || position > end_)
            Corrupt();
        s_.SetPosition(position);
    }

    // The comparison is against end_ minus the position rather than the position plus n, so a huge
    // n cannot overflow; a negative n is rejected too.
    void Need(int64_t n)
    {
        if (n < 0 || n > end_ - s_.Position())
            Corrupt();
    }
    void Bytes(void* target, int32_t n)
    {
        Need(n);
        if (n)
            s_.ReadBuffer(target, n);
    }
    uint8_t U8()
    {
        uint8_t b;
        Bytes(&b, 1);
        return b;
    }
    uint16_t U16()
    {
        uint8_t b[2];
        Bytes(b, 2);
        return LE16(b);
    }
    int32_t I32()
    {
        uint8_t b[4];
        Bytes(b, 4);
        return LE32(b);
    }
    // The check comes before the relative seek, so the position never passes the end.
    void Skip(int64_t n)
    {
        Need(n);
        s_.Seek(n, SeekOrigin::Current);
    }
    int64_t Position() { return s_.Position(); }

    // Width 1 reads a U8 prefix, width 2 a U16, and any other width an I32. A negative I32 or a
    // length above kDictMaxString raises kDictBadStringSize. Need runs before the allocation, so a
    // length the file cannot hold allocates nothing.
    std::string Prefixed(int width)
    {
        int64_t n = width == 1 ? U8() : width == 2 ? U16() : I32();
        if (n < 0 || n > kDictMaxString)
            throw TORVInterfaceError(kDictBadStringSize);
        Need(n);
        std::string text(static_cast<size_t>(n), '\0');
        Bytes(text.data(), static_cast<int32_t>(n));
        return text;
    }
    // Width classes: before version 8 every prefix is 4 bytes.
    std::string S() { return Prefixed(v_ < 8 ? 4 : 1); }
    std::string M() { return Prefixed(v_ < 8 ? 4 : 2); }
    std::string L() { return Prefixed(4); }

private:
    Stream& s_;
    int64_t end_;
    int32_t v_;
};

// Fields are read in a fixed order, each gated by version. For example, version 10 reads group,
// interface, long text, textA, the three counts, definitionKind, definitionVersion, byteB and
// byteC, but no hidden byte, which exists only in 11–16.
DictHeader ParseHeader(Cursor& c, int32_t v)
{
    DictHeader h;
    // Before version 3 the record starts with a byte and a short string that are read and dropped.
    if (v < 3) {
        c.U8();
        c.S();
    }
    h.group = c.S();
    h.interface_ = c.S();
    c.L(); // long text: not used
    h.textA = c.S();
    h.inputCount = c.U16();
    h.outputCount = c.U16();
    h.groupCount = c.U16();
    if (v > 2)
        h.definitionKind = c.U8();
    if (v > 5)
        h.definitionVersion = c.U16();
    if (v >= 7)
        h.byteB = c.U8();
    if (v > 9)
        h.byteC = c.U8();
    if (v >= 11 && v <= 16)
        h.hidden = c.U8();
    if (v >= 20)
        h.textD = c.M();
    if (v > 20)
        h.byteE = c.U8();
    return h;
}

// Reads one field record into a new symbol owned by f, which is handed to add when one is given
// and otherwise appended to list. Which parts are present depends on v; a version-2 field starts
// with 2 skipped bytes and ends after checkText.
void ReadSymbol(Cursor& c, int32_t v, const std::string& library, const std::vector<TORVGroupDef*>& groups,
                TORVCustomSymbolDefs& list, uint8_t kind, const DictRecordReader::FieldAdder& add)
{
    auto f = std::make_unique<TORVSymbolDef>(&list, kind);
    f->copied = 0;
    if (v < 3)
        c.Skip(2);
    f->name = c.S();
    f->type = static_cast<char>(c.U8());
    f->size = static_cast<int16_t>(c.U16());
    // Flags widen to 2 bytes from version 24.
    f->flags = v > 23 ? c.U16() : c.U8();
    f->decimals = c.U8();
    f->checkText = c.S();
    // Only version 3 keeps the required mark as the text "NOT NULL"; it becomes the
    // kSymbolRequired flag with an empty check text.
    if (v == 3 && f->checkText == "NOT NULL") {
        f->flags |= kSymbolRequired;
        f->checkText.clear();
    }
    if (v >= 3) {
        if (v > 8) {
            // From version 9 a field names its group by index into groups. An index past the kept
            // groups leaves the field with no group and only logs a debug message.
            const uint16_t index = c.U16();
            if (index < groups.size()) {
                f->group = groups[index];
                f->groupName = f->group->name;
                f->groupFlag = f->group->groupByte;
            } else {
                IntfDebugMessage("IIIGGGGGG!!!");
            }
        } else {
            // Versions 3–8 store the group name inline.
            f->groupName = NormalizeGroupName(c.S());
        }
        f->texts[0] = c.M();
        for (int t = 1; t <= 4; ++t)
            f->texts[t] = c.S();
        f->referenceName = CompleteInterfaceName(c.S(), library);
    }
    // The field number is 1 byte in versions 4–20 and 2 bytes from 21.
    if (v >= 4 && v <= 20)
        f->number = c.U8();
    else if (v > 20)
        f->number = c.U16();
    if (v >= 5) {
        f->texts[5] = c.S();
        f->texts[6] = c.M();
        f->byte1 = c.U8();
    }
    if (v >= 12) {
        f->texts[7] = c.M();
        f->texts[8] = c.M();
    }
    if (v > 17) {
        f->texts[9] = c.M();
        f->texts[10] = c.M();
    }
    if (v > 18)
        f->byte2 = c.U8();
    if (v > 21)
        f->expression = c.M();
    if (v > 22)
        f->byte3 = c.U8();
    if (add)
        add(kind, std::move(f));
    else
        list.AppendField(std::move(f));
}

// Older files: every field takes the group of its own list with its group's name, and groups no
// field uses go away.
void Regroup(TORVCustomSymbolDefs& list)
{
    // Every field is tied to a group of its own list that has its groupName, and a group is added
    // with the field's kind when FindGroup finds none. A group may enter used more than once; only
    // groups absent from used are removed.
    std::vector<const TORVGroupDef*> used;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TORVSymbolDef& f = list.Field(i);
        const std::string name = f.groupName;
        TORVGroupDef* g = list.FindGroup(name);
        if (!g) {
            g = &list.AddGroup(f.kind);
            g->name = name;
        }
        f.group = g;
        f.groupName = g->name;
        f.groupFlag = g->groupByte;
        used.push_back(g);
    }
    list.RemoveGroupsNotIn(used);
}

} // namespace

// The digits at offsets 3 and 4 give the version: "24" gives 2*10+4 = 24, and "S7" gives 7 because
// 'S' reads as '0'. A head under 5 characters or a non-digit gives -1.
int32_t DictVersionFromHead(std::string_view head)
{
    if (head.size() < 5)
        return -1;
    char hi = head[3] == 'S' ? '0' : head[3];
    char lo = head[4];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9')
        return -1;
    return (hi - '0') * 10 + (lo - '0');
}

DictDirectory ReadDictDirectory(Stream& file)
{
    DictDirectory dir;
    const int64_t size = file.Size();
    // An empty file yields the default directory: kDictCurrentVersion and no entries.
    if (size == 0)
        return dir;
    if (size < kDictHeadSize + 4)
        Corrupt();
    // The head cursor reads no strings, so the version given to it does not matter.
    Cursor c(file, 0, kDictCurrentVersion);
    char head[6];
    c.Bytes(head, 6);
    dir.version = DictVersionFromHead(std::string_view(head, 6));
    dir.headCount = c.U16();
    // The head cursor stands at offset 8; skipping size-12 reaches size-4, where the directory
    // offset is stored.
    c.Skip(size - 4 - kDictHeadSize);
    const int32_t d = c.I32();
    // The entries must fit between d and the trailing offset. With size 1000 and d 900,
    // (1000-4-900)/68 = 1 allows one entry.
    if (d < kDictHeadSize || d > size - 4 || dir.headCount > (size - 4 - d) / kDictEntrySize)
        Corrupt();
    Cursor e(file, d, dir.version);
    for (int32_t i = 0; i < dir.headCount; ++i) {
        uint8_t raw[kDictEntrySize];
        e.Bytes(raw, kDictEntrySize);
        // The name length may be at most 58, so the name occupying bytes 1..58 never reaches the
        // hidden byte at 59; the offset is at bytes 64..67.
        if (raw[0] > kDictMaxNameLength)
            Corrupt();
        DictEntry entry{std::string(reinterpret_cast<const char*>(raw + 1), raw[0]), raw[59], LE32(raw + 64)};
        // Hidden entries are dropped only from version 17, and headCount still holds the stored
        // count.
        if (dir.version >= 17 && entry.hidden)
            continue;
        dir.entries.push_back(std::move(entry));
    }
    return dir;
}

// A run is a series of blocks, each with a U16 packed length, ended by a zero length. Each block
// must be at most kDictBlockSize bytes and must decompress into the 8192-byte unpacked_.
// Decompression errors become Corrupt, and the total is capped at kMaxRunSize before each block is
// appended.
int64_t DictRecordReader::ReadRun(int64_t offset)
{
    run_.Clear();
    Cursor c(file_, offset, version_);
    for (;;) {
        const uint16_t n = c.U16();
        if (n == 0)
            break;
        if (n > kDictBlockSize)
            Corrupt();
        c.Bytes(packed_.data(), n);
        size_t produced = 0;
        try {
            produced = DecompressBlock(packed_.data(), n, unpacked_.data(), unpacked_.size());
        } catch (const EFastLzwError&) {
            Corrupt();
        }
        if (run_.Size() + static_cast<int64_t>(produced) > kMaxRunSize)
            Corrupt();
        run_.WriteBuffer(unpacked_.data(), static_cast<int32_t>(produced));
    }
    // The returned position follows the zero length, which is where the next run (the lists after
    // a header) begins.
    return c.Position();
}

// Before version 13 the header is read straight from the file, and the lists start where it ends.
// From version 13 the header run is decompressed first, and the lists offset is the file position
// after that run.
DictHeader DictRecordReader::ReadHeader(int64_t recordOffset, int64_t& listsOffset)
{
    if (version_ < 13) {
        Cursor c(file_, recordOffset, version_);
        DictHeader h = ParseHeader(c, version_);
        listsOffset = c.Position();
        return h;
    }
    listsOffset = ReadRun(recordOffset);
    // The header is parsed at once, since run_ is overwritten by the next ReadRun.
    Cursor c(run_, 0, version_);
    return ParseHeader(c, version_);
}

int32_t DictRecordReader::ReadLists(int64_t listsOffset, const DictHeader& header, const std::string& library,
                                    TORVCustomSymbolDefs& input, TORVCustomSymbolDefs& output, const FieldAdder& add)
{
    const int32_t v = version_;
    // This replaces the header run in run_ with the lists run.
    if (v >= 13)
        ReadRun(listsOffset);
    Cursor c(v >= 13 ? static_cast<Stream&>(run_) : file_, v >= 13 ? 0 : listsOffset, v);
    input.Clear();
    output.Clear();

    // Symbols refer to groups by their place among the kept group records.
    std::vector<TORVGroupDef*> groups;
    // Group records exist only from version 9; before that header.groupCount is not used here.
    if (v > 8) {
        for (int32_t i = 0; i < header.groupCount; ++i) {
            TORVGroupDef g;
            g.createdInMemory = 0;
            // Group names always have a 1-byte prefix, whatever the version.
            g.name = NormalizeGroupName(c.Prefixed(1));
            g.number = c.U16();
            // Before version 13 every group is of kind 1 and so goes to output.
            g.kind = 1;
            if (v > 12) {
                g.groupByte = c.U8();
                g.kind = c.U8();
            }
            if (v >= 25) {
                g.byte2 = c.U8();
                g.text1 = c.Prefixed(1);
                g.text2 = c.Prefixed(2);
            }
            // Kind 0 goes to input; any other kind goes to output.
            TORVCustomSymbolDefs& list = g.kind == 0 ? input : output;
            // In versions up to 14 a repeated name in the same list is dropped and not added to
            // groups, so the later records move down one index.
            if (v <= 14 && list.FindGroup(g.name))
                continue;
            TORVGroupDef& kept = list.AddGroup(g.kind);
            kept = std::move(g);
            groups.push_back(&kept);
        }
    }
    // The counts as the header gives them: adding a field may update the header's own.
    const int32_t inputs = header.inputCount, outputs = header.outputCount;
    for (int32_t i = 0; i < inputs; ++i)
        ReadSymbol(c, v, library, groups, input, 0, add);
    for (int32_t i = 0; i < outputs; ++i)
        ReadSymbol(c, v, library, groups, output, 1, add);
    if (v <= 13) {
        // By name: a field's group object may sit in the other list, which regrouping prunes.
        for (TORVCustomSymbolDefs* list : {&input, &output})
            for (int32_t i = 0; i < list->Count(); ++i) {
                TORVSymbolDef& f = list->Field(i);
                f.groupName = f.group ? f.group->name : std::string();
            }
        // Each list is regrouped against its own groups, so a field whose group object was in the
        // other list gets one in its own.
        Regroup(output);
        Regroup(input);
    }
    for (TORVCustomSymbolDefs* list : {&input, &output}) {
        // The lists are left with fresh offsets and index and marked unmodified, as freshly read
        // data.
        list->UpdateRowOffsets();
        list->RebuildIndex();
        list->modified = false;
    }
    // The count is taken after regrouping, so for versions 13 and earlier it can differ from
    // header.groupCount.
    return input.GroupCount() + output.GroupCount();
}

} // namespace orv
