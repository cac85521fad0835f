/*
 * Shows images that a shared image manager loads in the background, and draws a placeholder with a
 * loading or error bitmap until one arrives. One state object per process holds that manager, the
 * list of live TdmImage controls, a window-property name and the two status bitmaps. The first
 * control creates the manager through a replaceable creator, and the last one destroyed releases
 * it. Each Load hands the manager a fresh TNotifier, whose callbacks reach the owning control only
 * until it is detached. Windowed images are shown on the parent window, whose window procedure is
 * swapped for ParentProc so that scrolling and destruction reach the images.
 */
#include "controls/dmMedia.h"

#include "controls/ControlsTexts.h"
#include "controls/window/uiApplication_win.h"
#include "holm/server/common/runtime/orvComObject_win.h"
#include "holm/server/common/runtime/orvSysUtils.h"
#include "middleware_client/ObjectLoader.h"
#include "middleware_client/orvFiles.h"

#include <algorithm>
#include <vector>

namespace ctl {

namespace {

// The class library's failed interface cast.
class EIntfCastError : public orv::Exception {
public:
    using orv::Exception::Exception;
};

// The object loader makes the manager; it shows its own message when it is missing.
IImageManager* CreateThroughObjectLoader()
{
    // If the loader leaves object unset, this returns null, and the TdmImage constructor then
    // throws ImageManagerMissing.
    void* object = nullptr;
    orv::CreateObjectFromFile("lumarin", orv::AsGuid(CLSID_ImageManager), orv::AsGuid(IID_IImageManager), &object);
    return static_cast<IImageManager*>(object);
}

// The default fetcher copies path from the named server into the file localName.
void DownloadFromServer(const std::string& server, const std::string& path, const std::string& localName)
{
    orv::TorvFiles files;
    files.server = server;
    files.ReadFile(path, localName);
}

// Only one instance exists, reached through State(); the two function fields are replaced only
// through the setters below.
struct UnitState {
    ImageManagerCreator createManager = CreateThroughObjectLoader;
    ServerFileFetcher fetchServerFile = DownloadFromServer;
    IImageManager* manager = nullptr;
    // Every live TdmImage; it decides when the manager is created and released, and which controls
    // ParentProc visits.
    std::vector<TdmImage*> controls;
    std::string propName;
    // Loaded from the executable's resources; a missing resource leaves null, which
    // DrawStatusBitmap skips.
    HBITMAP loading = nullptr, loadError = nullptr;
    UnitState()
    {
        HINSTANCE self = ::GetModuleHandleA(nullptr);
        loading = static_cast<HBITMAP>(::LoadImageA(self, "DMIMAGE_LOADING", IMAGE_BITMAP, 0, 0, 0));
        loadError = static_cast<HBITMAP>(::LoadImageA(self, "DMIMAGE_LOADERROR", IMAGE_BITMAP, 0, 0, 0));
    }
    ~UnitState()
    {
        // Runs at static destruction and frees both bitmaps.
        for (HBITMAP b : {loading, loadError})
            if (b)
                ::DeleteObject(b);
    }
};

UnitState& State()
{
    // As a function-local static it is built on first use, so setters and constructors called
    // during other static initialisation still find it ready.
    static UnitState state;
    return state;
}

// The status bitmaps load with the program.
[[maybe_unused]] const bool bitmapsLoaded = (State(), true);

// Transparent: the bitmap's bottom-left pixel marks what stays uncovered.
void DrawStatusBitmap(HDC dc, HBITMAP bitmap, int x, int y)
{
    if (!bitmap)
        return;
    BITMAP bm{};
    ::GetObjectA(bitmap, sizeof bm, &bm);
    // The previous object is put back before DeleteDC, so the bitmap is never deleted while still
    // selected.
    HDC mem = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    const COLORREF key = ::GetPixel(mem, 0, bm.bmHeight - 1);
    ::GdiTransparentBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, bm.bmWidth, bm.bmHeight, key);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
}

// Every exception goes to the application's handler; anything not derived from std::exception is
// reported as an orv::Exception with the UnknownException text.
template <typename Fn> void Guarded(Fn fn)
{
    // Called by the image manager: nothing may unwind into it.
    try {
        fn();
    } catch (const std::exception& e) {
        ui::Application::Instance().HandleException(e);
    } catch (...) {
        ui::Application::Instance().HandleException(orv::Exception(texts::UnknownException));
    }
}

// A null C string becomes an empty string, so later empty() checks cover both cases.
std::string Text(const char* p) { return p ? p : ""; }

} // namespace

