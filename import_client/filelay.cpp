/*
 * Reads a fixed-width data file described by a text layout and reports each field to OnEvent.
 * LoadLayout turns the layout's first line into settings (terminator, date format, decimal
 * separator, boolean texts) and each later line into a record type with its items. ReadData then
 * walks the types in layout order, with ReadGroup reading the lines of each type or numbered group
 * through one DataWindow. ReadLine cuts each line into items and converts B, D and N fields into
 * text held in scratch_, which stays valid only until the next conversion. The handler answers
 * through its stop value: 1 at a group start or record end stops the group, and nonzero on a field
 * fails the line.
 */
#include "import_client/filelay.h"

#include "holm/server/common/runtime/orvClock.h"
#include "import_client/ImportTexts.h"
#include "import_client/dmParser.h"

#include <algorithm>

namespace orv {

namespace {

// 1 << 20 bytes: a longer layout is refused before it is read.
constexpr int64_t kMaxLayoutFileSize = 1 << 20;

// Error prefix for data errors: the line is counted within the current group, the column is
// 1-based within that line.
std::string LinePrefix(int64_t line, int64_t column)
{
    return texts::LineErrorPrefix + IntToStr(line) + texts::ColumnPrefix + IntToStr(column) + ":\r\n";
}

// A layout number, held to 0..max so that a bad layout can neither seek before a line nor
// allocate without bound. column: where the value stands in the layout line.
int32_t Bounded(std::string_view text, int32_t line, int32_t column, int32_t max = kLayoutMaxSize)
{
    const int32_t value = StrToInt(text);
    if (value < 0 || value > max)
        throw EFileLayError(texts::LayoutErrorPrefix + IntToStr(line) + texts::ColumnPrefix + IntToStr(column) +
                            texts::OutOfBoundsPrefix + IntToStr(max) + "): " + IntToStr(value));
    return value;
}

int32_t Bounded(const TcmdGroup& group, std::string_view name, int32_t line, int32_t max = kLayoutMaxSize)
{
    const std::string& text = group.Value(name);
    // With an empty name, Value took the group's single item, which is item 0, so its column is
    // read there.
    const int32_t at = name.empty() ? 0 : group.IndexOf(name);
    return Bounded(text, line, group.Item(at).Column, max);
}

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t from = 0;
    // Blank lines stay as empty entries so that layout line numbers hold, while a final "\n" adds
    // no empty line: "a\r\nb\n" gives a and b.
    while (from < text.size()) {
        size_t to = text.find('\n', from);
        if (to == std::string_view::npos)
            to = text.size();
        std::string_view line = text.substr(from, to - from);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        from = to + 1;
    }
    return lines;
}

// Digits only; longer runs saturate (they never make a valid date part).
bool ParseDigits(std::string_view s, int32_t& value)
{
    if (s.empty())
        return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            // A non-digit zeroes the value, so a part made of blanks counts as zero in
            // ConvertDate's all-zero test.
            value = 0;
            return false;
        }
        // Saturating keeps value * 10 from overflowing int32 on a long run of digits.
        value = std::min(value * 10 + (c - '0'), 99999999);
    }
    return true;
}

} // namespace

// --- Layout ---------------------------------------------------------------------------------

const TFileLayRecordType& TFileLay::CurrentType() const
{
    // With no types, or current_ past them, callers get an empty type instead of an out-of-range
    // read.
    static const TFileLayRecordType kNone;
    return current_ < types_.size() ? types_[current_] : kNone;
}

