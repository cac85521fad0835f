#include "crash_report/engine/DialogStageHook.h"

namespace scryer {
namespace {
// Constant-initialised: set by a static constructor before the library's start runs.
void (*installer)() = nullptr;
}

void SetDialogStageInstaller(void (*install)()) { installer = install; }

void InstallDialogStages()
{
    if (installer)
        installer();
}

} // namespace scryer
