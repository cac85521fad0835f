// The processing's dialog stages: the exception dialogs and the steps-to-reproduce request, with
// the detailed dialog's pages showing the report the processing built.
#pragma once

namespace scryer {

class TScryerModuleOptions;

// ProcessingStages::showExceptionDialog: one show of the dialog the processing chose, the user's
// choices handed back to the processing.
void ShowProcessedExceptionDialog(const TScryerModuleOptions& options);
// ProcessingStages::askStepsToReproduce: the request dialog, its text kept in the options.
void AskProcessedStepsToReproduce(const TScryerModuleOptions& options);

// Installs both stages, the detailed dialog's pages and the dialogs' frame services for the pages,
// the request and the progress dialogs.
void ConnectExceptionDialogs();

} // namespace scryer
