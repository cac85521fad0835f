#include "holm/server/common/recordset/orvRecordset.h"

#include "holm/server/common/expression/orvCalcEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace orv {

namespace {

const char kReadOnlyRecordset[] = "Can not write to a ReadOnly recordset";
constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();

// A computed field: a TCalcEngine reading the other fields of the current row.
class CalcField final : public TorvFieldExpression {
public:
    explicit CalcField(const std::string& expression)
    {
        engine_.BindFields([this](std::string_view name) { return recordset_->GetFieldByName(name); });
        engine_.SetExpression(expression);
    }
    bool Stored() const override { return false; }
    Variant Evaluate(TorvRecordset& recordset) override
    {
        recordset_ = &recordset;
        return engine_.Evaluate();
    }

private:
    TCalcEngine engine_;
    TorvRecordset* recordset_ = nullptr;
};

// An aggregate field: its values arrive filled and are stored like plain ones.
class OLAPField final : public TorvFieldExpression {
public:
    explicit OLAPField(TOLAPDef def) : def_(std::move(def)) {}
    bool Stored() const override { return true; }
    Variant Evaluate(TorvRecordset&) override { return Variant(); }
    const TOLAPDef& Definition() const { return def_; }

private:
    TOLAPDef def_;
};

std::unique_ptr<TorvFieldExpression> CompileFieldExpression(TorvRecordset&, const TORVSymbolDef& field)
{
    TOLAPDef def;
    if (ParseOLAPDef(field.expression, def))
        return std::make_unique<OLAPField>(std::move(def));
    return std::make_unique<CalcField>(field.expression);
}

FieldExpressionCompiler& Compiler()
{
    static FieldExpressionCompiler compiler = CompileFieldExpression;
    return compiler;
}

bool IsNullValue(const Variant& v)
{
    switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null: return true;
    case VarType::String: return v.StringValue().empty();
    case VarType::WideString: return v.WideValue().empty();
    default: return false;
    }
}

// "name" with its extension replaced.
std::string ChangeFileExt(const std::string& name, const char* extension)
{
    size_t dot = name.find_last_of(".\\/:");
    if (dot == std::string::npos || name[dot] != '.')
        return name + extension;
    return name.substr(0, dot) + extension;
}

std::string_view TextUpToZero(const std::string& buffer)
{
    const void* zero = std::memchr(buffer.data(), 0, buffer.size());
    size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - buffer.data()) : buffer.size();
    return std::string_view(buffer.data(), n);
}

std::unique_ptr<Stream> NewMemoryStream() { return std::make_unique<TorvStream>(); }

// The memory stream a stream writes into, through wrappers.
MemoryStream* MemoryBehind(Stream* s)
{
    while (s) {
        if (auto* memory = dynamic_cast<MemoryStream*>(s))
            return memory;
        auto* wrapper = dynamic_cast<TorvStream*>(s);
        s = wrapper ? wrapper->WrappedStream() : nullptr;
    }
    return nullptr;
}

