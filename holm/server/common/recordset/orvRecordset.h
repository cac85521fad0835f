// TorvRecordset: the framework's typed table. Rows are row images in a data stream, found through
// an index stream of 8 bytes a row (int32 offset, int32 length); the current row is decoded into
// one edit buffer per field plus a null map. Record sets serialise to the record-set stream
// (version, flags, tags, optional definitions, data and index blocks), which is how parameters
// and results travel between client and application server.
//
// Every byte of a loaded or attached stream is untrusted: each offset and length is checked
// against the row's index entry and the stream's size before anything is read or allocated.
#pragma once

#include "holm/server/common/recordset/orvFieldTypes.h"
#include "holm/server/common/streams/orvStreams.h"
#include "holm/server/common/runtime/orvVariant.h"
#include "holm/server/common/dictionary/orvintf.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

ORV_EXCEPTION_CLASS(EorvRecordsetError, Exception);

// The null map's byte count is one byte of whole words: 63 words of 32 fields.
constexpr int32_t kMaxRecordsetFields = 2016;

// Record-set stream flags.
enum : uint8_t {
    kRecordsetDefinitions = 1,     // definition block present
    kRecordsetTotalLength = 2,     // leading int32 total length
    kRecordsetDefsWriterFlag = 4,  // carried, no effect
    kRecordsetFileNames = 8,       // data and index given as file names (deleted on close)
    kRecordsetFullDefinitions = 16 // definitions in their full form
};

// Where a record-set stream came from. File names (flag 8) are honoured only from a trusted local
// hand-off: from anywhere else they would open, and then delete, arbitrary files.
enum class StreamTrust : uint8_t { Untrusted, TrustedLocal };

// --- Sorting --------------------------------------------------------------------------------

// One key of a row comparison: a routine comparing two key images, a direction (1 or -1) and the
// key's position in a row's key buffer, where one null byte (1 = null) precedes its image.
struct TorvSortKey {
    std::function<int(const uint8_t* a, const uint8_t* b)> compare;
    int8_t direction = 1;
    int32_t position = 0;
};
// The keys CompareRows uses on this thread.
std::vector<TorvSortKey>& RecordsetSortKeys();

// --- Computed fields ------------------------------------------------------------------------

// A field defined by an expression. Aggregate fields keep an image in the row (Stored); the others
// are evaluated per row.
class TorvFieldExpression {
public:
    virtual ~TorvFieldExpression() = default;
    virtual bool Stored() const = 0;
    virtual Variant Evaluate(TorvRecordset& recordset) = 0;
};
// Compiles a field's expression (parse errors raise). The installed one evaluates computed fields
// with a TCalcEngine and keeps aggregate fields (ParseOLAPDef) stored; with none installed every
// field with an expression is computed and reads as null.
using FieldExpressionCompiler = std::unique_ptr<TorvFieldExpression> (*)(TorvRecordset& recordset,
                                                                         const TORVSymbolDef& field);
FieldExpressionCompiler SetFieldExpressionCompiler(FieldExpressionCompiler compiler);

// --- TorvRecordset --------------------------------------------------------------------------

class TorvRecordset : private IorvBlobSource {
public:
    using ChangeEvent = std::function<void(TorvRecordset& sender)>;
    using ProgressEvent = std::function<void(TorvRecordset& sender, int32_t percent)>;

    // Rows in stream, which the set owns (none: a memory stream).
    explicit TorvRecordset(std::unique_ptr<Stream> stream = nullptr);
    // Reads the serialised record set in stream in place, read-only; the caller keeps the stream,
    // which must outlive the set.
    explicit TorvRecordset(Stream& attached);
    // Kind 1: attached (read-only) to the named file. Otherwise rows on temporary files: named ones
    // (the index beside it with ".fdx"), deleted on close, or with an empty name generated ones
    // created only when the rows outgrow memory.
    static std::unique_ptr<TorvRecordset> CreateOnFile(const std::string& fileName, int32_t kind, uint8_t selector);
    virtual ~TorvRecordset();
    TorvRecordset(const TorvRecordset&) = delete;
    TorvRecordset& operator=(const TorvRecordset&) = delete;