void TFileLay::LoadLayout(std::string_view text)
{
    // Every setting is reset first, so a second load starts from the defaults and not from the
    // previous layout.
    stop_ = false;
    dateFormat_.clear();
    decimalSeparator_.clear();
    falseText_.clear();
    trueText_.clear();
    lineTerminator_.clear();
    csv_.clear();
    types_.clear();
    current_ = 0;
    trailerReserve_ = 0;

    const std::vector<std::string_view> lines = SplitLines(text);
    TcmdListParser parser;
    TFileLayRecordType type; // POSITION, SIZE and CLASS carry over from line to line
    for (size_t n = 0; n < lines.size(); ++n) {
        parser.Parse(lines[n]);
        if (n == 0) {
            ReadSettings(parser);
            continue;
        }
        type.LINEID.clear();
        type.LINESIZE = 0;
        type.GROUP = -1;
        type.items.clear();
        const bool namesALine = ReadRecordType(parser, static_cast<int32_t>(n + 1), type);
        // Every line after the first becomes a type, a blank one too, so type indexes follow
        // layout order. For the reserve, CLASS=2;LINESIZE=240 with CRLF adds 242 bytes;
        // lineTerminator_ is already known because the settings line came first.
        types_.push_back(type);
        // A trailer holds its bytes even when it lists no fields (its line is then read by no
        // group); a blank layout line, which only carries CLASS over, describes no line.
        if (type.CLASS == 2 && namesALine)
            trailerReserve_ += type.LINESIZE + static_cast<int64_t>(lineTerminator_.size());
    }
}

void TFileLay::ReadSettings(const TcmdListParser& parser)
{
    // Groups with other names are ignored. Value("") works because each setting is written
    // NAME=value, a one-item group; a group with more items fails with Parameter not found.
    for (int32_t g = 0; g < parser.GroupCount(); ++g) {
        const TcmdGroup& group = parser.Group(g);
        if (group.NameIs("CSV")) {
            csv_ = group.Value("");
        } else if (group.NameIs("DATEFORMAT")) {
            dateFormat_ = group.Value("");
        } else if (group.NameIs("DECIMALSEPARATOR")) {
            decimalSeparator_ = group.Value("");
        } else if (group.NameIs("LINETERMINATOR")) {
            // Case is ignored: crlf and CRLF both give "\r\n".
            const std::string value = UpperCase(group.Value(""));
            if (value == "CR")
                lineTerminator_ = "\r";
            else if (value == "LF")
                lineTerminator_ = "\n";
            else if (value == "CRLF")
                lineTerminator_ = "\r\n";
            else if (value == "LFCR")
                lineTerminator_ = "\n\r";
            else
                throw EFileLayError(texts::UnsupportedTerminator);
        } else if (group.NameIs("BOOLFORMAT")) {
            const std::string& value = group.Value("");
            // Split at the first bar: "S|N" gives true text S and false text N.
            const size_t bar = value.find('|');
            if (bar == std::string::npos)
                throw EFileLayError(texts::BadBoolFormat);
            trueText_ = value.substr(0, bar);
            falseText_ = value.substr(bar + 1);
        }
    }
}

