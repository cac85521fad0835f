/*
 * Implements the record set over two streams: rows in a data stream, and an index stream that
 * Refresh counts as one row per 8 bytes. The current row is decoded into per-field buffers with a
 * null bitmap. Reads go through CheckIndex, EnsureRow, EvaluateField and ImageToVariant; writes go
 * through the field's writer from orvFieldTypes, then MarkTemplateStale and MarkModified.
 * SetStreams finds where the stream bytes lie in memory so they can be decoded in place, and picks
 * the streams that appends go to. Sorting reads per-thread keys, and name lookups go through a
 * small cache that is dropped when the definitions change.
 */
#include "holm/server/common/recordset/orvRecordsetInternal.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>

namespace orv {

using namespace recordset_internal;

namespace {

bool IsNullValue(const Variant& v)
{
    switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null: return true;
    // Empty text counts as null, so storing "" clears the field through SetNull.
    case VarType::String: return v.StringValue().empty();
    case VarType::WideString: return v.WideValue().empty();
    default: return false;
    }
}

// "name" with its extension replaced.
std::string ChangeFileExt(const std::string& name, const char* extension)
{
    // A dot counts only if no path separator or drive colon follows it: "a.tmp" gives "a.fdx", and
    // "dir.x/file" gives "dir.x/file.fdx".
    size_t dot = name.find_last_of(".\\/:");
    if (dot == std::string::npos || name[dot] != '.')
        return name + extension;
    return name.substr(0, dot) + extension;
}

} // namespace

std::vector<TorvSortKey>& RecordsetSortKeys()
{
    // thread_local, so sorts on different threads each compare with their own keys.
    static thread_local std::vector<TorvSortKey> keys;
    return keys;
}

bool TorvRecordset::MemoryWindow::Bytes(const uint8_t*& p, int64_t& n) const
{
    if (!memory)
        return false;
    // With no memory, or a start past the end, there are no bytes. A negative size means up to the
    // end, and any other size is clipped: total 100, start 40, size 80 gives n = 60.
    int64_t total = memory->Size();
    if (start > total)
        return false;
    p = memory->Memory() + start;
    n = size < 0 ? total - start : std::min(size, total - start);
    return true;
}

// --- Construction ---------------------------------------------------------------------------

TorvRecordset::TorvRecordset(std::unique_ptr<Stream> stream)
{
    // Init comes first because it sets current_ to -1 and creates extraDefs_ before any stream is
    // in place.
    Init();
    SetStreams(OwningWrapper<TorvStream>(std::move(stream)), NewMemoryStream());
}

TorvRecordset::TorvRecordset(Stream& attached)
{
    Init();
    SetStreams(NewMemoryStream(), NewMemoryStream());
    // The attached stream is not owned here; rows start in fresh memory streams.
    AttachStream(attached);
}

TorvRecordset::TorvRecordset(OnFileTag, const std::string& fileName, int32_t kind, uint8_t selector)
{
    Init();
    selector_ = selector;
    // Kind 1 reads an existing file, shared for reading only. The file is attached first and then
    // moved into ownedSource_, which keeps the same object alive.
    if (kind == 1) {
        SetStreams(NewMemoryStream(), NewMemoryStream());
        auto file = std::make_unique<FileStream>(fileName, fmOpenRead | fmShareDenyWrite);
        AttachStream(*file);
        ownedSource_ = std::move(file);
    } else if (!fileName.empty()) {
        const uint32_t mode = fmOpenReadWrite | fmShareDenyNone;
        // A named set keeps rows in that file and the index beside it with the extension ".fdx",
        // each behind an 8192-byte buffer.
        auto data = OwningWrapper<TorvBufferedStream>(std::make_unique<TTempStream>(fileName, true, mode), 8192);
        auto index = OwningWrapper<TorvBufferedStream>(
            std::make_unique<TTempStream>(ChangeFileExt(fileName, ".fdx"), true, mode), 8192);
        SetStreams(std::move(data), std::move(index));
    } else {
        SetStreams(std::make_unique<TorvBufferedTempStream>(), std::make_unique<TorvBufferedTempStream>());
    }
}

std::unique_ptr<TorvRecordset> TorvRecordset::CreateOnFile(const std::string& fileName, int32_t kind, uint8_t selector)
{
    return std::unique_ptr<TorvRecordset>(new TorvRecordset(OnFileTag{}, fileName, kind, selector));
}

