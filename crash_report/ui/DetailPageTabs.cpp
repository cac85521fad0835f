/*
 * Maps the detailed dialog's six pages to tabs by which report sections are present, and gives
 * each page's template name, texts and list columns. TabbedPages lists the pages that have tabs in
 * page order. PageOfTabArgument and TabOfPage convert between page and tab numbers by the same
 * section rules. The column tables are function-local statics, built once and returned by
 * reference.
 */
#include "crash_report/ui/DetailPageTabs.h"

#include <cstddef>

namespace scryer {
namespace {

// The modules and processes pages need ModulesAndProcesses, and the assembler and CPU pages need
// AssemblerAndCpu. General and call stack have a tab whenever they are in range.
bool PageHasTab(int page, ReportSectionSet sections)
{
    if (page == PageModules || page == PageProcesses)
        return sections.Has(ReportSection::ModulesAndProcesses);
    if (page == PageAssembler || page == PageCpu)
        return sections.Has(ReportSection::AssemblerAndCpu);
    return page >= 0 && page < PageCount;
}

} // namespace

std::vector<int> TabbedPages(ReportSectionSet reportSections)
{
    std::vector<int> pages;
    for (int page = 0; page < PageCount; ++page)
        if (PageHasTab(page, reportSections))
            pages.push_back(page);
    return pages;
}

int PageOfTabArgument(int pageOrTab, ReportSectionSet reportSections)
{
    int page = pageOrTab;
    // A negative argument is taken as a page as it stands: -3 is the processes page, whatever the
    // sections.
    if (pageOrTab < 0) {
        page = -pageOrTab;
    } else {
        // The checks run in order, so a shifted page is checked again. With neither section, tab 2
        // becomes page 4, then page 6, which is out of range and gives -1.
        if (!reportSections.Has(ReportSection::ModulesAndProcesses) && (page == 2 || page == 3))
            page += 2;
        if (!reportSections.Has(ReportSection::AssemblerAndCpu) && (page == 4 || page == 5))
            page += 2;
    }
    return page >= 0 && page < PageCount ? page : -1;
}

int TabOfPage(int page, ReportSectionSet reportSections)
{
    // The tab is the page's position among the tabbed pages: without ModulesAndProcesses the
    // assembler page is tab 2.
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

// Page texts lie two apart in TextId order, so page 3 asks TextAfter for 6 past General.
TextId PageTabText(int page) { return TextAfter(TextId::General, 2 * page); }
TextId PageHeadingText(int page) { return TextAfter(TextId::GeneralInformation, 2 * page); }
bool IsListPage(int page) { return page == PageCallStack || page == PageModules || page == PageProcesses; }

const std::vector<PageColumn>& PageColumns(int page)
{
    static const std::vector<PageColumn> none;
    using enum TextId;
    static const std::vector<PageColumn> stack = {
        {StackAddressColumn, "Col0", 89, false},    {StackModuleColumn, "Col1", 92, false},
        {StackUnitColumn, "Col2", 126, false},      {StackClassColumn, "Col3", 126, false},
        {StackProcedureColumn, "Col4", 200, false}, {StackLineColumn, "Col5", 61, true}};
    // Modified and Path keep their widths under each other's key.
    static const std::vector<PageColumn> modules = {
        {ModuleHandleColumn, "ColMod0", 80, false},       {ModuleNameColumn, "ColMod1", 96, false},
        {ModuleDescriptionColumn, "ColMod2", 175, false}, {ModuleVersionColumn, "ColMod3", 50, true},
        {ModuleSizeColumn, "ColMod4", 54, true},          {ModuleModifiedColumn, "ColMod6", 80, false},
        {ModulePathColumn, "ColMod5", 712, false}};
    static const std::vector<PageColumn> processes = {
        {ProcessIdColumn, "ColPro0", 48, false},           {ProcessNameColumn, "ColPro1", 134, false},
        {ProcessDescriptionColumn, "ColPro2", 232, false}, {ProcessVersionColumn, "ColPro3", 56, true},
        {ProcessMemoryColumn, "ColPro4", 57, true},        {ProcessPriorityColumn, "ColPro5", 47, true},
        {ProcessThreadsColumn, "ColPro6", 52, true},       {ProcessPathColumn, "ColPro7", 330, false}};
    // Pages other than the three list pages get the shared empty vector.
    switch (page) {
    case PageCallStack: return stack;
    case PageModules: return modules;
    case PageProcesses: return processes;
    default: return none;
    }
}

} // namespace scryer
