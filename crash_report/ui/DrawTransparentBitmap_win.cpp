#include "crash_report/ui/DrawTransparentBitmap.h"

#include <windows.h>

namespace scryer {

void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height)
{
    if (!dc || !bitmap || width <= 0 || height <= 0)
        return;
    HDC source = CreateCompatibleDC(dc);
    HDC mask = CreateCompatibleDC(dc);
    HDC work = CreateCompatibleDC(dc);
    HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
    HBITMAP workBitmap = CreateCompatibleBitmap(dc, width, height);
    if (source && mask && work && maskBitmap && workBitmap) {
        HGDIOBJ oldSource = SelectObject(source, bitmap);
        HGDIOBJ oldMask = SelectObject(mask, maskBitmap);
        HGDIOBJ oldWork = SelectObject(work, workBitmap);
        // Mask: white where the key colour is, black elsewhere.
        const COLORREF key = GetPixel(source, 0, 0);
        const COLORREF oldSourceBack = SetBkColor(source, key);
        BitBlt(mask, 0, 0, width, height, source, 0, 0, SRCCOPY);
        SetBkColor(source, oldSourceBack);
        // The picture without its key pixels, in a copy: the source is never written.
        SetBkColor(work, RGB(255, 255, 255));
        SetTextColor(work, RGB(0, 0, 0));
        BitBlt(work, 0, 0, width, height, source, 0, 0, SRCCOPY);
        BitBlt(work, 0, 0, width, height, mask, 0, 0, 0x00220326); // work AND NOT mask
        // The destination keeps its pixels under the key colour and takes the picture elsewhere.
        const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
        const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
        BitBlt(dc, x, y, width, height, mask, 0, 0, SRCAND);
        BitBlt(dc, x, y, width, height, work, 0, 0, SRCPAINT);
        SetBkColor(dc, oldBack);
        SetTextColor(dc, oldText);
        SelectObject(source, oldSource);
        SelectObject(mask, oldMask);
        SelectObject(work, oldWork);
    }
    if (workBitmap)
        DeleteObject(workBitmap);
    if (maskBitmap)
        DeleteObject(maskBitmap);
    if (work)
        DeleteDC(work);
    if (mask)
        DeleteDC(mask);
    if (source)
        DeleteDC(source);
}

} // namespace scryer
