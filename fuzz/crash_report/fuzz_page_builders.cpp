// Hostile report texts through the pages' RTF builders and the web error page; hostile settings
// files through the WinCGI reader. The RTF must stay one balanced group whatever the text holds;
// no "<", ">" or quote of the text may reach the page unescaped.
#include "crash_report/ui/PageRtf.h"
#include "crash_report/ui/WebErrorPage.h"
#include "crash_report/ui/WinCgiSettings.h"

#include <cstdlib>
#include <string>

namespace {

using namespace scryer;

void CheckBalanced(const std::string& rtf)
{
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i; // an escaped character or the first letter of a control word
            continue;
        }
        if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}' && --depth == 0 && i + 1 != rtf.size())
            std::abort(); // the document ended before its last character
        if (depth < 0 || (static_cast<unsigned char>(rtf[i]) < 0x20 && rtf[i] != '\r' && rtf[i] != '\n' &&
                          rtf[i] != '\t'))
            std::abort();
    }
    if (depth != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckBalanced(BuildGeneralTabRTF(text, RtfFont()));
    CheckBalanced(BuildAssemblerTabRTF(text, RtfFont()));
    CheckBalanced(BuildCPUTabRTF(text, RtfFont(), 150));

    // The only markup the escaping adds is the line break.
    std::string body = HTMLEscape(text);
    for (size_t at = body.find("<br>\r\n"); at != std::string::npos; at = body.find("<br>\r\n", at))
        body.erase(at, 4);
    if (body.find_first_of("<>\"'") != std::string::npos)
        std::abort();
    // The text as the template, with a marked body: the page is the template around the body.
    const std::string page = BuildHTMLErrorPage("[BODY]", text, text, 0x12345678);
    if (page.size() < 31 || page.compare(page.size() - 31, 31, "<!-- ScryerLog ID: 12345678 -->") != 0)
        std::abort();

    const std::string cut = text.substr(0, kWinCgiMaxIniBytes);
    (void)WinCgiOutputFileName(SplitProgramParameters(cut), cut);
    (void)IniTextValue(cut, text.substr(0, 3), text.substr(0, 5));
    return 0;
}
