// Under Wine on an X display: the detailed dialog's pages hosted in a window of the test's own
// (rich-edit colours, the call-stack tree, column widths, the mailslot), the request dialog and the
// sending-progress dialog in both modes, found by caption and driven as a user would; each
// photographed with the library's own capture.
#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/base/SettingsAccess.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/ui/CallStackPageRows.h"
#include "crash_report/ui/DetailPages.h"
#include "crash_report/ui/DialogFrameServices.h"
#include "crash_report/ui/ListPageRows.h"
#include "crash_report/ui/RequestDialog.h"
#include "crash_report/ui/Screenshot.h"
#include "crash_report/ui/SendProgress.h"
#include "tests/crash_report/ui/pages/PagesFixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <thread>

namespace scryer {
namespace {

using namespace pagestest;

// --- the pages in a host window with a tab control

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    // When the user picks another tab, the page is rebuilt for the tab's index as it stands. Show
    // below passes the page number negated instead, and the two forms give the same page for page
    // 0.
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == TCN_SELCHANGE) {
        // hwndFrom is the tab control, which the pages take as their parent.
        HWND tabs = reinterpret_cast<NMHDR*>(l)->hwndFrom;
        ShowTabPage(int(SendMessageA(tabs, TCM_GETCURSEL, 0, 0)), tabs, GetModuleHandleA(nullptr));
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

// Each test gets a topmost host window holding a tab control with one tab per page, the rich-edit
// class loaded and no stored column widths. The pages themselves are built only by Show or by a
// tab change.
class PagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        // Loading this library registers the RichEdit20A class that the rich-edit pages are
        // created from.
        riched_ = LoadLibraryA("RICHED20.DLL");
        // The lists keep their widths in the library's own settings file; the test starts without any.
        settings_ = IncludeTrailingBackslash(ScryerUserFolder()) + kScryerSettingsFile;
        // One key is written through the library's own helper, then the whole Coordinates section
        // is deleted by full path. This leaves no stored widths, so the defaults asserted later
        // hold.
        WriteIniText(kScryerSettingsFile, "Coordinates", "ColMod0", "");
        WritePrivateProfileStringA("Coordinates", nullptr, nullptr, settings_.c_str());
        SetDetailPagesContent(fixture_.Content());

        WNDCLASSA type{};
        type.lpfnWndProc = HostProc;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = "ScryerPagesHost";
        type.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        // From the second test on, registering fails because the class already exists; the first
        // registration, with the same procedure, stays in use.
        RegisterClassA(&type);
        // Topmost and visible, so that GetPixel and the screenshots read the page itself rather
        // than whatever window would cover it.
        host_ = CreateWindowExA(WS_EX_TOPMOST, "ScryerPagesHost", "Pages host", WS_POPUP | WS_VISIBLE | WS_BORDER, 20,
                                20, 760, 420, nullptr, nullptr, type.hInstance, nullptr);
        ASSERT_NE(host_, nullptr);
        tabs_ = CreateWindowExA(WS_EX_CONTROLPARENT, WC_TABCONTROLA, "",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 6, 6, 746, 406, host_,
                                HMENU(1000), type.hInstance, nullptr);
        SendMessageA(tabs_, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        for (int page = 0; page < PageCount; ++page) {
            std::string text = DialogText(page);
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            // text lives until the end of the iteration, past the synchronous send that reads it.
            item.pszText = text.data();
            SendMessageA(tabs_, TCM_INSERTITEMA, page, LPARAM(&item));
        }
        SetForegroundWindow(host_);
        // The pump lets the host window paint before any page is built.
        Pump(200);
    }
    void TearDown() override
    {
        // The current page goes first, while its parent tab control still exists, then the host;
        // the screenshot library's resources are released last.
        DestroyTabPage();
        DestroyWindow(host_);
        Pump(50);
        ReleaseScreenshot();
    }
    static std::string DialogText(int page)
    {
        static const char* const names[PageCount] = {"General", "Call Stack", "Modules",
                                                     "Processes", "Assembler", "CPU"};
        return names[page];
    }
    HWND Show(int page)
    {
        // TCM_SETCURSEL sends no TCN_SELCHANGE, so HostProc does not build the page and
        // ShowTabPage is called directly. The 300 ms pump lets the page lay out and paint before
        // it is inspected.
        SendMessageA(tabs_, TCM_SETCURSEL, page, 0);
        HWND window = ShowTabPage(-page, tabs_, GetModuleHandleA(nullptr));
        Pump(300);
        return window;
    }

    PagesFixture fixture_;
    std::string settings_;
    HMODULE riched_ = nullptr;
    HWND host_ = nullptr, tabs_ = nullptr;
};

TEST_F(PagesTest, EveryPageComesUpFittedWithItsHeadingAndIsPhotographed)
{
    RECT display{};
    GetClientRect(tabs_, &display);
    // With FALSE, TCM_ADJUSTRECT turns the tab control's client rectangle into its display area,
    // the space below the tabs.
    SendMessageA(tabs_, TCM_ADJUSTRECT, FALSE, LPARAM(&display));
    static const char* const shots[PageCount] = {"page_general", "page_callstack", "page_modules",
                                                 "page_processes", "page_assembler", "page_cpu"};
    static const char* const headings[PageCount] = {"General Information",   "Call Stack Information",
                                                    "Modules Information",   "Processes Information",
                                                    "Assembler Information", "CPU Information"};
    for (int page = 0; page < PageCount; ++page) {
        HWND window = Show(page);
        ASSERT_NE(window, nullptr) << page;
        EXPECT_EQ(CurrentTabPage(), window);
        EXPECT_EQ(CurrentTabPageNumber(), page);
        EXPECT_EQ(GetParent(window), tabs_);
        // Control 102 is the heading and 103 the content, a list view or a rich edit depending on
        // the page.
        EXPECT_EQ(TextOf(GetDlgItem(window, 102)), headings[page]);
        char type[64] = {};
        GetClassNameA(GetDlgItem(window, 103), type, sizeof type);
        EXPECT_STREQ(type, IsListPage(page) ? "SysListView32" : "RichEdit20A");
        // The page sits in the tab control's display area, its content below the heading.
        RECT r = ChildRect(tabs_, window);
        // The page is offset from the display area by 3 pixels to the left and 1 up, and is
        // exactly as wide.
        EXPECT_EQ(r.left, display.left - 3);
        EXPECT_EQ(r.top, display.top - 1);
        EXPECT_EQ(r.right - r.left, display.right - display.left);
        RECT content = ChildRect(window, GetDlgItem(window, 103));
        // The content is inset 3 pixels from the display's left and starts 20 pixels down, below
        // the heading. It is 8 pixels narrower and 24 pixels shorter than the display area.
        EXPECT_EQ(content.left, display.left + 3);
        EXPECT_EQ(content.top, 20);
        EXPECT_EQ(content.right - content.left, display.right - display.left - 8);
        EXPECT_EQ(content.bottom - content.top, display.bottom - display.top - 24);
        Shoot(host_, shots[page]);
    }
    // Switching destroys the page before.
    HWND before = CurrentTabPage();
    Show(PageGeneral);
    EXPECT_FALSE(IsWindow(before));
    // A tab number: with both sections every tab is its page; a number past them is no page.
    EXPECT_EQ(ShowTabPage(7, tabs_, GetModuleHandleA(nullptr)), nullptr);
    EXPECT_EQ(CurrentTabPage(), nullptr);
    // Without the full lists the third tab shows the assembler page.
    DetailPagesContent codeOnly = fixture_.Content();
    // With only the assembler and CPU sections, the Modules and Processes tabs drop out, and tab
    // index 2 maps to the assembler page.
    codeOnly.reportSections = ReportSection::AssemblerAndCpu;
    SetDetailPagesContent(codeOnly);
    HWND third = ShowTabPage(2, tabs_, GetModuleHandleA(nullptr));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(CurrentTabPageNumber(), int(PageAssembler));
    EXPECT_EQ(TextOf(GetDlgItem(third, 102)), "Assembler Information");
}

// A global because resetAutoClose is given a lambda without captures, which can only reach
// globals.
int autoCloseResets = 0;

// Showing a page and the user's input on it restart the exception dialog's auto-close count.
TEST_F(PagesTest, PagesAndTheirInputRestartTheAutoCloseCount)
{
    DialogFrameServices services;
    services.resetAutoClose = [] { ++autoCloseResets; };
    SetDialogFrameServices(services);
    autoCloseResets = 0;
    HWND page = Show(PageCallStack);
    // Building the page resets the count at least once; the click and the key each add more.
    EXPECT_GE(autoCloseResets, 1);
    const int afterShow = autoCloseResets;
    Notify(page, GetDlgItem(page, 103), NM_CLICK, 1, 200, 6);
    EXPECT_GT(autoCloseResets, afterShow);
    const int afterClick = autoCloseResets;
    SendMessageA(page, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_GT(autoCloseResets, afterClick);
    // Empty services, so later tests do not call a callback that belongs to this test.
    SetDialogFrameServices({});
}

TEST_F(PagesTest, RichEditPagesHoldTheSectionsInTheirColours)
{
    struct Probe {
        const char* Find;
        COLORREF Colour;
        bool Bold;
    };
    const struct {
        int Page;
        std::string Text;
        std::vector<Probe> Probes;
    } table[] = {
        {PageGeneral,
         fixture_.header,
         {{"ScryerLog", RGB(0, 100, 100), true},
          {"Application:", RGB(40, 40, 40), true},
          {"1.2", RGB(160, 0, 0), false},
          {"Name/Description", RGB(0, 0, 0), false},
          {"App.exe - (a\\b{c})", RGB(0, 0, 160), false}}},
        {PageAssembler,
         fixture_.assembler,
         {{"00401003", RGB(160, 0, 0), false},
          {"mov", RGB(0, 0, 160), true},
          {"eax, [eax]", RGB(0, 100, 0), false},
          {"; <-- EXCEPTION", RGB(80, 80, 80), false}}},
        {PageCpu,
         fixture_.cpu,
         {{"Registers:", RGB(40, 40, 40), true},
          {"00000001", RGB(0, 0, 160), false},
          {"EDI:", RGB(0, 0, 0), false},
          {"Memory Dump:", RGB(40, 40, 40), true},
          {"8B 00 5D", RGB(0, 0, 160), false},
          {"..].Hello", RGB(160, 0, 0), false}}},
    };
    for (const auto& row : table) {
        HWND page = Show(row.Page);
        HWND edit = GetDlgItem(page, 103);
        std::vector<std::string> expected = Lines(row.Text);
        if (row.Page == PageCpu) // the dump's columns stand at a tab stop
            for (size_t i = 7; i < expected.size(); ++i)
                expected[i] = i == 7 ? "Stack:\tMemory Dump:" : expected[i].replace(18, 3, "\t");
        EXPECT_EQ(Lines(RichEditText(edit)), expected) << row.Page;
        for (const Probe& probe : row.Probes) {
            // The probe text is located in the control, and the character format over its whole
            // length must carry one colour and one bold state.
            const int at = FindInRichEdit(edit, probe.Find);
            ASSERT_GE(at, 0) << probe.Find;
            CHARFORMAT2A format = CharFormatAt(edit, at, int(strlen(probe.Find)));
            EXPECT_EQ(format.crTextColor, probe.Colour) << probe.Find;
            EXPECT_EQ((format.dwEffects & CFE_BOLD) != 0, probe.Bold) << probe.Find;
        }
        // White behind the text.
        HDC dc = GetDC(edit);
        RECT client{};
        GetClientRect(edit, &client);
        // The pixel is sampled near the bottom-right corner, below the text, to check the
        // control's background.
        EXPECT_EQ(GetPixel(dc, client.right - 30, client.bottom - 10), RGB(255, 255, 255));
        ReleaseDC(edit, dc);
    }
}

TEST_F(PagesTest, CallStackTreeCollapsesOnTheSignAndExpandsOnActivation)
{
    HWND page = Show(PageCallStack);
    HWND list = GetDlgItem(page, 103);
    const std::vector<std::string> all = ListColumn(list, 0);
    // Before any click, every row from the fixture is listed, so every group starts expanded.
    ASSERT_EQ(all.size(), fixture_.Rows().size());
    ASSERT_EQ(CellText(list, 1, 0), "00401000");
    EXPECT_EQ(CellText(list, 1, 5), "120[3]");
    // A click beside the sign does nothing; on the sign the first group folds away.
    const int sign = SignLeft(list, 0);
    ASSERT_GE(sign, 0);
    // Only a click inside the sign folds a group. 30 pixels to its right changes nothing, while 5
    // pixels in removes the first group's two rows and leaves its header.
    Notify(page, list, NM_CLICK, 0, sign + 30, 6);
    EXPECT_EQ(ListColumn(list, 0).size(), all.size());
    Notify(page, list, NM_CLICK, 0, sign + 5, 6);
    const size_t folded = ListColumn(list, 0).size();
    EXPECT_EQ(folded, all.size() - 2);
    Shoot(host_, "page_callstack_collapsed");
    // Activating a header row (no line) anywhere on it opens it again.
    Notify(page, list, LVN_ITEMACTIVATE, 0, 200, 6);
    EXPECT_EQ(ListColumn(list, 0), all);
}

TEST_F(PagesTest, ActivatingAFrameRowSendsItsSourceLocationToTheMailslot)
{
    // A read timeout of 0 makes ReadFile fail at once when no message waits, so a row that sends
    // nothing fails the read instead of blocking the test.
    HANDLE slot = CreateMailslotA("\\\\.\\mailslot\\ScryerLog0", 0, 0, nullptr);
    ASSERT_NE(slot, INVALID_HANDLE_VALUE);
    HWND page = Show(PageCallStack);
    HWND list = GetDlgItem(page, 103);
    const struct {
        int Row;
        bool Sends;
        int32_t Line, Offset;
        const char* Unit;
    } table[] = {{1, true, 120, 3, "Main"}, {2, false, 0, 0, ""}, {5, true, 7, 0, "Work"}};
    for (const auto& row : table) {
        Notify(page, list, LVN_ITEMACTIVATE, row.Row, 200, 6);
        uint8_t record[400] = {};
        DWORD read = 0;
        const BOOL got = ReadFile(slot, record, sizeof record, &read, nullptr);
        EXPECT_EQ(got != 0, row.Sends) << row.Row;
        if (!row.Sends)
            continue;
        // Each record is 376 bytes. The unit name is a C string at byte 90, line and offset are
        // 32-bit values at 360 and 364, and two 32-bit values follow at 368 and 372.
        ASSERT_EQ(read, 376u);
        EXPECT_STREQ(reinterpret_cast<char*>(record + 90), row.Unit);
        EXPECT_EQ(*reinterpret_cast<int32_t*>(record + 360), row.Line);
        EXPECT_EQ(*reinterpret_cast<int32_t*>(record + 364), row.Offset);
        // Without the processing's page builder no module record is looked up: both values are 0.
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(record + 368), 0u);
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(record + 372), 0u);
    }
    CloseHandle(slot);
    // Without a mailslot nothing happens.
    Notify(page, list, LVN_ITEMACTIVATE, 1, 200, 6);
}

