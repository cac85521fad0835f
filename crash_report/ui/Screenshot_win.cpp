/*
 * Captures a rectangle of the screen into an off-screen GDI bitmap, marks the focus window and the
 * cursor on it, and can later write it out as an 8-bit PNG file. CaptureScreenshot fills the one
 * file-level CaptureState with the device contexts, bitmap, palette, area and sizes, after first
 * calling ReleaseScreenshot to drop any earlier capture. SaveScreenshotPng reads that bitmap back
 * as 32-bit pixels, converts them to an indexed image and writes the PNG bytes. ReleaseScreenshot
 * frees every handle and resets the state. The area comes from the replaceable areaRoutines unless
 * only the foreground window is asked for.
 */
#include "crash_report/ui/Screenshot.h"

#include "crash_report/base/Monitors.h"
#include "crash_report/ui/ConvertTo8Bit.h"
#include "crash_report/ui/PngWriter.h"

#include <windows.h>

#include <vector>

namespace scryer {

namespace {

// Larger than any real virtual screen; keeps the pixel buffer's size sane.
constexpr int32_t MaxSide = 32767;
// Caps Stride × Height at 2^26 = 67,108,864 pixels, so the 32-bit buffer that ReadPixels allocates
// stays at or below 256 MiB.
constexpr size_t MaxPixels = size_t(1) << 26;

// Handles held from one capture until ReleaseScreenshot. OldBitmap and OldPalette keep what
// MemoryDc had selected before, so it can be restored before deletion. Window is the handle
// ReleaseDC needs, and it is null when the screen DC came from GetDC(nullptr).
struct CaptureState {
    HWND Window = nullptr;
    HDC WindowDc = nullptr;
    HDC MemoryDc = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ OldBitmap = nullptr;
    HPALETTE Palette = nullptr;
    HGDIOBJ OldPalette = nullptr;
    ScreenRect Area;
    uint32_t Width = 0, Height = 0;
    // The bitmap's row length in pixels, as EightBitStride gives it for Width. The bitmap is made
    // Stride wide, but only Width columns are copied into it.
    size_t Stride = 0;
};

// The single capture; each CaptureScreenshot releases the previous one before filling it.
CaptureState capture;
// Replaceable through SetScreenshotAreaRoutines. A null routine makes DefaultArea fall back to the
// desktop window's rectangle.
ScreenshotAreaRoutines areaRoutines = SystemScreenshotAreaRoutines();

// The default area: this process's windows widened to whole monitors, else the desktop.
RECT DefaultArea(HWND desktop)
{
    RECT rect{};
    GetWindowRect(desktop, &rect);
    if (!areaRoutines.ProcessWindowsRect || !areaRoutines.MonitorRectOfArea)
        return rect;
    ScreenRect area = areaRoutines.ProcessWindowsRect(GetCurrentProcessId());
    // A result of {-1,-1,-1,-1}, or a false from MonitorRectOfArea, falls back to the desktop
    // rectangle.
    if (area == ScreenRect{-1, -1, -1, -1} || !areaRoutines.MonitorRectOfArea(area))
        return rect;
    return RECT{area.Left, area.Top, area.Right, area.Bottom};
}

// Only on palette-based displays (RC_PALETTE) are the 256 system palette entries copied into a
// logical palette selected into the memory DC, so the copied colours map right. On other displays
// Palette stays null.
void UsePaletteOfScreen(HDC screen, HDC memory)
{
    if (!(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE))
        return;
    // LOGPALETTE already holds one PALETTEENTRY, so 255 more give room for 256.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    GetSystemPaletteEntries(screen, 0, 256, logical->palPalEntry);
    capture.Palette = CreatePalette(logical);
    if (capture.Palette)
        capture.OldPalette = SelectPalette(memory, capture.Palette, FALSE);
}

// Draws a two-pixel red frame by framing the window rectangle, shrinking it by one pixel and
// framing again. Screen coordinates become bitmap coordinates by subtracting the area's origin: a
// window at (110, 220) in an area starting at (100, 200) is framed at (10, 20).
void FrameFocusWindow(HWND focus, const RECT& area)
{
    RECT rect{};
    if (!focus || !GetWindowRect(focus, &rect))
        return;
    OffsetRect(&rect, -area.left, -area.top);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FrameRect(capture.MemoryDc, &rect, red);
    InflateRect(&rect, -1, -1);
    FrameRect(capture.MemoryDc, &rect, red);
    DeleteObject(red);
}

void DrawCursor(const ScreenshotInputs& inputs, const RECT& area)
{
    ICONINFO info{};
    if (!inputs.Cursor || !GetIconInfo(inputs.Cursor, &info))
        return;
    // GetIconInfo creates mask and colour bitmaps that the caller owns; drawing does not need
    // them, so they are deleted at once.
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    // The hotspot is placed on the cursor position: a cursor at (500, 300), area origin (100, 100)
    // and hotspot (5, 5) is drawn at 32×32 from (395, 195).
    DrawIconEx(capture.MemoryDc, inputs.CursorX - area.left - int(info.xHotspot),
               inputs.CursorY - area.top - int(info.yHotspot), inputs.Cursor, 32, 32, 0, nullptr, DI_NORMAL);
}

// The captured pixels as 0x00RRGGBB, rows from the top, Stride pixels each.
bool ReadPixels(std::vector<uint32_t>& pixels)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    // A width of Stride makes each buffer row Stride pixels long, and the negative height asks for
    // a top-down image so that row 0 is the top.
    info.bmiHeader.biWidth = LONG(capture.Stride);
    info.bmiHeader.biHeight = -LONG(capture.Height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    pixels.assign(capture.Stride * capture.Height, 0);
    // The bitmap may not be selected into a context while it is read.
    SelectObject(capture.MemoryDc, capture.OldBitmap);
    const int rows =
        GetDIBits(capture.MemoryDc, capture.Bitmap, 0, capture.Height, pixels.data(), &info, DIB_RGB_COLORS);
    // Reselected so that later drawing and ReleaseScreenshot find the bitmap in the memory DC as
    // it was.
    SelectObject(capture.MemoryDc, capture.Bitmap);
    // Clears the top byte, which 32-bit BI_RGB leaves undefined, giving 0x00RRGGBB.
    for (auto& p : pixels)
        p &= 0xFFFFFF;
    // Succeeds only when every row was copied.
    return rows == int(capture.Height);
}

// CREATE_ALWAYS replaces any existing file. The whole buffer goes in one write, and on a failed or
// short write the file is deleted, so no partial PNG remains.
bool WriteFileBytes(const std::string& fileName, const ByteStream& bytes)
{
    HANDLE file =
        CreateFileA(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    if (!ok)
        DeleteFileA(fileName.c_str());
    return ok;
}

} // namespace

void SetScreenshotAreaRoutines(const ScreenshotAreaRoutines& routines) { areaRoutines = routines; }

ScreenshotAreaRoutines SystemScreenshotAreaRoutines() { return {&ProcessWindowsRect, &MonitorRectOfArea}; }

// With ActiveWindowOnly, the foreground window (or the desktop when there is none) is copied
// through its own window DC from (0, 0). Otherwise the screen DC is copied from the area's
// top-left, and Window is null to match GetDC(nullptr).
bool CaptureScreenshot(const ScreenshotInputs& inputs)
{
    ReleaseScreenshot();
    HWND window = GetDesktopWindow();
    RECT area{};
    int sourceX = 0, sourceY = 0;
    if (inputs.SendOptions.Has(SendOption::ActiveWindowOnly)) {
        if (HWND foreground = GetForegroundWindow())
            window = foreground;
        GetWindowRect(window, &area);
        capture.WindowDc = GetWindowDC(window);
    } else {
        area = DefaultArea(window);
        capture.WindowDc = GetDC(nullptr); // screen coordinates
        window = nullptr;
        sourceX = area.left;
        sourceY = area.top;
    }
    capture.Window = window;
    if (!capture.WindowDc)
        return false;

    const int32_t width = area.right - area.left, height = area.bottom - area.top;
    // Each side is clamped to 1..MaxSide: a width of 0 becomes 1, and 40000 becomes 32767.
    capture.Width = uint32_t(width < 1 ? 1 : (width > MaxSide ? MaxSide : width));
    capture.Height = uint32_t(height < 1 ? 1 : (height > MaxSide ? MaxSide : height));
    capture.Stride = EightBitStride(capture.Width);
    // 32767 × 32767 fails here, while 7680 × 4320 = 33,177,600 fits when the stride equals the
    // width.
    if (capture.Stride * capture.Height > MaxPixels) {
        ReleaseScreenshot();
        return false;
    }
    // Records the clamped size, so ScreenshotArea reports what was actually captured.
    capture.Area = {area.left, area.top, area.left + int32_t(capture.Width), area.top + int32_t(capture.Height)};
    capture.MemoryDc = CreateCompatibleDC(capture.WindowDc);
    // Made compatible with the window DC, not with the new memory DC, whose default bitmap is 1×1
    // monochrome.
    capture.Bitmap = CreateCompatibleBitmap(capture.WindowDc, int(capture.Stride), int(capture.Height));
    if (!capture.MemoryDc || !capture.Bitmap) {
        ReleaseScreenshot();
        return false;
    }
    capture.OldBitmap = SelectObject(capture.MemoryDc, capture.Bitmap);
    UsePaletteOfScreen(capture.WindowDc, capture.MemoryDc);
    BitBlt(capture.MemoryDc, 0, 0, int(capture.Width), int(capture.Height), capture.WindowDc, sourceX, sourceY,
           SRCCOPY);
    // The frame and cursor are drawn after the copy so they lie on top.
    FrameFocusWindow(inputs.FocusWindow, area);
    DrawCursor(inputs, area);
    return true;
}

ScreenRect ScreenshotArea() { return capture.Bitmap ? capture.Area : ScreenRect{}; }

// Does nothing on an empty name or when no capture is held. The capture is kept afterwards, and a
// failure at any step leaves no file.
void SaveScreenshotPng(const std::string& fileName)
{
    if (fileName.empty() || !capture.Bitmap)
        return;
    try {
        std::vector<uint32_t> pixels;
        if (!ReadPixels(pixels))
            return;
        const IndexedImage indexed =
            ConvertTo8Bit(PixelImageView{pixels.data(), capture.Width, capture.Height, capture.Stride});
        ByteStream png;
        if (WritePngStream(png, indexed))
            WriteFileBytes(fileName, png);
    } catch (...) {
        // Out of memory on a huge screen: the report goes without its screenshot.
    }
}

// Restores the original selections before DeleteDC so the palette and bitmap are no longer
// selected when deleted. The reset to defaults makes a second call harmless.
void ReleaseScreenshot()
{
    if (capture.MemoryDc) {
        if (capture.OldPalette)
            SelectPalette(capture.MemoryDc, HPALETTE(capture.OldPalette), FALSE);
        if (capture.OldBitmap)
            SelectObject(capture.MemoryDc, capture.OldBitmap);
        DeleteDC(capture.MemoryDc);
    }
    if (capture.Palette)
        DeleteObject(capture.Palette);
    if (capture.Bitmap)
        DeleteObject(capture.Bitmap);
    if (capture.WindowDc)
        ReleaseDC(capture.Window, capture.WindowDc);
    capture = CaptureState{};
}

} // namespace scryer