uint16_t ReadUInt16(Stream& stream)
{
    uint8_t b[2];
    stream.ReadBuffer(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint8_t ReadByte(Stream& stream)
{
    uint8_t b;
    stream.ReadBuffer(&b, 1);
    return b;
}

} // namespace

std::vector<TorvSortKey>& RecordsetSortKeys()
{
    static thread_local std::vector<TorvSortKey> keys;
    return keys;
}

FieldExpressionCompiler SetFieldExpressionCompiler(FieldExpressionCompiler compiler)
{
    FieldExpressionCompiler previous = Compiler();
    Compiler() = compiler;
    return previous;
}

struct TorvRecordset::Field {
    const TORVSymbolDef* def = nullptr;
    ImageForm form = ImageForm::Raw;
    int32_t width = 0; // fixed image bytes; 0 for length-prefixed images
    FieldWriter writer = nullptr;
    std::unique_ptr<TorvFieldExpression> expression;
    bool computed = false;
    bool evaluated = false;
    bool evaluating = false;
    std::string buffer;
    int64_t blobRef = -1; // data-stream offset of the value's int32 length prefix
    bool blobLoaded = false;
};

// Lock and Unlock around one access to the index, also when it raises.
class TorvRecordset::IndexLock {
public:
    explicit IndexLock(TorvRecordset& set) : set_(set) { set_.Lock(); }
    ~IndexLock() { set_.Unlock(); }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

private:
    TorvRecordset& set_;
};

bool TorvRecordset::MemoryWindow::Bytes(const uint8_t*& p, int64_t& n) const
{
    if (!memory)
        return false;
    int64_t total = memory->Size();
    if (start > total)
        return false;
    p = memory->Memory() + start;
    n = size < 0 ? total - start : std::min(size, total - start);
    return true;
}

// --- Construction ---------------------------------------------------------------------------

TorvRecordset::TorvRecordset(Stream* stream, bool attach)
{
    Init();
    if (attach) {
        if (!stream)
            throw EorvRecordsetError("No stream to attach a recordset to");
        SetStreams(NewMemoryStream(), NewMemoryStream());
        AttachStream(*stream);
    } else {
        SetStreams(std::make_unique<TorvStream>(stream, true), NewMemoryStream());
    }
}

TorvRecordset::TorvRecordset(OnFileTag, const std::string& fileName, int32_t kind, uint8_t selector)
{
    Init();
    selector_ = selector;
    if (kind == 1) {
        SetStreams(NewMemoryStream(), NewMemoryStream());
        auto file = std::make_unique<FileStream>(fileName, fmOpenRead | fmShareDenyWrite);
        AttachStream(*file);
        ownsSource_ = true;
        file.release();
    } else if (!fileName.empty()) {
        const uint32_t mode = fmOpenReadWrite | fmShareDenyNone;
        auto data = std::make_unique<TorvBufferedStream>(new TTempStream(fileName, true, mode), 8192, true);
        auto index = std::make_unique<TorvBufferedStream>(new TTempStream(ChangeFileExt(fileName, ".fdx"), true, mode),
                                                          8192, true);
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
    data_.reset();
    index_.reset();
    ResetSource();
}

void TorvRecordset::Init()
{
    extraDefs_ = std::make_unique<TORVSymbolDefs>();
    current_ = -1;
}

void TorvRecordset::ResetSource()
{
    if (ownsSource_)
        delete source_;
    source_ = nullptr;
    ownsSource_ = false;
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
}

// --- Virtual operations ---------------------------------------------------------------------

int32_t TorvRecordset::CompareRows(const uint8_t* a, const uint8_t* b)
{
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

bool TorvRecordset::Eof() { return recordCount_ == 0 || current_ >= recordCount_; }

std::unique_ptr<TORVSymbolDefs> TorvRecordset::DefinitionsByName(const std::string& name, uint8_t listKind)
{
    return std::make_unique<TORVSymbolDefs>(name, listKind);
}

void TorvRecordset::SetInterfaceName(std::string_view name)
{
    size_t colon = name.find(':');
    if (colon != std::string_view::npos)
        name = name.substr(colon + 1);
    if (AnsiSameText(name, interfaceName_))
        return;
    ClearRows();
    // The name is kept only once its definitions have loaded, so a failed load can be retried.
    interfaceName_.clear();
    defs_.reset();
    SetupFields();
    if (name.empty())
        return;
    std::unique_ptr<TORVSymbolDefs> defs = DefinitionsByName(std::string(name), selector_ == 0 ? 1 : 0);
    defs_ = std::move(defs);
    SetupFields();
    interfaceName_ = std::string(name);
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
    recordCount_ = static_cast<int32_t>(std::min<int64_t>(index_->Size() / 8, kMaxOffset));
    if (current_ >= recordCount_)
        current_ = recordCount_ - 1;
    appendPosition_ = recordCount_ == 0 ? 0 : data_->Size();
    if (recordCount_ > 0 && current_ == -1)
        First();
}

void TorvRecordset::SetRecNo(int32_t n)
{
    // A pending append is never the row n names, even when n is the current row.
    if (n == current_ && !appending_)
        return;
    if (appending_ && modified_)
        Post();
    appending_ = false;
    current_ = n;
    loaded_ = false;
    DropBlobReferences();
}

// --- Fields ---------------------------------------------------------------------------------

int32_t TorvRecordset::FieldCount() const { return static_cast<int32_t>(fields_.size()); }

void TorvRecordset::CheckIndex(int32_t i) const
{
    if (i < 0 || i >= FieldCount())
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
    int32_t i = FieldIndex(name);
    if (i < 0 || i >= FieldCount())
        throw EorvRecordsetError("Não existe um campo chamado \"" + std::string(name) + "\" em " + interfaceName_);
    return i;
}

Variant TorvRecordset::GetFieldByName(std::string_view name) { return GetFieldByIndex(RequireFieldIndex(name)); }

void TorvRecordset::SetFieldByName(std::string_view name, const Variant& value)
{
    SetFieldByIndex(RequireFieldIndex(name), value);
}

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
    if (nulls_.Get(i))
        return {};
    LoadBlob(i);
    return fields_[static_cast<size_t>(i)].buffer;
}

void TorvRecordset::SetFieldImage(int32_t i, std::string_view bytes)
{
    CheckIndex(i);
    EnsureRow();
    Field& f = fields_[static_cast<size_t>(i)];
    f.buffer.assign(bytes.data(), bytes.size());
    f.blobRef = -1;
    f.blobLoaded = false;
    nulls_.Set(i, bytes.empty());
    loaded_ = true;
    MarkModified();
}

std::unique_ptr<Stream> TorvRecordset::CreateBlobStream(std::string_view fieldName, int32_t mode)
{
    const int32_t i = RequireFieldIndex(fieldName);
    IorvBlobSource& source = *this;
    if (mode != TorvBlobStream::ReadMode)
        return std::make_unique<TorvBlobStream>(source, true, mode, i);
    EnsureRow();
    const Field& f = fields_[static_cast<size_t>(i)];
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
        f.writer(value, work_, *f.def, false);
        f.buffer = std::move(work_); // one copy of a short image, none of a long one
        f.blobRef = -1;
        f.blobLoaded = false;
        // A value that is present stays so even when its image is empty (an empty nested set
        // written without its length): the row then holds a length of 0.
        nulls_.Set(i, false);
    }
    loaded_ = true;
    if (markModified)
        MarkModified();
}

void TorvRecordset::MarkModified()
{
    modified_ = true;
    // Computed fields may depend on the value just stored.
    for (int32_t c : computed_)
        fields_[static_cast<size_t>(c)].evaluated = false;
}

void TorvRecordset::SetNull(int32_t i)
{
    Field& f = fields_[static_cast<size_t>(i)];
    f.buffer.clear();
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
    SetNull(i);
    try {
        if (f.expression)
            StoreFieldValue(i, f.expression->Evaluate(*this), false);
    } catch (...) {
        SetNull(i);
    }
    f.evaluating = false;
    f.evaluated = true;
}

Variant TorvRecordset::ImageToVariant(int32_t i)
{
    if (nulls_.Get(i))
        return Variant();
    Field& f = fields_[static_cast<size_t>(i)];
    if (f.width > 0 && f.buffer.size() < static_cast<size_t>(f.width))
        f.buffer.resize(static_cast<size_t>(f.width)); // a short image set by hand
    const std::string& b = f.buffer;
    switch (f.form) {
    case ImageForm::Int32: return Variant(LoadInt32(b.data()));
    case ImageForm::Double: {
        double d = LoadDouble(b.data());
        if (f.def->type == 'M')
            return Variant(DoubleToCurrency(d));
        if (f.def->type == 'H') {
            double ms = std::nearbyint(d);
            if (!(std::fabs(ms) < 9.0e18))
                throw EConvertError("Invalid date and time in " + f.def->name);
            return Variant::FromDate(TimeStampToDateTime(MSecsToTimeStamp(static_cast<int64_t>(ms))));
        }
        return Variant(d);
    }
    case ImageForm::Date: return Variant::FromDate(static_cast<double>(LoadInt32(b.data())) - DateDelta);
    case ImageForm::Time: return Variant::FromDate(static_cast<double>(LoadInt32(b.data() + 4)) / MSecsPerDay);
    case ImageForm::Bool16: return Variant(LoadInt16(b.data()) != 0);
    case ImageForm::SizedText: return Variant(TextUpToZero(b));
    case ImageForm::Unsized: LoadBlob(i); return Variant(f.buffer);
    default: return Variant(b);
    }
}

// --- Reading rows ---------------------------------------------------------------------------

void TorvRecordset::RaiseReadError() const
{
    throw EorvRecordsetError("EOF error trying to read a " + interfaceName_ + " recordset");
}

void TorvRecordset::EnsureRow()
{
    if (!loaded_ && !appending_)
        ReadRow();
}

void TorvRecordset::DropBlobReferences()
{
    for (Field& f : fields_) {
        f.blobRef = -1;
        f.blobLoaded = false;
    }
}

void TorvRecordset::ClearBuffers()
{
    nulls_.SetSize(FieldCount());
    nulls_.SetAll(true);
    for (Field& f : fields_) {
        f.buffer.clear();
        f.blobRef = -1;
        f.blobLoaded = false;
        f.evaluated = false;
    }
}

TorvRecordset::Entry TorvRecordset::IndexEntry(int32_t row)
{
    Entry e;
    if (row < 0 || row >= recordCount_)
        return e;
    IndexLock lock(*this);
    const int64_t at = int64_t(row) * 8;
    const uint8_t* p;
    int64_t n;
    uint8_t bytes[8];
    if (indexMemory_.Bytes(p, n)) {
        if (at + 8 > n)
            RaiseReadError();
        p += at;
    } else {
        try {
            index_->Seek(at, SeekOrigin::Beginning);
            index_->ReadBuffer(bytes, 8);
        } catch (const Exception&) {
            RaiseReadError();
        }
        p = bytes;
    }
    e.offset = LoadInt32(p);
    e.length = LoadInt32(p + 4);
    return e;
}

void TorvRecordset::ReadRow()
{
    entry_ = IndexEntry(current_);
    if (entry_.offset < 0 || entry_.length < 1) {
        ClearBuffers();
        loaded_ = true;
        return;
    }
    const uint8_t* row;
    int64_t size;
    try {
        if (dataMemory_.Bytes(row, size)) {
            if (int64_t(entry_.offset) + entry_.length > size)
                RaiseReadError();
            row += entry_.offset;
        } else {
            if (int64_t(entry_.offset) + entry_.length > data_->Size())
                RaiseReadError();
            rowBytes_.resize(static_cast<size_t>(entry_.length));
            data_->Seek(entry_.offset, SeekOrigin::Beginning);
            data_->ReadBuffer(rowBytes_.data(), entry_.length);
            row = rowBytes_.data();
        }
        ParseRow(row, entry_.length, entry_.offset);
    } catch (const Exception&) {
        ClearBuffers();
        loaded_ = false;
        RaiseReadError();
    }
    loaded_ = true;
}

// Decodes one row image of length bytes found at rowOffset in the data stream.
void TorvRecordset::ParseRow(const uint8_t* row, int32_t length, int64_t rowOffset)
{
    const size_t end = static_cast<size_t>(length);
    size_t pos = 0;
    auto need = [&](size_t n) {
        if (n > end - pos)
            RaiseReadError();
    };
    need(1);
    const size_t mapBytes = row[0];
    if (mapBytes % 4 != 0)
        RaiseReadError();
    need(1 + mapBytes);
    const int32_t count = FieldCount();
    nulls_.SetSize(count);
    nulls_.SetAll(true); // bits past the last field stay set, as every writer leaves them
    for (int32_t i = 0; i < count; ++i) {
        const size_t byte = static_cast<size_t>(i) >> 3;
        nulls_.Set(i, byte >= mapBytes || ((row[1 + byte] >> (i & 7)) & 1));
    }
    pos = 1 + mapBytes;
    for (Field& f : fields_) {
        f.blobRef = -1;
        f.blobLoaded = false;
        f.evaluated = false;
    }
    for (int32_t i : stored_) {
        Field& f = fields_[static_cast<size_t>(i)];
        if (nulls_.Get(i)) {
            f.buffer.clear();
            continue;
        }
        if (f.form == ImageForm::SizedText || f.form == ImageForm::Unsized) {
            need(4);
            const uint32_t n = static_cast<uint32_t>(LoadInt32(row + pos));
            const size_t prefix = pos;
            pos += 4;
            need(n);
            if (f.form == ImageForm::Unsized) {
                f.blobRef = rowOffset + int64_t(prefix);
                f.blobLoaded = eagerBlobs_;
                if (eagerBlobs_)
                    f.buffer.assign(reinterpret_cast<const char*>(row + pos), n);
                else
                    f.buffer.clear();
            } else {
                f.buffer.assign(reinterpret_cast<const char*>(row + pos), n);
            }
            pos += n;
        } else {
            const size_t n = static_cast<size_t>(f.width);
            need(n);
            f.buffer.assign(reinterpret_cast<const char*>(row + pos), n);
            pos += n;
        }
    }
}

// The value of a field that the row only references, read on first use.
void TorvRecordset::LoadBlob(int32_t i)
{
    Field& f = fields_[static_cast<size_t>(i)];
    if (f.blobRef < 0 || f.blobLoaded)
        return;
    try {
        const uint8_t* p;
        int64_t size;
        if (dataMemory_.Bytes(p, size)) {
            if (f.blobRef + 4 > size)
                RaiseReadError();
            const uint32_t n = static_cast<uint32_t>(LoadInt32(p + f.blobRef));
            if (f.blobRef + 4 + int64_t(n) > size)
                RaiseReadError();
            f.buffer.assign(reinterpret_cast<const char*>(p + f.blobRef + 4), n);
        } else {
            size = data_->Size();
            uint8_t prefix[4];
            data_->Seek(f.blobRef, SeekOrigin::Beginning);
            data_->ReadBuffer(prefix, 4);
            const uint32_t n = static_cast<uint32_t>(LoadInt32(prefix));
            if (f.blobRef + 4 + int64_t(n) > size)
                RaiseReadError();
            f.buffer.resize(n);
            data_->ReadBuffer(f.buffer.data(), static_cast<int32_t>(n));
        }
    } catch (const Exception&) {
        RaiseReadError();
    }
    f.blobLoaded = true;
}

// --- Writing rows ---------------------------------------------------------------------------

void TorvRecordset::CheckWritable() const
{
    if (readOnly_)
        throw EorvRecordsetError(kReadOnlyRecordset);
}

void TorvRecordset::Append()
{
    if (appending_)
        return;
    ClearBuffers();
    appending_ = true;
    modified_ = false;
    loaded_ = true;
}

void TorvRecordset::CancelAppend()
{
    if (!appending_)
        return;
    appending_ = false;
    modified_ = false;
    loaded_ = false;
    DropBlobReferences();
}

void TorvRecordset::AppendNullMap(std::string& out) const
{
    const std::vector<uint32_t>& words = nulls_.Words();
    out.push_back(static_cast<char>(words.size() * 4));
    for (uint32_t w : words)
        AppendInt32(out, static_cast<int32_t>(w));
}

// The stored image of a non-null field.
void TorvRecordset::AppendFieldImage(int32_t i, std::string& out)
{
    Field& f = fields_[static_cast<size_t>(i)];
    switch (f.form) {
    case ImageForm::SizedText: {
        std::string_view text = TextUpToZero(f.buffer);
        AppendInt32(out, static_cast<int32_t>(text.size()));
        out.append(text);
        break;
    }
    case ImageForm::Unsized:
        LoadBlob(i);
        if (f.buffer.size() > static_cast<size_t>(kMaxOffset))
            throw EorvRecordsetError("Value too large for field " + f.def->name);
        AppendInt32(out, static_cast<int32_t>(f.buffer.size()));
        out.append(f.buffer);
        break;
    default: {
        // Fixed images keep their width whatever was stored in the buffer.
        const size_t n = static_cast<size_t>(f.width);
        out.append(f.buffer, 0, n);
        if (f.buffer.size() < n)
            out.append(n - f.buffer.size(), '\0');
        break;
    }
    }
}

void TorvRecordset::WriteRowAndIndex(const std::string& image)
{
    const int64_t end = appendPosition_ + static_cast<int64_t>(image.size());
    if (end > kMaxOffset)
        throw EorvRecordsetError("The " + interfaceName_ + " recordset can not hold more than 2 GB of rows");
    data_->Seek(appendPosition_, SeekOrigin::Beginning);
    data_->WriteBuffer(image.data(), static_cast<int32_t>(image.size()));
    AddIndexEntry(end);
}

void TorvRecordset::AddIndexEntry(int64_t end)
{
    CheckWritable();
    uint8_t entry[8];
    StoreInt32(entry, static_cast<int32_t>(appendPosition_));
    StoreInt32(entry + 4, static_cast<int32_t>(end - appendPosition_));
    IndexLock lock(*this);
    index_->Seek(int64_t(recordCount_) * 8, SeekOrigin::Beginning);
    index_->WriteBuffer(entry, 8);
    current_ = recordCount_;
    loaded_ = true;
    appending_ = false;
    appendPosition_ = end;
    ++recordCount_;
    modified_ = false;
    MarkChanged();
}

void TorvRecordset::Post()
{
    CheckWritable();
    EnsureRow();
    image_.clear();
    AppendNullMap(image_);
    for (int32_t i : stored_)
        if (!nulls_.Get(i))
            AppendFieldImage(i, image_);
    WriteRowAndIndex(image_);
}

void TorvRecordset::AppendRowFromArray(const std::vector<Variant>& values)
{
    CheckWritable();
    ClearBuffers();
    const int32_t count = FieldCount();
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < values.size(); ++i)
        nulls_.Set(i, VarIsEmptyOrNull(values[static_cast<size_t>(i)]));
    image_.clear();
    AppendNullMap(image_);
    for (int32_t i : stored_) {
        if (nulls_.Get(i))
            continue;
        const Field& f = fields_[static_cast<size_t>(i)];
        try {
            if (!f.writer)
                throw EorvRecordsetError("Unsupported field type");
            f.writer(values[static_cast<size_t>(i)], image_, *f.def, true);
        } catch (const Exception&) {
            throw EorvRecordsetError("Error trying to write field " + f.def->name + " at " + interfaceName_ + " to " +
                                     std::string(1, f.def->type));
        }
    }
    WriteRowAndIndex(image_);
    loaded_ = false;
}

