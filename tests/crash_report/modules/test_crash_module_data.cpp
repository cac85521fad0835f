// The module data block and the compiled-in debug data over hand-made fixtures: every layout, the
// version rules, the line-table entry forms, name records (XOR, TEA, qualified, wrong password) and
// the procedure walk.
#include "module_data_fixture.h"

#include "crash_report/base/LibraryVersion.h"
#include "crash_report/base/SBase64.h"
#include "crash_report/base/SEncrypt.h"
#include "crash_report/modules/ModuleData.h"
#include "crash_report/modules/ModuleDataBlock.h"
#include "crash_report/modules/ModulePasswordRequest.h"
#include "crash_report/modules/TCompiledDebugData.h"
#include "crash_report/options/OptionsMagic.h"
#include "crash_report/options/OptionsStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace scryer {
namespace {

using namespace fixture;

// One unit named Main starting at RVA 0x1000, with the single line entry 0x42; it serves as the
// debug data of most blocks in this file.
const Bytes kOneUnit = DebugData({{Name("Main", 6014), 10, 0x1000, 0x10, {0x42}}});

// Stored versions 600 to 602 map to 6000 to 6002, and any other value, such as 603, is kept; a
// block stored as 601 therefore reports 6001.
TEST(CrashModuleData, VersionsConvertAndNewerBlocksAreRefused)
{
    EXPECT_EQ(ConvertDataVersion(600), 6000);
    EXPECT_EQ(ConvertDataVersion(601), 6001);
    EXPECT_EQ(ConvertDataVersion(602), 6002);
    EXPECT_EQ(ConvertDataVersion(603), 603);
    ModuleDataBlock block;
    Bytes stored601 = Resource(601, kOneUnit);
    EXPECT_EQ(ResourceBlockVersion(ByteView(stored601)), 6001);
    ASSERT_TRUE(ParseResourceBlock(ByteView(stored601), false, block));
    EXPECT_EQ(block.version, 6001);
    EXPECT_EQ(block.leakOptions, 3);
    EXPECT_EQ(block.leakOptionsSource, 1);
    EXPECT_DOUBLE_EQ(block.date, 45000.5);
    EXPECT_EQ(block.debugData, kOneUnit);

    Bytes newer = Resource(6014, kOneUnit);
    // The version sits low byte first at bytes 4 and 5; writing 6015 there makes the block newer
    // than the reader accepts.
    newer[4] = uint8_t(6015 & 0xFF);
    newer[5] = uint8_t(6015 >> 8);
    EXPECT_FALSE(ParseResourceBlock(ByteView(newer), false, block));
    // A block written with the older options magic is still read.
    Bytes oldMagic = Resource(6014, kOneUnit, "", {}, kOptionsMagicOld);
    EXPECT_TRUE(ParseResourceBlock(ByteView(oldMagic), false, block));
}

// One version from each layout, from 420 up to 6014, must parse and hand its debug data over
// unchanged.
TEST(CrashModuleData, EveryLayoutYieldsOptionsAndDebugData)
{
    for (uint16_t version : {420, 449, 460, 499, 500, 5999, 6000, 6014}) {
        SCOPED_TRACE(version);
        // Layouts 405 to 499 carry six more bytes before the units (a 32-bit 2 and two filler
        // bytes); block.debugData keeps them as they are, while the parsed record still finds one
        // unit at 0x1000.
        Bytes debug = version >= 405 && version <= 499 ? Bytes{2, 0, 0, 0, 0xEE, 0xEE} : Bytes{};
        debug.insert(debug.end(), kOneUnit.begin(), kOneUnit.end());
        Bytes resource = Resource(version, debug);
        ModuleDataBlock block;
        ASSERT_TRUE(ParseResourceBlock(ByteView(resource), false, block));
        EXPECT_EQ(block.version, version);
        // Only blocks from version 500 carry a check.
        EXPECT_EQ(block.hasCheck, version >= 500);
        EXPECT_EQ(block.debugData, debug);
        TScryerModuleInfo record;
        record.options = std::make_unique<TScryerModuleOptions>();
        // Handing the block to a record indexes its debug data and, from version 6000, fills the
        // options read from it.
        ASSERT_TRUE(TakeModuleDataBlock(record, std::move(block), false));
        ASSERT_TRUE(record.debugData && record.debugData->Indexed());
        ASSERT_EQ(record.debugData->Units().size(), 1u);
        EXPECT_EQ(record.debugData->Units()[0].start, 0x1000u);
        if (version >= 6000) {
            EXPECT_EQ(record.options->Values().SmtpServer, "mail.invalid");
        }
        // Bulk loading reads no debug data.
        ASSERT_TRUE(ParseResourceBlock(ByteView(resource), true, block));
        EXPECT_FALSE(block.hasDebugData);
    }
}

TEST(CrashModuleData, DamagedBlocksFailWithoutReadingPastThem)
{
    Bytes good = Resource(6014, kOneUnit);
    ModuleDataBlock block;
    // Each cut, from zero bytes up to one byte short of the whole block, must fail.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        Bytes shorter(good.begin(), good.begin() + cut);
        EXPECT_FALSE(ParseResourceBlock(ByteView(shorter), false, block)) << cut;
    }
    Bytes hugeSymbols = good;
    // Bytes 16 to 19 become 0xFFFFFFFF, a size no block here can hold.
    hugeSymbols[16] = hugeSymbols[17] = hugeSymbols[18] = hugeSymbols[19] = 0xFF;
    EXPECT_FALSE(ParseResourceBlock(ByteView(hugeSymbols), false, block));
    // A debug stream claiming more bytes than it inflates to.
    Writer lying;
    lying.U32(0x7FFFFFFF).U32(1);
    Bytes head = Resource(6014, {});
    // The deflated empty debug data, four zero bytes, ends the block, so cutting that many bytes
    // and appending the lying stream swaps one stream for the other.
    head.resize(head.size() - Deflate(Bytes{0, 0, 0, 0}).size());
    Bytes compressed = Deflate(lying.b);
    head.insert(head.end(), compressed.begin(), compressed.end());
    EXPECT_FALSE(ParseResourceBlock(ByteView(head), false, block));
}

