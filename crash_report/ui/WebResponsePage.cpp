/*
 * Decides whether a web framework's response is an HTML page of the program's own and unpacks it
 * when it came gzip-compressed. GunzipText walks the gzip header by its flag bits with
 * bounds-checked ByteView reads and hands the rest to InflateCapped under a size limit.
 * TakeWebResponsePage filters by media type and page id first, and calls GunzipText only for
 * content that starts with the gzip magic.
 */
#include "crash_report/ui/WebResponsePage.h"

#include "crash_report/base/ByteView.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/modules/InflateCapped.h"

#include <vector>

namespace scryer {

namespace {

constexpr uint8_t kDeflate = 8;
// The gzip header flag bits FHCRC, FEXTRA, FNAME and FCOMMENT; bit 0 (FTEXT) is ignored.
constexpr uint8_t kHeaderCrc = 0x02, kExtra = 0x04, kName = 0x08, kComment = 0x10;
// Magic, method, flags, mtime, XFL and OS take 10 bytes before any optional field.
constexpr uint64_t kFixedHeader = 10;

bool StartsWithGzipMagic(std::string_view bytes)
{
    return bytes.size() >= 2 && uint8_t(bytes[0]) == 0x1F && uint8_t(bytes[1]) == 0x8B;
}

// The offset after a zero-terminated field at `at`; false when it runs past the end.
bool SkipZeroTerminated(const ByteView& view, uint64_t& at)
{
    // byte starts at 1 so the loop runs at least once, and at moves past every byte read, the zero
    // included. A name "ab\0" at 10 leaves at at 13.
    for (uint8_t byte = 1; byte != 0; ++at)
        if (!view.U8(at, byte))
            return false;
    return true;
}

} // namespace

std::optional<std::string> GunzipText(std::string_view gzip, size_t limit)
{
    const ByteView view(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(gzip.data()), gzip.size()));
    uint8_t method = 0, flags = 0;
    if (!StartsWithGzipMagic(gzip) || !view.U8(2, method) || method != kDeflate || !view.U8(3, flags) ||
        !view.Fits(0, kFixedHeader))
        return std::nullopt;
    uint64_t at = kFixedHeader;
    if (flags & kExtra) {
        uint16_t length = 0;
        if (!view.U16(at, length))
            return std::nullopt;
        // XLEN counts the bytes after its own two. The sum can pass the end; the later reads and
        // the Fits check below reject that.
        at += 2 + uint64_t(length);
    }
    if ((flags & kName) && !SkipZeroTerminated(view, at))
        return std::nullopt;
    if ((flags & kComment) && !SkipZeroTerminated(view, at))
        return std::nullopt;
    if (flags & kHeaderCrc)
        at += 2;
    // A zero-length Fits keeps at within the data, so the Sub below cannot start past its end.
    if (!view.Fits(at, 0))
        return std::nullopt;
    std::vector<uint8_t> data;
    if (!InflateCapped(view.Sub(at, view.size() - at), limit, data, true))
        return std::nullopt;
    return std::string(data.begin(), data.end());
}

WebResponsePage TakeWebResponsePage(std::string_view contentType, std::string_view content, std::string_view ownPageId)
{
    WebResponsePage taken;
    // Only the part before ';' counts: "text/html; charset=utf-8" compares as "text/html".
    const std::string_view mediaType = TrimmedView(contentType.substr(0, contentType.find(';')));
    if (!SameText(mediaType, "text/html") || (!ownPageId.empty() && content.find(ownPageId) != std::string_view::npos))
        return taken;
    if (!StartsWithGzipMagic(content)) {
        taken.kept = true;
        taken.page = std::string(content);
        return taken;
    }
    // Compressed pages are capped at kWebPageLimit (16 MiB). A page that fails to unpack keeps
    // nothing, even though the response is HTML.
    std::optional<std::string> unpacked = GunzipText(content, kWebPageLimit);
    if (!unpacked)
        return taken;
    taken.kept = taken.compressed = true;
    taken.page = std::move(*unpacked);
    return taken;
}

} // namespace scryer
