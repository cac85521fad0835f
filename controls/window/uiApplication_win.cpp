/*
 * Runs the message loop for the single Application object. Each message taken from the queue first
 * goes through PreTranslateMessage, which may consume it as a main-form shortcut, a Tab move
 * between controls or an Alt+character; otherwise it is translated and dispatched. An exception
 * thrown while a message is served goes to HandleException. That routes it to an installed hook,
 * else to OnException, else to ShowException, which uses its own hook or a message box. WM_QUIT
 * sets the terminated flag that ends Run.
 */
#include "controls/window/uiApplication_win.h"

#include "controls/window/uiForm.h"
#include "controls/window/uiShortCuts.h"

#include <cstdlib>
#include <vector>

namespace ui {

Application& Application::Instance()
{
    static Application app;
    return app;
}

void Application::Run()
{
    while (!terminated_) {
        // ProcessMessage returns false both for an empty queue and for WM_QUIT, so terminated_ is
        // checked again to keep the loop from sleeping in WaitMessage after WM_QUIT.
        if (!ProcessMessage() && !terminated_)
            ::WaitMessage();
    }
}

void Application::ProcessMessages()
{
    // Stops at the first empty queue or WM_QUIT. A WM_QUIT taken here is not posted again, so only
    // terminated_ lets Run see it.
    while (ProcessMessage()) {
    }
}

bool Application::ProcessMessage()
{
    MSG msg;
    if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (msg.message == WM_QUIT) {
        terminated_ = true; // kept, so Run ends even when ProcessMessages saw it
        return false;
    }
    // Shortcuts run their handlers right here, outside any window procedure: a failure in one goes
    // to the application's handler like any other, and the loop goes on.
    try {
        if (!PreTranslateMessage(msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    } catch (const std::exception& e) {
        HandleException(e);
    }
    return true;
}

void Application::Terminate()
{
    terminated_ = true;
    ::PostQuitMessage(0);
}

Form* Application::FormOf(HWND hwnd) const
{
    return dynamic_cast<Form*>(WinControl::FromHandle(hwnd ? ::GetAncestor(hwnd, GA_ROOT) : nullptr));
}

bool Application::PreTranslateMessage(const MSG& msg)
{
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        const int key = int(msg.wParam);
        const bool shift = ::GetKeyState(VK_SHIFT) < 0, ctrl = ::GetKeyState(VK_CONTROL) < 0;
        // For WM_SYSKEYDOWN, bit 29 of lParam is the context code, which is set when Alt was held.
        // For WM_KEYDOWN the key state is read instead.
        const bool alt = msg.message == WM_SYSKEYDOWN ? (msg.lParam & (1 << 29)) != 0 : ::GetKeyState(VK_MENU) < 0;
        // Lone modifier keys never form a shortcut. Shortcuts go to the main form only while its
        // window exists and is enabled, so a window that disables it also stops its shortcuts.
        if (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU && mainForm_ && mainForm_->Handle() &&
            ::IsWindowEnabled(mainForm_->Handle())) {
            const TShortCut sc =
                ShortCut(key, TShortCut((shift ? scShift : 0) | (ctrl ? scCtrl : 0) | (alt ? scAlt : 0)));
            if (mainForm_->IsShortCut(sc))
                return true;
        }
        if (key == VK_TAB && !ctrl && !alt && msg.message == WM_KEYDOWN) {
            HWND focus = ::GetFocus();
            Form* form = FormOf(focus);
            if (form && focus) {
                // The focused window is asked whether it wants Tab itself. Focus moves only when
                // it wants neither tabs nor all keys, and goes backwards when Shift is held. The
                // Tab is consumed even when no next item is found.
                const LRESULT code = ::SendMessageA(focus, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&msg));
                if (!(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
                    if (HWND next = ::GetNextDlgTabItem(form->Handle(), focus, shift))
                        ::SetFocus(next);
                    return true;
                }
            }
        }
    }
    if (msg.message == WM_SYSCHAR) {
        // Alt+character goes to the form that holds the window, and the message counts as consumed
        // only when DialogChar says so.
        if (Form* form = FormOf(msg.hwnd))
            return form->DialogChar(char(msg.wParam));
    }
    return false;
}

namespace {
Application::ExceptionHook g_handleExceptionHook = nullptr;
Application::ExceptionHook g_showExceptionHook = nullptr;
} // namespace

void Application::SetHandleExceptionHook(ExceptionHook hook) { g_handleExceptionHook = hook; }
void Application::SetShowExceptionHook(ExceptionHook hook) { g_showExceptionHook = hook; }

void Application::HandleException(const std::exception& e)
{
    if (g_handleExceptionHook)
        g_handleExceptionHook(*this, e);
    else
        DefaultHandleException(e);
}

void Application::DefaultHandleException(const std::exception& e)
{
    if (OnException)
        OnException(e);
    else
        ShowException(e);
}

void Application::ShowException(const std::exception& e)
{
    if (g_showExceptionHook)
        g_showExceptionHook(*this, e);
    else
        DefaultShowException(e);
}

void Application::DefaultShowException(const std::exception& e)
{
    // With no main form, or no window for it yet, the box has no owner.
    HWND owner = mainForm_ ? mainForm_->Handle() : nullptr;
    ::MessageBoxA(owner, e.what(), Title.c_str(), MB_OK | MB_ICONERROR);
}

bool Application::FindSwitch(const std::string& name) const
{
    std::vector<std::string> args;
    // Starts at 1 to skip __argv[0], the program path, so only real arguments are searched.
    for (int i = 1; i < __argc; ++i)
        args.emplace_back(__argv[i]);
    return FindCmdLineSwitch(args, name);
}

} // namespace ui
