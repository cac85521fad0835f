// The six pages of the detailed dialog, which tab shows which, and the list pages' columns.
#pragma once

#include "crash_report/options/DefaultTexts.h"
#include "crash_report/options/OptionBits.h"

#include <cstdint>
#include <vector>

namespace scryer {

enum DetailPage { PageGeneral = 0, PageCallStack, PageModules, PageProcesses, PageAssembler, PageCpu, PageCount };

// ShowTabPage's argument: a negative number is a page (its absolute value), a positive one a tab.
// Without ModulesAndProcesses the modules and processes tabs are missing, so tab 2 and 3 show the
// assembler and CPU pages; without AssemblerAndCpu those two are missing. -1 when no such page is
// shown.
int PageOfTabArgument(int pageOrTab, ReportSectionSet reportSections);
// The tab that shows `page`, -1 when it has none with these sections.
int TabOfPage(int page, ReportSectionSet reportSections);
// The pages that have a tab, in tab order.
std::vector<int> TabbedPages(ReportSectionSet reportSections);

// Template name, tab text and heading text of a page.
const char* PageTemplateName(int page);
TextId PageTabText(int page);
TextId PageHeadingText(int page);
bool IsListPage(int page);

struct PageColumn {
    TextId titleText;
    const char* key; // ScryerLog.ini [Coordinates]
    int width;       // default, pixels
    bool right;      // right-aligned
};
// The columns of a list page (none for the others).
const std::vector<PageColumn>& PageColumns(int page);

} // namespace scryer
