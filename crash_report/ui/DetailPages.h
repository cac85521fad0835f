// The six pages of the detailed exception dialog, each a child dialog from its own template
// (SL_TAB_GENERAL ... SL_TAB_CPU) that the dialog's frame hosts behind its tab control.
#pragma once

#include "crash_report/ui/CallStackPageRows.h"
#include "crash_report/ui/DetailPageTabs.h"
#include "crash_report/ui/ListPageRows.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HWND__;
struct HINSTANCE__;

namespace scryer {

// What the pages show; set before the detailed dialog comes up. The lists' column widths live in the
// library's settings file (ScryerLog.ini, [Coordinates]).
struct DetailPagesContent {
    std::vector<std::string> texts; // the library's texts (DefaultTexts when empty)
    ReportSectionSet reportSections = kDefaultReportSections;
    std::string headerText;    // General
    std::string assemblerText; // Assembler
    std::string cpuText;       // CPU
    std::vector<CallStackPageRow> callStack;
    std::vector<ListPageRow> modules, processes;
    // The two module values of the source-location record for an address (false: no module); the
    // page builder of the processing looks them up in the library's module records.
    std::function<bool(uint32_t address, uint32_t& value1, uint32_t& value2)> moduleValues;
};
void SetDetailPagesContent(DetailPagesContent content);

// Creates `page`'s template from `resources` as a visible child of `parent` with the page's
// procedure, filled; not fitted. Null when the template or a control cannot be made.
HWND__* CreateDetailPage(int page, HWND__* parent, HINSTANCE__* resources);

// The dialog frame's calls: the current page is a child of `tabControl`. ShowTabPage takes a page
// (negative) or a tab (positive) number, destroys the current page, creates the new one and fits
// it; it returns the page's window (null when the number names no page).
HWND__* ShowTabPage(int pageOrTab, HWND__* tabControl, HINSTANCE__* resources);
// Fits the current page into the tab control's display area.
void FitTabPage(HWND__* tabControl);
HWND__* CurrentTabPage();
int CurrentTabPageNumber();
void DestroyTabPage();

// The page procedures.
intptr_t __stdcall GeneralPageProc(HWND__* page, unsigned message, uintptr_t wParam, intptr_t lParam);
intptr_t __stdcall CallStackPageProc(HWND__* page, unsigned message, uintptr_t wParam, intptr_t lParam);
intptr_t __stdcall ModulesPageProc(HWND__* page, unsigned message, uintptr_t wParam, intptr_t lParam);
intptr_t __stdcall ProcessesPageProc(HWND__* page, unsigned message, uintptr_t wParam, intptr_t lParam);
intptr_t __stdcall AssemblerPageProc(HWND__* page, unsigned message, uintptr_t wParam, intptr_t lParam);
intptr_t __stdcall CPUPageProc(HWND__* page, unsigned message, uintptr_t wParam, intptr_t lParam);

// Writes the source-location record once to the development environment's mailslot
// ("\\.\mailslot\ScryerLog<id>", id the parent's process id when the parent shows a "TAppBuilder"
// window, else 0); nothing when there is no such mailslot.
void SendSourceLocation(const std::string& unit, const std::string& className, const std::string& procedure,
                        int32_t line, int32_t offset, uint32_t moduleValue1, uint32_t moduleValue2);

} // namespace scryer
