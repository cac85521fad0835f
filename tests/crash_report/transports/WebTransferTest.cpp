// HTTP(S) requests and uploads and FTP uploads through WinInet, against http_peers.py and
// ftp_server.py started by transport-peers.sh inside a private network namespace.
#include "crash_report/transports/THTTPConnectionBase.h"
#include "crash_report/transports/TrackerForm.h"
#include "crash_report/transports/WebUploads.h"
#include "tests/crash_report/transports/TransportTestServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace scryer;

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

class Connection : public THTTPConnectionBase {
public:
    using THTTPConnectionBase::THTTPConnectionBase;
    void Progress(int kind, int percent) override
    {
        kinds.push_back(kind);
        if (kind == 6) {
            EXPECT_LE(percent, 100);
        }
    }
    std::vector<int> kinds;
};

bool WinInetDisabled() { return Env("ORV_DLL_OVERRIDES").find("wininet=d") != std::string::npos; }

class WebTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = Env("ORV_PEER_DIR");
        if (dir_.empty() || Env("ORV_HTTP_PORT").empty())
            GTEST_SKIP() << "run through transport-peers.sh";
        if (WinInetDisabled())
            GTEST_SKIP() << "WinInet is disabled in this run";
        http_ = uint16_t(std::atoi(Env("ORV_HTTP_PORT").c_str()));
        https_ = uint16_t(std::atoi(Env("ORV_HTTPS_PORT").c_str()));
        proxy_ = uint16_t(std::atoi(Env("ORV_PROXY_PORT").c_str()));
        ftp_ = uint16_t(std::atoi(Env("ORV_FTP_PORT").c_str()));
        SetWebProxy("", "", "");
    }

    HttpUpload Upload(const std::string& path) const
    {
        HttpUpload u;
        u.host = "127.0.0.1";
        u.port = http_;
        u.path = path;
        u.user = "up:loader";
        u.password = "s3cr\xE9t";
        u.fields = {{"product", "Brisavel"}, {"note", "a b&c"}};
        u.storedNames = {"BugReport.zip", "missing.txt", "Shot.png"};
        u.files = {dir_ + "/report.zip", dir_ + "/no-such-file", dir_ + "/shot.png"};
        return u;
    }

    FtpUpload Ftp(std::vector<std::string> storedNames, std::vector<std::string> files) const
    {
        FtpUpload u;
        u.host = "127.0.0.1";
        u.port = ftp_;
        u.user = "up";
        u.password = "pw";
        u.folder = "in";
        u.storedNames = std::move(storedNames);
        u.files = std::move(files);
        return u;
    }

    std::string dir_;
    uint16_t http_ = 0, https_ = 0, proxy_ = 0, ftp_ = 0;
    RecordedWarnings services_;
};

TEST_F(WebTransfer, HttpUploadArrivesWhole)
{
    const std::string zip = std::string("PK\x03\x04", 4) + std::string(3000, '\0') + "end";
    WriteText(dir_ + "/report.zip", zip);
    WriteText(dir_ + "/shot.png", std::string(5000, '\x89'));
    std::string error;
    std::vector<size_t> done;
    EXPECT_EQ(UploadFilesHTTP(Upload("/upload"), error,
                              [&](int kind, size_t, size_t d) {
                                  if (kind == 2)
                                      done.push_back(d);
                              }),
              0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadText(dir_ + "/upload-sl_upload_file_0.bin"), zip);
    EXPECT_EQ(ReadText(dir_ + "/upload-sl_upload_file_0.name"), "BugReport.zip");
    EXPECT_EQ(ReadText(dir_ + "/upload-sl_upload_file_2.bin"), std::string(5000, '\x89'));
    EXPECT_FALSE(std::ifstream(dir_ + "/upload-sl_upload_file_1.bin").good()); // the gap stays
    EXPECT_EQ(ReadText(dir_ + "/upload-note.bin"), "a b&c");
    EXPECT_EQ(ReadText(dir_ + "/upload-auth.txt"), "up:loader:s3cr\xE9t");
    ASSERT_FALSE(done.empty());
    EXPECT_GT(done.size(), 7u); // pieces of 1024 bytes
}

TEST_F(WebTransfer, HttpUploadStatusTable)
{
    WriteText(dir_ + "/report.zip", "zip");
    std::string error;
    EXPECT_EQ(UploadFilesHTTP(Upload("/upload201"), error, nullptr), 0);
    EXPECT_EQ(UploadFilesHTTP(Upload("/upload500"), error, nullptr), 500);
    EXPECT_EQ(error, "Internal Server Error");
    HttpUpload closed = Upload("/upload");
    closed.port = 1;
    EXPECT_EQ(UploadFilesHTTP(closed, error, nullptr), 12029);
    EXPECT_EQ(error, "The attempt to connect to the server failed.");
    HttpUpload secure = Upload("/upload");
    secure.https = true;
    secure.port = https_;
    EXPECT_EQ(UploadFilesHTTP(secure, error, nullptr), 0) << error;
}

