// The six pages of the detailed dialog, which tab shows which, and the list pages' columns.
#pragma once

#include <cstdint>
#include <vector>

namespace scryer {

enum DetailPage { PageGeneral = 0, PageCallStack, PageModules, PageProcesses, PageAssembler, PageCpu, PageCount };

// ShowTabPage's argument: a negative number is a page (its absolute value), a positive one a tab.
// Without ReportSections 0x10 the modules and processes tabs are missing, so tab 2 and 3 show the
// assembler and CPU pages; without 0x20 those two are missing. -1 when no such page is shown.
int PageOfTabArgument(int pageOrTab, uint8_t reportSections);
// The tab that shows `page`, -1 when it has none with these sections.
int TabOfPage(int page, uint8_t reportSections);
// The pages that have a tab, in tab order.
std::vector<int> TabbedPages(uint8_t reportSections);

// Template name, tab text and heading text (indices of the library's texts) of a page.
const char* PageTemplateName(int page);
int PageTabText(int page);
int PageHeadingText(int page);
bool IsListPage(int page);

struct PageColumn {
    int titleText;   // index of the library's texts
    const char* key; // ScryerLog.ini [Coordinates]
    int width;       // default, pixels
    bool right;      // right-aligned
};
// The columns of a list page (none for the others).
const std::vector<PageColumn>& PageColumns(int page);

} // namespace scryer