void TorvRecordset::ShiftStreamTail(Stream& stream, int64_t base, int64_t oldLength, int64_t newLength)
{
    if (oldLength == newLength)
        return;
    const int64_t size = stream.Size();
    const int64_t tailStart = base + oldLength;
    std::vector<uint8_t> tail(static_cast<size_t>(std::max<int64_t>(size - tailStart, 0)));
    if (!tail.empty()) {
        stream.Seek(tailStart, SeekOrigin::Beginning);
        stream.ReadBuffer(tail.data(), static_cast<int32_t>(tail.size()));
    }
    stream.SetSize(base + newLength + static_cast<int64_t>(tail.size()));
    stream.Seek(base + newLength, SeekOrigin::Beginning);
    if (!tail.empty())
        stream.WriteBuffer(tail.data(), static_cast<int32_t>(tail.size()));
}

void TorvRecordset::UpdateRow()
{
    CheckWritable();
    if (appending_) {
        // The new row has no place yet: it is added, never written over another row.
        Post();
        return;
    }
    if (current_ < 0 || current_ >= recordCount_)
        throw EorvRecordsetError("No current row to update in the " + interfaceName_ + " recordset");
    const Entry old = IndexEntry(current_);
    if (old.offset < 0 || old.length < 0 || int64_t(old.offset) + old.length > data_->Size())
        RaiseReadError();
    EnsureRow();

    image_.clear();
    AppendNullMap(image_);
    std::vector<std::pair<int32_t, int64_t>> references;
    for (int32_t i : stored_) {
        if (nulls_.Get(i))
            continue;
        if (fields_[static_cast<size_t>(i)].form == ImageForm::Unsized)
            references.emplace_back(i, int64_t(old.offset) + static_cast<int64_t>(image_.size()));
        AppendFieldImage(i, image_);
    }
    const int64_t newLength = static_cast<int64_t>(image_.size());
    const int64_t delta = newLength - old.length;
    if (data_->Size() + delta > kMaxOffset)
        throw EorvRecordsetError("The " + interfaceName_ + " recordset can not hold more than 2 GB of rows");

    ShiftStreamTail(*data_, old.offset, old.length, newLength);
    data_->Seek(old.offset, SeekOrigin::Beginning);
    data_->WriteBuffer(image_.data(), static_cast<int32_t>(image_.size()));
    if (delta != 0) {
        IndexLock lock(*this);
        const int64_t indexBytes = int64_t(recordCount_) * 8;
        std::vector<uint8_t> index(static_cast<size_t>(indexBytes));
        index_->Seek(0, SeekOrigin::Beginning);
        index_->ReadBuffer(index.data(), static_cast<int32_t>(indexBytes));
        const int64_t oldEnd = int64_t(old.offset) + old.length;
        for (int32_t r = 0; r < recordCount_; ++r) {
            uint8_t* e = index.data() + size_t(r) * 8;
            int32_t offset = LoadInt32(e);
            int32_t length = LoadInt32(e + 4);
            if (r == current_)
                length = static_cast<int32_t>(newLength);
            else if (offset >= oldEnd)
                offset = static_cast<int32_t>(offset + delta);
            std::string bytes;
            AppendInt32(bytes, offset);
            AppendInt32(bytes, length);
            std::memcpy(e, bytes.data(), 8);
        }
        index_->Seek(0, SeekOrigin::Beginning);
        index_->WriteBuffer(index.data(), static_cast<int32_t>(indexBytes));
        appendPosition_ = data_->Size();
    }
    for (Field& f : fields_) {
        f.blobRef = -1;
        // Values stay in their buffers (loaded); the references point into the new image.
    }
    for (auto& [i, offset] : references) {
        fields_[static_cast<size_t>(i)].blobRef = offset;
        fields_[static_cast<size_t>(i)].blobLoaded = true;
    }
    entry_ = Entry{old.offset, static_cast<int32_t>(newLength)};
    loaded_ = true;
    appending_ = false;
    modified_ = false;
    MarkChanged();
}