TEST_F(WebTransfer, RequestsFollowRedirectsWithinBounds)
{
    Connection c("http://127.0.0.1:" + std::to_string(http_) + "/", "");
    ASSERT_TRUE(c.Open());
    THTTPResponse r;
    const struct {
        const char* path;
        bool ok;
        const char* document;
        const char* error;
    } cases[] = {
        {"redirect", true, "page.html", ""},
        {"see-other", true, "page.html", ""},
        {"refresh", true, "page.html", ""},
        {"loop", false, "", "Too many redirections (10)."},
        {"other-host", false, "", "Redirection to another host: http://elsewhere.test/x"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.SendRequest({k.path}, r, true), k.ok) << k.path;
        if (k.ok) {
            EXPECT_EQ(r.statusCode, 200) << k.path;
            EXPECT_EQ(r.document, k.document) << k.path;
            EXPECT_TRUE(c.ResponseMatches("PAGE.HTML", "</FORM>", "error")) << k.path;
        } else {
            EXPECT_EQ(r.errorText, k.error) << k.path;
        }
    }
    ASSERT_TRUE(c.SendRequest({"redirect"}, r, false));
    TrackerForm form(c.Response());
    form.SetRequest("form", RequestMethod::PostUrlEncoded);
    form.AddInputField("token");
    form.AddField("summary", "a b&c");
    ASSERT_TRUE(c.SendRequest(form.Request(), r, true));
    EXPECT_EQ(r.body, "token=t0k&summary=a%20b%26c");
    c.Close();
    EXPECT_EQ(c.kinds.front(), 0);
    EXPECT_EQ(c.kinds.back(), 9);
}

TEST_F(WebTransfer, ProxyAsksForItsLogin)
{
    Connection c("http://tracker.test/bugs/", "proxyuser:proxy%40pw@127.0.0.1:" + std::to_string(proxy_));
    ASSERT_TRUE(c.Open());
    THTTPResponse r;
    ASSERT_TRUE(c.SendRequest({"page.html"}, r, false)) << r.errorText;
    EXPECT_EQ(r.statusCode, 200);
    // The request line names the tracker, never resolved here (Wine writes the port out).
    EXPECT_EQ(r.body.rfind("proxied http://tracker.test", 0), 0u) << r.body;
    EXPECT_EQ(r.body.substr(r.body.size() - 15), "/bugs/page.html");
    EXPECT_EQ(ReadText(dir_ + "/proxy-auth.txt"), "proxyuser:proxy@pw");
}

// The upload through a proxy that asks for its login: the request is answered with the proxy's
// credentials, as the tracker connection does; without credentials the 407 is the result.
TEST_F(WebTransfer, ProxyAsksForItsLoginOnUploadToo)
{
    WriteText(dir_ + "/report.zip", "zip through the proxy");
    std::remove((dir_ + "/proxy-challenges.txt").c_str());
    std::remove((dir_ + "/upload-sl_upload_file_0.bin").c_str());
    HttpUpload u = Upload("/upload");
    u.host = "upload.test"; // never resolved here: the proxy is asked for it
    SetWebProxy("127.0.0.1:" + std::to_string(proxy_), "proxyuser", "proxy@pw");
    std::string error;
    EXPECT_EQ(UploadFilesHTTP(u, error, nullptr), 0) << error;
    EXPECT_EQ(ReadText(dir_ + "/proxy-auth.txt"), "proxyuser:proxy@pw");
    EXPECT_EQ(ReadText(dir_ + "/upload-sl_upload_file_0.bin"), "zip through the proxy");
    EXPECT_EQ(ReadText(dir_ + "/upload-auth.txt"), "up:loader:s3cr\xE9t");
    EXPECT_EQ(ReadText(dir_ + "/proxy-challenges.txt").rfind("POST http://upload.test", 0), 0u);

    SetWebProxy("127.0.0.1:" + std::to_string(proxy_), "", "");
    EXPECT_EQ(UploadFilesHTTP(u, error, nullptr), 407);
    EXPECT_EQ(error, "Proxy Authentication Required");
    SetWebProxy("", "", "");
}

