// Puts the library in front of the window layer's application handlers. Linked only into
// programs that have both (the library must not pull the window layer into other modules).
#include "crash_report/engine/ApplicationHooks_win.h"

#include "controls/window/uiApplication_win.h"
#include "crash_report/engine/FrameworkHandlers.h"

namespace scryer {
namespace {

void HandleHook(ui::Application& application, const std::exception& e)
{
    ApplicationHandleExceptionHook(
        e, {[](void* app, const std::exception& x) { static_cast<ui::Application*>(app)->DefaultHandleException(x); },
            &application});
}

void ShowHook(ui::Application& application, const std::exception& e)
{
    ApplicationShowExceptionHook(
        e, {[](void* app, const std::exception& x) { static_cast<ui::Application*>(app)->DefaultShowException(x); },
            &application});
}

} // namespace

void InstallApplicationHooks()
{
    ui::Application::SetHandleExceptionHook(HandleHook);
    ui::Application::SetShowExceptionHook(ShowHook);
}

void RemoveApplicationHooks()
{
    ui::Application::SetHandleExceptionHook(nullptr);
    ui::Application::SetShowExceptionHook(nullptr);
}

} // namespace scryer
