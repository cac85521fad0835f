// The scenario programs under Wine, judged by what a user or operator sees of them: their exit
// codes, the windows of their process, the report log (.slf) read back, ScryerLog.ini, the files
// they leave and the record the development environment's mailslot receives.
#include "tests/crash_report/scenarios/ScenarioRuns.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/report/TLogFile.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace scryer {
namespace {

using namespace scenario;

constexpr const char* kDialogCaption = "Error occurred";
constexpr DWORD kDialogWaitMs = 60000;

std::string SettingsFile() { return ScryerUserFolder() + "\\ScryerLog.ini"; }

std::string IniValue(const char* section, const char* key)
{
    char value[256] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof value, SettingsFile().c_str());
    return value;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Delivery to a loopback port nobody listens on: the send fails at once, with no box.
std::string FailingMail()
{
    return " MailDelivery=2 SmtpServer=127.0.0.1 SmtpServerPort=" + std::to_string(ClosedPort()) +
           " SmtpSender=app@scenario.test MailRecipients=dev@scenario.test";
}

int ReportsIn(const std::string& log)
{
    if (!Exists(log))
        return 0;
    TLogFile file(log, true);
    return file.Count();
}

// The program's compilation date as the module record keeps it: the two values of the
// source-location record. Close to the program file's own date.
double AsDate(uint32_t low, uint32_t high)
{
    const uint64_t bits = uint64_t(high) << 32 | low;
    double date;
    std::memcpy(&date, &bits, sizeof date);
    return date;
}

double FileDate(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    const uint64_t ticks = uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    return double(ticks) / 864000000000.0 - 109205.0; // days since 1899-12-30
}

// Memory in the program's process for the list view messages that take a pointer.
class RemoteBuffer {
public:
    RemoteBuffer(DWORD processId, size_t size)
        : process_(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId)),
          size_(size)
    {
        if (process_)
            at_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteBuffer()
    {
        if (at_)
            VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
        if (process_)
            CloseHandle(process_);
    }
    bool Ok() const { return at_ != nullptr; }
    LPARAM Address(size_t offset = 0) const { return LPARAM(static_cast<char*>(at_) + offset); }
    void Write(const void* bytes, size_t size, size_t offset = 0)
    {
        WriteProcessMemory(process_, static_cast<char*>(at_) + offset, bytes, size, nullptr);
    }
    void Read(void* bytes, size_t size, size_t offset = 0) const
    {
        ReadProcessMemory(process_, static_cast<char*>(at_) + offset, bytes, size, nullptr);
    }

private:
    HANDLE process_;
    void* at_ = nullptr;
    size_t size_;
};

std::string CellText(RemoteBuffer& remote, HWND list, int row, int column)
{
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<char*>(remote.Address(sizeof item));
    item.cchTextMax = 200;
    remote.Write(&item, sizeof item);
    SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(row), remote.Address());
    char text[201] = {};
    remote.Read(text, 200, sizeof item);
    return text;
}

// Selects the row and double-clicks it, as a user does to send its source location.
void ActivateRow(RemoteBuffer& remote, HWND list, int row)
{
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    remote.Write(&state, sizeof state);
    SendMessageA(list, LVM_SETITEMSTATE, WPARAM(row), remote.Address());
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    remote.Write(&bounds, sizeof bounds);
    SendMessageA(list, LVM_GETITEMRECT, WPARAM(row), remote.Address());
    remote.Read(&bounds, sizeof bounds);
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(bounds.left + 20, (bounds.top + bounds.bottom) / 2));
}

struct ChildSearch {
    const char* type;
    HWND found;
};

BOOL CALLBACK MatchChild(HWND child, LPARAM data)
{
    auto* s = reinterpret_cast<ChildSearch*>(data);
    char name[64] = {};
    GetClassNameA(child, name, sizeof name);
    if (IsWindowVisible(child) && std::string(name) == s->type) {
        s->found = child;
        return FALSE;
    }
    return TRUE;
}

HWND VisibleChildOfClass(HWND parent, const char* type)
{
    ChildSearch search{type, nullptr};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The call-stack list of the detailed dialog once its rows are in.
HWND CallStackList(HWND dialog)
{
    for (int i = 0; i < 200; ++i, Sleep(50)) {
        HWND list = VisibleChildOfClass(dialog, "SysListView32");
        if (list && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0)
            return list;
    }
    return nullptr;
}

std::string DialogItemText(HWND dialog, int id)
{
    char text[256] = {};
    SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, LPARAM(text));
    return text;
}

