// The exception dialogs' arithmetic: offers, compact and detailed layouts, placement, gradient,
// wrapped heights, the e-mail row and check; the groups added to a finished report.
#include "crash_report/report/ReportTextStore.h"
#include "crash_report/ui/ExceptionDialogLayout.h"
#include "crash_report/ui/ReportGroups.h"

#include <gtest/gtest.h>

#include <map>

namespace scryer {
namespace {

// 6 pixels per character, 13 high: easy to reckon by hand.
int Width6(const std::string& text) { return int(text.size()) * 6; }
// Each piece for WrappedTextHeight is 6 px per character wide and one 13-px line high.
PieceSize Piece6(const std::string& text) { return {int(text.size()) * 6, 13}; }

TEST(DialogOffers, PredicatesAndBottomArea)
{
    const DialogOptionSet all = kDefaultDialogOptions;
    // Removes the send, screenshot and clipboard boxes, so without a link nothing needs room under
    // the buttons.
    const DialogOptionSet noBoxes =
        all.Without(DialogOption::SendChecked | DialogOption::ScreenshotChecked | DialogOption::ClipboardShown);
    const DialogOptionSet clipboard = noBoxes | DialogOption::ClipboardShown;
    const DialogOptionSet notOffered = all.Without(DialogOption::SendingOffered);
    const DialogOptionSet noScreenshotBox = all.Without(DialogOption::ScreenshotOffered);
    const SendOptionSet send = kDefaultSendOptions, noShot = send.Without(SendOption::Screenshot);
    struct Case {
        uint8_t mail, web;
        bool duplicate;
        DialogOptionSet options;
        SendOptionSet sendOptions;
        const char* link;
        bool send, screenshot, clipboard;
        // The table expects 0 with nothing below the buttons and 20 for one row. It expects 34
        // once the screenshot box is offered, or once the clipboard box and a link are both shown.
        int bottom;
    } cases[] = {
        {1, 0, false, all, send, "", true, true, true, 34},
        {0, 1, false, all, noShot, "", true, false, true, 20}, // no screenshot in SendOptions
        {1, 0, true, all, send, "", false, false, true, 20},   // duplicate: nothing to send
        {1, 0, false, notOffered, send, "", false, false, true, 20},
        {0, 0, false, noBoxes, send, "", false, false, false, 0},
        {0, 0, false, noBoxes, send, " http://x ", false, false, false, 20},
        {0, 0, false, clipboard, send, "http://x", false, false, true, 34},
        {0, 0, false, noBoxes, send, "   ", false, false, false, 0}, // a blank link is no link
        {1, 1, false, noScreenshotBox, send, "", true, false, true, 20},
    };
    for (const Case& c : cases) {
        DialogOffer o;
        o.MailDelivery = c.mail;
        o.WebDelivery = c.web;
        o.ReportIsDuplicate = c.duplicate;
        o.DialogOptions = c.options;
        o.SendOptions = c.sendOptions;
        o.SupportLink = c.link;
        // The cases have no names, so the option bits, mail value and link identify a failing row.
        SCOPED_TRACE(testing::Message() << std::hex << c.options.Bits() << " mail " << int(c.mail) << " link '"
                                        << c.link << "'");
        EXPECT_EQ(SendingOffered(o), c.send);
        EXPECT_EQ(ScreenshotOffered(o), c.screenshot);
        EXPECT_EQ(ClipboardShown(o), c.clipboard);
        EXPECT_EQ(BottomAreaHeight(o), c.bottom);
    }
}

TEST(DialogOffers, TerminateFromTheFourthExceptionWhenAnActionIsSet)
{
    const struct {
        uint8_t action;
        int32_t before, count;
        bool shown;
    } cases[] = {{2, 3, 3, false}, {2, 3, 4, true}, {1, 3, 4, true}, {0, 3, 9, false}, {1, 0, 1, true}, {1, 0, 0, false}};
    for (const auto& c : cases) {
        DialogOffer o;
        o.TerminateAction = c.action;
        o.ErrorsBeforeTerminateButton = c.before;
        o.ProcessedExceptionCount = c.count;
        EXPECT_EQ(TerminateShown(o), c.shown) << int(c.action) << " " << c.before << " " << c.count;
    }
}

TEST(DialogTabs, InitialTabAndTheTabsOfPages)
{
    // InitialTab, ReportSections -> page; page -> tab.
    const ReportSectionSet none, lists = ReportSection::ModulesAndProcesses, code = ReportSection::AssemblerAndCpu;
    const ReportSectionSet both = lists | code;
    const struct {
        int initial;
        ReportSectionSet sections;
        int page, tab;
    } cases[] = {{0, none, 0, 0}, {1, none, 1, 1},  {2, none, 0, 0},   {4, lists, 0, 0},
                 {4, code, 4, 2}, {5, code, 5, 3},  {4, both, 4, 4},   {3, both, 3, 3},
                 {6, both, 0, 0}, {-1, both, 0, 0}, {255, both, 0, 0}, {3, lists, 3, 3}};
    for (const auto& c : cases) {
        const int page = NormaliseInitialTab(c.initial, c.sections);
        EXPECT_EQ(page, c.page) << c.initial << " " << int(c.sections.Bits());
        EXPECT_EQ(TabOfPage(page, c.sections), c.tab) << c.initial << " " << int(c.sections.Bits());
        EXPECT_EQ(PageOfTab(c.tab, c.sections), page);
    }
    EXPECT_EQ(TabOfPage(4, lists), -1);
    EXPECT_EQ(PageOfTab(2, none), -1);
    EXPECT_EQ(PageOfTab(4, code), -1);
}

TEST(CompactDialog, SizeFollowsTheMessageAndKeepsTheBottomAreaClear)
{
    const std::string checks = CheckBoxLine("&Copy to Clipboard", "&Send this error via Internet"); // 51 chars
    ASSERT_EQ(checks.size(), 51u);
    const std::string hundred(100, 'x');
    CompactMetrics m; // frame 4, caption 19, line 13: margin 66, wrap at 574
    const struct {
        const char* message;
        int bottom, width, height, textHeight;
    } cases[] = {
        // Two lines (message + check boxes): 26 high, width 306+16+66 = 388.
        {"Short message", 0, 388, 8 + 19 + 86, 26},
        {"Short message", 20, 388, 8 + 19 + 86 + 20, 26},
        {"Short message", 34, 388, 8 + 19 + 86 + 34, 26},
        // An empty message still takes a line; CR LF, lone LF and CR all break.
        {"", 0, 388, 113, 26},
        {"a\r\nb\nc\rd", 0, 388, (65 - 39) + 113, 65},
        // A line of 100 characters (600 px) wraps: 574 wide, ((600-574+16) div 574 + 1) more lines.
        {hundred.c_str(), 34, 640, (39 - 39) + 113 + 34, 39},
    };
    for (const auto& c : cases) {
        m.BottomArea = c.bottom;
        const CompactLayout layout = CompactDialogLayout(c.message, checks, m, Width6);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(layout.Width, c.width);
        EXPECT_EQ(layout.Height, c.height);
        // The message always starts at 48,8 and is 66 px narrower than the window, for example 388
        // − 66 = 322.
        EXPECT_EQ(layout.Message, (LayoutRect{48, 8, c.width - 66, c.textHeight}));
        // The button row and the check boxes of the detailed layout for the same client size do not
        // run into the message.
        DetailsLayoutInput in;
        // The client size is the window less two frames and the caption: 388 − 8 = 380 wide and
        // 113 − 8 − 19 = 86 high.
        in.ClientWidth = layout.Width - 2 * m.FrameX;
        in.ClientHeight = layout.Height - 2 * m.FrameY - m.Caption;
        in.BottomArea = c.bottom;
        in.ClipboardShown = true;
        const DetailsLayout d = DetailsDialogLayout(in);
        // The button row must start below the message or at 54, whichever is higher on the dialog.
        EXPECT_GE(d.Ok.Y, std::min(layout.Message.Bottom(), 8 + 46)) << "button row over the message";
        EXPECT_LE(c.bottom ? d.Send.Bottom() : d.Ok.Bottom(), in.ClientHeight);
        if (c.bottom == 34) {
            EXPECT_EQ(d.Screenshot.Bottom(), in.ClientHeight);
        }
    }
    // Narrow messages keep the dialog at 340; a tall one is capped at the work area.
    EXPECT_EQ(CompactDialogLayout("x", "y", m, Width6).Width, 340);
    m.BottomArea = 0;
    m.MaxHeight = 300;
    std::string tall;
    for (int i = 0; i < 60; ++i)
        tall += "line\r\n";
    const CompactLayout capped = CompactDialogLayout(tall, checks, m, Width6);
    EXPECT_EQ(capped.Height, 300);
    // At the 300-px cap the message keeps 300 − 74 = 226 px.
    EXPECT_EQ(capped.Message.Height, 300 - 113 + 39);
}

TEST(DetailsDialog, ControlsFollowTheClientSize)
{
    DetailsLayoutInput in;
    in.ClientWidth = 600;
    in.ClientHeight = 400;
    in.ButtonWidth = 80;
    in.BottomArea = 34;
    in.Detailed = true;
    in.TerminateShown = true;
    in.HelpShown = true;
    in.DetailsShown = true;
    in.ClipboardShown = true;
    in.LinkTextWidth = 120;
    DetailsLayout d = DetailsDialogLayout(in);
    // dx 134, dy 148, row y = 400-34-32 = 334.
    EXPECT_EQ(d.Tab, (LayoutRect{4, 52, 592, 276}));
    EXPECT_EQ(d.Message, (LayoutRect{48, 8, 544, 42}));
    // Terminate is 5 px in from the left, Help 8 px after it (5 + 80 + 8 = 93), OK centred at (600
    // − 80) / 2 and Details 5 px in from the right edge.
    EXPECT_EQ(d.Terminate, (LayoutRect{5, 334, 80, 25}));
    EXPECT_EQ(d.Help, (LayoutRect{93, 334, 80, 25}));
    EXPECT_EQ(d.Ok, (LayoutRect{260, 334, 80, 25}));
    EXPECT_EQ(d.Details, (LayoutRect{515, 334, 80, 25}));
    // The check boxes sit 34 px below the row top (334 + 34 = 368) and share the 592-px tab width
    // equally; the screenshot box is 16 px lower and the link is right-aligned at 596 − 120.
    EXPECT_EQ(d.Send, (LayoutRect{4, 368, 296, 16}));
    EXPECT_EQ(d.Clipboard, (LayoutRect{300, 368, 296, 16}));
    EXPECT_EQ(d.Screenshot, (LayoutRect{23, 384, 300, 16}));
    EXPECT_EQ(d.Link, (LayoutRect{476, 384, 120, 13}));
    EXPECT_EQ(d.Tab.Bottom(), d.Ok.Y - 6);

    // Narrow: Help runs into OK, which moves right of it.
    in.ClientWidth = 300;
    d = DetailsDialogLayout(in);
    // Centred, OK would start at 110, inside Help (93 to 173), so it moves to 8 px past Help.
    EXPECT_EQ(d.Ok.X, 93 + 80 + 8);
    in.HelpShown = false;
    EXPECT_EQ(DetailsDialogLayout(in).Ok.X, (300 - 80) / 2);
    // Hidden controls get no rectangle; the link sits under the send box without the clipboard box.
    in.TerminateShown = in.DetailsShown = in.ClipboardShown = in.Detailed = false;
    d = DetailsDialogLayout(in);
    EXPECT_EQ(d.Terminate.Width, 0);
    EXPECT_EQ(d.Details.Width, 0);
    // Without Detailed the message gets no rectangle either.
    EXPECT_EQ(d.Message.Width, 0);
    EXPECT_EQ(d.Link.Y, d.Send.Y);

    // At the base size with every control shown, the buttons of the row never overlap.
    for (int w : {466, 700, 1200}) {
        in = {};
        in.ClientWidth = w;
        in.ButtonWidth = 90;
        in.TerminateShown = in.HelpShown = in.DetailsShown = true;
        d = DetailsDialogLayout(in);
        const LayoutRect row[] = {d.Terminate, d.Help, d.Ok, d.Details};
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                EXPECT_FALSE(Overlap(row[i], row[j])) << w << ": " << i << "/" << j;
    }
}

TEST(DetailsDialog, ButtonWidths)
{
    // The widest caption decides, with a floor of 75: "&OK" and "&Help" both give 75, and the
    // 22-character caption gives 138.
    EXPECT_EQ(DetailsButtonWidth({"&OK", "&Help"}, Width6), 75);
    EXPECT_EQ(DetailsButtonWidth({"&OK", "&Terminate a long time"}, Width6), 23 * 6);
    // The ampersand is not counted: 17 characters × 6 + 4 + 16 = 122, while "&OK" stays at the 75
    // floor.
    EXPECT_EQ(SendButtonWidth("&Send Error Report", 1, Width6), 17 * 6 + 4 + 16);
    EXPECT_EQ(SendButtonWidth("&OK", 1, Width6), 75);
}

TEST(DialogPlacement, NumbersDefaultsAndCentring)
{
    const struct {
        const char* text;
        int value;
    } numbers[] = {{"745", 745}, {" -20 ", -20}, {"+7", 7}, {"", 99}, {"12px", 99}, {"0x10", 99},
                   {"99999999999", 99}, {"-", 99}, {"1.5", 99}, {"--1", 99}};
    // Only an optional sign and surrounding blanks are accepted. Overflow, hex, decimals, units
    // and stray signs all give the fallback.
    for (const auto& n : numbers)
        EXPECT_EQ(PlacementNumber(n.text, 99), n.value) << n.text;

    const PlacementArea area{0, 0, 1280, 1000};
    auto load = [&](std::map<std::string, std::string> stored, int bottom) {
        // A key missing from the map reads as an empty text, which PlacementNumber turns into the
        // default.
        return LoadPlacementValues([&](const char* key) { return stored[key]; }, area, bottom);
    };
    DialogPlacement p = load({}, 34);
    EXPECT_EQ(p.Width, 745);
    EXPECT_EQ(p.Height, 468);
    EXPECT_EQ(p.Left, (1280 - 745) / 2);
    // Centring counts the bottom area of 34, so the vertical span is 468 + 34 = 502.
    EXPECT_EQ(p.Top, (1000 - 502) / 2);
    EXPECT_EQ(p.State, 1);
    p = load({{"Width", "600"}, {"Height", "400"}, {"Left", "10"}, {"Top", "20"}, {"WindowsState", "3"}}, 0);
    EXPECT_EQ((std::vector<int>{p.Width, p.Height, p.Left, p.Top, p.State}), (std::vector<int>{600, 400, 10, 20, 3}));
    // Off the area (any side): centred. Rubbish: defaults.
    for (auto [left, top] : {std::pair{"-5", "20"}, {"700", "20"}, {"10", "-1"}, {"10", "601"}}) {
        p = load({{"Width", "600"}, {"Height", "400"}, {"Left", left}, {"Top", top}}, 0);
        // The values are (1280 − 600) / 2 and (1000 − 400) / 2.
        EXPECT_EQ(p.Left, 340) << left << "," << top;
        EXPECT_EQ(p.Top, 300) << left << "," << top;
    }
    // Non-numeric or negative sizes fall back to 745 × 468. A Top of 2147483647 lies off the area
    // and is centred at (1000 − 468) / 2, and state 9 becomes 1.
    p = load({{"Width", "wide"}, {"Height", "-3"}, {"Left", "x"}, {"Top", "2147483647"}, {"WindowsState", "9"}}, 0);
    EXPECT_EQ(p.Width, 745);
    EXPECT_EQ(p.Height, 468);
    EXPECT_EQ(p.Left, (1280 - 745) / 2);
    EXPECT_EQ(p.Top, (1000 - 468) / 2);
    EXPECT_EQ(p.State, 1);
}

TEST(DialogFrame, CaptionGradientRoundsHalfToEven)
{
    // 130*0.96 = 124.8 -> 125; 155*0.96 = 148.8 -> 149; 194*0.96 = 186.24 -> 186.
    const std::vector<uint32_t> g = CaptionGradient(0x829BC2, 19);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0], 0x7D95BAu);
    // 125*0.96 = 120.0; 149*0.96 = 143.04; 186*0.96 = 178.56
    EXPECT_EQ(g[1], 0x788FB3u);
    EXPECT_EQ(CaptionGradient(0x414141, 5)[0] & 0xFF, 0x3Eu); // 65*0.96 = 62.4
    EXPECT_EQ(CaptionGradient(0xFFFFFF, 10)[1], 0xEBEBEBu);   // 255 -> 245 -> 235.2
    // A height of 4 yields no gradient entries at all.
    EXPECT_EQ(CaptionGradient(0x000000, 4).size(), 0u);
}

