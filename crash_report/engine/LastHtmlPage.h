// The last HTML page a web program sent (a CGI program's standard output, an ISAPI extension's
// WriteClient, a web framework's response): reports of web programs carry it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace scryer {

void SetLastHtmlPage(const void* bytes, size_t count);
std::string LastHtmlPage();
// What a web framework's response hook (the program's adapter to its framework) hands over: an
// HTML response of the program's own becomes the last page, unpacked when it came gzip-compressed;
// the library's own error page and other content leave it as it was.
void KeepWebFrameworkResponse(std::string_view contentType, std::string_view content);

} // namespace scryer
