// The controls on a real (virtual) screen under Wine: layout, keyboard and mouse, drawing
// checked by sampled pixels, and the image control with the lumarin image manager.
#include "controls/ColorPalette_win.h"
#include "holm/server/common/runtime/orvSysUtils.h"
#include "holm/server/common/runtime/orvClock.h"
#include "tests/controls/ShowcaseForm.h"
#include "tests/controls/Snapshot.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdlib>
#include <cstring>

using namespace ctl;
using ctl::test::ShowcaseForm;
using ctl::test::Snapshot;

namespace {

// Below 640 pixels of screen width the bar is expected to be collapsed. Tests that need link faces
// skip there, and only the drop-down test runs.
bool CollapsedScreen() { return ::GetSystemMetrics(SM_CXSCREEN) < 640; }

::testing::AssertionResult Near(TColor got, TColor expected, int tolerance)
{
    // Compares channel by channel. With tolerance 1, a red of 101 against 100 passes and 102
    // fails. A failure prints both colours in hex.
    const int d[3] = {RedOf(got) - RedOf(expected), GreenOf(got) - GreenOf(expected), BlueOf(got) - BlueOf(expected)};
    for (int v : d)
        if (std::abs(v) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", expected 0x" << expected;
    return ::testing::AssertionSuccess();
}

// Replaces this thread's whole keyboard state. The listed virtual keys get the high bit 0x80,
// which marks them as down, and every other key is up. Tests hold Ctrl or Shift this way without
// sending key presses.
void SetKeys(std::initializer_list<int> down)
{
    BYTE keys[256] = {};
    for (int k : down)
        keys[k] = 0x80;
    ::SetKeyboardState(keys);
}

// Builds a message as if fetched from the queue, with lParam, time and point left zero, to hand
// straight to PreTranslateMessage.
MSG Key(HWND hwnd, UINT message, WPARAM key)
{
    MSG msg = {};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = key;
    return msg;
}

// Integer midpoint, rounding down for non-negative coordinates: {0, 0, 5, 3} gives (2, 1).
POINT Centre(const TRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// One form for every case: without a window manager, Wine waits two seconds for each top-level
// window it hides, so the form is made once and each case puts it back as it found it.
class WineControls : public ::testing::Test {
protected:
    // Runs once per suite, but shared outlives suites: both WineControls and ImageControl use it,
    // hence the null check. It is never deleted, so the form stays up for the whole run.
    static void SetUpTestSuite()
    {
        if (!shared) {
            shared = new ShowcaseForm;
            shared->form.Show();
            // The show is processed before the focus is read, and that focus is kept for the
            // layout test.
            Pump();
            focusAfterShow = ::GetFocus();
        }
    }
    // Every case starts with no key down, the focus in the edit and no fired links. Exceptions
    // that reach the application are collected in errors, which cases compare against.
    void SetUp() override
    {
        w = shared;
        ui::Application::Instance().OnException = [this](const std::exception& e) { errors.push_back(e.what()); };
        SetKeys({});
        w->edit.SetFocus();
        w->fired.clear();
        Pump();
    }
    // Removes links added after the first two by deleting index 2 until two remain. It shows the
    // second link again and closes any open drop-down.
    void TearDown() override
    {
        SetKeys({});
        while (w->links.Links().Count() > 2)
            w->links.Links().Delete(2);
        w->links.Links()[1].SetVisible(true);
        w->links.CloseUp();
        Pump();
        // Cleared only after the pump, so exceptions raised while those changes are processed
        // still land in errors.
        ui::Application::Instance().OnException = nullptr;
    }
    static void Pump() { ui::Application::Instance().ProcessMessages(); }
    // True when the application consumed the message before any window procedure saw it.
    bool Pre(const MSG& msg) { return ui::Application::Instance().PreTranslateMessage(msg); }

    // Inline statics, so shared and focusAfterShow need no definition elsewhere and start as null.
    static inline ShowcaseForm* shared = nullptr;
    static inline HWND focusAfterShow = nullptr;
    ShowcaseForm* w = nullptr;
    std::vector<std::string> errors;
};

TEST_F(WineControls, BarSitsAtTheBottomAsHighAsItsLinksAndTheStatusBarOnTop)
{
    RECT client;
    ::GetClientRect(w->form.Handle(), &client);
    TLinkList& bar = w->links;
    EXPECT_EQ(bar.Height(), 3 + bar.LinksHeight() + 2);
    EXPECT_EQ(bar.Top() + bar.Height(), client.bottom);
    EXPECT_EQ(bar.Width(), client.right);
    EXPECT_EQ(w->status.Bounds(), (TRect{0, 0, client.right, 19}));
    EXPECT_EQ(bar.ShowtCutColor(), clRed);
    EXPECT_EQ(focusAfterShow, w->edit.Handle()) << "showing the form focuses the first in tab order";
    // A collapsed bar gives its links no rectangles of their own, so the placement checks stop
    // here.
    if (CollapsedScreen())
        return;
    // The first link starts 9 pixels in and 3 down. The second follows after the 2-pixel spacing
    // the form sets.
    const TRect r0 = bar.Links()[0].Rect(), r1 = bar.Links()[1].Rect();
    EXPECT_EQ(r0.left, 9);
    EXPECT_EQ(r0.top, 3);
    EXPECT_EQ(r1.left, r0.right + 2);
    EXPECT_EQ(r0.Height(), bar.LinksHeight());
}

TEST_F(WineControls, CtrlEnterAndEscFireThroughTheFormWithTheFocusInTheEdit)
{
    w->edit.SetFocus();
    ASSERT_EQ(::GetFocus(), w->edit.Handle());
    // Ctrl is held only through the keyboard state. The same Enter counts as the shortcut with
    // Ctrl held and belongs to the edit without it.
    SetKeys({VK_CONTROL});
    EXPECT_TRUE(Pre(Key(w->edit.Handle(), WM_KEYDOWN, VK_RETURN)));
    SetKeys({});
    EXPECT_FALSE(Pre(Key(w->edit.Handle(), WM_KEYDOWN, VK_RETURN))) << "plain Enter belongs to the edit";
    EXPECT_TRUE(Pre(Key(w->edit.Handle(), WM_KEYDOWN, VK_ESCAPE)));
    EXPECT_EQ(w->fired, (std::vector<std::string>{"atualizar", "sair"}));

    // The same keys arriving through the message loop.
    SetKeys({VK_CONTROL});
    ::PostMessageA(w->edit.Handle(), WM_KEYDOWN, VK_RETURN, 0);
    // The posted key goes through the real message loop, which must reach the same shortcut
    // handling as the direct calls above.
    Pump();
    SetKeys({});
    ::PostMessageA(w->edit.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_EQ(w->fired, (std::vector<std::string>{"atualizar", "sair", "atualizar", "sair"}));

    // Hiding the second link turns its Esc shortcut off; TearDown shows it again. The fired count
    // stays at 4, and the focus never leaves the edit.
    w->links.Links()[1].SetVisible(false);
    EXPECT_FALSE(Pre(Key(w->edit.Handle(), WM_KEYDOWN, VK_ESCAPE))) << "a hidden link's shortcut is off";
    EXPECT_EQ(w->fired.size(), 4u);
    EXPECT_EQ(::GetFocus(), w->edit.Handle());
}

TEST_F(WineControls, AltCharactersStopAtTheLinkListMatchedOrNot)
{
    // The & in the caption makes a lowercase a match this link. The added link is removed in
    // TearDown.
    w->AddLink("&Ajuda", 0, "ajuda");
    EXPECT_TRUE(Pre(Key(w->edit.Handle(), WM_SYSCHAR, 'a')));
    EXPECT_EQ(w->fired, std::vector<std::string>{"ajuda"});
    // A matched character also moves the focus to the list. The following q matches nothing but is
    // swallowed as well.
    EXPECT_EQ(::GetFocus(), w->links.Handle());
    EXPECT_TRUE(Pre(Key(w->edit.Handle(), WM_SYSCHAR, 'q'))) << "unknown characters are consumed too";
    EXPECT_EQ(w->fired.size(), 1u);
}

TEST_F(WineControls, TabEnterAndArrowsWalkTheLinksAndLeaveAtTheEnds)
{
    if (CollapsedScreen())
        GTEST_SKIP() << "keys only close a collapsed bar's drop-down";
    w->edit.SetFocus();
    // Tab from the edit is consumed and moves the focus into the list.
    EXPECT_TRUE(Pre(Key(w->edit.Handle(), WM_KEYDOWN, VK_TAB)));
    ASSERT_EQ(::GetFocus(), w->links.Handle());
    EXPECT_EQ(w->links.FocusedLink(), 0) << "focus by keyboard picks the first link";

    // Each call hands one key-down straight to the list.
    const auto key = [&](WPARAM k) { w->links.Perform(WM_KEYDOWN, k); };
    key(VK_RIGHT);
    EXPECT_EQ(w->links.FocusedLink(), 1);
    key(VK_RIGHT);
    EXPECT_EQ(w->links.FocusedLink(), 1) << "no wrap";
    key(VK_RETURN);
    EXPECT_EQ(w->fired, std::vector<std::string>{"sair"});
    key(VK_LEFT);
    EXPECT_EQ(w->links.FocusedLink(), 0);
    // Tab moves forward like Right. From the last link it moves the focus to the next control, the
    // edit, and leaves no link focused.
    key(VK_TAB);
    EXPECT_EQ(w->links.FocusedLink(), 1);
    key(VK_TAB);
    EXPECT_EQ(::GetFocus(), w->edit.Handle()) << "Tab past the last link leaves the control";
    EXPECT_EQ(w->links.FocusedLink(), -1);

    // With Shift held when the list gains the focus, the last link is picked instead of the first.
    SetKeys({VK_SHIFT});
    w->links.SetFocus();
    EXPECT_EQ(w->links.FocusedLink(), 1) << "Shift picks the last link";
}

TEST_F(WineControls, PostedActivateMessageAndClicksHitTheLinkAtThePoint)
{
    if (CollapsedScreen())
        GTEST_SKIP() << "a collapsed bar has no link faces";
    const POINT c0 = Centre(w->links.Links()[0].Rect()), c1 = Centre(w->links.Links()[1].Rect());
    // Each case posts an activation at a point. A link's centre fires that link, while a point
    // near the left edge and one near the right end hit nothing.
    const struct {
        POINT p;
        std::vector<std::string> fired;
    } cases[] = {{c0, {"atualizar"}}, {c1, {"sair"}}, {{3, 3}, {}}, {{w->links.Width() - 3, 10}, {}}};
    for (const auto& c : cases) {
        w->fired.clear();
        ::PostMessageA(w->links.Handle(), CM_ACTIVATELINKAT, 0, MAKELPARAM(c.p.x, c.p.y));
        Pump();
        EXPECT_EQ(w->fired, c.fired) << c.p.x << "," << c.p.y;
    }

    w->fired.clear();
    // Moving over a link makes it hot. A press and release over it fires it and focuses both the
    // link and the control. Leaving the control clears the hot link.
    w->links.Perform(WM_MOUSEMOVE, 0, MAKELPARAM(c1.x, c1.y));
    EXPECT_EQ(w->links.HotLink(), 1);
    w->links.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c1.x, c1.y));
    w->links.Perform(WM_LBUTTONUP, 0, MAKELPARAM(c1.x, c1.y));
    EXPECT_EQ(w->fired, std::vector<std::string>{"sair"});
    EXPECT_EQ(w->links.FocusedLink(), 1);
    EXPECT_EQ(::GetFocus(), w->links.Handle());
    w->links.Perform(WM_MOUSELEAVE);
    EXPECT_EQ(w->links.HotLink(), -1);
}

TEST_F(WineControls, AnExceptionInALinkHandlerReachesTheApplicationNotUser32)
{
    // Both added links live until TearDown removes them.
    w->AddLink("Falha", 0, "falha").SetOnClick([] { throw orv::Exception("Erro no clique"); });
    // A shortcut runs its handler from the message loop itself, outside any window procedure.
    w->AddLink("Atalho", ui::ShortCut(VK_F9, 0), "atalho").SetOnClick([] { throw orv::Exception("Erro no atalho"); });
    Pump();
    // F9 is posted with no modifier down, so it matches the F9 shortcut as registered.
    SetKeys({});
    ::PostMessageA(w->edit.Handle(), WM_KEYDOWN, VK_F9, 0);
    Pump();
    // The shortcut's exception reaches errors through OnException instead of escaping the loop.
    EXPECT_EQ(errors, std::vector<std::string>{"Erro no atalho"});
    errors.clear();
    if (CollapsedScreen())
        GTEST_SKIP() << "a collapsed bar has no link faces";
    // Index 2 is the first added link, Falha, whose handler runs when it is activated at its
    // centre.
    const POINT c = Centre(w->links.Links()[2].Rect());
    ::PostMessageA(w->links.Handle(), CM_ACTIVATELINKAT, 0, MAKELPARAM(c.x, c.y));
    Pump();
    EXPECT_EQ(errors, std::vector<std::string>{"Erro no clique"});
}

TEST_F(WineControls, BarPaintsItsFillTopLineGripAndFaces)
{
    if (CollapsedScreen())
        GTEST_SKIP() << "faces of a collapsed bar are checked apart";
    TLinkList& bar = w->links;
    Snapshot shot(bar.Width(), bar.Height());
    bar.PaintTo(shot.dc());
    const TColor face = ColorToRGB(clBtnFace);
    const TRect r = bar.Links()[0].Rect();
    const int cx = Centre(r).x;
    // On a palette display, off-palette colours are dithered. The reference is the same fill,
    // shadow line and push-button frame drawn directly into a second bitmap.
    if (IsLowColorDisplay()) {
        // Colours off the palette come out dithered: compare with the same drawing done plainly.
        Snapshot plain(bar.Width(), bar.Height());
        {
            ui::Canvas canvas(plain.dc());
            canvas.FillSolid(bar.ClientRect(), clBtnFace);
            canvas.SetPenColor(clBtnShadow);
            canvas.MoveTo(0, 0);
            canvas.LineTo(bar.Width(), 0);
            canvas.DrawFrameControl(r, DFC_BUTTON, DFCS_BUTTONPUSH);
        }
        // The rightmost eight columns sample the plain fill at mid-height and the shadow line at
        // row 0.
        for (int x = bar.Width() - 8; x < bar.Width(); ++x) {
            EXPECT_EQ(shot.At(x, bar.Height() / 2), plain.At(x, bar.Height() / 2)) << "plain button face at " << x;
            EXPECT_EQ(shot.At(x, 0), plain.At(x, 0)) << "shadow line at " << x;
        }
        for (const POINT p :
             {POINT{r.left, r.top + 5}, POINT{r.right - 1, r.bottom - 1}, POINT{r.right - 2, r.top + 5}})
            EXPECT_EQ(shot.At(p.x, p.y), plain.At(p.x, p.y)) << "push-button frame at " << p.x << "," << p.y;
        EXPECT_NE(bar.GetPalette(), nullptr);
        return;
    }
    // In full colour no palette is used, and each part is checked at one pixel against its exact
    // colour.
    EXPECT_EQ(bar.GetPalette(), nullptr);
    EXPECT_EQ(shot.At(bar.Width() - 3, bar.Height() / 2), LightenColor(face, 30));
    EXPECT_EQ(shot.At(bar.Width() - 3, 0), 0xB99D7Fu);
    EXPECT_EQ(shot.At(2, 2), DarkenColor(face, 10)) << "grip dot";
    EXPECT_EQ(shot.At(cx, r.top), 0xB99D7Fu) << "face frame";
    EXPECT_EQ(shot.At(cx, r.bottom - 2), DarkenColor(face, 7)) << "bottom line";
    // The system gradient may be off by one per channel, while the fallback must match exactly.
    const int tolerance = ui::HasSystemGradient() ? 1 : 0;
    // The face's upper part is a vertical gradient between two lightened faces over rows top+1 to
    // bottom-5, sampled at row top+3.
    EXPECT_TRUE(
        Near(shot.At(r.left + 1, r.top + 3),
             GradientLineColor(LightenColor(face, 95), LightenColor(face, 50), r.top + 3, r.top + 1, r.bottom - 5),
             tolerance));
    // The box leaves out the face's outer columns. More than 5 red and more than 5 black pixels
    // show that the shortcut and the caption were drawn.
    const TRect box = {r.left + 1, r.top, r.right - 1, r.bottom};
    EXPECT_GT(shot.Count(box, clRed), 5) << "shortcut text in red";
    EXPECT_GT(shot.Count(box, clBlack), 5) << "caption in black";
}

TEST_F(WineControls, FocusedLinkGlowsInsideItsFace)
{
    if (CollapsedScreen() || IsLowColorDisplay())
        GTEST_SKIP() << "the glow belongs to full-colour bars";
    // Focusing the list in code picks the first link, which is checked before painting.
    w->links.SetFocus();
    ASSERT_EQ(w->links.FocusedLink(), 0);
    Snapshot shot(w->links.Width(), w->links.Height());
    w->links.PaintTo(shot.dc());
    const TRect r = w->links.Links()[0].Rect();
    // The glow is the gradient between these two colours over the whole face height, sampled on
    // the face's edge row and column.
    const TColor top = LightenColor(0xB3ECFF, 30), bottom = DarkenColor(0x2FCBFF, 10);
    const int tolerance = ui::HasSystemGradient() ? 1 : 0;
    EXPECT_TRUE(
        Near(shot.At(r.left + 8, r.top + 1), GradientLineColor(top, bottom, r.top + 1, r.top, r.bottom), tolerance));
    EXPECT_TRUE(Near(shot.At(r.left + 1, r.bottom - 6), GradientLineColor(top, bottom, r.bottom - 6, r.top, r.bottom),
                     tolerance));
    // Four rows in, at least one channel must differ by more than 3 from the glow's colour for
    // that row.
    EXPECT_FALSE(Near(shot.At(r.left + 8, r.top + 4), GradientLineColor(top, bottom, r.top + 4, r.top, r.bottom), 3))
        << "nothing of the glow inside the ring";
}

TEST_F(WineControls, CollapsedBarOpensADropDownWhoseClickActivatesAndCloses)
{
    if (!CollapsedScreen())
        GTEST_SKIP() << "needs a screen narrower than 640 pixels";
    TLinkList& bar = w->links;
    EXPECT_TRUE(bar.Collapsed());
    EXPECT_TRUE(bar.Links()[0].Rect() == TRect{}) << "no link of its own is laid out";
    Snapshot shot(bar.Width(), bar.Height());
    bar.PaintTo(shot.dc());
    EXPECT_GT(shot.Count({9, 1, bar.Width() - 1, bar.Height() - 1}, clBlack), 20) << "the one caption";
    ::PostMessageA(bar.Handle(), CM_ACTIVATELINKAT, 0, MAKELPARAM(20, 10));
    Pump();
    EXPECT_TRUE(w->fired.empty());

    bar.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    bar.Perform(WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    ASSERT_NE(bar.DropDown(), nullptr);
    TLinkList& down = *bar.DropDown();
    EXPECT_TRUE(bar.DroppedDown());
    EXPECT_TRUE(::IsWindowVisible(down.Handle()));
    EXPECT_TRUE(::GetWindowLongA(down.Handle(), GWL_STYLE) & WS_POPUP);
    RECT barRect, downRect;
    ::GetWindowRect(bar.Handle(), &barRect);
    ::GetWindowRect(down.Handle(), &downRect);
    // The drop-down is a popup window whose bottom edge meets the bar's top edge.
    EXPECT_EQ(downRect.bottom, barRect.top) << "opens upwards from the bar";

    const POINT c1 = Centre(down.Links()[1].Rect());
    // A press alone on the drop-down's second link fires it and closes the drop-down.
    down.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c1.x, c1.y));
    EXPECT_EQ(w->fired, std::vector<std::string>{"sair"});
    EXPECT_FALSE(::IsWindowVisible(down.Handle()));
    EXPECT_FALSE(bar.DroppedDown());
}

TEST_F(WineControls, ButtonPictureSetsTheLinkHeightAndTilesWithoutDividingByZero)
{
    // A separate list on the shared form, destroyed when the case ends, so the shared bar is
    // untouched.
    TLinkList list(&w->form);
    list.SetBounds(10, 30, 300, 40);
    TLink& link = list.Links().Add();
    link.SetCaption("Um");
    list.SetButtonLeftGap(3);
    list.SetButtonRightGap(3);
    const TColor green = RGBColor(0, 160, 0), key = RGBColor(255, 0, 255);
    // The 20x30 picture is green with a key-colour bottom-left pixel, and its height of 30 becomes
    // the link height.
    list.SetButtonPict(test::TempFile("pict.bmp", test::SolidBmp(20, 30, green, green, key)));
    Pump();
    ASSERT_TRUE(list.PictureLoaded());
    EXPECT_EQ(list.LinksHeight(), 30);
    const TRect r = link.Rect();
    for (int gap : {3, 10}) { // 10 + 10 leaves no middle part to tile
        list.SetButtonLeftGap(gap);
        list.SetButtonRightGap(gap);
        Snapshot shot(list.Width(), list.Height());
        list.PaintTo(shot.dc());
        // Shown maps green to the colour the bitmap can actually hold, so the check also holds on
        // palette displays.
        EXPECT_EQ(shot.At(r.left + 1, r.top + 10), shot.Shown(green)) << "left cap, gap " << gap;
        EXPECT_EQ(shot.At(link.Rect().right - 2, r.top + 10), shot.Shown(green)) << "right cap, gap " << gap;
    }
}

TEST_F(WineControls, AnimationGivesEveryLinkItsOwnImageAtItsCorner)
{
    TLinkList list(&w->form);
    list.SetBounds(10, 30, 300, 60);
    list.SetList(true);
    list.Links().Add().SetCaption("Um");
    list.Links().Add().SetCaption("Dois");
    const TColor blue = RGBColor(0, 0, 200);
    // The 12x14 animation sets the link height to 14 and the left gap to its width of 12.
    list.SetAnimation(test::TempFile("anim.bmp", test::SolidBmp(12, 14, blue, blue)));
    EXPECT_EQ(list.LinksHeight(), 14);
    EXPECT_EQ(list.ButtonLeftGap(), 12);
    Snapshot shot(list.Width(), list.Height());
    list.PaintTo(shot.dc());
    for (int i = 0; i < 2; ++i) {
        const TRect r = list.Links()[i].Rect();
        // Every link gets its own image, placed 12x14 at the top-left corner of its face.
        TdmImage* image = list.Links()[i].AnimationImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Bounds(), (TRect{r.left, r.top, r.left + 12, r.top + 14})) << i;
        EXPECT_EQ(shot.At(r.left + 5, r.top + 5), shot.Shown(blue)) << i;
    }
}