void TorvRecordset::ClearRows()
{
    CheckWritable();
    tags_.Clear();
    data_->SetSize(0);
    index_->SetSize(0);
    recordCount_ = 0;
    current_ = -1;
    appending_ = false;
    modified_ = false;
    loaded_ = false;
    appendPosition_ = 0;
    ClearBuffers();
    MarkChanged();
}

void TorvRecordset::ResetForRead()
{
    RestoreStreams();
    ClearRows();
    Append();
}

// --- Definitions ----------------------------------------------------------------------------

void TorvRecordset::SetupFields()
{
    if (defs_ && extraDefs_->Count() > 0) {
        const bool modified = defs_->modified;
        for (int32_t i = 0; i < extraDefs_->Count(); ++i) {
            const TORVSymbolDef& extra = extraDefs_->Field(i);
            if (defs_->IndexOf(extra.name) >= 0)
                continue;
            TORVSymbolDef& added = defs_->AddField(extra.name);
            added.AssignAndUpdate(extra, false);
            added.flags |= kSymbolAddedFromStream;
        }
        defs_->modified = modified;
    }
    const int32_t count = defs_ ? defs_->Count() : 0;
    fields_.clear();
    stored_.clear();
    computed_.clear();
    loaded_ = false;
    if (count > kMaxRecordsetFields) {
        defs_.reset();
        nulls_.SetSize(0);
        throw EorvRecordsetError("The " + interfaceName_ + " recordset can not hold " + std::to_string(count) +
                                 " fields (at most " + std::to_string(kMaxRecordsetFields) + ")");
    }
    fields_.resize(static_cast<size_t>(count));
    try {
        for (int32_t i = 0; i < count; ++i) {
            Field& f = fields_[static_cast<size_t>(i)];
            const TORVSymbolDef& def = defs_->Field(i);
            const int8_t decimals = SignedDecimals(def.decimals);
            f.def = &def;
            f.form = ImageFormOf(def.type, def.size, decimals);
            f.width = FixedImageWidth(f.form, def.size);
            f.writer = WriterOfLetter(def.type, def.size, decimals);
            if (!def.expression.empty()) {
                if (Compiler())
                    f.expression = Compiler()(*this, def);
                f.computed = !f.expression || !f.expression->Stored();
            }
            (f.computed ? computed_ : stored_).push_back(i);
        }
    } catch (...) {
        // An expression that does not compile leaves the set without definitions, never half set up.
        fields_.clear();
        stored_.clear();
        computed_.clear();
        defs_.reset();
        nulls_.SetSize(0);
        throw;
    }
    nulls_.SetSize(0);
    nulls_.SetSize(count);
}

