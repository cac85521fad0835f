/*
 * Serialises an IndexedImage as a PNG byte stream. WritePngStream appends the signature, IHDR and
 * PLTE through WritePngChunk, feeds each row after a zero filter byte to an IdatWriter, and ends
 * with IEND. IdatWriter emits deflate's output as one IDAT chunk each time its buffer fills and
 * once more on Finish. All Feed calls must come before that single Finish, and any zlib failure
 * latches ok_ false.
 */
#include "crash_report/ui/PngWriter.h"

#include "crash_report/ui/PngCrc32.h"

#include <zlib.h>

namespace scryer {

namespace {

// Most significant byte first, as PNG stores integers.
void PutBigEndian(ByteStream& stream, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(uint8_t(value >> shift));
}

// Feeds the rows through deflate, emitting an IDAT chunk whenever the output buffer fills.
class IdatWriter {
public:
    IdatWriter(ByteStream& stream, size_t bufferSize) : stream_(stream), buffer_(bufferSize)
    {
        // A failed init leaves ok_ false, so every later call fails, and initialised_ false, so
        // deflateEnd is skipped.
        ok_ = initialised_ = deflateInit(&z_, 9) == Z_OK;
        Reset();
    }
    ~IdatWriter()
    {
        if (initialised_)
            deflateEnd(&z_);
    }

    bool Feed(const uint8_t* bytes, size_t size)
    {
        z_.next_in = const_cast<Bytef*>(bytes);
        z_.avail_in = uInt(size);
        // A row may take several calls when the buffer fills part way through it.
        while (ok_ && z_.avail_in > 0) {
            if (deflate(&z_, Z_NO_FLUSH) != Z_OK)
                ok_ = false;
            if (z_.avail_out == 0)
                Flush();
        }
        return ok_;
    }

    bool Finish()
    {
        if (!ok_)
            return false;
        int result;
        // Z_FINISH keeps returning Z_OK or Z_BUF_ERROR while output is pending; each full buffer
        // is emitted and the call repeated.
        while ((result = deflate(&z_, Z_FINISH)) == Z_OK || result == Z_BUF_ERROR) {
            if (z_.avail_out != 0)
                return ok_ = false; // no progress possible
            Flush();
        }
        if (result != Z_STREAM_END)
            return ok_ = false;
        // Only a non-empty tail is emitted, so a stream that ends exactly on a buffer boundary
        // gets no empty IDAT.
        if (z_.avail_out < buffer_.size())
            Flush();
        return true;
    }

private:
    void Flush()
    {
        WritePngChunk(stream_, "IDAT", buffer_.data(), buffer_.size() - z_.avail_out);
        Reset();
    }
    void Reset()
    {
        z_.next_out = buffer_.data();
        z_.avail_out = uInt(buffer_.size());
    }

    ByteStream& stream_;
    std::vector<uint8_t> buffer_;
    z_stream z_{};
    bool ok_ = false;
    bool initialised_ = false;
};

} // namespace

void WritePngChunk(ByteStream& stream, const char (&type)[5], const uint8_t* data, size_t size)
{
    const auto* typeBytes = reinterpret_cast<const uint8_t*>(type);
    PutBigEndian(stream, uint32_t(size));
    stream.insert(stream.end(), typeBytes, typeBytes + 4);
    if (size)
        stream.insert(stream.end(), data, data + size);
    // The register starts at all ones, runs over the type and then the data, and is complemented
    // at the end.
    const uint32_t crc = PngCrc32(PngCrc32(0xFFFFFFFFu, typeBytes, 4), data, size) ^ 0xFFFFFFFFu;
    PutBigEndian(stream, crc);
}

bool WritePngStream(ByteStream& stream, const IndexedImage& image, size_t idatBufferSize)
{
    if (image.Width == 0 || image.Height == 0 || idatBufferSize == 0 ||
        image.Indices.size() < image.Stride * image.Height || image.Stride < image.Width)
        return false;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    stream.insert(stream.end(), signature, signature + 8);

    ByteStream header;
    PutBigEndian(header, image.Width);
    PutBigEndian(header, image.Height);
    // Bit depth 8, colour type 3 (palette), then the default compression, filter and interlace
    // methods; all 256 palette entries follow whatever ColourCount is.
    header.insert(header.end(), {8, 3, 0, 0, 0});
    WritePngChunk(stream, "IHDR", header.data(), header.size());

    uint8_t palette[768];
    for (size_t i = 0; i < 256; ++i) {
        palette[i * 3] = image.Colours[i].Red;
        palette[i * 3 + 1] = image.Colours[i].Green;
        palette[i * 3 + 2] = image.Colours[i].Blue;
    }
    WritePngChunk(stream, "PLTE", palette, sizeof palette);

    IdatWriter idat(stream, idatBufferSize);
    static const uint8_t filterNone = 0;
    // Only Width bytes of each row are fed, so the padding up to Stride is skipped; an early false
    // leaves a partial stream.
    for (uint32_t y = 0; y < image.Height; ++y)
        if (!idat.Feed(&filterNone, 1) || !idat.Feed(image.Row(y), image.Width))
            return false;
    if (!idat.Finish())
        return false;

    WritePngChunk(stream, "IEND", nullptr, 0);
    return true;
}

} // namespace scryer