void SetImageManagerCreator(ImageManagerCreator creator)
{
    // An empty creator restores the default. A new creator only takes effect the next time a
    // manager is created, which happens once no control is alive.
    State().createManager = creator ? std::move(creator) : ImageManagerCreator(CreateThroughObjectLoader);
}
void SetServerFileFetcher(ServerFileFetcher fetcher)
{
    State().fetchServerFile = fetcher ? std::move(fetcher) : ServerFileFetcher(DownloadFromServer);
}

// ---- TNotifier

class TNotifier final : public orv::TComObject<ILoadNotifier> {
public:
    // The owner is not counted; COM references decide the notifier's lifetime, and Detach cuts the
    // link when the image lets go.
    explicit TNotifier(TdmImage* owner) : owner_(owner) {}
    ~TNotifier() override
    {
        if (ref_)
            ref_->Release();
    }
    void Detach() { owner_ = nullptr; }

    void ORV_REGISTER Progress(int) override {}
    void ORV_REGISTER Loaded(IUnknown* loaded) override
    {
        // ImageLoaded may throw EIntfCastError; Guarded reports it instead of letting it reach the
        // manager.
        Guarded([&] {
            if (owner_)
                owner_->ImageLoaded(loaded);
        });
    }
    void ORV_REGISTER Failed(ILoaderItem* item, IUnknown* other) override
    {
        Guarded([&] {
            if (!owner_)
                return;
            // A message saved by a failed Fetch is written onto the item before the owner reads
            // the item's bytes for its error text.
            if (item && !fetchMessage_.empty())
                item->SetText(fetchMessage_.c_str());
            owner_->ImageFailed(item, other);
        });
    }
    IUnknown* ORV_REGISTER GetRef() override { return ref_; }
    // AddRef comes before Release, so setting the same pointer again never drops its count to zero
    // in between.
    void ORV_REGISTER SetRef(IUnknown* ref) override
    {
        if (ref)
            ref->AddRef();
        if (ref_)
            ref_->Release();
        ref_ = ref;
    }
    void ORV_REGISTER TakeRef(IUnknown*) override {}
    // Every query is answered true.
    void ORV_REGISTER Query(bool* result, int, int, int) override
    {
        if (result)
            *result = true;
    }
    // With no server the path must name an existing local file; otherwise the file is downloaded
    // into the temp directory under the name FetchedImageName gives. ok stays false on any
    // exception.
    void ORV_REGISTER Fetch(const char* server, const char* path, ILoaderItem* item, bool* ok) override
    {
        if (ok)
            *ok = false;
        try {
            const std::string serverName = Text(server), pathName = Text(path);
            if (!serverName.empty()) {
                // If GetTempPathA fails, the buffer stays empty and the name is built from an
                // empty directory.
                char temp[MAX_PATH + 1] = "";
                ::GetTempPathA(sizeof temp, temp);
                const std::string local = FetchedImageName(temp, pathName);
                State().fetchServerFile(serverName, pathName, local);
                item->SetText(local.c_str());
                *ok = true;
            } else if (::GetFileAttributesA(pathName.c_str()) != INVALID_FILE_ATTRIBUTES) {
                item->SetText(pathName.c_str());
                *ok = true;
            }
        } catch (const std::exception& e) {
            // Kept for Failed; an exception of any other type leaves no message.
            fetchMessage_ = e.what();
        } catch (...) {
        }
    }

private:
    // Only these two interface IDs are accepted.
    bool Implements(REFIID iid) const override { return iid == IID_INotifier || iid == IID_ILoadNotifier; }

    TdmImage* owner_;
    IUnknown* ref_ = nullptr;
    std::string fetchMessage_;
};

// ---- TdmImage

const std::string& TdmImage::PropName() { return State().propName; }

// The first control creates the manager and fixes the property name, which carries the module
// handle's value. If creation fails, the throw happens before this control joins the list.
TdmImage::TdmImage(ui::WinControl* parent) : GraphicControl(parent)
{
    UnitState& s = State();
    if (s.controls.empty() && !s.manager) {
        s.manager = s.createManager ? s.createManager() : nullptr;
        if (!s.manager)
            throw orv::Exception(texts::ImageManagerMissing);
        s.propName =
            "DM_IMAGE_ORIGWND_PROP_" + std::to_string(reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(nullptr)));
    }
    // Starts at 105 by 105; the colour comes from the parent, or clBtnFace without one.
    bounds_ = {0, 0, 105, 105};
    color_ = parent ? parent->Color() : clBtnFace;
    s.controls.push_back(this);
}

