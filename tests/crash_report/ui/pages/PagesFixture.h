// The report the pages' Wine tests show, and the routines that drive and read real windows.
#pragma once

#include "crash_report/ui/CallStackPageRows.h"
#include "crash_report/ui/DetailPages.h"
#include "crash_report/ui/ListPageRows.h"
#include "crash_report/ui/Screenshot.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>

#include <string>
#include <vector>

namespace pagestest {

using namespace scryer;

// GetTempPathA returns the folder with its trailing backslash, so the name is appended directly;
// if the call fails the buffer stays empty and the result is just the bare name.
inline std::string TempPath(const std::string& name)
{
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

// Drains every queued message of the calling thread, sleeps 10 ms, and repeats until the time is
// up. It always runs at least one round, even for zero, so Pump(200) makes about twenty rounds.
inline void Pump(int milliseconds = 200)
{
    const DWORD until = GetTickCount() + DWORD(milliseconds);
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    } while (GetTickCount() < until);
}

// Captions longer than 511 characters come back cut, and a failed call gives an empty string.
inline std::string TextOf(HWND window)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// A child's rectangle in its parent's client coordinates.
inline RECT ChildRect(HWND parent, HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    // A null source means screen coordinates; the RECT's two corners are mapped as two POINTs into
    // the parent's client area.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Polls by exact caption every 20 ms and accepts only a visible window. The count adds up sleeps
// only, so with 5000 it makes at most 250 checks and may take longer than five seconds in total.
inline HWND WaitForWindow(const char* caption, int milliseconds = 5000)
{
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (HWND window = FindWindowA(nullptr, caption))
            if (IsWindowVisible(window))
                return window;
        Sleep(20);
    }
    return nullptr;
}

// The window photographed by the library's capture (the foreground window only) into the folder
// SCRYER_PAGE_SHOTS names, else the temporary folder.
inline void Shoot(HWND window, const std::string& name)
{
    // The redraw paints the window and all its children synchronously, then the pump lets pending
    // paint and layout messages finish before the capture.
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump(300);
    char folder[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("SCRYER_PAGE_SHOTS", folder, sizeof folder);
    // GetEnvironmentVariableA returns zero when the variable is unset, which selects the temporary
    // folder.
    const std::string path = n ? std::string(folder) + "\\" + name + ".png" : TempPath(name + ".png");
    ScreenshotInputs inputs;
    inputs.SendOptions = SendOption::ActiveWindowOnly;
    // The file is written only when the capture succeeded; the capture is released in either case.
    if (CaptureScreenshot(inputs))
        SaveScreenshotPng(path);
    ReleaseScreenshot();
}

// EDITSTREAM callback: cookie carries the address of the std::string from RichEditText. It appends
// each chunk, reports all of it as taken, and returns 0 so the control keeps streaming.
inline DWORD CALLBACK CollectText(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done)
{
    reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<char*>(buffer), size_t(count));
    *done = count;
    return 0;
}

// Streams the control's plain text out in chunks, so there is no fixed buffer limit as with
// TextOf; the control's own line breaks are kept for Lines to split.
inline std::string RichEditText(HWND edit)
{
    std::string text;
    EDITSTREAM stream{DWORD_PTR(&text), 0, CollectText};
    SendMessageA(edit, EM_STREAMOUT, SF_TEXT, LPARAM(&stream));
    return text;
}

// Lines without their breaks (CR LF, CR or LF) and without trailing empty lines.
inline std::vector<std::string> Lines(const std::string& text)
{
    // Starts with one empty line that gathers characters until the first break. For example,
    // "a\r\nb\r\n" gives "a", "b", "" and then drops the last, leaving {"a","b"}. Empty lines
    // inside the text are kept, and empty text gives an empty vector.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // The LF of a CR LF pair is skipped so the pair counts as one break and does not open
            // a second line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Searches the whole text (0 to -1) forward and case-sensitively, returning the character position
// of the first match, or -1 when none is found.
inline int FindInRichEdit(HWND edit, const char* text)
{
    FINDTEXTA find{};
    find.chrg = {0, -1};
    find.lpstrText = text;
    return int(SendMessageA(edit, EM_FINDTEXT, FR_DOWN | FR_MATCHCASE, LPARAM(&find)));
}

// Moves the control's selection: it selects the range, reads colour and bold for the selection,
// then collapses the selection to the start. With SCF_SELECTION the returned dwMask loses the bit
// of any attribute that is not uniform across the range.
inline CHARFORMAT2A CharFormatAt(HWND edit, int at, int length)
{
    SendMessageA(edit, EM_SETSEL, at, at + length);
    CHARFORMAT2A format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR | CFM_BOLD;
    SendMessageA(edit, EM_GETCHARFORMAT, SCF_SELECTION, LPARAM(&format));
    SendMessageA(edit, EM_SETSEL, 0, 0);
    return format;
}

// The row goes in wParam and the column in iSubItem; text longer than 255 characters comes back
// cut.
inline std::string CellText(HWND list, int row, int column)
{
    char text[256] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, row, LPARAM(&item));
    return text;
}

// One cell per row, in row order, as many as the list reports items.
inline std::vector<std::string> ListColumn(HWND list, int column)
{
    std::vector<std::string> cells;
    const int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        cells.push_back(CellText(list, i, column));
    return cells;
}

// Where a header row's plus or minus sign is drawn: the first pixel of its grey border along the
// row, relative to the row's bounds; -1 when none is seen.
inline int SignLeft(HWND list, int row)
{
    // Setting left to LVIR_BOUNDS tells LVM_GETITEMRECT which rectangle to return. The scan walks
    // the first 80 pixel columns left to right, each top to bottom, and stops at the first exact
    // RGB(128,128,128). A hit at r.left + 14 returns 14. GetPixel reads what is on screen, so the
    // row must be visible and uncovered.
    RECT r{};
    r.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, row, LPARAM(&r));
    HDC dc = GetDC(list);
    int found = -1;
    for (int x = r.left; x < r.left + 80 && found < 0; ++x)
        for (int y = r.top; y < r.bottom && found < 0; ++y)
            if (GetPixel(dc, x, y) == RGB(128, 128, 128))
                found = x - r.left;
    ReleaseDC(list, dc);
    return found;
}