TEST_F(WineControls, TestSwitchPutsTheContextBeforeTheCaption)
{
    // The result depends on whether the run was started with the test switch; the check covers
    // both outcomes.
    const bool testMode = ui::Application::Instance().FindSwitch("test");
    EXPECT_EQ(w->links.TestMode(), testMode);
    EXPECT_EQ(w->links.Links()[0].DisplayText(), testMode ? "[atualizar]  - Atualizar" : " - Atualizar");
}

TEST_F(WineControls, SpeedButtonClicksWithoutTakingTheFocus)
{
    int clicks = 0;
    w->button.OnClick = [&] { ++clicks; };
    w->button.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    w->button.Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    w->button.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    w->button.Perform(WM_LBUTTONUP, 0, MAKELPARAM(50, 50)); // released outside: no click
    w->button.OnClick = nullptr;
    EXPECT_EQ(clicks, 1);
    // The button never took the focus, which stays in the edit where SetUp put it.
    EXPECT_EQ(::GetFocus(), w->edit.Handle());
}

TEST_F(WineControls, StatusBarAnswersWindowTextWithItsPanelText)
{
    w->status.SetText("Aplicando Registro: 1.234");
    char text[64] = "";
    // 25 is the length of the text, returned as the character count.
    EXPECT_EQ(::GetWindowTextA(w->status.Handle(), text, sizeof text), 25);
    EXPECT_STREQ(text, "Aplicando Registro: 1.234");
    char small[6] = "";
    ::GetWindowTextA(w->status.Handle(), small, sizeof small);
    // A 6-byte buffer receives the first five characters and the terminator.
    EXPECT_STREQ(small, "Aplic");
}