void SetDialogItemText(HWND dialog, int id, const std::string& text)
{
    SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, LPARAM(text.c_str()));
}

// Waits for the dialog of the next exception (a new window once the one before is gone).
HWND NextDialog(WindowWatch& watch, HWND before)
{
    for (int i = 0; i < 300 && before && IsWindow(before); ++i)
        Sleep(20);
    return watch.WaitFor(kDialogCaption, kDialogWaitMs);
}

// --- the automatic-crash action

// A window program raising AutoCrashCount exceptions within the window is restarted (the second
// instance leaves its mark) or ended with exit code 1; one exception fewer, a window too short or
// no action leave it running to its own end.
TEST(Scenarios, AutoCrashActionRestartsOrEndsTheProgram)
{
    const struct {
        const char* name;
        int action, throws, count, minutes;
        DWORD exitCode;
        bool restarted;
    } rows[] = {
        {"restart", 2, 3, 3, 1, 1, true},
        {"terminate", 1, 3, 3, 1, 1, false},
        {"one exception short", 1, 2, 3, 1, 0, false},
        {"a window too short", 1, 3, 3, 0, 0, false},
        {"no action", 0, 3, 3, 1, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = ScratchFolder("autocrash");
        const std::string log = folder + "Auto.slf", marker = folder + "marker";
        const std::string arguments =
            "throw:" + std::to_string(row.throws) +
            " DialogStyle=0 TerminateAction=0 SendOptions=0 AutoCrashAction=" + std::to_string(row.action) +
            " AutoCrashCount=" + std::to_string(row.count) + " AutoCrashWindowMinutes=" + std::to_string(row.minutes) +
            FailingMail() + " LogFolder=" + Quoted(log) + " marker=" + Quoted(marker);
        const ScenarioRun run = RunScenario(kWindowProgram, arguments);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_EQ(ReportsIn(log), row.throws) << "every exception reported before the action";
        bool restarted = false;
        for (int i = 0; i < (row.restarted ? 300 : 20) && !restarted; ++i, Sleep(100))
            restarted = Exists(marker + ".restarted");
        EXPECT_EQ(restarted, row.restarted);
        if (restarted) {
            EXPECT_NE(ReadFile(marker + ".restarted").find("throw:3"), std::string::npos) << "its own command line";
        }
    }
}

// A program that moved to another working folder before its fault is restarted where it started:
// the restarted instance's working folder is the first one's start folder.
TEST(Scenarios, ARestartedProgramBeginsInTheFolderItStartedIn)
{
    const std::string folder = ScratchFolder("startfolder");
    // The folders without their last backslash (one before a closing quote would escape it).
    std::string start = ScratchFolder("startfolder_start"), moved = ScratchFolder("startfolder_moved");
    start.pop_back();
    moved.pop_back();
    const std::string marker = folder + "marker";
    const std::string arguments = "throw:1 DialogStyle=0 TerminateAction=0 SendOptions=0 AutoCrashAction=2 "
                                  "AutoCrashCount=1 AutoCrashWindowMinutes=1" +
                                  FailingMail() + " LogFolder=" + Quoted(folder + "Start.slf") +
                                  " marker=" + Quoted(marker) + " folder=" + Quoted(moved);
    char before[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof before, before);
    ASSERT_TRUE(SetCurrentDirectoryA(start.c_str()));
    const ScenarioRun run = RunScenario(kWindowProgram, arguments);
    SetCurrentDirectoryA(before);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1u) << "ended for its restart";
    for (int i = 0; i < 300 && !Exists(marker + ".restarted"); ++i)
        Sleep(100);
    const std::string restarted = ReadFile(marker + ".restarted");
    ASSERT_NE(restarted, "") << "not restarted";
    EXPECT_EQ(restarted.substr(restarted.find('\n') + 1), start);
}

// --- the program's subscriber and the dialogs

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// Waits until the file holds the line (false when it never does).
bool WaitForLine(const std::string& path, const std::string& line)
{
    for (int i = 0; i < 500; ++i, Sleep(20)) {
        const std::vector<std::string> lines = Lines(ReadFile(path));
        if (std::find(lines.begin(), lines.end(), line) != lines.end())
            return true;
    }
    return false;
}