void TorvRecordset::UseDefinitions(std::unique_ptr<TORVSymbolDefs> defs)
{
    ClearRows();
    defs_ = std::move(defs);
    interfaceName_ = defs_ ? defs_->fullName : std::string();
    selector_ = defs_ && defs_->kind == TORVCustomSymbolDefs::OutputKind ? 0 : 1;
    SetupFields();
    DoChange();
}

void TorvRecordset::UseDefinitionsCopy(const TORVSymbolDefs& defs)
{
    auto copy = std::make_unique<TORVSymbolDefs>();
    copy->Assign(defs);
    UseDefinitions(std::move(copy));
}

void TorvRecordset::KeepForRestore(std::unique_ptr<Stream> data, std::unique_ptr<Stream> index,
                                   std::unique_ptr<TORVSymbolDefs> defs)
{
    savedData_ = std::move(data);
    savedIndex_ = std::move(index);
    savedDefs_ = std::move(defs);
}

void TorvRecordset::RestoreStreams()
{
    if (!savedData_ && !savedIndex_ && !savedDefs_)
        return;
    SetStreams(savedData_ ? std::move(savedData_) : std::move(data_),
               savedIndex_ ? std::move(savedIndex_) : std::move(index_));
    if (savedDefs_)
        defs_ = std::move(savedDefs_);
    SetupFields();
    Refresh();
    DoChange();
}