TEST_F(WineControls, StatusBarPaintsATextPerIntervalAndTheLastOneAlways)
{
    // A fake clock, active only inside this case, drives the bar's paint interval. The real clock
    // is read only by the wait loop below.
    orv::FakeClock clock;
    orv::ClockScope scope(clock);
    auto painted = [&] {
        char text[64] = "";
        w->status.Perform(SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
        return std::string(text);
    };
    // A full interval since the last paint makes the next text show at once.
    clock.Advance(ui::StatusBar::PaintIntervalMs);
    w->status.SetText("Aplicando Registro: 1");
    EXPECT_EQ(painted(), "Aplicando Registro: 1") << "the first text after a pause shows at once";
    // One millisecond short of the interval, new texts wait. Text() already returns the latest
    // one, while the painted text stays as it was.
    clock.Advance(ui::StatusBar::PaintIntervalMs - 1);
    w->status.SetText("Aplicando Registro: 2");
    w->status.SetText("Aplicando Registro: 3");
    EXPECT_EQ(w->status.Text(), "Aplicando Registro: 3");
    EXPECT_EQ(painted(), "Aplicando Registro: 1") << "texts set within the interval wait";
    // The bar's timer (at most an interval of real time) paints the newest text.
    const DWORD start = ::GetTickCount();
    // Polls for up to 5 seconds of real time, serving messages so the bar's timer can fire.
    while (painted() != "Aplicando Registro: 3" && ::GetTickCount() - start < 5000) {
        Pump();
        ::Sleep(5);
    }
    EXPECT_EQ(painted(), "Aplicando Registro: 3") << "the newest text shows once messages are served";
    // A full interval after the timer's paint, a new text shows again without waiting.
    clock.Advance(ui::StatusBar::PaintIntervalMs);
    w->status.SetText("Aplicando Registro: 4");
    EXPECT_EQ(painted(), "Aplicando Registro: 4") << "an interval after the last paint a text shows at once";
}

TEST_F(WineControls, AnotherProcessReadsTheStatusBarText)
{
    w->status.SetText("Operação concluída, 1.234 Registros importados");
    char exe[MAX_PATH] = "", temp[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string reader = exe;
    // The reader program is expected in the same folder as this test executable.
    reader = reader.substr(0, reader.find_last_of('\\') + 1) + "window_text_reader.exe";
    ::GetTempPathA(sizeof temp, temp);
    const std::string out = std::string(temp) + "status_text.txt";
    char command[2 * MAX_PATH];
    // The command line is the quoted reader path, the status bar's handle in hex, and the quoted
    // output path.
    std::snprintf(command, sizeof command, "\"%s\" %lx \"%s\"", reader.c_str(),
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(w->status.Handle())), out.c_str());
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(::CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // The reader's WM_GETTEXT needs this thread to serve messages while it waits.
    while (::MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 20000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        Pump();
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    // The reader's output file is compared byte for byte with the text set above, accented
    // characters included.
    std::ifstream in(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Operação concluída, 1.234 Registros importados");
}

TEST(WineGradient, SystemFillIsCloseAndTheFallbackExact)
{
    // msimg32=d in WINEDLLOVERRIDES keeps the library from loading, so the fallback must be in
    // use.
    const char* overrides = std::getenv("WINEDLLOVERRIDES");
    EXPECT_EQ(ui::HasSystemGradient(), !(overrides && std::strstr(overrides, "msimg32=d")))
        << "msimg32's GradientFill is used exactly when the library loads";

    const TColor c1 = RGBColor(10, 100, 200), c2 = RGBColor(250, 0, 30);
    // Each pass asks for or refuses the system fill. exact is read back afterwards, since asking
    // for it gives nothing when the library is missing.
    for (bool system : {true, false}) {
        ui::UseSystemGradient(system);
        Snapshot shot(6, 10);
        {
            ui::Canvas canvas(shot.dc());
            FillGradient(canvas, c1, c2, {0, 0, 6, 10}, GradientDir::Vertical);
        }
        const bool exact = !ui::HasSystemGradient();
        if (IsLowColorDisplay())
            continue; // a palette display keeps only its own colours
        EXPECT_TRUE(Near(shot.At(0, 0), c1, exact ? 0 : 1)) << system;
        EXPECT_TRUE(Near(shot.At(5, 9), GradientLineColor(c1, c2, 9, 0, 10), exact ? 0 : 1)) << system;
        // Only the fallback is checked row by row, because its output must equal GradientLineColor
        // exactly.
        for (int y = 0; exact && y < 10; ++y)
            EXPECT_EQ(shot.At(3, y), GradientLineColor(c1, c2, y, 0, 10)) << y;
    }
    // Restores the system fill so that later tests use it when the library is present.
    ui::UseSystemGradient(true);
}

// ---- image control

class ImageControl : public WineControls {
protected:
    // Clears any server fetcher a case installed before the shared teardown runs.
    void TearDown() override
    {
        SetServerFileFetcher(nullptr);
        WineControls::TearDown();
    }
    static std::unique_ptr<Snapshot> Shoot(TdmImage& image) { return test::Shoot(image); }
};

TEST_F(ImageControl, AManagerThatCannotBeCreatedRaisesTheLumarinMessage)
{
    // With a creator that returns null, constructing an image throws the manager's message.
    SetImageManagerCreator([]() -> IImageManager* { return nullptr; });
    try {
        TdmImage image(&w->form);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Não foi possível carregar o gerenciador de imagens lumarin.dll");
    }
    // With the creator reset to null, an image constructs again.
    SetImageManagerCreator(nullptr);
    TdmImage image(&w->form);
    // The property name ends with this module's handle written in decimal, so each module gets a
    // name of its own.
    EXPECT_EQ(TdmImage::PropName(),
              "DM_IMAGE_ORIGWND_PROP_" + std::to_string(reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(nullptr))));
}

TEST_F(ImageControl, EmptyNameShowsTheFrameAndTheLoadingBitmap)
{
    TdmImage image(&w->form);
    image.SetBounds(10, 10, 60, 50);
    const auto shot = Shoot(image);
    // Left and top edges are in the shadow colour, right and bottom in the face colour, and the
    // inside in the window colour.
    EXPECT_EQ(shot->At(0, 30), shot->Shown(clBtnShadow));
    EXPECT_EQ(shot->At(30, 0), shot->Shown(clBtnShadow));
    EXPECT_EQ(shot->At(59, 30), shot->Shown(clBtnFace));
    EXPECT_EQ(shot->At(30, 49), shot->Shown(clBtnFace));
    EXPECT_EQ(shot->At(40, 30), shot->Shown(clWindow));
    EXPECT_EQ(shot->At(6, 7), shot->Shown(clWindow)) << "the bitmap's key colour stays clear";
    if (!IsLowColorDisplay()) {
        EXPECT_EQ(shot->At(6 + 3, 7 + 1), RGBColor(0, 0, 128)) << "hourglass frame";
    }
}

TEST_F(ImageControl, AMissingLocalFileFailsQuietlyWithTheErrorBitmap)
{
    TdmImage image(&w->form);
    image.SetBounds(10, 10, 60, 50);
    // A missing local file leaves the source without a server part. It marks the image failed with
    // no error text, and nothing reaches the application handler.
    image.SetFileName("C:\\nao\\existe.bmp");
    EXPECT_TRUE(image.Source().server.empty());
    EXPECT_TRUE(image.Failed());
    EXPECT_FALSE(image.Loading());
    EXPECT_EQ(image.ErrorText(), "");
    EXPECT_TRUE(errors.empty());
    const auto shot = Shoot(image);
    if (!IsLowColorDisplay()) {
        EXPECT_EQ(shot->At(6 + 3, 7 + 7), RGBColor(200, 30, 30)) << "red disc of the error bitmap";
    }
}

TEST_F(ImageControl, AFileThatIsNoImageFailsWithTheManagersTextAndALoadClearsIt)
{
    // Five bytes that begin with BM, too short to be a bitmap, so the manager rejects the file.
    const std::string bad = test::TempFile("bad.bmp", {'B', 'M', 'x', 'y', 'z'});
    TdmImage image(&w->form);
    image.SetBounds(10, 10, 120, 50);
    image.SetFileName(bad);
    EXPECT_TRUE(image.Failed());
    EXPECT_EQ(image.ErrorText(), "Imagem inválida: " + bad);
    EXPECT_TRUE(errors.empty());
    // A good load clears Failed and the error text. An empty name then drops the image and resets
    // the source to its default.
    image.SetFileName(test::TempFile("good.bmp", test::SolidBmp(4, 4, clBlack, clBlack)));
    EXPECT_FALSE(image.Failed());
    EXPECT_EQ(image.ErrorText(), "");
    image.SetFileName("");
    EXPECT_EQ(image.Image(), nullptr);
    EXPECT_TRUE(image.Source() == ImageSource{});
}

TEST_F(ImageControl, AutoSizeTakesTheImageSizeAndOnLoadedFiresOnce)
{
    const TColor blue = RGBColor(40, 120, 220), corner = RGBColor(250, 250, 0);
    const std::string file = test::TempFile("autosize.bmp", test::SolidBmp(24, 12, blue, corner));
    TdmImage image(&w->form);
    // The image starts at 5x5 at (30, 40). Auto size makes it 24x12, so its right edge is 54 and
    // its bottom 52.
    image.SetBounds(30, 40, 5, 5);
    int loaded = 0;
    image.OnLoaded = [&] { ++loaded; };
    image.SetAutoSize(true);
    image.SetFileName(file);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(image.Bounds(), (TRect{30, 40, 54, 52}));
    EXPECT_FALSE(image.Failed());
    const auto shot = Shoot(image);
    if (!IsLowColorDisplay()) {
        EXPECT_EQ(shot->At(10, 6), blue);
        // The top-left pixel has the BMP's corner colour, which shows the image is not drawn
        // upside down.
        EXPECT_EQ(shot->At(0, 0), corner);
    }
}

TEST_F(ImageControl, ServerNamesGoThroughTheFileDownloadIntoTheTemporaryFolder)
{
    std::string server, path, local;
    // Records its arguments and writes an 8x8 red BMP: 54 header bytes plus 8 rows of 24 bytes.
    SetServerFileFetcher([&](const std::string& s, const std::string& p, const std::string& l) {
        server = s;
        path = p;
        local = l;
        std::ofstream(l, std::ios::binary).write(test::SolidBmp(8, 8, clRed, clRed).data(), 54 + 24 * 8);
    });
    TdmImage image(&w->form);
    // The text before the colon is the server and the rest is the path there. The local copy goes
    // into the temporary folder under the file's own name.
    image.SetFileName("SRV:images\\logo.bmp");
    EXPECT_EQ(server, "SRV");
    EXPECT_EQ(path, "images\\logo.bmp");
    char temp[MAX_PATH + 1] = "";
    ::GetTempPathA(sizeof temp, temp);
    EXPECT_EQ(local, std::string(temp) + "\\logo.bmp");
    ASSERT_NE(image.Image(), nullptr);
    EXPECT_EQ(image.Image()->Width(), 8);

    // A throwing fetcher fails the load with its message as the error text, and nothing reaches
    // the application handler.
    SetServerFileFetcher([](const std::string&, const std::string&, const std::string&) {
        throw orv::Exception("Arquivo não encontrado no servidor");
    });
    image.SetFileName("SRV:images\\other.bmp");
    EXPECT_TRUE(image.Failed());
    EXPECT_EQ(image.ErrorText(), "Arquivo não encontrado no servidor") << "the fetch message reaches the error text";
    EXPECT_TRUE(errors.empty());
}

TEST_F(ImageControl, ExceptionsInsideManagerCallbacksGoToTheApplicationHandler)
{
    const std::string file = test::TempFile("throws.bmp", test::SolidBmp(4, 4, clBlack, clBlack));
    TdmImage image(&w->form);
    // The exception from OnLoaded reaches the application handler, while the image itself stays
    // loaded.
    image.OnLoaded = [] { throw orv::Exception("falhou no evento"); };
    image.SetFileName(file);
    EXPECT_EQ(errors, std::vector<std::string>{"falhou no evento"});
    EXPECT_NE(image.Image(), nullptr);
}

TEST_F(ImageControl, WindowedImagesShowInTheParentAndGoWhenItIsDestroyed)
{
    // A panel with a window of its own, created at once, to be the parent of a windowed image.
    struct Panel : ui::CustomControl {
        explicit Panel(ui::WinControl* parent) : CustomControl(parent)
        {
            bounds_ = {300, 20, 420, 100};
            CreateHandle(ui::CreateParams{});
        }
    } panel(&w->form);
    TdmImage image(&panel);
    image.SetBounds(10, 10, 30, 20);
    image.SetFileName(test::TempFile("clip.window.bmp", test::SolidBmp(30, 20, clRed, clRed)));
    ASSERT_NE(image.Image(), nullptr);
    ASSERT_TRUE(image.Image()->Windowed());
    ::RedrawWindow(panel.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HWND display = image.DisplayHandle();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(::GetParent(display), panel.Handle());
    RECT r;
    ::GetWindowRect(display, &r);
    ::MapWindowPoints(nullptr, panel.Handle(), reinterpret_cast<POINT*>(&r), 2);
    // In panel coordinates, the display window covers the image's bounds, (10, 10) to (40, 30).
    EXPECT_EQ((TRect{r.left, r.top, r.right, r.bottom}), (TRect{10, 10, 40, 30}));
    EXPECT_NE(::GetPropA(panel.Handle(), TdmImage::PropName().c_str()), nullptr) << "the parent is subclassed";
    // A scroll message through the subclassed panel leaves the display window alive.
    panel.Perform(WM_VSCROLL);
    EXPECT_TRUE(::IsWindow(display));

    ::DestroyWindow(panel.Handle());
    // Destroying the panel destroys the display window, and the image no longer reports a handle
    // for it.
    EXPECT_EQ(image.DisplayHandle(), nullptr);
    EXPECT_FALSE(::IsWindow(display));
    EXPECT_EQ(panel.Handle(), nullptr) << "the panel still heard its last message";
    EXPECT_TRUE(errors.empty());
}

// Last, as it ends the message loop for good.
TEST(WineApplication, AQuitSeenWhileProcessingMessagesEndsRun)
{
    ::PostQuitMessage(0);
    // ProcessMessages takes the posted quit and marks the application terminated instead of
    // leaving the quit queued.
    ui::Application::Instance().ProcessMessages();
    EXPECT_TRUE(ui::Application::Instance().Terminated());
    ui::Application::Instance().Run(); // returns at once
}

} // namespace
