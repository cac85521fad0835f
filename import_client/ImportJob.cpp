#include "import_client/ImportJob.h"

#include "holm/server/common/runtime/orvClock.h"
#include "holm/server/common/dictionary/orvDictPlatform.h"
#include "holm/server/common/recordset/orvRecordset.h"
#include "holm/server/common/runtime/orvSysUtils.h"
#include "import_client/ImportTexts.h"
#include "import_client/filelay.h"

#include <algorithm>
#include <iterator>

namespace orv {

const char kImportInterfaceName[] = "RALVENTO.TXT_BANCO.TXT_BANCO";
const char kImportCommandName[] = "RALVENTO.PROCESSAMENTOS.FIXUPDATES";

namespace {

// Thrown from the reader's callback when the window asked to stop; not an orv::Exception, so the
// reader passes it on without a line prefix.
struct ImportStopped {};

class RecordsetRows final : public IImportRows {
public:
    RecordsetRows() { set_.SetInterfaceName(kImportInterfaceName); }

    void Append() override { set_.Append(); }
    void SetField(std::string_view name, std::string_view value) override
    {
        const Target& target = FindTarget(name);
        if (target.textImage)
            set_.SetFieldImage(target.index, value);
        else
            set_.SetFieldByIndex(target.index, Variant(value));
    }
    void Post() override { set_.Post(); }
    void CancelAppend() override { set_.CancelAppend(); }
    int32_t RecordCount() override { return set_.RecordCount(); }
    int32_t RecNo() override { return set_.RecNo(); }
    void First() override { set_.First(); }
    bool Eof() override { return set_.Eof(); }
    void Next() override { set_.Next(); }
    std::string GetField(std::string_view name) override { return VarToStr(set_.GetFieldByName(name)); }

private:
    struct Target {
        std::string name;
        int32_t index;
        bool textImage;                        // a text field: the value's bytes are its image
        size_t next = static_cast<size_t>(-1); // the target named right after this one, last time
    };

    // The layout names the same few fields on every line, in the same order: their indexes are
    // looked up once, and the field that followed the last one found the time before is tried
    // first. An unknown name goes to the record set, which raises its message.
    const Target& FindTarget(std::string_view name)
    {
        if (guess_ < targets_.size() && SameBytes(targets_[guess_].name, name)) {
            const Target& target = targets_[last_ = guess_];
            guess_ = target.next;
            return target;
        }
        return FindTargetByName(name);
    }

    [[gnu::noinline]] const Target& FindTargetByName(std::string_view name)
    {
        size_t at = 0;
        while (at < targets_.size() && !SameBytes(targets_[at].name, name))
            ++at;
        if (at == targets_.size()) {
            const int32_t index = set_.FieldIndex(name);
            if (index < 0)
                set_.SetFieldByName(name, Variant());
            const TORVSymbolDef& def = set_.FieldDef(index);
            const bool textImage =
                ImageFormOf(def.type, def.size, SignedDecimals(def.decimals)) == ImageForm::SizedText;
            targets_.push_back({std::string(name), index, textImage});
        }
        if (last_ < targets_.size())
            targets_[last_].next = at;
        last_ = at;
        guess_ = targets_[at].next;
        return targets_[at];
    }

