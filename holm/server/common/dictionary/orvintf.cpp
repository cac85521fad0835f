/*
 * Holds the definition-side pieces: diagnostic sinks, interface name handling, field copying and
 * group binding, field lists with a name index and row offsets, and the binary symboldef stream. A
 * list owns its fields and groups; each field points back at its list and at a group in it. Adding
 * or copying fields leaves row offsets and the index to UpdateRowOffsets and RebuildIndex, which
 * Assign and LoadFromStream call at the end. Stream reads check every length against the bytes
 * that remain, and writes reject texts longer than their length prefix allows.
 */
#include "holm/server/common/dictionary/orvintf.h"

#include <algorithm>
#include <mutex>

namespace orv {

// --- Diagnostics ----------------------------------------------------------------------------

namespace {

// One mutex guards both sink slots. Callers copy the sink under the lock and call the copy outside
// it, so a sink may itself install sinks.
std::mutex sinkMutex;

void DefaultDebugSink(const std::string& text) { platform::DebugOutput(text); }

IntfMessageSink& DebugSink()
{
    // Built on first use, so the sinks exist even when called during static initialisation.
    static IntfMessageSink sink = DefaultDebugSink;
    return sink;
}

IntfBoxSink& MessageBoxSink()
{
    // Until a program installs its own: the server module never does, since a server has no
    // desktop to show a box on, so its boxes' texts stay in the debugger output.
    static IntfBoxSink sink;
    return sink;
}

IntfMessageSink Swap(IntfMessageSink& slot, IntfMessageSink sink)
{
    std::lock_guard lock(sinkMutex);
    IntfMessageSink previous = std::move(slot);
    // An empty sink brings back the default debug output instead of leaving the slot empty.
    slot = sink ? std::move(sink) : IntfMessageSink(DefaultDebugSink);
    return previous;
}

} // namespace

IntfMessageSink SetIntfDebugSink(IntfMessageSink sink) { return Swap(DebugSink(), std::move(sink)); }

void IntfDebugMessage(const std::string& text)
{
    IntfMessageSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = DebugSink();
    }
    sink(text);
}

IntfBoxSink SetIntfMessageBoxSink(IntfBoxSink sink)
{
    std::lock_guard lock(sinkMutex);
    IntfBoxSink previous = std::move(MessageBoxSink());
    // Unlike the debug sink, an empty box sink is stored as it is, and IntfMessageBox then falls
    // back to the debug output.
    MessageBoxSink() = std::move(sink);
    return previous;
}

void IntfMessageBox(const std::string& title, const std::string& text, IntfBox::Icon icon, bool ownedByActiveWindow)
{
    IntfBoxSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = MessageBoxSink();
    }
    // With no sink installed, title "T" and text "x" print "T: x".
    if (sink)
        sink(IntfBox{title, text, icon, ownedByActiveWindow});
    else
        DefaultDebugSink(title + ": " + text);
}

// --- Names ----------------------------------------------------------------------------------

InterfaceName SplitInterfaceName(std::string_view fullName)
{
    // Splits at the first and last dots. "LIB.GRP.INTF" gives LIB, GRP and INTF; "LIB.INTF" gives
    // LIB, an empty group and INTF; "A.B.C.D" gives A, group B.C and D; a name without dots is all
    // library.
    InterfaceName n;
    const size_t first = fullName.find('.');
    if (first == std::string_view::npos) {
        n.library = fullName;
        return n;
    }
    const size_t last = fullName.rfind('.');
    n.library = fullName.substr(0, first);
    if (last > first)
        n.group = fullName.substr(first + 1, last - first - 1);
    n.interface_ = fullName.substr(last + 1);
    return n;
}

std::string CompleteInterfaceName(std::string_view name, std::string_view library)
{
    // One leading dot is dropped first. A name with exactly one dot then gets the library
    // prefixed: ".G.I" with library ABC gives ABC.G.I, while "I" and "ABC.G.I" come back
    // unchanged.
    if (!name.empty() && name.front() == '.')
        name.remove_prefix(1);
    if (std::count(name.begin(), name.end(), '.') == 1)
        return std::string(library) + "." + std::string(name);
    return std::string(name);
}

std::string NormalizeGroupName(std::string_view name)
{
    // The one name tested here is stored as the empty group name; every other name passes through.
    return name == "Dados Gerais" ? std::string() : std::string(name);
}

int32_t SymbolStoredSize(char type, int16_t size, uint8_t decimals)
{
    // Bytes a field takes in a row. '+' and 'N' take 8 with decimals and 4 without; 'A' takes its
    // size plus one (size 10 gives 11; size 0 or below gives 0); 'B' takes 2; 'D', 'T', 'H' and
    // 'M' take 8; any other type takes its size, with negatives clamped to 0.
    const int32_t n = std::max<int32_t>(size, 0);
    switch (type) {
    case '+':
    case 'N': return decimals > 0 ? 8 : 4;
    case 'A': return n > 0 ? n + 1 : 0;
    case 'B': return 2;
    case 'D':
    case 'T':
    case 'H':
    case 'M': return 8;
    default: return n;
    }
}