bool TFileLay::ReadRecordType(const TcmdListParser& parser, int32_t line, TFileLayRecordType& type)
{
    bool namesALine = false;
    for (int32_t g = 0; g < parser.GroupCount(); ++g) {
        const TcmdGroup& group = parser.Group(g);
        if (group.NameIs("FIELD")) {
            TFileLayItem item;
            item.name = group.Value("FIELD");
            // SIZE may carry decimals after a dot: SIZE=10.2 gives 10 bytes with 2 decimals, the
            // decimals bounded by the size, and both errors point at the SIZE item's column.
            const std::string& size = group.Value("SIZE");
            const size_t dot = size.find('.');
            const int32_t column = group.Item(group.IndexOf("SIZE")).Column;
            item.SIZE = Bounded(size.substr(0, std::min(dot, size.size())), line, column);
            if (dot != std::string::npos)
                item.decimals = Bounded(size.substr(dot + 1), line, column, item.SIZE);
            const std::string& format = group.Value("FORMAT");
            // FORMAT is one character; letters other than B, D and N pass the bytes through
            // unchanged.
            if (format.size() != 1)
                throw EFileLayError(texts::UnknownFormat);
            item.FORMAT = format[0];
            item.OBSERV = group.ValueDef("OBSERV", "");
            item.isField = true;
            type.items.push_back(std::move(item));
        } else if (group.NameIs("TEXT")) {
            TFileLayItem item;
            const std::string& text = group.Value("TEXT");
            // A TEXT item is filler that fires no event; without SIZE it is as long as its text,
            // capped at kLayoutMaxSize.
            item.SIZE = group.IndexOf("SIZE") < 0 ? static_cast<int32_t>(std::min<size_t>(text.size(), kLayoutMaxSize))
                                                  : Bounded(group, "SIZE", line);
            // "#code" repeats one byte SIZE times: TEXT=#32;SIZE=5 gives five bytes of code 32,
            // while TEXT=#32 alone takes the text's length and gives three.
            if (!text.empty() && text[0] == '#') {
                const int32_t code = Bounded(text.substr(1), line, group.Item(group.IndexOf("TEXT")).Column, 255);
                item.name.assign(static_cast<size_t>(item.SIZE), static_cast<char>(code));
            } else {
                item.name = text;
            }
            type.items.push_back(std::move(item));
        } else if (group.NameIs("LINEID")) {
            namesALine = true;
            type.LINEID = group.Value("LINEID");
            // The identifier's width defaults to its length; POSITION gives its offset in the
            // line, where ReadGroup and FindType compare those bytes.
            type.SIZE = group.IndexOf("SIZE") < 0
                            ? static_cast<int32_t>(std::min<size_t>(type.LINEID.size(), kLayoutMaxSize))
                            : Bounded(group, "SIZE", line);
        } else if (group.NameIs("POSITION")) {
            type.POSITION = Bounded(group, "", line);
        } else if (group.NameIs("CLASS")) {
            type.CLASS = static_cast<uint8_t>(Bounded(group, "", line, 255));
        } else if (group.NameIs("LINESIZE")) {
            namesALine = true;
            type.LINESIZE = Bounded(group, "", line);
        } else if (group.NameIs("GROUP")) {
            // GROUP is not bounded: a non-number leaves -1, a type read on its own.
            type.GROUP = StrToIntDef(group.Value(""), -1);
        }
    }
    return namesALine;
}

void RaiseLayoutReadError(const std::string& layoutFileName, const std::string& reason)
{
    throw EFileLayError(texts::LayoutReadErrorPrefix + layoutFileName + "\": " + reason);
}

// --- Data -----------------------------------------------------------------------------------

// The data from the stream's position to its end, served through one window so that reading a
// field and peeking at the next line's identifier cost no stream calls. Views stay valid until
// the next call.
class TFileReader::DataWindow {
public:
    DataWindow(Stream& stream, std::string_view terminator) : stream_(stream)
    {
        // The data starts at the stream's current position; a position past the reported size
        // gives an empty window.
        pos_ = stream.Position();
        end_ = size_ = std::max(pos_, stream.Size());
        // This runs before any read, so end_ already excludes the noise when ReadGroup computes
        // its limit.
        DropTrailingNoise(terminator);
    }

    int64_t Pos() const { return pos_; }
    int64_t End() const { return end_; }
    // Where the stream is left: after what was read, or at its end once the data was read whole.
    int64_t FinalPosition() const { return pos_ >= end_ ? size_ : pos_; }

    // The view may be shorter than count at the end of the data, and pos_ moves only by what was
    // returned.
    std::string_view Read(int64_t count)
    {
        std::string_view bytes = View(pos_, count);
        pos_ += static_cast<int64_t>(bytes.size());
        return bytes;
    }
    std::string_view Peek(int64_t offset, int64_t count) { return View(pos_ + offset, count); }

private:
    static constexpr int64_t kChunk = 1 << 16;

    // Bank files often end with an end-of-file mark (0x1A) or a blank line; neither is a line,
    // and counted as data they would move the trailer's bytes off the reserve.
    void DropTrailingNoise(std::string_view terminator)
    {
        // With CRLF, data ending "X\r\n\r\n\r\n\x1A" loses the mark, then two terminators, keeping
        // "X\r\n".
        while (end_ > pos_ && View(end_ - 1, 1) == "\x1A")
            --end_;
        const int64_t n = static_cast<int64_t>(terminator.size());
        while (n > 0 && end_ - pos_ >= 2 * n && View(end_ - n, n) == terminator && View(end_ - 2 * n, n) == terminator)
            end_ -= n;
    }

