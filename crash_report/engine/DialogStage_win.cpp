/*
 * Supplies the processing's exception-dialog and steps-to-reproduce stages, plus the callbacks the
 * dialog code needs for tab pages, frame drawing, fonts and events. The unit registers
 * ConnectExceptionDialogs through a static initialiser, so the library's start installs everything
 * only in a module that links this file. The exception stage copies the processing's state into
 * the shared dialog state, shows the dialog, then copies the user's choices back. Both stages also
 * take over any report text that the dialogs extended. The fonts, brush and frame are made once
 * and shared by every dialog, which works because only one dialog is up at a time.
 */
#include "crash_report/engine/DialogStage.h"

#include "crash_report/base/ModuleHandle.h"
#include "crash_report/capture/LiveStackLookup.h"
#include "crash_report/engine/DialogStageHook.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/engine/ProcessingReportParts.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/environment/LiveModules.h"
#include "crash_report/events/ScryerEvents.h"
#include "crash_report/options/DefaultTexts.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportSections.h"
#include "crash_report/report/ReportTextStore.h"
#include "crash_report/ui/CallStackPageRows.h"
#include "crash_report/ui/DetailPages.h"
#include "crash_report/ui/DialogCommon.h"
#include "crash_report/ui/DialogFrameServices.h"
#include "crash_report/ui/ExceptionDialog.h"
#include "crash_report/ui/ExceptionDialogState.h"
#include "crash_report/ui/ExceptionDialogs_win.h"
#include "crash_report/ui/ListPageRows.h"
#include "crash_report/ui/ReportGroups.h"
#include "crash_report/ui/RequestDialog.h"
#include "crash_report/ui/TabPageFactory.h"

#include <windows.h>

#include <cstring>
#include <memory>