void TorvRecordset::SetErrorState(uint8_t code, std::string text)
{
    errorCode_ = code;
    errorText_ = std::move(text);
}

void TorvRecordset::CopyFrom(TorvRecordset& source, bool shareData)
{
    if (&source == this)
        return;
    ClearRows();
    tags_.Assign(source.tags_);
    if (source.defs_) {
        auto copy = std::make_unique<TORVSymbolDefs>();
        copy->Assign(*source.defs_);
        defs_ = std::move(copy);
    } else {
        defs_.reset();
    }
    interfaceName_ = source.interfaceName_;
    selector_ = source.selector_;
    DoChange();
    auto index = NewMemoryStream();
    CopyStreams(*source.index_, *index, 0);
    std::unique_ptr<Stream> data;
    if (shareData) {
        data = std::make_unique<TorvStream>(source.data_.get(), false);
        readOnly_ = true; // rows appended here would land in the source's stream
    } else {
        data = NewMemoryStream();
        CopyStreams(*source.data_, *data, 0);
    }
    SetStreams(std::move(data), std::move(index));
    SetupFields();
    current_ = -1;
    Refresh();
}

void TorvRecordset::TakeOver(TorvRecordset& source)
{
    if (&source == this)
        return;
    data_.reset();
    index_.reset();
    ResetSource();
    SetStreams(std::move(source.data_), std::move(source.index_));
    source_ = source.source_;
    ownsSource_ = source.ownsSource_;
    readOnly_ = source.readOnly_;
    tags_.Assign(source.tags_);
    defs_ = std::move(source.defs_);
    interfaceName_ = source.interfaceName_;
    selector_ = source.selector_;
    streamFlags_ = source.streamFlags_;

    source.source_ = nullptr;
    source.ownsSource_ = false;
    source.readOnly_ = false;
    source.SetStreams(NewMemoryStream(), NewMemoryStream());
    source.tags_.Clear();
    source.interfaceName_.clear();
    source.SetupFields();
    source.current_ = -1;
    source.appending_ = false;
    source.modified_ = false;
    source.Refresh();

    appending_ = false;
    modified_ = false;
    SetupFields();
    DoChange();
    current_ = -1;
    Refresh();
}

