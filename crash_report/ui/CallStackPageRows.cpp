/*
 * Builds the call-stack page's rows from a stack list, with one frame row per listed frame. A
 * header row goes before a frame when a new group starts, and a separator row goes before groups
 * of other stack parts. Header captions come from PageThreadHeaderText. ParseLineCell reads back
 * the Line cell the builder writes. PackSourceLocation lays the parsed values into the fixed
 * 376-byte record.
 */
#include "crash_report/ui/CallStackPageRows.h"

#include "crash_report/base/FileNameText.h"
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/ui/TListViewItems.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace scryer {
namespace {

// Kind 4 frames get the Pas image whatever their module. Otherwise module kind 1 gives Vcl and 2
// gives Bpl; anything else, including no module, gives Dll.
int FrameImage(const StackEntry& entry)
{
    if (entry.kind == 4)
        return ImagePas;
    const int kind = entry.module ? entry.module->kind : 0;
    return kind == 1 ? ImageVcl : kind == 2 ? ImageBpl : ImageDll;
}

// Least significant byte first: 0x01020304 is stored as 04 03 02 01.
void PutLE(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

} // namespace

std::string PageThreadHeaderText(const StackEntry& entry, const ReportThreads& threads, const ReportOptions& o,
                                 bool libraryModule)
{
    if (entry.leak) // the report's leak line less its "+"
        return ThreadHeaderText(entry, false, threads, o).substr(1);
    // Stack part 0 is the calling thread. In other parts, a raising frame names the exception
    // thread and any other frame the running thread.
    std::string text = entry.stackPart == 0 ? o.Text(TextId::CallingThread)
                       : entry.raisingFrame ? o.Text(TextId::ExceptionThread)
                                            : o.Text(TextId::RunningThread);
    text += ": ";
    // A library module's caption stops after the role and ": ", with no id, priority or class.
    if (libraryModule)
        return text;
    const ReportThreadInfo* info = threads.Find(entry.threadId);
    const std::string priority = info && info->priority ? std::to_string(*info->priority) : "??";
    text += o.Text(TextId::ThreadId) + "=" + std::to_string(entry.threadId) + "; " + o.Text(TextId::ThreadPriority) +
            "=" + priority;
    if (info && !info->className.empty())
        text += "; " + o.Text(TextId::ThreadClass) + "=" + info->className;
    if (entry.threadId == threads.mainThreadId)
        text += "; [" + o.Text(TextId::MainThread) + "]";
    return text;
}

std::vector<CallStackPageRow> BuildCallStackPageRows(const TScryerStackList& stack, const ReportThreads& threads,
                                                     const ReportOptions& o, bool libraryModule)
{
    std::vector<CallStackPageRow> rows;
    const StackEntry* previous = nullptr;
    for (const auto& item : stack) {
        const StackEntry& entry = *item;
        // Skips frames of kinds the options do not list, and kind 3 frames whose module is of kind
        // 1.
        if (!o.ListsKind(entry.kind) || (entry.kind == 3 && entry.module && entry.module->kind == 1))
            continue;
        const bool other = entry.stackPart != 0;
        // A group starts at the first listed frame, on a thread change, when moving between stack
        // part 0 and the other parts, and at every raising frame. So a raising frame heads its own
        // group even within the same thread.
        if (!previous || entry.threadId != previous->threadId || other != (previous->stackPart != 0) ||
            entry.raisingFrame) {
            if (previous && other)
                rows.push_back({CallStackPageRow::Separator, "", 0, -1, {" "}});
            // The style is other + 2 x raising: a raising frame in another stack part gives 1 + 2
            // = 3.
            CallStackPageRow header{CallStackPageRow::Header,
                                    PageThreadHeaderText(entry, threads, o, libraryModule),
                                    int(other) + 2 * int(entry.raisingFrame != 0),
                                    -1,
                                    {""}};
            rows.push_back(std::move(header));
        }
        char address[16];
        // Eight upper-case hex digits: address 0x4A1F becomes "00004A1F".
        std::snprintf(address, sizeof address, "%08X", unsigned(entry.address));
        const std::string module = entry.kind != 0 && entry.module ? ExtractFileName(entry.module->fileName) : "";
        const std::string line =
            entry.line != 0 ? std::to_string(entry.line) + "[" + std::to_string(entry.offset) + "]" : std::string();
        rows.push_back({CallStackPageRow::Frame,
                        "",
                        0,
                        FrameImage(entry),
                        {address, module, entry.unit, entry.className, entry.procedure, line}});
        // Only listed frames become previous, so skipped frames never split or start a group.
        previous = &entry;
    }
    return rows;
}

bool ParseLineCell(const std::string& cell, int32_t& line, int32_t& offset)
{
    if (cell.empty())
        return false;
    // Reads digits from `from` until a non-digit; text with no leading digit gives 0. It stops
    // once the value reaches INT32_MAX and clamps, so "9999999999" gives INT32_MAX.
    auto leadingNumber = [](const std::string& text, size_t from) {
        int64_t value = 0;
        for (size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < INT32_MAX; ++i)
            value = value * 10 + (text[i] - '0');
        return int32_t(std::min<int64_t>(value, INT32_MAX));
    };
    line = leadingNumber(cell, 0);
    const size_t bracket = cell.find('[');
    // With no bracket the offset is -1, while "120[" gives offset 0.
    offset = bracket == std::string::npos ? -1 : leadingNumber(cell, bracket + 1);
    return true;
}

std::array<uint8_t, kSourceLocationSize> PackSourceLocation(const std::string& unit, const std::string& className,
                                                            const std::string& procedure, int32_t line,
                                                            int32_t offset, uint32_t moduleValue1,
                                                            uint32_t moduleValue2)
{
    // Zero-filled, so each text stays zero-terminated and the first 90-byte text stays empty.
    std::array<uint8_t, kSourceLocationSize> record{};
    const std::string* texts[3] = {&unit, &className, &procedure};
    // The texts start at 90, 180 and 270, at most 89 bytes each, so each slot's last byte is still
    // 0.
    for (int i = 0; i < 3; ++i)
        std::memcpy(record.data() + 90 * (i + 1), texts[i]->data(), std::min<size_t>(texts[i]->size(), 89));
    // Line at 360, offset at 364 and the module values at 368 and 372, ending at 376. An offset of
    // -1 is stored as FF FF FF FF.
    PutLE(record.data() + 360, uint32_t(line));
    PutLE(record.data() + 364, uint32_t(offset));
    PutLE(record.data() + 368, moduleValue1);
    PutLE(record.data() + 372, moduleValue2);
    return record;
}

} // namespace scryer