    TorvRecordset set_;
    std::vector<Target> targets_;
    size_t last_ = static_cast<size_t>(-1);  // the target found last
    size_t guess_ = static_cast<size_t>(-1); // the one expected next
};

} // namespace

std::unique_ptr<IImportRows> MakeRecordsetRows() { return std::make_unique<RecordsetRows>(); }

namespace {

// Appends n with the thousands separator (the text of FormatFloat("#,##0", n)) without a float's
// way round and without a heap allocation of its own: the import does this for every row.
void AppendCount(std::string& out, int64_t n)
{
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const char separator = DefaultFormatSettings().ThousandSeparator;
    char text[32]; // 20 digits, 6 separators and a sign, written from the right
    char* p = std::end(text);
    for (int digits = 0; digits == 0 || magnitude != 0; ++digits, magnitude /= 10) {
        if (digits > 0 && digits % 3 == 0 && separator)
            *--p = separator;
        *--p = static_cast<char>('0' + magnitude % 10);
    }
    if (n < 0)
        *--p = '-';
    out.append(p, static_cast<size_t>(std::end(text) - p));
}

} // namespace

std::string FormatCount(int64_t n)
{
    std::string out;
    AppendCount(out, n);
    return out;
}

std::string ReadingRowText(int32_t row)
{
    std::string out = texts::ReadingRow;
    AppendCount(out, row);
    return out;
}

std::string ProgramLayoutFileName()
{
#ifdef _WIN32
    return ProgramDir() + "\\HEADER.fla";
#else
    return ProgramDir() + "/HEADER.fla";
#endif
}

bool LocalFileSystem::FileExists(const std::string& name) { return SystemDictionaryPlatform().FileExists(name); }

std::unique_ptr<Stream> LocalFileSystem::OpenRead(const std::string& name)
{
    return SystemDictionaryPlatform().OpenFile(name);
}

ImportJob::ImportJob(IStatusSink& status, IMessagePump& pump, ICommandRunner& runner, IFileSystem& files,
                     ImportRowsFactory makeRows, std::string layoutFileName)
    : status_(status), pump_(pump), runner_(runner), files_(files), makeRows_(std::move(makeRows)),
      layoutFileName_(std::move(layoutFileName))
{
}

bool ImportJob::Run(std::string_view fileName)
{
    const std::string name = Trim(fileName);
    if (busy_ || name.empty() || !files_.FileExists(name))
        return false;
    busy_ = true;
    stopRequested_ = false;
    struct Idle {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{busy_};

    try {
        // Declared in the order they are made, so that they are freed in reverse also on failure.
        std::unique_ptr<IImportRows> rows = makeRows_();
        std::unique_ptr<Stream> data = files_.OpenRead(name);
        std::unique_ptr<Stream> layout;
        try {
            layout = files_.OpenRead(layoutFileName_);
        } catch (const Exception& e) {
            RaiseLayoutReadError(layoutFileName_, e.Message());
        }
        ReadRows(*layout, *data, *rows);
        layout.reset();
        data.reset();
        // The last group start leaves an append pending (trailer fields at most): it is no row.
        rows->CancelAppend();
        status_.SetStatus(texts::ImportDoneRowsPrefix + FormatCount(rows->RecordCount()) + texts::ImportDoneRowsSuffix);
        SendRows(*rows);
    } catch (const ImportStopped&) {
        return true;
    }
    status_.SetStatus(texts::ImportDone);
    return true;
}

void ImportJob::ReadRows(Stream& layout, Stream& data, IImportRows& rows)
{
    // The record set's own rows are called directly, without a virtual call per field.
    if (auto* own = dynamic_cast<RecordsetRows*>(&rows))
        ReadInto(layout, data, *own);
    else
        ReadInto(layout, data, rows);
}

template <class Rows> void ImportJob::ReadInto(Stream& layout, Stream& data, Rows& rows)
{
    lastPump_ = lastClock_ = CurrentClock().MonotonicMs();
    eventsSinceClock_ = 0;
    clockStride_ = kMinClockStride;
    TFileReader reader([&](TFileReader&, uint8_t event, int32_t, std::string_view, std::string_view field,
                           std::string_view value, uint8_t&) {
        switch (event) {
        case flGroupStart: rows.Append(); break;
        case flFieldValue: rows.SetField(field, value); break;
        case flRecordEnd:
            rows.Post();
            status_.ReadingRow(rows.RecNo());
            break;
        case flLastRecordEnd: rows.Post(); break;
        default: break;
        }
        Pump();
    });
    reader.Read(layoutFileName_, layout, data);
}

void ImportJob::PumpByTime()
{
    eventsSinceClock_ = 0;
    const int64_t now = CurrentClock().MonotonicMs();
    // A stride that passed within the same millisecond is doubled, one that took more than a
    // quarter of the interval halved: the clock is read about once a millisecond or less often.
    if (now == lastClock_)
        clockStride_ = std::min(clockStride_ * 2, kMaxClockStride);
    else if (now - lastClock_ > kPumpIntervalMs / 4)
        clockStride_ = std::max(clockStride_ / 2, kMinClockStride);
    lastClock_ = now;
    if (now - lastPump_ < kPumpIntervalMs)
        return;
    lastPump_ = now;
    pump_.ProcessMessages();
    if (stopRequested_)
        throw ImportStopped{};
}

void ImportJob::SendRows(IImportRows& rows)
{
    static const std::vector<std::string> names = {"COD_BANCO", "START_CEP", "END_CEP", "CLEAR"};
    rows.First();
    while (!rows.Eof()) {
        const int32_t index = rows.RecNo();
        std::vector<Variant> values = {rows.GetField("COD_BANCO"), rows.GetField("CEP_INI"), rows.GetField("CEP_FIM"),
                                       Variant(index == 0)};
        status_.SetStatus(texts::ApplyingRow + FormatCount(index));
        runner_.RunCommand(kImportCommandName, names, values);
        rows.Next();
    }
}

} // namespace orv
