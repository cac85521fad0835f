// The rich-edit pages' RTF, byte for byte, over small sections in the report's layout.
#include "crash_report/ui/PageRtf.h"

#include <gtest/gtest.h>

namespace scryer {
namespace {

// Expected RTF header for a default RtfFont: code page 1252, charset 0 and Lucida Console at
// \fs16, which is 8 points because RTF counts half-points. The colour table opens with an empty
// entry, so \cf1 is (0,100,100), \cf2 black, \cf3 (40,40,40), \cf4 (0,0,160), \cf5 (160,0,0), \cf6
// (80,80,80) and \cf7 (0,100,0).
const std::string Frame =
    R"({\rtf1\ansi\ansicpg1252\deff0\deflang1040{\fonttbl{\f0\fmodern\fprq1\fcharset0 Lucida Console;}})"
    "\r\n"
    R"({\colortbl ;\red0\green100\blue100;\red0\green0\blue0;\red40\green40\blue40;\red0\green0\blue160;)"
    R"(\red160\green0\blue0;\red80\green80\blue80;\red0\green100\blue0;})"
    "\r\n"
    R"(\f0\fs16)"
    "\r\n";

// RTFEscape's rules as the rows show them. A backslash or brace gets a backslash. A CR LF pair
// becomes \par followed by the pair. Any other byte below 0x20 except tab becomes \'hh. A byte
// above 0x7F passes unchanged and is read through the header's code page.
TEST(PageRtf, EscapeTable)
{
    const struct {
        const char* In;
        const char* Out;
    } table[] = {
        {R"(a\b{c}d)", R"(a\\b\{c\}d)"},
        {"one\r\ntwo", "one\\par\r\ntwo"},
        {"lone\rCR and\nLF", "lone\\'0dCR and\\'0aLF"}, // only CR LF breaks a line
        {"tab\there\x01", "tab\there\\'01"},
        {"\\par{}", R"(\\par\{\})"}, // markup in a text stays text
        {"caf\xe9", "caf\xe9"},
    };
    // The input is printed with a failure so the failing row can be found.
    for (const auto& row : table)
        EXPECT_EQ(RTFEscape(row.In), row.Out) << row.In;
}

// Each kind of General line has its own colours. The banner is \cf1 bold, a title ending in a
// colon is \cf3 bold and a dash line is \cf3. A numbered row is split at its spaces into number
// (\cf5), label (\cf2) and value (\cf4), and the value is escaped like any text.
TEST(PageRtf, GeneralColoursBannerTitlesDashesAndRows)
{
    const std::string header = "ScryerLog 6.0.14\r\n"
                               "\r\n"
                               "Application:\r\n"
                               "----------\r\n"
                               "  1.2 Name/Description: App.exe - (a\\b{c})\r\n"
                               "  1.10 Note: \r\n"
                               "      continued: here\r\n";
    // The final line's break gives \par followed directly by the closing brace, without the CR LF
    // every other line keeps. An empty value, as in the Note row, still opens \cf4 before its
    // single space.
    const std::string expected = Frame + R"(\cf1\b ScryerLog 6.0.14\par\b0)"
                                         "\r\n"
                                         R"(\par)"
                                         "\r\n"
                                         R"(\cf3\b Application:\par\b0)"
                                         "\r\n"
                                         R"(\cf3 ----------\par)"
                                         "\r\n"
                                         R"(\cf5   1.2\cf2  Name/Description:\cf4  App.exe - (a\\b\{c\})\par)"
                                         "\r\n"
                                         R"(\cf5   1.10\cf2  Note:\cf4  \par)"
                                         "\r\n"
                                         // A continuation has no row number: only its colours.
                                         R"(\cf5       continued:\cf4  here\par})";
    EXPECT_EQ(BuildGeneralTabRTF(header, RtfFont()), expected);
}

// A custom RtfFont reaches the header: codePage 1250 gives \ansicpg1250, charset 238 and the face
// fill the font table, and pointSize 10 gives \fs20.
TEST(PageRtf, EmptyTextGivesFrameAndFontSizeOnly)
{
    RtfFont font;
    font.charset = 238;
    font.face = "Courier New";
    font.pointSize = 10;
    font.codePage = 1250;
    const std::string frame = BuildGeneralTabRTF("", font);
    // rfind starting at position 0 can only match there, so this checks a prefix.
    EXPECT_EQ(frame.rfind(R"({\rtf1\ansi\ansicpg1250\deff0\deflang1040{\fonttbl{\f0\fmodern\fprq1\fcharset238 Courier New;}})",
                          0),
              0u);
    // The last 11 characters are \f0 (3), \fs20 (5), CR LF (2) and the closing brace (1).
    EXPECT_EQ(frame.substr(frame.size() - 11), "\\f0\\fs20\r\n}");
    // With no text, the assembler and CPU builders give only the default header and the closing
    // brace.
    EXPECT_EQ(BuildAssemblerTabRTF("", RtfFont()), Frame + "}");
    EXPECT_EQ(BuildCPUTabRTF("", RtfFont(), 100), Frame + "}");
}

// Colour switches go into a code line at fixed character positions. The first is after the
// 9-character address field in \cf5, where the mnemonic starts in \cf4 bold. The second is at
// column 13, where bold ends and the operands start in \cf7. From a ';' on, the line is \cf6, and
// a line that starts with ';' is \cf6 throughout.
TEST(PageRtf, AssemblerAddressBytesInstructionAndComments)
{
    const std::string section = "; Line=12 - Offset=2\r\n"
                                "00401003  mov     eax, [eax]  ; <-- EXCEPTION\r\n"
                                "00401006  ret\r\n"
                                "0040  x";
    // "0040  x" is 7 characters, so both insertion points (9 and 13) lie past its end, and \cf4\b
    // and \b0 are appended with only a space between them.
    const std::string expected = Frame + R"(\cf6 ; Line=12 - Offset=2\par)"
                                         "\r\n"
                                         R"(\cf5 00401003 \cf4\b  mov\b0\cf7      eax, [eax]  \cf6 ; <-- EXCEPTION\par)"
                                         "\r\n"
                                         R"(\cf5 00401006 \cf4\b  ret\par\b0)"
                                         "\r\n"
                                         R"(\cf5 0040  x\cf4\b \b0})"; // shorter than the insertion points
    EXPECT_EQ(BuildAssemblerTabRTF(section, RtfFont()), expected);
}

TEST(PageRtf, CpuRegistersTitlesAndDumpColumns)
{
    const std::string section =
        "Registers:\r\n"
        "-----------------------------\r\n"
        "EAX: 00000001   EDI: 00000006\r\n"
        "EBX: 00000002   ESI: 00000005\r\n"
        "ECX: ????       ESP: 00000007\r\n"
        "EDX: ABCDEF01   EIP: 00000008\r\n"
        "\r\n"
        "Stack:               Memory Dump:\r\n"
        "------------------   ----------\r\n"
        "0012FF40: 00401000   00401003: 8B 00 5D C3 48 65 6C 6C 6F 2C 20 72 65 70 6F 72  ..].Hello, repor\r\n"
        "0012FF44: 00401111   00401013: 5C 7B 7D 7E 20 27 2E 35 3C 43 4A 51 58 5F 66 6D  \\{}~ '.5<CJQX_fm\r\n";
    const std::string expected =
        Frame + R"(\cf3\b Registers:\par\cf2\b0)"
                "\r\n"
                R"(\cf3 -----------------------------\par\cf2)"
                "\r\n"
                R"(EAX: \cf4 00000001\cf2    EDI: \cf4 00000006\cf2 \par)"
                "\r\n"
                R"(EBX: \cf4 00000002\cf2    ESI: \cf4 00000005\cf2 \par)"
                "\r\n"
                R"(ECX: \cf4 ????    \cf2    ESP: \cf4 00000007\cf2 \par)"
                "\r\n"
                R"(EDX: \cf4 ABCDEF01\cf2    EIP: \cf4 00000008\cf2 \par)"
                "\r\n"
                R"(\par)"
                "\r\n"
                R"(\pard\tx1155\cf3\b Stack:\tab Memory Dump:\par\cf2\b0)"
                "\r\n"
                R"(\cf3 ------------------\tab ----------\par\cf2)"
                "\r\n"
                R"(0012FF40: \cf4 00401000\cf2 \tab 00401003: \cf4 8B 00 5D C3 48 65 6C 6C 6F 2C 20 72 65 70 6F 72)"
                R"(\cf5   ..].Hello, repor\par\cf2 )"
                "\r\n"
                R"(0012FF44: \cf4 00401111\cf2 \tab 00401013: \cf4 5C 7B 7D 7E 20 27 2E 35 3C 43 4A 51 58 5F 66 6D)"
                R"(\cf5   \\\{\}~ '.5<CJQX_fm\par\cf2 })";
    // The third argument sets the tab stop at 15 twips per unit: 77 gives \tx1155 here, and 10
    // gives \tx150 below.
    EXPECT_EQ(BuildCPUTabRTF(section, RtfFont(), 77), expected);
}

// Positions that fall inside an escape or a control word move past it; a deletion keeps them whole.
// Otherwise a "{" of the text would lose its backslash and end the document early.
TEST(PageRtf, EditsNeverSplitAnEscape)
{
    // The ninth line of a CPU section takes the place of the dashes line, so it gets \cf3 and the
    // column split. The \tab lands after \{ and leaves \} whole, and every character of the text
    // survives.
    const std::string section = "t\r\n-\r\n\r\n\r\n\r\n\r\n\r\n\r\nabcdefghijklmnopq{}rs";
    const std::string rtf = BuildCPUTabRTF(section, RtfFont(), 10);
    const std::string last = R"(\cf3 abcdefghijklmnopq\{\tab \}rs\cf2})";
    EXPECT_EQ(rtf.substr(rtf.size() - last.size()), last);
    // The dump's title split at its 21st character keeps an escape on one side.
    const std::string title = BuildCPUTabRTF("t\r\n-\r\n\r\n\r\n\r\n\r\n\r\n01234567890123456789{}rest", RtfFont(), 10);
    const std::string titleLine = R"(\pard\tx150\cf3\b 01234567890123456789\{\tab \}rest\cf2\b0})";
    EXPECT_EQ(title.substr(title.size() - titleLine.size()), titleLine);
    // A register line with a backslash right before the insertion point.
    const std::string registers = BuildCPUTabRTF("t\r\n-\r\nEAX:\\{0000", RtfFont(), 10);
    EXPECT_NE(registers.find(R"(EAX:\\\cf4 \{0000)"), std::string::npos) << registers;
}

} // namespace
} // namespace scryer