    std::string_view View(int64_t at, int64_t count)
    {
        // Inline: nearly every view lies whole in the window and before the end.
        if (count > 0 && at >= bufStart_ && at + count <= bufStart_ + bufLength_ && at + count <= end_)
            return {buffer_.data() + (at - bufStart_), static_cast<size_t>(count)};
        return ViewFilling(at, count);
    }

    [[gnu::noinline]] std::string_view ViewFilling(int64_t at,
                                                   int64_t count) // kept apart: View stays small enough to inline
    {
        // Nothing lies at or past end_, so reads there give empty views, which callers take as the
        // end of the data.
        if (at >= end_ || count <= 0)
            return {};
        count = std::min(count, end_ - at);
        if (at < bufStart_ || at + count > bufStart_ + bufLength_)
            Fill(at, count);
        // Clamped again because Fill may have found less data than end_ promised.
        count = std::min(count, bufStart_ + bufLength_ - at);
        return {buffer_.data() + (at - bufStart_), static_cast<size_t>(std::max<int64_t>(count, 0))};
    }

    // Loads the window from at, or from the read position when at lies just ahead of it (a peek
    // at the next line), so that the line being read stays in the window too.
    void Fill(int64_t at, int64_t count)
    {
        // With pos_ at 1000 and a peek at 1240 for 10 bytes, the load starts at 1000, since 250
        // bytes fit in 4 * kChunk; a view farther ahead loads from at.
        const int64_t from = at >= pos_ && at + count - pos_ <= 4 * kChunk ? pos_ : at;
        // The buffer only grows, to at least kChunk or to the whole span asked for.
        const int64_t capacity = std::max(kChunk, at + count - from);
        if (static_cast<int64_t>(buffer_.size()) < capacity)
            buffer_.resize(static_cast<size_t>(capacity));
        // Each fill seeks, so the stream's position belongs to the window until ReadData seeks it
        // to FinalPosition at the end.
        stream_.Seek(from, SeekOrigin::Beginning);
        bufStart_ = from;
        bufLength_ = 0;
        const int64_t want = std::min(capacity, end_ - from);
        while (bufLength_ < want) {
            const int32_t got = stream_.Read(buffer_.data() + bufLength_, static_cast<int32_t>(want - bufLength_));
            if (got <= 0) {
                end_ = from + bufLength_; // the stream ended before its size said
                break;
            }
            bufLength_ += got;
        }
    }

    Stream& stream_;
    std::vector<char> buffer_;
    int64_t bufStart_ = 0;
    int64_t bufLength_ = 0;
    int64_t pos_ = 0;
    int64_t end_ = 0;
    int64_t size_ = 0;
};

void TFileReader::Read(const std::string& layoutFileName, Stream& data)
{
    std::unique_ptr<FileStream> layout;
    try {
        // The layout is opened for reading with writers shut out; an open failure becomes a layout
        // read error naming the file.
        layout = std::make_unique<FileStream>(layoutFileName, fmOpenRead | fmShareDenyWrite);
    } catch (const Exception& e) {
        RaiseLayoutReadError(layoutFileName, e.Message());
    }
    Read(layoutFileName, *layout, data);
}

void TFileReader::Read(const std::string& layoutFileName, Stream& layout, Stream& data)
{
    layoutFileName_ = layoutFileName;
    // The size counts from the layout stream's current position; 1048577 bytes left is already
    // refused.
    const int64_t size = layout.Size() - layout.Position();
    if (size > kMaxLayoutFileSize)
        RaiseLayoutReadError(layoutFileName, texts::LayoutTooLarge);
    std::string text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    size_t got = 0;
    try {
        // n starts at 1 only to enter the loop; a read of zero or less ends it, and text is then
        // cut to the bytes got.
        for (int32_t n = 1; got < text.size() && n > 0; got += static_cast<size_t>(n))
            n = std::max(layout.Read(text.data() + got, static_cast<int32_t>(text.size() - got)), 0);
    } catch (const Exception& e) {
        RaiseLayoutReadError(layoutFileName, e.Message());
    }
    text.resize(got);
    // The layout comes first because ReadData needs its types, terminator and trailer reserve.
    LoadLayout(text);
    ReadData(data);
}