// --- TORVSymbolDef --------------------------------------------------------------------------

void TORVSymbolDef::Assign(const TORVSymbolDef& source, bool withName)
{
    if (withName)
        name = source.name;
    checkText = source.checkText;
    referenceName = source.referenceName;
    type = source.type;
    size = source.size;
    flags = source.flags;
    decimals = source.decimals;
    rowOffset = source.rowOffset;
    texts = source.texts;
    number = source.number;
    byte1 = source.byte1;
    byte2 = source.byte2;
    byte3 = source.byte3;
    kind = source.kind;
    expression = source.expression;
    extraText = source.extraText;
    // The target is always marked as copied.
    copied = 1;
    // Rebinds the group by name inside the target's own list, creating it there if missing.
    SetGroupName(source.groupName);
    // The source group's byte takes precedence over the source's stored flag.
    groupFlag = source.group ? source.group->groupByte : source.groupFlag;
}

void TORVSymbolDef::AssignAndUpdate(const TORVSymbolDef& source, bool withName)
{
    Assign(source, withName);
    // A change of size or name in an owned field invalidates its list's offsets and index, so both
    // are rebuilt.
    if (owner) {
        owner->UpdateRowOffsets();
        owner->RebuildIndex();
    }
}

void TORVSymbolDef::SetGroupName(std::string_view name)
{
    groupName = NormalizeGroupName(name);
    group = nullptr;
    // A field without an owner keeps only the name. Otherwise the name is looked up in the list
    // without regard to case, and a missing group is created there with the field's kind.
    if (!owner)
        return;
    group = owner->FindGroup(groupName);
    if (!group) {
        group = &owner->AddGroup(kind);
        group->name = groupName;
    }
}

int32_t TORVSymbolDef::Index() const
{
    // This is a linear search by address, returning -1 when the field has no owner or is not
    // found.
    if (owner)
        for (int32_t i = 0; i < owner->Count(); ++i)
            if (&owner->Field(i) == this)
                return i;
    return -1;
}

// --- TORVCustomSymbolDefs -------------------------------------------------------------------

TORVCustomSymbolDefs::~TORVCustomSymbolDefs() = default;

int32_t TORVCustomSymbolDefs::IndexOf(std::string_view name) const
{
    // The index is built on the first lookup and dropped by Clear.
    if (!index_)
        RebuildIndex();
    const int32_t* found = index_->Find(name);
    return found ? *found : -1;
}

int32_t TORVCustomSymbolDefs::GroupIndex(std::string_view name) const
{
    for (size_t i = 0; i < groups_.size(); ++i)
        if (SameTextAscii(groups_[i]->name, name))
            return static_cast<int32_t>(i);
    return -1;
}

TORVGroupDef* TORVCustomSymbolDefs::FindGroup(std::string_view name) const
{
    const int32_t i = GroupIndex(name);
    return i < 0 ? nullptr : groups_[static_cast<size_t>(i)].get();
}

TORVSymbolDef& TORVCustomSymbolDefs::AddField(std::string_view name)
{
    const bool repeated = IndexOf(name) >= 0; // also builds the index over the fields before it
    auto field = std::make_unique<TORVSymbolDef>(this, 1);
    field->name = name;
    TORVSymbolDef& added = AppendField(std::move(field));
    // The new field starts at the sum of the stored sizes before it.
    UpdateRowOffsets();
    modified = true;
    // A repeated name stays in the list, as one read from a stream does; the index keeps the first.
    if (repeated)
        throw Exception("Duplicated item: " + std::string(name));
    // Only a unique name is indexed, at its position; the index exists because IndexOf built it.
    index_->Add(added.name, Count() - 1);
    return added;
}

TORVSymbolDef& TORVCustomSymbolDefs::AppendField(std::unique_ptr<TORVSymbolDef> field)
{
    // This only takes ownership and sets the back-pointer; offsets, the index and modified are
    // left to the caller.
    field->owner = this;
    fields_.push_back(std::move(field));
    return *fields_.back();
}

TORVGroupDef& TORVCustomSymbolDefs::AddGroup(uint8_t groupKind)
{
    auto group = std::make_unique<TORVGroupDef>();
    group->kind = groupKind;
    groups_.push_back(std::move(group));
    return *groups_.back();
}

