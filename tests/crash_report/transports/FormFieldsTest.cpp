// A tracker form's scraped fields over a page the tracker answered, the bytes each request goes out
// as, and the connection's settings and page checks (no network: outside Windows the connection
// never opens, as without WinInet).
#include "crash_report/transports/THTTPConnectionBase.h"
#include "crash_report/transports/TrackerForm.h"

#include <gtest/gtest.h>

using namespace scryer;

namespace {

// Gives the connection base a concrete class: the progress callback does nothing, so tests can
// read the settings the constructor derives from an address and check the pages it holds.
class PageConnection : public THTTPConnectionBase {
public:
    // The default address carries user info, a folder and a query, and a proxy is given, so one
    // object shows each part handled: host "tracker.test", port 443 from https, base path "bugs/"
    // with "?x=1" left out.
    explicit PageConnection(const std::string& url = "https://user:pw@tracker.test/bugs?x=1",
                            const std::string& proxy = "proxy.test:3128")
        : THTTPConnectionBase(url, proxy)
    {
    }
    // Progress reports are ignored, since no request is ever sent here.
    void Progress(int, int) override {}
};

// Wraps raw markup in a response through SetBody, so the scrapers read it as they would read a
// tracker's answer.
THTTPResponse Page(const std::string& raw)
{
    THTTPResponse page;
    page.SetBody(raw);
    return page;
}

std::string Field(const TrackerForm& form, size_t i)
{
    // Renders the i-th collected field as "name=value". The index is not checked, so callers first
    // assert the field count, as CountedTitleTable and ScrapedFieldsAndTheirFallbacks do.
    return form.Request().fields[i].name + "=" + form.Request().fields[i].value;
}

TEST(FormFields, ConnectionSettingsFromTheAddress)
{
    PageConnection c;
    EXPECT_TRUE(c.UsesHttps());
    EXPECT_EQ(c.Port(), 443);
    EXPECT_EQ(c.Host(), "tracker.test");
    EXPECT_EQ(c.BasePath(), "bugs/");
    EXPECT_TRUE(c.UsesProxy());
    // PathOf joins the base path and the document: "bugs/" and "view.php" give "bugs/view.php".
    EXPECT_EQ(c.PathOf({"view.php"}), "bugs/view.php");

    // Every address gets a base path ending in "/": a tracker at the server's root too.
    const struct {
        const char* url;
        const char* base;
        uint16_t port;
    } cases[] = {
        {"http://tracker.test/", "/", 80},         {"http://tracker.test", "/", 80},
        {"https://tracker.test:8443/", "/", 8443}, {"http://tracker.test/mantis/", "mantis/", 80},
        {"http://tracker.test/a/b", "a/b/", 80},
    };
    // With an empty proxy no proxy is used. The whole path becomes the folder with one "/" added:
    // "/a/b" gives "a/b/", and an address with no path at all gives "/". An explicit ":8443"
    // overrides the https default.
    for (const auto& k : cases) {
        PageConnection root(k.url, "");
        EXPECT_EQ(root.BasePath(), k.base) << k.url;
        EXPECT_EQ(root.Port(), k.port) << k.url;
        EXPECT_FALSE(root.UsesProxy());
    }
}

// The bytes each method sends: the request line's object, the content type and the body. Values
// with line breaks stay inside the body or the encoded query; part names are made header-safe.
TEST(FormFields, RequestsAsBuilt)
{
    // One row per request method; the multipart row also expects the file part that the loop adds.
    const struct {
        RequestMethod method;
        const char* document;
        const char* query;
        std::vector<FormField> fields;
        const char* verb;
        const char* object;
        const char* contentType;
        std::string body;
    } cases[] = {
        {RequestMethod::Get,
         "search.php",
         "?f=3",
         {{"q", "a b&c\r\n"}, {"x y", "1"}},
         "GET",
         "/search.php?f=3&q=a%20b%26c%0D%0A&x%20y=1",
         "",
         ""},
        {RequestMethod::Get, "page.php", "", {{"id", "7"}}, "GET", "/page.php?id=7", "", ""},
        {RequestMethod::PostUrlEncoded,
         "login.php",
         "",
         {{"user", "me\r\nHost: evil"}, {"pw", "="}},
         "POST",
         "/login.php",
         "Content-Type: application/x-www-form-urlencoded",
         "user=me%0D%0AHost%3A%20evil&pw=%3D"},
        {RequestMethod::PostMultipart,
         "report.php",
         "",
         {{"na\"me\r\nX-Evil: 1", "line one\r\nline two"}},
         "POST",
         "/report.php",
         "Content-Type: multipart/form-data; boundary=BOUNDARY",
         "--BOUNDARY\r\nContent-Disposition: form-data; name=\"na_me__X-Evil: 1\";\r\n\r\nline one\r\nline two\r\n"
         "--BOUNDARY\r\nContent-Disposition: form-data; name=\"fi_le\"; filename=\"\";\r\n"
         "Content-Type: application/octet-stream\r\n\r\n\r\n--BOUNDARY--\r\n"},
    };
    for (const auto& k : cases) {
        // Aggregate order is document, method, fields.
        FormRequest request{k.document, k.method, k.fields};
        // Multipart rows get a file part whose name holds a line break and whose path does not
        // exist. The expected body shows the name as "fi_le", an empty filename and no content
        // bytes, so a missing file still yields an empty part.
        if (k.method == RequestMethod::PostMultipart)
            request.files.emplace_back("fi\nle", "/no/such/file");
        // The target is folder "/", the document and the row's query. The fixed boundary makes the
        // multipart body comparable byte for byte. For GET, the fields are appended after an
        // existing query with "&", or after "?" when the query is empty: "/page.php?id=7". Posts
        // keep the object bare and send the encoded fields as the body, where "=" becomes %3D.
        const HttpRequestParts r = BuildRequest(request, {"/", k.document, k.query}, "BOUNDARY");
        EXPECT_EQ(r.verb, k.verb) << k.document;
        EXPECT_EQ(r.object, k.object) << k.document;
        EXPECT_EQ(r.contentType, k.contentType) << k.document;
        EXPECT_EQ(r.body, k.body) << k.document;
    }
}

// AddCountedField reads the input's value, raises the number after " - ", and adds one field. At
// 9999 it returns false and adds nothing. A non-numeric count or a value without a counter is sent
// unchanged, and a missing input returns false.
TEST(FormFields, CountedTitleTable)
{
    const struct {
        const char* page;
        bool result;
        const char* field; // "" for none
    } cases[] = {
        {"<input name=\"summary\" value=\"[v1 - 1]: X (1)\">", true, "summary=[v1 - 2]: X (1)"},
        {"<input name=\"summary\" value=\"[v1 - 9998]: X\">", true, "summary=[v1 - 9999]: X"},
        {"<input name=\"summary\" value=\"[v1 - 9999]: X\">", false, ""},
        {"<input name=\"summary\" value=\"[v1 - abc]: X\">", true, "summary=[v1 - abc]: X"},
        {"<input name=\"summary\" value=\"plain\">", true, "summary=plain"},
        {"<input name=\"other\" value=\"[v1 - 1]: X\">", false, ""},
    };
    for (const auto& k : cases) {
        const THTTPResponse page = Page(k.page);
        TrackerForm form(page);
        // True rows add exactly one field; false rows add none.
        EXPECT_EQ(form.AddCountedField("summary"), k.result) << k.page;
        if (*k.field) {
            ASSERT_EQ(form.Request().fields.size(), 1u) << k.page;
            EXPECT_EQ(Field(form, 0), k.field);
        } else {
            EXPECT_TRUE(form.Request().fields.empty()) << k.page;
        }
    }
}

TEST(FormFields, ScrapedFieldsAndTheirFallbacks)
{
    // Only one level of entities is decoded: "&lt;b&gt;" becomes "<b>" and "&amp;lt;" becomes
    // "&lt;". Literal markup and CR LF are kept.
    const std::string description = "Steps = 1\r\n<b> &lt;b&gt; &amp;lt;";
    const THTTPResponse page = Page("<input type=hidden name=\"token\" value=\"t0k\">"
                                    "<textarea name=\"description\" rows = \"4\">" +
                                    description +
                                    "</textarea>"
                                    "<select name=\"severity\"><option value=\"10\">minor</option><option value=\"50\" "
                                    "selected>crash</option></select>");
    TrackerForm c(page);
    // A field the page lacks adds nothing, so nine calls yield the seven expected entries.
    c.AddInputField("token");
    c.AddInputField("missing");
    c.AddTextareaField("description");
    c.AddSelectedOptionField("severity");
    // Labels match without regard to case: "MINOR" finds value 10. An unknown label falls back to
    // the selected option, 50, and an unknown list adds nothing.
    c.AddOptionField("severity", "MINOR");
    c.AddOptionField("severity", "no such option"); // the selected one instead
    c.AddOptionField("missing", "x");
    // The title starts its counter at 1: "[v" + version + " - 1]: " + exception + " (" + id + ")".
    // The search value drops the version and the counter.
    c.AddTitleField("title", "2.0", "EAccessViolation", "5f3a");
    c.AddSearchField("search", "EAccessViolation", "5f3a");
    const std::vector<std::string> expected = {"token=t0k",
                                               "description=Steps = 1\r\n<b> <b> &lt;",
                                               "severity=50",
                                               "severity=10",
                                               "severity=50",
                                               "title=[v2.0 - 1]: EAccessViolation (5f3a)",
                                               "search=EAccessViolation (5f3a)"};
    // The count is asserted first because Field indexes without checking.
    ASSERT_EQ(c.Request().fields.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Field(c, i), expected[i]);
}

// The three arguments are the expected document, a text the page must contain, and a text it must
// not contain. All three compare without regard to case, and an empty argument checks nothing. So
// "VIEW.PHP" and "reported" match, while "issue" being present fails the check.
TEST(FormFields, ResponseMatches)
{
    PageConnection c;
    // The response is set directly; no request is made.
    c.Response().SetBody("<html>Issue REPORTED</html>");
    c.Response().document = "view.php";
    EXPECT_TRUE(c.ResponseMatches("VIEW.PHP", "reported", "error"));
    EXPECT_FALSE(c.ResponseMatches("edit.php", "", ""));
    EXPECT_FALSE(c.ResponseMatches("", "missing", ""));
    EXPECT_FALSE(c.ResponseMatches("", "", "issue"));
    EXPECT_TRUE(c.ResponseMatches("", "", ""));
}

} // namespace