// --- Stream format --------------------------------------------------------------------------

void TorvRecordset::SaveToStream(Stream& stream, uint8_t flags)
{
    if ((flags & kRecordsetTotalLength) && (flags & kRecordsetFileNames))
        throw EorvRecordsetError("A recordset stream can not carry both a total length and file names");
    MemoryStream tags;
    tags_.SaveToStream(tags);
    MemoryStream defs;
    if ((flags & kRecordsetDefinitions) && defs_)
        defs_->SaveToStream(defs, (flags & kRecordsetFullDefinitions) == 0);
    const int64_t dataSize = data_->Size();
    const int64_t indexSize = index_->Size();
    TorvStream out(&stream);
    if (flags & kRecordsetTotalLength) {
        int64_t total = tags.Size() + dataSize + indexSize + 14;
        if (flags & kRecordsetDefinitions)
            total += defs.Size() + 4;
        if (total > kMaxOffset)
            throw EorvRecordsetError("The " + interfaceName_ + " recordset is too large for one stream");
        out.WriteInteger(static_cast<int32_t>(total));
    }
    const uint8_t head[2] = {1, flags};
    out.WriteBuffer(head, 2);
    out.WriteInteger(static_cast<int32_t>(tags.Size()));
    tags.SaveToStream(out);
    if (flags & kRecordsetDefinitions) {
        out.WriteInteger(static_cast<int32_t>(defs.Size()));
        defs.SaveToStream(out);
    }
    if (flags & kRecordsetFileNames) {
        for (Stream* s : {data_.get(), index_.get()}) {
            std::string name = ResolveStreamFileName(*s);
            if (name.size() > 0xFFFF)
                throw EorvRecordsetError("File name too long: " + name);
            const uint8_t n[2] = {uint8_t(name.size()), uint8_t(name.size() >> 8)};
            out.WriteBuffer(n, 2);
            out.WriteRaw(name);
        }
        return;
    }
    if (dataSize > kMaxOffset || indexSize > kMaxOffset)
        throw EorvRecordsetError("The " + interfaceName_ + " recordset is too large for one stream");
    // A memory target at its end grows once, not block by block.
    MemoryStream* target = MemoryBehind(&stream);
    if (target && target->Position() == target->Size()) {
        const int64_t at = target->Position();
        target->SetSize(at + 8 + dataSize + indexSize);
        target->SetPosition(at);
    }
    for (auto [s, memory, size] : {std::tuple{data_.get(), &dataMemory_, dataSize},
                                   std::tuple{index_.get(), &indexMemory_, indexSize}}) {
        out.WriteInteger(static_cast<int32_t>(size));
        const uint8_t* p;
        int64_t n;
        if (memory->Bytes(p, n) && n == size)
            stream.WriteBuffer(p, static_cast<int32_t>(n));
        else if (size > 0)
            CopyStreams(*s, stream, 0);
    }
}