void TORVCustomSymbolDefs::RemoveGroupsNotIn(const std::vector<const TORVGroupDef*>& used)
{
    // Groups are matched by address, so used must hold pointers into this list's own groups.
    std::erase_if(groups_, [&](const std::unique_ptr<TORVGroupDef>& g) {
        return std::find(used.begin(), used.end(), g.get()) == used.end();
    });
}

void TORVCustomSymbolDefs::Clear()
{
    for (auto& field : fields_)
        field->group = nullptr;
    fields_.clear();
    index_.reset();
    groups_.clear();
    modified = true;
}

void TORVCustomSymbolDefs::Assign(const TORVCustomSymbolDefs& source)
{
    // Assigning a list to itself would clear the source before copying it.
    if (&source == this)
        return;
    Clear();
    // A source bound to an interface takes its identity fresh from that interface, reading the
    // header if needed; a free source has its stored names copied.
    if (source.interface_) {
        TakeIdentityOf(*source.interface_);
    } else {
        libraryName = source.libraryName;
        fullName = source.fullName;
        definitionVersion = source.definitionVersion;
        definitionKind = source.definitionKind;
    }
    // A list created with a kind keeps it; only an unset kind takes the source's.
    if (kind == NoKind)
        kind = source.kind;
    // Groups are copied first so that each copied field's SetGroupName finds the matching copy by
    // name instead of creating a new group.
    for (const auto& g : source.groups_)
        groups_.push_back(std::make_unique<TORVGroupDef>(*g));
    for (const auto& f : source.fields_) {
        TORVSymbolDef& copy = AppendField(std::make_unique<TORVSymbolDef>(this, f->kind));
        copy.Assign(*f, true);
    }
    // This mirrors the source, replacing the true that Clear set.
    modified = source.modified;
    UpdateRowOffsets();
    RebuildIndex();
}

void TORVCustomSymbolDefs::UpdateRowOffsets()
{
    // Fields N without decimals, A of size 10 and D get offsets 0, 4 and 15.
    int32_t offset = 0;
    for (auto& field : fields_) {
        field->rowOffset = offset;
        offset += field->StoredSize();
    }
}

void TORVCustomSymbolDefs::RebuildIndex() const
{
    // Sized for 50 entries when empty, else for the field count. A later duplicate name is
    // reported and left out, so lookups find the first field with that name.
    auto index = std::make_unique<THashList<int32_t>>(fields_.empty() ? 50 : Count(), true);
    index->SetIgnoreDuplicates(true);
    for (int32_t i = 0; i < Count(); ++i) {
        const std::string& name = fields_[static_cast<size_t>(i)]->name;
        if (index->Find(name))
            IntfDebugMessage("Detected duplicated item " + name + " in " + fullName);
        else
            index->Add(name, i);
    }
    // Assigned from a const method, so a lookup on a const list can build the index.
    index_ = std::move(index);
}

// --- Symboldef stream -----------------------------------------------------------------------

namespace {

const char kInvalidStream[] = "Invalid symboldef stream";

// Reads with every length checked against the bytes that remain.
class StreamReader {
public:
    // end_ is the stream's size at construction; any read past it fails Need.
    explicit StreamReader(Stream& s) : s_(s), end_(s.Size()) {}

    void Need(int64_t n)
    {
        // Negative lengths fail too, so a Text32 prefix of -1 throws instead of allocating.
        if (n < 0 || s_.Position() + n > end_)
            throw Exception(kInvalidStream);
    }
    template <class T> T Get()
    {
        T v{};
        Need(sizeof(T));
        s_.ReadBuffer(&v, sizeof(T));
        return v; // little-endian hosts only (x86 both ways)
    }
    std::string Text(int64_t n)
    {
        Need(n);
        std::string s(static_cast<size_t>(n), '\0');
        if (n)
            s_.ReadBuffer(s.data(), static_cast<int32_t>(n));
        return s;
    }
    std::string Text8() { return Text(Get<uint8_t>()); }
    std::string Text16() { return Text(Get<uint16_t>()); }
    std::string Text32() { return Text(Get<int32_t>()); }
    bool AtEnd() { return s_.Position() >= end_; }

private:
    Stream& s_;
    int64_t end_;
};

class StreamWriter {
public:
    StreamWriter(Stream& s, const std::string& field) : s_(s), field_(field) {}
    template <class T> void Put(T v) { s_.WriteBuffer(&v, sizeof(T)); }
    void Text(std::string_view text, size_t limit)
    {
        // The limit picks the prefix width: 0xFF writes a one-byte length, 0xFFFF a two-byte one,
        // and anything else a four-byte one. A 300-character name through Text8 throws, naming the
        // field.
        if (text.size() > limit)
            throw EWriteError("Text too long for the symboldef stream in field " + field_);
        if (limit == 0xFF)
            Put<uint8_t>(static_cast<uint8_t>(text.size()));
        else if (limit == 0xFFFF)
            Put<uint16_t>(static_cast<uint16_t>(text.size()));
        else
            Put<int32_t>(static_cast<int32_t>(text.size()));
        if (!text.empty())
            s_.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    }
    void Text8(std::string_view t) { Text(t, 0xFF); }
    void Text16(std::string_view t) { Text(t, 0xFFFF); }
    void Text32(std::string_view t) { Text(t, 0x7FFFFFFF); }

private:
    Stream& s_;
    const std::string& field_;
};

} // namespace