// What the list view tells its page for a click or an activation on `row` at (x, y) within the row.
inline void Notify(HWND page, HWND list, UINT code, int row, int x, int y)
{
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // An item index of -1 applies the zero state under the mask to every row, clearing selection
    // and focus before the one row is set.
    SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&state)); // one row selected, as a click leaves it
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, row, LPARAM(&state));
    RECT r{};
    r.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, row, LPARAM(&r));
    NMITEMACTIVATE note{};
    // The control id 103 goes both in hdr.idFrom and in wParam. The click point is in the list's
    // client coordinates: a row at left 0 and top 40 with x 10, y 5 gives (10, 45). The pump
    // afterwards lets whatever the page posts in reply run.
    note.hdr = {list, 103, code};
    note.iItem = row;
    note.ptAction = {r.left + x, r.top + y};
    SendMessageA(page, WM_NOTIFY, 103, LPARAM(&note));
    Pump(100);
}

struct PagesFixture {
    // Lines end in CR LF. The name line carries a backslash and braces, which RTF treats as
    // control characters.
    std::string header = "ScryerLog 6.0.14\r\n"
                         "\r\n"
                         "Application:\r\n"
                         "-------------------------------------------------------\r\n"
                         "  1.1 Start Date      : Sat, 12 Dec 2026 08:00:00 +0000\r\n"
                         "  1.2 Name/Description: App.exe - (a\\b{c})\r\n"
                         "  1.3 Version Number  : 1.2.3.4\r\n"
                         "\r\n"
                         "Exception:\r\n"
                         "-------------------------------------------------------\r\n"
                         "  2.1 Type          : EAccessViolation\r\n"
                         "  2.2 Message       : Access violation at address 00401003.\r\n";
    std::string assembler = "; Line=12 - Offset=2\r\n"
                            "; ------------------\r\n"
                            "00401003  mov     eax, [eax]  ; <-- EXCEPTION\r\n"
                            "00401005  pop     ebp\r\n"
                            "00401006  ret\r\n";
    // The dump's character column on the second line also carries a backslash and braces.
    std::string cpu = "Registers:\r\n"
                      "-----------------------------\r\n"
                      "EAX: 00000001   EDI: 0012FF90\r\n"
                      "EBX: 7FFDF000   ESI: 00401000\r\n"
                      "ECX: 00000012   ESP: 0012FF40\r\n"
                      "EDX: 0012FF88   EIP: 00401003\r\n"
                      "\r\n"
                      "Stack:               Memory Dump:\r\n"
                      "------------------   ---------------------------------------------------------------------------\r\n"
                      "0012FF40: 00401000   00401003: 8B 00 5D C3 48 65 6C 6C 6F 2C 20 72 65 70 6F 72  ..].Hello, repor\r\n"
                      "0012FF44: 00401111   00401013: 5C 7B 7D 7E 20 27 2E 35 3C 43 4A 51 58 5F 66 6D  \\{}~ '.5<CJQX_fm\r\n";