TorvRecordset::~TorvRecordset()
{
    // The row streams go first, before anything they may read from (the attached file after them).
    data_.reset();
    index_.reset();
}

void TorvRecordset::Init()
{
    extraDefs_ = std::make_unique<TORVSymbolDefs>();
    current_ = -1;
}

void TorvRecordset::SetStreams(std::unique_ptr<Stream> data, std::unique_ptr<Stream> index)
{
    data_ = std::move(data);
    index_ = std::move(index);
    // Rows and index entries are decoded in place when their bytes are in memory.
    auto find = [](Stream* s) {
        MemoryWindow w;
        while (s) {
            if (auto* memory = dynamic_cast<MemoryStream*>(s)) {
                w.memory = memory;
                return w;
            }
            if (auto* wrapper = dynamic_cast<TorvStream*>(s)) {
                s = wrapper->WrappedStream();
            } else if (auto* window = dynamic_cast<TSubStream*>(s)) {
                if (window->WindowSize() <= 0)
                    break;
                w.start += window->WindowStart();
                w.size = w.size < 0 ? window->WindowSize() : std::min(w.size, window->WindowSize());
                s = window->InnerStream();
            } else {
                break;
            }
        }
        return MemoryWindow{};
    };
    dataMemory_ = find(data_.get());
    indexMemory_ = find(index_.get());
    // Appends skip the plain wrappers, which only pass calls on.
    auto writer = [](Stream* s) {
        // Only an exact TorvStream is skipped; any subclass is written to directly.
        while (s && typeid(*s) == typeid(TorvStream))
            s = static_cast<TorvStream*>(s)->WrappedStream();
        return s;
    };
    dataWriter_ = writer(data_.get());
    indexWriter_ = writer(index_.get());
    // A plain memory stream (no subclass, which may watch its writes) takes rows in place.
    auto inPlace = [](Stream* s) {
        // The exact-type test excludes subclasses of MemoryStream.
        return s && typeid(*s) == typeid(MemoryStream) ? static_cast<MemoryStream*>(s) : nullptr;
    };
    dataInPlace_ = inPlace(dataWriter_);
    indexInPlace_ = inPlace(indexWriter_);
}

// --- Virtual operations ---------------------------------------------------------------------

int32_t TorvRecordset::CompareRows(const uint8_t* a, const uint8_t* b)
{
    // The table is indexed by the two rows' null flags (a nonzero byte at the key's position). Two
    // nulls are equal, and a null row sorts before a non-null one (-1) whatever the direction.
    // Only when both are present (index 0, giving 2) is the value after the flag compared and
    // multiplied by direction.
    static const int8_t kNullOrder[4] = {2, 1, -1, 0};
    for (const TorvSortKey& key : RecordsetSortKeys()) {
        const size_t at = static_cast<size_t>(key.position);
        int r = kNullOrder[2 * (a[at] != 0) + (b[at] != 0)];
        if (r == 2)
            r = key.compare(a + at + 1, b + at + 1) * key.direction;
        if (r != 0)
            return r;
    }
    return 0;
}

TorvRecordset& TorvRecordset::SetAsync(bool async)
{
    async_ = async;
    return *this;
}

// An empty set is at its end whatever current_ holds.
bool TorvRecordset::Eof() { return recordCount_ == 0 || current_ >= recordCount_; }

std::unique_ptr<TORVSymbolDefs> TorvRecordset::DefinitionsByName(const std::string& name, uint8_t listKind)
{
    return std::make_unique<TORVSymbolDefs>(name, listKind);
}

void TorvRecordset::SetInterfaceName(std::string_view name)
{
    // Anything up to and including the first colon is dropped, and the same name compared without
    // case changes nothing, so the rows are kept.
    size_t colon = name.find(':');
    if (colon != std::string_view::npos)
        name = name.substr(colon + 1);
    if (AnsiSameText(name, interfaceName_))
        return;
    // Any real change discards the rows and the old fields before the new definitions load.
    ClearRows();
    // The name is kept only once its definitions have loaded, so a failed load can be retried.
    interfaceName_.clear();
    defs_.reset();
    SetupFields();
    if (name.empty())
        return;
    // A selector of 0 asks for list kind 1; any other selector asks for 0.
    std::unique_ptr<TORVSymbolDefs> defs = DefinitionsByName(std::string(name), selector_ == 0 ? 1 : 0);
    defs_ = std::move(defs);
    SetupFields();
    interfaceName_ = std::string(name);
    // OnChange fires only after a load that succeeded; an empty name returns earlier without it.
    DoChange();
}

