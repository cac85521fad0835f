// Address splitting and building, form encodings and the multipart bodies, byte for byte.
#include "crash_report/transports/MultipartBody.h"
#include "crash_report/transports/WebUrl.h"
#include "crash_report/transports/WinInetErrors.h"

#include <gtest/gtest.h>

#include <regex>

using namespace scryer;

namespace {

TEST(WebUrl, SplitTable)
{
    const struct {
        const char* url;
        bool ok;
        const char *scheme, *user, *password, *host;
        unsigned port;
        const char* path;
    } cases[] = {
        {"https://h/bugs", true, "https", "", "", "h", 0, "bugs"},
        {"  http://h/x:8080/ ", true, "http", "", "", "h", 8080, "x"},
        {"http://h:8080/x", true, "http", "", "", "h", 8080, "x"},
        {"h:21/reports/in", true, "", "", "", "h", 21, "reports/in"},
        {"ftp://u:p@ftp.example.test/up", true, "ftp", "u", "p", "ftp.example.test", 0, "up"},
        {"http://u@h/", true, "http", "u", "", "h", 0, ""},
        {"http://u%3Ax:p%40s%2Fw@h:81/a", true, "http", "u:x", "p@s/w", "h", 81, "a"},
        {"http://h/a@b:c/d", true, "http", "", "", "h", 0, "a@b:c/d"},
        {"http://h/x/y/", true, "http", "", "", "h", 0, "x/y"},
        {"http://h", true, "http", "", "", "h", 0, ""},
        {"http://h:99999/x", false, "", "", "", "", 0, ""},
        {"http://h:80a/x", false, "", "", "", "", 0, ""},
        {"http://h/x:70000/", false, "", "", "", "", 0, ""},
        {"http://h_x/", false, "", "", "", "", 0, ""},
    };
    for (const auto& c : cases) {
        UrlParts p;
        ASSERT_EQ(SplitURL(c.url, p), c.ok) << c.url;
        if (!c.ok)
            continue;
        EXPECT_EQ(p.scheme, c.scheme) << c.url;
        EXPECT_EQ(p.user, c.user) << c.url;
        EXPECT_EQ(p.password, c.password) << c.url;
        EXPECT_EQ(p.host, c.host) << c.url;
        EXPECT_EQ(p.port, c.port) << c.url;
        EXPECT_EQ(p.path, c.path) << c.url;
    }
}

TEST(WebUrl, LoginRoundTrip)
{
    EXPECT_EQ(BuildUrlWithLogin("http://h/bugs", "", "", "0"), "http://h/bugs");
    EXPECT_EQ(BuildUrlWithLogin("http://h/bugs/", "u", "p", "8080"), "http://u:p@h/bugs/:8080");
    EXPECT_EQ(BuildUrlWithLogin("h/up", "u", "", "x"), "u:@h/up");
    const std::string user = "d@m:n/1", password = "p@ss:w/rd %";
    UrlParts p;
    ASSERT_TRUE(SplitURL(BuildUrlWithLogin("ftp://files.example.test/in", user, password, "2121"), p));
    EXPECT_EQ(p.user, user);
    EXPECT_EQ(p.password, password);
    EXPECT_EQ(p.host, "files.example.test");
    EXPECT_EQ(p.port, 2121);
    EXPECT_EQ(p.path, "in");
}

TEST(WebUrl, PathQueryAndEncoding)
{
    std::string folder, document, query;
    SplitPathQuery("bugs/view.php?id=1/2", folder, document, query);
    EXPECT_EQ(folder, "bugs/");
    EXPECT_EQ(document, "view.php");
    EXPECT_EQ(query, "?id=1/2");
    SplitPathQuery("index.php", folder, document, query);
    EXPECT_EQ(folder + "|" + document + "|" + query, "|index.php|");

    EXPECT_EQ(URLEncode("a b&c"), "a%20b%26c");
    EXPECT_EQ(URLEncode("\xE9-_.~"), "%E9%2D%5F%2E%7E");
    EXPECT_EQ(PercentDecode("a%20b%zz%4"), "a b%zz%4");
    EXPECT_TRUE(std::regex_match(MakeBoundary(), std::regex("-{27}[0-9A-F]{12}")));
}

TEST(WebUrl, FormBodies)
{
    const std::vector<FormField> fields = {{"summary", "a b&c"}, {"n", ""}};
    EXPECT_EQ(UrlEncodedBody(fields), "summary=a%20b%26c&n=");
    EXPECT_EQ(QueryWithFields("", fields), "?summary=a%20b%26c&n=");
    EXPECT_EQ(QueryWithFields("?x=1", {{"a b", "c"}}), "?x=1&a%20b=c");

    const std::vector<FormFile> files = {{"report", "BugReport.zip", std::string("PK\0\x01", 4)},
                                         {"shot", "missing.png", std::nullopt},
                                         {"log", "a\"b\r\n.txt", std::string("L")}};
    EXPECT_EQ(ConnectionMultipartBody("B", {{"f", "v"}}, files),
              "--B\r\nContent-Disposition: form-data; name=\"f\";\r\n\r\nv\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"report\"; filename=\"BugReport.zip\";\r\n"
              "Content-Type: application/octet-stream\r\n\r\n" +
                  std::string("PK\0\x01", 4) +
                  "\r\n"
                  "--B\r\nContent-Disposition: form-data; name=\"shot\"; filename=\"\";\r\n"
                  "Content-Type: application/octet-stream\r\n\r\n\r\n"
                  "--B\r\nContent-Disposition: form-data; name=\"log\"; filename=\"a_b__.txt\";\r\n"
                  "Content-Type: application/octet-stream\r\n\r\nL\r\n"
                  "--B--\r\n");
    EXPECT_EQ(UploadMultipartBody("B", {}, files),
              "--B\r\nContent-Disposition: form-data; name=\"sl_upload_file_0\"; filename=\"BugReport.zip\";\r\n"
              "Content-Type: application/octet-stream\r\n\r\n" +
                  std::string("PK\0\x01", 4) +
                  "\r\n"
                  "--B\r\nContent-Disposition: form-data; name=\"sl_upload_file_2\"; filename=\"a_b__.txt\";\r\n"
                  "Content-Type: application/octet-stream\r\n\r\nL\r\n"
                  "--B--\r\n");
}

TEST(WinInetErrors, Table)
{
    EXPECT_EQ(WinInetErrorTableText(12002), "The request has timed out.");
    EXPECT_EQ(WinInetErrorTableText(12029), "The attempt to connect to the server failed.");
    EXPECT_EQ(WinInetErrorTableText(12171), "The function failed due to a security check.");
    EXPECT_EQ(WinInetErrorTableText(12001), "");
    EXPECT_EQ(WinInetErrorTableText(0), "");
    int rows = 0;
    for (unsigned code = 12000; code < 12200; ++code)
        rows += !WinInetErrorTableText(code).empty();
    EXPECT_EQ(rows, kWinInetErrorTextCount);
}

} // namespace