    // Stack entries hold pointers to program and library, so those pointers stay valid only while
    // this fixture object lives.
    TScryerModuleInfo program, library;
    TScryerStackList stack;
    TScryerModulesList modules;
    TScryerProcessesList processes;
    ReportThreads threads;

    PagesFixture()
    {
        program.fileName = "C:\\app\\App.exe";
        program.kind = 1;
        library.fileName = "C:\\app\\Lib.dll";
        library.kind = 3;
        threads.mainThreadId = 10;
        // Thread 10 is the main thread and 20 carries a class name; thread 30, used below, is not
        // among the known threads.
        threads.known = {{10, 0, ""}, {20, 2, "TWorker"}};
        // Entries are listed per thread: two for thread 10 in part 0, two for thread 20 in part 1
        // with the first marked as raising, and one for thread 30 with no module.
        Add(4, &program, 10, 0, 0, 0x401000, "Main", "TForm1", "Button1Click", 120, 3);
        Add(2, &library, 10, 0, 0, 0x10001000, "", "", "Helper", 0, 0);
        Add(4, &library, 20, 1, 1, 0x10002000, "Work", "TWorker", "Execute", 7, 0);
        Add(4, &library, 20, 1, 0, 0x10002100, "Work", "", "Loop", 9, 2);
        Add(4, nullptr, 30, 1, 0, 0x00500010, "Other", "", "Wait", 9, 1);
        // Three modules that differ only in their path; every other field is the same.
        for (const char* path : {"C:\\app\\App.exe", "C:\\app\\Lib.dll", "C:\\app\\Pack.bpl"}) {
            auto module = std::make_unique<TScryerModuleInfo>();
            module->handle = 0x400000;
            module->fileName = path;
            module->description = "Demo module";
            module->version = "1.2.3.4";
            module->fileSize = 4096;
            module->fileDate = 46368.75;
            modules.Add(std::move(module));
        }
        auto process = std::make_unique<TScryerProcessInfo>();
        process->processId = 1234;
        process->fileName = "C:\\Windows\\explorer.exe";
        process->description = "Explorer";
        process->version = "6.1";
        process->priorityClass = 0x20;
        // 1 << 20 is 1048576.
        process->memory = 1 << 20;
        process->threads = 12;
        processes.Add(std::move(process));
    }
    void Add(uint8_t kind, TScryerModuleInfo* module, uint32_t thread, uint8_t part, uint8_t raising,
             uint32_t address, const char* unit, const char* className, const char* procedure, int line, int offset)
    {
        // Entries are appended in call order, and that order is the order the rows are built in.
        auto entry = std::make_unique<StackEntry>();
        entry->kind = kind;
        entry->module = module;
        entry->threadId = thread;
        entry->stackPart = part;
        entry->raisingFrame = raising;
        entry->address = address;
        entry->unit = unit;
        entry->className = className;
        entry->procedure = procedure;
        entry->line = line;
        entry->offset = offset;
        stack.Add(std::move(entry));
    }
    std::vector<CallStackPageRow> Rows() const
    {
        // Only procedure entries are asked for, and the rows are built as for a program, not a
        // library (false).
        ReportOptions options;
        options.stackOptions = StackOption::ProcedureEntries;
        return BuildCallStackPageRows(stack, threads, options, false);
    }
    DetailPagesContent Content() const
    {
        // Each call rebuilds the call-stack, modules and processes rows from the fixture's lists.
        DetailPagesContent c;
        c.headerText = header;
        c.assemblerText = assembler;
        c.cpuText = cpu;
        c.callStack = Rows();
        c.modules = ModulesPageRows(modules);
        c.processes = ProcessesPageRows(processes);
        return c;
    }
};

} // namespace pagestest
