// The dialog that asks the user for the steps that led to the error (SL_REQUEST).
#pragma once

#include "crash_report/options/OptionBits.h"

#include <cstdint>
#include <string>
#include <vector>

struct HWND__;
struct HINSTANCE__;

namespace scryer {

struct RequestDialogInputs {
    ReportSectionSet reportSections = kDefaultReportSections; // AskStepsToReproduce: ask for them
    bool canShowDialogs = true;                               // neither a web nor a console program
    bool reportIsDuplicate = false;
    bool sendReportChosen = false;
    bool writeLog = false;
    std::vector<std::string> texts; // the library's texts (DefaultTexts when empty)
    HINSTANCE__* resources = nullptr;
};

inline bool RequestDialogAllowed(const RequestDialogInputs& in)
{
    return in.reportSections.Has(ReportSection::AskStepsToReproduce) && in.canShowDialogs && !in.reportIsDuplicate &&
           (in.sendReportChosen || in.writeLog);
}

// Shows SL_REQUEST modally when allowed, with `reproduceText` in its edit; OK, Esc and the close
// box all end it the same way: `reproduceText` becomes the trimmed text and the report gets a
// "Request" group (group 7) holding it. True when the dialog was shown.
bool ShowRequestDialog(const RequestDialogInputs& inputs, std::string& reproduceText);

intptr_t __stdcall RequestDialogProc(HWND__* dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

} // namespace scryer
