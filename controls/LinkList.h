// TLinkList: a row (or a vertical list) of clickable links, each with a caption and a shortcut
// whose text is drawn beside it. Bars on screens narrower than 640 pixels collapse into one
// entry that opens the links in a drop-down.
#pragma once

#include "controls/LinkLayout.h"
#include "controls/dmMedia.h"
#include "controls/window/uiForm.h"

#include <memory>
#include <string>
#include <vector>

namespace ctl {

class TLinkList;

class TLink {
public:
    explicit TLink(TLinkList* owner);
    ~TLink();
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    std::string Destiny, LinkID; // kept for the caller
    const std::string& SContext() const { return context_; }
    void SetSContext(const std::string& context);
    ui::TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(ui::TShortCut shortCut);
    // An owned bitmap drawn left of the caption; none by default.
    HBITMAP Image() const { return image_; }
    void SetImage(HBITMAP image);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    const ui::TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(ui::TNotifyEvent onClick);

    std::string DisplayText() const;
    void Measure();
    int MeasuredWidth() const { return width_; }
    const TRect& Rect() const { return rect_; }
    void Click();
    bool IsAccelerator(char ch) const;
    void Assign(const TLink& other);
    // The link's share of the list's animation, once that has loaded.
    TdmImage* AnimationImage() const { return animation_.get(); }

private:
    friend class TLinkList;
    void Changed();
    void UpdateAction();

    TLinkList* owner_;
    std::string caption_, context_;
    ui::TShortCut shortCut_ = 0;
    HBITMAP image_ = nullptr;
    bool visible_ = true;
    ui::TNotifyEvent onClick_;
    TRect rect_;
    int width_ = 0;
    ui::Action* action_ = nullptr;
    std::unique_ptr<TdmImage> animation_;
};

class TLinks {
public:
    explicit TLinks(TLinkList* owner) : owner_(owner) {}
    TLink& Add();
    void Delete(int index);
    void Clear();
    int Count() const { return int(items_.size()); }
    TLink& operator[](int index) const { return *items_.at(size_t(index)); }
    TLinkList* Owner() const { return owner_; }

private:
    TLinkList* owner_;
    std::vector<std::unique_ptr<TLink>> items_;
};

enum class TShortCutPos { scpLeft, scpRight };
enum class TButtonStyle { bsButton, bsLeftBullet };

// Activates the link at a client point given in the second parameter (x low word, y high word).
constexpr UINT CM_ACTIVATELINKAT = 0x062C;
// Raises the link height to the text after the button picture has loaded.
constexpr UINT CM_PICTURELOADED = 0x062B;

class TLinkList : public ui::CustomControl {
public:
    explicit TLinkList(ui::WinControl* parent);
    ~TLinkList() override;

    TLinks& Links() { return links_; }
    int LinksHeight() const { return linksHeight_; }
    void SetLinksHeight(int v) { SetAndRefresh(linksHeight_, v); }
    int LinksSpacing() const { return linksSpacing_; }
    void SetLinksSpacing(int v) { SetAndRefresh(linksSpacing_, v); }
    int LinksMargin() const { return linksMargin_; }
    void SetLinksMargin(int v) { SetAndRefresh(linksMargin_, v); }
    int Margin() const { return margin_; }
    void SetMargin(int v) { SetAndRefresh(margin_, v); }
    bool Separators() const { return separators_; }
    void SetSeparators(bool v) { SetAndRefresh(separators_, v); }
    bool List() const { return list_; }
    void SetList(bool v) { SetAndRefresh(list_, v); }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { SetAndRefresh(autoSize_, v); }
    TShortCutPos ShortCutPos() const { return shortCutPos_; }
    void SetShortCutPos(TShortCutPos v);
    TColor ShowtCutColor() const { return showtCutColor_; }
    void SetShowtCutColor(TColor v) { SetAndRefresh(showtCutColor_, v); }
    TButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(TButtonStyle v) { SetAndRefresh(buttonStyle_, v); }
    int ButtonLeftGap() const { return buttonLeftGap_; }
    void SetButtonLeftGap(int v) { SetAndRefresh(buttonLeftGap_, v); }
    int ButtonRightGap() const { return buttonRightGap_; }
    void SetButtonRightGap(int v) { SetAndRefresh(buttonRightGap_, v); }
    const std::string& ButtonPict() const { return buttonPict_; }
    void SetButtonPict(const std::string& fileName);
    bool PictureLoaded() const { return pictureLoaded_; }
    const std::string& Animation() const { return animation_; }
    void SetAnimation(const std::string& fileName);
    ui::TNotifyEvent OnLostFocus;