// A block appended behind other file bytes is found from the file's end; its debug data matches,
// and such blocks have no check.
TEST(CrashModuleData, EndOfFileBlockIsFoundBehindTheImage)
{
    Writer file;
    file.Raw(std::string("MZ image bytes")).Raw(EndOfFileBytes(601, kOneUnit));
    ByteView view(file.b);
    EXPECT_EQ(EndOfFileBlockVersion(view), 6001);
    ModuleDataBlock block;
    ASSERT_TRUE(ParseEndOfFileBlock(EndOfFileBlock(view), block));
    EXPECT_EQ(block.version, 6001);
    EXPECT_DOUBLE_EQ(block.date, 44000.25);
    EXPECT_EQ(block.debugData, kOneUnit);
    EXPECT_FALSE(block.hasCheck);

    // Dropping the last byte breaks the trailing marker, so no block is found.
    Bytes noMagic(file.b.begin(), file.b.end() - 1);
    EXPECT_EQ(EndOfFileBlock(ByteView(noMagic)).size(), 0u);
    Bytes tooLong = file.b;
    // Byte size-5 is the top byte of the 32-bit little-endian length just before the final four
    // bytes; 0x7F there makes the length at least 0x7F000000.
    tooLong[tooLong.size() - 5] = 0x7F; // length beyond the file
    EXPECT_EQ(EndOfFileBlock(ByteView(tooLong)).size(), 0u);
}

