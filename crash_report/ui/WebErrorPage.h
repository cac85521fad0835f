// The HTML error page a web program sends its client instead of showing a dialog, and the
// response header that goes before it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace scryer {

// "&" "\"" "'" "<" ">" as character references, each pair of blanks as two "&nbsp;", each CR LF as
// "<br>" CR LF.
std::string HTMLEscape(std::string_view text);

// The "Ok" button that takes the browser back.
extern const char* const kHtmlOkButton;

// The template (`htmlTemplate` unless it is blank, then kDefaultHtmlTemplate) with every "<%HTML_TAG%>" replaced by `body`
// (which the caller has escaped), a title (`titleText`, escaped here) in front when the template
// has none, and the page id "<!-- ScryerLog ID: XXXXXXXX -->" of `pageNumber` at the end.
std::string BuildHTMLErrorPage(std::string_view body, std::string_view htmlTemplate, std::string_view titleText,
                               uint32_t pageNumber);
// "<!-- ScryerLog ID: %08X -->".
std::string HtmlPageId(uint32_t pageNumber);

// The page of a report text: escaped, built with a random page number that is kept as the last
// page id; the "Ok" button after it when asked.
std::string GenerateHTML(std::string_view text, bool withButton, std::string_view htmlTemplate,
                         std::string_view titleText);
// The processing's error page of a text: GenerateHTML without the button, then the button unless
// the page (compared without letter case) already holds it, as a template may.
std::string ErrorOutputPage(std::string_view text, std::string_view htmlTemplate, std::string_view titleText);
// The id of the last page GenerateHTML made ("" before any).
std::string LastHtmlPageId();
// A seam: where GenerateHTML draws its page numbers (the system's random source by default; a test
// sets fixed ones).
void SetHtmlPageNumberSource(std::function<uint32_t()> source);

// "[Status: 200 Error CR LF]Content-Type: text/html CR LF Content-Length: n CR LF Content: CR LF CR LF",
// n the page's length in bytes; the status line for CGI and WinCGI, not for ISAPI.
std::string WebResponseHeader(size_t pageLength, bool withStatusLine);

} // namespace scryer
