/*
 * Turns a text call stack into stack entries, one per line with exactly seven "|"-separated
 * fields. Each field is trimmed and text fields are cut to kMaxStackTextField. Numbers go through
 * ParseStackNumber and are clamped to the width of their target field. Only the first line of the
 * text can be the raising frame, and its address is what the parse returns.
 */
#include "crash_report/modules/ParseCallStackText.h"

#include "crash_report/base/TextHelpers.h"
#include "crash_report/modules/ScryerModulesList.h"

#include <limits>
#include <string>
#include <vector>

namespace scryer {

namespace {

constexpr size_t kFieldCount = 7;

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t from = 0;
    while (true) {
        size_t bar = line.find('|', from);
        if (bar == std::string_view::npos) {
            std::string_view last = line.substr(from);
            // "a|b|" gives two fields, not three. An empty line still gives one empty field
            // because `from` is 0.
            if (!(last.empty() && from > 0)) // no field after a trailing "|"
                fields.push_back(TrimmedView(last));
            return fields;
        }
        fields.push_back(TrimmedView(line.substr(from, bar - from)));
        from = bar + 1;
        // Stops at eight fields, which is enough for the caller to reject the line without
        // splitting the rest.
        if (fields.size() > kFieldCount)
            return fields;
    }
}

std::string Field(std::string_view text) { return std::string(text.substr(0, kMaxStackTextField)); }

std::string WithoutVshost(std::string name)
{
    static constexpr std::string_view kVshost = ".vshost";
    // Removes every occurrence, so "app.vshost.exe" becomes "app.exe".
    for (size_t at; (at = name.find(kVshost)) != std::string::npos;)
        name.erase(at, kVshost.size());
    return name;
}

} // namespace

int64_t ParseStackNumber(std::string_view text, int64_t low, int64_t high)
{
    // A "$" number is hexadecimal and takes no sign. Decimal numbers may start with "-" or "+".
    bool hex = !text.empty() && text[0] == '$';
    if (hex)
        text.remove_prefix(1);
    bool negative = !hex && !text.empty() && text[0] == '-';
    if (negative || (!hex && !text.empty() && text[0] == '+'))
        text.remove_prefix(1);
    if (text.empty())
        return 0;
    const int base = hex ? 16 : 10;
    uint64_t value = 0;
    constexpr uint64_t kCeiling = uint64_t(std::numeric_limits<int64_t>::max());
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        // Saturates at INT64_MAX instead of overflowing. Clamping then follows, so "$100000000"
        // with high = UINT32_MAX gives 4294967295.
        value = value > (kCeiling - digit) / base ? kCeiling : value * base + digit;
    }
    int64_t result = negative ? -int64_t(value) : int64_t(value);
    return result < low ? low : result > high ? high : result;
}

uint32_t ParseCallStackText(std::string_view text, TScryerStackList& list)
{
    uint32_t exceptionAddress = 0;
    bool first = true;
    // `first` makes an empty text still run one pass. That pass yields no entry because its single
    // field is not seven.
    while (!text.empty() || first) {
        size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
        // "\r\n" is one line end, while a lone "\r" or "\n" is one each. "\n\r" therefore gives an
        // empty line between.
        if (text.starts_with("\r\n"))
            text.remove_prefix(2);
        else if (!text.empty())
            text.remove_prefix(1);
        std::vector<std::string_view> fields = SplitFields(TrimmedView(line));
        // Only the very first line can be the raising frame. If that line is malformed, no entry
        // is marked and the function returns 0.
        const bool raising = first;
        first = false;
        if (fields.size() != kFieldCount)
            continue;
        auto entry = std::make_unique<StackEntry>();
        entry->stackPart = 1;
        entry->raisingFrame = raising ? 1 : 0;
        entry->address = static_cast<uint32_t>(ParseStackNumber(fields[0], 0, std::numeric_limits<uint32_t>::max()));
        entry->ownedModule = std::make_shared<TScryerModuleInfo>();
        entry->ownedModule->fileName = WithoutVshost(Field(fields[1]));
        entry->module = entry->ownedModule.get();
        entry->unit = Field(fields[2]);
        entry->className = Field(fields[3]);
        entry->procedure = Field(fields[4]);
        // With no class field, the procedure is split at its last dot. "TForm1.Button1Click" gives
        // class "TForm1" and procedure "Button1Click", and "A.B.C" gives class "A.B" and procedure
        // "C".
        if (entry->className.empty()) {
            size_t dot = entry->procedure.rfind('.');
            if (dot != std::string::npos) {
                entry->className = entry->procedure.substr(0, dot);
                entry->procedure.erase(0, dot + 1);
            }
        }
        constexpr int64_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
        entry->line = static_cast<int32_t>(ParseStackNumber(fields[5], kLow, kHigh));
        entry->offset = static_cast<int32_t>(ParseStackNumber(fields[6], kLow, kHigh));
        // A non-zero line number makes the entry a source-line entry (4); otherwise it is located
        // only to its unit (3).
        entry->kind = entry->line != 0 ? 4 : 3;
        if (raising)
            exceptionAddress = entry->address;
        list.Add(std::move(entry));
    }
    return exceptionAddress;
}

} // namespace scryer