// `expected` appear in `lines` in this order (others may lie between).
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    size_t next = 0;
    for (const std::string& line : lines)
        if (next < expected.size() && line == expected[next])
            ++next;
    return next == expected.size();
}

// The dialogs' Help buttons reach the program's subscriber as the custom-button event, whose close
// flag ends the dialog; Terminate reaches it as action 8, whose refusal brings the dialog back and
// whose consent ends the program.
TEST(Scenarios, TheDialogsButtonsReachTheProgramsSubscriber)
{
    const struct {
        const char* name;
        int style, help;
        bool close;
    } rows[] = {
        {"detailed dialog: Help, then Terminate refused once and taken", 3, 105, false},
        {"send-report dialog: Help that closes it", 2, 1002, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = ScratchFolder("buttons");
        const std::string events = folder + "events.txt";
        const std::string arguments = "throw:1 DialogStyle=" + std::to_string(row.style) +
                                      " DialogOptions=0x38F TerminateAction=1 ErrorsBeforeTerminateButton=0 "
                                      "AutoCrashAction=0 refuse=1 close=" +
                                      std::to_string(int(row.close)) + " LogFolder=" + Quoted(folder + "Buttons.slf") +
                                      " events=" + Quoted(events);
        bool stayedUp = false, shownAgain = false;
        const ScenarioRun run = RunScenario(kWindowProgram, arguments, [&](DWORD, WindowWatch& watch) {
            HWND dialog = watch.WaitFor(kDialogCaption, kDialogWaitMs);
            ASSERT_NE(dialog, nullptr) << "no dialog";
            Sleep(300);
            PostMessageA(dialog, WM_COMMAND, WPARAM(row.help), 0);
            ASSERT_TRUE(WaitForLine(events, "button 0")) << ReadFile(events);
            if (row.close)
                return;
            Sleep(300);
            stayedUp = IsWindow(dialog) && watch.Find(kDialogCaption) == dialog;
            PostMessageA(dialog, WM_COMMAND, 103, 0); // Terminate: refused
            HWND again = NextDialog(watch, dialog);
            shownAgain = again != nullptr;
            ASSERT_NE(again, nullptr) << "the refused action did not bring the dialog back";
            Sleep(300);
            PostMessageA(again, WM_COMMAND, 103, 0); // Terminate: taken
        });
        ASSERT_TRUE(run.ended);
        const std::vector<std::string> lines = Lines(ReadFile(events));
        if (row.close) {
            EXPECT_EQ(run.exitCode, 0u) << "the dialog closed and the program went on";
            EXPECT_TRUE(InOrder(lines, {"notify", "action 0 1", "button 0", "action 1 1"})) << ReadFile(events);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "action 8 1"), 0);
            continue;
        }
        EXPECT_TRUE(stayedUp) << "a Help the subscriber does not close keeps the dialog";
        EXPECT_TRUE(shownAgain);
        EXPECT_EQ(run.exitCode, 1u) << "terminated";
        EXPECT_TRUE(InOrder(lines, {"notify", "action 0 1", "button 0", "action 8 1", "action 8 1"}))
            << ReadFile(events);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "action 8 1"), 2);
    }
}

// An option a subscriber changes while the exception is notified takes effect in that exception's
// report already: the report goes to the log the subscriber named, and so does the next one.
TEST(Scenarios, AnOptionTheSubscriberChangesTakesEffectInTheReportBeingMade)
{
    const std::string folder = ScratchFolder("change");
    const std::string first = folder + "First.slf", second = folder + "Second.slf";
    const std::string arguments = "throw:2 DialogStyle=0 TerminateAction=0 AutoCrashAction=0 ReportSections=0x30 "
                                  "LogFolder=" +
                                  Quoted(first) + " events=" + Quoted(folder + "events.txt") + " " +
                                  Quoted("change=LogFolder=" + second);
    const ScenarioRun run = RunScenario(kWindowProgram, arguments);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(ReportsIn(first), 0);
    EXPECT_EQ(ReportsIn(second), 2);
}

// --- the detailed dialog shown by the processing

