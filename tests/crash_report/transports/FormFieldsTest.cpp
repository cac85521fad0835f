// The connection's scraped-field operations over a page placed in its response (no network:
// outside Windows the connection never opens, as without WinInet).
#include "crash_report/transports/THTTPConnectionBase.h"

#include <gtest/gtest.h>

using namespace scryer;

namespace {

class PageConnection : public THTTPConnectionBase {
public:
    PageConnection() : THTTPConnectionBase("https://user:pw@tracker.test/bugs?x=1", "proxy.test:3128") {}
    void Progress(int, int) override {}
    void Show(const std::string& raw)
    {
        response_.rawBody = raw;
        response_.body = raw;
        for (char& c : response_.body)
            if (static_cast<unsigned char>(c) < 32)
                c = ' ';
    }
    std::string Field(size_t i) const { return Fields()[i].name + "=" + Fields()[i].value; }
};

TEST(FormFields, ConnectionSettingsFromTheAddress)
{
    PageConnection c;
    EXPECT_TRUE(c.UsesHttps());
    EXPECT_EQ(c.Port(), 443);
    EXPECT_EQ(c.Host(), "tracker.test");
    EXPECT_EQ(c.BasePath(), "bugs/");
    EXPECT_TRUE(c.UsesProxy());
    c.SetRequest("view.php", RequestMethod::Get);
    EXPECT_EQ(c.Path(), "bugs/view.php");
}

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
        PageConnection c;
        c.Show(k.page);
        EXPECT_EQ(c.AddCountedField("summary"), k.result) << k.page;
        if (*k.field) {
            ASSERT_EQ(c.Fields().size(), 1u) << k.page;
            EXPECT_EQ(c.Field(0), k.field);
        } else {
            EXPECT_TRUE(c.Fields().empty()) << k.page;
        }
    }
}

TEST(FormFields, ScrapedFieldsAndTheirFallbacks)
{
    PageConnection c;
    const std::string description = "Steps = 1\r\n<b> &lt;b&gt; &amp;lt;";
    c.Show("<input type=hidden name=\"token\" value=\"t0k\">"
           "<textarea name=\"description\" rows = \"4\">" +
           description +
           "</textarea>"
           "<select name=\"severity\"><option value=\"10\">minor</option><option value=\"50\" "
           "selected>crash</option></select>");
    c.AddInputField("token");
    c.AddInputField("missing");
    c.AddTextareaField("description");
    c.AddSelectedOptionField("severity");
    c.AddOptionField("severity", "MINOR");
    c.AddOptionField("severity", "no such option"); // the selected one instead
    c.AddOptionField("missing", "x");
    c.AddTitleField("title", "2.0", "EAccessViolation", "5f3a");
    c.AddSearchField("search", "EAccessViolation", "5f3a");
    const std::vector<std::string> expected = {"token=t0k",
                                               "description=Steps = 1\r\n<b> <b> &lt;",
                                               "severity=50",
                                               "severity=10",
                                               "severity=50",
                                               "title=[v2.0 - 1]: EAccessViolation (5f3a)",
                                               "search=EAccessViolation (5f3a)"};
    ASSERT_EQ(c.Fields().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(c.Field(i), expected[i]);
}

TEST(FormFields, ResponseMatches)
{
    PageConnection c;
    c.Show("<html>Issue REPORTED</html>");
    c.Response().document = "view.php";
    EXPECT_TRUE(c.ResponseMatches("VIEW.PHP", "reported", "error"));
    EXPECT_FALSE(c.ResponseMatches("edit.php", "", ""));
    EXPECT_FALSE(c.ResponseMatches("", "missing", ""));
    EXPECT_FALSE(c.ResponseMatches("", "", "issue"));
    EXPECT_TRUE(c.ResponseMatches("", "", ""));
}

} // namespace
