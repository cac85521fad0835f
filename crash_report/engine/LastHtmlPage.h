// The last HTML page a web program sent (a CGI program's standard output, an ISAPI extension's
// WriteClient): reports of web programs carry it.
#pragma once

#include <cstddef>
#include <string>

namespace scryer {

void SetLastHtmlPage(const void* bytes, size_t count);
std::string LastHtmlPage();
// An error page of the library's own is being sent: its writes are not the program's page.
void SetSendingErrorPage(bool sending);
bool SendingErrorPage();

} // namespace scryer