// A column width changed on the call-stack page is there again when the next exception shows the
// dialog, and ScryerLog.ini holds it; a frame's double-click sends its source location with the
// values of the program's module record.
TEST(Scenarios, DetailedDialogKeepsColumnWidthsAndSendsTheFramesModule)
{
    WritePrivateProfileStringA("Coordinates", "Col2", nullptr, SettingsFile().c_str());
    HANDLE slot = CreateMailslotA("\\\\.\\mailslot\\ScryerLog0", 0, 5000, nullptr);
    ASSERT_NE(slot, INVALID_HANDLE_VALUE);
    const std::string folder = ScratchFolder("details");
    const std::string arguments = "throw:2 DialogStyle=3 DialogOptions=0x19F InitialTab=1 ReportSections=0x30 "
                                  "TerminateAction=0 AutoCrashAction=0 LogFolder=" +
                                  Quoted(folder + "Details.slf");
    int secondWidth = -1;
    std::string unit, line;
    const ScenarioRun run = RunScenario(kWindowProgram, arguments, [&](DWORD process, WindowWatch& watch) {
        HWND dialog = watch.WaitFor(kDialogCaption, kDialogWaitMs);
        ASSERT_NE(dialog, nullptr) << "no detailed dialog";
        HWND list = CallStackList(dialog);
        ASSERT_NE(list, nullptr) << "no call-stack rows";
        SendMessageA(list, LVM_SETCOLUMNWIDTH, 2, 177);
        RemoteBuffer remote(process, 4096);
        ASSERT_TRUE(remote.Ok());
        const int rows = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < rows && line.empty(); ++row) {
            if (CellText(remote, list, row, 5).empty())
                continue; // a thread's header or a frame without a line: nothing is sent
            unit = CellText(remote, list, row, 2);
            line = CellText(remote, list, row, 5);
            ActivateRow(remote, list, row);
        }
        Sleep(500);
        PostMessageA(dialog, WM_COMMAND, 102, 0); // OK
        HWND second = NextDialog(watch, dialog);
        ASSERT_NE(second, nullptr) << "no dialog for the second exception";
        HWND secondList = CallStackList(second);
        ASSERT_NE(secondList, nullptr);
        secondWidth = int(SendMessageA(secondList, LVM_GETCOLUMNWIDTH, 2, 0));
        PostMessageA(second, WM_COMMAND, 102, 0);
    });
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(secondWidth, 177);
    EXPECT_EQ(IniValue("Coordinates", "Col2"), "177");

    ASSERT_FALSE(line.empty()) << "no frame with a line on the call-stack page";
    uint8_t record[400] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(slot, record, sizeof record, &read, nullptr)) << "nothing reached the mailslot";
    CloseHandle(slot);
    ASSERT_EQ(read, 376u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 90)), unit);
    EXPECT_EQ(std::to_string(*reinterpret_cast<int32_t*>(record + 360)), line.substr(0, line.find('[')));
    const double compiled =
        AsDate(*reinterpret_cast<uint32_t*>(record + 368), *reinterpret_cast<uint32_t*>(record + 372));
    EXPECT_LT(std::fabs(compiled - FileDate(ProgramFolder() + kWindowProgram)), 2.0)
        << "the module values are the program's compilation date: " << compiled;
}