// The version is read from the block's first bytes alone: the block holds the module's debug data
// (megabytes), and the version is asked on every report, also when memory has run out.
TEST(CrashModuleData, EndOfFileTailIsReadWholeOrOnlyItsHead)
{
    Writer file;
    file.Raw(std::string("MZ image bytes")).Raw(EndOfFileBytes(601, kOneUnit));
    const std::string path = testing::TempDir() + "end_of_file_tail.bin";
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(file.b.data(), 1, file.b.size(), out);
        std::fclose(out);
    }
    std::vector<uint8_t> tail;
    // Without a head count the whole tail is read, and the block parses from it.
    ASSERT_TRUE(ReadEndOfFileTail(path, tail));
    ModuleDataBlock block;
    ASSERT_TRUE(ParseEndOfFileBlock(EndOfFileBlock(ByteView(tail)), block));
    EXPECT_EQ(block.debugData, kOneUnit);
    const size_t whole = tail.size();

    // With a head count of 2 only those 2 head bytes plus the 8 trailing bytes are read, and they
    // still give the version 6001.
    ASSERT_TRUE(ReadEndOfFileTail(path, tail, 2));
    EXPECT_EQ(tail.size(), 2u + 8u);
    EXPECT_LT(tail.size(), whole);
    EXPECT_EQ(EndOfFileBlockVersion(ByteView(tail)), 6001);
    std::remove(path.c_str());
    // Once the file is removed the read fails.
    EXPECT_FALSE(ReadEndOfFileTail(path, tail, 2));
}

TEST(CrashModuleData, SymbolTableIsSearchedInOrder)
{
    Writer symbols;
    // Each record is an id byte, a 32-bit RVA and a 32-bit zero; id 11 appears twice.
    symbols.U8(11).U32(0x2000).U32(0).U8(12).U32(0x3000).U32(0).U8(11).U32(0x4000).U32(0);
    Bytes resource = Resource(6014, kOneUnit, "", symbols.b);
    uint32_t rva = 0;
    ASSERT_TRUE(ResourceSymbolRva(ByteView(resource), 11, rva));
    // The first record with id 11 wins: 0x2000, not 0x4000.
    EXPECT_EQ(rva, 0x2000u);
    ASSERT_TRUE(ResourceSymbolRva(ByteView(resource), 12, rva));
    EXPECT_EQ(rva, 0x3000u);
    // An id with no record fails.
    EXPECT_FALSE(ResourceSymbolRva(ByteView(resource), 14, rva));
}

// The expected decoding of one line entry: line and address steps, whether a name record follows,
// and how many bytes the entry takes.
struct StepCase {
    Bytes entry;
    uint16_t version;
    uint32_t line, address;
    bool name;
    size_t length;
};

TEST(CrashModuleData, LineEntryForms)
{
    // 0xFFEFFFEB, stored as EB FF EF FF; from version 423 it is followed by two 16-bit steps,
    // 0x2710 and 0x4E20, giving 10001 and 20001, while at 422 the same four bytes decode as a
    // plain four-byte entry, 65535 and 4095.
    const uint32_t escape = 0xFFEFFFEu << 4 | 0xB; // four-byte form, flags 0b1011
    const std::vector<StepCase> cases = {
        {{0x42}, 6014, 2, 2, false, 1},                       // one byte
        {{0xFE}, 6014, 4, 32, false, 1},                      // one byte, largest steps
        {{0xFD}, 6014, 8, 8, true, 1},                        // one byte with a name
        {{0x13, 0x00}, 6014, 1, 2, false, 2},                 // two bytes, w = 0x0013
        {{0xF7, 0xFF}, 6014, 32, 128, true, 2},               // two bytes with a name
        {{0x0B, 0x00, 0x00, 0x00}, 6014, 1, 1, false, 4},     // four bytes
        {{0x0B, 0x00, 0xF0, 0xFF}, 6014, 1, 0, false, 4},     // d >> 16 = 4095: no address step
        {{0x0F, 0x10, 0x00, 0xFF}, 6014, 257, 4081, true, 4}, // four bytes with a name
        {{uint8_t(escape), uint8_t(escape >> 8), uint8_t(escape >> 16), uint8_t(escape >> 24), 0x10, 0x27, 0x20, 0x4E},
         423,
         10001,
         20001,
         false,
         8}, // escape: two 16-bit steps
        {{uint8_t(escape), uint8_t(escape >> 8), uint8_t(escape >> 16), uint8_t(escape >> 24)},
         422,
         65535,
         4095,
         false,
         4}, // no escape before 423
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.entry));
        LineStep step;
        ASSERT_TRUE(DecodeLineStep(ByteView(c.entry), 0, c.version, step));
        EXPECT_EQ(step.lineStep, c.line);
        EXPECT_EQ(step.addressStep, c.address);
        EXPECT_EQ(step.hasName, c.name);
        EXPECT_EQ(step.length, c.length);
        // Each entry with its last byte cut off must be refused, so decoding never reads past its
        // input.
        Bytes cut(c.entry.begin(), c.entry.end() - 1);
        EXPECT_FALSE(DecodeLineStep(ByteView(cut), 0, c.version, step));
    }
}

