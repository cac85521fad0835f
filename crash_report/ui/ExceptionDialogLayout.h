// The exception dialogs' layout arithmetic and choices, free of any window: what is offered, how
// big the compact form is, where the detailed form puts its controls, where the detailed dialog
// goes, how high a wrapped text is.
#pragma once
#include "crash_report/options/ReportFields.h"
#include "crash_report/ui/DetailPageTabs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace scryer {

// What the dialogs offer, from the options and the processing state.
struct DialogOffer {
    uint8_t MailDelivery = 0, WebDelivery = 0;
    bool ReportIsDuplicate = false;
    DialogOptionSet DialogOptions = kDefaultDialogOptions;
    SendOptionSet SendOptions = kDefaultSendOptions;
    uint8_t TerminateAction = 2;
    int32_t ErrorsBeforeTerminateButton = 3;
    int32_t ProcessedExceptionCount = 1;
    std::string SupportLink;
};
bool SendingOffered(const DialogOffer& offer);
bool TerminateShown(const DialogOffer& offer);
bool ScreenshotOffered(const DialogOffer& offer);
bool ClipboardShown(const DialogOffer& offer);
bool SupportLinkShown(const DialogOffer& offer);
// Height of the detailed dialog's bottom area (check boxes and support link): 34, 20 or 0.
int BottomAreaHeight(const DialogOffer& offer);

// Pages: 0 General, 1 Call Stack, 2 Modules, 3 Processes, 4 Assembler, 5 CPU. Modules and
// Processes exist with ModulesAndProcesses, Assembler and CPU with AssemblerAndCpu.
int NormaliseInitialTab(int initialTab, ReportSectionSet reportSections);
// TabOfPage is the pages unit's (DetailPageTabs.h).
int PageOfTab(int tab, ReportSectionSet reportSections); // -1: no such tab

struct LayoutRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    int Right() const { return X + Width; }
    int Bottom() const { return Y + Height; }
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};
bool Overlap(const LayoutRect& a, const LayoutRect& b);

// Pixel width of a one-line text in the font in question.
using TextWidthFunction = std::function<int(const std::string&)>;

// The compact form, sized from the exception's message and the check-box line.
struct CompactMetrics {
    int LineHeight = 13;
    int FrameX = 4, FrameY = 4; // SM_CXFRAME, SM_CYFRAME
    int Caption = 19;           // caption metric in use
    int BottomArea = 0;
    int MaxHeight = 0;          // work-area height (0: no cap)
};
struct CompactLayout {
    int Width = 0, Height = 0; // outer size
    LayoutRect Message;        // static 101, client coordinates
};
CompactLayout CompactDialogLayout(std::string_view message, const std::string& checkBoxLine,
                                  const CompactMetrics& metrics, const TextWidthFunction& width);
// Text 24 + four blanks + text 22: the widest the check-box row gets.
std::string CheckBoxLine(const std::string& clipboardText, const std::string& sendText);

// The detailed dialog's controls for a client size (WM_SIZE).
struct DetailsLayoutInput {
    int ClientWidth = 466, ClientHeight = 252;
    int ButtonWidth = 75;
    int BottomArea = 0;
    bool Detailed = false;
    bool TerminateShown = false, HelpShown = false, DetailsShown = false, ClipboardShown = false;
    int LinkTextWidth = 0;
};
struct DetailsLayout {
    LayoutRect Tab, Unpainted, Message, Terminate, Help, Ok, Details, Send, Clipboard, Screenshot, Link;
};
DetailsLayout DetailsDialogLayout(const DetailsLayoutInput& in);
// Widest caption + "O", at least 75.
int DetailsButtonWidth(const std::vector<std::string>& captions, const TextWidthFunction& width);
// A caption's width on the send-report dialog: "&" removed, plus borders, at least 75.
int SendButtonWidth(const std::string& caption, int borderY, const TextWidthFunction& width);

// Where the detailed dialog goes ([Coordinates] of ScryerLog.ini).
struct PlacementArea {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct DialogPlacement {
    int Width = 745, Height = 468, Left = 0, Top = 0, State = 1;
};
// An ini value as a number; anything but an optional sign and decimal digits that fit gives the
// fallback.
int PlacementNumber(std::string_view text, int fallback);
// Reads the stored values through `read(key)` ("" when absent) and fits them into the area.
DialogPlacement LoadPlacementValues(const std::function<std::string(const char*)>& read, const PlacementArea& area,
                                    int bottomArea);
// Centred when not wholly inside the area.
DialogPlacement ClampPlacement(DialogPlacement placement, const PlacementArea& area);

// Own-look caption: one colour per gradient step (0x00RRGGBB), each 0.96 of the one before.
std::vector<uint32_t> CaptionGradient(uint32_t startColour, int captionHeight);

// Height of a text wrapped at `width` pixels: every text line starts a new visual line; a piece
// that does not fit beside the ones before starts another. `measure` gives a piece's width and
// height. Widths below 1 count as 1.
struct PieceSize {
    int Width = 0, Height = 0;
};
int WrappedTextHeight(std::string_view text, int width, const std::function<PieceSize(const std::string&)>& measure);
// The pieces a line wraps into, each with the separator that ends it.
std::vector<std::string> WrapPieces(std::string_view line);

// Replaces the value of header row `field` in a report text; unchanged when the row is missing; a
// last row without CR LF is replaced to the end.
std::string ReplaceReportRowValue(std::string_view report, ReportField field, std::string_view value);
// A trimmed, non-empty address: has "@" and ".", and no blank, control character, "<" or ">".
bool IsAcceptableEmail(std::string_view email);

} // namespace scryer