TEST_F(PagesTest, ColumnWidthsPersistUnderTheirKeys)
{
    HWND page = Show(PageModules);
    HWND list = GetDlgItem(page, 103);
    // Column 6 of the modules list has a default width of 712 while nothing is stored.
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 6, 0), 712);
    EXPECT_EQ(CellText(list, 0, 1), "App.exe");
    EXPECT_EQ(CellText(list, 1, 1), "Lib.dll");
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 5, 123);
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 6, 321);
    // Leaving the page writes its widths to the settings file.
    Show(PageGeneral);
    // The keys do not follow the column indices: column 5's width goes under ColMod6 and column
    // 6's under ColMod5. Reading back uses the same mapping, so 123 and 321 return to columns 5
    // and 6.
    EXPECT_EQ(GetPrivateProfileIntA("Coordinates", "ColMod6", 0, settings_.c_str()), 123u);
    EXPECT_EQ(GetPrivateProfileIntA("Coordinates", "ColMod5", 0, settings_.c_str()), 321u);
    // Column 0 is written as well, with its default width of 80.
    EXPECT_EQ(GetPrivateProfileIntA("Coordinates", "ColMod0", 0, settings_.c_str()), 80u);
    list = GetDlgItem(Show(PageModules), 103);
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 5, 0), 123);
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 6, 0), 321);
    // A stored width that is no number gives the column's default.
    WriteIniText(kScryerSettingsFile, "Coordinates", "ColPro1", "wide");
    list = GetDlgItem(Show(PageProcesses), 103);
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), 134);
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 7, 0), 330);
    EXPECT_EQ(CellText(list, 0, 0), "1234");
}