std::string TorvRecordset::SaveToString()
{
    MemoryStream stream;
    SaveToStream(stream, 0);
    return stream.Bytes();
}

void TorvRecordset::LoadFromString(std::string_view text)
{
    // The index lock is held across the clear and the load; empty text leaves the set cleared and
    // unloaded.
    IndexLock lock(*this);
    ClearRows();
    if (!text.empty()) {
        MemoryStream stream(text);
        LoadFromStream(stream, true);
    }
}

void TorvRecordset::DoChange()
{
    if (OnChange)
        OnChange(*this);
}

void TorvRecordset::Execute()
{
    SetErrorState(0, std::string());
    Refresh();
}

void TorvRecordset::Refresh()
{
    loaded_ = false;
    // The count is capped at kMaxOffset. current_ is clamped to the last row, or to -1 when the
    // set is empty, and a set with rows but no current row moves to the first.
    recordCount_ = static_cast<int32_t>(std::min<int64_t>(index_->Size() / 8, kMaxOffset));
    if (current_ >= recordCount_)
        current_ = recordCount_ - 1;
    // An empty set appends from offset 0, so bytes left in the data stream are overwritten rather
    // than followed.
    appendPosition_ = recordCount_ == 0 ? 0 : data_->Size();
    if (recordCount_ > 0 && current_ == -1)
        First();
}

void TorvRecordset::SetRecNo(int32_t n)
{
    // A pending append is never the row n names, even when n is the current row.
    if (n == current_ && !appending_)
        return;
    // A pending append is posted only if it was modified; an untouched one is dropped.
    if (appending_ && modified_)
        Post();
    appending_ = false;
    current_ = n;
    loaded_ = false;
    DropBlobReferences();
}

// --- Fields ---------------------------------------------------------------------------------

int32_t TorvRecordset::FieldCount() const { return static_cast<int32_t>(fields_.size()); }

void TorvRecordset::RaiseIndexError(int32_t i) const
{
    throw EorvRecordsetError("Field index out of bounds (" + std::to_string(i) + ") in " + interfaceName_ +
                             " recordset");
}

const TORVSymbolDef& TorvRecordset::FieldDef(int32_t i) const
{
    CheckIndex(i);
    return *fields_[static_cast<size_t>(i)].def;
}

int32_t TorvRecordset::FieldIndex(std::string_view name) const { return defs_ ? defs_->IndexOf(name) : -1; }

int32_t TorvRecordset::RequireFieldIndex(std::string_view name) const
{
    // The cache belongs to one definitions object and is emptied when defs_ changes.
    if (nameHitsFor_ != defs_.get())
        ForgetNameHits();
    const size_t hits = nameHits_.size();
    // The search starts just after the last hit, so names asked for in a steady order hit on the
    // first comparison: after "A" at 0, "B" at 1 is found at once.
    for (size_t n = 0, at = lastNameHit_; n < hits; ++n) {
        if (++at >= hits)
            at = 0;
        if (nameHits_[at].name == name) {
            lastNameHit_ = at;
            return nameHits_[at].index;
        }
    }
    int32_t i = FieldIndex(name);
    // A name found in the definitions but beyond the field list counts as missing.
    if (i < 0 || i >= FieldCount())
        throw EorvRecordsetError("Não existe um campo chamado \"" + std::string(name) + "\" em " + interfaceName_);
    constexpr size_t kMaxNameHits = 32; // a miss costs one comparison per hit kept
    // Past 32 entries, new names are looked up every time without being cached.
    if (hits < kMaxNameHits) {
        nameHits_.push_back({std::string(name), i});
        lastNameHit_ = hits;
    }
    return i;
}

void TorvRecordset::ForgetNameHits() const
{
    nameHits_.clear();
    nameHitsFor_ = defs_.get();
    lastNameHit_ = 0;
}

Variant TorvRecordset::GetFieldByName(std::string_view name) { return GetFieldByIndex(RequireFieldIndex(name)); }

