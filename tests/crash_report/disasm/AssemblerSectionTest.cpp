// The assembler listing over a fake address space (regions of bytes) and a fake locator, with the
// expected listings laid out by hand.
#include "crash_report/report/AsmOperandNames.h"
#include "crash_report/report/AssemblerSection.h"
#include "tests/crash_report/AsmFakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace scryer;
using namespace scryer::fakes;

namespace {

// Builds a Line-kind location with every field set from the arguments, so each test can register a
// source position in one call.
AsmLocation At(const char* unit, const char* cls, const char* proc, int line, int offset)
{
    AsmLocation l;
    l.kind = AsmLocation::Line;
    l.unit = unit;
    l.className = cls;
    l.procedure = proc;
    l.line = line;
    l.offset = offset;
    return l;
}

const char* const kTitle = "Assembler Information";

// Keeps only the listing lines and drops the title, for tests that check nothing else.
std::vector<std::string> Listing(uint32_t address, const FakeMemory& memory, const FakeLocator& locator)
{
    return BuildAssemblerSection(address, memory, locator, kTitle).lines;
}

// Header underlines are "; " followed by as many dashes as the header text after "; ". For
// example, "Line=21 - Offset=1" gets 18 dashes.
std::string Dashes(size_t n) { return std::string(n, '-'); }

TEST(AssemblerSection, ExceptionAtAProcedureStartShowsItsHeaderAndEndsAtRet)
{
    FakeMemory memory;
    memory.Add(0x401000, {0x55, 0x89, 0xE5, 0x5D, 0xC3, // First
                          0x55, 0x8B, 0x00, 0xC3,       // Second
                          0x90, 0x90, 0x90, 0x90});
    FakeLocator locator;
    locator.Code(0x401000, 0x401004, At("Unit1.pas", "", "First", 10, 0));
    locator.Code(0x401005, 0x401005, At("Unit1.pas", "", "Second", 20, 0));
    locator.Code(0x401006, 0x40100C, At("Unit1.pas", "", "Second", 21, 1));

    // The exception is on the first byte of Second. First's instructions are not listed. A lone
    // ";" line separates the line-20 group from the line-21 group, and the listing stops after the
    // ret at 0x401008, so the trailing 0x90 bytes never appear.
    const AssemblerSection section = BuildAssemblerSection(0x401005, memory, locator, kTitle);
    const std::vector<std::string> expected = {
        "; Unit1.pas.Second (Line=20 - Offset=0)",
        "; " + Dashes(37),
        "00401005  push    ebp         ; <-- EXCEPTION",
        ";",
        "; Line=21 - Offset=1",
        "; " + Dashes(18),
        "00401006  mov     eax, [eax]",
        "00401008  ret",
    };
    EXPECT_EQ(section.lines, expected);
    // The rule is 45 dashes, the length of the exception line: 10 for the address and blanks, 18
    // for the longest instruction, 2 blanks, and 15 for "; <-- EXCEPTION".
    EXPECT_EQ(section.title, "Assembler Information:\r\n" + Dashes(45));
    // Listing() joins the lines with "\r\n". The first 42 characters are the 39-character header,
    // CRLF and the ";" that starts the underline.
    EXPECT_EQ(section.Listing().substr(0, 42), "; Unit1.pas.Second (Line=20 - Offset=0)\r\n;");
}

TEST(AssemblerSection, EarlierProceduresStayWhenTheExceptionIsInside)
{
    FakeMemory memory;
    memory.Add(0x401000, {0x55, 0x8B, 0x00, 0x5D, 0xC3});
    FakeLocator locator;
    locator.Code(0x401000, 0x401000, At("Unit1.pas", "TForm1", "Click", 30, 0));
    locator.Code(0x401001, 0x401004, At("Unit1.pas", "TForm1", "Click", 31, 1));
    // The last header before the exception line is the line header: the procedure header goes.
    const std::vector<std::string> expected = {
        "; Line=31 - Offset=1",  "; " + Dashes(18), "00401001  mov     eax, [eax]  ; <-- EXCEPTION",
        "00401003  pop     ebp", "00401004  ret",
    };
    EXPECT_EQ(Listing(0x401001, memory, locator), expected);
}

TEST(AssemblerSection, ImmediateThatPointsToTextShowsIt)
{
    FakeMemory memory;
    memory.Add(0x401000, {0x68, 0x00, 0x20, 0x40, 0x00, 0xC3});
    // The push operand 0x402000 is a readable address holding zero-terminated text, so its text is
    // quoted in the comment.
    memory.Add(0x402000, "Hello\0", 6);
    FakeLocator locator;
    const std::vector<std::string> expected = {
        "00401000  push    $00402000  ; 'Hello'  ; <-- EXCEPTION",
        "00401005  ret",
    };
    EXPECT_EQ(Listing(0x401000, memory, locator), expected);
}

TEST(AssemblerSection, TextCommentsOfImmediates)
{
    FakeMemory memory;
    memory.Add(0x402000, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh\0", 35);
    memory.Add(0x403000, "Hi\r\n\0", 5);
    memory.Add(0x404000, "abc", 3); // readable memory ends before a zero
    memory.Add(0x405000, "\0", 1);
    memory.Add(0xFFFFFFFE, "xy", 2);
    const struct {
        uint32_t va;
        const char* comment;
    } cases[] = {
        {0x402000, "  ; 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef...'"},
        {0x40201F, "  ; 'fgh'"},
        {0x403000, "  ; 'Hi..'"},
        {0x404000, "  ; 'abc...'"},
        {0x405000, "  ; ''"},
        {0xFFFFFFFE, "  ; 'xy...'"},
        {0x406000, ""},
    };
    // In these cases, text longer than 32 characters is cut to 32 and followed by "...". Starting
    // at 0x40201F gives the last three letters. CR and LF show as dots. Text whose readable memory
    // ends before a zero, including text at the top of the address space, gets "...". An
    // unreadable address gives no comment at all.
    for (const auto& c : cases)
        EXPECT_EQ(TextComment(memory, c.va), c.comment) << std::hex << c.va;
}

TEST(AssemblerSection, UndefinedByteIsListedAsData)
{
    FakeMemory memory;
    memory.Add(0x401000, {0x90, 0xD6, 0x90, 0xC3, 0x90});
    FakeLocator locator;
    const std::vector<std::string> expected = {
        "00401000  nop",
        "00401001  DB      $D6  //  ; <-- EXCEPTION",
        "00401002  nop",
        "00401003  ret",
    };
    // The undefined byte becomes a one-byte DB line, and decoding resumes at 0x401002. The listing
    // ends at the ret, so the final nop is not shown.
    EXPECT_EQ(Listing(0x401001, memory, locator), expected);
}

TEST(AssemblerSection, UnreadableAddressGivesNoListing)
{
    FakeMemory memory;
    memory.Add(0x401000, {0x90, 0x90, 0x90}); // three bytes are not enough
    FakeLocator locator;
    for (uint32_t address : {0x401000u, 0x500000u, 0u, 0xFFFFFFFEu}) {
        const AssemblerSection section = BuildAssemblerSection(address, memory, locator, kTitle);
        // These addresses are unmapped, or only three bytes are readable from them. Each gives an
        // empty section: no lines, no title, and an empty Listing().
        EXPECT_TRUE(section.lines.empty()) << address;
        EXPECT_TRUE(section.title.empty()) << address;
        EXPECT_EQ(section.Listing(), "");
    }
    EXPECT_EQ(AssemblerSectionTitle(kTitle, 5), "Assembler Information:\r\n" + Dashes(22));
}

// Every comment starts two blanks after the longest instruction, also on a line whose
// instruction is exactly one character shorter than the longest.
TEST(AssemblerSection, CommentsAlignTwoBlanksAfterTheLongestInstruction)
{
    FakeMemory memory;
    memory.Add(0x401000, {0x68, 0x00, 0x20, 0x40, 0x00, 0x8B, 0x00, 0xC3, 0x90});
    memory.Add(0x402000, "Hello\0", 6);
    FakeLocator locator;
    // The longest instruction, "mov     eax, [eax]", is 18 characters. The push instruction is 17,
    // so it gets three blanks before its ";".
    const std::vector<std::string> expected = {
        "00401000  push    $00402000   ; 'Hello'",
        "00401005  mov     eax, [eax]  ; <-- EXCEPTION",
        "00401007  ret",
    };
    EXPECT_EQ(Listing(0x401005, memory, locator), expected);
}

TEST(AssemblerSection, KeepsTenInstructionsOnEachSide)
{
    FakeMemory memory;
    memory.Add(0x401000, std::vector<uint8_t>(200, 0x90));
    FakeLocator locator;
    const std::vector<std::string> lines = Listing(0x401040, memory, locator);
    // The listing holds ten nops before 0x401040 (0x401036–0x40103F), the exception line and ten
    // after (0x401041–0x40104A), 21 lines in all. There is no return, so only the count limits it.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.front(), "00401036  nop");
    EXPECT_EQ(lines[10], "00401040  nop  ; <-- EXCEPTION");
    EXPECT_EQ(lines.back(), "0040104A  nop");
}

// "mov [mem], imm", les/lds, enter and leave do not end the listing; returns do.
TEST(AssemblerSection, OnlyReturnsEndTheListingEarly)
{
    FakeMemory memory;
    memory.Add(0x401000, {0x90, 0xC7, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC6, 0x00, 0x01, 0xC9, 0xC8,
                          0x04, 0x00, 0x00, 0xC4, 0x06, 0xC5, 0x06, 0xCA, 0x04, 0x00, 0x90, 0x90});
    FakeLocator locator;
    // The 33 blanks come from the alignment. The longest instruction, "mov     dword ptr [eax],
    // $00000001", has 34 characters, and "nop" has 3, so 34 − 3 + 2 = 33. The retf ends the
    // listing, so the two nops after it are left out.
    const std::vector<std::string> expected = {
        "00401000  nop" + std::string(33, ' ') + "; <-- EXCEPTION",
        "00401001  mov     dword ptr [eax], $00000001",
        "00401007  mov     byte ptr [eax], $01",
        "0040100A  leave",
        "0040100B  enter   $0004, $00",
        "0040100F  les     eax, [esi]",
        "00401011  lds     eax, [esi]",
        "00401013  retf    $0004",
    };
    EXPECT_EQ(Listing(0x401000, memory, locator), expected);
}

// The start is found by trying start positions until the instruction chain lands on the address.
TEST(AssemblerSection, StartSearchResynchronises)
{
    FakeMemory memory;
    memory.Add(0x401000, {0x68, 0x90, 0x8B, 0x00, 0xC3, 0x90});
    FakeLocator locator;
    // The listing starts at 0x401001 and not 0x401000, because the instruction chain from the
    // chosen start has to land exactly on 0x401002.
    const std::vector<std::string> expected = {
        "00401001  nop",
        "00401002  mov     eax, [eax]  ; <-- EXCEPTION",
        "00401004  ret",
    };
    EXPECT_EQ(Listing(0x401002, memory, locator), expected);
}

TEST(AssemblerSection, OperandsNamedByLocationObjectOrAbsoluteTarget)
{
    FakeMemory memory;
    memory.Add(0x401000, {0xE8, 0x0B, 0x00, 0x00, 0x00, // call 00401010
                          0xEB, 0x0A,                   // jmp 00401011
                          0xA1, 0x00, 0x50, 0x40, 0x00, // mov eax, [00405000]
                          0xA3, 0x00, 0x60, 0x40, 0x00, // mov [00406000], eax
                          0xC3});
    memory.Add(0x405000, "abc\0", 4); // direct offsets get no text comment
    FakeLocator locator;
    locator.Code(0x401010, 0x401010, At("Unit1.pas", "TForm1", "Button1Click", 42, 3));
    AsmLocation get;
    get.kind = AsmLocation::Procedure;
    get.procedure = "_Get@4";
    // A Procedure-kind location names only its procedure. The call target is named by its Line
    // location, while the jmp target has no location and is shown as "$00401011".
    locator.Code(0x405000, 0x405000, get);
    // A registered object at 0x406000 is named by the text given here when it appears as a memory
    // operand.
    locator.Object(0x406000, "TList");
    const std::vector<std::string> expected = {
        "00401000  call    Unit1.TForm1.Button1Click (Line=42)  ; <-- EXCEPTION",
        "00401005  jmp     $00401011",
        "00401007  mov     eax, [_Get@4]",
        "0040100C  mov     [TList], eax",
        "00401011  ret",
    };
    EXPECT_EQ(Listing(0x401000, memory, locator), expected);
}

TEST(AssemblerSection, LocationNames)
{
    const struct {
        AsmLocation location;
        const char* name;
    } cases[] = {
        {At("Unit1.pas", "TForm1", "Click", 42, 3), "Unit1.TForm1.Click (Line=42)"},
        {At("Unit1.pas", "", "Click", 42, 1), "Unit1.Click"},
        {At("dir.d\\main.cpp", "", "run", 7, 2), "dir.d\\main.run (Line=7)"},
        {At("", "", "_Foo@8", 0, 0), "_Foo@8"},
        {AsmLocation(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocationName(c.location), c.name);
}

// Holes in the address space: only the readable run that leads up to the address is listed, and
// the last instruction is decoded from the readable bytes only.
TEST(AssemblerSection, ListingStaysInsideReadableMemory)
{
    FakeMemory memory;
    memory.Add(0x401000, std::vector<uint8_t>(0x20, 0xCC));
    memory.Add(0x401030, {0x90, 0x90, 0x8B, 0x00, 0x68, 0x00});
    FakeLocator locator;
    const std::vector<std::string> expected = {
        "00401030  nop",
        "00401031  nop",
        "00401032  mov     eax, [eax]  ; <-- EXCEPTION",
        "00401034  push    ???",
    };
    EXPECT_EQ(Listing(0x401032, memory, locator), expected);

    FakeMemory low;
    low.Add(0, std::vector<uint8_t>(0x10, 0x90));
    low.Add(0x10, {0x8B, 0x00, 0xC3, 0x90});
    const std::vector<std::string> lines = Listing(0x10, low, locator);
    // Ten nops from 0x06 to 0x0F, then the mov at 0x10 and the ret at 0x12, give 12 lines.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.front(), "00000006  nop");

    FakeMemory high;
    high.Add(0xFFFFFF00, std::vector<uint8_t>(0xF0, 0x90));
    high.Add(0xFFFFFFF0,
             {0x8B, 0x00, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
    const std::vector<std::string> top = Listing(0xFFFFFFF0, high, locator);
    // Ten nops from 0xFFFFFFE6, the two-byte mov at 0xFFFFFFF0, and ten nops from 0xFFFFFFF2 to
    // 0xFFFFFFFB give 21 lines. The window limit ends the listing before the top of memory.
    ASSERT_EQ(top.size(), 21u);
    EXPECT_EQ(top.front(), "FFFFFFE6  nop");
    EXPECT_EQ(top.back(), "FFFFFFFB  nop");
}

} // namespace
