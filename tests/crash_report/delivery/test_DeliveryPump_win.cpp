// The inline delivery keeps the raising thread's messages moving without swallowing the program's
// quit request, and the sending dialog gets its status, bar and close messages.
#include "tests/crash_report/report/log/TestFiles.h"

#include "crash_report/base/FailureOutput.h"
#include "crash_report/delivery/ReportDelivery.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/transports/MailTransports.h"
#include "crash_report/transports/TransportServices.h"
#include "crash_report/transports/WebTransports.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#undef MessageBox // the receivers member of that name

#include <vector>

namespace scryer {
namespace {

// Failure output goes nowhere: debugger lines are dropped and every box is answered with 1, so no
// test blocks on a window.
void NoLine(const std::string&) {}
int NoBox(const std::string&, const std::string&, uint32_t) { return 1; }

// Fixture that routes failure output to the silent receivers, asks for the progress display and
// mail delivery 2, and swaps the action, error and attached-files collaborators for ones that do
// nothing; TearDown restores the collaborators, transports and receivers.
class DeliveryWin : public ::testing::Test {
protected:
    void SetUp() override
    {
        receivers.DebuggerLine = NoLine;
        receivers.MessageBox = NoBox;
        SetFailureOutputReceivers(&receivers);
        options.SetSendOptions(SendOption::ShowProgress);
        options.SetHandlingOptions({});
        options.SetMailDelivery(2);
        input.reportText = input.textToSend = "report";
        input.files.logPath = "C:\\logs\\App.slf";
        input.files.tempFolder = temp.Folder();
        DeliverySeams& s = DeliveryCollaborators();
        s.action = [](int32_t, bool&) {};
        s.error = [](int32_t, bool&) {};
        s.attachedFiles = [](std::vector<std::string>&) {};
    }
    void TearDown() override
    {
        ResetDeliveryCollaborators();
        ResetReportTransports();
        SetFailureOutputReceivers(nullptr);
        // Drain the thread's queue so messages posted by one test cannot reach the next.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    fixture::ScratchFolder temp;
    FailureOutputReceivers receivers;
    TScryerModuleOptions options;
    DeliveryInput input;
};

TEST_F(DeliveryWin, InlinePumpKeepsTheQuitRequest)
{
    // Runs once with pumping and once without; without it, the posted messages must stay in the
    // queue untouched.
    for (bool pump : {true, false}) {
        SCOPED_TRACE(pump);
        input.pumpMessages = pump;
        // An application message and a quit request with code 7 are queued before sending; the
        // transport then checks which of them the pump left.
        PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
        PostQuitMessage(7);
        bool appLeft = false, quitLeft = false;
        ReportTransports().Set(MailDeliveryMode::Smtp, {std::make_shared<SmtpTransport>([&](const SmtpRequest&) {
                                   // The transport calls the pump itself, then peeks without
                                   // removing anything, so appLeft and quitLeft show the queue's
                                   // state mid-send.
                                   Transport().pumpMessages();
                                   MSG msg;
                                   appLeft = PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_NOREMOVE);
                                   quitLeft = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
                                   return true;
                               })});
        EXPECT_TRUE(SendReport(options, input));
        EXPECT_EQ(appLeft, !pump);
        EXPECT_EQ(quitLeft, !pump);
        MSG msg;
        // With pumping, the quit request was gone during the send yet is back afterwards with code
        // 7. Exactly one copy must exist.
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)); // there again afterwards
        EXPECT_EQ(msg.wParam, 7u);
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)); // once
        // Empty the queue before the next pass so the WM_APP message left by the no-pump pass does
        // not carry over.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

// Where Recorder writes what it sees. It stays null outside the dialog test, so windows of this
// class record nothing then.
std::vector<std::pair<UINT, std::string>>* gSeen = nullptr;

// Records text changes as "control id:text", and bar positions and message 2258 as "control
// id:wParam", then leaves the rest to default processing.
LRESULT CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (gSeen && message == WM_SETTEXT)
        gSeen->emplace_back(message,
                            std::to_string(GetDlgCtrlID(window)) + ":" + reinterpret_cast<const char*>(lParam));
    else if (gSeen && (message == PBM_SETPOS || message == 2258))
        gSeen->emplace_back(message, std::to_string(GetDlgCtrlID(window)) + ":" + std::to_string(wParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(DeliveryWin, SendingDialogGetsStatusBarAndClose)
{
    WNDCLASSA cls{};
    cls.lpfnWndProc = Recorder;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "DeliveryRecorder";
    RegisterClassA(&cls);
    // A popup of the recording class is the window progressWindow hands to the delivery. Creating
    // it fails where there is no display, and the test is then skipped.
    HWND dialog =
        CreateWindowA("DeliveryRecorder", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, cls.hInstance, nullptr);
    if (!dialog)
        GTEST_SKIP() << "no display for windows here";
    // Child controls 100 and 101: the expected list shows status text going to 100 and bar
    // positions going to 101.
    CreateWindowA("DeliveryRecorder", "", WS_CHILD, 0, 0, 1, 1, dialog, HMENU(100), cls.hInstance, nullptr);
    CreateWindowA("DeliveryRecorder", "", WS_CHILD, 0, 0, 1, 1, dialog, HMENU(101), cls.hInstance, nullptr);
    std::vector<std::pair<UINT, std::string>> seen;
    gSeen = &seen;
    // Web delivery only, so a single HTTP transport produces all of the dialog traffic.
    options.SetMailDelivery(0);
    options.SetWebDelivery(1);
    options.SetWebAddress("http://127.0.0.1/upload");
    int begun = 0;
    DeliveryCollaborators().beginProgress = [&](bool centred) {
        EXPECT_TRUE(centred);
        ++begun;
    };
    DeliveryCollaborators().progressWindow = [&]() -> void* { return dialog; };
    DeliveryCollaborators().webFields = [](std::vector<std::string>&) {};
    ReportTransports().Set(
        WebDeliveryMode::Http,
        {std::make_shared<HttpTransport>(false, [](const HttpUpload&, std::string&, const UploadProgress& progress) {
            // The expected list pairs these with Connecting, Connected and Sending, with the bar
            // at 25, which is 50 of 200 as a percentage.
            progress(0, 200, 0);
            progress(1, 200, 0);
            progress(2, 200, 50);
            // Rendered as "Message 1/2: Resolving DNS..." in the status control.
            Transport().status(TextId::ResolvingDns, 1, 2);
            return 0;
        })});
    EXPECT_TRUE(SendReport(options, input));
    // Recording stops before the window is destroyed, so only messages from the send itself land
    // in seen.
    gSeen = nullptr;
    DestroyWindow(dialog);
    EXPECT_EQ(begun, 1);
    // Order matters. The last entry, message 2258, goes to the dialog itself (control id 0), and
    // it is the close that the test's name refers to.
    const std::vector<std::pair<UINT, std::string>> expected = {
        {PBM_SETPOS, "101:0"},
        {WM_SETTEXT, "100:Connecting with server..."},
        {WM_SETTEXT, "100:Connected with server."},
        {WM_SETTEXT, "100:Sending message..."},
        {PBM_SETPOS, "101:25"},
        {WM_SETTEXT, "100:Message 1/2: Resolving DNS..."},
        {2258, "0:0"},
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace scryer
