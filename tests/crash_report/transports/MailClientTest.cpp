// Mail-client delivery under Wine with a stub MAPI client and a mailto sink registered in the
// throwaway prefix of transport-peers.sh (never Wine's own mail handlers).
#include "crash_report/transports/MailClient.h"
#include "crash_report/transports/MailtoUrl.h"
#include "tests/crash_report/transports/TransportTestServices.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace scryer;

namespace {

// Returns "" when the variable is unset (n is 0) or does not fit the buffer (n is then the size
// needed, 2048 or more).
std::string Env(const char* name)
{
    char value[2048] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n && n < sizeof value ? value : "";
}

// Reads the whole file as bytes; a file that cannot be opened gives "".
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or opens the key and writes a string value whose size counts the terminating NUL; a null
// name writes the key's default value. The ASSERT ends only this helper, not the calling test.
void SetDefault(HKEY root, const char* key, const char* name, const std::string& value)
{
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), ERROR_SUCCESS) << key;
    RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(h);
}

// Deletes the key's default value; a key that cannot be opened is left alone.
void ClearDefault(HKEY root, const char* key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_WRITE, &h) == ERROR_SUCCESS) {
        RegDeleteValueA(h, nullptr);
        RegCloseKey(h);
    }
}

// Tests pick their branch by whether the DLL override string disables mapi32.
bool Mapi32Disabled() { return Env("ORV_DLL_OVERRIDES").find("mapi32=d") != std::string::npos; }

class MailClient : public ::testing::Test {
protected:
    // Skips unless the peer script set the peer directory and the stub path. Earlier output files
    // are deleted, so each test reads only what it wrote. The sink is registered as the mailto
    // command with the link as "%1", the stub as the default mail client, and fixed send options
    // and report text are installed.
    void SetUp() override
    {
        dir_ = Env("ORV_PEER_DIR");
        if (dir_.empty() || Env("ORV_MAPI_STUB").empty())
            GTEST_SKIP() << "run through transport-peers.sh";
        mapiOut_ = dir_ + "/mapi.txt";
        sinkOut_ = dir_ + "/mailto.txt";
        DeleteFileA(mapiOut_.c_str());
        DeleteFileA(sinkOut_.c_str());
        SetEnvironmentVariableA("ORV_MAPI_OUT", mapiOut_.c_str());
        SetEnvironmentVariableA("ORV_MAILTO_OUT", sinkOut_.c_str());
        // The stub's result defaults to 0; tests that need another result set it themselves.
        SetEnvironmentVariableA("ORV_MAPI_RESULT", "0");
        sink_ = Env("ORV_MAILTO_SINK");
        SetDefault(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", nullptr, "\"" + sink_ + "\" %1");
        UseClient(Env("ORV_MAPI_STUB"));
        Transport().sendOptions = [] { return SendOptionSet(); };
        Transport().reportText = [] { return std::string("Report"); };
    }

    // Names the client under Clients\Mail and points its DLLPath at the given library; calling it
    // again swaps the library mid-test.
    void UseClient(const std::string& dll)
    {
        SetDefault(HKEY_CURRENT_USER, "Software\\Clients\\Mail", nullptr, "StubMail");
        SetDefault(HKEY_CURRENT_USER, "Software\\Clients\\Mail\\StubMail", "DLLPath", dll);
    }

    std::string dir_, mapiOut_, sinkOut_, sink_;
    RecordedWarnings warnings_;
};

// One of the two report files does not exist. The stub's record lists only the existing files, the
// extra file first, with full backslash paths. The subject's CR LF becomes one blank, and the
// flags are 9 with ShowProgress and 1 without.
TEST_F(MailClient, MapiStubSeesTheMessage)
{
    if (Mapi32Disabled())
        GTEST_SKIP();
    std::ofstream(dir_ + "/BugReport.zip") << "zip";
    std::ofstream(dir_ + "/shot.png") << "png";
    for (SendOptionSet options : {SendOptionSet(), SendOptionSet(SendOption::ShowProgress)}) {
        DeleteFileA(mapiOut_.c_str());
        Transport().sendOptions = [options] { return options; };
        EXPECT_TRUE(SendMailMapi("a@x.test; b@y.test", "Crash\r\nin module", "Body text",
                                 {dir_ + "/BugReport.zip", dir_ + "/missing.zip"}, {dir_ + "/shot.png"}));
        // The directory is rewritten with backslashes to match the full paths the stub records.
        std::string d = dir_; // as the full path comes back
        for (char& c : d)
            if (c == '/')
                c = '\\';
        EXPECT_EQ(ReadText(mapiOut_),
                  "session=42\nflags=" + std::string(options.Has(SendOption::ShowProgress) ? "9" : "1") +
                      "\nsubject=Crash in module\nnote=Body text\n"
                      "recipient=1|a@x.test|SMTP:a@x.test\nrecipient=1|b@y.test|SMTP:b@y.test\n"
                      "file=4294967295|" +
                      d +
                      "\\shot.png|shot.png\n"
                      "file=4294967295|" +
                      d + "\\BugReport.zip|BugReport.zip\nend\n")
            << options.Bits();
    }
    EXPECT_TRUE(warnings_.list.empty());
}

