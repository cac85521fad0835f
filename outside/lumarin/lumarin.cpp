// The image manager: loads BMP files through the notifier's fetch and draws them. Loading is
// synchronous: the notifier hears "loaded" or "failed" before Load returns. Files named
// "*.window.bmp" are shown in a window of their own, as the real manager does with moving
// pictures; everything else is drawn into the caller's device context.
#include "controls/ImageManagerIntf_win.h"
#include "holm/server/common/runtime/orvComObject_win.h"

#include <string>

#include <cctype>

using namespace ctl;

namespace {

// Each object answers only to the single interface id that its Own returns.
template <typename Interface> class RefCounted : public orv::TComObject<Interface> {
protected:
    bool Implements(REFIID iid) const override { return iid == Own(); }
    virtual const GUID& Own() const = 0;
};

constexpr GUID IID_LoaderItem = {0x8181811D, 0x2341, 0x7777, {0xD5, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// Carries text through the notifier's Fetch. The fetched file's path comes back in it, and on a
// failure it holds the text handed to Failed.
class LoaderItem : public RefCounted<ILoaderItem> {
public:
    void ORV_REGISTER Reserved3() override {}
    void ORV_REGISTER Reserved4() override {}
    void ORV_REGISTER SetText(const char* text) override { text_ = text ? text : ""; }
    // Empty text reads as a null pointer, not as an empty string; Count is then 0.
    const char* ORV_REGISTER Bytes() override { return text_.empty() ? nullptr : text_.data(); }
    void ORV_REGISTER Reserved7() override {}
    int ORV_REGISTER Count() override { return int(text_.size()); }
    const std::string& Text() const { return text_; }

protected:
    const GUID& Own() const override { return IID_LoaderItem; }

private:
    std::string text_;
};

class Image;
// Declared ahead because Image::Show opens a window, while DisplayProc, which is defined after
// Image, needs the complete type.
HWND CreateDisplay(Image* image, HWND parent, int left, int top, int width, int height);

class Image : public RefCounted<IImage> {
public:
    Image(HBITMAP bitmap, bool windowed) : bitmap_(bitmap), windowed_(windowed)
    {
        // Zero-initialised, so if GetObjectA fails the width and height stay 0.
        BITMAP bm{};
        ::GetObjectA(bitmap_, sizeof bm, &bm);
        width_ = bm.bmWidth;
        height_ = bm.bmHeight;
    }
    // The image owns its bitmap, and the bitmap is deleted together with it.
    ~Image() override { ::DeleteObject(bitmap_); }

    void ORV_REGISTER Draw(HDC dc, int x, int y) override { Blit(dc, x, y, width_, height_, 0, 0, width_, height_); }
    void ORV_REGISTER Reserved4() override {}
    // Stretches the whole bitmap into the rectangle at (x, y). Note the parameter order: x,
    // height, width, y.
    void ORV_REGISTER StretchDraw(HDC dc, int x, int height, int width, int y) override
    {
        Blit(dc, x, y, width, height, 0, 0, width_, height_);
    }
    // Copies an unscaled part of width by height from (sourceX, sourceY) to (destX, destY), with
    // the parameters in the order declared.
    void ORV_REGISTER DrawPart(HDC dc, int sourceX, int destY, int destX, int height, int width, int sourceY) override
    {
        Blit(dc, destX, destY, width, height, sourceX, sourceY, width, height);
    }
    // A non-windowed image returns null, and the caller then draws it into its own device context.
    // A previous window that is still alive is moved and reused. Otherwise a new child window is
    // created, and that window holds its own reference to this image.
    HWND ORV_REGISTER Show(HWND previous, HWND parent, int height, int width, int top, int left) override
    {
        if (!windowed_)
            return nullptr;
        if (previous && ::IsWindow(previous)) {
            ::MoveWindow(previous, left, top, width, height, TRUE);
            return previous;
        }
        return CreateDisplay(this, parent, left, top, width, height);
    }
    void ORV_REGISTER Hide(HWND display) override
    {
        // Only a window that still exists is destroyed. Its WM_NCDESTROY releases the image
        // reference.
        if (display && ::IsWindow(display))
            ::DestroyWindow(display);
    }
    void ORV_REGISTER Reposition(HWND display) override
    {
        // Only invalidates the window; the picture is redrawn in the next WM_PAINT.
        if (display)
            ::InvalidateRect(display, nullptr, FALSE);
    }
    bool ORV_REGISTER Windowed() override { return windowed_; }
    int ORV_REGISTER Width() override { return width_; }
    int ORV_REGISTER Height() override { return height_; }
    void ORV_REGISTER Reserved13() override {}
    void ORV_REGISTER SetTransparent(bool transparent) override { transparent_ = transparent; }
    void ORV_REGISTER Reserved15() override {}
    void ORV_REGISTER SetKeepSize(bool keepSize) override { keepSize_ = keepSize; }

protected:
    const GUID& Own() const override { return IID_IImage; }

private:
    // Transparent images leave out the colour of their bottom-left pixel.
    void Blit(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh)
    {
        // A memory DC compatible with the target holds the bitmap as the source. The old object is
        // selected back before the DC is deleted, so the bitmap is not left selected in it.
        HDC mem = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(mem, bitmap_);
        if (transparent_) {
            ::GdiTransparentBlt(dc, x, y, w, h, mem, sx, sy, sw, sh, ::GetPixel(mem, 0, height_ - 1));
        } else {
            ::SetStretchBltMode(dc, COLORONCOLOR);
            ::StretchBlt(dc, x, y, w, h, mem, sx, sy, sw, sh, SRCCOPY);
        }
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
    }

    HBITMAP bitmap_;
    bool windowed_;
    int width_ = 0, height_ = 0;
    bool transparent_ = false, keepSize_ = true;
};

// A display window holds a reference to its image until it goes.
LRESULT CALLBACK DisplayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The user data is 0 until WM_NCCREATE stores it, so image is null for any earlier message.
    auto* image = reinterpret_cast<Image*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE:
        // The pointer arrives as the create parameter from CreateDisplay. This AddRef pairs with
        // the Release on WM_NCDESTROY, which keeps the image alive as long as the window exists.
        image = static_cast<Image*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        image->AddRef();
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(image));
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        if (image)
            StretchDrawImage(image, dc, 0, 0, rc.right, rc.bottom);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        if (image)
            image->Release();
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        break;
    default: break;
    }
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND CreateDisplay(Image* image, HWND parent, int left, int top, int width, int height)
{
    HMODULE self = nullptr;
    ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(&DisplayProc), &self);
    // The static initialiser registers the window class once per process, on the first call.
    static const bool registered = [self] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DisplayProc;
        wc.hInstance = self;
        wc.lpszClassName = "LumarinDisplay";
        return ::RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    // image is passed as lpCreateParams, which DisplayProc picks up in WM_NCCREATE.
    return ::CreateWindowExA(0, "LumarinDisplay", "", WS_CHILD | WS_VISIBLE, left, top, width, height, parent, nullptr,
                             self, image);
}