    // Sort comparison of two rows' key buffers (RecordsetSortKeys): a null key sorts first
    // whatever the direction; 0 when all keys are equal or there are none.
    virtual int32_t CompareRows(const uint8_t* a, const uint8_t* b);
    // Queries a subclass may answer differently; a plain record set gives 0 and true.
    virtual int32_t IntegerQuery() { return 0; }
    virtual bool BooleanQuery() { return true; }
    virtual void SetAuxText(std::string text) { auxText_ = std::move(text); }
    virtual TorvRecordset& SetAsync(bool async);
    virtual bool Eof();
    // Takes the text after the first ":" (a server name); a different name (ignoring case) drops
    // the rows and loads the definitions of that name.
    virtual void SetInterfaceName(std::string_view name);
    virtual std::string SaveToString();
    virtual void LoadFromString(std::string_view text);
    virtual void DoChange();
    virtual void Execute();
    virtual void Refresh();
    virtual void First() { SetRecNo(0); }
    virtual void Last() { SetRecNo(recordCount_ - 1); }
    virtual void Next() { SetRecNo(current_ + 1); }
    virtual void Prior() { SetRecNo(current_ - 1); }
    // Moves to row n (no bound check: rows outside the range read as all null); a modified pending
    // append is posted first, an unmodified one dropped.
    virtual void SetRecNo(int32_t n);

    // --- Fields
    int32_t FieldCount() const;
    const TORVSymbolDef& FieldDef(int32_t i) const;
    int32_t FieldIndex(std::string_view name) const; // -1 when absent
    int32_t RecordCount() const { return recordCount_; }
    int32_t RecNo() const { return current_; }
    // A null field gives the empty value. An unknown name raises
    // "Não existe um campo chamado "<name>" em <interface>".
    Variant GetFieldByName(std::string_view name);
    Variant GetFieldByIndex(int32_t i);
    void SetFieldByName(std::string_view name, const Variant& value);
    void SetFieldByIndex(int32_t i, const Variant& value);
    bool GetFieldIsNull(int32_t i);
    // The field's image as the row holds it (without length prefix); empty when null.
    std::string GetFieldImage(int32_t i);
    // Stores bytes as the field's image (empty bytes make it null). For a text field ("A" with a
    // size) this is SetFieldByIndex with a string, without the Variant.
    void SetFieldImage(int32_t i, std::string_view bytes);
    // Mode 0: a read stream over the value (nullptr when null); mode 1: a stream whose written
    // bytes become the value.
    std::unique_ptr<Stream> CreateBlobStream(std::string_view fieldName, int32_t mode);

    // --- Rows
    void Append();
    // Drops a pending append without posting it (a move would post a modified one).
    void CancelAppend();
    // Appends the edit buffers as one more row (every call appends; see UpdateRow for rewriting).
    void Post();
    // Rewrites the current row in place; while appending, posts instead.
    void UpdateRow();
    // One value per field in definition order; empty or null values are null.
    void AppendRowFromArray(const std::vector<Variant>& values);
    void ClearRows();
    void ResetForRead();
    // Copies tags, definitions and rows; with shareData the rows stay in source's data stream and
    // this copy is read-only (source must outlive it).
    void CopyFrom(TorvRecordset& source, bool shareData);
    // Takes source's rows, tags and definitions; source is left empty and usable.
    void TakeOver(TorvRecordset& source);
    void UseDefinitions(std::unique_ptr<TORVSymbolDefs> defs);
    void UseDefinitionsCopy(const TORVSymbolDefs& defs);
    void RestoreStreams();
    void SetErrorState(uint8_t code, std::string text);
    uint8_t ErrorCode() const { return errorCode_; }
    const std::string& ErrorText() const { return errorText_; }

    // --- Serialisation
    void SaveToStream(Stream& stream, uint8_t flags);
    // Reads a record-set stream (without its total length) into this set.
    void LoadFromStream(Stream& stream, bool replaceDefinitions, StreamTrust trust = StreamTrust::Untrusted);
    // Reads the layout in place (zero copy), read-only from then on; stream must outlive the set.
    void AttachStream(Stream& stream, StreamTrust trust = StreamTrust::Untrusted);
    void LoadDefinitionBlock(Stream& stream, bool replaceDefinitions);

