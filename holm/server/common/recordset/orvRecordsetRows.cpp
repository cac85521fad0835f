#include "holm/server/common/recordset/orvRecordsetInternal.h"

#include <algorithm>
#include <cstring>

namespace orv {

using namespace recordset_internal;

namespace {

const char kReadOnlyRecordset[] = "Can not write to a ReadOnly recordset";

} // namespace

// --- Reading rows ---------------------------------------------------------------------------

void TorvRecordset::RaiseReadError() const
{
    throw EorvRecordsetError("EOF error trying to read a " + interfaceName_ + " recordset");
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
    NullAllFields();
    for (size_t i = 0; i < fields_.size(); ++i) {
        fields_[i].buffer.clear();
        MarkTemplateStale(static_cast<int32_t>(i));
    }
}

// Every field null, its buffer's bytes left as they were: a null field's bytes are never read,
// and the next value stored in it reuses them.
void TorvRecordset::NullAllFields()
{
    if (nulls_.Size() != FieldCount())
        nulls_.SetSize(FieldCount());
    nulls_.SetAll(true);
    for (Field& f : fields_) {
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
    if (nulls_.Size() != count)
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
        MarkTemplateStale(i);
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
    MarkTemplateStale(i);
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

void TorvRecordset::RaiseReadOnly() { throw EorvRecordsetError(kReadOnlyRecordset); }

void TorvRecordset::Append()
{
    if (appending_)
        return;
    NullAllFields();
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

// A row is written in place in one buffer: first the room its field buffers can need, then
// the bytes.

char* TorvRecordset::PutNullMap(char* out) const
{
    const std::vector<uint32_t>& words = nulls_.Words();
    *out++ = static_cast<char>(words.size() * 4);
    for (uint32_t w : words) {
        StoreInt32(out, static_cast<int32_t>(w));
        out += 4;
    }
    return out;
}

void TorvRecordset::AppendNullMap(std::string& out) const
{
    const size_t at = out.size();
    out.resize(at + 1 + nulls_.Words().size() * 4);
    PutNullMap(out.data() + at);
}

// The most bytes a non-null field's image can take (a text ends at its first zero byte).
size_t TorvRecordset::FieldImageRoom(int32_t i)
{
    Field& f = fields_[static_cast<size_t>(i)];
    switch (f.form) {
    case ImageForm::SizedText: return 4 + f.buffer.size();
    case ImageForm::Unsized:
        LoadBlob(i);
        if (f.buffer.size() > static_cast<size_t>(kMaxOffset))
            throw EorvRecordsetError("Value too large for field " + f.def->name);
        return 4 + f.buffer.size();
    default: return static_cast<size_t>(f.width);
    }
}

// A non-null field's image at out, within its room; returns its end. A text goes up to its first
// zero byte and a value whole, both after their int32 length; a fixed image keeps its width
// whatever was stored in the buffer, padded with zeros.
char* TorvRecordset::PutFieldImage(int32_t i, char* out) const
{
    const Field& f = fields_[static_cast<size_t>(i)];
    const char* bytes = f.buffer.data();
    size_t n = f.buffer.size();
    switch (f.form) {
    case ImageForm::SizedText: return PutTextImage(f.buffer, out);
    case ImageForm::Unsized:
        StoreInt32(out, static_cast<int32_t>(n));
        std::memcpy(out + 4, bytes, n);
        return out + 4 + n;
    default: {
        const size_t width = static_cast<size_t>(f.width);
        const size_t have = std::min(width, n);
        CopyBytes(out, bytes, have);
        if (have < width)
            std::memset(out + have, 0, width - have);
        return out + width;
    }
    }
}

void TorvRecordset::AppendFieldImage(int32_t i, std::string& out)
{
    const size_t at = out.size();
    out.resize(at + FieldImageRoom(i));
    const char* end = PutFieldImage(i, out.data() + at);
    out.resize(static_cast<size_t>(end - out.data()));
}

void TorvRecordset::WriteRowAndIndex(const char* image, size_t size)
{
    const int64_t end = appendPosition_ + static_cast<int64_t>(size);
    if (end > kMaxOffset)
        throw EorvRecordsetError("The " + interfaceName_ + " recordset can not hold more than 2 GB of rows");
    dataWriter_->Seek(appendPosition_, SeekOrigin::Beginning);
    dataWriter_->WriteBuffer(image, static_cast<int32_t>(size));
    AddIndexEntry(end);
}

void TorvRecordset::AddIndexEntry(int64_t end)
{
    CheckWritable();
    IndexLock lock(*this);
    if (indexInPlace_) {
        uint8_t* entry = indexInPlace_->WriteRoomAt(int64_t(recordCount_) * 8, 8);
        StoreInt32(entry, static_cast<int32_t>(appendPosition_));
        StoreInt32(entry + 4, static_cast<int32_t>(end - appendPosition_));
        indexInPlace_->CommitWrite(8);
    } else {
        uint8_t entry[8];
        StoreInt32(entry, static_cast<int32_t>(appendPosition_));
        StoreInt32(entry + 4, static_cast<int32_t>(end - appendPosition_));
        indexWriter_->Seek(int64_t(recordCount_) * 8, SeekOrigin::Beginning);
        indexWriter_->WriteBuffer(entry, 8);
    }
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
    if (PostFromTemplate())
        return;
    // stored_ ascends: once its last field has a bit, every stored field's bit is read unchecked.
    if (!stored_.empty())
        nulls_.Get(stored_.back());
    const uint32_t* nullWords = nulls_.Words().data();
    size_t room = 1 + nulls_.Words().size() * 4;
    for (int32_t i : stored_) {
        if (NullBit(nullWords, i))
            continue;
        const Field& f = fields_[static_cast<size_t>(i)];
        room += f.form == ImageForm::SizedText ? 4 + f.buffer.size() : FieldImageRoom(i); // texts inline
    }
    // In memory the row is built where it goes, unless it might cross the size limit (which
    // WriteRowAndIndex reports before anything is written).
    if (dataInPlace_ && appendPosition_ + static_cast<int64_t>(room) <= kMaxOffset) {
        char* const start =
            reinterpret_cast<char*>(dataInPlace_->WriteRoomAt(appendPosition_, static_cast<int64_t>(room)));
        const size_t size = static_cast<size_t>(PutRowImage(start) - start);
        KeepRowTemplate(start, size);
        dataInPlace_->CommitWrite(static_cast<int64_t>(size));
        AddIndexEntry(appendPosition_ + static_cast<int64_t>(size));
        return;
    }
    if (row_.size() < room)
        row_.resize(room); // grows only: no bytes are cleared row after row
    const char* end = PutRowImage(row_.data());
    WriteRowAndIndex(row_.data(), static_cast<size_t>(end - row_.data()));
}

// A row of texts only, in memory, with the null map of the row before it and every field set since
// then as long as it was: that row's image with those fields' bytes written over. False when it
// cannot be built so; Post then builds the row whole over whatever was written here.
bool TorvRecordset::PostFromTemplate()
{
    if (!templateValid_ || !dataInPlace_)
        return false;
    const std::vector<uint32_t>& nullWords = nulls_.Words();
    if (nullWords.size() != templateNulls_.size())
        return false;
    for (size_t w = 0; w < nullWords.size(); ++w)
        if (nullWords[w] != templateNulls_[w])
            return false;
    const size_t size = rowTemplate_.size();
    if (appendPosition_ + static_cast<int64_t>(size) > kMaxOffset)
        return false;
    // The copy comes first: wide loads of bytes just written piecewise would wait for the stores.
    char* const out = reinterpret_cast<char*>(dataInPlace_->WriteRoomAt(appendPosition_, static_cast<int64_t>(size)));
    std::memcpy(out, rowTemplate_.data(), size);
    for (int32_t i : staleFields_) {
        Field& f = fields_[static_cast<size_t>(i)];
        f.templateStale = false;
        if (NullBit(nullWords.data(), i))
            continue;
        const size_t n = static_cast<size_t>(f.templateLength);
        if (TextLength(f.buffer.data(), f.buffer.size()) != n) {
            templateValid_ = false; // partly written over
            return false;
        }
        const size_t at = static_cast<size_t>(f.templateAt);
        CopyBytes(out + at, f.buffer.data(), n);
        CopyBytes(&rowTemplate_[at], f.buffer.data(), n);
    }
    staleFields_.clear();
    dataInPlace_->CommitWrite(static_cast<int64_t>(size));
    AddIndexEntry(appendPosition_ + static_cast<int64_t>(size));
    return true;
}

void TorvRecordset::AddStaleField(int32_t i) { staleFields_.push_back(i); }

// Keeps the image that Post has just built in memory as the next row's template, with where each
// field's text sits in it.
void TorvRecordset::KeepRowTemplate(const char* image, size_t size)
{
    templateValid_ = false;
    if (!textRows_)
        return;
    rowTemplate_.assign(image, size);
    templateNulls_ = nulls_.Words();
    staleFields_.clear();
    size_t at = 1 + templateNulls_.size() * 4;
    for (int32_t i : stored_) {
        Field& f = fields_[static_cast<size_t>(i)];
        f.templateStale = false; // stored fields only: the others never enter staleFields_
        if (NullBit(templateNulls_.data(), i))
            continue;
        f.templateLength = LoadInt32(image + at);
        f.templateAt = static_cast<int32_t>(at + 4);
        at += 4 + static_cast<size_t>(f.templateLength);
    }
    templateValid_ = true;
}

// The edit buffers' row image; Post has checked that every stored field has its null bit.
char* TorvRecordset::PutRowImage(char* out) const
{
    out = PutNullMap(out);
    const uint32_t* nullWords = nulls_.Words().data();
    for (int32_t i : stored_) {
        if (NullBit(nullWords, i))
            continue;
        const Field& f = fields_[static_cast<size_t>(i)];
        out = f.form == ImageForm::SizedText ? PutTextImage(f.buffer, out) : PutFieldImage(i, out); // texts inline
    }
    return out;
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
    WriteRowAndIndex(image_.data(), image_.size());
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

} // namespace orv