void TFileReader::ReadData(Stream& data)
{
    // Each type's line width without terminator is summed once here, so ReadLine can peek a whole
    // line: items of 3, 8 and 229 bytes give 240.
    lineBytes_.clear();
    for (const TFileLayRecordType& type : types_) {
        int64_t bytes = 0;
        for (const TFileLayItem& item : type.items)
            bytes += item.SIZE;
        lineBytes_.push_back(bytes);
    }
    DataWindow window(data, lineTerminator_);
    stop_ = false;
    size_t i = 0;
    while (i < types_.size()) {
        current_ = i;
        // A group of -1 is read alone; a number joins the following types with the same number
        // into one ReadGroup.
        const int32_t group = types_[i].GROUP;
        ReadGroup(window, i);
        // The types of a numbered group were read inside it.
        ++i;
        while (group != -1 && i < types_.size() && types_[i].GROUP == group)
            ++i;
    }
    // The stream is left after the last line read, or at its very end, trailing noise included,
    // once all the data was read.
    data.Seek(window.FinalPosition(), SeekOrigin::Beginning);
}

void TFileReader::ReadGroup(DataWindow& data, size_t start)
{
    const TFileLayRecordType& first = types_[start];
    // A type with no items, such as a blank layout line, reads nothing and fires no event.
    if (first.items.empty())
        return;
    const int32_t group = first.GROUP;
    // With 10000 bytes of data and a reserve of 242, groups other than CLASS 2 stop at 9758,
    // leaving the trailer's bytes to the CLASS 2 group.
    const int64_t limit = data.End() - (first.CLASS == 2 ? 0 : trailerReserve_);
    int64_t line = 1;
    // A handler answering 1 to the group start skips the whole group.
    stop_ = Fire(flGroupStart, first.LINEID) == 1;

    size_t i = start;
    while (!stop_ && data.Pos() < limit) {
        // One record: one line, or consecutive lines of consecutive types of a numbered group.
        size_t prev = i;
        size_t last = i;
        bool ended = false;
        bool sequential = false;
        for (;;) {
            // Moving to another type inside one record asks the handler first; a nonzero answer
            // ends the record before that line.
            if (i != prev && Fire(flNextType, types_[i].LINEID) != 0)
                break;
            prev = last = current_ = i;
            ended = false;
            const TFileLayRecordType& type = types_[i];
            const int64_t before = data.Pos();
            ReadLine(data, i, line++);
            // A line that consumes nothing, such as zero-size items with no terminator, would loop
            // forever, so it is an error instead.
            if (data.Pos() == before)
                throw EFileLayError(LinePrefix(line - 1, 1) + texts::RecordTypePrefix + type.LINEID +
                                    texts::RecordTypeReadsNothing);
            // A type counts as non-sequential when it has an identifier to check, is the only
            // type, or is CLASS 1; a sequential type's line is followed, in the same record, by a
            // line of the next type.
            sequential = !(type.SIZE > 0 || types_.size() == 1 || type.CLASS == 1);
            if (!sequential) {
                // Reaching the end leaves the record to the closing report below, so the last
                // line ends once.
                if (data.Pos() >= limit) {
                    stop_ = true;
                    break;
                }
                if (type.SIZE > 0) {
                    // The next line's identifier, at its POSITION, picks the type read next; when
                    // it is not this type's, FindType searches every type in layout order.
                    if (!SameBytes(data.Peek(type.POSITION, type.SIZE), type.LINEID))
                        i = FindType(data);
                    RecordEnd(type);
                    ended = true;
                }
            } else if (++i >= types_.size()) {
                break;
            }
            // A record ends where the next type belongs to another group, and an ungrouped type
            // without identifier ends its record after each line.
            if (types_[i].GROUP != group || (group == -1 && type.SIZE == 0))
                break;
        }
        if (!ended) {
            // The record-end event sees, through CurrentType, the type of the record's last line.
            current_ = last;
            RecordEnd(types_[last]);
        }
        // A multi-line record that ran past its group starts again at the group's first type.
        if (sequential && (i >= types_.size() || types_[i].GROUP != group))
            i = start;
    }
}