// The accepted prologues are push ebp followed by mov ebp, esp in either encoding (89 E5 or 8B
// EC), or a lone push ebx; push ebp then xor eax, eax is not accepted, nor are two bytes that stop
// short of the third.
TEST(CrashModuleData, FramePrologues)
{
    const uint8_t gcc[] = {0x55, 0x89, 0xE5}, other[] = {0x55, 0x8B, 0xEC}, ebx[] = {0x53}, none[] = {0x55, 0x31, 0xC0};
    EXPECT_TRUE(StartsWithFramePrologue(gcc, 3));
    EXPECT_TRUE(StartsWithFramePrologue(other, 3));
    EXPECT_TRUE(StartsWithFramePrologue(ebx, 1));
    EXPECT_FALSE(StartsWithFramePrologue(none, 3));
    EXPECT_FALSE(StartsWithFramePrologue(gcc, 2));
}

TEST(CrashModuleData, ProcedureWalkInheritsClassesAndCountsOffsets)
{
    // The key from an empty password enciphers the names, and SetKey with true lets them be read
    // back.
    TeaKey key = DeriveKey("");
    TCompiledDebugData data(ThreeProcedures(6014, key, Name("Forms", 6014, key)), 6014);
    ASSERT_TRUE(data.Indexed());
    data.SetKey(key, true);
    std::map<uint32_t, bool> frames = {{0x1000, true}, {0x1010, false}, {0x1020, true}};
    // std::map::operator[] inserts false for any address not listed, so such addresses count as
    // frameless.
    auto hasFrame = [&](uint32_t rva) { return frames[rva]; };
    struct Expect {
        uint32_t rva;
        const char* className;
        const char* procedure;
        int line, offset;
    };
    // Paint is expected with Create's class TForm, while _Helper gets no class.
    for (const Expect& e : std::vector<Expect>{{0x1000, "TForm", "Create", 101, 0},
                                               {0x100F, "TForm", "Create", 101, 0},
                                               {0x1010, "TForm", "Paint", 103, 1},
                                               {0x101F, "TForm", "Paint", 103, 1},
                                               {0x1020, "", "_Helper", 105, 0},
                                               {0x1027, "", "_Helper", 105, 0},
                                               {0x102F, "", "_Helper", 106, 1}}) {
        SCOPED_TRACE(e.rva);
        auto found = data.Locate(e.rva, hasFrame);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->unit, "Forms.cpp");
        EXPECT_EQ(found->className, e.className);
        EXPECT_EQ(found->procedure, e.procedure);
        EXPECT_EQ(found->line, e.line);
        EXPECT_EQ(found->offset, e.offset);
    }
    // Addresses one below 0x1000 and one past 0x102F lie outside every procedure.
    EXPECT_FALSE(data.Locate(0x0FFF, hasFrame));
    EXPECT_FALSE(data.Locate(0x1030, hasFrame));
}