// The own look paints the page and its heading with the dialog's brush.
TEST_F(PagesTest, OwnLookPaintsThePageWithTheDialogBrush)
{
    // Static, so that the captureless lambda below can return it.
    static HBRUSH brush = CreateSolidBrush(RGB(200, 220, 240)); // not a system colour
    DialogFrameServices services;
    services.ownLook = [] { return true; };
    services.dialogBrush = [] { return brush; };
    SetDialogFrameServices(services);
    HWND page = Show(PageGeneral);
    HDC dc = GetDC(page);
    const RECT heading = ChildRect(page, GetDlgItem(page, 102));
    // The heading and a point near the page's top-right corner must both show the brush's colour,
    // not the system face colour.
    EXPECT_EQ(GetPixel(dc, heading.right - 5, heading.top + 2), RGB(200, 220, 240));
    RECT client{};
    GetClientRect(page, &client);
    EXPECT_EQ(GetPixel(dc, client.right - 2, 3), RGB(200, 220, 240));
    ReleaseDC(page, dc);
    SetDialogFrameServices({});
}

// --- the request dialog

std::vector<std::string> recordedGroups;
// Joins group, title and text with "|" so that a whole call compares as one string.
void RecordGroup(int group, const std::string& title, const std::string& text)
{
    recordedGroups.push_back(std::to_string(group) + "|" + title + "|" + text);
}