size_t TFileReader::FindType(DataWindow& data) const
{
    std::string_view text;
    for (size_t k = 0; k < types_.size(); ++k) {
        text = data.Peek(types_[k].POSITION, types_[k].SIZE);
        if (SameBytes(text, types_[k].LINEID))
            return k;
    }
    // The message carries the bytes peeked for the last type tried.
    throw EFileLayError(texts::DetailPrefix + std::string(text) + texts::DetailNotFound);
}

void TFileReader::ReadLine(DataWindow& data, size_t typeIndex, int64_t line)
{
    const TFileLayRecordType& type = types_[typeIndex];
    const int64_t terminator = static_cast<int64_t>(lineTerminator_.size());
    // Mostly the whole line lies in the window: its items are cut from one view of it.
    const int64_t bytes = lineBytes_[typeIndex];
    // Peek returns fewer bytes when the data ends inside the line, which sends the read to the
    // item-by-item path below.
    const std::string_view whole = data.Peek(0, bytes);
    if (static_cast<int64_t>(whole.size()) == bytes) {
        const char* at = whole.data();
        const size_t count = type.items.size();
        for (size_t k = 0; k < count; ++k) {
            const TFileLayItem& item = type.items[k];
            if (item.isField) {
                try {
                    // Fields are views into the window and converted values live in scratch_; both
                    // are replaced by later reads, so a handler must copy what it keeps.
                    std::string_view value(at, static_cast<size_t>(item.SIZE));
                    if (item.FORMAT == 'B' || item.FORMAT == 'D' || item.FORMAT == 'N') // else the bytes as they are
                        value = Convert(item, k, value);
                    if (Fire(flFieldValue, type.LINEID, item.name, value) != 0)
                        throw EFileLayError(texts::DataError);
                } catch (const Exception& e) {
                    RaiseAtItem(type, k, line, e);
                }
            }
            at += item.SIZE;
        }
        // The terminator's bytes are consumed by length along with the items.
        data.Read(bytes + terminator);
        return;
    }
    // The end of the data cuts the line: item by item, as far as they go.
    for (size_t k = 0; k < type.items.size(); ++k) {
        const TFileLayItem& item = type.items[k];
        try {
            // Read may return fewer bytes near the end; a short filler is accepted.
            const std::string_view value = data.Read(item.SIZE);
            // A last line often loses its trailing filler; only a cut field loses data.
            if (item.isField && static_cast<int32_t>(value.size()) < item.SIZE)
                throw EFileLayError(texts::UnexpectedEndOfFile);
            if (item.isField && Fire(flFieldValue, type.LINEID, item.name, Convert(item, k, value)) != 0)
                throw EFileLayError(texts::DataError);
        } catch (const Exception& e) {
            RaiseAtItem(type, k, line, e);
        }
    }
    // The terminator is read only as far as the data goes.
    data.Read(terminator);
}

// A failure of item k of a line, its message prefixed by where the item stands.
void TFileReader::RaiseAtItem(const TFileLayRecordType& type, size_t item, int64_t line, const Exception& e)
{
    // With items of 3 and 8 bytes before item 2, that item stands at column 12.
    int64_t column = 1;
    for (size_t k = 0; k < item; ++k)
        column += type.items[k].SIZE;
    throw EFileLayError(LinePrefix(line, column) + e.Message());
}

void TFileReader::RecordEnd(const TFileLayRecordType& type)
{
    // CLASS 0 and CLASS 2 records end their group after one record and fire no record-end event.
    if (type.CLASS == 0 || type.CLASS == 2) {
        stop_ = true;
        return;
    }
    // Once the group is stopping, the last record end fires without a line identifier; otherwise
    // an answer of 1 stops the group.
    const uint8_t stop = stop_ ? Fire(flLastRecordEnd, "") : Fire(flRecordEnd, type.LINEID);
    stop_ = stop == 1;
}

