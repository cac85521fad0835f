// The last HTML page a web program sent (a CGI program's standard output, an ISAPI extension's
// WriteClient): reports of web programs carry it.
#pragma once

#include <cstddef>
#include <string>

namespace scryer {

void SetLastHtmlPage(const void* bytes, size_t count);
std::string LastHtmlPage();

} // namespace scryer