TEST(WrappedText, CountsEveryLineAndEveryWrap)
{
    const struct {
        const char* text;
        int width, height;
    } cases[] = {
        {"A", 100, 13},
        {"A\r\nB", 100, 26},                      // a second line is a second visual line
        {"A\r\n\r\nB", 100, 39},                  // an empty line counts
        {"aaaa bbbb cccc", 60, 26},               // "aaaa "+"bbbb " = 60 fits, "cccc" wraps
        {"aaaa bbbb cccc dddd", 60, 26},          // after the wrap "cccc " is carried: "dddd" fits beside
        {"aaaa bbbb cccc dddd eeee", 60, 39},
        {"xxxxxxxxxxxxxxxxxxxx", 60, 26},         // one 120-px piece: two rows
        {"xxxxxxxxxxxxxxxxxxxx yy", 60, 39},      // 126 px with its blank: three rows, "yy" fits after 6
        {"", 100, 13},
        {"A", 0, 78},                             // width 0 is taken as 1: a row per pixel
        {"AB", 0, 156},
        {"A", -5, 78},
        {"a(b)c", 12, 39},                        // "a(" "b)" "c": separators stay with their pieces
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrappedTextHeight(c.text, c.width, Piece6), c.height) << "'" << c.text << "' at " << c.width;
    // Text breaks after a blank and after each listed separator, the separator staying at the end
    // of the piece before it.
    EXPECT_EQ(WrapPieces("a b!c%d(e)f-g?h[i]j{k}l\xA7m\xB0n"),
              (std::vector<std::string>{"a ", "b!", "c%", "d(", "e)", "f-", "g?", "h[", "i]", "j{", "k}", "l\xA7",
                                        "m\xB0", "n"}));
}