    bool TestMode() const { return testMode_; }
    bool Collapsed() const;
    bool DroppedDown() const { return dropped_; }
    TLinkList* DropDown() const { return dropDown_.get(); }
    int FocusedLink() const { return focused_; }
    int HotLink() const { return hot_; }
    HPALETTE GetPalette() const;

    // Lays the links out again and fits the height when aligned or auto-sized.
    void Resize();
    void ActivateLinkAt(int x, int y);
    void CloseUp();

    bool DialogChar(char ch) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    TLinkList(ui::WinControl* parent, TLinkList* dropDownOwner);
    void Paint(ui::Canvas& canvas) override;
    void PaintBackground(ui::Canvas& canvas) override;
    void MouseDown(ui::TMouseButton button, int x, int y) override;
    void MouseUp(ui::TMouseButton button, int x, int y) override;
    void MouseMove(int x, int y) override;
    void MouseLeave() override;
    void Click() override;
    HCURSOR CursorAt(int x, int y) override;
    UINT DialogCode() override;
    void KeyDown(WORD& key) override;
    void FocusIn() override;
    void FocusOut(HWND newFocus) override;
    void CaptureLost(HWND newCapture) override;
    void OnTimer(UINT_PTR id) override;
    void OnResize() override { Resize(); }
    void AlignChanged() override { Resize(); }

private:
    friend class TLink;
    friend class TLinks;
    template <typename T> void SetAndRefresh(T& field, T value)
    {
        field = value;
        Invalidate();
        Resize();
    }
    void LinksChanged();
    bool SingleLinkBar() const;
    LinkLayoutResult Layout(ITextMeasure& font);
    std::vector<LayoutLink> LayoutInput() const;
    int LinkAt(int x, int y) const;
    int NextVisible(int from, int step) const;
    void SetFocusedLink(int index);
    void InvalidateLink(int index);
    void Activate(int index);
    void OpenDropDown();
    void DrawSeparator(ui::Canvas& canvas, const TRect& r);
    void DrawLinkFace(ui::Canvas& canvas, const TRect& r, const LinkBox& box, int index);
    TRect DrawButtonPicture(ui::Canvas& canvas, const TRect& r, int index);
    void DrawLinkText(ui::Canvas& canvas, const TRect& face, const TRect& r, const LinkBox& box, int index);
    template <typename Fn> void WithScreenCanvas(Fn fn);
    std::unique_ptr<TdmImage> HiddenImage();
    void AnimationLoaded();

    TLinks links_{this};
    int linksHeight_ = 20, linksSpacing_ = 4, linksMargin_ = 0, margin_ = 0;
    bool separators_ = true, list_ = false, autoSize_ = false;
    TShortCutPos shortCutPos_ = TShortCutPos::scpLeft;
    TColor showtCutColor_ = 0;
    TButtonStyle buttonStyle_ = TButtonStyle::bsButton;
    int buttonLeftGap_ = 0, buttonRightGap_ = 0;
    std::string buttonPict_;
    std::unique_ptr<TdmImage> picture_;
    bool pictureLoaded_ = false;
    std::string animation_;
    std::unique_ptr<TdmImage> animationImage_;

    bool testMode_ = false;
    std::unique_ptr<ui::ActionList> actions_;
    ui::Form* form_ = nullptr;
    int focused_ = -1, hot_ = -1;
    std::vector<LinkBox> boxes_;
    std::unique_ptr<TLinkList> dropDown_;
    TLinkList* dropDownOwner_ = nullptr;
    bool dropped_ = false, focusByMouse_ = false, timerRunning_ = false, destroying_ = false;
    int lastWidth_ = -1;
    POINT lastUp_{-1, -1};
};

} // namespace ctl
