// Draws a bitmap with the colour of its top-left pixel transparent (the dialogs' pictures, the tree
// list's icons and signs).
#pragma once

struct HDC__;
struct HBITMAP__;

namespace scryer {

// The bitmap's top-left width x height area at (x, y). The bitmap itself is left as it was.
void DrawTransparentBitmap(HDC__* dc, HBITMAP__* bitmap, int x, int y, int width, int height);

} // namespace scryer