void TorvRecordset::SetFieldByName(std::string_view name, const Variant& value)
{
    SetFieldByIndex(RequireFieldIndex(name), value);
}

// The row is loaded and any computed value brought up to date before the image is decoded.
Variant TorvRecordset::GetFieldByIndex(int32_t i)
{
    CheckIndex(i);
    EnsureRow();
    EvaluateField(i);
    return ImageToVariant(i);
}

void TorvRecordset::SetFieldByIndex(int32_t i, const Variant& value)
{
    CheckIndex(i);
    EnsureRow();
    StoreFieldValue(i, value, true);
}

bool TorvRecordset::GetFieldIsNull(int32_t i)
{
    CheckIndex(i);
    EnsureRow();
    EvaluateField(i);
    return nulls_.Get(i);
}

std::string TorvRecordset::GetFieldImage(int32_t i) { return std::string(BlobEditBuffer(i)); }

std::string_view TorvRecordset::BlobEditBuffer(int32_t i)
{
    CheckIndex(i);
    EnsureRow();
    EvaluateField(i);
    // A null field gives an empty view; otherwise LoadBlob fills the buffer first, and the view
    // holds only until that buffer changes.
    if (nulls_.Get(i))
        return {};
    LoadBlob(i);
    return fields_[static_cast<size_t>(i)].buffer;
}

namespace {

// buffer := bytes, which may lie within buffer itself.
[[gnu::noinline]] void ReplaceBytes(std::string& buffer, std::string_view bytes)
{
    const size_t n = bytes.size();
    // std::less_equal gives a total order even for pointers into different arrays, so the overlap
    // test is well defined.
    const std::less_equal<const char*> notAfter;
    if (notAfter(buffer.data(), bytes.data()) && notAfter(bytes.data(), buffer.data() + buffer.size())) {
        buffer.assign(bytes.data(), n);
    } else if (n <= buffer.size()) {
        buffer.resize(n); // shortened without clearing, then overwritten
        CopyBytes(buffer.data(), bytes.data(), n);
    } else {
        buffer.clear(); // a plain copy, cheaper than a replace that guards against overlap
        buffer.append(bytes.data(), n);
    }
}

} // namespace

void TorvRecordset::SetFieldImage(int32_t i, std::string_view bytes)
{
    CheckIndex(i);
    EnsureRow();
    Field& f = fields_[static_cast<size_t>(i)];
    const size_t n = bytes.size();
    // Row after row a field takes texts of the same length into bytes its null left in place (see
    // NullAllFields): overwritten where they stand.
    const std::less_equal<const char*> notAfter;
    if (n == f.buffer.size() &&
        !(notAfter(f.buffer.data(), bytes.data()) && notAfter(bytes.data(), f.buffer.data() + n))) {
        // The same value again (a record type's mark, say) leaves the row template as it is.
        if (!SameShortBytes(f.buffer.data(), bytes.data(), n)) {
            CopyBytes(f.buffer.data(), bytes.data(), n);
            MarkTemplateStale(i);
        }
    } else {
        ReplaceBytes(f.buffer, bytes);
        MarkTemplateStale(i);
    }
    // Any blob reference is dropped, and here an empty image makes the field null, unlike
    // StoreFieldValue.
    f.blobRef = -1;
    f.blobLoaded = false;
    nulls_.Set(i, n == 0);
    loaded_ = true;
    MarkModified();
}

std::unique_ptr<Stream> TorvRecordset::CreateBlobStream(std::string_view fieldName, int32_t mode)
{
    const int32_t i = RequireFieldIndex(fieldName);
    IorvBlobSource& source = *this;
    // Write modes open over the field index; only read mode looks at the current row.
    if (mode != TorvBlobStream::ReadMode)
        return std::make_unique<TorvBlobStream>(source, true, mode, i);
    EnsureRow();
    const Field& f = fields_[static_cast<size_t>(i)];
    // A blob not yet loaded is read through its reference, not the field buffer; a null field
    // gives no stream.
    if (f.blobRef >= 0 && !f.blobLoaded)
        return std::make_unique<TorvBlobStream>(source, false, mode, f.blobRef);
    if (GetFieldIsNull(i))
        return nullptr;
    return std::make_unique<TorvBlobStream>(source, true, mode, i);
}