// Removing this control first lets the emptiness check count only the others. The image is
// released before the manager, so the last control drops its image reference first.
TdmImage::~TdmImage()
{
    UnitState& s = State();
    s.controls.erase(std::remove(s.controls.begin(), s.controls.end(), this), s.controls.end());
    ReleaseImage();
    if (s.controls.empty() && s.manager) {
        s.manager->Release();
        s.manager = nullptr;
    }
}

// HideDisplay needs image_, so it runs before the image is released. Detach comes before Release,
// so a notifier the manager still holds cannot call back into this control.
void TdmImage::ReleaseImage()
{
    HideDisplay();
    if (notifier_) {
        notifier_->Detach();
        notifier_->Release();
        notifier_ = nullptr;
    }
    if (image_) {
        image_->Release();
        image_ = nullptr;
    }
}

void TdmImage::HideDisplay()
{
    // display_ is cleared even when there is no image to hide it with.
    if (display_ && image_)
        image_->Hide(display_);
    display_ = nullptr;
}

void TdmImage::SetFileName(const std::string& fileName)
{
    fileName_ = fileName;
    // An empty name stops any load and clears both flags, so Paint shows the loading bitmap again.
    if (fileName.empty()) {
        ReleaseImage();
        source_ = {};
        loading_ = failed_ = false;
        Invalidate();
        return;
    }
    source_ = SplitImageFileName(fileName);
    Load();
}

// Each call makes a new notifier, so a late callback from an earlier load lands on a detached one.
// With an empty path nothing is requested and the flags stay as they were.
void TdmImage::Load()
{
    HideDisplay();
    if (image_) {
        image_->Release();
        image_ = nullptr;
    }
    if (!source_.path.empty()) {
        errorText_.clear();
        if (notifier_) {
            notifier_->Detach();
            notifier_->Release();
        }
        notifier_ = new TNotifier(this);
        loading_ = true;
        failed_ = false;
        // The manager exists here because the constructor throws without one.
        State().manager->Load(source_.server.c_str(), source_.path.c_str(), notifier_);
    }
    Invalidate();
}

// If the cast fails, the throw leaves loading_ true, so the control keeps showing the loading
// bitmap.
void TdmImage::ImageLoaded(IUnknown* loaded)
{
    void* out = nullptr;
    if (!loaded || FAILED(loaded->QueryInterface(IID_IImage, &out)))
        throw EIntfCastError(texts::InterfaceNotSupported);
    if (image_)
        image_->Release();
    // QueryInterface added the reference that image_ now owns; any earlier image was released just
    // above.
    image_ = static_cast<IImage*>(out);
    loading_ = false;
    ApplyAutoSize();
    Invalidate();
    if (OnLoaded)
        OnLoaded();
}

// The error text is copied using the item's own byte count, so no terminator is needed. With
// failed_ set and loading_ cleared, Paint chooses the error bitmap.
void TdmImage::ImageFailed(ILoaderItem* item, IUnknown*)
{
    loading_ = false;
    failed_ = true;
    errorText_.clear();
    if (item && item->Count() > 0 && item->Bytes())
        errorText_.assign(item->Bytes(), size_t(item->Count()));
    Invalidate();
}

// AddRef before Release keeps the image alive when other is this control itself.
void TdmImage::Assign(const TdmImage& other)
{
    if (other.image_)
        other.image_->AddRef();
    if (image_)
        image_->Release();
    image_ = other.image_;
    display_ = nullptr;
    loading_ = false;
    Invalidate();
}

// The control takes the image's own size, and only when an image is present.
void TdmImage::ApplyAutoSize()
{
    if (autoSize_ && image_)
        SetBounds(Left(), Top(), image_->Width(), image_->Height());
}

void TdmImage::SetTransparent(bool v)
{
    transparent_ = v;
    Invalidate();
}

void TdmImage::SetStretch(bool v)
{
    stretch_ = v;
    Invalidate();
}

void TdmImage::SetAutoSize(bool v)
{
    autoSize_ = v;
    ApplyAutoSize();
}

