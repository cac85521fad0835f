/*
 * Computes the exception dialogs' decisions and geometry without touching windows: which parts a
 * DialogOffer shows, the compact and detailed layouts, stored placement read back and kept on the
 * work area, the caption gradient, word-wrapped text height and edits to the report text. Text
 * measurement comes in through callbacks, so the windowed code supplies GDI extents while these
 * functions only do arithmetic on them. BottomAreaHeight feeds both the compact height and the
 * detailed layout's button row, and CaptionGradient is what the own-look frame paints.
 */
#include "crash_report/ui/ExceptionDialogLayout.h"

#include "crash_report/base/LineBreaks.h"
#include "crash_report/base/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace scryer {

bool SendingOffered(const DialogOffer& offer)
{
    // Sending needs a delivery channel, a report that is not a duplicate and the option set.
    return (offer.MailDelivery != 0 || offer.WebDelivery != 0) && !offer.ReportIsDuplicate &&
           offer.DialogOptions.Has(DialogOption::SendingOffered);
}

bool TerminateShown(const DialogOffer& offer)
{
    // The button appears only once more exceptions were processed than the threshold: with a
    // threshold of 0 it shows from the first exception.
    return offer.TerminateAction != 0 && offer.ErrorsBeforeTerminateButton < offer.ProcessedExceptionCount;
}

bool ScreenshotOffered(const DialogOffer& offer)
{
    return offer.SendOptions.Has(SendOption::Screenshot) && SendingOffered(offer) &&
           offer.DialogOptions.Has(DialogOption::ScreenshotOffered);
}

bool ClipboardShown(const DialogOffer& offer) { return offer.DialogOptions.Has(DialogOption::ClipboardShown); }

bool SupportLinkShown(const DialogOffer& offer) { return !Trim(offer.SupportLink).empty(); }

int BottomAreaHeight(const DialogOffer& offer)
{
    const bool send = SendingOffered(offer), screenshot = ScreenshotOffered(offer);
    const bool clipboard = ClipboardShown(offer), link = SupportLinkShown(offer);
    // Send and clipboard share one row, as do screenshot and link, so only send with screenshot or
    // clipboard with link needs the second row.
    if ((send && screenshot) || (clipboard && link))
        return 34;
    return send || screenshot || clipboard || link ? 20 : 0;
}

int NormaliseInitialTab(int initialTab, ReportSectionSet reportSections)
{
    // A tab hidden by the report sections (TabOfPage below 0) falls back to 0.
    return TabOfPage(initialTab, reportSections) >= 0 ? initialTab : 0;
}

int PageOfTab(int tab, ReportSectionSet reportSections)
{
    // Only pages 0 to 5 are searched; -1 means no page sits on that tab.
    for (int page = 0; page < 6; ++page)
        if (TabOfPage(page, reportSections) == tab)
            return page;
    return -1;
}

bool Overlap(const LayoutRect& a, const LayoutRect& b)
{
    // Empty rectangles never overlap, and rectangles that only touch edges do not either.
    return a.Width > 0 && a.Height > 0 && b.Width > 0 && b.Height > 0 && a.X < b.Right() && b.X < a.Right() &&
           a.Y < b.Bottom() && b.Y < a.Bottom();
}

std::string CheckBoxLine(const std::string& clipboardText, const std::string& sendText)
{
    return clipboardText + "    " + sendText;
}

CompactLayout CompactDialogLayout(std::string_view message, const std::string& checkBoxLine,
                                  const CompactMetrics& metrics, const TextWidthFunction& width)
{
    std::vector<std::string> lines = SplitCrLfLines(NormalizeLineBreaks(message, true));
    if (lines.empty())
        lines.emplace_back(); // an empty message still takes its line
    lines.push_back(checkBoxLine);
    // With FrameX 4 the margin is 66 and the text may be 574 wide before it wraps.
    const int margin = 2 * metrics.FrameX + 58;
    const int available = std::max(640 - margin, 1);
    int running = 0, textHeight = 0;
    for (const std::string& line : lines) {
        const int w = width(line.empty() ? std::string(" ") : line);
        // A line no wider than the running width fits; running keeps 16 pixels of slack over the
        // widest line.
        if (w > running) {
            running = w + 16;
            if (w + 16 > available) {
                running = available;
                // A 1200-pixel line with 574 available adds (1200 - 574 + 16) / 574 + 1 = 2 extra
                // rows to its own.
                textHeight += ((w - available + 16) / available + 1) * metrics.LineHeight;
            }
        }
        textHeight += metrics.LineHeight;
    }
    CompactLayout layout;
    layout.Width = std::max(running + margin, 340);
    // The bottom area (check boxes, support link) lies below the button row and counts too.
    layout.Height = std::max(textHeight - 39, 0) + 2 * metrics.FrameY + metrics.Caption + 86 + metrics.BottomArea;
    if (metrics.MaxHeight > 0 && layout.Height > metrics.MaxHeight) {
        // Capping the height takes the overflow out of the message area only.
        textHeight -= layout.Height - metrics.MaxHeight;
        layout.Height = metrics.MaxHeight;
    }
    layout.Message = {48, 8, layout.Width - margin, std::max(textHeight, 0)};
    return layout;
}

