/*
 * Turns report text into an HTML error page: HTMLEscape makes the text into markup,
 * BuildHTMLErrorPage puts it into a template and appends an id comment, and GenerateHTML draws the
 * page number from shared, mutex-guarded state and remembers its id for LastHtmlPageId. The number
 * source can be replaced; otherwise a static random_device supplies it. WebResponseHeader gives
 * the header written before the page.
 */
#include "crash_report/ui/WebErrorPage.h"

#include "crash_report/base/TextHelpers.h"
#include "crash_report/options/ScryerOptionFields.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace scryer {
namespace {

const char kTag[] = "<%HTML_TAG%>";

// Shared by GenerateHTML, LastHtmlPageId and SetHtmlPageNumberSource; `lock` guards both other
// fields.
struct PageIdState {
    std::mutex lock;
    std::string lastId;
    std::function<uint32_t()> source;
};

PageIdState& PageIds()
{
    static PageIdState state;
    return state;
}

uint32_t SystemRandom()
{
    static std::random_device device;
    return device();
}

// Only characters above the blank count, so an empty template or one of blanks and control
// characters is blank.
bool TemplateIsBlank(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

} // namespace

const char* const kHtmlOkButton =
    "<br><input type=button value=\"Ok\" OnClick=\"history.go(-1)\" "
    "style=\"width:75;height:25;z-index:100;font-style:normal;font-size:10pt;text-decoration:none;\">";

std::string HTMLEscape(std::string_view text)
{
    std::string out;
    // A quarter extra is reserved for the longer character references.
    out.reserve(text.size() + text.size() / 4);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#039;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case ' ':
            // Three blanks become "&nbsp;&nbsp;" and one plain blank; a single blank stays as it
            // is.
            if (i + 1 < text.size() && text[i + 1] == ' ') {
                out += "&nbsp;&nbsp;";
                ++i;
            } else {
                out += ' ';
            }
            break;
        case '\r':
            // A lone CR, or an LF without a CR before it, is copied unchanged.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                out += "<br>\r\n";
                ++i;
            } else {
                out += c;
            }
            break;
        default: out += c;
        }
    }
    return out;
}

std::string HtmlPageId(uint32_t pageNumber)
{
    char id[48];
    // Eight uppercase hex digits: 255 gives "<!-- ScryerLog ID: 000000FF -->".
    std::snprintf(id, sizeof id, "<!-- ScryerLog ID: %08X -->", unsigned(pageNumber));
    return id;
}

std::string BuildHTMLErrorPage(std::string_view body, std::string_view htmlTemplate, std::string_view titleText,
                               uint32_t pageNumber)
{
    std::string page = TemplateIsBlank(htmlTemplate) ? std::string(kDefaultHtmlTemplate) : std::string(htmlTemplate);
    std::string lower = LowerCase(page);
    // Searched in a lowered copy so a tag or title in any letter case is found; the positions are
    // then used on `page`.
    const size_t tag = lower.find(LowerCase(kTag));
    if (tag != std::string::npos)
        page.replace(tag, sizeof kTag - 1, kTag);
    const size_t open = lower.find("<title>");
    const size_t close = lower.find("</title>");
    // A missing title, or one whose closing tag comes before its opening, gets a new escaped title
    // in front of the whole template.
    if (open == std::string::npos || close == std::string::npos || close < open)
        page = "<title>" + HTMLEscape(titleText) + "</title>" + page;
    return ReplaceAll(page, kTag, body) + HtmlPageId(pageNumber);
}

std::string GenerateHTML(std::string_view text, bool withButton, std::string_view htmlTemplate,
                         std::string_view titleText)
{
    PageIdState& state = PageIds();
    uint32_t number;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        // The number is drawn and its id stored under one lock, so LastHtmlPageId gives the id of
        // the number last drawn.
        number = state.source ? state.source() : SystemRandom();
        state.lastId = HtmlPageId(number);
    }
    std::string page = BuildHTMLErrorPage(HTMLEscape(text), htmlTemplate, titleText, number);
    if (withButton)
        page += kHtmlOkButton;
    return page;
}

std::string ErrorOutputPage(std::string_view text, std::string_view htmlTemplate, std::string_view titleText)
{
    std::string page = GenerateHTML(text, false, htmlTemplate, titleText);
    // Compared in lower case, so a template that already holds the button in another letter case
    // does not get a second one.
    if (LowerCase(page).find(LowerCase(kHtmlOkButton)) == std::string::npos)
        page += kHtmlOkButton;
    return page;
}

std::string LastHtmlPageId()
{
    std::lock_guard<std::mutex> hold(PageIds().lock);
    return PageIds().lastId;
}

void SetHtmlPageNumberSource(std::function<uint32_t()> source)
{
    std::lock_guard<std::mutex> hold(PageIds().lock);
    PageIds().source = std::move(source);
}

std::string WebResponseHeader(size_t pageLength, bool withStatusLine)
{
    // The status line goes first; "Content:" followed by the blank line ends the header.
    std::string header = withStatusLine ? "Status: 200 Error\r\n" : "";
    return header + "Content-Type: text/html\r\nContent-Length: " + std::to_string(pageLength) +
           "\r\nContent:\r\n\r\n";
}

} // namespace scryer
