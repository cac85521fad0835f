// SL_DIALOG: the compact dialog and, behind its Details button, the detailed dialog with the
// report's pages on a tab control.
#include "crash_report/base/SettingsAccess.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/ui/DialogCommon.h"
#include "crash_report/ui/DrawTransparentBitmap.h"
#include "crash_report/ui/ExceptionDialogLayout.h"
#include "crash_report/ui/ExceptionDialogState.h"
#include "crash_report/ui/ExceptionDialogs_win.h"
#include "crash_report/ui/TabPageFactory.h"

#include <commctrl.h>
#include <shellapi.h>

namespace scryer {

namespace {

// Control IDs in the dialog template; kTab is the tab control that hosts the detail page.
enum : int {
    kMessage = 101,
    kOk = 102,
    kTerminate = 103,
    kDetails = 104,
    kHelp = 105,
    kTab = 1000,
    kFrameLine = 2000,
    kSendBox = 3000,
    kScreenshotBox = 4000,
    kClipboardBox = 5000,
};
// The only timer handled here; any other timer ID goes to DialogTimerTick.
constexpr UINT_PTR kPaintCheckTimer = 1;

// State of the one dialog shown at a time; InitDialog resets it all on every WM_INITDIALOG.
struct DetailsDialog {
    HWND dialog = nullptr;
    // OnSize and WM_MOVE ignore messages until InitDialog sets this, and OnDestroy clears it
    // again.
    bool current = false; // initialised: sizing applies
    DialogOffer offer;
    // Outcomes of the Offered/Shown checks, which decide which check boxes, link and buttons
    // appear.
    bool sendOffered = false, screenshotOffered = false, clipboardShown = false, linkShown = false;
    bool terminateShown = false, ownLook = false, detailed = false;
    // Height of the bottom strip; stored heights exclude it and restored heights add it back.
    int bottomArea = 0;
    DialogFonts fonts;
    HBRUSH dialogBrush = nullptr, whiteBrush = nullptr;
    HBITMAP picture = nullptr;
    SIZE pictureSize{};
    DialogFrame frame;
    // Replaced in InitDialog by a width computed from the button texts.
    int buttonWidth = 75;
    // Rectangle of the support link, recomputed by LayOut and used both for painting and for hover
    // tests.
    RECT linkRect{};
    bool hovered = false;
    // Placement of the detailed form as last seen.
    int outerWidth = 0, outerHeight = 0, left = 0, top = 0, showState = 1;
    // The detail page now inside the tab control, or null when none is shown.
    HWND page = nullptr;
};
DetailsDialog g;

HWND Item(int id) { return GetDlgItem(g.dialog, id); }

void Place(int id, const LayoutRect& r, bool shown)
{
    HWND item = Item(id);
    if (shown)
        MoveWindow(item, r.X, r.Y, r.Width, r.Height, FALSE);
    // SW_SHOWNA shows an item without activating it; hidden items are not moved.
    ShowWindow(item, shown ? SW_SHOWNA : SW_HIDE);
}

std::string IniValue(const char* section, const char* key)
{
    return ReadIniText(kDialogSettingsFile, section, key, "");
}

PlacementArea AreaOfPlacement()
{
    const ScreenRect area = DialogPlacementArea();
    return {area.Left, area.Top, area.Right, area.Bottom};
}

DialogPlacement LoadDialogPlacement()
{
    // Reads each value from the "Coordinates" section of the dialog settings file; the placement
    // area and bottom strip are passed along with it.
    return LoadPlacementValues([](const char* key) { return IniValue("Coordinates", key); }, AreaOfPlacement(),
                               g.bottomArea);
}

void SaveDialogPlacement()
{
    // Nothing is written until a detailed size has been recorded, because outerWidth stays 0 until
    // then.
    if (g.outerWidth == 0)
        return;
    auto write = [](const char* key, int value) {
        WriteIniText(kDialogSettingsFile, "Coordinates", key, std::to_string(value));
    };
    // Size and position are written only in the normal state, so a maximized or minimized dialog
    // keeps the last normal rectangle; the state is always written.
    if (g.showState == 1) {
        write("Width", g.outerWidth);
        // Example: outer height 600 with a 40-pixel bottom strip stores 560, and InitDetailsDialog
        // adds the 40 back.
        write("Height", g.outerHeight - g.bottomArea);
        write("Left", g.left);
        write("Top", g.top);
    }
    write("WindowsState", g.showState);
}

void DestroyPage()
{
    if (g.page)
        DestroyWindow(g.page);
    g.page = nullptr;
}

void FitPage()
{
    if (g.page)
        CurrentTabPageRoutines().FitPage(reinterpret_cast<uintptr_t>(g.page), reinterpret_cast<uintptr_t>(Item(kTab)));
}

void ShowPage(int page)
{
    // The previous page is always destroyed first; a negative page then leaves the tab empty.
    DestroyPage();
    if (page < 0)
        return;
    g.page = reinterpret_cast<HWND>(CurrentTabPageRoutines().CreatePage(page, reinterpret_cast<uintptr_t>(Item(kTab))));
    FitPage();
}

int DialogFontWidth(const std::string& text) { return TextPixelWidth(g.dialog, g.fonts.Dialog, text); }

void LayOut(int width, int height)
{
    DetailsLayoutInput in;
    in.ClientWidth = width;
    in.ClientHeight = height;
    in.ButtonWidth = g.buttonWidth;
    in.BottomArea = g.bottomArea;
    in.Detailed = g.detailed;
    in.TerminateShown = g.terminateShown;
    in.HelpShown = g.offer.DialogOptions.Has(DialogOption::HelpShown);
    // The Details button is hidden once the dialog has been reshown, even when the option asks for
    // it.
    in.DetailsShown = g.offer.DialogOptions.Has(DialogOption::DetailsShown) && !DialogState().DialogReshown;
    in.ClipboardShown = g.clipboardShown;
    in.LinkTextWidth = TextPixelWidth(g.dialog, g.fonts.Link, DialogText(TextId::SupportLink));
    const DetailsLayout d = DetailsDialogLayout(in);

    HWND tab = Item(kTab);
    MoveWindow(tab, d.Tab.X, d.Tab.Y, d.Tab.Width, d.Tab.Height, FALSE);
    // Everything but the tab's display area is painted again.
    HRGN all = CreateRectRgn(0, 0, width, height);
    // The region left out is d.Unpainted; everything else in the client area is invalidated and
    // erased, and both regions are freed afterwards.
    HRGN kept = CreateRectRgn(d.Unpainted.X, d.Unpainted.Y, d.Unpainted.Right(), d.Unpainted.Bottom());
    CombineRgn(all, all, kept, RGN_DIFF);
    InvalidateRgn(g.dialog, all, TRUE);
    DeleteObject(kept);
    DeleteObject(all);
    // The message is placed here only in the detailed form; the compact form sizes it in
    // InitDetailsDialog.
    if (g.detailed)
        MoveWindow(Item(kMessage), d.Message.X, d.Message.Y, d.Message.Width, d.Message.Height, FALSE);
    Place(kTerminate, d.Terminate, in.TerminateShown);
    Place(kHelp, d.Help, in.HelpShown);
    Place(kOk, d.Ok, true);
    Place(kDetails, d.Details, in.DetailsShown);
    ShowWindow(Item(kFrameLine), SW_HIDE);
    MoveWindow(Item(kSendBox), d.Send.X, d.Send.Y, d.Send.Width, d.Send.Height, FALSE);
    MoveWindow(Item(kClipboardBox), d.Clipboard.X, d.Clipboard.Y, d.Clipboard.Width, d.Clipboard.Height, FALSE);
    MoveWindow(Item(kScreenshotBox), d.Screenshot.X, d.Screenshot.Y, d.Screenshot.Width, d.Screenshot.Height, FALSE);
    // Moving invalidates the hover state, so hovered is reset until the next mouse test.
    g.linkRect = {d.Link.X, d.Link.Y, d.Link.Right(), d.Link.Bottom()};
    g.hovered = false;
}

void OnSize(WPARAM kind, int width, int height)
{
    if (!g.current)
        return;
    LayOut(width, height);
    // State codes 6, 3 and 1 match ShowCommandOf; the outer size is captured only in the detailed,
    // restored form, so compact sizes never overwrite it.
    if (kind == SIZE_MINIMIZED) {
        g.showState = 6;
    } else if (kind == SIZE_MAXIMIZED) {
        g.showState = 3;
    } else if (g.detailed) {
        g.showState = 1;
        RECT r;
        GetWindowRect(g.dialog, &r);
        g.outerWidth = r.right - r.left;
        g.outerHeight = r.bottom - r.top;
    }
    FitPage();
}

void SetFlat(bool flat)
{
    // Adds or removes BS_FLAT on every button and check box; InitDetailsDialog calls it only with
    // false.
    for (int id : {kOk, kTerminate, kDetails, kHelp, kSendBox, kScreenshotBox, kClipboardBox}) {
        HWND item = Item(id);
        const LONG style = GetWindowLongA(item, GWL_STYLE);
        SetWindowLongA(item, GWL_STYLE, flat ? style | BS_FLAT : style & ~BS_FLAT);
    }
}

// 3 maps to maximized, 6 to minimized, and any other value to the normal show.
int ShowCommandOf(int state) { return state == 3 ? SW_SHOWMAXIMIZED : state == 6 ? SW_SHOWMINIMIZED : SW_SHOWNORMAL; }

// The compact or detailed form.
void InitDetailsDialog(bool detailed)
{
    g.detailed = detailed;
    g.frame.Detailed = detailed;
    // The compact form always shows in the normal state, also when leaving a maximized detailed
    // form.
    if (!detailed)
        ShowWindow(g.dialog, SW_SHOWNORMAL);
    if (!g.ownLook)
        SetFlat(false);
    // Different style bits for the own look and the system look; they are added only in the
    // detailed form, and SWP_FRAMECHANGED makes the frame pick up the change.
    const LONG sizing = g.ownLook ? 0x00050000 : 0x000D0000;
    const LONG style = GetWindowLongA(g.dialog, GWL_STYLE);
    SetWindowLongA(g.dialog, GWL_STYLE, detailed ? style | sizing : style & ~sizing);
    SetWindowPos(g.dialog, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    if (detailed) {
        SetWindowTextA(Item(kDetails), ("<< " + DialogText(TextId::DetailsButton)).c_str());
        SetWindowTextA(Item(kMessage), DialogText(TextId::ErrorExplanation).c_str());
        const DialogPlacement p = LoadDialogPlacement();
        g.outerWidth = p.Width;
        // p.Height excludes the bottom strip, matching what SaveDialogPlacement writes.
        g.outerHeight = p.Height + g.bottomArea;
        g.left = p.Left;
        g.top = p.Top;
        g.showState = p.State;
        ShowWindow(Item(kTab), SW_SHOWNA);
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        GetWindowPlacement(g.dialog, &placement);
        // SetWindowPlacement applies the show state and the normal rectangle together, so
        // restoring a maximized dialog returns to the saved rectangle.
        placement.showCmd = UINT(ShowCommandOf(p.State));
        placement.rcNormalPosition = {p.Left, p.Top, p.Left + p.Width, p.Top + p.Height + g.bottomArea};
        SetWindowPlacement(g.dialog, &placement);
    } else {
        SetWindowTextA(Item(kDetails), (DialogText(TextId::DetailsButton) + " >>").c_str());
        const std::string& message = DialogState().ExceptionMessage;
        SetWindowTextA(Item(kMessage), message.c_str());
        CompactMetrics m;
        m.LineHeight = FontLineHeight(g.dialog, g.fonts.Dialog);
        m.FrameX = GetSystemMetrics(SM_CXFRAME);
        m.FrameY = GetSystemMetrics(SM_CYFRAME);
        m.Caption = g.frame.CaptionHeight;
        m.BottomArea = g.bottomArea;
        const ScreenRect area = DialogPlacementArea();
        // The placement area's height is passed as the limit for the compact layout, which is
        // sized from the message, the check-box line and the dialog font.
        m.MaxHeight = area.Bottom - area.Top;
        const CompactLayout layout = CompactDialogLayout(
            message, CheckBoxLine(DialogText(TextId::ClipboardCheckBox), DialogText(TextId::SendCheckBox)), m,
            DialogFontWidth);
        ShowWindow(Item(kTab), SW_HIDE);
        SetWindowPos(g.dialog, nullptr, 0, 0, layout.Width, layout.Height, SWP_NOMOVE | SWP_NOZORDER);
        MoveWindow(Item(kMessage), layout.Message.X, layout.Message.Y, layout.Message.Width, layout.Message.Height,
                   TRUE);
        // The compact form is centred in the placement area every time it is shown.
        CenterInRect(g.dialog, area);
    }
    RECT client;
    GetClientRect(g.dialog, &client);
    // Lays out against the client size that results from the style and size changes above.
    LayOut(client.right, client.bottom);
    FitPage();
    RedrawWindow(g.dialog, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void SetItem(int id, const std::string& text, HFONT font)
{
    SetWindowTextA(Item(id), text.c_str());
    SendMessageA(Item(id), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void InitDialog(HWND dialog)
{
    ExceptionDialogState& state = DialogState();
    const TScryerModuleOptions& options = DialogOptionsRecord();
    // Clears everything left from an earlier showing before filling it again.
    g = {};
    g.dialog = dialog;
    g.offer.MailDelivery = options.MailDelivery();
    g.offer.WebDelivery = options.WebDelivery();
    g.offer.ReportIsDuplicate = state.ReportIsDuplicate;
    g.offer.DialogOptions = options.DialogOptions();
    g.offer.SendOptions = options.SendOptions();
    g.offer.TerminateAction = options.TerminateAction();
    g.offer.ErrorsBeforeTerminateButton = options.ErrorsBeforeTerminateButton();
    g.offer.ProcessedExceptionCount = state.ProcessedExceptionCount;
    g.offer.SupportLink = options.SupportLink();

    // 1. The caption: the library's small one in the own look, else the system's.
    g.ownLook = g.offer.DialogOptions.Has(DialogOption::OwnLook);
    g.frame.OwnLook = g.ownLook;
    if (g.ownLook) {
        g.frame.CaptionHeight = GetSystemMetrics(SM_CYSMCAPTION);
    } else {
        // The system look drops the tool-window style so the frame gets the full caption height
        // read below.
        SetWindowLongA(dialog, GWL_EXSTYLE, GetWindowLongA(dialog, GWL_EXSTYLE) & ~WS_EX_TOOLWINDOW);
        g.frame.CaptionHeight = GetSystemMetrics(SM_CYCAPTION);
    }
    if (g.offer.DialogOptions.Has(DialogOption::TopMost))
        SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    // 2, 3. What is offered.
    g.sendOffered = SendingOffered(g.offer);
    g.screenshotOffered = ScreenshotOffered(g.offer);
    g.clipboardShown = ClipboardShown(g.offer);
    g.linkShown = SupportLinkShown(g.offer);
    g.terminateShown = TerminateShown(g.offer);
    // Both choices start true: OnDestroy keeps each only if its box is checked, and End(true)
    // clears both.
    state.SendReportChosen = true;
    state.CopyReportToClipboard = true;
    g.bottomArea = BottomAreaHeight(g.offer);

    // 4.
    SetForegroundWindow(dialog);
    // A reshown dialog, or the OpenDetailed option, opens in the detailed form.
    const bool detailed = state.DialogReshown || g.offer.DialogOptions.Has(DialogOption::OpenDetailed);
    g.picture = LoadDialogBitmap("SL_ERROR", g.pictureSize);
    g.dialogBrush = CreateSolidBrush(DialogColour(g.ownLook));
    g.whiteBrush = CreateSolidBrush(RGB(255, 255, 255));
    g.fonts = CreateDialogFonts();

    // 6. Texts.
    for (int id : {kMessage, kOk, kTerminate, kDetails, kHelp, kTab})
        SendMessageA(Item(id), WM_SETFONT, reinterpret_cast<WPARAM>(g.fonts.Dialog), FALSE);
    SetWindowTextA(Item(kOk), DialogText(TextId::OkButton).c_str());
    SetWindowTextA(
        Item(kTerminate),
        DialogText(options.TerminateAction() == 1 ? TextId::TerminateButton : TextId::RestartButton).c_str());
    SetWindowTextA(Item(kHelp), DialogText(TextId::HelpButton).c_str());
    SetItem(kSendBox, DialogText(TextId::SendCheckBox), g.fonts.Dialog);
    SetItem(kScreenshotBox, DialogText(TextId::ScreenshotCheckBox), g.fonts.Dialog);
    SetItem(kClipboardBox, DialogText(TextId::ClipboardCheckBox), g.fonts.Dialog);
    SetWindowTextA(dialog, DialogText(TextId::ErrorOccurred).c_str());
    // Computed over all five texts, including both terminate and restart, so the width does not
    // depend on which one is shown.
    g.buttonWidth = DetailsButtonWidth({DialogText(TextId::OkButton), DialogText(TextId::TerminateButton),
                                        DialogText(TextId::RestartButton), DialogText(TextId::DetailsButton),
                                        DialogText(TextId::HelpButton)},
                                       DialogFontWidth);

    // 7. Check boxes.
    CheckDlgButton(dialog, kSendBox,
                   state.SendReportChosen && g.offer.DialogOptions.Has(DialogOption::SendChecked) ? BST_CHECKED
                                                                                                  : BST_UNCHECKED);
    // Checked only when a screenshot was already wanted and the ScreenshotChecked option is set.
    CheckDlgButton(dialog, kScreenshotBox,
                   state.AttachScreenshot && g.offer.DialogOptions.Has(DialogOption::ScreenshotChecked)
                       ? BST_CHECKED
                       : BST_UNCHECKED);
    CheckDlgButton(dialog, kClipboardBox, BST_UNCHECKED);
    // The screenshot box is enabled only while the send box is checked; OnCommand keeps the two in
    // step.
    EnableWindow(Item(kScreenshotBox), IsChecked(dialog, kSendBox));
    ShowWindow(Item(kSendBox), g.sendOffered ? SW_SHOWNA : SW_HIDE);
    ShowWindow(Item(kScreenshotBox), g.sendOffered && g.screenshotOffered ? SW_SHOWNA : SW_HIDE);
    ShowWindow(Item(kClipboardBox), g.clipboardShown ? SW_SHOWNA : SW_HIDE);

    // 8. Tabs.
    const ReportSectionSet sections = options.ReportSections();
    for (int page = 0; page < 6; ++page) {
        // A negative tab means the page has no tab in this report's sections and is skipped.
        const int tab = TabOfPage(page, sections);
        if (tab < 0)
            continue;
        std::string caption = DialogText(PageTabText(page));
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        SendMessageA(Item(kTab), TCM_INSERTITEMA, WPARAM(tab), reinterpret_cast<LPARAM>(&item));
    }

    // 9. The first page; its tab is where that page is among the tabs there are.
    const int page = NormaliseInitialTab(options.InitialTab(), sections);
    SetFocus(Item(kOk));
    ShowPage(page);
    // The selected tab is the chosen page's position among the tabs that exist.
    SendMessageA(Item(kTab), TCM_SETCURSEL, WPARAM(TabOfPage(page, sections)), 0);

    // 10.
    g.current = true;
    InitDetailsDialog(detailed);
    // A 1 ms check: at its first tick the dialog ends if no WM_PAINT has reached OnPaint.
    SetTimer(dialog, kPaintCheckTimer, 1, nullptr);
    StartAutoClose(dialog, options.DialogAutoCloseSeconds());
    StartKeepOnTop(dialog);
}

void OnPaint()
{
    // Read by the paint-check timer in DetailsDialogProc.
    DialogState().DialogPainted = true;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(g.dialog, &paint);
    DrawTransparentBitmap(dc, g.picture, 8, 8, g.pictureSize.cx, g.pictureSize.cy);
    if (g.linkShown)
        PaintDialogLink(dc, g.linkRect, g.dialogBrush, {g.fonts.Link, RGB(0, 0, 128), DT_SINGLELINE | DT_LEFT},
                        DialogText(TextId::SupportLink));
    EndPaint(g.dialog, &paint);
}

void OnDestroy()
{
    ExceptionDialogState& state = DialogState();
    TScryerModuleOptions& options = DialogOptionsRecord();
    // Timers stop before anything else; the check states are read while the controls still exist.
    KillTimer(g.dialog, kPaintCheckTimer);
    StopAutoClose(g.dialog);
    StopKeepOnTop(g.dialog);
    const bool send = IsChecked(g.dialog, kSendBox), screenshot = IsChecked(g.dialog, kScreenshotBox);
    state.SendReportChosen = state.SendReportChosen && send;
    state.AttachScreenshot = screenshot;
    state.CopyReportToClipboard = state.CopyReportToClipboard && IsChecked(g.dialog, kClipboardBox);
    // The options are written back only when the send or screenshot bits actually changed.
    const DialogOptionSet bits =
        options.DialogOptions().With(DialogOption::SendChecked, send).With(DialogOption::ScreenshotChecked, screenshot);
    if (bits != options.DialogOptions())
        options.SetDialogOptions(bits);
    DestroyDialogFonts(g.fonts);
    DeleteObject(g.dialogBrush);
    DeleteObject(g.whiteBrush);
    if (g.picture)
        DeleteObject(g.picture);
    DestroyPage();
    // Only the detailed form's placement is saved.
    if (g.detailed)
        SaveDialogPlacement();
    g.current = false;
}

void End(bool cancel = false)
{
    ExceptionDialogState& state = DialogState();
    // Cancel clears both choices; OK and Terminate keep what OnDestroy derives from the check
    // boxes.
    if (cancel) {
        state.SendReportChosen = false;
        state.CopyReportToClipboard = false;
    }
    state.CurrentDialogStyle = 0;
    EndDialog(g.dialog, 0);
}

void OnCommand(int id, int code)
{
    // Every command restarts the auto-close countdown.
    ResetAutoClose();
    switch (id) {
    case IDCANCEL: End(true); break;
    case kOk: End(); break;
    case kTerminate:
        DialogState().TerminateRequested = true;
        End();
        break;
    case kDetails:
        // The detailed placement is saved before switching, since the compact form does not update
        // it.
        if (g.detailed)
            SaveDialogPlacement();
        InitDetailsDialog(!g.detailed);
        break;
    case kHelp:
        // Help ends the dialog only when a handler exists and returns true.
        if (DialogEvents().CustomButtonClick && DialogEvents().CustomButtonClick(reinterpret_cast<uintptr_t>(g.dialog)))
            End();
        break;
    case kSendBox:
        if (code == BN_CLICKED)
            EnableWindow(Item(kScreenshotBox), IsChecked(g.dialog, kSendBox));
        break;
    default: break;
    }
}

} // namespace

INT_PTR CALLBACK DetailsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // FALSE keeps the focus that InitDialog put on OK.
    case WM_INITDIALOG: InitDialog(dialog); return FALSE; // the focus is on OK
    case WM_SIZE: OnSize(wParam, LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_MOVE:
        // Only the restored detailed form's position is recorded, matching what
        // SaveDialogPlacement writes.
        if (g.current && g.detailed && !IsZoomed(dialog) && !IsIconic(dialog)) {
            RECT r;
            GetWindowRect(dialog, &r);
            g.left = r.left;
            g.top = r.top;
        }
        return TRUE;
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_CLOSE: // the close box and auto-close: as Esc
        ResetAutoClose();
        End(true);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == kTab && header->code == TCN_SELCHANGE) {
            ResetAutoClose();
            const int tab = int(SendMessageA(Item(kTab), TCM_GETCURSEL, 0, 0));
            // The selected tab index is turned back into a page number for this report's sections.
            ShowPage(PageOfTab(tab, DialogOptionsRecord().ReportSections()));
        }
        return FALSE;
    }
    case WM_PAINT: OnPaint(); return TRUE;
    case WM_SETCURSOR:
    case WM_MOUSEMOVE:
        // Updates the link's hover state and cursor; hovered is set here and read on WM_LBUTTONUP.
        return TrackDialogLink(dialog, message, lParam, g.linkRect, g.linkShown, g.hovered) ? TRUE : FALSE;
    case WM_LBUTTONUP:
        if (g.hovered) {
            // The dialog leaves the topmost band first so the window opened for the link can come
            // above it.
            SetWindowPos(dialog, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            ShellExecuteA(nullptr, "open", DialogOptionsRecord().SupportLink().c_str(), nullptr, nullptr,
                          SW_SHOWMAXIMIZED);
        }
        return FALSE;
    // The own look paints the dialog with its own brush; otherwise the default is used.
    case WM_CTLCOLORDLG: return g.ownLook ? reinterpret_cast<INT_PTR>(g.dialogBrush) : FALSE;
    case WM_CTLCOLORSTATIC:
        if (!g.ownLook)
            return FALSE;
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
        return reinterpret_cast<INT_PTR>(g.dialogBrush);
    case WM_NCPAINT:
    case WM_NCACTIVATE:
        // Frame painting and activation are handled by PaintDialogFrame with the dialog's caption
        // text and font.
        return PaintDialogFrame(dialog, message, wParam, g.frame, DialogText(TextId::ErrorOccurred), g.fonts.Caption) ? TRUE : FALSE;
    case WM_TIMER:
        if (wParam == kPaintCheckTimer) {
            KillTimer(dialog, kPaintCheckTimer);
            // No paint by the first tick ends the dialog as OK does, without cancelling the
            // choices.
            if (!DialogState().DialogPainted)
                End();
        } else {
            DialogTimerTick(dialog, wParam);
        }
        return TRUE;
    // FALSE leaves default destruction to the dialog manager after OnDestroy has freed the
    // resources.
    case WM_DESTROY: OnDestroy(); return FALSE;
    default: return FALSE;
    }
}

} // namespace scryer