DetailsLayout DetailsDialogLayout(const DetailsLayoutInput& in)
{
    const int w = in.ClientWidth, h = in.ClientHeight, W = in.ButtonWidth, B = in.BottomArea;
    // dx and dy are how far the client exceeds 466 x 252; the tab control grows by both.
    const int dx = w - 466, dy = h - 252;
    DetailsLayout out;
    out.Tab = {4, 52, 451 + dx + 7, 131 + dy - B + 31};
    out.Unpainted = {6, 80, 451 + dx + 5 - 6, 131 + dy - B + 69 - 80};
    if (in.Detailed)
        out.Message = {48, 8, 410 + dx, 42};
    const int y = h - B - 32;
    int okX = (w - W) / 2;
    if (in.TerminateShown)
        out.Terminate = {5, y, W, 25};
    const int helpX = in.TerminateShown ? W + 13 : 5;
    if (in.HelpShown) {
        out.Help = {helpX, y, W, 25};
        // With width 75 and client 466, OK sits at 195 and Help ends at 163, so OK stays; with
        // width 100 Help ends at 213, past 183, and OK moves to 221.
        if (helpX + W >= okX)
            okX = helpX + W + 8;
    }
    out.Ok = {okX, y, W, 25};
    const int half = (w - 8) / 2;
    out.Send = {4, y + 34, half, 16};
    out.Clipboard = {w - half - 4, y + 34, half, 16};
    out.Screenshot = {23, y + 50, w / 2, 16};
    // The link drops a row when the clipboard box takes the right side of the first row.
    const int linkTop = y + 34 + (in.ClipboardShown ? 16 : 0);
    out.Link = {w - in.LinkTextWidth - 4, linkTop, in.LinkTextWidth, 13};
    if (in.DetailsShown)
        out.Details = {w - W - 5, y, W, 25};
    return out;
}

int DetailsButtonWidth(const std::vector<std::string>& captions, const TextWidthFunction& width)
{
    // At least 75 pixels; the extra "O" adds one letter of slack to each caption.
    int widest = 75;
    for (const std::string& caption : captions)
        widest = std::max(widest, width(caption + "O"));
    return widest;
}

int SendButtonWidth(const std::string& caption, int borderY, const TextWidthFunction& width)
{
    // Ampersands are dropped before measuring, and the width never falls below 75.
    return std::max(width(ReplaceAll(caption, "&", "")) + 4 * borderY + 16, 75);
}