    // --- State
    const std::string& InterfaceName() const { return interfaceName_; }
    TORVSymbolDefs* Definitions() const { return defs_.get(); }
    // Fields added by SetupFields when the definitions lack them.
    TORVSymbolDefs& ExtraDefinitions() { return *extraDefs_; }
    // Definitions present and loaded unchanged from a dictionary.
    bool DefinitionsFromDictionary() const { return defs_ && !defs_->modified; }
    TorvTagBag& Tags() { return tags_; }
    uint8_t StreamFlags() const { return streamFlags_; }
    bool ReadOnly() const { return readOnly_; }
    bool Changed() const { return changed_; }
    bool Modified() const { return modified_; }
    bool Appending() const { return appending_; }
    bool Async() const { return async_; }
    const std::string& AuxText() const { return auxText_; }
    uint8_t FieldSetSelector() const { return selector_; }
    bool EagerBlobs() const { return eagerBlobs_; }
    void SetEagerBlobs(bool eager) { eagerBlobs_ = eager; }
    Stream& DataStream() { return *data_; }
    Stream& IndexStream() { return *index_; }

    ChangeEvent OnChange;
    ProgressEvent OnProgress;

    // Moves the bytes from base + oldLength to the end so that they start at base + newLength.
    static void ShiftStreamTail(Stream& stream, int64_t base, int64_t oldLength, int64_t newLength);

protected:
    struct OnFileTag {};
    TorvRecordset(OnFileTag, const std::string& fileName, int32_t kind, uint8_t selector);

    // The definitions of an interface by name (list kind 0 input, 1 output); the dictionaries'.
    virtual std::unique_ptr<TORVSymbolDefs> DefinitionsByName(const std::string& name, uint8_t listKind);
    void SetupFields();
    // Bracket every access to the index stream and LoadFromString. They do nothing here (a record
    // set is used from one thread at a time); a subclass that shares one across threads overrides
    // them, typically entering CriticalSection().
    virtual void Lock() {}
    virtual void Unlock() {}
    std::recursive_mutex& CriticalSection() { return lock_; }
    void CheckWritable() const // inline: every post asks it
    {
        if (readOnly_)
            RaiseReadOnly();
    }
    void MarkChanged() { changed_ = true; }
    // Streams and definitions that RestoreStreams puts back.
    void KeepForRestore(std::unique_ptr<Stream> data, std::unique_ptr<Stream> index,
                        std::unique_ptr<TORVSymbolDefs> defs);

private:
    struct Field;
    class IndexLock;
    struct Entry {
        int32_t offset = 0;
        int32_t length = 0;
    };
    // Memory that a stream's bytes sit in, when they do (rows are then decoded in place).
    struct MemoryWindow {
        MemoryStream* memory = nullptr;
        int64_t start = 0;
        int64_t size = -1; // -1: to the end of the memory
        bool Bytes(const uint8_t*& p, int64_t& n) const;
    };

    void Init();
    void SetStreams(std::unique_ptr<Stream> data, std::unique_ptr<Stream> index);
    int32_t RequireFieldIndex(std::string_view name) const;
    void ForgetNameHits() const;
    void CheckIndex(int32_t i) const; // inline, in orvRecordsetInternal.h
    [[noreturn]] void RaiseIndexError(int32_t i) const;
    [[noreturn]] static void RaiseReadOnly();
    // Inline, as every field access and post asks it.
    void EnsureRow()
    {
        if (!loaded_ && !appending_)
            ReadRow();
    }
    void ReadRow();
    void ParseRow(const uint8_t* row, int32_t length, int64_t rowOffset);
    [[noreturn]] void RaiseReadError() const;
    void ClearBuffers();
    void NullAllFields();
    Entry IndexEntry(int32_t row);
    void LoadBlob(int32_t i);
    void EvaluateField(int32_t i);
    void StoreFieldValue(int32_t i, const Variant& value, bool markModified);
    void MarkModified() // a stored value changed the edit buffers
    {
        modified_ = true;
        if (!computed_.empty())
            ForgetComputedValues();
    }
    void ForgetComputedValues();
    void SetNull(int32_t i);
    Variant ImageToVariant(int32_t i);
    char* PutNullMap(char* out) const;
    void AppendNullMap(std::string& out) const;
    size_t FieldImageRoom(int32_t i);
    char* PutFieldImage(int32_t i, char* out) const;
    void AppendFieldImage(int32_t i, std::string& out);
    void WriteRowAndIndex(const char* image, size_t size);
    char* PutRowImage(char* out) const; // the edit buffers' row image at out, within its room
    bool PostFromTemplate();
    void MarkTemplateStale(int32_t i); // inline, in orvRecordsetInternal.h
    void AddStaleField(int32_t i);
    void KeepRowTemplate(const char* image, size_t size);
    void AddIndexEntry(int64_t end);
    void ReplaceDefinitions(std::unique_ptr<TORVSymbolDefs> defs);
    void ReadHead(Stream& stream, bool checkVersion);
    void ReadBlock(Stream& source, Stream& target, int32_t base, int32_t span);
    std::unique_ptr<Stream> ReadWindow(Stream& stream);
    std::unique_ptr<Stream> OpenHandedOffFile(Stream& stream, bool buffered);
    void CheckHandOff(StreamTrust trust) const;
    void DropBlobReferences();

