/*
 * Builds, once, the editor's table of texts. Each caption in kGroups becomes a heading row with
 * text -1. It is followed by one row per text, from its first index up to the next group's first
 * index; the last group runs to kTextCount.
 */
#include "crash_report/options/TextGroups.h"

#include "crash_report/options/DefaultTexts.h"

namespace scryer {
namespace {

// Each heading owns the run of texts up to the next heading's first.
struct TextGroup {
    const char* caption;
    int first;
};

constexpr TextGroup kGroups[] = {
    {"Messages", 0},
    {"Detailed dialog", 5},
    {"Dialog buttons", 17},
    {"Send dialog", 26},
    {"Application", 37},
    {"Exception", 44},
    {"User", 55},
    {"Active controls", 61},
    {"Computer", 66},
    {"Operating system", 78},
    {"Network and custom data", 84},
    {"Call stack and leaks", 92},
    {"Sending and request", 110},
    {"Lists, CPU and results", 126},
};

// Keeps the first line of the default words and drops every '&'; for example "&Send\r\nmore" gives
// "Send".
std::string Caption(const char* text)
{
    std::string caption;
    for (const char* c = text; *c && *c != '\r' && *c != '\n'; ++c)
        if (*c != '&')
            caption += *c;
    return caption.empty() ? "(reserved)" : caption; // index 153 has no default words
}

std::vector<TextGroupRow> MakeRows()
{
    std::vector<TextGroupRow> rows;
    constexpr size_t groups = sizeof kGroups / sizeof kGroups[0];
    for (size_t g = 0; g < groups; ++g) {
        rows.push_back({kGroups[g].caption, -1});
        // For example, group 0 lists texts 0 to 4, because the next group starts at 5.
        const int end = g + 1 < groups ? kGroups[g + 1].first : kTextCount;
        for (int text = kGroups[g].first; text < end; ++text)
            rows.push_back({Caption(DefaultTexts[text]), text});
    }
    return rows;
}

} // namespace

const std::vector<TextGroupRow>& TextGroupRows()
{
    // The rows are built on the first call, and later calls return the same vector.
    static const std::vector<TextGroupRow> rows = MakeRows();
    return rows;
}

} // namespace scryer
