/*
 * Builds and runs the detail pages of the crash report: a shared, mutex-guarded PagesState holds
 * the report content given to SetDetailPagesContent and the one page window now shown. ShowTabPage
 * turns a tab argument into a page number, destroys the previous page, creates the new one as a
 * dialog through CreateDetailPage, records it and fits it into the tab control's display area.
 * Every page's dialog procedure forwards to PageProc with its page number. On WM_INITDIALOG,
 * PageProc stores a PageData in DWLP_USER and fills either a list view or a rich edit from a copy
 * of the content. On WM_DESTROY it saves list column widths and frees that PageData.
 */
#include "crash_report/ui/DetailPages.h"

#include "crash_report/base/DefaultCharset.h"
#include "crash_report/base/SettingsAccess.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/ui/DialogFrameServices.h"
#include "crash_report/ui/DialogTexts.h"
#include "crash_report/ui/DialogWindowHelpers_win.h"
#include "crash_report/ui/ListColumn.h"
#include "crash_report/ui/PageRtf.h"
#include "crash_report/ui/RichEdit.h"
#include "crash_report/ui/TListViewItems.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace scryer {
namespace {

// Child control IDs inside every page template; the kContent control is a list view on list pages
// and a rich edit on the others.
constexpr int kHeading = 102;
constexpr int kContent = 103;
// Settings-file section holding one stored width per list column, keyed by PageColumn::key.
constexpr char kSection[] = "Coordinates";

// Every field is read and written only under lock; current and currentPage change together, and -1
// means no page is shown.
struct PagesState {
    std::mutex lock;
    DetailPagesContent content;
    HWND current = nullptr;
    int currentPage = -1;
};

PagesState& Pages()
{
    // A function-local static, so it is built on first use and its construction is thread-safe.
    static PagesState state;
    return state;
}

DetailPagesContent Content()
{
    // Returns a full copy taken under the lock, so callers can use it without holding the lock.
    std::lock_guard<std::mutex> hold(Pages().lock);
    return Pages().content;
}

// What a page keeps while it lives.
struct PageData {
    // Set from the dialog procedure's number in WM_INITDIALOG; -1 until then.
    int page = -1;
    // The instance passed as lParam through CreateDialogParamA; it is handed on to TListViewItems.
    HINSTANCE resources = nullptr;
    // Created only on list pages, so it stays null on rich pages; WM_DRAWITEM, WM_NOTIFY and
    // WM_DESTROY test it before use.
    std::unique_ptr<TListViewItems> items;
};

// Gives null before WM_INITDIALOG stores the pointer and after WM_DESTROY clears it.
PageData* DataOf(HWND page) { return reinterpret_cast<PageData*>(GetWindowLongPtrA(page, DWLP_USER)); }

int TextWidth(HFONT font, const char* text)
{
    HDC dc = GetDC(nullptr);
    // Selects the font into the screen DC and restores the old object before releasing it, so the
    // shared DC goes back unchanged.
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, text, int(strlen(text)), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

RtfFont FixedRtfFont()
{
    const DialogFrameServices& f = FrameServices();
    RtfFont font;
    LOGFONTA logical{};
    // If GetObjectA fails, the face keeps its default and only size, charset and code page are
    // filled.
    if (GetObjectA(f.fixedFont(), sizeof logical, &logical))
        font.face = logical.lfFaceName;
    font.pointSize = f.fixedFontPointSize();
    font.charset = DefaultCharset();
    font.codePage = int(GetACP());
    return font;
}

void FillRichPage(HWND page, int number, const DetailPagesContent& c)
{
    HWND edit = GetDlgItem(page, kContent);
    const DialogFrameServices& f = FrameServices();
    SendMessageA(edit, WM_SETFONT, WPARAM(f.fixedFont()), FALSE);
    const RtfFont font = FixedRtfFont();
    std::string rtf;
    // General and Assembler get their own builders; every other rich page number falls through to
    // the CPU builder, which also takes the pixel width of a dash run in the fixed font.
    if (number == PageGeneral)
        rtf = BuildGeneralTabRTF(c.headerText, font);
    else if (number == PageAssembler)
        rtf = BuildAssemblerTabRTF(c.assemblerText, font);
    else
        rtf = BuildCPUTabRTF(c.cpuText, font, TextWidth(f.fixedFont(), "---------------------"));
    RichEditLoadRTF(uintptr_t(edit), rtf);
    RichEditSetBackground(uintptr_t(edit), int32_t(RGB(255, 255, 255)));
    // Collapses the selection to the start, so the loaded text does not come up selected.
    SendMessageA(edit, EM_SETSEL, 0, 0);
}

// A stored width that is no decimal number (or none) gives the column's default.
int ColumnWidth(const PageColumn& column)
{
    const std::string stored = Trim(ReadIniText(kScryerSettingsFile, kSection, column.key, ""));
    char* end = nullptr;
    const long width = std::strtol(stored.c_str(), &end, 10);
    // Worked cases: "120" gives 120; "12px" leaves end on 'p' and gives the default; "" gives the
    // default; "40000" is above 0x7FFF and gives the default.
    return stored.empty() || *end || width < 0 || width > 0x7FFF ? column.width : int(width);
}

void FillListPage(HWND page, PageData& data, const DetailPagesContent& c)
{
    HWND list = GetDlgItem(page, kContent);
    SendMessageA(list, WM_SETFONT, WPARAM(FrameServices().secondFixedFont()), FALSE);
    // Any earlier item set on this page is replaced and freed.
    data.items = std::make_unique<TListViewItems>(list, data.resources);
    const std::vector<PageColumn>& columns = PageColumns(data.page);
    // Column index i follows PageColumns order, and SaveColumnWidths writes widths back in that
    // same order.
    for (size_t i = 0; i < columns.size(); ++i)
        InsertListColumn(uintptr_t(list), int(i), ColumnWidth(columns[i]), DialogText(c.texts, columns[i].titleText),
                         columns[i].right ? LVCFMT_RIGHT : LVCFMT_LEFT);
    SendMessageA(list, LVM_SETTEXTCOLOR, 0, LPARAM(RGB(0, 0, 0)));
    SendMessageA(list, LVM_SETBKCOLOR, 0, LPARAM(RGB(255, 255, 255)));
    SendMessageA(list, LVM_SETTEXTBKCOLOR, 0, LPARAM(RGB(255, 255, 255)));
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Redraw is off while rows are added and turned back on once, so the list is drawn once
    // instead of once per row.
    data.items->SetRedraw(false);
    if (data.page == PageCallStack) {
        for (const CallStackPageRow& row : c.callStack)
            data.items->AddRow(row.kind == CallStackPageRow::Header ? std::vector<std::string>{""} : row.cells,
                               row.caption, row.kind == CallStackPageRow::Header, row.style, row.image);
    } else {
        // Any list page other than the call stack and modules takes the processes rows.
        for (const ListPageRow& row : data.page == PageModules ? c.modules : c.processes)
            data.items->AddRow(row.cells, "", false, 0, row.image);
    }
    data.items->SetRedraw(true);
}

// Runs from WM_DESTROY, while the list still exists, so it reads the widths the user last set.
void SaveColumnWidths(HWND page, const PageData& data)
{
    HWND list = GetDlgItem(page, kContent);
    const std::vector<PageColumn>& columns = PageColumns(data.page);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int width = int(SendMessageA(list, LVM_GETCOLUMNWIDTH, i, 0));
        WriteIniText(kScryerSettingsFile, kSection, columns[i].key, std::to_string(width));
    }
}

std::string CellOf(HWND list, int row, int column)
{
    // Text longer than the 512-byte buffer comes back cut to fit; the result is trimmed.
    char text[512] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, row, LPARAM(&item));
    return Trim(text);
}