    // IorvBlobSource
    bool BlobFieldIsNull(int32_t field) override { return GetFieldIsNull(field); }
    std::string_view BlobEditBuffer(int32_t field) override;
    Stream& BlobDataStream() override { return *data_; }
    void StoreBlobField(int32_t field, std::string_view bytes) override { SetFieldImage(field, bytes); }
    std::string BlobFieldName(int32_t field) override { return FieldDef(field).name; }

    std::recursive_mutex lock_;
    std::unique_ptr<TORVSymbolDefs> defs_;
    std::unique_ptr<TORVSymbolDefs> extraDefs_;
    std::vector<Field> fields_;
    std::vector<int32_t> stored_;   // fields with an image in the row, ascending
    std::vector<int32_t> computed_; // fields evaluated per row
    // Names found lately, searched from the one after the last hit: callers name the same few
    // fields in turn, row after row. Valid for the definitions they were found in.
    struct NameHit {
        std::string name;
        int32_t index;
    };
    mutable std::vector<NameHit> nameHits_;
    mutable const TORVSymbolDefs* nameHitsFor_ = nullptr;
    mutable size_t lastNameHit_ = 0;
    TBits nulls_;
    std::string interfaceName_;
    // The file the set attached itself to, when it opened one. Declared before the streams that
    // read from it, so that it is freed after them, also when a constructor raises.
    std::unique_ptr<Stream> ownedSource_;
    std::unique_ptr<Stream> data_;
    std::unique_ptr<Stream> index_;
    std::unique_ptr<Stream> savedData_;
    std::unique_ptr<Stream> savedIndex_;
    std::unique_ptr<TORVSymbolDefs> savedDefs_;
    TorvTagBag tags_;
    std::string work_;      // reused value image
    std::string image_;     // reused row image
    std::vector<char> row_; // a posted row's image, reused
    // The image of the row Post built last, when every stored field is a text: rows posted one
    // after another mostly differ in a few fields, so the next one starts as a copy of it.
    std::string rowTemplate_;
    std::vector<uint32_t> templateNulls_; // the null map it was built with
    std::vector<int32_t> staleFields_;    // fields whose buffer changed since, each once
    bool templateValid_ = false;
    bool textRows_ = false; // every stored field is a text (SizedText)
    MemoryWindow dataMemory_;
    MemoryWindow indexMemory_;
    Stream* dataWriter_ = nullptr;         // where appended rows go: data_, or the memory behind it
    Stream* indexWriter_ = nullptr;        // the same for index entries
    MemoryStream* dataInPlace_ = nullptr;  // dataWriter_ when it is a plain memory stream: rows built in it
    MemoryStream* indexInPlace_ = nullptr; // the same for index entries
    std::vector<uint8_t> rowBytes_;        // a row read from a stream that is not in memory
    Entry entry_;                          // the current row's, as last read
    int32_t current_ = -1;
    int32_t recordCount_ = 0;
    int64_t appendPosition_ = 0;
    uint8_t selector_ = 0;
    uint8_t streamFlags_ = 0;
    uint8_t errorCode_ = 0;
    std::string errorText_;
    std::string auxText_;
    bool changed_ = false;
    bool modified_ = false;
    bool loaded_ = false;
    bool appending_ = false;
    bool readOnly_ = false;
    bool eagerBlobs_ = false;
    bool async_ = false;
};

} // namespace orv
