#include "crash_report/ui/DetailPageTabs.h"

#include <cstddef>

namespace scryer {
namespace {

constexpr uint8_t kFullLists = 0x10;
constexpr uint8_t kCodeSections = 0x20;

bool PageHasTab(int page, uint8_t sections)
{
    if (page == PageModules || page == PageProcesses)
        return sections & kFullLists;
    if (page == PageAssembler || page == PageCpu)
        return sections & kCodeSections;
    return page >= 0 && page < PageCount;
}

} // namespace

std::vector<int> TabbedPages(uint8_t reportSections)
{
    std::vector<int> pages;
    for (int page = 0; page < PageCount; ++page)
        if (PageHasTab(page, reportSections))
            pages.push_back(page);
    return pages;
}

int PageOfTabArgument(int pageOrTab, uint8_t reportSections)
{
    int page = pageOrTab;
    if (pageOrTab < 0) {
        page = -pageOrTab;
    } else {
        if (!(reportSections & kFullLists) && (page == 2 || page == 3))
            page += 2;
        if (!(reportSections & kCodeSections) && (page == 4 || page == 5))
            page += 2;
    }
    return page >= 0 && page < PageCount ? page : -1;
}

int TabOfPage(int page, uint8_t reportSections)
{
    const std::vector<int> pages = TabbedPages(reportSections);
    for (size_t tab = 0; tab < pages.size(); ++tab)
        if (pages[tab] == page)
            return int(tab);
    return -1;
}

const char* PageTemplateName(int page)
{
    static const char* const names[PageCount] = {"SL_TAB_GENERAL",       "SL_TAB_CALLSTACK", "SL_TAB_MODULESLIST",
                                                 "SL_TAB_PROCESSESLIST", "SL_TAB_ASSEMBLER", "SL_TAB_CPU"};
    return page >= 0 && page < PageCount ? names[page] : "";
}

int PageTabText(int page) { return 5 + 2 * page; }
int PageHeadingText(int page) { return 6 + 2 * page; }
bool IsListPage(int page) { return page == PageCallStack || page == PageModules || page == PageProcesses; }

const std::vector<PageColumn>& PageColumns(int page)
{
    static const std::vector<PageColumn> none;
    static const std::vector<PageColumn> stack = {{92, "Col0", 89, false},  {93, "Col1", 92, false},
                                                  {94, "Col2", 126, false}, {95, "Col3", 126, false},
                                                  {96, "Col4", 200, false}, {97, "Col5", 61, true}};
    // Modified and Path keep their widths under each other's key.
    static const std::vector<PageColumn> modules = {
        {126, "ColMod0", 80, false}, {127, "ColMod1", 96, false}, {128, "ColMod2", 175, false},
        {129, "ColMod3", 50, true},  {130, "ColMod4", 54, true},  {131, "ColMod6", 80, false},
        {132, "ColMod5", 712, false}};
    static const std::vector<PageColumn> processes = {
        {133, "ColPro0", 48, false}, {134, "ColPro1", 134, false}, {135, "ColPro2", 232, false},
        {136, "ColPro3", 56, true},  {137, "ColPro4", 57, true},   {138, "ColPro5", 47, true},
        {139, "ColPro6", 52, true},  {140, "ColPro7", 330, false}};
    switch (page) {
    case PageCallStack: return stack;
    case PageModules: return modules;
    case PageProcesses: return processes;
    default: return none;
    }
}

} // namespace scryer