TEST(RequestDialog, OkEscAndCloseAllKeepTheTrimmedTextAndAddOneGroup)
{
    DialogFrameServices services;
    services.addReportTextGroup = RecordGroup;
    SetDialogFrameServices(services);
    enum End { Ok, Escape, CloseBox };
    for (End end : {Ok, Escape, CloseBox}) {
        recordedGroups.clear();
        RequestDialogInputs inputs;
        // Steps to reproduce are asked only with this section added to the defaults and a report
        // to send.
        inputs.reportSections = kDefaultReportSections | ReportSection::AskStepsToReproduce;
        inputs.sendReportChosen = true;
        inputs.resources = GetModuleHandleA(nullptr);
        std::string text = "earlier steps";
        bool shown = false;
        // ShowRequestDialog runs modally on its own thread so that this thread can find and drive
        // the dialog; shown is read only after the join.
        std::thread user([&] { shown = ShowRequestDialog(inputs, text); });
        HWND dialog = WaitForWindow("Request");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(TextOf(GetDlgItem(dialog, 101)), "earlier steps");
        EXPECT_EQ(TextOf(GetDlgItem(dialog, 100)), "Please describe the steps to reproduce the error:");
        // The button labelled OK has id 2, IDCANCEL, which is also the command that Escape and the
        // close box produce in a dialog, so all three endings arrive as the same command.
        EXPECT_EQ(TextOf(GetDlgItem(dialog, 2)), "&OK");
        // The label, the edit and the button stand in their rows without overlapping.
        const RECT label = ChildRect(dialog, GetDlgItem(dialog, 100));
        const RECT edit = ChildRect(dialog, GetDlgItem(dialog, 101));
        const RECT ok = ChildRect(dialog, GetDlgItem(dialog, 2));
        EXPECT_EQ(label.left, 10);
        EXPECT_LE(label.bottom, edit.top);
        EXPECT_LE(edit.bottom, ok.top);
        // Blanks at the start and end, and the final CR LF, are trimmed away; the break between
        // the two lines stays.
        SendMessageA(GetDlgItem(dialog, 101), WM_SETTEXT, 0, LPARAM("  1. open\r\n2. crash  \r\n"));
        if (end == Ok) {
            Shoot(dialog, "request_dialog");
            SendMessageA(GetDlgItem(dialog, 2), BM_CLICK, 0, 0);
        } else if (end == Escape) {
            // Posted rather than sent, so the keys pass through the dialog thread's message loop,
            // where dialog keyboard handling turns Escape into a command.
            PostMessageA(GetDlgItem(dialog, 101), WM_KEYDOWN, VK_ESCAPE, 0);
            PostMessageA(GetDlgItem(dialog, 101), WM_KEYUP, VK_ESCAPE, 0);
        } else {
            PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        user.join();
        EXPECT_TRUE(shown);
        EXPECT_EQ(text, "1. open\r\n2. crash") << end;
        // Exactly one group, number 7 with the title "Request", holds the trimmed text.
        EXPECT_EQ(recordedGroups, std::vector<std::string>{"7|Request|1. open\r\n2. crash"}) << end;
        EXPECT_FALSE(IsWindow(dialog));
    }
    SetDialogFrameServices({});
}

TEST(RequestDialog, AskedOnlyWhenAllowed)
{
    const ReportSectionSet ask = ReportSection::AskStepsToReproduce;
    const struct {
        ReportSectionSet Sections;
        bool Duplicate, Send, Log, Dialogs, Asked;
    } table[] = {
        {ask, false, true, false, true, true},   {ask, false, false, true, true, true},
        {ask, false, false, false, true, false}, {kDefaultReportSections, false, true, true, true, false},
        {ask, true, true, true, true, false},    {ask, false, true, true, false, false},
    };
    for (const auto& row : table) {
        RequestDialogInputs inputs;
        inputs.reportSections = row.Sections;
        inputs.reportIsDuplicate = row.Duplicate;
        inputs.sendReportChosen = row.Send;
        inputs.writeLog = row.Log;
        inputs.canShowDialogs = row.Dialogs;
        EXPECT_EQ(RequestDialogAllowed(inputs), row.Asked);
        if (!row.Asked) {
            std::string text = "kept";
            // When not asked, ShowRequestDialog returns false and leaves the caller's text as it
            // was.
            EXPECT_FALSE(ShowRequestDialog(inputs, text));
            EXPECT_EQ(text, "kept");
        }
    }
}

// --- the progress dialog

SendProgressInputs ProgressInputs(bool inlineMode)
{
    SendProgressInputs inputs;
    inputs.mailDelivery = true;
    inputs.inlineProcessing = inlineMode;
    inputs.resources = GetModuleHandleA(nullptr);
    return inputs;
}

TEST(SendProgress, ThreadModeComesUpCentredMovesAndEnds)
{
    // Thread mode: the dialog runs on a thread of its own and is centred on the work area to
    // within a pixel.
    ASSERT_TRUE(BeginSendProgress(true, ProgressInputs(false)));
    HWND dialog = FindWindowA(nullptr, "Send.");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SendProgressWindow(), dialog);
    EXPECT_NE(GetWindowThreadProcessId(dialog, nullptr), GetCurrentThreadId());
    RECT work{}, r{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dialog, &r);
    EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, (work.top + work.bottom) / 2, 1);
    // Delivery's updates from another thread.
    HWND bar = GetDlgItem(dialog, 101);
    // These sends come from the test thread and are handled on the dialog's thread, as delivery's
    // updates would be.
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageA(bar, PBM_SETPOS, 60, 0);
    SetDlgItemTextA(dialog, 100, "Sending message...");
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 60);
    Pump(300);
    Shoot(dialog, "progress_dialog");
    // Ending closes the window and clears SendProgressWindow.
    EndSendProgress();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(SendProgressWindow(), nullptr);
}