// A transparent display shown on the parent is hidden so that the next paint shows it again at the
// new bounds.
void TdmImage::BoundsChanged()
{
    if (transparent_ && display_) {
        HideDisplay();
        Invalidate();
    }
}

void TdmImage::Paint(ui::Canvas& canvas)
{
    HDC dc = canvas.Handle();
    RECT clip;
    // An empty clip area means nothing is visible, so painting stops.
    if (::GetClipBox(dc, &clip) == NULLREGION)
        return;
    const int w = Width(), h = Height();
    if (!image_) {
        canvas.FillSolid(ClientRect(), clWindow);
        canvas.SetPenColor(clBtnShadow);
        canvas.MoveTo(0, h);
        canvas.LineTo(0, 0);
        canvas.LineTo(w, 0);
        canvas.SetPenColor(clBtnFace);
        canvas.MoveTo(w - 1, 0);
        canvas.LineTo(w - 1, h - 1);
        canvas.LineTo(0, h - 1);
        // A failure shows the error bitmap even when the manager gave no text for it.
        DrawStatusBitmap(dc, failed_ && !loading_ ? State().loadError : State().loading, 6, 7);
    } else {
        // The background is filled only when the image is opaque and its size differs from the
        // control's, so it cannot cover the whole area.
        if (!transparent_ && (image_->Width() != w || image_->Height() != h))
            canvas.FillSolid(ClientRect(), Color());
        image_->SetTransparent(transparent_);
        image_->SetKeepSize(!stretch_);
        // A windowed image is shown on the parent's window at this control's position, which is
        // why the parent is hooked first.
        if (image_->Windowed()) {
            HookParent();
            display_ = ShowImage(image_, display_, Parent()->Handle(), Left(), Top(), w, h);
        } else if (stretch_) {
            StretchDrawImage(image_, dc, 0, 0, w, h);
        } else {
            image_->Draw(dc, 0, 0);
        }
    }
    if (!errorText_.empty()) {
        canvas.SetFont(Font());
        canvas.SetClearBrush();
        // The text sits 21 pixels to the right of the status bitmap: with a width of 105 the
        // rectangle runs from x 22 to x 125.
        canvas.DrawText(errorText_, {1 + 21, 1, w - 1 + 21, h - 1}, DT_WORDBREAK | DT_NOPREFIX);
    }
}

void TdmImage::HookParent()
{
    HWND parent = Parent() ? Parent()->Handle() : nullptr;
    // Each control hooks a given parent only once.
    if (!parent || parent == hookedParent_)
        return;
    hookedParent_ = parent;
    // The property is set only when absent. If a second control stored ParentProc itself as the
    // previous procedure, ParentProc would call itself on every message.
    if (!::GetPropA(parent, PropName().c_str())) {
        ::SetPropA(parent, PropName().c_str(), reinterpret_cast<HANDLE>(::GetWindowLongPtrA(parent, GWLP_WNDPROC)));
        ::SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TdmImage::ParentProc));
    }
}

LRESULT CALLBACK TdmImage::ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto previous = reinterpret_cast<WNDPROC>(::GetPropA(hwnd, PropName().c_str()));
    const auto onThisWindow = [&](auto fn) {
        // A copy is walked, so controls added or removed inside a callback cannot disturb the
        // loop.
        for (TdmImage* c : std::vector<TdmImage*>(State().controls))
            if (c->hookedParent_ == hwnd && c->image_)
                fn(*c);
    };
    LRESULT result = 0;
    Guarded([&] {
        if (msg == WM_DESTROY) {
            onThisWindow([](TdmImage& c) { c.HideDisplay(); });
            ::RemovePropA(hwnd, PropName().c_str());
            // Without the property the messages after this one would reach no procedure at all.
            if (previous &&
                ::GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&TdmImage::ParentProc))
                ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        } else if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
            // Displays move before the parent handles the scroll and are repainted after it.
            onThisWindow([](TdmImage& c) { c.image_->Reposition(c.display_); });
        }
        // Without a stored procedure the message gets 0.
        result = previous ? ::CallWindowProcA(previous, hwnd, msg, wParam, lParam) : 0;
        if (msg == WM_HSCROLL || msg == WM_VSCROLL)
            onThisWindow([](TdmImage& c) { c.Invalidate(); });
    });
    return result;
}

} // namespace ctl