// int32 n and n bytes appended to target; a forged n costs no more than the bytes present.
void TorvRecordset::ReadBlock(Stream& source, Stream& target, int32_t base, int32_t span)
{
    const int32_t n = TorvStream(&source).ReadInteger();
    if (n <= 0)
        return;
    int64_t size = 0; // unknown for a stream that cannot tell
    try {
        size = source.Size();
    } catch (const EStreamError&) {
    }
    if (size > 0 && source.Position() + n > size)
        throw EStreamError("Stream copy error at orvStreams.CopyStreams");
    auto report = [&](int64_t done) {
        if (OnProgress)
            OnProgress(*this, static_cast<int32_t>(base + done * span / n));
    };
    MemoryStream* memory = MemoryBehind(&target);
    if (memory && size > 0) {
        // The bytes are known to be there: read them straight into the target's memory.
        const int64_t at = memory->Size();
        memory->SetSize(at + n);
        constexpr int32_t kStep = 1 << 20;
        for (int32_t done = 0; done < n;) {
            const int32_t step = std::min(kStep, n - done);
            source.ReadBuffer(memory->Memory() + at + done, step);
            done += step;
            report(done);
        }
        memory->Seek(0, SeekOrigin::End);
        return;
    }
    target.Seek(0, SeekOrigin::End);
    CopyProgress progress;
    if (OnProgress)
        progress = [&](TorvRecordset*, int32_t percent) { report(int64_t(n) * percent / 100); };
    CopyStreams(source, target, n, progress, this);
}

void TorvRecordset::CheckHandOff(StreamTrust trust) const
{
    if (trust != StreamTrust::TrustedLocal)
        throw EorvRecordsetError("A recordset stream that names files is accepted only from a local hand-off");
}

std::unique_ptr<Stream> TorvRecordset::OpenHandedOffFile(Stream& stream, bool buffered)
{
    const uint16_t n = ReadUInt16(stream);
    std::string name(n, '\0');
    stream.ReadBuffer(name.data(), n);
    auto file = std::make_unique<TTempStream>(name, true, fmOpenRead | fmShareDenyNone);
    if (buffered)
        return std::make_unique<TorvBufferedStream>(file.release(), 0, true);
    return std::make_unique<TorvStream>(file.release(), true);
}

void TorvRecordset::LoadDefinitionBlock(Stream& stream, bool replaceDefinitions)
{
    MemoryStream block;
    ReadBlock(stream, block, 20, 10);
    if (block.Size() == 0 || !(replaceDefinitions || FieldCount() == 0))
        return;
    auto defs = std::make_unique<TORVSymbolDefs>();
    block.SetPosition(0);
    defs->LoadFromStream(block);
    interfaceName_ = defs->fullName;
    selector_ = defs->kind == TORVCustomSymbolDefs::InputKind ? 1 : 0;
    defs_ = std::move(defs);
    SetupFields();
    DoChange();
}

// Version, flags (kept) and the tag block.
void TorvRecordset::ReadHead(Stream& stream, bool checkVersion)
{
    if (ReadByte(stream) > 1 && checkVersion)
        throw EorvRecordsetError("Unsupported recordset version");
    streamFlags_ = ReadByte(stream);
    MemoryStream tags;
    ReadBlock(stream, tags, 0, 20);
    if (tags.Size() > 0) {
        tags.SetPosition(0);
        tags_.LoadFromStream(tags);
    }
}

void TorvRecordset::LoadFromStream(Stream& stream, bool replaceDefinitions, StreamTrust trust)
{
    ClearRows();
    try {
        ReadHead(stream, true);
        if (streamFlags_ & kRecordsetDefinitions)
            LoadDefinitionBlock(stream, replaceDefinitions);
        if (streamFlags_ & kRecordsetFileNames) {
            CheckHandOff(trust);
            auto data = OpenHandedOffFile(stream, false);
            auto index = OpenHandedOffFile(stream, false);
            SetStreams(std::move(data), std::move(index));
        } else {
            ReadBlock(stream, *data_, 30, 60);
            ReadBlock(stream, *index_, 90, 10);
        }
    } catch (...) {
        try {
            ClearRows();
        } catch (...) {
            // The load's own failure is the one to report.
        }
        throw;
    }
    Refresh();
}

// int32 n, then a read-only window onto the next n bytes of stream, which must hold them.
std::unique_ptr<Stream> TorvRecordset::ReadWindow(Stream& stream)
{
    const int32_t n = TorvStream(&stream).ReadInteger();
    if (n <= 0)
        return NewMemoryStream();
    const int64_t start = stream.Position();
    if (start + n > stream.Size())
        RaiseReadError();
    auto window = std::make_unique<TSubStream>(&stream, false, n, start); // moves stream to start
    stream.Seek(start + n, SeekOrigin::Beginning);
    return window;
}

void TorvRecordset::AttachStream(Stream& stream, StreamTrust trust)
{
    tags_.Clear();
    ReadHead(stream, false); // a reader in place takes whatever version it finds
    if (streamFlags_ & kRecordsetDefinitions)
        LoadDefinitionBlock(stream, true);
    std::unique_ptr<Stream> data, index;
    if (streamFlags_ & kRecordsetFileNames) {
        CheckHandOff(trust);
        data = OpenHandedOffFile(stream, true);
        index = OpenHandedOffFile(stream, true);
    } else {
        data = ReadWindow(stream);
        index = ReadWindow(stream);
    }
    data_.reset();
    index_.reset();
    ResetSource();
    SetStreams(std::move(data), std::move(index));
    source_ = &stream;
    readOnly_ = true;
    appending_ = false;
    modified_ = false;
    current_ = -1;
    Refresh();
}

} // namespace orv
