// TdmImage: a windowless control showing an image that the outside image manager (lumarin)
// loads and draws. "server:path" names fetch the file from an application server first.
#pragma once

#include "controls/ImageManagerIntf_win.h"
#include "controls/ImageName.h"
#include "controls/window/uiControl_win.h"

#include <functional>
#include <string>

namespace ctl {

// Makes the image manager, or returns none. The default asks the object loader (QUILMO.DLL) for
// lumarin's manager; tests swap it. None restores the default.
using ImageManagerCreator = std::function<IImageManager*()>;
void SetImageManagerCreator(ImageManagerCreator creator);

// Fetches a server's file into a local file, raising on failure. The default downloads it with
// the server's file commands; tests swap it. None restores the default.
using ServerFileFetcher =
    std::function<void(const std::string& server, const std::string& path, const std::string& localName)>;
void SetServerFileFetcher(ServerFileFetcher fetcher);

class TNotifier;

class TdmImage : public ui::GraphicControl {
public:
    explicit TdmImage(ui::WinControl* parent);
    ~TdmImage() override;

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& fileName);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    ui::TNotifyEvent OnLoaded;

    const ImageSource& Source() const { return source_; }
    IImage* Image() const { return image_; }
    bool Loading() const { return loading_; }
    bool Failed() const { return failed_; }
    const std::string& ErrorText() const { return errorText_; }
    // The window a windowed image shows in, once painted.
    HWND DisplayHandle() const { return display_; }
    // Shares another control's image.
    void Assign(const TdmImage& other);

    void Paint(ui::Canvas& canvas) override;

    // The window property naming the parent's original window procedure.
    static const std::string& PropName();

protected:
    void BoundsChanged() override;

private:
    friend class TNotifier;
    void Load();
    void ReleaseImage();
    void HideDisplay();
    void ApplyAutoSize();
    void ImageLoaded(IUnknown* loaded);
    void ImageFailed(ILoaderItem* item, IUnknown* other);
    void HookParent();
    static LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    std::string fileName_, errorText_;
    ImageSource source_;
    TNotifier* notifier_ = nullptr;
    IImage* image_ = nullptr;
    HWND display_ = nullptr, hookedParent_ = nullptr;
    bool transparent_ = false, stretch_ = false, autoSize_ = false, loading_ = false, failed_ = false;
};

} // namespace ctl
