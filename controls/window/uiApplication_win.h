// The application object: the message loop with its key pre-translation, the default exception
// handler and the command-line switches.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>

namespace ui {

class Form;

class Application {
public:
    static Application& Instance();

    std::string Title = "Brisavel";
    Form* MainForm() const { return mainForm_; }
    void SetMainForm(Form* form) { mainForm_ = form; }

    // Runs until Terminate, or until the main form closes.
    void Run();
    // Serves every waiting message, with the same pre-translation as Run.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Form shortcuts first, then Tab between controls, then Alt+character to the controls.
    // True when the message was consumed.
    bool PreTranslateMessage(const MSG& msg);

    // Shows the message in a box owned by the main form; OnException replaces the box.
    void HandleException(const std::exception& e);
    std::function<void(const std::exception&)> OnException;
    // The box itself.
    void ShowException(const std::exception& e);

    // Hook points in front of HandleException and ShowException, for a crash-report library: the
    // hook receives the exception and calls the Default... handling when it leaves the exception
    // to the program. Null removes a hook.
    using ExceptionHook = void (*)(Application& application, const std::exception& e);
    static void SetHandleExceptionHook(ExceptionHook hook);
    static void SetShowExceptionHook(ExceptionHook hook);
    void DefaultHandleException(const std::exception& e);
    void DefaultShowException(const std::exception& e);

    // "/name" on the program's command line, in any letter case.
    bool FindSwitch(const std::string& name) const;

private:
    bool ProcessMessage();
    Form* FormOf(HWND hwnd) const;

    Form* mainForm_ = nullptr;
    bool terminated_ = false;
};

} // namespace ui