void TorvRecordset::StoreFieldValue(int32_t i, const Variant& value, bool markModified)
{
    Field& f = fields_[static_cast<size_t>(i)];
    if (IsNullValue(value)) {
        SetNull(i);
    } else {
        if (!f.writer)
            throw EorvRecordsetError("Unsupported field type \"" + std::string(1, f.def->type) + "\" of field " +
                                     f.def->name + " in " + interfaceName_ + " recordset");
        work_.clear();
        // Images in the field buffer carry no length prefix; work_ is a member so its capacity is
        // reused from call to call.
        f.writer(value, work_, *f.def, false);
        f.buffer = std::move(work_); // one copy of a short image, none of a long one
        MarkTemplateStale(i);
        f.blobRef = -1;
        f.blobLoaded = false;
        // A value that is present stays so even when its image is empty (an empty nested set
        // written without its length): the row then holds a length of 0.
        nulls_.Set(i, false);
    }
    loaded_ = true;
    // Computed values pass false, so evaluating never marks the row modified.
    if (markModified)
        MarkModified();
}

void TorvRecordset::ForgetComputedValues()
{
    // Computed fields may depend on the value just stored.
    for (int32_t c : computed_)
        fields_[static_cast<size_t>(c)].evaluated = false;
}

void TorvRecordset::SetNull(int32_t i)
{
    Field& f = fields_[static_cast<size_t>(i)];
    f.buffer.clear();
    MarkTemplateStale(i);
    f.blobRef = -1;
    f.blobLoaded = false;
    nulls_.Set(i, true);
}

void TorvRecordset::EvaluateField(int32_t i)
{
    Field& f = fields_[static_cast<size_t>(i)];
    if (!f.computed || f.evaluated)
        return;
    if (f.evaluating) // a field that refers to itself reads as null
        return;
    f.evaluating = true;
    // Nulled first, so a missing expression, or one that raises, leaves the field null; exceptions
    // go no further.
    SetNull(i);
    try {
        if (f.expression)
            StoreFieldValue(i, f.expression->Evaluate(*this), false);
    } catch (...) {
        SetNull(i);
    }
    f.evaluating = false;
    // The value then stands until ForgetComputedValues clears evaluated.
    f.evaluated = true;
}

Variant TorvRecordset::ImageToVariant(int32_t i)
{
    if (nulls_.Get(i))
        return Variant();
    Field& f = fields_[static_cast<size_t>(i)];
    // A short image is padded with zeros to the fixed width so the loads stay inside the buffer: a
    // 2-byte Int32 image becomes 4 bytes.
    if (f.width > 0 && f.buffer.size() < static_cast<size_t>(f.width)) {
        f.buffer.resize(static_cast<size_t>(f.width)); // a short image set by hand
        MarkTemplateStale(i);
    }
    const std::string& b = f.buffer;
    switch (f.form) {
    case ImageForm::Int32: return Variant(LoadInt32(b.data()));
    case ImageForm::Double: {
        double d = LoadDouble(b.data());
        if (f.def->type == 'M')
            return Variant(DoubleToCurrency(d));
        if (f.def->type == 'H') {
            double ms = std::nearbyint(d);
            // The negated test also catches NaN; larger magnitudes would not fit the int64
            // conversion.
            if (!(std::fabs(ms) < 9.0e18))
                throw EConvertError("Invalid date and time in " + f.def->name);
            return Variant::FromDate(TimeStampToDateTime(MSecsToTimeStamp(static_cast<int64_t>(ms))));
        }
        return Variant(d);
    }
    // The stored day number is shifted by DateDelta to the Variant's date scale.
    case ImageForm::Date: return Variant::FromDate(static_cast<double>(LoadInt32(b.data())) - DateDelta);
    // Milliseconds from the second half become a fraction of a day: 43,200,000 gives 0.5, noon.
    case ImageForm::Time: return Variant::FromDate(static_cast<double>(LoadInt32(b.data() + 4)) / MSecsPerDay);
    case ImageForm::Bool16: return Variant(LoadInt16(b.data()) != 0);
    case ImageForm::SizedText: return Variant(TextUpToZero(b));
    // The blob is loaded into the buffer before its bytes are returned.
    case ImageForm::Unsized: LoadBlob(i); return Variant(f.buffer);
    // Raw images come back as their bytes unchanged.
    default: return Variant(b);
    }
}

} // namespace orv
