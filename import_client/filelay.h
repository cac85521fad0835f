// Fixed-width text files read by a layout ("HEADER.fla"). The layout's first line holds the
// settings (DATEFORMAT, DECIMALSEPARATOR, LINETERMINATOR, BOOLFORMAT, CSV); every further line is
// one record type made of FIELD and TEXT items plus LINEID, POSITION, CLASS, LINESIZE and GROUP.
// The reader builds nothing: it reports group starts, converted field values and record ends to
// a callback, and the caller turns them into rows.
//
// Values in quotes where the command-list lexer would split them: BOOLFORMAT='S|N',
// DECIMALSEPARATOR=',' and DATEFORMAT='DD/MM/YYYY'. Any token between two items separates them,
// so A=1|B=2 reads as two items. The layout file may end with one newline; every line after the
// first, an empty one too, is a record type.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class TcmdListParser;

// Layout and data errors of the reader.
ORV_EXCEPTION_CLASS(EFileLayError, Exception);

// The layout file could not be read: its name and the reason.
[[noreturn]] void RaiseLayoutReadError(const std::string& layoutFileName, const std::string& reason);

// Events of TFileReader.
enum : uint8_t {
    flGroupStart = 0,    // before the first line of a group
    flRecordEnd = 2,     // end of a record
    flFieldValue = 4,    // one field's converted value
    flNextType = 6,      // before a line of another type of the same group
    flLastRecordEnd = 9, // end of a record while the stop flag is set (empty line id)
};

// Equality of two texts, short ones (field names, line identifiers) compared as two words each
// without a call into the C library: the import compares several of them on every line.
[[gnu::always_inline]] inline bool SameBytes(std::string_view a, std::string_view b)
{
    const size_t n = a.size();
    if (n != b.size())
        return false;
    const auto ends = [&](auto word) {
        decltype(word) a0, a1, b0, b1;
        std::memcpy(&a0, a.data(), sizeof word);
        std::memcpy(&a1, a.data() + n - sizeof word, sizeof word);
        std::memcpy(&b0, b.data(), sizeof word);
        std::memcpy(&b1, b.data() + n - sizeof word, sizeof word);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    };
    if (n > 16)
        return a == b;
    if (n >= 8)
        return ends(uint64_t());
    if (n >= 4)
        return ends(uint32_t());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Layout numbers (positions, sizes, line sizes) are taken from 0 to this.
constexpr int32_t kLayoutMaxSize = 65536;

struct TFileLayItem {
    std::string name; // field name (FIELD) or literal (TEXT)
    std::string OBSERV;
    int32_t SIZE = 0;
    int32_t decimals = 0;
    char FORMAT = 0;
    bool isField = false;
};

struct TFileLayRecordType {
    std::string LINEID;
    int32_t POSITION = 0;
    int32_t SIZE = 0;
    int32_t LINESIZE = 0;
    int32_t GROUP = -1;
    std::vector<TFileLayItem> items;
    uint8_t CLASS = 0; // 0 header, 2 trailer, anything else detail
};

class TFileLay {
public:
    virtual ~TFileLay() = default;

    // Reads a layout from its text (CR LF or LF lines).
    void LoadLayout(std::string_view text);

    const std::string& DateFormat() const { return dateFormat_; }
    const std::string& DecimalSeparator() const { return decimalSeparator_; }
    const std::string& FalseText() const { return falseText_; }
    const std::string& TrueText() const { return trueText_; }
    const std::string& LineTerminator() const { return lineTerminator_; }
    const std::string& Csv() const { return csv_; }
    const std::string& LayoutFileName() const { return layoutFileName_; }
    const std::vector<TFileLayRecordType>& RecordTypes() const { return types_; }
    // Bytes at the end of the data that belong to trailer lines.
    int64_t TrailerReserve() const { return trailerReserve_; }
    // The type being read (the first one before reading).
    const TFileLayRecordType& CurrentType() const;
    bool Stopped() const { return stop_; }

protected:
    bool stop_ = false;
    std::string dateFormat_;
    std::string decimalSeparator_;
    std::string falseText_;
    std::string trueText_;
    std::string lineTerminator_;
    std::string csv_;
    size_t current_ = 0;
    std::string layoutFileName_;
    std::vector<TFileLayRecordType> types_;
    int64_t trailerReserve_ = 0;

private:
    void ReadSettings(const TcmdListParser& parser);
    // True when the line gives a LINEID or a LINESIZE, i.e. describes a line of the data.
    bool ReadRecordType(const TcmdListParser& parser, int32_t line, TFileLayRecordType& type);
};

class TFileReader : public TFileLay {
public:
    // (reader, event, Extra, line id, field name, value, Stop): Stop is 0 on entry; 1 asks to stop.
    using EventProc = std::function<void(TFileReader& reader, uint8_t event, int32_t extra, std::string_view lineId,
                                         std::string_view fieldName, std::string_view value, uint8_t& stop)>;

    explicit TFileReader(EventProc onEvent = {}) : OnEvent(std::move(onEvent)) {}

    // Reads the layout file, then data from its position to its end. The data stream is not owned.
    void Read(const std::string& layoutFileName, Stream& data);
    // The same with the layout file already open.
    void Read(const std::string& layoutFileName, Stream& layout, Stream& data);
    // Reads data by the layout loaded before.
    void ReadData(Stream& data);

    EventProc OnEvent;
    int32_t Extra = 0;

private:
    class DataWindow;
    void ReadGroup(DataWindow& data, size_t start);
    void ReadLine(DataWindow& data, size_t typeIndex, int64_t line);
    [[noreturn]] void RaiseAtItem(const TFileLayRecordType& type, size_t item, int64_t line, const Exception& e);
    size_t FindType(DataWindow& data) const;
    void RecordEnd(const TFileLayRecordType& type);
    uint8_t Fire(uint8_t event, std::string_view lineId, std::string_view fieldName = {}, std::string_view value = {});
    std::string_view Convert(const TFileLayItem& item, size_t index, std::string_view bytes);
    std::string_view ConvertDate(size_t index, std::string_view bytes);
    std::string_view ConvertNumber(const TFileLayItem& item, std::string_view bytes);

    std::string scratch_;
    std::vector<int64_t> lineBytes_; // per record type: its items' bytes, the line without its terminator
};

} // namespace orv