TEST(SendReportDialog, EmailRowAndEmailCheck)
{
    const std::string report = "Header\r\n  3.2 Computer: PC\r\n  3.3 Email   : old@x.y\r\n  3.4 Other: o\r\n";
    // Only the value after the colon changes; the label and its padding stay.
    EXPECT_EQ(ReplaceReportRowValue(report, ReportField::Email, "me@host.org"),
              "Header\r\n  3.2 Computer: PC\r\n  3.3 Email   : me@host.org\r\n  3.4 Other: o\r\n");
    EXPECT_EQ(ReplaceReportRowValue("A\r\n  3.3 Email: old", ReportField::Email, "n@m.o"), "A\r\n  3.3 Email: n@m.o");
    // The row is found by its number 3.3, so an Email row numbered 3.4 is left alone, as is a 3.3
    // row without a colon.
    EXPECT_EQ(ReplaceReportRowValue("A\r\n  3.4 Email: old", ReportField::Email, "n@m.o"), "A\r\n  3.4 Email: old");
    EXPECT_EQ(ReplaceReportRowValue("A\r\n  3.3 Email", ReportField::Email, "n@m.o"), "A\r\n  3.3 Email");
    // "3.31" is not taken for "3.3"; the replacement goes to the real 3.3 row further down.
    EXPECT_EQ(ReplaceReportRowValue("A\r\n  3.31 X: a\r\n  3.3 Email: b\r\n", ReportField::Email, "c"),
              "A\r\n  3.31 X: a\r\n  3.3 Email: c\r\n");

    const struct {
        const char* email;
        bool ok;
    } emails[] = {{"a@b.c", true}, {"ab.c", false}, {"a@bc", false}, {"a b@c.d", false}, {"a@b.c\r\nRCPT", false},
                  {"<a@b.c>", false}, {"a@b.c\x7F", false}, {"first.last@host.example", true}};
    for (const auto& e : emails)
        EXPECT_EQ(IsAcceptableEmail(e.email), e.ok) << e.email;
}