uint8_t TFileReader::Fire(uint8_t event, std::string_view lineId, std::string_view fieldName, std::string_view value)
{
    uint8_t stop = 0;
    // Without a handler every answer is 0, so reading goes on to the end of the data.
    if (OnEvent)
        OnEvent(*this, event, Extra, lineId, fieldName, value, stop);
    return stop;
}

// --- Conversions ----------------------------------------------------------------------------

std::string_view TFileReader::Convert(const TFileLayItem& item, size_t index, std::string_view bytes)
{
    switch (item.FORMAT) {
    // Only the false text of BOOLFORMAT reads as "0"; any other bytes read as "1".
    case 'B': return SameBytes(bytes, falseText_) ? "0" : "1";
    case 'D': return ConvertDate(index, bytes);
    case 'N': return ConvertNumber(item, bytes);
    default: return bytes;
    }
}

std::string_view TFileReader::ConvertNumber(const TFileLayItem& item, std::string_view bytes)
{
    // Blanks first: a blank field is zero, not a lone separator.
    if (bytes.find_first_not_of(' ') == std::string_view::npos)
        return "0";
    scratch_.assign(bytes);
    if (item.decimals > 0) {
        // The separator placed is the default format settings' one, whatever the file used.
        const char separator = DefaultFormatSettings().DecimalSeparator;
        if (!decimalSeparator_.empty()) {
            const size_t at = scratch_.find(decimalSeparator_);
            if (at != std::string::npos)
                scratch_.replace(at, decimalSeparator_.size(), 1, separator);
        } else {
            // Without a separator setting, the last decimals digits are the fraction: "0001234"
            // with 2 decimals becomes "00012", the separator, then "34"; decimals never exceeds
            // the field's size.
            scratch_.insert(scratch_.size() - static_cast<size_t>(item.decimals), 1, separator);
        }
    }
    scratch_ = Trim(scratch_);
    return scratch_;
}

std::string_view TFileReader::ConvertDate(size_t index, std::string_view bytes)
{
    const std::string format = UpperCase(dateFormat_);
    std::string parts[3]; // day, month, year
    // Format characters index the bytes by position, separators included: DD-MM-YYYY reads the day
    // from bytes 0-1, the month from 3-4 and the year from 6-9, whatever bytes 2 and 5 hold.
    for (size_t p = 0; p < format.size(); ++p) {
        const char c = format[p];
        if (c == '-' || c == '/')
            continue;
        const int part = c == 'D' ? 0 : c == 'M' ? 1 : c == 'Y' ? 2 : -1;
        if (part < 0)
            throw EFileLayError(texts::UnknownDateFormatPrefix + dateFormat_ + ")");
        if (p >= bytes.size())
            throw EFileLayError(texts::InconsistentDate);
        parts[part] += bytes[p];
    }
    int32_t value[3] = {0, 0, 0};
    bool number[3];
    for (int k = 0; k < 3; ++k)
        number[k] = ParseDigits(parts[k], value[k]);
    // A date whose parts are all zero or not digits, such as a blank field, gives the empty text.
    if (value[0] == 0 && value[1] == 0 && value[2] == 0) {
        scratch_.clear();
        return scratch_;
    }
    DateTime date = 0;
    int32_t year = value[2];
    // A year written with fewer than four digits takes the thousands of the clock's current year.
    if (parts[2].size() < 4) {
        int y, m, d;
        DecodeDate(CurrentClock().Now(), y, m, d);
        year += y / 1000 * 1000;
    }
    // A part that is not all digits, or numbers that make no date, fail with the bytes and the
    // item's index.
    if (!number[0] || !number[1] || !number[2] || !TryEncodeDate(year, value[1], value[0], date))
        throw EFileLayError(texts::DateEncodingPrefix + std::string(bytes) + texts::DateFieldIndex +
                            IntToStr(static_cast<int64_t>(index)));
    scratch_ = DateToStr(date);
    return scratch_;
}

} // namespace orv
