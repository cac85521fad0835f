// Brisavel: the units' process-wide objects first, then the application object, the one form and
// the message loop; leaving WinMain runs the units' ends.
#include "controls/window/uiApplication_win.h"
#include "holm/server/common/expression/orvConstraints.h"
#include "holm/server/common/dictionary/orvDictionary.h"
#include "import_client/MessageBoxSink.h"
#include "import_client/RemoteCommandRunner.h"
#include "import_client/cUpdateCeps.h"
#include "middleware_client/ActivityMon.h"
#include "middleware_client/orvClientCfg.h"

namespace {

// The units' start in the order the program's units stand: the activity list, the expression
// function modules, the client settings (read once, here, as the program starts), then the
// dictionary cache. The controls' status bitmaps and GradientFill bind as their libraries load.
// The runtime's boxes show on the screen from the start, so the units' ends can show theirs too.
void StartUnits()
{
    orv::ShowMessageBoxesOnScreen();
    orv::Activities();
    orv::TExprFunctionModuleManager::Instance();
    orv::TorvClientCfg::Get();
    orv::TORVInterfaces::Instance();
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    ui::Application& app = ui::Application::Instance();
    try {
        StartUnits();
        orv::RemoteCommandRunner runner;
        TtUpdateCeps form(runner);
        app.SetMainForm(&form);
        form.Show();
        app.Run();
    } catch (const std::exception& e) {
        // Nothing to run without the window (no screen, no resources): say why and end.
        app.HandleException(e);
        return 1;
    }
    return 0;
}