// Everything up to the field count is read before Clear, so a header failure leaves the list
// untouched; a failure among the fields leaves the fields read so far, with offsets and index not
// rebuilt.
void TORVCustomSymbolDefs::LoadFromStream(Stream& stream)
{
    StreamReader in(stream);
    // A flag of 1 selects the short form, which carries only name, type, size, decimals, reference
    // name, expression and byte3.
    const bool shortForm = in.Get<uint8_t>() == 1;
    std::string library = in.Text32();
    std::string full = in.Text32();
    const int32_t version = in.Get<int32_t>();
    const uint8_t listKind = in.Get<uint8_t>();
    const int32_t count = in.Get<int32_t>();
    if (count < 0)
        throw Exception(kInvalidStream);

    Clear();
    libraryName = std::move(library);
    fullName = CompleteInterfaceName(full, libraryName);
    definitionVersion = version;
    kind = listKind;
    for (int32_t i = 0; i < count; ++i) {
        // At the 50th, 100th and later multiples of 50, a stream already at its end throws before
        // reading.
        if (i > 0 && i % 50 == 0 && in.AtEnd())
            throw Exception(kInvalidStream);
        auto f = std::make_unique<TORVSymbolDef>(this, listKind);
        f->copied = 1;
        f->name = in.Text8();
        f->type = static_cast<char>(in.Get<uint8_t>());
        f->size = in.Get<int16_t>();
        if (!shortForm)
            f->flags = in.Get<uint16_t>();
        f->decimals = in.Get<uint8_t>();
        if (!shortForm) {
            f->checkText = in.Text8();
            in.Get<int16_t>(); // group index: streams carry no groups
            f->texts[0] = in.Text16();
            for (int t = 1; t <= 4; ++t)
                f->texts[t] = in.Text8();
        }
        // Reference names are completed with the stream's library, so a stored G.I becomes
        // LIB.G.I.
        f->referenceName = CompleteInterfaceName(in.Text8(), libraryName);
        if (!shortForm) {
            f->number = in.Get<uint16_t>();
            f->texts[5] = in.Text8();
            f->texts[6] = in.Text16();
            f->byte1 = in.Get<uint8_t>();
            for (int t = 7; t <= 10; ++t)
                f->texts[t] = in.Text16();
            f->byte2 = in.Get<uint8_t>();
        }
        f->expression = in.Text16();
        f->byte3 = in.Get<uint8_t>();
        AppendField(std::move(f));
    }
    UpdateRowOffsets();
    RebuildIndex();
}

// Writes the layout LoadFromStream reads. definitionKind is not written, and the group index
// always goes out as -1. A text too long for its prefix throws EWriteError after the earlier bytes
// were already written.
void TORVCustomSymbolDefs::SaveToStream(Stream& stream, bool shortForm) const
{
    const std::string none;
    // The head writer's field name is empty, so an error in a header text names no field.
    StreamWriter head(stream, none);
    head.Put<uint8_t>(shortForm ? 1 : 0);
    head.Text32(libraryName);
    head.Text32(fullName);
    head.Put<int32_t>(definitionVersion);
    head.Put<uint8_t>(kind);
    head.Put<int32_t>(Count());
    for (const auto& f : fields_) {
        StreamWriter out(stream, f->name);
        out.Text8(f->name);
        out.Put<uint8_t>(static_cast<uint8_t>(f->type));
        out.Put<int16_t>(f->size);
        if (!shortForm)
            out.Put<uint16_t>(f->flags);
        out.Put<uint8_t>(f->decimals);
        if (!shortForm) {
            out.Text8(f->checkText);
            out.Put<int16_t>(-1);
            out.Text16(f->texts[0]);
            for (int t = 1; t <= 4; ++t)
                out.Text8(f->texts[t]);
        }
        out.Text8(f->referenceName);
        if (!shortForm) {
            out.Put<uint16_t>(f->number);
            out.Text8(f->texts[5]);
            out.Text16(f->texts[6]);
            out.Put<uint8_t>(f->byte1);
            for (int t = 7; t <= 10; ++t)
                out.Text16(f->texts[t]);
            out.Put<uint8_t>(f->byte2);
        }
        out.Text16(f->expression);
        out.Put<uint8_t>(f->byte3);
    }
}

} // namespace orv
