/*
 * Checks the small text routines against fixed tables. Covered are splitting, searching and
 * replacing, path and file-name handling, elapsed-time wording, UTF-16 and Windows-1252 to UTF-8
 * conversion, environment expansion with an injected lookup, and the web-send progress table. Each
 * test is independent, except that the long-value test sets a real process variable that stays for
 * the rest of the run.
 */
#include "crash_report/base/ElapsedTimeText.h"
#include "crash_report/base/EnvironmentText.h"
#include "crash_report/base/EnvironmentValue.h"
#include "crash_report/base/FileNameText.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/base/Utf8Encode.h"
#include "crash_report/options/WebSendProgress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace scryer;

TEST(TextHelpers, SplitPosReplaceSingleLinePad)
{
    // Each character of the second argument is a separator on its own, pieces are trimmed, and
    // empty pieces are dropped.
    EXPECT_EQ(SplitToList(" a ; ;b,c ;", ";,"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(SplitToList("  ;  ", ";").empty());
    // Positions are 1-based and 0 means not found. A start of 0 finds nothing even though "a" is
    // at 1, and a start past the end finds nothing too.
    EXPECT_EQ(PosFrom("b", "abcb", 1), 2u);
    EXPECT_EQ(PosFrom("b", "abcb", 3), 4u);
    EXPECT_EQ(PosFrom("b", "abcb", 5), 0u);
    EXPECT_EQ(PosFrom("x", "abcb", 1), 0u);
    EXPECT_EQ(PosFrom("a", "abcb", 0), 0u);
    // Replaced text is not scanned again, so "aaa" with "a" to "aa" ends after three replacements
    // instead of looping.
    EXPECT_EQ(ReplaceAll("a.vshost.vshost.exe", ".vshost", ""), "a.exe");
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    // The run CR, LF, tab between a and b gives a single space. The lone control byte and the
    // final LF give one space each.
    EXPECT_EQ(SingleLine("a\r\n\tb\x01"
                         "c\n"),
              "a b c ");
    EXPECT_EQ(SingleLine("plain"), "plain");
    // Padding only adds spaces; longer text is kept whole, not cut.
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadRight("abcde", 4), "abcde");
    EXPECT_EQ(Trim("  \t eabort \r\n"), "eabort");
    EXPECT_TRUE(SameText("EAbort", "eABORT"));
    EXPECT_FALSE(SameText("EAbort", "EAbor"));
    // Names and keywords fold ASCII letters only: Windows-1252 letters keep their case.
    EXPECT_FALSE(SameText("\xC9"
                          "cole",
                          "\xE9"
                          "cole"));
    // Only A to Z are folded, so the Windows-1252 capitals 0xC9 and 0xD6 stay as they are.
    EXPECT_EQ(LowerCase("\xC9OLE \xD6L"), "\xC9ole \xD6l");
    // Trimming removes ASCII white space only; 0xA0 at both ends is kept.
    EXPECT_EQ(TrimmedView(" \xA0x\xA0 "), "\xA0x\xA0"); // the non-breaking space is text
}

TEST(FileNameText, PathsAndNativeNames)
{
    // Even an empty path gets the backslash.
    EXPECT_EQ(IncludeTrailingBackslash(""), "\\");
    EXPECT_EQ(IncludeTrailingBackslash("C:\\a"), "C:\\a\\");
    EXPECT_EQ(IncludeTrailingBackslash("C:\\a\\"), "C:\\a\\");
    EXPECT_EQ(ExtractFilePath("C:\\a\\b.dll"), "C:\\a\\");
    EXPECT_EQ(ExtractFileName("C:\\a\\b.dll"), "b.dll");
    // Only the last name part is searched for a dot, so the dot in the folder "a.d" is not an
    // extension.
    EXPECT_EQ(ExtractFileExt("C:\\a.d\\b"), "");
    EXPECT_EQ(ChangeFileExt("C:\\a.d\\b", ".slf"), "C:\\a.d\\b.slf");
    // Only the last extension is replaced: "b.x.dll" keeps ".x".
    EXPECT_EQ(ChangeFileExt("C:\\a\\b.x.dll", ".slf"), "C:\\a\\b.x.slf");
    EXPECT_EQ(RemoveVsHost("C:\\p\\app.vshost.exe"), "C:\\p\\app.exe");
    // Each character Windows forbids in file names becomes an underscore, while the space is
    // allowed and kept.
    EXPECT_EQ(FileNameSafeText("a\"b*c/d:e<f>g?h\\i|j k"), "a_b_c_d_e_f_g_h_i_j k");
    EXPECT_EQ(CutNativePrefix("\\??\\C:\\a\\b.dll"), "C:\\a\\b.dll");
    EXPECT_EQ(CutNativePrefix("\\\\?\\C:\\x"), "C:\\x");
    EXPECT_EQ(CutNativePrefix("\\\\?\\UNC\\server\\share\\m.dll"), "\\\\?\\UNC\\server\\share\\m.dll");
    EXPECT_EQ(CutNativePrefix("C:\\plain.dll"), "C:\\plain.dll");
}

TEST(ElapsedTimeText, UnitsPluralsAndRounding)
{
    struct Row {
        double days;
        const char* text;
    } rows[] = {
        {0, "0 second"},
        {1.5 / 24, "1 hour, 30 minutes, 0 second"},
        {1 + 2.0 / 24 + 5.0 / 86400, "1 day, 2 hours, 5 seconds"},
        {1.0 / 24, "1 hour, 0 second"}, // 3599.999... seconds before rounding
        {2 + 61.0 / 86400, "2 days, 1 minute, 1 second"},
        {0.4 / 86400, "0 second"},
        {0.6 / 86400, "1 second"},
        {-1, "0 second"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ElapsedTimeText(row.days), row.text) << row.days;
}

TEST(Utf8Encode, SizesCutsAndSurrogates)
{
    const uint16_t text[] = {'a', 0xE9, 0x20AC, 'z'}; // 1 + 2 + 3 + 1 bytes
    // A null output asks for the size: 1 + 2 + 3 + 1 bytes plus the terminator gives 8.
    EXPECT_EQ(Utf8Encode(nullptr, 0, text, 4), 8u);
    char out[16];
    EXPECT_EQ(Utf8Encode(out, sizeof out, text, 4), 8u);
    EXPECT_EQ(std::string(out), "a\xC3\xA9\xE2\x82\xAC"
                                "z");
    // Room for "a" + "é" + terminator, not for the 3-byte euro sign.
    std::memset(out, 'X', sizeof out);
    // A buffer of 5 holds "a" (1), "é" (2) and the terminator (1), which is 4. The euro sign would
    // need 3 more, so it is left out whole and out[4] is not touched.
    EXPECT_EQ(Utf8Encode(out, 5, text, 4), 4u);
    EXPECT_EQ(std::string(out), "a\xC3\xA9");
    EXPECT_EQ(out[4], 'X');
    // A single byte of room holds only the terminator.
    EXPECT_EQ(Utf8Encode(out, 1, text, 4), 1u);
    EXPECT_EQ(out[0], 0);
    out[0] = 'X';
    // A size of 0 writes nothing at all, not even a terminator.
    EXPECT_EQ(Utf8Encode(out, 0, text, 4), 0u);
    EXPECT_EQ(out[0], 'X');
    const uint16_t pair[] = {0xD83D, 0xDE00, 0xD800, 'x'}; // U+1F600, then a lone high surrogate
    // The pair becomes one 4-byte sequence, and the lone high surrogate becomes U+FFFD (3 bytes).
    // With "x" and the terminator that makes 9.
    EXPECT_EQ(Utf8Encode(nullptr, 0, pair, 4), 4u + 3u + 1u + 1u);
    EXPECT_EQ(Utf8Encode(out, sizeof out, pair, 4), 9u);
    EXPECT_EQ(std::string(out), "\xF0\x9F\x98\x80\xEF\xBF\xBDx");
    // The input is read as Windows-1252, where 0x80 is the euro sign and 0xE9 is "é".
    EXPECT_EQ(AnsiToUtf8("a\x80\xE9"), "a\xE2\x82\xAC\xC3\xA9");
    EXPECT_EQ(AnsiToUtf8(""), "");
}

TEST(EnvironmentText, ExpansionCases)
{
    std::map<std::string, std::string> env = {
        {"TEMP", "C:\\Temp"}, {"C", "see"}, {"X", "%TEMP%"}, {"_LineBreak", "\r\n"}};
    // The lookup stands in for the process environment and returns empty text for an unknown name.
    auto lookup = [&env](const std::string& name) {
        auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    };
    struct Row {
        const char* text;
        const char* expanded;
    } rows[] = {
        {"%TEMP%\\log", "C:\\Temp\\log"},
        {"100%% sure", "100 sure"},
        {"ends with %", "ends with %"},
        {"%A B%C%", "%A Bsee"},
        {"%X%", "%TEMP%"}, // values are not expanded again
        {"%UNSET%.", "."},
        {"a%_LineBreak%b", "a\r\nb"},
        {"%TEMP", "%TEMP"},
        {"%%%TEMP%", "C:\\Temp"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ExpandEnvironmentText(row.text, lookup), row.expanded) << row.text;
}

TEST(EnvironmentText, InterpreterVariablesAreEmulated)
{
    // Names are matched without case and give the same shapes as the command interpreter's own
    // variables: ten-character date, eight-character time, and a current folder.
    std::string date = DefaultEnvironmentValue("Date");
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[7], '-');
    std::string time = DefaultEnvironmentValue("TIME");
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_FALSE(DefaultEnvironmentValue("cd").empty());
    EXPECT_EQ(DefaultEnvironmentValue("SCRYER_SURELY_UNSET_VARIABLE"), "");
}

TEST(EnvironmentText, LongValuesComeWhole)
{
    // The string is static because putenv may keep the pointer, so the setting must outlive the
    // test.
    static std::string setting = "SCRYER_LONG_VALUE=" + std::string(5000, 'v') + "end";
    ASSERT_EQ(putenv(setting.data()), 0);
    std::string value = EnvironmentValue("SCRYER_LONG_VALUE");
    EXPECT_EQ(value.size(), 5003u);
    EXPECT_EQ(value.substr(4995), "vvvvvend");
    // The 5003-character value plus the two angle brackets gives 5005, so expansion does not cut
    // long values either.
    EXPECT_EQ(ExpandEnvironmentText("<%SCRYER_LONG_VALUE%>").size(), 5005u);
}

TEST(EnvironmentText, UtcOffsetKeepsMinutes)
{
    // Minutes are kept, not rounded to hours; the range is plus or minus fourteen hours.
    int offset = UtcOffsetMinutes();
    EXPECT_GE(offset, -14 * 60);
    EXPECT_LE(offset, 14 * 60);
    EXPECT_EQ(offset % 15, 0); // every zone in use is a multiple of a quarter hour
}

TEST(WebSendProgress, StepTable)
{
    const TextId texts[] = {TextId::ConnectingServer, TextId::ConnectedServer, TextId::LoggingIn,
                            TextId::SelectProject,    TextId::Searching,       TextId::Modifying,
                            TextId::SendingMessage,   TextId::MessageSent,     TextId::Disconnecting,
                            TextId::Disconnected};
    // Steps 5 and 6 stay at 25 and are the only ones marked as following. The last three steps
    // leave the bar where it is.
    const int positions[] = {5, 10, 15, 20, 25, 25, 25, kProgressUnchanged, kProgressUnchanged, kProgressUnchanged};
    for (int step = 0; step < kWebSendSteps; ++step) {
        ASSERT_NE(WebSendProgressStep(step), nullptr);
        EXPECT_EQ(WebSendProgressStep(step)->text, texts[step]);
        EXPECT_EQ(WebSendProgressStep(step)->position, positions[step]) << step;
        EXPECT_EQ(WebSendProgressStep(step)->follows, step == 5 || step == 6) << step;
    }
    // Step numbers outside 0 to 9 give no entry, on either side.
    EXPECT_EQ(WebSendProgressStep(-1), nullptr);
    EXPECT_EQ(WebSendProgressStep(10), nullptr);
}
