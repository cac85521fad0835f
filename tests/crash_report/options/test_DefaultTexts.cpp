/*
 * Checks the built-in text tables and two small option helpers against fixed values: chosen
 * entries of DefaultTexts by index, counts across the whole table, the shape of every
 * ReportVariables row, the editor grouping from TextGroupRows, the default charset and the options
 * marker test. The tests only read these tables, so they share no state and can run in any order.
 */
#include "crash_report/base/DefaultCharset.h"
#include "crash_report/options/DefaultTexts.h"
#include "crash_report/options/OptionsMagic.h"
#include "crash_report/options/TextGroups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scryer;

TEST(DefaultTexts, SpotTableAndReservedSlot)
{
    // Each row pins one index to its exact text; index 153 is the reserved slot and must stay the
    // empty string.
    struct Row {
        int index;
        const char* text;
    } rows[] = {
        {0, "Information."},
        {3, "Error occurred"},
        {4, "An error has occurred during program execution.\r\nPlease read the following information for further "
            "details."},
        {36, "&Don't Send"},
        {146, "These BUG is just closed.\r\nContact the program support to obtain an update."},
        {153, ""},
        {156, "The application seems to be frozen."},
        {157, "Invalid email."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(std::string(DefaultTexts[row.index]), row.text) << row.index;
    // Counts over the whole table: exactly one empty text (the reserved slot 153) and exactly two
    // texts with CR LF, which the rows above show are 4 and 146; a new empty text or a new line
    // break fails here.
    int empty = 0, withLineBreak = 0;
    for (const char* text : DefaultTexts) {
        empty += std::string(text).empty();
        withLineBreak += std::string(text).find("\r\n") != std::string::npos;
    }
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(withLineBreak, 2);
}

TEST(DefaultTexts, VariablesNameBarDescription)
{
    int underscored = 0;
    // Every row must read "name | description" with something after the bar; nine names start with
    // an underscore, such as "_LineBreak" at index 5.
    for (const char* row : ReportVariables) {
        std::string r(row);
        size_t bar = r.find(" | ");
        ASSERT_NE(bar, std::string::npos) << r;
        EXPECT_GT(r.size(), bar + 3) << r;
        underscored += r[0] == '_';
    }
    EXPECT_EQ(underscored, 9);
    EXPECT_STREQ(ReportVariables[5], "_LineBreak | Line break");
    EXPECT_EQ(std::string(ReportVariables[25]).substr(0, 6), "WinDir");
}

// The editor's grouping: every text once, under a heading, in index order, captions readable.
TEST(DefaultTexts, GroupingListsEveryTextOnceUnderAHeading)
{
    const std::vector<TextGroupRow>& rows = TextGroupRows();
    ASSERT_EQ(rows.size(), size_t(kTextGroupRowCount));
    // The first row must be a heading, marked by text -1; text rows must then run 0, 1, 2 ...
    // without gaps, so next ends at kTextCount and all remaining rows are headings.
    ASSERT_EQ(rows.front().text, -1);
    int headings = 0, next = 0;
    for (const TextGroupRow& row : rows) {
        EXPECT_FALSE(row.caption.empty());
        if (row.text < 0) {
            ++headings;
            continue;
        }
        EXPECT_EQ(row.text, next++);
        // Captions of text rows may hold no accelerator '&' and no CR or LF.
        EXPECT_EQ(row.caption.find_first_of("&\r\n"), std::string::npos) << row.caption;
    }
    EXPECT_EQ(next, kTextCount);
    EXPECT_EQ(headings, kTextGroupRowCount - kTextCount);
    EXPECT_EQ(rows[1].caption, "Information.");
    EXPECT_EQ(rows.back().caption, "Invalid email.");
}

TEST(DefaultTexts, CharsetIsAnsiForWesternCodePage)
{
    // Native builds and an en-US Wine both use code page 1252.
    EXPECT_EQ(DefaultCharset(), 0);
}

TEST(OptionsMagic, BothMarkersAndNothingElse)
{
    // Both markers pass; a different high byte, a changed low byte or zero fail.
    EXPECT_TRUE(IsOptionsMagic(0x100FAB10));
    EXPECT_TRUE(IsOptionsMagic(0x000FAB10));
    EXPECT_FALSE(IsOptionsMagic(0x200FAB10));
    EXPECT_FALSE(IsOptionsMagic(0x100FAB11));
    EXPECT_FALSE(IsOptionsMagic(0));
}