int PlacementNumber(std::string_view text, int fallback)
{
    // Accepts surrounding spaces and one leading '+': " +12 " gives 12; "12px", an empty text or a
    // value beyond int gives the fallback.
    text = TrimmedView(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return fallback;
    return value;
}

DialogPlacement ClampPlacement(DialogPlacement p, const PlacementArea& area)
{
    const int areaWidth = area.Right - area.Left, areaHeight = area.Bottom - area.Top;
    // Overflow-safe: the stored numbers may be anything an int holds.
    const long long left = p.Left, top = p.Top;
    // Any edge outside the area recentres the window; a window larger than the area is still
    // centred and starts before the area's edge.
    if (top < area.Top || top + p.Height > area.Bottom || left < area.Left || left + p.Width > area.Right) {
        p.Left = area.Left + (areaWidth - p.Width) / 2;
        p.Top = area.Top + (areaHeight - p.Height) / 2;
    }
    return p;
}

DialogPlacement LoadPlacementValues(const std::function<std::string(const char*)>& read, const PlacementArea& area,
                                    int bottomArea)
{
    DialogPlacement p;
    p.Width = PlacementNumber(read("Width"), 745);
    p.Height = PlacementNumber(read("Height"), 468);
    // A size of nothing (or less) would make an unusable window.
    if (p.Width < 1)
        p.Width = 745;
    if (p.Height < 1)
        p.Height = 468;
    const int areaWidth = area.Right - area.Left, areaHeight = area.Bottom - area.Top;
    p.Left = PlacementNumber(read("Left"), area.Left + (areaWidth - p.Width) / 2);
    // The default top centres the height plus the bottom area together.
    p.Top = PlacementNumber(read("Top"), area.Top + (areaHeight - (p.Height + bottomArea)) / 2);
    p.State = PlacementNumber(read("WindowsState"), 1);
    // Stored states other than 1, 3 and 6 become 1.
    if (p.State != 1 && p.State != 3 && p.State != 6)
        p.State = 1;
    return ClampPlacement(p, area);
}

std::vector<uint32_t> CaptionGradient(uint32_t startColour, int captionHeight)
{
    std::vector<uint32_t> colours;
    double r = (startColour >> 16) & 0xFF, g = (startColour >> 8) & 0xFF, b = startColour & 0xFF;
    // Height / 5 colours, each 0.96 of the last, so even the first is darker than the start: from
    // red 130 and height 18 the reds are 125, 120 and 115.
    for (int step = 0; step < captionHeight / 5; ++step) {
        // Rounding half to even, as the colour arithmetic always did.
        r = std::min(std::nearbyint(r * 0.96), 255.0);
        g = std::min(std::nearbyint(g * 0.96), 255.0);
        b = std::min(std::nearbyint(b * 0.96), 255.0);
        colours.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    }
    return colours;
}

std::vector<std::string> WrapPieces(std::string_view line)
{
    static constexpr std::string_view separators = " !%()-?[]{}\xA7\xB0";
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i)
        if (separators.find(line[i]) != std::string_view::npos) {
            // Each separator stays at the end of its piece: "a-b c" gives "a-", "b " and "c".
            pieces.emplace_back(line.substr(start, i + 1 - start));
            start = i + 1;
        }
    if (start < line.size())
        pieces.emplace_back(line.substr(start));
    return pieces;
}

int WrappedTextHeight(std::string_view text, int width, const std::function<PieceSize(const std::string&)>& measure)
{
    width = std::max(width, 1);
    int height = 0;
    std::vector<std::string> lines = SplitCrLfLines(NormalizeLineBreaks(text, true));
    if (lines.empty())
        lines.emplace_back();
    for (std::string& line : lines) {
        // An empty line is measured as a space, so it still takes a row.
        if (line.empty())
            line = " ";
        int running = 0;
        bool first = true;
        for (const std::string& piece : WrapPieces(line)) {
            const PieceSize size = measure(piece);
            const int w = std::max(size.Width, 0);
            // The first piece of each line always opens a new row; later pieces join the row while
            // it stays within the width.
            if (!first && running + w <= width) {
                running += w;
                continue;
            }
            // A piece wider than the row takes ceil(w / width) rows: 250 in 100 takes 3 rows and
            // leaves 50 on the last; pieces of 60, 50 and 30 take 2 rows.
            const int rows = w > 0 ? (w - 1) / width + 1 : 1;
            height += rows * size.Height;
            running = w > 0 ? (w - 1) % width + 1 : 0;
            first = false;
        }
    }
    return height;
}

std::string ReplaceReportRowValue(std::string_view report, ReportField field, std::string_view value)
{
    // The row is found by CRLF, two spaces, the field's path and a space; only the first such row
    // changes.
    const std::string marker = "\r\n  " + ReportRowPath(field) + " ";
    const size_t rowAt = report.find(marker);
    if (rowAt == std::string_view::npos)
        return std::string(report);
    const size_t colon = report.find(": ", rowAt + marker.size());
    if (colon == std::string_view::npos)
        return std::string(report);
    const size_t start = colon + 2;
    size_t end = report.find("\r\n", start);
    if (end == std::string_view::npos)
        end = report.size();
    // The value replaces everything after the first ": " up to the line's CRLF or the report's
    // end; a report without the row or colon comes back unchanged.
    return std::string(report.substr(0, start)) + std::string(value) + std::string(report.substr(end));
}

bool IsAcceptableEmail(std::string_view email)
{
    if (email.find('@') == std::string_view::npos || email.find('.') == std::string_view::npos)
        return false;
    // Besides needing some '@' and some '.', it rejects controls, space, DEL and angle brackets;
    // bytes above 0x7F pass.
    return std::none_of(email.begin(), email.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F || c == '<' || c == '>';
    });
}

} // namespace scryer