// Double-click or Enter on a call-stack row: a frame with a line goes to the development
// environment, anything else expands or collapses.
void ActivateStackRow(HWND list, PageData& data, const DetailPagesContent& c, POINT at)
{
    // Acts on the selected row, not on the clicked point; WPARAM(-1) starts the search from the
    // first row.
    const int row = int(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (row < 0)
        return;
    int32_t line = 0, offset = -1;
    // Column 5 holds the line cell; when it does not parse, the row is toggled through ClickRow
    // with false instead.
    if (!ParseLineCell(CellOf(list, row, 5), line, offset)) {
        data.items->ClickRow(row, at.x, at.y, false);
        return;
    }
    // Column 0 is read as hex; text that is not hex gives address 0.
    const uint32_t address = uint32_t(strtoul(CellOf(list, row, 0).c_str(), nullptr, 16));
    uint32_t value1 = 0, value2 = 0;
    // Both values fall back to 0 when the callback is absent or reports failure.
    if (!c.moduleValues || !c.moduleValues(address, value1, value2))
        value1 = value2 = 0;
    SendSourceLocation(CellOf(list, row, 2), CellOf(list, row, 3), CellOf(list, row, 4), line, offset, value1,
                       value2);
}

// Shared body of every page's dialog procedure; number comes from the SCRYER_PAGE_PROC wrapper.
INT_PTR PageProc(int number, HWND page, UINT message, WPARAM w, LPARAM l)
{
    const DialogFrameServices& f = FrameServices();
    // Any input message restarts the frame's auto-close countdown.
    if (IsDialogInputMessage(message))
        f.resetAutoClose();
    PageData* data = DataOf(page);
    switch (message) {
    case WM_INITDIALOG: {
        // Owned by the page window from here until the WM_DESTROY branch deletes it.
        auto* created = new PageData;
        created->page = number;
        created->resources = reinterpret_cast<HINSTANCE>(l);
        SetWindowLongPtrA(page, DWLP_USER, LONG_PTR(created));
        // One content copy serves both the heading text and the page's rows or RTF.
        const DetailPagesContent c = Content();
        SetDlgItemTextA(page, kHeading, DialogText(c.texts, PageHeadingText(number)).c_str());
        SendDlgItemMessageA(page, kHeading, WM_SETFONT, WPARAM(f.dialogFont()), FALSE);
        if (IsListPage(number))
            FillListPage(page, *created, c);
        else
            FillRichPage(page, number, c);
        // The frame keeps the focus where it was: a focused rich edit would come up all selected.
        return FALSE;
    }
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        TEXTMETRICA metrics{};
        HDC dc = GetDC(page);
        HGDIOBJ old = SelectObject(dc, f.secondFixedFont());
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(page, dc);
        // Row height is the list font's height plus 2, at least 17: tmHeight 13 gives 17, tmHeight
        // 20 gives 22.
        measure->itemHeight = UINT(std::max<LONG>(metrics.tmHeight + 2, 17));
        return TRUE;
    }
    case WM_DRAWITEM:
        // Rows are owner-drawn by TListViewItems; rich pages have no items and return FALSE.
        if (data && data->items)
            return data->items->DrawRow(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
        return FALSE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(l);
        // Only notifications from the call-stack page's own list are handled; every other page
        // returns FALSE.
        if (!data || !data->items || header->idFrom != kContent || data->page != PageCallStack)
            return FALSE;
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(l);
        // A single click toggles the selected row with true; LVN_ITEMACTIVATE (double-click or
        // Enter) goes to ActivateStackRow with a fresh content copy.
        if (header->code == NM_CLICK) {
            const int row = int(SendMessageA(header->hwndFrom, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
            if (row >= 0)
                data->items->ClickRow(row, click->ptAction.x, click->ptAction.y, true);
        } else if (header->code == LVN_ITEMACTIVATE) {
            ActivateStackRow(header->hwndFrom, *data, Content(), click->ptAction);
        }
        return FALSE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        // Without the own look, FALSE leaves the default colours; with it, text is black on a
        // transparent background over the frame's brush.
        if (!f.ownLook())
            return FALSE;
        SetBkMode(HDC(w), TRANSPARENT);
        SetTextColor(HDC(w), RGB(0, 0, 0));
        return INT_PTR(f.dialogBrush());
    case WM_DESTROY:
        if (data) {
            if (data->items)
                SaveColumnWidths(page, *data);
            // The pointer is cleared before the delete, so any later message sees null instead of
            // freed memory.
            SetWindowLongPtrA(page, DWLP_USER, 0);
            delete data;
        }
        return FALSE;
    }
    return FALSE;
}

DLGPROC ProcOf(int page)
{
    // Indexed by page number, so the order must match the page constants; CreateDetailPage checks
    // the range before calling this.
    static const DLGPROC procs[PageCount] = {
        reinterpret_cast<DLGPROC>(GeneralPageProc),    reinterpret_cast<DLGPROC>(CallStackPageProc),
        reinterpret_cast<DLGPROC>(ModulesPageProc),    reinterpret_cast<DLGPROC>(ProcessesPageProc),
        reinterpret_cast<DLGPROC>(AssemblerPageProc), reinterpret_cast<DLGPROC>(CPUPageProc)};
    return procs[page];
}

} // namespace

// Each expansion is a stdcall function with the dialog-procedure signature that passes its fixed
// page number to PageProc.
#define SCRYER_PAGE_PROC(name, number)                                                                            \
    intptr_t __stdcall name(HWND__* page, unsigned message, uintptr_t wParam, intptr_t lParam)                     \
    {                                                                                                              \
        return PageProc(number, page, message, wParam, lParam);                                                   \
    }
SCRYER_PAGE_PROC(GeneralPageProc, PageGeneral)
SCRYER_PAGE_PROC(CallStackPageProc, PageCallStack)
SCRYER_PAGE_PROC(ModulesPageProc, PageModules)
SCRYER_PAGE_PROC(ProcessesPageProc, PageProcesses)
SCRYER_PAGE_PROC(AssemblerPageProc, PageAssembler)
SCRYER_PAGE_PROC(CPUPageProc, PageCpu)
#undef SCRYER_PAGE_PROC

void SetDetailPagesContent(DetailPagesContent content)
{
    std::lock_guard<std::mutex> hold(Pages().lock);
    // Pages already open keep the copy they took at creation; later pages and call-stack
    // activation see the new content.
    Pages().content = std::move(content);
}

HWND CreateDetailPage(int page, HWND parent, HINSTANCE resources)
{
    // An out-of-range page returns null before ProcOf would index past its table.
    if (page < 0 || page >= PageCount)
        return nullptr;
    // The rich-edit class lives in its library; the exception dialog loads it for its show, a
    // host of its own may not have.
    if (!IsListPage(page) && !GetModuleHandleA("RICHED20.DLL"))
        LoadLibraryA("RICHED20.DLL");
    // resources serves both as the template source and as the lParam that WM_INITDIALOG stores in
    // PageData.
    return CreateDialogParamA(resources, PageTemplateName(page), parent, ProcOf(page), LPARAM(resources));
}

void FitTabPage(HWND tabControl)
{
    HWND page = CurrentTabPage();
    if (!page || !tabControl)
        return;
    RECT r{};
    GetClientRect(tabControl, &r);
    // FALSE makes TCM_ADJUSTRECT shrink the client rectangle to the tab's display area.
    SendMessageA(tabControl, TCM_ADJUSTRECT, FALSE, LPARAM(&r));
    SetWindowPos(page, nullptr, r.left - 3, r.top - 1, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    // The content control sits 20 pixels down, below the heading: a 400x300 display area gives a
    // 392x276 control.
    SetWindowPos(GetDlgItem(page, kContent), nullptr, r.left + 3, 20, r.right - r.left - 8, r.bottom - r.top - 24,
                 SWP_NOZORDER);
}

HWND ShowTabPage(int pageOrTab, HWND tabControl, HINSTANCE resources)
{
    FrameServices().resetAutoClose();
    // The old page is destroyed even when the argument maps to no page, which then leaves nothing
    // shown.
    const int page = PageOfTabArgument(pageOrTab, Content().reportSections);
    DestroyTabPage();
    if (page < 0)
        return nullptr;
    HWND window = CreateDetailPage(page, tabControl, resources);
    {
        std::lock_guard<std::mutex> hold(Pages().lock);
        Pages().current = window;
        // A failed creation records -1, so CurrentTabPageNumber never reports a page with no
        // window.
        Pages().currentPage = window ? page : -1;
    }
    // FitTabPage reads the page from the shared state, so it must follow the update above.
    FitTabPage(tabControl);
    return window;
}

HWND CurrentTabPage()
{
    std::lock_guard<std::mutex> hold(Pages().lock);
    return Pages().current;
}

int CurrentTabPageNumber()
{
    std::lock_guard<std::mutex> hold(Pages().lock);
    return Pages().currentPage;
}

void DestroyTabPage()
{
    HWND page;
    {
        std::lock_guard<std::mutex> hold(Pages().lock);
        page = Pages().current;
        // Fields are cleared under the lock first, so CurrentTabPage already returns null while
        // the window is being destroyed outside the lock.
        Pages().current = nullptr;
        Pages().currentPage = -1;
    }
    if (page)
        DestroyWindow(page);
}

} // namespace scryer
