// The dialog stages are installed only in a module that shows dialogs, the one that links the
// dialogs' resources (scryerlog_dialogs pulls the stage unit in, which registers itself here). A
// module without them keeps the processing's dialog stages empty and links no dialog code.
#pragma once

namespace scryer {

void SetDialogStageInstaller(void (*install)());
// Runs the registered installer (the library's start); nothing when none was linked in.
void InstallDialogStages();

} // namespace scryer