TEST_F(MailClient, MapiResultsAndTheMailtoFallback)
{
    if (Mapi32Disabled())
        GTEST_SKIP();
    SetEnvironmentVariableA("ORV_MAPI_RESULT", "1"); // the user cancelled: counted as sent
    EXPECT_TRUE(SendMailMapi("a@x.test", "S", "B", {}, {}));
    // Result 2 fails the send and records exactly one warning.
    SetEnvironmentVariableA("ORV_MAPI_RESULT", "2");
    EXPECT_FALSE(SendMailMapi("a@x.test", "S", "B", {}, {}));
    ASSERT_EQ(warnings_.list.size(), 1u);
    EXPECT_EQ(warnings_.list[0], std::make_pair(3, std::string("Cannot send the MAPI message.")));
    // The shell fallback starts the sink with the link. The body is followed by three CR LF pairs
    // and then the report text.
    EXPECT_TRUE(SendMailShell("a@x.test", "S", "B"));
    EXPECT_EQ(ReadText(sinkOut_), "\"" + sink_ + "\" mailto:a@x.test?Subject=S&Body=B%0D%0A%0D%0A%0D%0AReport");

    // Switching to the second stub DLL makes the send fail with a second warning.
    UseClient(Env("ORV_MAPI_STUB_NOLOGOFF"));
    EXPECT_FALSE(SendMailMapi("a@x.test", "S", "B", {}, {}));
    ASSERT_EQ(warnings_.list.size(), 2u);
    EXPECT_EQ(warnings_.list[1].second, "Cannot found the MAPI functions.");
}

TEST_F(MailClient, MailtoCommandLineIsEncoded)
{
    // Recipients separated by "; " are joined with ",". Blanks, quotes and "&" become escapes,
    // while byte 0xE1 is passed as it is.
    EXPECT_TRUE(SendMailShell("a@x.test; b c\"&@y.test", "Ol\xE1 mundo & co", "L1\r\nL2"));
    EXPECT_EQ(ReadText(sinkOut_), "\"" + sink_ +
                                      "\" mailto:a@x.test,b%20c%22%26@y.test?Subject=Ol\xE1%20mundo%20%26%20co"
                                      "&Body=L1%0D%0AL2%0D%0A%0D%0A%0D%0AReport");
    EXPECT_TRUE(warnings_.list.empty());
}

TEST_F(MailClient, LongReportStillStartsTheMailProgram)
{
    // A 40000-character report cannot fit on a command line: the line is cut to kMaxCommandLine
    // but stays above 30000 and carries the cut marker.
    Transport().reportText = [] { return std::string(40000, '#'); };
    EXPECT_TRUE(SendMailShell("a@x.test", "S", "B"));
    const std::string line = ReadText(sinkOut_);
    EXPECT_GT(line.size(), 30000u);
    EXPECT_LE(line.size(), kMaxCommandLine);
    EXPECT_NE(line.find("%5B%2E%2E%2E%5D"), std::string::npos);
    EXPECT_TRUE(warnings_.list.empty());
}

// Runs only with mapi32 disabled. With the default client cleared in both hives, MAPI fails with a
// warning, while the mailto fallback still starts the sink.
TEST_F(MailClient, NoMailClientAtAll)
{
    if (!Mapi32Disabled())
        GTEST_SKIP() << "only with mapi32 disabled";
    ClearDefault(HKEY_CURRENT_USER, "Software\\Clients\\Mail");
    ClearDefault(HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail");
    EXPECT_FALSE(SendMailMapi("a@x.test", "S", "B", {}, {}));
    ASSERT_EQ(warnings_.list.size(), 1u);
    EXPECT_EQ(warnings_.list[0], std::make_pair(3, std::string("Cannot open the MAPI dll.")));
    EXPECT_TRUE(SendMailShell("a@x.test", "S", "B"));
    EXPECT_NE(ReadText(sinkOut_).find("mailto:a@x.test?Subject=S"), std::string::npos);
}

} // namespace