const std::string kHeader = "Application:\r\n------------\r\n  1.1 Start Date : Sat, 12 Dec 2026\r\n\r\n"
                            "User:\r\n-----\r\n  3.1 Name : tester\r\n  3.3 Email: \r\n";
// The report is the header followed by a later group, so the tests can see where new groups land.
const std::string kReport = kHeader + "\r\nCall Stack Information:\r\n";

// --- report groups added after the header

TEST(ReportGroups, GoRightAfterTheHeader)
{
    KeepReportText(kHeader, kReport);
    // A text group with empty text adds nothing, and the report stays as stored.
    AddReportTextGroup(kReportHeaderGroups, "Request", "");
    EXPECT_EQ(CurrentReportTexts().reportText, kReport);
    AddReportTextGroup(kReportHeaderGroups, "Request", "steps");
    // Keys and values are trimmed and keys padded to the widest ("Second", 6 characters), so " Key
    // " becomes "Key   "; the rows are numbered 8.1 and 8.2.
    AddReportListGroup(kReportHeaderGroups, "Custom Information", {{" Key ", " Value "}, {"Second", "2"}});
    const ReportTextStore& t = CurrentReportTexts();
    // The header takes each group in: a later group follows the earlier ones.
    EXPECT_EQ(t.reportText, kHeader + "\r\nRequest:\r\n-------------\r\n  8.1 : steps\r\n\r\n"
                                      "Custom Information:\r\n-------------------\r\n  8.1 Key   : Value\r\n"
                                      "  8.2 Second: 2\r\n\r\nCall Stack Information:\r\n");
    // The text to send follows the report, and the stored header grows to include the new groups.
    EXPECT_EQ(t.textToSend, t.reportText);
    EXPECT_EQ(t.reportText.substr(0, t.header.size()), t.header);
    EXPECT_NE(t.header.find("Request"), std::string::npos);
}

} // namespace
} // namespace scryer
