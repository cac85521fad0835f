/*
 * Implements a link bar control. TLinks owns the TLink objects, and each link reports its changes
 * back to its TLinkList, which lays out again and repaints. Layout runs through LayoutLinks on a
 * screen canvas, and painting recomputes it and draws each placed box. A top-level bar registers
 * an ActionList on its form, so link shortcuts reach each link's Click. On a narrow screen the bar
 * collapses into one face, which opens a second TLinkList as a popup drop-down; the bar owns it
 * and fills it with copies of its links.
 */
#include "controls/LinkList.h"

#include "controls/ColorPalette_win.h"
#include "controls/GraphUtils.h"
#include "controls/window/uiApplication_win.h"

#include <windowsx.h>

namespace ctl {

namespace {

// Colours are 0x00BBGGRR values for the face frame and fill, the hot caption, the two ends of the
// focus glow and the list bullet.
constexpr TColor kFaceFrame = 0xB99D7F, kFaceFill = 0xEADDCE, kHotCaption = 0x0080FF;
constexpr TColor kGlowTop = 0xB3ECFF, kGlowBottom = 0x2FCBFF, kBulletColour = 0x800000;
constexpr UINT_PTR kHotTimer = 1;

TRect Inflate(const TRect& r, int dx, int dy) { return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }
TRect Offset(const TRect& r, int dx) { return {r.left + dx, r.top, r.right + dx, r.bottom}; }

// A drop-down is a popup tool window owned by the bar's top-level window, so it floats above that
// window. A bar is an ordinary tab stop.
ui::CreateParams LinkListParams(TLinkList* dropDownOwner)
{
    ui::CreateParams p;
    if (dropDownOwner) {
        p.style = WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS;
        p.exStyle = WS_EX_TOOLWINDOW;
        p.classStyle = CS_SAVEBITS | CS_DBLCLKS;
        p.owner = ::GetAncestor(dropDownOwner->Handle(), GA_ROOT);
    } else {
        p.style |= WS_TABSTOP;
        p.classStyle = CS_DBLCLKS; // a bar repaints only what changed
    }
    return p;
}

} // namespace

// ---- TLink

TLink::TLink(TLinkList* owner) : owner_(owner)
{
    // Only links of a top-level bar get an action, since a drop-down has no actions_. Only the
    // bar's own links therefore answer shortcuts.
    if (owner_ && owner_->actions_) {
        action_ = &owner_->actions_->Add();
        UpdateAction();
    }
}

TLink::~TLink()
{
    // The action lives in the owner's list, so the owner's actions_ must still exist here;
    // ~TLinkList clears its links before releasing it.
    if (action_)
        owner_->actions_->Remove(*action_);
    if (image_)
        ::DeleteObject(image_);
}

void TLink::SetCaption(const std::string& caption)
{
    caption_ = caption;
    Measure();
    Changed();
}

void TLink::SetSContext(const std::string& context)
{
    context_ = context;
    Measure();
    Changed();
}

void TLink::SetShortCut(ui::TShortCut shortCut)
{
    shortCut_ = shortCut;
    UpdateAction();
    Measure();
    Changed();
}

void TLink::SetImage(HBITMAP image)
{
    // Passing the same handle again keeps it, while a different one deletes the old bitmap. The
    // link owns whatever it is given.
    if (image_ && image_ != image)
        ::DeleteObject(image_);
    image_ = image;
    Changed();
}

void TLink::SetVisible(bool visible)
{
    visible_ = visible;
    UpdateAction();
    Changed();
}

void TLink::SetOnClick(ui::TNotifyEvent onClick)
{
    onClick_ = std::move(onClick);
    UpdateAction();
}

void TLink::UpdateAction()
{
    if (!action_)
        return;
    action_->shortCut = shortCut_;
    action_->visible = visible_;
    // The action calls Click only while the link has a handler; otherwise the action gets an empty
    // handler.
    action_->onExecute = onClick_ ? ui::TNotifyEvent([this] { Click(); }) : ui::TNotifyEvent();
}

std::string TLink::DisplayText() const { return LinkDisplayText(owner_ && owner_->TestMode(), context_, caption_); }

void TLink::Measure()
{
    if (!owner_)
        return;
    // Width depends on the display text, including any test-mode context, and on the shortcut
    // text. This is why the caption, context and shortcut setters all re-measure.
    owner_->WithScreenCanvas(
        [&](ITextMeasure& font) { width_ = MeasureLink(font, DisplayText(), ui::ShortCutToText(shortCut_)); });
}

void TLink::Click()
{
    if (onClick_) {
        // Runs a copy, so the handler may replace onClick_ while it runs.
        ui::TNotifyEvent run = onClick_;
        run();
    }
}

bool TLink::IsAccelerator(char ch) const { return visible_ && CaptionHasAccelerator(caption_, ch); }

// Copies what a drop-down entry needs. The bitmap, width and animation stay behind, and the width
// is measured again against this link's own owner.
void TLink::Assign(const TLink& other)
{
    visible_ = other.visible_;
    caption_ = other.caption_;
    Destiny = other.Destiny;
    context_ = other.context_;
    shortCut_ = other.shortCut_;
    onClick_ = other.onClick_;
    UpdateAction();
    Measure();
    Changed();
}

void TLink::Changed()
{
    if (owner_)
        owner_->LinksChanged();
}

// ---- TLinks

TLink& TLinks::Add()
{
    // The new link gets its owner at construction, which is when it joins that owner's action
    // list.
    items_.push_back(std::make_unique<TLink>(owner_));
    owner_->LinksChanged();
    return *items_.back();
}

void TLinks::Delete(int index)
{
    items_.erase(items_.begin() + index);
    owner_->LinksChanged();
}

void TLinks::Clear()
{
    items_.clear();
    owner_->LinksChanged();
}

// ---- TLinkList

TLinkList::TLinkList(ui::WinControl* parent) : TLinkList(parent, nullptr) {}

TLinkList::TLinkList(ui::WinControl* parent, TLinkList* dropDownOwner)
    : CustomControl(parent), dropDownOwner_(dropDownOwner)
{
    // The test switch is read once, and a drop-down takes its owner's font and colour before its
    // window is created.
    testMode_ = ui::Application::Instance().FindSwitch("test");
    if (dropDownOwner_) {
        font_ = dropDownOwner_->Font();
        color_ = dropDownOwner_->Color();
    }
    bounds_ = {0, 0, 100, 25};
    CreateHandle(LinkListParams(dropDownOwner_));
    // Only a top-level bar gets an action list, and it is added to the form when there is one.
    if (!dropDownOwner_) {
        actions_ = std::make_unique<ui::ActionList>();
        form_ = ui::FormOf(this);
        if (form_)
            form_->AddActionList(actions_.get());
    }
}

TLinkList::~TLinkList()
{
    // Set first so that each link removed below skips LinksChanged's layout and repaint of a
    // control being destroyed.
    destroying_ = true;
    dropDown_.reset();
    links_.Clear();
    if (form_)
        form_->RemoveActionList(actions_.get());
}

template <typename Fn> void TLinkList::WithScreenCanvas(Fn fn)
{
    HDC dc = ::GetDC(Handle());
    {
        ui::Canvas canvas(dc);
        canvas.SetFont(Font());
        fn(canvas);
    }
    ::ReleaseDC(Handle(), dc);
}

void TLinkList::SetShortCutPos(TShortCutPos v)
{
    shortCutPos_ = v;
    Invalidate();
}

// One link with no alignment makes a single-link bar: flat, with that link spanning the client
// width.
bool TLinkList::SingleLinkBar() const { return Align() == ui::TAlign::None && links_.Count() == 1; }

bool TLinkList::Collapsed() const
{
    // Only a top-level bar in bar mode collapses, and only on a screen narrower than 640 pixels.
    return !dropDownOwner_ && ::GetSystemMetrics(SM_CXSCREEN) < 640 && !list_ && !SingleLinkBar();
}

HPALETTE TLinkList::GetPalette() const { return GetHalftonePalette(); }

void TLinkList::LinksChanged()
{
    if (destroying_)
        return;
    // Deletions can leave the focused and hot indices past the end. They are reset to -1, meaning
    // no link.
    if (focused_ >= links_.Count())
        focused_ = -1;
    if (hot_ >= links_.Count())
        hot_ = -1;
    Resize();
    Invalidate();
}

std::vector<LayoutLink> TLinkList::LayoutInput() const
{
    std::vector<LayoutLink> input;
    for (int i = 0; i < links_.Count(); ++i) {
        const TLink& link = links_[i];
        BITMAP bm{};
        // The image width comes from the bitmap's header; without an image it is 0.
        if (link.Image())
            ::GetObjectA(link.Image(), sizeof bm, &bm);
        input.push_back({link.DisplayText(), ui::ShortCutToText(link.ShortCut()), link.Visible(), link.MeasuredWidth(),
                         link.Image() ? int(bm.bmWidth) : 0});
    }
    return input;
}

LinkLayoutResult TLinkList::Layout(ITextMeasure& font)
{
    LayoutOptions o;
    o.list = list_;
    o.singleLinkBar = SingleLinkBar();
    o.collapsed = Collapsed();
    o.dropDown = dropDownOwner_ != nullptr;
    o.sizedByText = autoSize_ || Align() != ui::TAlign::None;
    o.linksHeight = linksHeight_;
    o.linksMargin = linksMargin_;
    o.buttonLeftGap = buttonLeftGap_;
    o.buttonRightGap = buttonRightGap_;
    o.clientWidth = Width();
    o.clientHeight = Height();
    LinkLayoutResult result = LayoutLinks(font, LayoutInput(), o);
    // Assigned directly: the setters would repaint and measure again from inside paint.
    showtCutColor_ = result.shortCutColor;
    margin_ = result.margin;
    linksSpacing_ = result.spacing;
    linksHeight_ = result.linksHeight;
    boxes_ = result.boxes;
    // boxes_ holds one box per link. Each link keeps its box rectangle for repainting and the
    // hover timer, and an animation is moved to its link's top-left.
    for (int i = 0; i < links_.Count(); ++i) {
        TLink& link = links_[i];
        link.rect_ = boxes_[size_t(i)].rect;
        if (link.animation_)
            link.animation_->SetBounds(link.rect_.left, link.rect_.top, link.animation_->Width(),
                                       link.animation_->Height());
    }
    return result;
}

void TLinkList::Resize()
{
    if (destroying_ || !Handle())
        return;
    // Only a bar docked top or bottom, an auto-sized bar or a drop-down resizes itself. The layout
    // still runs otherwise, so boxes and link rectangles stay current.
    const bool fits = Align() == ui::TAlign::Top || Align() == ui::TAlign::Bottom || autoSize_ || dropDownOwner_;
    LinkLayoutResult result;
    WithScreenCanvas([&](ITextMeasure& font) { result = Layout(font); });
    if (!fits)
        return;
    // lastWidth_ remembers the last needed width, so a change of width alone repaints without
    // resizing.
    if (result.neededHeight != Height() || result.neededWidth != lastWidth_) {
        lastWidth_ = result.neededWidth;
        if (result.neededHeight != Height()) {
            SetHeight(result.neededHeight);
            // The parent is posted a WM_SIZE with its current client size, so it handles the new
            // height after this call returns.
            if (Parent()) {
                RECT rc;
                ::GetClientRect(Parent()->Handle(), &rc);
                ::PostMessageA(Parent()->Handle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
            }
        }
        Invalidate();
    }
}

// ---- painting

void TLinkList::PaintBackground(ui::Canvas& canvas)
{
    if (list_ || SingleLinkBar())
        canvas.FillSolid(ClientRect(), Color());
}

void TLinkList::Paint(ui::Canvas& canvas)
{
    // On low-colour displays the shared halftone palette is selected before anything is drawn, and
    // plain system colours replace the lightened ones.
    const bool low = IsLowColorDisplay();
    if (low)
        canvas.SelectPalette(GetPalette());
    if (!list_ && !SingleLinkBar()) {
        canvas.FillSolid(ClientRect(), low ? clBtnFace : LightenColor(clBtnFace, 30));
        DrawSeparator(canvas, {2, 2, 2, Height() - 2});
        canvas.SetPenColor(low ? clBtnShadow : kFaceFrame);
        canvas.MoveTo(0, 0);
        canvas.LineTo(Width(), 0);
    }
    // The layout runs again on the paint canvas, so the boxes match the font actually used for
    // drawing.
    const LinkLayoutResult layout = Layout(canvas);
    if (layout.collapsed) {
        LinkBox face;
        face.rect = layout.collapsedFace;
        face.text = kCollapsedCaption;
        // Index -1 draws the collapsed face with no link image, hot state or focus.
        DrawLinkFace(canvas, face.rect, face, -1);
        return;
    }
    for (int i = 0; i < int(layout.boxes.size()); ++i)
        if (layout.boxes[size_t(i)].placed)
            DrawLinkFace(canvas, layout.boxes[size_t(i)].rect, layout.boxes[size_t(i)], i);
}

void TLinkList::DrawSeparator(ui::Canvas& canvas, const TRect& r)
{
    if (IsLowColorDisplay()) {
        canvas.FillSolid({r.right - 1, r.top, r.right, r.bottom}, clBtnHighlight);
        canvas.FillSolid({r.right - 2, r.top, r.right - 1, r.bottom}, clBtnShadow);
    } else {
        DrawGrip(canvas, r);
    }
}

void TLinkList::DrawLinkFace(ui::Canvas& canvas, const TRect& r, const LinkBox& box, int index)
{
    const TColor fill = list_ ? Color() : kFaceFill, frame = list_ ? clWhite : kFaceFrame;
    // An empty caption outside list mode draws a separator one pixel in, with the link's picture 7
    // pixels in.
    if (box.text.empty() && !list_) {
        DrawSeparator(canvas, Offset(r, 1));
        DrawButtonPicture(canvas, Offset(r, 7), index);
        return;
    }
    if (list_) {
        canvas.FillSolid(r, fill);
    } else if (IsLowColorDisplay()) {
        canvas.DrawFrameControl(r, DFC_BUTTON, DFCS_BUTTONPUSH);
    } else {
        canvas.SetPenColor(frame);
        canvas.RoundRect(r, 6, 6);
        const TColor face = clBtnFace;
        FillGradient(canvas, LightenColor(face, 95), LightenColor(face, 50),
                     {r.left + 1, r.top + 1, r.right - 1, r.bottom - 5}, GradientDir::Vertical);
        FillGradient(canvas, LightenColor(face, 50), DarkenColor(face, 5),
                     {r.left + 1, r.bottom - 5, r.right - 1, r.bottom - 1}, GradientDir::Vertical);
        FillGradient(canvas, LightenColor(face, 50), LightenColor(face, 10),
                     {r.right - 3, r.top + 4, r.right - 1, r.bottom - 4}, GradientDir::Horizontal);
        canvas.SetPenColor(DarkenColor(face, 7));
        canvas.MoveTo(r.left, r.bottom - 2);
        canvas.LineTo(r.right, r.bottom - 2);
        DrawCorner(canvas, frame, r.left, r.top, 1, 1);
        DrawCorner(canvas, frame, r.left, r.bottom - 1, 1, -1);
        DrawCorner(canvas, frame, r.right - 1, r.top, -1, 1);
        DrawCorner(canvas, frame, r.right - 1, r.bottom - 1, -1, -1);
    }
    // The picture takes room from the left of the face, and what remains is the text rectangle.
    TRect text = DrawButtonPicture(canvas, r, index);
    canvas.SetFont(Font());
    canvas.SetClearBrush();
    DrawLinkText(canvas, r, {text.left + 1, text.top, text.right - 1, text.bottom}, box, index);
}

TRect TLinkList::DrawButtonPicture(ui::Canvas& canvas, const TRect& r, int index)
{
    TRect text = r;
    HBITMAP image = index >= 0 ? links_[index].Image() : nullptr;
    if (image) {
        BITMAP bm{};
        ::GetObjectA(image, sizeof bm, &bm);
        HDC mem = ::CreateCompatibleDC(canvas.Handle());
        HGDIOBJ old = ::SelectObject(mem, image);
        ::BitBlt(canvas.Handle(), r.left + 2, r.top + 2, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        // The bitmap is copied at its own size to (2, 2) inside the face, and the text starts
        // after its width plus 2.
        text.left += bm.bmWidth + 2;
        return text;
    }
    IImage* pict = pictureLoaded_ && picture_ ? picture_->Image() : nullptr;
    if (pict) {
        // The button picture is treated as a left cap buttonLeftGap_ wide, a middle, and a right
        // cap buttonRightGap_ wide; the middle is tiled across the face. Example: W = 30 with gaps
        // 5 and 5 gives middle 20, and a 100-wide face gives n = 5, so six tiles start at left +
        // 5, every 20 pixels.
        const int W = pict->Width(), H = pict->Height(), y = r.top + (r.Height() - H) / 2;
        HDC dc = canvas.Handle();
        if (buttonStyle_ == TButtonStyle::bsLeftBullet) {
            // In left-bullet style the whole picture is stretched into the left gap over the
            // face's height, and the text rectangle is left unchanged.
            StretchDrawImage(pict, dc, r.left, r.top, buttonLeftGap_, r.Height());
            return text;
        }
        DrawImagePart(pict, dc, 0, 0, buttonLeftGap_, H, r.left, y);
        const int middle = W - buttonLeftGap_ - buttonRightGap_;
        if (middle > 0) { // a picture of caps only has nothing to tile
            const int n = r.Width() / middle;
            const int width = std::min(W - buttonRightGap_, r.Width() - buttonLeftGap_ - buttonRightGap_);
            for (int k = 0; k <= n; ++k)
                DrawImagePart(pict, dc, buttonLeftGap_, 0, width, r.Height(), r.left + buttonLeftGap_ + k * middle, y);
        }
        DrawImagePart(pict, dc, W - buttonRightGap_, 0, buttonRightGap_, r.Height(), r.right - buttonRightGap_, y);
        return text;
    }
    // With no picture at all, a left-bullet list without an animation draws the character "l" in
    // Wingdings as its bullet.
    if (buttonStyle_ == TButtonStyle::bsLeftBullet && list_ && animation_.empty()) {
        ui::FontSpec bullet;
        bullet.name = "Wingdings";
        // A negative height asks for character height in logical units: 8 points at 96 dpi gives
        // -MulDiv(8, 96, 72) = -11.
        bullet.height = -MulDiv(8, ::GetDeviceCaps(canvas.Handle(), LOGPIXELSY), 72);
        bullet.color = kBulletColour;
        const ui::FontSpec saved = canvas.Font();
        canvas.SetFont(bullet);
        canvas.SetClearBrush();
        canvas.DrawText("l", {r.left, r.top, r.left + buttonLeftGap_ + canvas.TextWidth("l"), r.bottom},
                        DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        canvas.SetFont(saved);
        text.left += buttonLeftGap_;
    }
    return text;
}

void TLinkList::DrawLinkText(ui::Canvas& canvas, const TRect& face, const TRect& r, const LinkBox& box, int index)
{
    const bool hot = index >= 0 && index == hot_;
    ui::FontSpec font = Font();
    font.underline = hot;
    TRect caption = r;
    // With scpLeft, the shortcut is drawn first in the shortcut colour, and the caption starts
    // where it ends.
    if (!box.shortCut.empty() && shortCutPos_ == TShortCutPos::scpLeft) {
        font.color = showtCutColor_;
        canvas.SetFont(font);
        const TRect sc{r.left + 2, r.top, r.left + 2 + canvas.TextWidth(box.shortCut), r.bottom};
        canvas.DrawText(box.shortCut, sc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        caption.left = sc.right;
    }
    // The hot link is underlined and drawn in kHotCaption; other links are black.
    font.color = hot ? kHotCaption : clBlack;
    canvas.SetFont(font);
    canvas.DrawText(box.text, caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The focus decoration is drawn only for the focused link, and only while the window has
    // focus.
    if (index < 0 || index != focused_ || !Focused())
        return;
    if (!list_ && !IsLowColorDisplay()) {
        const int saved = ::SaveDC(canvas.Handle());
        // Clipping to the ring between 1 and 3 pixels inside the face keeps the gradient to a
        // 2-pixel glow border. SaveDC and RestoreDC undo the clip afterwards.
        const TRect outer = Inflate(face, -1, -1), inner = Inflate(face, -3, -3);
        ::IntersectClipRect(canvas.Handle(), outer.left, outer.top, outer.right, outer.bottom);
        ::ExcludeClipRect(canvas.Handle(), inner.left, inner.top, inner.right, inner.bottom);
        FillGradient(canvas, LightenColor(kGlowTop, 30), DarkenColor(kGlowBottom, 10), face, GradientDir::Vertical);
        ::RestoreDC(canvas.Handle(), saved);
    }
    canvas.SetBrushColor(clBlack);
    canvas.DrawFocusRect(Inflate(face, -1, -2));
}

// ---- input

int TLinkList::LinkAt(int x, int y) const
{
    // Uses boxes_ from the last layout, with the same tests as HitTestLinks.
    for (int i = 0; i < links_.Count() && i < int(boxes_.size()); ++i) {
        const LinkBox& b = boxes_[size_t(i)];
        if (b.placed && links_[i].Visible() && !b.separator && !b.text.empty() && b.rect.Contains(x, y))
            return i;
    }
    return -1;
}

int TLinkList::NextVisible(int from, int step) const
{
    // The start index itself is skipped, so NextVisible(-1, 1) finds the first visible link and
    // NextVisible(Count(), -1) the last. It returns -1 when there is none, and it never wraps.
    for (int i = from + step; i >= 0 && i < links_.Count(); i += step)
        if (links_[i].Visible())
            return i;
    return -1;
}

void TLinkList::InvalidateLink(int index)
{
    if (index >= 0 && index < links_.Count()) {
        const TRect& r = links_[index].Rect();
        // Only the part between the left and right gaps is invalidated.
        InvalidateRect({r.left + buttonLeftGap_, r.top, r.right - buttonRightGap_, r.bottom});
    }
}

void TLinkList::SetFocusedLink(int index)
{
    // Both the old and the new focused link are repainted; index -1 repaints nothing.
    if (index == focused_)
        return;
    InvalidateLink(focused_);
    focused_ = index;
    InvalidateLink(focused_);
}

void TLinkList::Activate(int index)
{
    if (index >= 0 && index < links_.Count())
        links_[index].Click();
}

void TLinkList::ActivateLinkAt(int x, int y) { Activate(LinkAt(x, y)); }

HCURSOR TLinkList::CursorAt(int x, int y) { return ::LoadCursor(nullptr, LinkAt(x, y) >= 0 ? IDC_HAND : IDC_ARROW); }

void TLinkList::MouseDown(ui::TMouseButton button, int x, int y)
{
    // On a collapsed bar, any click toggles the drop-down instead of choosing a link.
    if (Collapsed()) {
        if (dropped_)
            CloseUp();
        else
            OpenDropDown();
        return;
    }
    if (dropDownOwner_) {
        // In a drop-down, the link is found before CloseUp hides the window, then clicked.
        const int index = LinkAt(x, y);
        CloseUp();
        Activate(index);
        return;
    }
    // focusByMouse_ stops FocusIn from picking the first link, so the clicked link gets the focus
    // instead.
    focusByMouse_ = true;
    SetFocus();
    focusByMouse_ = false;
    const int index = LinkAt(x, y);
    if (index >= 0)
        SetFocusedLink(index);
}

void TLinkList::MouseUp(ui::TMouseButton button, int x, int y)
{
    // Stored so that Click can find the link under the release point.
    lastUp_ = {x, y};
    if (MouseCaptured())
        ::ReleaseCapture();
}

void TLinkList::Click()
{
    CustomControl::Click();
    const int index = LinkAt(lastUp_.x, lastUp_.y);
    // A link runs only when the release lands on the link the press focused. Pressing on one link
    // and releasing on another does nothing.
    if (index >= 0 && index == focused_)
        Activate(index);
}

void TLinkList::MouseMove(int x, int y)
{
    const int index = LinkAt(x, y);
    if (index == hot_)
        return;
    InvalidateLink(hot_);
    hot_ = index;
    InvalidateLink(hot_);
    // A 50 ms timer, started once per hover, checks whether the cursor is still over the hot link.
    if (!timerRunning_) {
        StartTimer(kHotTimer, 50);
        timerRunning_ = true;
    }
}

void TLinkList::MouseLeave() { MouseMove(-1, -1); }

void TLinkList::OnTimer(UINT_PTR id)
{
    if (id != kHotTimer)
        return;
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(Handle(), &p);
    // While the cursor stays over the hot link the timer keeps running; otherwise it stops and the
    // hot link is cleared.
    if (hot_ >= 0 && links_[hot_].Rect().Contains(p.x, p.y))
        return;
    StopTimer(kHotTimer);
    timerRunning_ = false;
    if (hot_ >= 0)
        MouseMove(-1, -1);
}

// With at least one link, the control takes arrows, Tab and characters from dialog navigation;
// with none, it takes nothing.
UINT TLinkList::DialogCode() { return links_.Count() > 0 ? DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS : 0; }

void TLinkList::KeyDown(WORD& key)
{
    if (Collapsed()) {
        CloseUp();
        return;
    }
    // GetKeyState is negative while the key is down.
    const bool shift = ::GetKeyState(VK_SHIFT) < 0;
    switch (key) {
    case VK_TAB: {
        // Tab moves through the visible links. Past either end it moves to the next or previous
        // tab item of the top-level window, and key 0 swallows the Tab in both cases.
        const int next = NextVisible(focused_, shift ? -1 : 1);
        if (next >= 0) {
            SetFocusedLink(next);
        } else if (HWND other = ::GetNextDlgTabItem(::GetAncestor(Handle(), GA_ROOT), Handle(), shift)) {
            ::SetFocus(other);
        }
        key = 0;
        break;
    }
    case VK_RETURN:
        // Enter is swallowed only when a link has focus; otherwise it is left for the default
        // handling.
        if (focused_ >= 0) {
            key = 0;
            Activate(focused_);
        }
        break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        // Left and Up step back, Right and Down step forward, stopping at the ends.
        const int next = NextVisible(focused_, key == VK_LEFT || key == VK_UP ? -1 : 1);
        if (next >= 0)
            SetFocusedLink(next);
        key = 0;
        break;
    }
    default: break;
    }
}

void TLinkList::FocusIn()
{
    // Focus gained without a mouse click picks the first visible link, or the last one while Shift
    // is held.
    if (!focusByMouse_ && focused_ < 0)
        SetFocusedLink(::GetKeyState(VK_SHIFT) < 0 ? NextVisible(links_.Count(), -1) : NextVisible(-1, 1));
    InvalidateLink(focused_);
}

void TLinkList::FocusOut(HWND newFocus)
{
    const HWND dropDown = dropDown_ ? dropDown_->Handle() : nullptr;
    // Focus moving to this window or to its drop-down keeps the focused link and the open list;
    // anywhere else clears both.
    if (newFocus != Handle() && (!newFocus || newFocus != dropDown)) {
        SetFocusedLink(-1);
        if (dropped_)
            CloseUp();
    }
    if (OnLostFocus)
        OnLostFocus();
}

void TLinkList::CaptureLost(HWND newCapture)
{
    // Losing capture to any window other than this bar or its drop-down closes the open list.
    if (dropped_ && newCapture && newCapture != Handle() && (!dropDown_ || newCapture != dropDown_->Handle()))
        CloseUp();
}

bool TLinkList::DialogChar(char ch)
{
    if (!Enabled() || !CanFocus())
        return false;
    for (int i = 0; i < links_.Count(); ++i)
        if (links_[i].IsAccelerator(ch)) {
            SetFocus();
            SetFocusedLink(i);
            Activate(i);
            break;
        }
    return true; // every Alt+character stops here, matched or not
}

void TLinkList::OpenDropDown()
{
    SetFocus();
    // The drop-down is created once and refilled from this bar's links each time it opens.
    if (!dropDown_)
        dropDown_.reset(new TLinkList(nullptr, this));
    TLinkList& d = *dropDown_;
    d.links_.Clear();
    for (int i = 0; i < links_.Count(); ++i)
        d.links_.Add().Assign(links_[i]);
    d.autoSize_ = autoSize_;
    // It matches the bar's width, and its height comes from its own Resize, because a drop-down
    // always fits its content.
    d.SetBounds(0, 0, Width(), d.Height());
    d.Resize();
    // The drop-down's bottom edge meets the bar's top; it is shown topmost without taking
    // activation.
    POINT topLeft{0, 0};
    ::ClientToScreen(Handle(), &topLeft);
    ::SetWindowPos(d.Handle(), HWND_TOPMOST, topLeft.x, topLeft.y - d.Height(), d.Width(), d.Height(),
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    d.visible_ = true;
    // Capture routes mouse input to the bar while the list is open, and CaptureLost closes it when
    // another window takes capture.
    SetCapture();
    dropped_ = true;
}

void TLinkList::CloseUp()
{
    // A drop-down hides itself and clears its owner's flag, while a bar closes its open drop-down
    // through that drop-down's CloseUp.
    if (dropDownOwner_) {
        ::ShowWindow(Handle(), SW_HIDE);
        visible_ = false;
        dropDownOwner_->dropped_ = false;
    } else if (dropDown_ && dropped_) {
        dropDown_->CloseUp();
    }
    dropped_ = false;
}

std::unique_ptr<TdmImage> TLinkList::HiddenImage()
{
    auto image = std::make_unique<TdmImage>(this);
    image->SetVisible(false); // only lends its image; never painted on its own
    return image;
}

void TLinkList::SetButtonPict(const std::string& fileName)
{
    buttonPict_ = fileName;
    pictureLoaded_ = false;
    if (fileName.empty()) {
        Resize();
        Invalidate();
        return;
    }
    if (!picture_) {
        picture_ = HiddenImage();
        picture_->SetTransparent(true);
        picture_->SetAutoSize(true);
        // Once loaded, the picture's height becomes the link height. The posted message then
        // defers the text-height check and the resize to the window's own message handling.
        picture_->OnLoaded = [this] {
            pictureLoaded_ = true;
            linksHeight_ = picture_->Image()->Height();
            ::PostMessageA(Handle(), CM_PICTURELOADED, 0, 0);
        };
    }
    picture_->SetFileName(fileName);
}

void TLinkList::SetAnimation(const std::string& fileName)
{
    animation_ = fileName;
    if (!animationImage_) {
        animationImage_ = HiddenImage();
        animationImage_->OnLoaded = [this] { AnimationLoaded(); };
    }
    animationImage_->SetFileName(fileName);
}

void TLinkList::AnimationLoaded()
{
    // The animation's height and width become the link height and left gap. Each link gets its own
    // stretched copy of the animation, placed at its box's top-left.
    IImage* image = animationImage_->Image();
    linksHeight_ = image->Height();
    buttonLeftGap_ = image->Width();
    for (int i = 0; i < links_.Count(); ++i) {
        TLink& link = links_[i];
        if (!link.animation_)
            link.animation_ = std::make_unique<TdmImage>(this);
        link.animation_->SetStretch(true);
        link.animation_->Assign(*animationImage_);
        link.animation_->SetBounds(link.Rect().left, link.Rect().top, image->Width(), image->Height());
    }
    Resize();
    Invalidate();
}

LRESULT TLinkList::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case CM_ACTIVATELINKAT: ActivateLinkAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case CM_PICTURELOADED:
        // The link height is at least the text height plus 3, so a short picture cannot clip the
        // captions.
        WithScreenCanvas([&](ITextMeasure& font) { linksHeight_ = std::max(linksHeight_, font.TextHeight("Ag") + 3); });
        Resize();
        return 0;
    case WM_ACTIVATEAPP:
        // An open drop-down closes when the application loses activation, which is when wParam is
        // zero.
        if (!wParam && dropped_)
            CloseUp();
        break;
    // The hover timer is stopped before the window goes.
    case WM_DESTROY: StopTimer(kHotTimer); break;
    default: break;
    }
    return CustomControl::WndProc(msg, wParam, lParam);
}

} // namespace ctl
