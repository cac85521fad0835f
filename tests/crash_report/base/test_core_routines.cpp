// The crash-report library's portable routines and run-time shapes. Runs natively and under Wine.
#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/EmergencyMemory.h"
#include "crash_report/base/EndProgram.h"
#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/LibraryVersion.h"
#include "crash_report/base/MailDate.h"
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/base/ReadableMemory.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/base/WindowsVersion.h"
#include "crash_report/options/SharedOptionsMapping.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace scryer;

// ---- MailDateText, FormatDialogDate --------------------------------------------------------------

TEST(MailDate, ZoneKeepsItsMinutesAndSign)
{
    // This date is a Saturday, and single-digit time fields must show zero-padded.
    const orv::DateTime when = orv::EncodeDate(2026, 12, 12) + orv::EncodeTime(8, 5, 9, 0);
    const struct {
        int bias;
        const char* zone;
    } cases[] = {
        {-60, "+0100"},  {300, "-0500"}, {0, "+0000"}, {600, "-1000"}, {-330, "+0530"}, // India
        {210, "-0330"},                                                                 // Newfoundland
        {-345, "+0545"},                                                                // Nepal
        {-840, "+1400"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailDateText(when, c.bias), std::string("Sat, 12 Dec 2026 08:05:09 ") + c.zone) << c.bias;
}

TEST(MailDate, DayAndMonthNamesAndPadding)
{
    // The day of the month is not padded ("1 Jan"), while hours, minutes and seconds are.
    EXPECT_EQ(MailDateText(orv::EncodeDate(2024, 1, 1), 0), "Mon, 1 Jan 2024 00:00:00 +0000");
    EXPECT_EQ(MailDateText(orv::EncodeDate(2023, 7, 30) + orv::EncodeTime(23, 59, 7, 0), -120),
              "Sun, 30 Jul 2023 23:59:07 +0200");
    // The dialog form pads every field and orders them from year to second.
    EXPECT_EQ(FormatDialogDate(orv::EncodeDate(2025, 3, 4) + orv::EncodeTime(5, 6, 7, 0)), "2025-03-04 05:06:07");
}

// ---- Windows version texts ---------------------------------------------------------------------

TEST(WindowsVersion, TextsFromVersionValues)
{
    // Product type defaults to 1. The cases with 2 or 3 select the server names, and the build
    // tells server editions, and Windows 10 from 11, apart.
    const auto nt = [](uint32_t major, uint32_t minor, uint32_t build = 0, bool wow64 = false, uint8_t product = 1) {
        OsVersion v;
        v.Platform = OsVersion::WinNT;
        v.Major = major;
        v.Minor = minor;
        v.Build = build;
        v.Wow64 = wow64;
        v.ProductType = product;
        return v;
    };
    const auto win9x = [](uint32_t minor, const char* letter) {
        OsVersion v;
        v.Platform = OsVersion::Win9x;
        v.Major = 4;
        v.Minor = minor;
        // The letter is trimmed before use, so " B " counts as B and gives OSR 2.
        v.ServicePack = letter;
        return v;
    };
    const struct {
        OsVersion version;
        const char* text;
    } cases[] = {
        {win9x(0, ""), "Microsoft Windows 95"},
        {win9x(0, " B "), "Microsoft Windows 95 OSR 2"},
        {win9x(10, ""), "Microsoft Windows 98"},
        {win9x(10, "A"), "Microsoft Windows 98 SE"},
        {win9x(90, ""), "Microsoft Windows ME"},
        {nt(4, 0), "Microsoft Windows NT 4.0"},
        {nt(5, 0), "Microsoft Windows 2000"},
        {nt(5, 1), "Microsoft Windows XP"},
        {nt(5, 2), "Microsoft Windows 2003"},
        {nt(5, 2, 3790, true), "Microsoft Windows XP (64 bit)"},
        {nt(6, 0), "Microsoft Windows Vista"},
        {nt(6, 1), "Microsoft Windows 7"},
        {nt(6, 1, 7601, true), "Microsoft Windows 7 (64 bit)"},
        {nt(6, 2), "Microsoft Windows 8"},
        {nt(6, 3), "Microsoft Windows 8.1"},
        {nt(10, 0, 19045), "Microsoft Windows 10"},
        {nt(10, 0, 22631), "Microsoft Windows 11"},
        {nt(6, 1, 7601, false, 3), "Microsoft Windows Server 2008 R2"},
        {nt(10, 0, 17763, false, 3), "Microsoft Windows Server 2019"},
        {nt(10, 0, 20348, false, 2), "Microsoft Windows Server 2022"},
        {OsVersion{}, "Microsoft Windows "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsVersionText(c.version), c.text);
}

TEST(WindowsVersion, BuildAndFamilyTests)
{
    OsVersion v;
    v.Platform = OsVersion::Win9x;
    v.Minor = 10;
    // For 9x the build comes from the low word: 0x0B6E is 2926.
    v.Build = 0x040A0B6E; // 9x keeps the version in the high word
    EXPECT_EQ(WindowsBuildText(v), "2926");
    EXPECT_FALSE(IsWin95(v));
    v.Minor = 0;
    EXPECT_TRUE(IsWin95(v));
    v.Platform = OsVersion::WinNT;
    v.Build = 19045;
    v.Major = 4;
    EXPECT_EQ(WindowsBuildText(v), "19045");
    EXPECT_TRUE(IsWinNT4(v));
    EXPECT_FALSE(IsWinVista(v));
    v.Major = 6;
    EXPECT_TRUE(IsWinVista(v));
    EXPECT_FALSE(IsWinNT4(v));
}

TEST(LibraryVersion, SameHundredAndTheNext)
{
    // For any own version from 6000 to 6099, the versions 6000 and 6100 are accepted, but 5999 and
    // 6101 are not.
    for (uint16_t own : {uint16_t(6000), uint16_t(6014), uint16_t(6099)}) {
        EXPECT_TRUE(LibraryVersionCompatible(6000, own));
        EXPECT_TRUE(LibraryVersionCompatible(6100, own));
        EXPECT_FALSE(LibraryVersionCompatible(5999, own));
        EXPECT_FALSE(LibraryVersionCompatible(6101, own));
    }
    // The one-argument form checks against the library's own version.
    EXPECT_TRUE(LibraryVersionCompatible(6014));
}

// ---- Module steps --------------------------------------------------------------------------------

std::vector<std::string> g_trace;
// When set, InitStep<3> fails. That is the fourth entry of kSteps, not the third.
bool g_failThird = false;

template <int N> bool InitStep()
{
    // The "+" records that the steps see the module as loading while they start.
    g_trace.push_back("init" + std::to_string(N) + (ModuleIsLoading() ? "+" : "-"));
    return !(N == 3 && g_failThird);
}
template <int N> void FiniStep() { g_trace.push_back("fini" + std::to_string(N) + (ModuleIsUnloading() ? "!" : "")); }

// The second entry carries the flag that moves its finish to the very end. The third entry has no
// start but still counts as started. The fifth entry has no finish.
const ModuleStep kSteps[] = {
    {InitStep<1>, FiniStep<1>}, {InitStep<2>, FiniStep<2>, true}, {nullptr, FiniStep<3>},
    {InitStep<3>, FiniStep<4>}, {InitStep<4>, nullptr},
};

TEST(ModuleSteps, StartInOrderEndInReverseWithFinaliseLastAtTheEnd)
{
    g_trace.clear();
    g_failThird = false;
    ModuleSteps steps(kSteps, 5);
    ASSERT_TRUE(steps.Start());
    EXPECT_FALSE(ModuleIsLoading());
    EXPECT_EQ(steps.StartedCount(), 5);
    steps.End();
    EXPECT_TRUE(ModuleIsUnloading());
    // Finishing runs in reverse over entries 4, 3 and 1, then entry 2 last because of its flag.
    // The "!" shows that the module reads as unloading throughout.
    const std::vector<std::string> expected = {"init1+", "init2+", "init3+", "init4+",
                                               "fini4!", "fini3!", "fini1!", "fini2!"};
    EXPECT_EQ(g_trace, expected);
}

TEST(ModuleSteps, FailedStartEndsTheStartedStepsOnly)
{
    g_trace.clear();
    g_failThird = true;
    ModuleSteps steps(kSteps, 5);
    EXPECT_FALSE(steps.Start());
    // The failing fourth entry does not get its finish (fini4). Only the three entries before it
    // are finished, in the same reverse-then-flagged order.
    const std::vector<std::string> expected = {"init1+", "init2+", "init3+", "fini3!", "fini1!", "fini2!"};
    EXPECT_EQ(g_trace, expected);
    // After a failed start the count goes back to 0, so a later End has nothing left to finish.
    EXPECT_EQ(steps.StartedCount(), 0);
    // The flag is reset so that later tests using kSteps start normally.
    g_failThird = false;
}

// ---- Class identity --------------------------------------------------------------------------------

class EAbort : public orv::Exception {
    using Exception::Exception;
};
class ESilentStop : public EAbort {
    using EAbort::EAbort;
};
struct Mixin {
    virtual ~Mixin() = default;
};
class EMixed : public Mixin, public orv::EConvertError {
public:
    EMixed() : EConvertError("mixed") {}
};

TEST(ClassIdentity, UnqualifiedNames)
{
    // Inputs are Itanium-style mangled names. Namespaces, the std prefix, a leading '*', anonymous
    // namespaces and the function part of a local class are dropped. A name that does not parse,
    // such as a length longer than the text, comes back unchanged.
    const struct {
        const char* mangled;
        const char* name;
    } cases[] = {
        {"N3orv16EAccessViolationE", "EAccessViolation"},
        {"6EAbort", "EAbort"},
        {"St9exception", "exception"},
        {"NSt7__cxx1112basic_stringIcEE", "basic_string"},
        {"*N12_GLOBAL__N_16EAbortE", "EAbort"},
        {"Z4mainvE5Local", "Local"},
        {"i", "i"},
        {"99toolong", "99toolong"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnqualifiedTypeName(c.mangled), c.name) << c.mangled;
    EXPECT_EQ(ClassNameOf(typeid(orv::EAccessViolation)), "EAccessViolation");
    EXPECT_EQ(ClassNameOf(typeid(int)), "int");
}

TEST(ClassIdentity, AncestorsByNameTrimmedAndCaseInsensitive)
{
    const ESilentStop stop("stop");
    const orv::EAccessViolation fault("av");
    const EMixed mixed;
    // The search covers the class and all its bases. Names are trimmed and compared without case,
    // and "exception" reaches the std::exception base under orv::Exception.
    EXPECT_TRUE(HasAncestorNamed(&stop, "  eabort "));
    EXPECT_TRUE(HasAncestorNamed(&stop, "Exception"));
    EXPECT_TRUE(HasAncestorNamed(&stop, "exception")); // std::exception's name
    EXPECT_FALSE(HasAncestorNamed(&stop, "EExternal"));
    EXPECT_TRUE(HasAncestorNamed(&fault, "EEXTERNAL"));
    // A pointer to the Mixin part, which is not the start of the object, still finds the base
    // classes on the other side of EMixed.
    EXPECT_TRUE(HasAncestorNamed(static_cast<const Mixin*>(&mixed), "EConvertError"));
    EXPECT_TRUE(HasAncestorNamed(static_cast<const Mixin*>(&mixed), "Mixin"));
    EXPECT_TRUE(TrustedHasAncestorNamed(typeid(ESilentStop), " EABORT"));
    EXPECT_TRUE(TrustedHasAncestorNamed(typeid(EMixed), "exception"));
    EXPECT_FALSE(TrustedHasAncestorNamed(typeid(EMixed), "EAbort"));
    EXPECT_TRUE(HasAncestorOfClass(&stop, typeid(EAbort)));
    // The list is searched only up to the given count, so a count of 1 checks EZeroDivide alone
    // and misses orv::Exception.
    const std::type_info* types[] = {&typeid(orv::EZeroDivide), &typeid(orv::Exception)};
    EXPECT_TRUE(HasAncestorOfAny(&fault, types, 2));
    EXPECT_FALSE(HasAncestorOfAny(&fault, types, 1));
}

TEST(ClassIdentity, ReportableAndLanguageExceptions)
{
    const ESilentStop stop("stop");
    const orv::EZeroDivide zero("zero");
    const std::runtime_error foreign("foreign");
    // A class derived from EAbort is not reportable, while a standard library exception is.
    EXPECT_FALSE(IsReportableObject(&stop));
    EXPECT_TRUE(IsReportableObject(&zero));
    EXPECT_TRUE(IsReportableObject(&foreign));
    // A locally derived class and a std::runtime_error count as language exceptions, while
    // EZeroDivide and EAccessViolation do not.
    EXPECT_TRUE(IsLanguageException(&stop));
    EXPECT_FALSE(IsLanguageException(&zero));
    EXPECT_TRUE(IsLanguageException(&foreign));
    const orv::EAccessViolation fault("fault");
    EXPECT_FALSE(IsLanguageException(&fault));
}

TEST(ClassIdentity, DamagedObjectsAreInvalidWithoutFaulting)
{
    EXPECT_FALSE(IsValidObject(nullptr));
    EXPECT_FALSE(IsValidClass(nullptr));
    // The emergency block is unreadable memory, as ReadableBytes returning 0 in a later test
    // shows. The checks must refuse it without faulting.
    ASSERT_TRUE(ReserveEmergencyMemory());
    EXPECT_FALSE(IsValidObject(EmergencyMemory()));
    EXPECT_FALSE(HasAncestorNamed(EmergencyMemory(), "EAbort"));

    // A forged type record: readable, with a name, but its own type record is not a class kind.
    struct FakeType {
        const void* vptr;
        const char* name;
    };
    // In the Itanium layout, the type record of a class sits just before its virtual table. Each
    // object here points one slot past that record, the way the compiler lays it out.
    static const char* const fakeMeta[2] = {nullptr, "N3orv9ForgeryE"};
    static const void* const fakeTypeVtable[2] = {fakeMeta, nullptr};
    // This record's own type record names a plain class type. Its kind is not one of the kinds
    // that describe classes, so the checks reject it despite its readable name "6EAbort".
    static const FakeType fakeType = {&fakeTypeVtable[1], "6EAbort"};
    static const void* const fakeVtable[2] = {&fakeType, nullptr};
    const void* object = &fakeVtable[1];
    EXPECT_FALSE(IsValidObject(&object));
    EXPECT_FALSE(IsValidClass(reinterpret_cast<const std::type_info*>(&fakeType)));

    // A real object is valid; garbage where its virtual table pointer was is not.
    orv::EAccessViolation real("av");
    EXPECT_TRUE(IsValidObject(&real));
    EXPECT_EQ(ClassOfObject(&real), &typeid(orv::EAccessViolation));
    // A small number in the place of the virtual table pointer leads to memory that cannot be
    // read, and the check must fail without faulting.
    uintptr_t garbage[4] = {0x10, 0xFFFFFFF0u, 0, 0};
    EXPECT_FALSE(IsValidObject(garbage));
}

TEST(ClassIdentity, CloneOutlivesTheOriginal)
{
    ObjectClone* clone;
    {
        const orv::EZeroDivide original("Division by zero");
        // The clone is taken inside the block, so it is read after the original is destroyed.
        clone = CloneObject(&original);
    }
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->ClassName, "EZeroDivide");
    EXPECT_EQ(clone->Message, "Division by zero");
    // FreeClone also sets the caller's pointer to null, as the next line checks.
    FreeClone(clone);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(CloneObject(nullptr), nullptr);
}

// ---- Guard, readable memory, per-thread blocks -------------------------------------------------------

// Deliberate faults: the undefined-behaviour checks must let the processor see them.
__attribute__((no_sanitize("undefined"))) void WriteThroughNull(void*)
{
    // The volatile qualifier keeps the store from being optimised away, so the fault really
    // happens.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

__attribute__((no_sanitize("undefined"))) void DivideByZero(void* result)
{
    // A volatile zero cannot be folded at compile time, so the division faults at run time.
    volatile int zero = 0;
    *static_cast<int*>(result) = 10 / zero;
}

TEST(SehGuard, FaultsEndTheStepAndTheCallerGoesOn)
{
    GuardFault fault;
    EXPECT_EQ(RunGuarded(WriteThroughNull, nullptr, &fault), GuardResult::Fault);
    // These are the Windows codes for an access violation and an integer division by zero.
    EXPECT_EQ(fault.Code, 0xC0000005u);
    int result = 0;
    EXPECT_EQ(RunGuarded(DivideByZero, &result, &fault), GuardResult::Fault);
    EXPECT_EQ(fault.Code, 0xC0000094u);
    // The guard is gone afterwards, and it can be used again and nested.
    EXPECT_FALSE(InsideSehGuard());
    bool innerFaulted = false, sawGuard = false, resumed = false;
    // A fault in the inner guard ends only the inner step: the outer lambda goes on and completes.
    EXPECT_EQ(Guarded([&] {
                  sawGuard = InsideSehGuard();
                  innerFaulted = Guarded([] { WriteThroughNull(nullptr); }) == GuardResult::Fault;
                  resumed = true;
              }),
              GuardResult::Completed);
    EXPECT_TRUE(sawGuard && innerFaulted && resumed);
    // A thrown C++ exception is reported apart from a processor fault.
    EXPECT_EQ(Guarded([] { throw std::runtime_error("x"); }), GuardResult::CppException);
    int ran = 0;
    EXPECT_EQ(Guarded([&] { ran = 7; }), GuardResult::Completed);
    EXPECT_EQ(ran, 7);
}

TEST(ReadableMemory, ReadableAndUnreadable)
{
    char buffer[64] = "readable";
    EXPECT_EQ(ReadableBytes(buffer, sizeof buffer), sizeof buffer);
    EXPECT_TRUE(IsReadable(buffer, sizeof buffer));
    ASSERT_TRUE(ReserveEmergencyMemory());
    EXPECT_EQ(ReadableBytes(EmergencyMemory(), 16), 0u);
    char copy[9];
    // Nine bytes include the terminator, so the copy compares as a string.
    EXPECT_TRUE(SafeRead(copy, buffer, 9));
    EXPECT_STREQ(copy, "readable");
    EXPECT_FALSE(SafeRead(copy, EmergencyMemory(), 4));
    // A null source fails rather than faulting.
    EXPECT_FALSE(SafeRead(copy, nullptr, 4));
}

TEST(ThreadBlock, OneBlockPerThreadAndAFallback)
{
    ASSERT_TRUE(StartThreadBlocks());
    // Releasing first leaves this thread without a block. Asking with false then gets the shared
    // fallback instead of creating a block.
    ReleaseThreadBlock();
    EXPECT_TRUE(CurrentThreadBlock(false)->Fallback);
    ThreadBlock* mine = CurrentThreadBlock();
    EXPECT_FALSE(mine->Fallback);
    EXPECT_EQ(CurrentThreadBlock(), mine);
    EXPECT_EQ(ExistingThreadBlock(), mine);
    ThreadBlock* other = nullptr;
    bool otherFallback = false;
    // A new thread starts without a block, and releasing before it ends keeps it from lasting past
    // the thread.
    std::thread([&] {
        otherFallback = CurrentThreadBlock(false)->Fallback;
        other = CurrentThreadBlock();
        ReleaseThreadBlock();
    }).join();
    EXPECT_TRUE(otherFallback);
    EXPECT_NE(other, mine);
    ReleaseThreadBlock();
    // Once released, no block exists for this thread.
    EXPECT_EQ(ExistingThreadBlock(), nullptr);
}

// Threads in a fault or terminate handler (which must not allocate) each get a block of the
// reserve: as many threads as fault at once keep their own state, none shares the fallback.
// Blocks go back when their threads end, so the reserve serves threads without end; only while all
// of it is held does a further thread share the fallback.
TEST(ThreadBlock, HandlersTakeBlocksOfTheReserveAndTheyComeBack)
{
    ASSERT_TRUE(StartThreadBlocks());
    // Each thread marks its block with i + 1 and waits until all threads hold theirs at the same
    // time. It then checks that its mark is still there, which shows that no two threads share a
    // block. The result counts the distinct non-fallback blocks.
    auto holdTogether = [](int count, std::vector<bool>& fallback) {
        std::vector<ThreadBlock*> blocks(size_t(count), nullptr);
        fallback.assign(size_t(count), false);
        std::atomic<int> arrived{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&, i] {
                ThreadBlock* block = ReservedThreadBlock();
                fallback[size_t(i)] = block->Fallback;
                if (!block->Fallback)
                    block->HandlerDepth = i + 1;
                ++arrived;
                while (arrived < count)
                    std::this_thread::yield();
                blocks[size_t(i)] = block;
                if (!block->Fallback) {
                    EXPECT_EQ(block->HandlerDepth, i + 1) << "its own block";
                    EXPECT_EQ(ExistingThreadBlock(), block);
                }
                // Ends without giving it back itself: its end does.
            });
        for (std::thread& thread : threads)
            thread.join();
        std::set<ThreadBlock*> own;
        for (size_t i = 0; i < blocks.size(); ++i)
            if (!fallback[i])
                own.insert(blocks[i]);
        return own.size();
    };
    std::vector<bool> fallback;
    EXPECT_EQ(holdTogether(64, fallback), 64u);
    // Three full rounds in a row work only if blocks return to the reserve when their threads end.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(holdTogether(kReservedThreadBlocks, fallback), size_t(kReservedThreadBlocks)) << round;
    // One thread more than the reserve gets the fallback, and only one does.
    EXPECT_EQ(holdTogether(kReservedThreadBlocks + 1, fallback), size_t(kReservedThreadBlocks));
    EXPECT_EQ(std::count(fallback.begin(), fallback.end(), true), 1);
}

// ---- Shared options, file names, restart ------------------------------------------------------------

TEST(SharedOptions, NameAndRoundTrip)
{
    // The name is the first value then the second, each as 8 zero-padded uppercase hex digits.
    EXPECT_EQ(SharedOptionsMappingName(0xABCD, 0x10000000), "0000ABCD10000000");
    EXPECT_EQ(SharedOptionsMappingName(0xFFFFFFFF, 0x400000), "FFFFFFFF00400000");
    const uint32_t module = 0x6EC00000;
    // The explicit length of 13 keeps the embedded NUL, so the stream must survive as bytes, not
    // as C text.
    const std::string first("\x01"
                            "first\0stream",
                            13);
    ASSERT_TRUE(PublishSharedOptions(module, first));
    std::string read;
    ASSERT_TRUE(FetchSharedOptions(module, read));
    EXPECT_EQ(read, first);
    // Publishing again replaces the content, even with a shorter stream.
    ASSERT_TRUE(PublishSharedOptions(module, "\x01"
                                             "second"));
    ASSERT_TRUE(FetchSharedOptions(module, read));
    EXPECT_EQ(read, "\x01"
                    "second");
    CloseSharedOptions();
    // After closing, nothing can be fetched for the module.
    EXPECT_FALSE(FetchSharedOptions(module, read));
}

TEST(EndProgram, RestartCommandLineDropsTheDebuggerHostName)
{
    // With true, every ".vshost" is removed, in the arguments too. With false the line is returned
    // unchanged.
    EXPECT_EQ(RestartCommandLine("\"C:\\app.vshost.exe\" /x.vshost", true), "\"C:\\app.exe\" /x");
    EXPECT_EQ(RestartCommandLine("\"C:\\app.vshost.exe\"", false), "\"C:\\app.vshost.exe\"");
}

} // namespace
