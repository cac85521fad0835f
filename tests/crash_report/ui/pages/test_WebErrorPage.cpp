// The web error page and its response header; the WinCGI settings a program reads.
#include "crash_report/options/ScryerOptionFields.h"
#include "crash_report/ui/RelativePath.h"
#include "crash_report/ui/WebErrorPage.h"
#include "crash_report/ui/WinCgiSettings.h"

#include <gtest/gtest.h>

#include <regex>

namespace scryer {
namespace {

TEST(WebErrorPage, EscapeTable)
{
    const struct {
        const char* In;
        const char* Out;
    } table[] = {
        {"a  b", "a&nbsp;&nbsp;b"},
        {"a   b", "a&nbsp;&nbsp; b"},
        {"a    b", "a&nbsp;&nbsp;&nbsp;&nbsp;b"},
        {"&lt;", "&amp;lt;"},
        {"<script>alert(\"x\")</script>", "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"},
        {"it's", "it&#039;s"},
        {"one\r\ntwo", "one<br>\r\ntwo"},
        {"lone\nLF\r", "lone\nLF\r"},
        {"", ""},
    };
    for (const auto& row : table)
        EXPECT_EQ(HTMLEscape(row.In), row.Out) << row.In;
}

TEST(WebErrorPage, PageFromTemplates)
{
    const std::string id = "<!-- ScryerLog ID: 0000BEEF -->";
    const struct {
        const char* Template;
        const char* Expected;
    } table[] = {
        // No tag: no report, the id still follows.
        {"<html><title>T</title>no tag</html>", "<html><title>T</title>no tag</html>"},
        // An upper-case title kept; the tag in any case takes the body (its first occurrence).
        {"<TITLE>X</TITLE><%html_tag%>|<%HTML_TAG%>", "<TITLE>X</TITLE>BODY|BODY"},
        // A closing title before the opening one: a title goes in front.
        {"</title><title><%HTML_TAG%>", "<title>Error &amp; more</title></title><title>BODY"},
        // No title at all.
        {"<p><%HTML_TAG%></p>", "<title>Error &amp; more</title><p>BODY</p>"},
    };
    for (const auto& row : table)
        EXPECT_EQ(BuildHTMLErrorPage("BODY", row.Template, "Error & more", 0xBEEF), row.Expected + id)
            << row.Template;
    // A blank template (control characters and blanks only) is the default one.
    const std::string fromBlank = BuildHTMLErrorPage("BODY", " \t\r\n ", "Error occurred", 1);
    EXPECT_EQ(fromBlank, "<title>Error occurred</title>" +
                             std::string(kDefaultHtmlTemplate).replace(std::string(kDefaultHtmlTemplate).find("<%HTML_TAG%>"),
                                                                       12, "BODY") +
                             "<!-- ScryerLog ID: 00000001 -->");
}

TEST(WebErrorPage, GeneratedPageEscapesTheReportAndKeepsItsId)
{
    uint32_t next = 0x1234ABCD;
    SetHtmlPageNumberSource([&] { return next++; });
    const std::string page = GenerateHTML("x < y\r\n\"q\"", true, "", "Error occurred");
    EXPECT_NE(page.find("x &lt; y<br>\r\n&quot;q&quot;"), std::string::npos);
    EXPECT_EQ(LastHtmlPageId(), "<!-- ScryerLog ID: 1234ABCD -->");
    EXPECT_NE(page.find(LastHtmlPageId() + kHtmlOkButton), std::string::npos);
    SetHtmlPageNumberSource(nullptr);
    GenerateHTML("a", false, "", "t");
    EXPECT_TRUE(std::regex_match(LastHtmlPageId(), std::regex("<!-- ScryerLog ID: [0-9A-F]{8} -->")));
}

TEST(WebErrorPage, ResponseHeaderCountsBytes)
{
    EXPECT_EQ(WebResponseHeader(1234, true),
              "Status: 200 Error\r\nContent-Type: text/html\r\nContent-Length: 1234\r\nContent:\r\n\r\n");
    EXPECT_EQ(WebResponseHeader(0, false), "Content-Type: text/html\r\nContent-Length: 0\r\nContent:\r\n\r\n");
}

TEST(WinCgiSettings, ParametersSplitAsTheProgramSeesThem)
{
    const struct {
        const char* Line;
        std::vector<std::string> Parameters;
    } table[] = {
        {"prog.exe a b", {"prog.exe", "a", "b"}},
        {"\"C:\\Program Files\\p.exe\"  \"c:\\x y\\in.ini\"\tcontent  out.txt",
         {"C:\\Program Files\\p.exe", "c:\\x y\\in.ini", "content", "out.txt"}},
        {"p a\"b c\"d \"\" e\\\"", {"p", "ab cd", "", "e\\"}},
        {"   ", {}},
    };
    for (const auto& row : table)
        EXPECT_EQ(SplitProgramParameters(row.Line), row.Parameters) << row.Line;
}

TEST(WinCgiSettings, OutputFileFromParametersOrSettings)
{
    const std::string ini = "; written by the server\r\n[CGI]\r\nRequest Method = POST \r\n"
                            "[system]\nOUTPUT FILE=c:\\tmp\\out.txt\n[Other]\rRequest Method=\r";
    EXPECT_EQ(IniTextValue(ini, "cgi", "request method"), "POST");
    EXPECT_EQ(IniTextValue(ini, "Other", "Request Method"), "");
    EXPECT_EQ(IniTextValue(ini, "None", "x"), "");
    EXPECT_EQ(WinCgiOutputFileName({"p", "in.ini", "content", "given.txt"}, ini), "given.txt");
    EXPECT_EQ(WinCgiOutputFileName({"p", "in.ini", "content"}, ini), "c:\\tmp\\out.txt");
    EXPECT_EQ(WinCgiOutputFileName({"p", "in.ini", "content", "given.txt"}, "[CGI]\r\nRequest Method=\r\n"), "");
    EXPECT_EQ(WinCgiOutputFileName({"p"}, "[CGI"), "");
}

// The page file's name as the web framework finds it from its template folder.
TEST(RelativePath, FromTheTemplateFolder)
{
    const struct {
        const char* Folder;
        const char* File;
        const char* Relative;
    } table[] = {
        {"C:\\web\\templates\\", "C:\\web\\templates\\page.html", "page.html"},
        {"C:\\web\\templates", "c:\\WEB\\Temp\\page.html", "..\\Temp\\page.html"},
        {"C:\\web\\templates\\", "C:\\Temp\\page.html", "..\\..\\Temp\\page.html"},
        {"D:\\templates\\", "C:\\Temp\\page.html", "C:\\Temp\\page.html"},
    };
    for (const auto& row : table)
        EXPECT_EQ(RelativePathFrom(row.Folder, row.File), row.Relative) << row.File;
}

} // namespace
} // namespace scryer