// Set to close by itself after a second, the exception dialog is gone about a second after it came
// up, in its compact and its detailed form on any page (a busy machine makes it later, never
// sooner; three seconds is a fault).
TEST(Scenarios, DetailedDialogClosesByItselfOnTime)
{
    const struct {
        const char* name;
        const char* what;
        const char* options;
        DWORD exitCode;
    } rows[] = {
        {"compact", "throw:1", "DialogOptions=0x18F", 0},
        {"detailed, general page", "throw:1", "DialogOptions=0x19F InitialTab=0", 0},
        {"detailed, call-stack page", "throw:1", "DialogOptions=0x19F InitialTab=1", 0},
        {"detailed, own look, modules page", "throw:1", "DialogOptions=0x1DF InitialTab=2", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = ScratchFolder("autoclose");
        const std::string arguments = std::string(row.what) +
                                      " DialogStyle=3 DialogAutoCloseSeconds=1 ReportSections=0x30 "
                                      "TerminateAction=0 AutoCrashAction=0 " +
                                      std::string(row.options) + " LogFolder=" + Quoted(folder + "AutoClose.slf");
        DWORD shownFor = 0;
        const ScenarioRun run = RunScenario(kWindowProgram, arguments, [&](DWORD, WindowWatch& watch) {
            HWND dialog = watch.WaitFor(kDialogCaption, kDialogWaitMs);
            ASSERT_NE(dialog, nullptr);
            const DWORD shown = GetTickCount();
            while (IsWindow(dialog) && IsWindowVisible(dialog) && GetTickCount() - shown < 10000)
                Sleep(10);
            shownFor = GetTickCount() - shown;
        });
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_LT(shownFor, 2500u) << "closed only after " << shownFor << " ms";
        std::printf("%s: up %lu ms\n", row.name, static_cast<unsigned long>(shownFor));
    }
}

// --- the send-report dialog

// Esc, the close box and auto-close each end the dialog with what the user typed: the report and the
// next one hold the e-mail address, the report holds the request, ScryerLog.ini keeps the address.
// Only Esc drops the send: the others send, and the failed sends leave their archives.
TEST(Scenarios, SendReportDialogEndsTakeWhatWasTyped)
{
    enum End { Escape, CloseBox, AutoClose };
    const struct {
        const char* name;
        End end;
        bool sent;
    } rows[] = {{"Esc", Escape, false}, {"close box", CloseBox, true}, {"auto-close", AutoClose, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WritePrivateProfileStringA("User", "Email", nullptr, SettingsFile().c_str());
        const std::string folder = ScratchFolder("sendreport");
        const std::string log = folder + "Send.slf";
        const std::string arguments = "throw:2 DialogStyle=2 ReportSections=0x32 SendOptions=0 HandlingOptions=0x78 "
                                      "TerminateAction=0 AutoCrashAction=0 DialogAutoCloseSeconds=" +
                                      std::string(row.end == AutoClose ? "2" : "0") + FailingMail() +
                                      " LogFolder=" + Quoted(log);
        std::string prefilled;
        const ScenarioRun run = RunScenario(kWindowProgram, arguments, [&](DWORD, WindowWatch& watch) {
            HWND dialog = nullptr;
            for (const char* who : {"first", "second"}) {
                dialog = NextDialog(watch, dialog);
                ASSERT_NE(dialog, nullptr) << "no dialog for the " << who << " exception";
                Sleep(300);
                if (std::string(who) == "second")
                    prefilled = DialogItemText(dialog, 111);
                SetDialogItemText(dialog, 111, std::string(who) + "@host.org");
                SetDialogItemText(dialog, 109, std::string("steps ") + who);
                if (row.end == Escape) {
                    PostMessageA(GetDlgItem(dialog, 111), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
                    PostMessageA(GetDlgItem(dialog, 111), WM_KEYUP, VK_ESCAPE, 0xC0010001);
                } else if (row.end == CloseBox) {
                    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                }
            }
        });
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(prefilled, "first@host.org") << "the address typed before comes back";
        EXPECT_EQ(IniValue("User", "Email"), "second@host.org");
        ASSERT_EQ(ReportsIn(log), 2);
        TLogFile file(log, true);
        for (int i = 0; i < 2; ++i) {
            const std::string who = i == 0 ? "first" : "second";
            EXPECT_EQ(file.GetField("3.3", i), who + "@host.org");
            const std::string& report = file.Report(i);
            const size_t request = report.find("\r\nRequest:\r\n");
            EXPECT_NE(request, std::string::npos) << report.substr(0, 2000);
            EXPECT_NE(report.find("steps " + who, request), std::string::npos);
        }
        EXPECT_EQ(Exists(folder + "BugReport.zip"), row.sent) << "an archive of a send that failed";
        EXPECT_EQ(Exists(folder + "BugReport_0002.zip"), row.sent);
    }
}

// --- programs that cannot show dialogs

// A loopback mail server that answers only after a while: a sending dialog, when one is made, is
// up all that time.
class SlowMailServer {
public:
    SlowMailServer()
    {
        listener_ = LoopbackSocket(port_);
        thread_ = std::thread([this] {
            for (;;) {
                SOCKET client = accept(listener_, nullptr, nullptr);
                if (client == INVALID_SOCKET)
                    return;
                ++connections_;
                Sleep(2000);
                send(client, "421 busy\r\n", 10, 0);
                closesocket(client);
            }
        });
    }
    ~SlowMailServer()
    {
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }
    uint16_t Port() const { return port_; }
    int Connections() const { return connections_; }

private:
    SOCKET listener_;
    uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// A console program and a CGI program asked to show the sending progress create no window at all,
// and their delivery goes ahead without waiting for one.
TEST(Scenarios, ConsoleAndCgiProgramsSendWithoutAProgressWindow)
{
    for (const char* request : {static_cast<const char*>(nullptr), "GET"}) {
        SCOPED_TRACE(request ? "CGI" : "console");
        SlowMailServer server;
        const std::string folder = ScratchFolder("console");
        const std::string arguments = "throw:1 DialogStyle=0 SendOptions=1 TerminateAction=0 AutoCrashAction=0 "
                                      "MailDelivery=2 SmtpServer=127.0.0.1 SmtpSender=app@scenario.test "
                                      "MailRecipients=dev@scenario.test SmtpServerPort=" +
                                      std::to_string(server.Port()) + " LogFolder=" + Quoted(folder + "Console.slf");
        const DWORD start = GetTickCount();
        const ScenarioRun run =
            RunScenario(kConsoleProgram, arguments, {}, 120000, EnvironmentWithRequestMethod(request));
        const DWORD took = GetTickCount() - start;
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(server.Connections(), 1) << "the report was not sent";
        for (const SeenWindow& w : run.windows)
            ADD_FAILURE() << "a window \"" << w.caption << "\" was up from " << w.firstSeen << " to " << w.lastSeen
                          << " ms";
        EXPECT_LT(took, 30000u);
    }
}

// --- the report log

// A log file that begins with a lone LF is the same log to the program: its report is added after
// the old one, both read back with their version and every section, the XML form holds both, and
// a multi-line message comes back from its row with the empty line as a blank.
TEST(Scenarios, LogBeginningWithLfIsReadReportedOnAndConverted)
{
    const std::string folder = ScratchFolder("lflog");
    const std::string log = folder + "Lf.slf";
    const std::string common = " DialogStyle=0 TerminateAction=0 AutoCrashAction=0 LogFolder=" + Quoted(log);
    ASSERT_EQ(RunScenario(kConsoleProgram, "throw:1" + common).exitCode, 0u);
    const std::string first = ReadFile(log);
    ASSERT_EQ(first.rfind("ScryerLog ", 0), 0u);
    std::ofstream(log, std::ios::binary) << "\n" << first;

    ASSERT_EQ(RunScenario(kConsoleProgram, "throw:1 \"message=First line\\n\\nThird: line\"" + common).exitCode, 0u);
    EXPECT_EQ(ReadFile(log).rfind("ScryerLog 6.0.14\r\n", 0), 0u) << "the file starts with a report again";
    TLogFile file(log, true);
    ASSERT_EQ(file.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(file.Version(i), "6.0.14");
        EXPECT_FALSE(file.ProcessesSection(i).empty()) << "read as the older layout";
        EXPECT_FALSE(file.CPUSection(i).empty());
    }
    EXPECT_EQ(file.GetField("2.6", 0), "Scenario fault.");
    EXPECT_EQ(file.GetField("2.6", 1), "First line\r\n \r\nThird: line.");
    const std::string xmlPath = folder + "Lf.xml";
    file.SaveAsXML(xmlPath);
    const std::string xml = ReadFile(xmlPath);
    size_t logs = 0, processes = 0;
    for (size_t at = xml.find("<Log Version=\"6.0.14\">"); at != std::string::npos;
         at = xml.find("<Log Version=\"6.0.14\">", at + 1))
        ++logs;
    for (size_t at = xml.find("<Processes>"); at != std::string::npos; at = xml.find("<Processes>", at + 1))
        ++processes;
    EXPECT_EQ(logs, 2u);
    EXPECT_EQ(processes, 2u) << "a section of the older layout was dropped";
}

// --- the report log while a dialog is up

// The program is ended while its dialog is up (from the task list, by a watchdog): the report is in
// the log already, whole, whichever dialog was shown.
TEST(Scenarios, ProgramEndedWhileItsDialogIsUpLeavesItsReport)
{
    const struct {
        const char* name;
        int style;
    } rows[] = {{"message box", 1}, {"send-report dialog", 2}, {"detailed dialog", 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string log = ScratchFolder("ended") + "Ended.slf";
        const std::string arguments = "throw:1 DialogStyle=" + std::to_string(row.style) +
                                      " ReportSections=0x30 TerminateAction=0 AutoCrashAction=0 LogFolder=" +
                                      Quoted(log);
        bool dialogSeen = false;
        const ScenarioRun run = RunScenario(kWindowProgram, arguments, [&](DWORD process, WindowWatch& watch) {
            dialogSeen = watch.WaitFor(kDialogCaption, kDialogWaitMs) != nullptr;
            HANDLE program = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process);
            ASSERT_NE(program, nullptr);
            TerminateProcess(program, 9);
            WaitForSingleObject(program, 10000);
            CloseHandle(program);
        });
        ASSERT_TRUE(dialogSeen) << "no dialog";
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 9u) << "ended while its dialog was up";
        ASSERT_EQ(ReportsIn(log), 1);
        TLogFile file(log, true);
        EXPECT_EQ(file.GetField("2.6", 0), "Scenario fault.");
        EXPECT_EQ(file.GetField("2.7", 0).size(), 4u);
        EXPECT_NE(file.CallStackSection(0).find("Thrower"), std::string::npos) << file.CallStackSection(0);
    }
}

// What the user types in the dialogs goes into the report that was in the log while they were up:
// the log holds one report for the fault, with the steps to reproduce (and the e-mail address the
// send-report dialog takes). A repeat of the fault is counted in that report, whose steps stay.
TEST(Scenarios, WhatTheDialogsTakeUpdatesTheReportInTheLog)
{
    const struct {
        const char* name;
        int throws, style, sections;
        const char* count;
    } rows[] = {
        {"send-report dialog", 1, 2, 0x32, "1"},
        {"steps request after the detailed dialog", 1, 3, 0x32, "1"},
        {"a repeat counted in the first report", 2, 2, 0x33, "2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WritePrivateProfileStringA("User", "Email", nullptr, SettingsFile().c_str());
        const std::string log = ScratchFolder("typed") + "Typed.slf";
        const std::string arguments = "throw:" + std::to_string(row.throws) +
                                      " DialogStyle=" + std::to_string(row.style) +
                                      " ReportSections=" + std::to_string(row.sections) +
                                      " TerminateAction=0 AutoCrashAction=0 LogFolder=" + Quoted(log);
        std::vector<std::string> whileUp; // the log's reports while each fault's dialog is up
        const ScenarioRun run = RunScenario(kWindowProgram, arguments, [&](DWORD, WindowWatch& watch) {
            HWND dialog = nullptr;
            for (int fault = 1; fault <= row.throws; ++fault) {
                dialog = NextDialog(watch, dialog);
                ASSERT_NE(dialog, nullptr) << "no dialog for fault " << fault;
                Sleep(300);
                {
                    TLogFile file(log, true);
                    std::string seen = std::to_string(file.Count());
                    for (int i = 0; i < file.Count(); ++i)
                        seen += file.Report(i).find("steps of fault") == std::string::npos ? " bare" : " steps";
                    whileUp.push_back(seen);
                }
                const std::string steps = "steps of fault " + std::to_string(fault);
                if (row.style == 2) {
                    SetDialogItemText(dialog, 109, steps);
                    SetDialogItemText(dialog, 111, "user@host.org");
                    PostMessageA(dialog, WM_COMMAND, 1001, 0); // OK: sending is not offered
                    continue;
                }
                PostMessageA(dialog, WM_COMMAND, 102, 0); // OK
                HWND request = watch.WaitFor("Request", kDialogWaitMs);
                ASSERT_NE(request, nullptr) << "no request for the steps to reproduce";
                Sleep(300);
                SetDialogItemText(request, 101, steps);
                PostMessageA(request, WM_COMMAND, IDCANCEL, 0); // its OK button
            }
        });
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        const std::vector<std::string> expected =
            row.throws == 1 ? std::vector<std::string>{"1 bare"} : std::vector<std::string>{"1 bare", "1 steps"};
        EXPECT_EQ(whileUp, expected) << "saved before each dialog, the first one's steps after it";
        ASSERT_EQ(ReportsIn(log), 1);
        TLogFile file(log, true);
        const std::string& report = file.Report(0);
        const size_t request = report.find("\r\nRequest:\r\n");
        ASSERT_NE(request, std::string::npos) << report.substr(0, 2000);
        EXPECT_EQ(report.find("\r\nRequest:\r\n", request + 1), std::string::npos) << "one request group";
        EXPECT_NE(report.find("steps of fault 1", request), std::string::npos);
        EXPECT_EQ(report.find("steps of fault 2"), std::string::npos) << "a repeat is counted, not stored";
        EXPECT_EQ(file.GetField("2.8", 0), row.count);
        if (row.style == 2) {
            EXPECT_EQ(file.GetField("3.3", 0), "user@host.org");
        }
    }
}

} // namespace
} // namespace scryer
