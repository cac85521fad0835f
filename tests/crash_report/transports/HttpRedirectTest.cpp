// The tracker connection's request loop over scripted answers, without a network: what each hop
// sends, where a redirection leads, and where the connection stops following.
#include "crash_report/transports/THTTPConnectionBase.h"

#include <gtest/gtest.h>

#include <deque>

using namespace scryer;

namespace {

// One scripted reply. fails stands for a transport error, with no status read.
struct Answer {
    int32_t status = 200;
    std::string location; // where the answer sends the request next
    std::string body;
    bool fails = false;
};
Answer Redirect(int32_t status, const std::string& to) { return {status, to, "", false}; }
Answer Page(const std::string& body) { return {200, "", body, false}; }
Answer Broken() { return {0, "", "", true}; }

// Overrides Connected and SendOnce, so the base's SendRequest loop runs over scripted answers. It
// records each request sent and each progress kind reported.
class ScriptedConnection : public THTTPConnectionBase {
public:
    explicit ScriptedConnection(const std::string& url = "http://tracker.test/bugs/") : THTTPConnectionBase(url, "") {}
    void Progress(int kind, int) override { kinds.push_back(kind); }

    bool connected = true;
    std::deque<Answer> answers;
    std::vector<HttpRequestParts> sent;
    std::vector<int> kinds;

protected:
    bool Connected() const override { return connected; }
    bool SendOnce(const HttpRequestParts& parts, bool, THTTPResponse& response, std::string& location) override
    {
        sent.push_back(parts);
        // Once the script runs out, every further answer is a 302 to "again", so an empty script
        // redirects without end.
        const Answer a = answers.empty() ? Redirect(302, "again") : answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (a.fails) {
            // On failure the status is left untouched, so the status of the previous hop stays in
            // the response.
            response.errorCode = 12030;
            response.errorText = "The connection with the server has been terminated.";
            return false;
        }
        response.statusCode = a.status;
        response.rawBody = a.body;
        location = a.location;
        return true;
    }
};

// A relative location keeps the folder and replaces the document and query. An absolute path sets
// the folder up to its last "/". An absolute URL is followed only for the same host, compared
// without regard to case, and the same port: an explicit ":80" or plain http. https means 443 and
// is refused, and a refusal names the location.
TEST(HttpRedirect, WhereARedirectionLeads)
{
    const struct {
        const char* location;
        bool followed;
        RequestTarget target; // after the redirection, from folder "/bugs/", "form.php", "?x=1"
    } cases[] = {
        {"view.php?id=7", true, {"/bugs/", "view.php", "?id=7"}},
        {"/other/page.html", true, {"/other/", "page.html", ""}},
        {"http://TRACKER.test/moved/here", true, {"/moved/", "here", ""}},
        {"http://tracker.test:80/x.php", true, {"/", "x.php", ""}},
        {"https://tracker.test/secure", false, {}}, // port 443 is another service
        {"http://tracker.test:8080/x.php", false, {}},
        {"http://elsewhere.test/bugs/view.php", false, {}},
    };
    for (const auto& k : cases) {
        RequestTarget target{"/bugs/", "form.php", "?x=1"};
        std::string refusal;
        EXPECT_EQ(RedirectedTarget(k.location, "tracker.test", 80, target, refusal), k.followed) << k.location;
        if (k.followed) {
            EXPECT_EQ(target.folder, k.target.folder) << k.location;
            EXPECT_EQ(target.document, k.target.document) << k.location;
            EXPECT_EQ(target.query, k.target.query) << k.location;
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_EQ(refusal, std::string("Redirection to another host: ") + k.location);
        }
    }
}

// A posted form that is redirected: the next hop is a plain GET of the new page, and the final
// page is what the caller reads, its control characters as blanks for the scrapers.
TEST(HttpRedirect, APostedFormIsFollowedAsAPlainGet)
{
    // The POST goes to "bugs/report.php" with body "summary=a%20b". The 302 leads to a GET of
    // "bugs/done.php?id=3" with no body. body turns each CR and LF into a blank, while rawBody
    // keeps them.
    ScriptedConnection c;
    c.answers = {Redirect(302, "done.php?id=3"), Page("<p>filed\r\n</p>")};
    THTTPResponse r;
    ASSERT_TRUE(c.SendRequest({"report.php", RequestMethod::PostUrlEncoded, {{"summary", "a b"}}}, r, true));
    ASSERT_EQ(c.sent.size(), 2u);
    EXPECT_EQ(c.sent[0].verb, "POST");
    EXPECT_EQ(c.sent[0].object, "bugs/report.php");
    EXPECT_EQ(c.sent[0].body, "summary=a%20b");
    EXPECT_EQ(c.sent[1].verb, "GET");
    EXPECT_EQ(c.sent[1].object, "bugs/done.php?id=3");
    EXPECT_EQ(c.sent[1].body, "");
    EXPECT_EQ(r.document, "done.php");
    EXPECT_EQ(r.body, "<p>filed  </p>");
    EXPECT_EQ(r.rawBody, "<p>filed\r\n</p>");
    EXPECT_EQ(c.Response().document, "done.php");
    // With the third argument true, the finished request reports progress once, with kind 7. The
    // loop case below passes false and reports none.
    EXPECT_EQ(c.kinds, std::vector<int>{7});
}

TEST(HttpRedirect, WhereTheConnectionStops)
{
    {
        ScriptedConnection loop; // every answer redirects again
        THTTPResponse r;
        EXPECT_FALSE(loop.SendRequest({"start.php"}, r, false));
        // Each redirection is one more send, so the loop stops after kMaxRedirects + 1 sends.
        // errorCode stays 0 because no transport error occurred.
        EXPECT_EQ(loop.sent.size(), size_t(THTTPConnectionBase::kMaxRedirects) + 1);
        EXPECT_EQ(r.errorCode, 0);
        EXPECT_EQ(r.errorText, "Too many redirections (10).");
        EXPECT_TRUE(loop.kinds.empty());
    }
    {
        // The first answer leads off the host, so nothing more is sent, and the connection's own
        // Response() carries the same error text.
        ScriptedConnection away;
        away.answers = {Redirect(301, "http://elsewhere.test/login.php")};
        THTTPResponse r;
        EXPECT_FALSE(away.SendRequest({"start.php"}, r, true));
        EXPECT_EQ(away.sent.size(), 1u);
        EXPECT_EQ(r.errorText, "Redirection to another host: http://elsewhere.test/login.php");
        EXPECT_EQ(away.Response().errorText, r.errorText);
    }
    {
        // The second hop fails. The response keeps the 302 from the first answer together with the
        // failure's error code.
        ScriptedConnection broken;
        broken.answers = {Redirect(302, "next.php"), Broken()};
        THTTPResponse r;
        EXPECT_FALSE(broken.SendRequest({"start.php"}, r, false));
        EXPECT_EQ(r.errorCode, 12030);
        EXPECT_EQ(r.statusCode, 302) << "the last answer read stays";
    }
    {
        // When not connected, SendOnce is never reached. The error code is -1 and the text names
        // the missing WinInet library.
        ScriptedConnection closed;
        closed.connected = false;
        THTTPResponse r;
        EXPECT_FALSE(closed.SendRequest({"start.php"}, r, false));
        EXPECT_TRUE(closed.sent.empty());
        EXPECT_EQ(r.errorCode, -1);
        EXPECT_EQ(r.errorText, " - Cannot find the \"wininet.dll\" library.");
    }
}

} // namespace