// Case-insensitive suffix test, but only text is folded, so tail must already be lower case. For
// example, "pic.WINDOW.BMP" matches ".window.bmp".
bool EndsWith(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

class ImageManager : public RefCounted<IImageManager> {
public:
    void ORV_REGISTER Reserved3() override {}
    void ORV_REGISTER Reserved4() override {}
    void ORV_REGISTER Load(const char* server, const char* path, ILoadNotifier* notifier) override
    {
        // With no notifier nothing happens. Otherwise the notifier hears exactly one of Loaded or
        // Failed before Load returns.
        if (!notifier)
            return;
        // Held across the callbacks, so a callback that drops the caller's reference cannot free
        // the notifier in the middle of the call.
        notifier->AddRef();
        auto* item = new LoaderItem;
        bool ok = false;
        // Fetch reports success in ok and leaves the local file path in item.
        notifier->Fetch(server, path, item, &ok);
        HBITMAP bitmap = nullptr;
        if (ok) {
            bitmap = static_cast<HBITMAP>(
                ::LoadImageA(nullptr, item->Text().c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
            if (!bitmap)
                item->SetText(("Imagem inválida: " + item->Text()).c_str());
        }
        if (bitmap) {
            // The path alone picks the mode: "a/b.Window.bmp" gets a window of its own, while
            // "a/b.bmp" is drawn in place.
            auto* image = new Image(bitmap, EndsWith(item->Text(), ".window.bmp"));
            notifier->Loaded(image);
            // Drops the reference taken at creation; the image lives on only if Loaded kept a
            // reference.
            image->Release();
        } else {
            if (!ok)
                item->SetText(nullptr);
            notifier->Failed(item, nullptr);
        }
        item->Release();
        notifier->Release();
    }

protected:
    const GUID& Own() const override { return IID_IImageManager; }
};

} // namespace

// Exported factory that creates only CLSID_ImageManager. The manager's creation reference is
// dropped after QueryInterface, so the reference the caller gets back is what keeps the object
// alive.
extern "C" __declspec(dllexport) HRESULT WINAPI CreateObject(GUID clsid, GUID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_ImageManager)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* manager = new ImageManager;
    const HRESULT result = manager->QueryInterface(iid, object);
    manager->Release();
    return result;
}
