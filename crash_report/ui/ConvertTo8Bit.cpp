/*
 * Quantises a true-colour image to 8 bits. The octree builds the palette, then each pixel gets the
 * index NearestColourMap finds for its colour, written row by row into the stride-padded buffer.
 */
#include "crash_report/ui/ConvertTo8Bit.h"

#include "crash_report/ui/NearestColourMap.h"
#include "crash_report/ui/OctreePalette.h"

namespace scryer {

IndexedImage ConvertTo8Bit(const PixelImageView& image)
{
    IndexedImage out;
    out.Width = image.Width;
    out.Height = image.Height;
    out.Stride = EightBitStride(image.Width);
    out.Indices.assign(out.Stride * image.Height, 0);
    out.ColourCount = BuildOctreePalette(image, out.Colours);
    NearestColourMap map(out.Colours, out.ColourCount);
    for (uint32_t y = 0; y < image.Height; ++y) {
        uint8_t* row = out.Indices.data() + size_t(y) * out.Stride;
        for (uint32_t x = 0; x < image.Width; ++x)
            row[x] = map.IndexOf(image.At(x, y));
    }
    return out;
}

} // namespace scryer
