// Under Wine: a form whose event handler raises. The library's replacement in the application's
// handler point sees the exception once; the program's own message box shows only when the
// library leaves the exception to it (and the display hook does not report it again); either way
// the program goes on with its next message.
#include "controls/window/uiApplication_win.h"
#include "controls/window/uiForm.h"
#include "crash_report/engine/ApplicationHooks_win.h"
#include "crash_report/engine/FrameworkHandlers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>

namespace {

constexpr UINT kRaise = WM_APP + 1;
constexpr UINT kNext = WM_APP + 2;

uint8_t g_answer = 1;
int g_reports = 0;
std::string g_reported;
uint8_t CountingManager(const void* object, uint32_t, uint8_t, uint32_t)
{
    ++g_reports;
    g_reported = static_cast<const std::exception*>(object)->what();
    return g_answer;
}

// Message boxes of this thread, closed as soon as they come up.
int g_boxes = 0;
LRESULT CALLBACK CloseBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        char name[16] = {};
        ::GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
        if (std::string(name) == "#32770") {
            ++g_boxes;
            ::PostMessageA(reinterpret_cast<HWND>(wParam), WM_CLOSE, 0, 0);
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

class RaisingForm : public ui::Form {
public:
    using Form::Form;
    int handledAfter = 0;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == kRaise)
            throw std::runtime_error("event handler failed");
        if (msg == kNext) {
            ++handledAfter;
            return 0;
        }
        return Form::WndProc(msg, wParam, lParam);
    }
};

TEST(CrashFrameworkHandlersWine, TheApplicationHandlerPointReportsOnceAndTheProgramGoesOn)
{
    HHOOK hook = ::SetWindowsHookExA(WH_CBT, CloseBoxes, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    scryer::SetFrameworkExceptionManager(CountingManager);
    scryer::InstallApplicationHooks();
    const struct {
        uint8_t answer;
        int boxes;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto& c : cases) {
        g_answer = c.answer;
        g_reports = g_boxes = 0;
        RaisingForm form("Raising", 10, 10, 200, 100);
        ui::Application::Instance().SetMainForm(&form);
        ASSERT_NE(form.Handle(), nullptr);
        ::PostMessageA(form.Handle(), kRaise, 0, 0);
        ::PostMessageA(form.Handle(), kNext, 0, 0);
        for (int i = 0; i < 50 && form.handledAfter == 0; ++i) {
            ui::Application::Instance().ProcessMessages();
            ::Sleep(10);
        }
        EXPECT_EQ(g_reports, 1) << int(c.answer);
        EXPECT_EQ(g_reported, "event handler failed");
        EXPECT_EQ(g_boxes, c.boxes) << int(c.answer);
        EXPECT_EQ(form.handledAfter, 1) << int(c.answer);
        EXPECT_EQ(scryer::InsideApplicationHandler(), 0);
        ui::Application::Instance().SetMainForm(nullptr);
    }
    scryer::RemoveApplicationHooks();
    scryer::SetFrameworkExceptionManager(nullptr);
    ::UnhookWindowsHookEx(hook);
}

} // namespace