TEST(CrashModuleData, NamesDecipherXorQualifiedAndWrongPassword)
{
    TeaKey key = DeriveKey("secret");
    // Below 500 names are XOR-ed, whatever the key.
    TCompiledDebugData old(ThreeProcedures(460, key, Name("Forms", 460)), 460);
    EXPECT_EQ(old.UnitName(0), "Forms.cpp");
    EXPECT_EQ(old.Locate(0x1010, {})->procedure, "Paint");

    // A qualified unit name from 502: the prefix record follows the length byte.
    Writer qualified;
    Bytes inner = NameBytes("Inner", 502, key);
    // 0x80 | 5 = 0x85: the top bit marks the qualified form and the low bits give the outer length
    // 5, after which the inner name record follows.
    qualified.U8(0x80 | 5).Raw(Name("Outer", 502, key)).Raw(inner);
    TCompiledDebugData q(ThreeProcedures(502, key, qualified.b), 502);
    q.SetKey(key, true);
    EXPECT_EQ(q.UnitName(0), "Outer.Inner");
    // Up to 501 the top bit is part of the length.
    EXPECT_FALSE(TCompiledDebugData(ThreeProcedures(501, key, qualified.b), 501).Indexed());

    // A wrong password: Base64 of the enciphered bytes, the unit marked "p", lines still resolve.
    TCompiledDebugData wrong(ThreeProcedures(6014, key, Name("Forms", 6014, key)), 6014);
    // A different key, marked as not accepted.
    wrong.SetKey(DeriveKey("guess"), false);
    Bytes cipher = NameBytes("Forms", 6014, key);
    std::string base64 = Base64EncodeBuffer(cipher.data(), cipher.size());
    EXPECT_EQ(wrong.UnitName(0), "?p" + base64);
    auto found = wrong.Locate(0x1010, {});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->line, 103);
    EXPECT_EQ(found->procedure.substr(0, 1), "?");
}

// With no asker the record stays unaccepted and the names stay enciphered; with one, the first
// answer "wrong" is refused and the second, "secret", is taken, so it is asked exactly twice.
TEST(CrashModuleData, PasswordCheckDecidesTheKey)
{
    TeaKey key = DeriveKey("secret");
    Bytes resource = Resource(6014, ThreeProcedures(6014, key, Name("Forms", 6014, key)), "secret");
    for (bool askForIt : {false, true}) {
        ModuleDataBlock block;
        ASSERT_TRUE(ParseResourceBlock(ByteView(resource), false, block));
        TScryerModuleInfo record;
        record.options = std::make_unique<TScryerModuleOptions>();
        int asked = 0;
        PasswordRequest request = [&](const TScryerModuleInfo&) -> std::optional<std::string> {
            ++asked;
            if (asked == 1)
                return std::string("wrong");
            if (asked == 2)
                return std::string("secret");
            return std::nullopt;
        };
        ASSERT_TRUE(TakeModuleDataBlock(record, std::move(block), false, askForIt ? request : PasswordRequest()));
        EXPECT_EQ(record.passwordAccepted, askForIt ? 1 : 0);
        EXPECT_EQ(asked, askForIt ? 2 : 0);
        EXPECT_EQ(record.password, askForIt ? "secret" : "");
        std::string unit = record.debugData->UnitName(0);
        EXPECT_EQ(askForIt ? unit : unit.substr(0, 2), askForIt ? "Forms.cpp" : "?p");
    }
}