TEST(SendProgress, InlineModeIsModelessHereAtTheCorner)
{
    // Inline mode puts the dialog on the calling thread, so only this thread's pumping lets it
    // paint and end.
    ASSERT_TRUE(BeginSendProgress(false, ProgressInputs(true)));
    HWND dialog = SendProgressWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Send."), dialog);
    EXPECT_EQ(GetWindowThreadProcessId(dialog, nullptr), GetCurrentThreadId());
    RECT work{}, r{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dialog, &r);
    // The dialog sits in the work area's bottom-right corner.
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.bottom, work.bottom);
    Pump(200);
    Shoot(dialog, "progress_dialog_corner");
    EndSendProgress();
    // The window is checked only after a pump, which lets its destruction complete on this thread.
    Pump(100);
    EXPECT_FALSE(IsWindow(dialog));
}

std::vector<std::string> warningBoxes;
int RecordWarningBox(const std::string& text, const std::string&, uint32_t)
{
    warningBoxes.push_back(text);
    // Returns 1 without showing any box.
    return 1;
}

// A second start while a dialog is still up ends the first before the second comes (its thread
// reads the inputs being replaced); a transport's warning shows its box only while a dialog is up.
TEST(SendProgress, AnEarlierDialogEndsFirstAndWarningsBoxOnlyWhileUp)
{
    // The members in order (windows.h renames MessageBox): the debugger line, the box.
    const FailureOutputReceivers receivers{[](const std::string&) {}, RecordWarningBox, nullptr};
    // receivers is a local, so it is unset again before the test returns.
    SetFailureOutputReceivers(&receivers);
    warningBoxes.clear();
    ASSERT_TRUE(BeginSendProgress(true, ProgressInputs(false)));
    HWND first = SendProgressWindow();
    // Raised while the first dialog is up, so a box is recorded.
    ReportLibraryWarning(eeEmailSMTPError, "while the first is up");
    // A second start while the first dialog is up must end the first one before the second comes.
    ASSERT_TRUE(BeginSendProgress(true, ProgressInputs(false)));
    HWND second = SendProgressWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(IsWindow(first)) << "the first dialog is left up";
    EXPECT_EQ(FindWindowA(nullptr, "Send."), second);
    EndSendProgress();
    EXPECT_FALSE(IsWindow(second));
    ReportLibraryWarning(eeEmailSMTPError, "after the end");
    ReportLibraryWarning(eeLogError, "not a transport's");
    // Only the warning raised while a dialog was up produced a box. The one after the end, and the
    // one that is not a transport's, produced none.
    EXPECT_EQ(warningBoxes, std::vector<std::string>{"while the first is up"});
    SetFailureOutputReceivers(nullptr);
}