// A line break or NUL in a value bound for a request line, a header or an FTP command: the
// transfer fails with a text that names the value, and nothing reaches the peer.
TEST_F(WebTransfer, LineBreaksInRequestValuesAreRefused)
{
    WriteText(dir_ + "/report.zip", "zip");
    std::remove((dir_ + "/upload-sl_upload_file_0.bin").c_str());
    const struct {
        std::string path, proxy;
        std::string error;
    } uploads[] = {
        {"/upload\r\nX-Evil: 1", "",
         "The request path \"/upload<CR><LF>X-Evil: 1\" holds a line break or NUL character."},
        {std::string("/upload\0.php", 12), "",
         "The request path \"/upload<NUL>.php\" holds a line break or NUL character."},
        {"/upload\nHost: evil", "", "The request path \"/upload<LF>Host: evil\" holds a line break or NUL character."},
        {"/upload", "127.0.0.1:3128\r\nX: y",
         "The proxy address \"127.0.0.1:3128<CR><LF>X: y\" holds a line break or NUL character."},
    };
    for (const auto& c : uploads) {
        SetWebProxy(c.proxy, "", "");
        std::string error;
        EXPECT_EQ(UploadFilesHTTP(Upload(c.path), error, nullptr), 87) << c.error;
        EXPECT_EQ(error, c.error);
    }
    SetWebProxy("", "", "");
    EXPECT_FALSE(std::ifstream(dir_ + "/upload-sl_upload_file_0.bin").good());

    Connection c("http://127.0.0.1:" + std::to_string(http_) + "/bugs\r\nX-Evil: 1/", "");
    ASSERT_TRUE(c.Open());
    THTTPResponse r;
    EXPECT_FALSE(c.SendRequest({"page.html"}, r, false));
    EXPECT_EQ(r.errorCode, 87);
    EXPECT_EQ(r.errorText, "The request path \"bugs<CR><LF>X-Evil: 1/page.html\" holds a line break or NUL "
                           "character.");

    WriteText(dir_ + "/empty.txt", "");
    const struct {
        void (*change)(FtpUpload&);
        const char* error;
    } ftp[] = {
        {[](FtpUpload& u) { u.user = "up\r\nDELE in/kept.zip"; },
         "The FTP user name \"up<CR><LF>DELE in/kept.zip\" holds a line break or NUL character."},
        {[](FtpUpload& u) { u.password = "pw\r\nDELE in/kept.zip"; },
         "The FTP password holds a line break or NUL character."},
        {[](FtpUpload& u) { u.folder = "in\r\nDELE kept.zip\r\nSTOR x"; },
         "The FTP folder \"in<CR><LF>DELE kept.zip<CR><LF>STOR x\" holds a line break or NUL character."},
        {[](FtpUpload& u) { u.storedNames[0] = "a\nDELE kept.zip"; },
         "The file name \"a<LF>DELE kept.zip\" holds a line break or NUL character."},
    };
    WriteText(dir_ + "/ftp/in/kept.zip", "kept");
    for (const auto& k : ftp) {
        FtpUpload u = Ftp({"refused.zip"}, {dir_ + "/report.zip"});
        k.change(u);
        std::string error;
        EXPECT_EQ(UploadFilesFTP(u, error, nullptr), 87) << k.error;
        EXPECT_EQ(error, k.error);
    }
    EXPECT_EQ(ReadText(dir_ + "/ftp/in/kept.zip"), "kept");
    EXPECT_FALSE(std::ifstream(dir_ + "/ftp/in/refused.zip").good());
}

TEST_F(WebTransfer, HttpsWithASelfSignedCertificate)
{
    Connection c("https://127.0.0.1:" + std::to_string(https_) + "/bugs", "");
    EXPECT_TRUE(c.UsesHttps());
    ASSERT_TRUE(c.Open());
    THTTPResponse r;
    ASSERT_TRUE(c.SendRequest({"page.html"}, r, false)) << r.errorCode << " " << r.errorText;
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_NE(r.body.find("page"), std::string::npos);
}

TEST_F(WebTransfer, FtpUploadIsByteExact)
{
    std::string data(70000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + (i >> 8));
    WriteText(dir_ + "/report.zip", data);
    WriteText(dir_ + "/empty.txt", "");
    FtpUpload u = Ftp({"BugReport.zip", "x\\Empty.txt"}, {dir_ + "/report.zip", dir_ + "/empty.txt"});
    std::string error;
    EXPECT_EQ(UploadFilesFTP(u, error, nullptr), 0) << error;
    EXPECT_EQ(ReadText(dir_ + "/ftp/in/BugReport.zip"), data);
    EXPECT_TRUE(std::ifstream(dir_ + "/ftp/in/Empty.txt").good());

    u.storedNames = {"refuse.zip", "x\\Empty.txt"};
    EXPECT_EQ(UploadFilesFTP(u, error, nullptr), 12003); // the server's final reply counts
    EXPECT_EQ(error.rfind("452 ", 0), 0u) << error;

    u.folder = "missing";
    EXPECT_EQ(UploadFilesFTP(u, error, nullptr), 12003);
    EXPECT_EQ(error.rfind("550 ", 0), 0u) << error;
    u.files.clear();
    EXPECT_EQ(UploadFilesFTP(u, error, nullptr), 0);
}

TEST(WebTransferWithoutWinInet, EveryPathReportsTheMissingLibrary)
{
    if (!WinInetDisabled())
        GTEST_SKIP() << "only with WinInet disabled";
    std::string error = "old";
    EXPECT_EQ(UploadFilesHTTP(HttpUpload{}, error, nullptr), -1);
    EXPECT_EQ(error, "");
    FtpUpload ftp;
    ftp.files = {"x"};
    EXPECT_EQ(UploadFilesFTP(ftp, error, nullptr), -1);
    Connection c("http://127.0.0.1/", "");
    EXPECT_FALSE(c.Open());
    THTTPResponse r;
    EXPECT_FALSE(c.SendRequest({"page.html"}, r, false));
    EXPECT_EQ(r.errorCode, -1);
    EXPECT_EQ(r.errorText, " - Cannot find the \"wininet.dll\" library.");
}

} // namespace