namespace scryer {
namespace {

// One dialog is up at a time (the processing's lock): one set of fonts and one frame serve it.
// The fonts live as long as the process; they are made on first use.
const DialogFonts& Fonts()
{
    static const DialogFonts fonts = CreateDialogFonts();
    return fonts;
}
DialogFrame& Frame()
{
    static DialogFrame frame;
    return frame;
}

HFONT CaptionFont() { return Fonts().Caption; }
HFONT DialogFont() { return Fonts().Dialog; }
HFONT FixedFont() { return Fonts().Fixed; }
HFONT SecondFixedFont() { return Fonts().SecondFixed; }
int FixedPointSize() { return Fonts().FixedPointSize; }
// The option is read again on every call, so a change takes effect at the next paint.
bool OwnLook() { return DialogOptionsRecord().DialogOptions().Has(DialogOption::OwnLook); }
HBRUSH DialogBrush()
{
    // The brush is created once from DialogColour(true) and never deleted, so a later colour
    // change does not reach it.
    static const HBRUSH brush = CreateSolidBrush(DialogColour(true));
    return brush;
}
void PrepareFrame(HWND dialog, bool smallCaption) { PrepareDialogFrame(dialog, smallCaption, Frame()); }
bool PaintFrame(HWND dialog, unsigned message, uintptr_t wParam, const std::string& caption)
{
    return PaintDialogFrame(dialog, message, wParam, Frame(), caption, CaptionFont());
}
// The auto-close delay is read from the dialog options when each dialog starts.
void StartOptionsAutoClose(HWND dialog) { StartAutoClose(dialog, DialogOptionsRecord().DialogAutoCloseSeconds()); }
ScreenBox PlacementArea()
{
    const ScreenRect area = DialogPlacementArea();
    return ScreenBox{area.Left, area.Top, area.Right, area.Bottom};
}
int MeasureWrapped(const std::string& text, int width, HFONT font)
{
    // Height is measured for the dialog that is currently up, in the font given.
    return WrappedTextHeight(CurrentDialog(), font, text, width);
}
void SetPainted(bool painted) { DialogState().DialogPainted = painted; }

// The pages are the tab control's current page: the dialog destroys the one it asked for before
// it asks for another.
uintptr_t CreatePage(int page, uintptr_t tabControl)
{
    // The page number reaches ShowTabPage negated, and the page's resources come from the dialog
    // resource module.
    return reinterpret_cast<uintptr_t>(ShowTabPage(-page, reinterpret_cast<HWND>(tabControl), DialogResourceModule()));
}
void FitPage(uintptr_t pageWindow, uintptr_t tabControl)
{
    // A page window that is no longer the current tab page is ignored, so a destroyed page's
    // handle does no harm.
    if (reinterpret_cast<HWND>(pageWindow) == CurrentTabPage())
        FitTabPage(reinterpret_cast<HWND>(tabControl));
}

std::vector<std::string> OptionsTexts(const TScryerModuleOptions& options)
{
    std::vector<std::string> texts;
    // Position i holds options.Text(i) for every index from 0 to kTextCount-1.
    texts.reserve(kTextCount);
    for (int i = 0; i < kTextCount; ++i)
        texts.push_back(options.Text(i));
    return texts;
}

// The source-location record's module values: the two 32-bit halves of what the module record
// keeps after its library version (its compilation date).
bool ModuleValuesOf(uint32_t address, uint32_t& value1, uint32_t& value2)
{
    const uint32_t handle = ModuleOfAddress(address);
    // A zero handle means no module holds the address; the function returns false and leaves both
    // outputs unset.
    if (!handle)
        return false;
    const std::unique_ptr<IModuleRecords> records = OpenLiveModuleRecords();
    const TScryerModuleInfo* record = records->Record(handle);
    if (!record)
        return false;
    uint32_t halves[2];
    // The copy relies on compilationDate being exactly eight bytes; if it is not, the build stops
    // here. On x86 the first half holds the low 32 bits.
    static_assert(sizeof halves == sizeof record->compilationDate);
    std::memcpy(halves, &record->compilationDate, sizeof halves);
    value1 = halves[0];
    value2 = halves[1];
    return true;
}

// The pages show the report the processing built: its sections by position, the rows from what
// it was built of.
DetailPagesContent PagesContentOf(const TScryerModuleOptions& options, const std::string& report)
{
    DetailPagesContent content;
    content.texts = OptionsTexts(options);
    content.reportSections = options.ReportSections();
    // Each section is cut from the report by position, with its trailing CR/LF removed.
    content.headerText = std::string(TrimRightCRLF(ReportHeaderSection(report)));
    content.assemblerText = std::string(TrimRightCRLF(ReportAssemblerSection(report)));
    content.cpuText = std::string(TrimRightCRLF(ReportCPUSection(report)));
    content.moduleValues = ModuleValuesOf;
    if (const ProcessingReportParts* parts = CurrentProcessingReportParts()) {
        // The flag is true when the running module is not the executable, and it is passed on to
        // build the stack rows.
        const bool library = RunningModuleHandle() != uint32_t(uintptr_t(GetModuleHandleA(nullptr)));
        // Each row list is filled only when the parts hold its source. Without any parts, the
        // pages show only the texts and sections.
        if (parts->stack)
            content.callStack = BuildCallStackPageRows(*parts->stack, parts->threads, parts->options, library);
        if (parts->modules)
            content.modules = ModulesPageRows(*parts->modules);
        if (parts->processes)
            content.processes = ProcessesPageRows(*parts->processes);
    }
    return content;
}

// The processing's working options: the dialogs write the user's choices (e-mail, dialog bits)
// back into them.
TScryerModuleOptions& Working(const TScryerModuleOptions& options)
{
    TScryerModuleOptions* working = CurrentProcessing().WorkingOptions;
    // With no working options set, the options the stage was given are the ones the dialogs write
    // into.
    return working ? *working : const_cast<TScryerModuleOptions&>(options);
}

// The dialogs' events go through the library's event fan-out.
bool CustomButtonClicked(uintptr_t)
{
    // The close flag starts false, so the dialog stays open unless a handler sets it.
    bool close = false;
    RaiseCustomButtonClick(close);
    return close;
}

bool ActionGoesAhead(int action, bool execute)
{
    // Handlers can clear execute through the raise, and the value after it decides whether the
    // action goes ahead.
    RaiseExceptionAction(action, execute);
    return execute;
}

} // namespace

void ShowProcessedExceptionDialog(const TScryerModuleOptions& options)
{
    ProcessingState& processing = CurrentProcessing();
    ExceptionDialogState& dialog = DialogState();
    TScryerModuleOptions& working = Working(options);
    // The report store's text wins when it is set; otherwise the processing's own report is shown.
    const std::string report = CurrentReportTexts().reportText.empty() ? processing.ReportText
                                                                       : CurrentReportTexts().reportText;
    // The detail pages' content is built only for dialog style 3, and other styles skip that work.
    if (processing.CurrentDialogStyle == 3)
        SetDetailPagesContent(PagesContentOf(working, report));
    // The dialog state points at the working options only for this one show, and they are cleared
    // again after it returns.
    dialog.Options = &working;
    dialog.ExceptionMessage = processing.LastExceptionMessage;
    dialog.CurrentDialogStyle = processing.CurrentDialogStyle;
    dialog.SendReportChosen = processing.SendReportChosen;
    dialog.AttachScreenshot = processing.AttachScreenshot;
    dialog.CopyReportToClipboard = processing.CopyReportToClipboard;
    // The flag is cleared before each show so a request from an earlier show cannot carry over.
    dialog.TerminateRequested = false;
    dialog.DialogReshown = processing.DialogReshown;
    dialog.ReportIsDuplicate = processing.ReportIsDuplicate;
    dialog.ProcessedExceptionCount = processing.ProcessedExceptionCount;

    // The argument is true on the first show and false when the dialog is shown again.
    ShowExceptionDialog(!processing.DialogReshown);

    processing.CurrentDialogStyle = dialog.CurrentDialogStyle;
    processing.SendReportChosen = dialog.SendReportChosen;
    processing.AttachScreenshot = dialog.AttachScreenshot;
    processing.CopyReportToClipboard = dialog.CopyReportToClipboard;
    processing.DialogPainted = dialog.DialogPainted;
    if (dialog.TerminateRequested)
        RequestTerminate(working.TerminateAction() == 2 ? 2 : 1);
    // The dialogs' added groups (the user's request) went into the kept report.
    if (!CurrentReportTexts().reportText.empty())
        processing.ReportText = CurrentReportTexts().reportText;
    dialog.Options = nullptr;
}

void AskProcessedStepsToReproduce(const TScryerModuleOptions& options)
{
    ProcessingState& processing = CurrentProcessing();
    TScryerModuleOptions& working = Working(options);
    RequestDialogInputs inputs;
    inputs.reportSections = working.ReportSections();
    inputs.reportIsDuplicate = processing.ReportIsDuplicate;
    inputs.sendReportChosen = processing.SendReportChosen;
    inputs.writeLog = working.WriteLog();
    inputs.texts = OptionsTexts(working);
    inputs.resources = DialogResourceModule();
    std::string steps = working.StepsToReproduce();
    // When the dialog returns false, the options and the kept report stay unchanged.
    if (!ShowRequestDialog(inputs, steps))
        return;
    working.SetStepsToReproduce(steps);
    // The request dialog may have added groups to the stored report, so that text replaces the
    // processing's copy.
    if (!CurrentReportTexts().reportText.empty())
        processing.ReportText = CurrentReportTexts().reportText;
}

void ConnectExceptionDialogs()
{
    // The stages are read, two are replaced and the set is written back, which leaves the other
    // stages as they were.
    ProcessingStages stages = CurrentProcessingStages();
    stages.showExceptionDialog = ShowProcessedExceptionDialog;
    stages.askStepsToReproduce = AskProcessedStepsToReproduce;
    SetProcessingStages(stages);

    TabPageRoutines pages;
    pages.CreatePage = CreatePage;
    pages.FitPage = FitPage;
    SetTabPageRoutines(pages);

    DialogFrameServices services;
    services.dialogFont = DialogFont;
    services.fixedFont = FixedFont;
    services.secondFixedFont = SecondFixedFont;
    services.fixedFontPointSize = FixedPointSize;
    services.ownLook = OwnLook;
    services.dialogBrush = DialogBrush;
    services.prepareFrame = PrepareFrame;
    services.paintFrame = PaintFrame;
    services.startAutoClose = StartOptionsAutoClose;
    services.stopAutoClose = StopAutoClose;
    services.resetAutoClose = ResetAutoClose;
    services.startKeepOnTop = StartKeepOnTop;
    services.stopKeepOnTop = StopKeepOnTop;
    services.placementArea = PlacementArea;
    services.wrappedTextHeight = MeasureWrapped;
    services.addReportTextGroup = AddReportTextGroup;
    services.setDialogPainted = SetPainted;
    SetDialogFrameServices(services);

    // Dialog events go through the library's event raising, mapped back to a close or go-ahead
    // answer.
    DialogEventRoutines events;
    events.CustomButtonClick = CustomButtonClicked;
    events.ExceptionAction = ActionGoesAhead;
    SetDialogEventRoutines(events);
}


// Linked in by scryerlog_dialogs (through this anchor) with the dialogs' resources.
extern "C" {
int scryer_dialog_stage_anchor = 0;
}

namespace {
// This runs during static initialisation. The comma expression only gives the constant a value,
// and the registration works whatever the unit order because the installer pointer is
// constant-initialised.
const bool registered = (SetDialogStageInstaller(ConnectExceptionDialogs), true);
}

} // namespace scryer
