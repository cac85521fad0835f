// The last HTML page of a web program whose framework answers its requests: the framework's
// response hook is an adapter of the program's own; what it hands over is judged and unpacked here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace scryer {

// Web framework pages are unpacked only up to this size.
constexpr size_t kWebPageLimit = size_t(16) << 20;

struct WebResponsePage {
    bool kept = false;       // the response is a page of the program's own
    bool compressed = false; // it came gzip-compressed
    std::string page;        // the page, unpacked
};

// A response is the program's page when its media type (before any ";" parameters, without letter
// case) is "text/html" and it does not hold `ownPageId` (the id that ends the library's last error
// page; "" matches nothing). Content that starts with the gzip magic 1F 8B is unpacked; when it
// does not unpack, nothing is kept.
WebResponsePage TakeWebResponsePage(std::string_view contentType, std::string_view content, std::string_view ownPageId);

// The data of a gzip member (its header's optional extra field, file name, comment and header CRC
// skipped, the deflate data inflated); none when the bytes are no gzip member, are damaged or
// unpack to more than `limit` bytes. The member's trailer is not checked.
std::optional<std::string> GunzipText(std::string_view gzip, size_t limit);

} // namespace scryer
