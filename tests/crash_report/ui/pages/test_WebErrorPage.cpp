// The web error page and its response header; the WinCGI settings a program reads; the page a web
// framework's response leaves, unpacked.
#include "crash_report/options/ScryerOptionFields.h"
#include "crash_report/ui/RelativePath.h"
#include "crash_report/ui/WebErrorPage.h"
#include "crash_report/ui/WebResponsePage.h"
#include "crash_report/ui/WinCgiSettings.h"
#include "tests/crash_report/ui/pages/GzipMember.h"

#include <gtest/gtest.h>

#include <regex>

namespace scryer {
namespace {

using pagestest::GzipMember;

// Each row wraps the same page in a gzip member whose optional header fields differ, or damages
// the member; GunzipText must give back exactly the page when the row says it unpacks, and no text
// at all otherwise.
TEST(WebResponsePage, GzipMembersUnpackWhateverTheirHeaderCarries)
{
    const std::string page = "<html><body>Saldo: 12,50</body></html>";
    // GzipMember's second and third arguments set the flag byte and the bytes after the fixed
    // header; std::string("page.html", 10) keeps the literal's terminating NUL that ends the name,
    // while the plain literal in the later row leaves the name without one.
    const struct {
        const char* name;
        std::string bytes;
        bool unpacks;
    } table[] = {
        {"plain header", GzipMember(page), true},
        {"file name", GzipMember(page, 0x08, std::string("page.html", 10)), true},
        {"extra field, name, comment and header CRC",
         GzipMember(page, 0x1E,
                    std::string("\x03\x00xyz", 5) + std::string("p\0", 2) + std::string("note\0", 5) + "CR"),
         true},
        {"a name that never ends", GzipMember(page, 0x08, "page.html"), false},
        {"an extra field longer than the data", GzipMember(page, 0x04, std::string("\xFF\x7F", 2)), false},
        {"cut in the deflate data", GzipMember(page).substr(0, 20), false},
        {"not deflate", std::string("\x1F\x8B\x07", 3) + GzipMember(page).substr(3), false},
        {"header alone", GzipMember(page).substr(0, 9), false},
    };
    for (const auto& row : table) {
        // kWebPageLimit caps the unpacked size; the last check below shows what happens past such
        // a cap.
        const std::optional<std::string> text = GunzipText(row.bytes, kWebPageLimit);
        EXPECT_EQ(text.has_value(), row.unpacks) << row.name;
        // The text is compared only when something was unpacked, so a failing row reports just the
        // has_value mismatch.
        if (text) {
            EXPECT_EQ(*text, page) << row.name;
        }
    }
    // A 5000-byte page with a limit of 4999 gives no text rather than a text cut to the limit.
    EXPECT_FALSE(GunzipText(GzipMember(std::string(5000, 'x')), 4999)) << "past the limit";
}

// A body is kept only when its content type is HTML, matched regardless of case and with
// parameters such as charset allowed; a gzip body is unpacked first and flagged as compressed,
// while a body carrying the given id marker, or a damaged gzip body, leaves kept false and page
// empty.
TEST(WebResponsePage, OnlyTheProgramsOwnHtmlIsKept)
{
    const std::string page = "<html>Pedido 42 gravado</html>";
    // Ends with the same marker that is passed as the third argument, so it counts as the
    // library's own page.
    const std::string own = "<html>report</html><!-- ScryerLog ID: 0000BEEF -->";
    const struct {
        const char* contentType;
        std::string content;
        bool kept, compressed;
        std::string keptPage;
    } table[] = {
        {"text/html", page, true, false, page},
        {"Text/HTML; charset=ISO-8859-1", GzipMember(page), true, true, page},
        {"text/plain", page, false, false, ""},
        {"application/json", GzipMember(page), false, false, ""},
        {"text/html", own, false, false, ""},
        {"text/html", GzipMember(page).substr(0, 12), false, false, ""}, // damaged: nothing kept
    };
    for (const auto& row : table) {
        const WebResponsePage taken =
            TakeWebResponsePage(row.contentType, row.content, "<!-- ScryerLog ID: 0000BEEF -->");
        EXPECT_EQ(taken.kept, row.kept) << row.contentType;
        EXPECT_EQ(taken.compressed, row.compressed) << row.contentType;
        EXPECT_EQ(taken.page, row.keptPage) << row.contentType;
    }
    // With an empty marker nothing can be recognised as the library's page, so the same body is
    // kept.
    EXPECT_TRUE(TakeWebResponsePage("text/html", own, "").kept) << "no error page made yet: nothing is the library's";
}

// Each pair of spaces becomes two &nbsp; and an odd third space stays plain (three spaces give
// "&nbsp;&nbsp; "); the HTML special characters become entities, text already escaped is escaped
// again, and only a CRLF pair gains <br>, while a lone LF or CR stays as it is.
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

// The tag, in any case, is replaced by the body at each place it occurs; a <title> with the
// escaped title goes in front unless an opening title comes before any closing one, and the id
// comment follows with the number as eight upper-case hex digits (0xBEEF gives 0000BEEF).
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
        EXPECT_EQ(BuildHTMLErrorPage("BODY", row.Template, "Error & more", 0xBEEF), row.Expected + id) << row.Template;
    // A blank template (control characters and blanks only) is the default one.
    const std::string fromBlank = BuildHTMLErrorPage("BODY", " \t\r\n ", "Error occurred", 1);
    EXPECT_EQ(fromBlank, "<title>Error occurred</title>" +
                             std::string(kDefaultHtmlTemplate)
                                 .replace(std::string(kDefaultHtmlTemplate).find("<%HTML_TAG%>"), 12, "BODY") +
                             "<!-- ScryerLog ID: 00000001 -->");
}

// GenerateHTML escapes the report before building the page, and the id it draws from the number
// source stays readable through LastHtmlPageId; the OK button markup follows the id directly.
TEST(WebErrorPage, GeneratedPageEscapesTheReportAndKeepsItsId)
{
    uint32_t next = 0x1234ABCD;
    // A counter starting at 0x1234ABCD, so the first generated page gets the id 1234ABCD.
    SetHtmlPageNumberSource([&] { return next++; });
    const std::string page = GenerateHTML("x < y\r\n\"q\"", true, "", "Error occurred");
    EXPECT_NE(page.find("x &lt; y<br>\r\n&quot;q&quot;"), std::string::npos);
    EXPECT_EQ(LastHtmlPageId(), "<!-- ScryerLog ID: 1234ABCD -->");
    EXPECT_NE(page.find(LastHtmlPageId() + kHtmlOkButton), std::string::npos);
    // With no source set the number comes from elsewhere, so only the id's form is checked: eight
    // upper-case hex digits.
    SetHtmlPageNumberSource(nullptr);
    GenerateHTML("a", false, "", "t");
    EXPECT_TRUE(std::regex_match(LastHtmlPageId(), std::regex("<!-- ScryerLog ID: [0-9A-F]{8} -->")));
}

// The status line appears only when the flag is set; the length is copied as given in decimal, and
// the header ends with an empty "Content:" line and a blank line.
TEST(WebErrorPage, ResponseHeaderCountsBytes)
{
    EXPECT_EQ(WebResponseHeader(1234, true),
              "Status: 200 Error\r\nContent-Type: text/html\r\nContent-Length: 1234\r\nContent:\r\n\r\n");
    EXPECT_EQ(WebResponseHeader(0, false), "Content-Type: text/html\r\nContent-Length: 0\r\nContent:\r\n\r\n");
}

// Quotes group blanks and vanish even inside a word ("a\"b c\"d" gives "ab cd"), an empty quoted
// pair gives an empty parameter, a run of blanks and tabs separates once, a backslash before the
// last quote stays a backslash, and a line of blanks gives no parameters.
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

// Sections and keys are matched regardless of case, blanks around key and value are trimmed, and
// CRLF, LF and lone CR all end lines; a missing section or an empty value gives "". The output
// file is the fourth parameter, otherwise [System] Output File, but "" whenever Request Method is
// empty, even with a name given.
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
    // The folder may end with or without a backslash, names compare regardless of case, each
    // folder level left behind adds "..\", and a file on another drive keeps its full path.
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