// The module's own event first, then this module's subscribers for another module only, each once
// and in the dialog's thread; an asker that fails gives no answer.
TEST(CrashModuleData, PasswordIsAskedOfTheModuleThenOfOurSubscribers)
{
    // One row per path through the askers: each asker's answer, whether the module asked about is
    // this one, the expected marks, the acceptance and the stored password.
    struct Case {
        const char* name;
        std::optional<std::string> moduleAnswer; // "!" throws
        std::optional<std::string> ownAnswer;
        bool thisModule;
        const char* asked; // m = module event, o = own subscribers
        uint8_t accepted;
        const char* password;
        const char* dataPassword = "secret";
    };
    // When no answer fits, the record keeps the last one tried ("wrong", "guess"); data without a
    // password is accepted with an empty password whatever the answers.
    const Case cases[] = {
        {"the module knows it", "secret", "never", false, "m", 1, "secret"},
        {"our subscribers know it", "wrong", "secret", false, "mo", 1, "secret"},
        {"the module exports no event", std::nullopt, "secret", false, "mo", 1, "secret"},
        {"this module: nobody else is asked", "wrong", "secret", true, "m", 0, "wrong"},
        {"nobody knows it", "wrong", "guess", false, "mo", 0, "guess"},
        {"the module's event fails", "!", "secret", false, "mo", 1, "secret"},
        // Data without a password: the module is still asked, and a wrong answer keeps it open.
        {"open data: the module agrees", "", "never", false, "m", 1, "", ""},
        {"open data: wrong answers", "wrong", "guess", false, "mo", 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TeaKey key = DeriveKey(c.dataPassword);
        const Bytes resource =
            Resource(6014, ThreeProcedures(6014, key, Name("Forms", 6014, key)), c.dataPassword);
        std::string asked;
        int runs = 0;
        // Builds an asker that appends its mark on each call, then throws for "!" or returns its
        // answer.
        auto asker = [&asked](char mark, std::optional<std::string> answer) {
            return [&asked, mark, answer](const TScryerModuleInfo&) -> std::optional<std::string> {
                asked += mark;
                if (answer == "!")
                    throw std::runtime_error("subscriber failed");
                return answer;
            };
        };
        // The runner stands in for the dialog's thread: it counts each step and runs it, so runs
        // must equal the number of askers called.
        PasswordRequest request = SequentialPasswordRequest(
            {asker('m', c.moduleAnswer), asker('o', c.ownAnswer), c.thisModule, [&runs](const auto& step) {
                 ++runs;
                 step();
             }});
        ModuleDataBlock block;
        ASSERT_TRUE(ParseResourceBlock(ByteView(resource), false, block));
        TScryerModuleInfo record;
        record.options = std::make_unique<TScryerModuleOptions>();
        ASSERT_TRUE(TakeModuleDataBlock(record, std::move(block), false, request));
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(runs, int(asked.size()));
        EXPECT_EQ(record.passwordAccepted, c.accepted);
        EXPECT_EQ(record.password, c.password);
        // An accepted key reads the unit as plain "Forms.cpp"; otherwise the name stays marked
        // "?p".
        EXPECT_EQ(record.debugData->UnitName(0).substr(0, 2), c.accepted ? "Fo" : "?p");
    }
    // An answer is a short text: longer ones are cut to 255 characters.
    PasswordRequest longAnswer =
        SequentialPasswordRequest({[](const TScryerModuleInfo&) { return std::string(300, 'x'); }, {}, false, {}});
    // The 300-character answer comes back as 255 characters.
    EXPECT_EQ(longAnswer(TScryerModuleInfo{})->size(), 255u);
    // The second call reaches the empty own-subscribers slot and gets no answer.
    EXPECT_FALSE(longAnswer(TScryerModuleInfo{})); // no subscribers: nothing more to ask
}

// Debug data with counts or lengths beyond what it holds must fail to index.
TEST(CrashModuleData, HostileDebugDataIsRefused)
{
    Writer manyUnits;
    // 0xFFFFFFFF units, with only one byte to read them from.
    manyUnits.U32(0xFFFFFFFF).U8(0);
    EXPECT_FALSE(TCompiledDebugData(manyUnits.b, 6014).Indexed());
    // A qualified chain deeper than the cap.
    Writer deep;
    deep.U32(1);
    // Twenty 0x81 bytes, each setting the qualified bit with length 1.
    for (int i = 0; i < 20; ++i)
        deep.U8(0x81);
    EXPECT_FALSE(TCompiledDebugData(deep.b, 6014).Indexed());
    // A table length beyond the data.
    Writer table;
    table.U32(1).Raw(Name("A", 6014)).U32(1).U32(0).U32(16).U32(100).U8(0x42);
    EXPECT_FALSE(TCompiledDebugData(table.b, 6014).Indexed());
}

} // namespace
} // namespace scryer
