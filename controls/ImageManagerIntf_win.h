// The interfaces between the image control and the image manager it loads (lumarin). Both
// sides are separate modules: every slot after the three IUnknown ones uses the register
// convention, and C++ lists arguments past the third in reverse, because GCC pushes stack
// arguments right to left where the convention pushes them left to right. Slots that are not
// used keep their place with a Reserved entry. No virtual destructors: they would add slots.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "holm/server/common/runtime/orvRegister.h"

namespace ctl {

// {8181811D-2938-8787-D212-991827356987}
constexpr GUID CLSID_ImageManager = {0x8181811D, 0x2938, 0x8787, {0xD2, 0x12, 0x99, 0x18, 0x27, 0x35, 0x69, 0x87}};
// {8181811D-2341-7777-D555-991827356134}
constexpr GUID IID_IImageManager = {0x8181811D, 0x2341, 0x7777, {0xD5, 0x55, 0x99, 0x18, 0x27, 0x35, 0x61, 0x34}};
// {8181811D-2341-7777-D555-000985645321}
constexpr GUID IID_IImage = {0x8181811D, 0x2341, 0x7777, {0xD5, 0x55, 0x00, 0x09, 0x85, 0x64, 0x53, 0x21}};
// {D755EAE3-FA83-47F6-BEA3-ED53DDEFB15A}
constexpr GUID IID_INotifier = {0xD755EAE3, 0xFA83, 0x47F6, {0xBE, 0xA3, 0xED, 0x53, 0xDD, 0xEF, 0xB1, 0x5A}};
// {DC42D03F-0749-438B-9295-BE53545E4FE9}
constexpr GUID IID_ILoadNotifier = {0xDC42D03F, 0x0749, 0x438B, {0x92, 0x95, 0xBE, 0x53, 0x54, 0x5E, 0x4F, 0xE9}};

// Texts travel as zero-terminated bytes; a null pointer is the empty text.
struct ILoaderItem : IUnknown {
    virtual void ORV_REGISTER Reserved3() = 0;
    virtual void ORV_REGISTER Reserved4() = 0;
    virtual void ORV_REGISTER SetText(const char* text) = 0; // 5: a local file name, or an error text
    virtual const char* ORV_REGISTER Bytes() = 0;            // 6
    virtual void ORV_REGISTER Reserved7() = 0;
    virtual int ORV_REGISTER Count() = 0; // 8
};

struct IImage : IUnknown {
    virtual void ORV_REGISTER Draw(HDC dc, int x, int y) = 0; // 3
    virtual void ORV_REGISTER Reserved4() = 0;
    // 5: (dc, x, y, width, height)
    virtual void ORV_REGISTER StretchDraw(HDC dc, int x, int height, int width, int y) = 0;
    // 6: (dc, sourceX, sourceY, width, height, destX, destY)
    virtual void ORV_REGISTER DrawPart(HDC dc, int sourceX, int destY, int destX, int height, int width,
                                       int sourceY) = 0;
    // 7: (previous display, parent, left, top, width, height) -> display handle
    virtual HWND ORV_REGISTER Show(HWND previous, HWND parent, int height, int width, int top, int left) = 0;
    virtual void ORV_REGISTER Hide(HWND display) = 0;       // 8
    virtual void ORV_REGISTER Reposition(HWND display) = 0; // 9
    virtual bool ORV_REGISTER Windowed() = 0;               // 10
    virtual int ORV_REGISTER Width() = 0;                   // 11
    virtual int ORV_REGISTER Height() = 0;                  // 12
    virtual void ORV_REGISTER Reserved13() = 0;
    virtual void ORV_REGISTER SetTransparent(bool transparent) = 0; // 14
    virtual void ORV_REGISTER Reserved15() = 0;
    virtual void ORV_REGISTER SetKeepSize(bool keepSize) = 0; // 16
};

struct INotifier : IUnknown {};

struct ILoadNotifier : INotifier {
    virtual void ORV_REGISTER Progress(int percent) = 0;                      // 3
    virtual void ORV_REGISTER Loaded(IUnknown* loaded) = 0;                   // 4
    virtual void ORV_REGISTER Failed(ILoaderItem* item, IUnknown* other) = 0; // 5
    virtual IUnknown* ORV_REGISTER GetRef() = 0;                              // 6
    virtual void ORV_REGISTER SetRef(IUnknown* ref) = 0;                      // 7
    virtual void ORV_REGISTER TakeRef(IUnknown* ref) = 0;                     // 8
    // 9: (var result, a, b, c); the result is always true
    virtual void ORV_REGISTER Query(bool* result, int a, int c, int b) = 0;
    // 10: (server, path, var ok, item)
    virtual void ORV_REGISTER Fetch(const char* server, const char* path, ILoaderItem* item, bool* ok) = 0;
};

struct IImageManager : IUnknown {
    virtual void ORV_REGISTER Reserved3() = 0;
    virtual void ORV_REGISTER Reserved4() = 0;
    // 5: starts loading; the notifier hears the result.
    virtual void ORV_REGISTER Load(const char* server, const char* path, ILoadNotifier* notifier) = 0;
};

// The argument order of the convention, for callers.
inline void StretchDrawImage(IImage* image, HDC dc, int x, int y, int width, int height)
{
    image->StretchDraw(dc, x, height, width, y);
}
inline void DrawImagePart(IImage* image, HDC dc, int sourceX, int sourceY, int width, int height, int destX, int destY)
{
    image->DrawPart(dc, sourceX, destY, destX, height, width, sourceY);
}
inline HWND ShowImage(IImage* image, HWND previous, HWND parent, int left, int top, int width, int height)
{
    return image->Show(previous, parent, height, width, top, left);
}

} // namespace ctl