TEST(SendProgress, NoDialogWhenNotAskedAndNoHangWhenItCannotBeMade)
{
    const SendOptionSet shown = kDefaultSendOptions, hidden = shown.Without(SendOption::ShowProgress);
    const struct {
        SendOptionSet Options;
        bool Mail, Web, Dialogs;
    } quiet[] = {{hidden, true, false, true}, {shown, false, false, true}, {shown, true, true, false}};
    for (const auto& row : quiet) {
        SendProgressInputs inputs = ProgressInputs(false);
        inputs.sendOptions = row.Options;
        inputs.mailDelivery = row.Mail;
        inputs.webDelivery = row.Web;
        inputs.canShowDialogs = row.Dialogs;
        const DWORD start = GetTickCount();
        EXPECT_FALSE(BeginSendProgress(true, inputs));
        // Each refusal returns within a second, leaves StandInDialogPainted() true and leaves no
        // "Send." window.
        EXPECT_LT(GetTickCount() - start, 1000u);
        EXPECT_TRUE(StandInDialogPainted());
        EXPECT_EQ(FindWindowA(nullptr, "Send."), nullptr);
    }
    // No template in these resources: both modes give up at once instead of waiting forever.
    for (bool inlineMode : {false, true}) {
        SendProgressInputs inputs = ProgressInputs(inlineMode);
        // kernel32.dll has no dialog template for the progress dialog. Both modes must return
        // false in under 2500 ms, well short of the 3000 ms wait.
        inputs.resources = GetModuleHandleA("kernel32.dll");
        inputs.waitMs = 3000;
        const DWORD start = GetTickCount();
        EXPECT_FALSE(BeginSendProgress(true, inputs));
        EXPECT_LT(GetTickCount() - start, 2500u) << inlineMode;
    }
}

} // namespace
} // namespace scryer
