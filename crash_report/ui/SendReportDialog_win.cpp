// SL_MS_DIALOG: the send-report dialog, laid out top-down from the texts it shows; it asks for the
// steps to reproduce and the user's e-mail address.
#include "crash_report/base/Monitors.h"
#include "crash_report/base/SettingsAccess.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/options/ReportFields.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportTextStore.h"
#include "crash_report/ui/DialogCommon.h"
#include "crash_report/ui/DrawTransparentBitmap.h"
#include "crash_report/ui/ExceptionDialogLayout.h"
#include "crash_report/ui/ExceptionDialogState.h"
#include "crash_report/ui/ExceptionDialogs_win.h"
#include "crash_report/ui/ReportGroups.h"

namespace scryer {

namespace {

// Control ids in the SL_MS_DIALOG resource; 1000 to 1002 are the three buttons.
enum : int {
    kHeading = 102,
    kMessage = 103,
    kTerminateBox = 104,
    kTellUs = 105,
    kReportNote = 106,
    kSeeData = 107,
    kDoingLabel = 108,
    kDoing = 109,
    kEmailLabel = 110,
    kEmail = 111,
    kSend = 1000,
    kDontSend = 1001,
    kHelp = 1002,
};
// A one-shot timer fired right after setup: if no WM_PAINT has come by then, the dialog ends.
constexpr UINT_PTR kPaintCheckTimer = 1;

// State of the one open dialog, reset on each WM_INITDIALOG. linkRect is the client-area hit box
// of the painted details link, and hovered, set by TrackDialogLink, decides whether a button
// release opens the details.
struct SendReportDialog {
    HWND dialog = nullptr;
    DialogFonts fonts;
    DialogFrame frame;
    HBITMAP picture = nullptr;
    SIZE pictureSize{};
    HBRUSH dialogBrush = nullptr, whiteBrush = nullptr;
    bool sendOffered = false, detailsLink = false;
    RECT linkRect{};
    bool hovered = false;
};
SendReportDialog g;

HWND Item(int id) { return GetDlgItem(g.dialog, id); }

void Hide(std::initializer_list<int> ids)
{
    for (int id : ids)
        ShowWindow(Item(id), SW_HIDE);
}

// Places the controls top-down in client pixels with a running y, inside a left margin of 8 and a
// width of 397, so the right edge is at 405. Each section the options leave out is hidden instead
// of placed. Calls passing true carry y down past their text, and fixed gaps are added between
// sections.
void LayOut(const TScryerModuleOptions& options, const DialogOffer& offer)
{
    const int border = GetSystemMetrics(SM_CYBORDER);
    HFONT dialogFont = g.fonts.Dialog;
    // 1. The heading, centred in the white band; y stays.
    int y = 0;
    const std::string heading = DialogText(TextId::EncounteredProblem);
    const int headingHeight = WrappedTextHeight(Item(kHeading), g.fonts.Bold, heading, 356) + 1;
    // Centres the heading in the 51-pixel white band that OnPaint draws: a heading 33 pixels high
    // starts at y = 9.
    y = (51 - headingHeight) / 2;
    PlaceWrappedText(g.dialog, kHeading, heading, g.fonts.Bold, 8, y, 356, false);
    // 2. The exception's message.
    y = 59;
    PlaceWrappedText(g.dialog, kMessage, DialogState().ExceptionMessage, dialogFont, 8, y, 397, true);
    // 3. Terminate or restart.
    if (TerminateShown(offer)) {
        y += 10;
        PlaceWrappedText(
            g.dialog, kTerminateBox,
            DialogText(options.TerminateAction() == 1 ? TextId::TerminateApplication : TextId::RestartApplication),
            dialogFont, 8, y, 397, true);
    } else {
        Hide({kTerminateBox});
    }
    // 4. What sending means.
    if (g.sendOffered) {
        y += 10;
        PlaceWrappedText(g.dialog, kTellUs, DialogText(TextId::TellUsAboutProblem), g.fonts.Bold, 8, y, 397, true);
        y += 2;
        PlaceWrappedText(g.dialog, kReportNote, DialogText(TextId::ReportCreated), dialogFont, 8, y, 397, true);
    } else {
        Hide({kTellUs, kReportNote});
    }
    // 5. The details link after its lead-in.
    if (g.detailsLink) {
        y += 12;
        // The lead-in is trimmed and given one space, and its pixel width v puts the link right
        // after it: with v = 150 the link starts at x = 158. The link is not a control; OnPaint
        // draws it into linkRect.
        const std::string lead = Trim(DialogText(TextId::SeeReportData)) + " ";
        const int v = TextPixelWidth(g.dialog, dialogFont, lead);
        const std::string link = DialogText(TextId::ClickHere);
        const int linkHeight = WrappedTextHeight(g.dialog, g.fonts.Underlined, link, 356);
        g.linkRect = {v + 8, y, v + 8 + TextPixelWidth(g.dialog, g.fonts.Underlined, link), y + linkHeight};
        PlaceWrappedText(g.dialog, kSeeData, lead, dialogFont, 8, y, v, true);
    } else {
        Hide({kSeeData});
    }
    // 6. What the user was doing.
    if (options.ReportSections().Has(ReportSection::AskStepsToReproduce)) {
        y += 12;
        PlaceWrappedText(g.dialog, kDoingLabel, DialogText(TextId::WhatWereYouDoing), dialogFont, 8, y, 397, true);
        y += 2;
        // Four lines of the fixed font plus eight borders; y then moves on by that height less 4.
        const int height = 8 * border + 4 * FontLineHeight(g.dialog, g.fonts.Fixed);
        MoveWindow(Item(kDoing), 8, y, 397, height, FALSE);
        y += height - 4;
    } else {
        Hide({kDoingLabel, kDoing});
    }
    // 7. The e-mail address.
    if (g.sendOffered) {
        y += 12;
        const std::string label = DialogText(TextId::EmailAddressLabel) + " ";
        const int labelWidth = TextPixelWidth(g.dialog, dialogFont, label);
        // The address box starts after the label and ends at 405. The label is moved down by four
        // borders so its text lines up with the box.
        MoveWindow(Item(kEmail), labelWidth + 8, y, 397 - labelWidth, FontLineHeight(g.dialog, dialogFont) + 8 * border,
                   FALSE);
        y += 4 * border;
        PlaceWrappedText(g.dialog, kEmailLabel, label, dialogFont, 8, y, labelWidth, true);
    } else {
        Hide({kEmailLabel, kEmail});
    }
    // 8. The buttons.
    y += 12;
    const int buttonHeight = 4 * border + FontLineHeight(g.dialog, dialogFont) + 6;
    auto width = [&](const std::string& caption) {
        return SendButtonWidth(caption, border,
                               [&](const std::string& t) { return TextPixelWidth(g.dialog, dialogFont, t); });
    };
    const std::string help = DialogText(TextId::HelpButton), dontSend = DialogText(TextId::DontSendButton),
                      send = DialogText(TextId::SendReportButton);
    SetWindowTextA(Item(kHelp), help.c_str());
    MoveWindow(Item(kHelp), 8, y, width(help), buttonHeight, FALSE);
    if (!options.DialogOptions().Has(DialogOption::HelpShown))
        Hide({kHelp});
    // Reads "Don't send" only when sending is offered and was chosen; otherwise it reads OK.
    const std::string second =
        DialogState().SendReportChosen && g.sendOffered ? dontSend : DialogText(TextId::OkButton);
    SetWindowTextA(Item(kDontSend), second.c_str());
    // The right button's position comes from the width of the "Don't send" caption even when it
    // reads OK. Send then ends 8 pixels to its left: with widths 90 and 100, "Don't send" starts
    // at 315 and Send spans 207 to 307.
    MoveWindow(Item(kDontSend), 405 - width(dontSend), y, width(second), buttonHeight, FALSE);
    SetWindowTextA(Item(kSend), send.c_str());
    MoveWindow(Item(kSend), 397 - width(dontSend) - width(send), y, width(send), buttonHeight, FALSE);
    // 9. The size, on the foreground window's monitor.
    CenterOnActiveMonitor(reinterpret_cast<uintptr_t>(g.dialog), 419,
                          GetSystemMetrics(SM_CYFRAME) + buttonHeight + GetSystemMetrics(SM_CYCAPTION) + y + 10);
}

void InitDialog(HWND dialog)
{
    const TScryerModuleOptions& options = DialogOptionsRecord();
    ExceptionDialogState& state = DialogState();
    // Drops the previous dialog's handles, which WM_DESTROY has already freed.
    g = {};
    g.dialog = dialog;
    PrepareDialogFrame(dialog, false, g.frame);
    g.fonts = CreateDialogFonts();
    g.picture = LoadDialogBitmap("SL_ERROR", g.pictureSize);
    g.dialogBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    g.whiteBrush = CreateSolidBrush(RGB(255, 255, 255));

    DialogOffer offer;
    offer.MailDelivery = options.MailDelivery();
    offer.WebDelivery = options.WebDelivery();
    offer.ReportIsDuplicate = state.ReportIsDuplicate;
    offer.DialogOptions = options.DialogOptions();
    offer.TerminateAction = options.TerminateAction();
    offer.ErrorsBeforeTerminateButton = options.ErrorsBeforeTerminateButton();
    offer.ProcessedExceptionCount = state.ProcessedExceptionCount;
    g.sendOffered = SendingOffered(offer);
    g.detailsLink = offer.DialogOptions.Has(DialogOption::DetailsShown);

    for (int id :
         {kMessage, kTerminateBox, kReportNote, kSeeData, kDoingLabel, kEmailLabel, kEmail, kSend, kDontSend, kHelp})
        SendMessageA(Item(id), WM_SETFONT, reinterpret_cast<WPARAM>(g.fonts.Dialog), FALSE);
    SendMessageA(Item(kDoing), WM_SETFONT, reinterpret_cast<WPARAM>(g.fonts.Fixed), FALSE);
    SetWindowTextA(Item(kDoing), options.StepsToReproduce().c_str());
    // The address saved under User/Email by an earlier finish.
    SetWindowTextA(Item(kEmail), ReadIniText(kDialogSettingsFile, "User", "Email", "").c_str());
    SetWindowTextA(dialog, DialogText(TextId::ErrorOccurred).c_str());
    // Without sending, Send is hidden, disabled and loses the default style, and Escape-free Enter
    // goes to "Don't send", which becomes the default button.
    if (!g.sendOffered) {
        ShowWindow(Item(kSend), SW_HIDE);
        EnableWindow(Item(kSend), FALSE);
        SendMessageA(Item(kSend), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        SendMessageA(dialog, DM_SETDEFID, kDontSend, 0);
        SendMessageA(Item(kDontSend), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        SetFocus(Item(kDontSend));
    } else {
        SetFocus(Item(kSend));
    }
    LayOut(options, offer);
    g.hovered = false;
    SetTimer(dialog, kPaintCheckTimer, 1, nullptr);
    // Key presses leave this dialog's count alone: a user typing an address is not input that the
    // closing would lose, since the close takes what was typed.
    StartAutoClose(dialog, options.DialogAutoCloseSeconds(), false);
    StartKeepOnTop(dialog);
}

// Every end of the dialog (its buttons, the details link, Esc, the close box, auto-close) takes the
// e-mail address, the request and the Terminate/Restart box into the options and the report; false
// (the dialog stays open) for an address that cannot be one. Hidden controls hold what the options
// and the settings file gave them, so they change nothing.
bool FinishSendReportDialog()
{
    ExceptionDialogState& state = DialogState();
    TScryerModuleOptions& options = DialogOptionsRecord();
    const std::string email = Trim(DialogItemText(g.dialog, kEmail));
    if (!email.empty()) {
        // A rejected address shows a box and returns false, so the dialog stays open for another
        // try.
        if (!IsAcceptableEmail(email)) {
            MessageBoxA(nullptr, DialogText(TextId::InvalidEmail).c_str(), DialogText(TextId::Error).c_str(), 0x242010);
            return false;
        }
        options.SetSmtpSender(email);
        ReportTextStore& texts = CurrentReportTexts();
        // The address goes into all three report texts so the header, the saved report and the
        // text to send agree.
        texts.header = ReplaceReportRowValue(texts.header, ReportField::Email, email);
        texts.reportText = ReplaceReportRowValue(texts.reportText, ReportField::Email, email);
        texts.textToSend = ReplaceReportRowValue(texts.textToSend, ReportField::Email, email);
        WriteIniText(kDialogSettingsFile, "User", "Email", email);
    }
    const std::string request = Trim(DialogItemText(g.dialog, kDoing));
    options.SetStepsToReproduce(request);
    // The request group is added even when the text is empty.
    AddReportTextGroup(kReportHeaderGroups, DialogText(TextId::RequestTitle), request);
    if (!state.TerminateRequested)
        state.TerminateRequested = IsWindowVisible(Item(kTerminateBox)) && IsChecked(g.dialog, kTerminateBox);
    EndDialog(g.dialog, 0);
    return true;
}

// The style is recorded before finishing. The result is ignored, so after a rejected address the
// dialog stays open with the style already set.
void Finish(uint8_t style)
{
    DialogState().CurrentDialogStyle = style;
    FinishSendReportDialog();
}

void OnPaint()
{
    // Lets the paint-check timer keep the dialog open.
    DialogState().DialogPainted = true;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(g.dialog, &paint);
    RECT band{0, 0, 413, 51};
    FillRect(dc, &band, g.whiteBrush);
    FrameRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DrawTransparentBitmap(dc, g.picture, 372, 9, 32, 32);
    if (g.detailsLink)
        PaintDialogLink(dc, g.linkRect, g.dialogBrush, {g.fonts.Underlined, RGB(0, 0, 255), DT_LEFT | DT_WORDBREAK},
                        DialogText(TextId::ClickHere));
    EndPaint(g.dialog, &paint);
}

} // namespace

INT_PTR CALLBACK SendReportDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    ExceptionDialogState& state = DialogState();
    switch (message) {
    // FALSE because InitDialog has already set the focus itself.
    case WM_INITDIALOG: InitDialog(dialog); return FALSE;
    case WM_PAINT: OnPaint(); return TRUE;
    case WM_CTLCOLORSTATIC:
        // The heading sits on the white band, so it gets a transparent background and the white
        // brush.
        if (reinterpret_cast<HWND>(lParam) == Item(kHeading)) {
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<INT_PTR>(g.whiteBrush);
        }
        return FALSE;
    case WM_SETCURSOR:
    case WM_MOUSEMOVE:
        return TrackDialogLink(dialog, message, lParam, g.linkRect, g.detailsLink, g.hovered) ? TRUE : FALSE;
    case WM_LBUTTONUP:
        if (g.hovered)
            Finish(3); // shown again as the detailed dialog
        return FALSE;
    case WM_CLOSE: // the close box and auto-close; Esc after clearing the send choice
        Finish(0);
        return TRUE;
    case WM_COMMAND:
        // Any of the four commands restarts the auto-close countdown.
        switch (LOWORD(wParam)) {
        case IDCANCEL:
        case kSend:
        case kDontSend:
        case kHelp: ResetAutoClose(); break;
        default: break;
        }
        switch (LOWORD(wParam)) {
        // Esc clears the send choice and ends through WM_CLOSE, and so through Finish(0).
        case IDCANCEL:
            state.SendReportChosen = false;
            state.CurrentDialogStyle = 0;
            SendMessageA(dialog, WM_CLOSE, 0, 0);
            break;
        case kSend:
            state.SendReportChosen = true;
            Finish(0);
            break;
        case kDontSend:
            // The choice survives only when sending is not offered, when the button reads OK:
            // chosen and offered gives false, while chosen and not offered stays true.
            state.SendReportChosen = state.SendReportChosen && !g.sendOffered;
            Finish(0);
            break;
        case kHelp:
            // The dialog finishes only when a custom handler exists and returns true.
            if (DialogEvents().CustomButtonClick &&
                DialogEvents().CustomButtonClick(reinterpret_cast<uintptr_t>(dialog)))
                Finish(0);
            break;
        default: break;
        }
        return TRUE;
    case WM_NCPAINT:
    case WM_NCACTIVATE:
        return PaintDialogFrame(dialog, message, wParam, g.frame, DialogText(TextId::ErrorOccurred), g.fonts.Caption)
                   ? TRUE
                   : FALSE;
    case WM_TIMER:
        if (wParam == kPaintCheckTimer) {
            KillTimer(dialog, kPaintCheckTimer);
            // An unpainted dialog ends with style 0 without FinishSendReportDialog, so nothing
            // typed is taken.
            if (!state.DialogPainted) {
                state.CurrentDialogStyle = 0;
                EndDialog(dialog, 0);
            }
        } else {
            DialogTimerTick(dialog, wParam);
        }
        return TRUE;
    // Frees what InitDialog created.
    case WM_DESTROY:
        KillTimer(dialog, kPaintCheckTimer);
        StopAutoClose(dialog);
        StopKeepOnTop(dialog);
        DestroyDialogFonts(g.fonts);
        if (g.picture)
            DeleteObject(g.picture);
        DeleteObject(g.dialogBrush);
        DeleteObject(g.whiteBrush);
        return FALSE;
    default: return FALSE;
    }
}

} // namespace scryer
