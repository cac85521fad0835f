// The environment values' text rules and the module and process lists' bookkeeping, natively.
#include "crash_report/base/ElapsedTimeText.h"
#include "crash_report/base/MailDate.h"
#include "crash_report/environment/EnvironmentFormat.h"
#include "crash_report/environment/ModulesListRefresh.h"
#include "crash_report/environment/NetworkValues.h"
#include "crash_report/environment/ProcessTexts.h"
#include "crash_report/environment/ProcessesListRefresh.h"
#include "crash_report/modules/IsLibraryImage.h"
#include "crash_report/modules/THModuleStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace {

using namespace scryer;

// Megabytes round half up on 2^20 bytes: mb/2-1 gives "0 Mb" and mb/2 gives "1 Mb". Gigabytes keep
// at most two decimals, drop trailing zeros and use a point whatever the locale: gb+gb/4 gives
// "1.25 Gb", gb-1 rounds to "1 Gb", and gb/1000 (0.001) gives "0 Gb".
TEST(EnvironmentFormat, SizesRoundHalfUpAndGigabytesKeepTwoDecimalsWithAPoint)
{
    const uint64_t mb = 1ull << 20, gb = 1ull << 30;
    const struct {
        uint64_t bytes;
        const char* text;
    } megabytes[] = {{0, "0 Mb"},
                     {mb / 2 - 1, "0 Mb"},
                     {mb / 2, "1 Mb"},
                     {mb * 3 + mb / 2, "4 Mb"},
                     {mb * 2048, "2048 Mb"},
                     {8ull * gb, "8192 Mb"}};
    for (const auto& c : megabytes)
        EXPECT_EQ(MegabytesText(c.bytes), c.text) << c.bytes;
    const struct {
        uint64_t bytes;
        const char* text;
    } gigabytes[] = {{0, "0 Gb"},
                     {gb + gb / 2, "1.5 Gb"},
                     {2 * gb, "2 Gb"},
                     {gb + gb / 4, "1.25 Gb"},
                     {gb + gb / 100 * 1, "1.01 Gb"},
                     {gb - 1, "1 Gb"},
                     {500ull * gb + gb / 3, "500.33 Gb"},
                     {gb / 1000, "0 Gb"}};
    for (const auto& c : gigabytes)
        EXPECT_EQ(GigabytesText(c.bytes), c.text) << c.bytes;
}

TEST(EnvironmentFormat, VersionsAddressesAndMessages)
{
    // A zero version (both halves 0) and a zero address give empty text. Any non-zero version is
    // shown as four parts: the high and low 16 bits of each half.
    EXPECT_EQ(FileVersionText(0, 0), "");
    EXPECT_EQ(FileVersionText(0x00010002, 0x00030004), "1.2.3.4");
    EXPECT_EQ(FileVersionText(0, 1), "0.0.0.1");
    EXPECT_EQ(AddressText(0), "");
    EXPECT_EQ(AddressText(0x401A0B), "00401A0B");
    EXPECT_EQ(AddressText(0xFFFFFFFF), "FFFFFFFF");
    // A period is added only when the message lacks one, so an empty message becomes ".".
    EXPECT_EQ(MessageWithPeriod("Disk full"), "Disk full.");
    EXPECT_EQ(MessageWithPeriod("Disk full."), "Disk full.");
    EXPECT_EQ(MessageWithPeriod(""), ".");
    EXPECT_EQ(NameWithDescription("a.exe", ""), "a.exe");
    EXPECT_EQ(NameWithDescription("a.exe", "Tool"), "a.exe - (Tool)");
}

// The kind code picks the verb: 0 gives Read, 1 gives Write and 8 gives Execute. Both addresses
// are eight upper-case hex digits, and an empty module name still keeps its quotes.
TEST(EnvironmentFormat, AccessViolationNamesReadWriteAndExecute)
{
    EXPECT_EQ(AccessViolationText(0x0040100A, "a.exe", 0, 0),
              "Access violation at address 0040100A in module 'a.exe'. Read of address 00000000");
    EXPECT_EQ(AccessViolationText(0x10001000, "b.dll", 1, 0x12345678),
              "Access violation at address 10001000 in module 'b.dll'. Write of address 12345678");
    // Data execution prevention is not a write.
    EXPECT_EQ(AccessViolationText(0x00020000, "", 8, 0x00020000),
              "Access violation at address 00020000 in module ''. Execute of address 00020000");
}

TEST(EnvironmentFormat, WindowTextsPrivilegesAndParameters)
{
    // Tabs and other control bytes become spaces but CR LF pairs stay. The text is cut to 256
    // characters.
    EXPECT_EQ(CleanWindowText(std::string("a\tb\r\nc\x01", 7)), "a b\r\nc ");
    EXPECT_EQ(CleanWindowText(std::string(300, 'x')).size(), 256u);
    // Names shorter than the column are padded so the dashes line up. A longer name, as in the
    // 40-character case, is not cut and is followed by a single " - ".
    EXPECT_EQ(PrivilegeLine("SeShutdownPrivilege", true), "SeShutdownPrivilege             - ON\r\n");
    EXPECT_EQ(PrivilegeLine("SeDebugPrivilege", false), "SeDebugPrivilege                - OFF\r\n");
    EXPECT_EQ(PrivilegeLine(std::string(40, 'P'), true), std::string(40, 'P') + " - ON\r\n");
    // Every parameter is quoted, empty ones too, and they are joined by single spaces.
    EXPECT_EQ(QuotedParameters({}), "");
    EXPECT_EQ(QuotedParameters({"/a", "b c", ""}), "\"/a\" \"b c\" \"\"");
    // The option is matched without regard to case, the first match wins, and a bare "/pat"
    // without the colon matches nothing.
    EXPECT_EQ(PathOption({"x", "/PATH:C:\\web", "/path:D:\\"}), "C:\\web");
    EXPECT_EQ(PathOption({"/pat"}), "");
    // Registry text ends at its first NUL and is capped at 2048 characters.
    EXPECT_EQ(BoundedRegistryText(std::string("abc\0def", 7)), "abc");
    EXPECT_EQ(BoundedRegistryText(std::string(3000, 'r')).size(), 2048u);
}

TEST(EnvironmentFormat, ProcessorDisplayVideoAndPrinter)
{
    // The trimmed processor name wins. Without one, the trimmed vendor and identifier are joined
    // by " - ". When all three are blank the text is "Unknown processor".
    EXPECT_EQ(ProcessorText("  Intel(R) Core  ", "GenuineIntel", "x86"), "Intel(R) Core");
    EXPECT_EQ(ProcessorText("", " GenuineIntel ", " x86 Family 6 "), "GenuineIntel - x86 Family 6");
    EXPECT_EQ(ProcessorText("", "GenuineIntel", ""), "GenuineIntel");
    EXPECT_EQ(ProcessorText(" ", "", ""), "Unknown processor");
    EXPECT_EQ(DisplayModeText(1280, 1024, 24), "1280 x 1024, 24 bit");
    // The driver and RAM parts appear only when present. With no card name the whole text is
    // empty, even when a driver is given.
    EXPECT_EQ(VideoCardText("Card", "1.2", 256ull << 20), "Card (driver 1.2 - RAM 256 MB)");
    EXPECT_EQ(VideoCardText("Card", "1.2", 0), "Card (driver 1.2)");
    EXPECT_EQ(VideoCardText("Wine Adapter", "", 0), "Wine Adapter");
    EXPECT_EQ(VideoCardText("", "1.2", 0), "");
    // Spaces inside the driver version are dropped: "6. 1. 7600" becomes "6.1.7600".
    EXPECT_EQ(PrinterText("Laser", "6. 1. 7600"), "Laser (driver 6.1.7600)");
    EXPECT_EQ(PrinterText("", "1"), "");
}

TEST(EnvironmentFormat, DatesCarryTheirZoneAndDurationsTheirUnits)
{
    // DateTime values count in days, so the clock part is a fraction added to the date.
    const orv::DateTime date = orv::EncodeDate(2026, 12, 12) + orv::EncodeTime(8, 5, 9, 0);
    // The bias is in minutes and its sign is the opposite of the printed offset. A bias of 300
    // prints -0500, and -330 is 5 h 30 min ahead, printed +0530.
    const struct {
        int bias;
        const char* text;
    } zones[] = {{300, "Sat, 12 Dec 2026 08:05:09 -0500"},
                 {0, "Sat, 12 Dec 2026 08:05:09 +0000"},
                 {-600, "Sat, 12 Dec 2026 08:05:09 +1000"},
                 {-330, "Sat, 12 Dec 2026 08:05:09 +0530"},
                 {210, "Sat, 12 Dec 2026 08:05:09 -0330"}};
    for (const auto& c : zones)
        EXPECT_EQ(MailDateText(date, c.bias), c.text) << c.bias;
    // Zero units are left out except seconds, which always close the text. A count of 0 or 1 takes
    // the singular, as in "0 second" and "1 hour".
    EXPECT_EQ(ElapsedTimeText(0), "0 second");
    EXPECT_EQ(ElapsedTimeText(1 + 2.0 / 24 + 5.0 / 86400), "1 day, 2 hours, 5 seconds");
    EXPECT_EQ(ElapsedTimeText(1.5 / 24), "1 hour, 30 minutes, 0 second");
}

TEST(THModuleStream, ReadsWhatIsReadableAndChecksWholeReads)
{
    // Only eight readable bytes back the stream, yet its size is reported as 0x7FFFFFFF.
    static const uint8_t image[8] = {'M', 'Z', 1, 2, 3, 4, 5, 6};
    THModuleStream stream(reinterpret_cast<uintptr_t>(image));
    EXPECT_EQ(stream.Size(), 0x7FFFFFFF);
    uint8_t bytes[4] = {};
    ASSERT_TRUE(stream.CheckedRead(bytes, 2));
    EXPECT_EQ(bytes[0], 'M');
    EXPECT_EQ(stream.Position(), 2);
    ASSERT_EQ(stream.Read(bytes, 3), 3);
    EXPECT_EQ(bytes[2], 3);
    // The stream only reads, so Write moves nothing and returns 0.
    EXPECT_EQ(stream.Write(bytes, 1), 0);
    // Seeking to one byte before the end leaves a single byte, so a checked read of two must fail.
    EXPECT_EQ(stream.Seek(-1, orv::SeekOrigin::End), 0x7FFFFFFE);
    EXPECT_FALSE(stream.CheckedRead(bytes, 2)) << "past the stream's end";
    // Unmapped memory: nothing is read, nothing faults.
    THModuleStream nowhere(0);
    EXPECT_FALSE(nowhere.CheckedRead(bytes, 4));
    EXPECT_EQ(nowhere.Position(), 0);
    EXPECT_EQ(nowhere.Read(bytes, 4), 0);
}

TEST(NetworkValues, AddressesArePaddedAndBadOnesAreZero)
{
    // Each octet is zero-padded to three digits. Any input that is not exactly four numeric octets
    // of 0 to 255, each written with at most three digits, becomes all zeros.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"10.0.0.1", "010.000.000.001"},        {"", "000.000.000.000"},
                 {"192.168.100.254", "192.168.100.254"}, {"0.0.0.0", "000.000.000.000"},
                 {"256.1.1.1", "000.000.000.000"},       {"1.2.3", "000.000.000.000"},
                 {"1.2.3.4.5", "000.000.000.000"},       {"1..3.4", "000.000.000.000"},
                 {"0001.2.3.4", "000.000.000.000"},      {"a.b.c.d", "000.000.000.000"}};
    for (const auto& c : cases)
        EXPECT_EQ(PaddedIpText(c.in), c.out) << c.in;
}

TEST(NetworkValues, AdaptersStandInFifteenWideColumns)
{
    // This adapter gives DHCP on and every address except the second DNS. The off adapter below
    // gives only an IP, so its other columns fall back to zeros.
    AdapterFacts on;
    on.dhcp = true;
    on.ip = "10.0.0.5";
    on.mask = "255.255.255.0";
    on.gateway = "10.0.0.1";
    on.dns1 = "10.0.0.2";
    AdapterFacts off;
    off.ip = "192.168.1.9";
    const NetworkValues two = BuildNetworkValues({on, off});
    // The last column keeps its padding; only the trailing " - " goes.
    EXPECT_EQ(two.dhcp, "ON             "
                        " - "
                        "OFF            ");
    // Each adapter is a column 15 characters wide, and columns are joined by " - " in the order
    // the adapters were given.
    EXPECT_EQ(two.ip, "010.000.000.005 - 192.168.001.009");
    EXPECT_EQ(two.mask, "255.255.255.000 - 000.000.000.000");
    EXPECT_EQ(two.gateway, "010.000.000.001 - 000.000.000.000");
    EXPECT_EQ(two.dns1, "010.000.000.002 - 000.000.000.000");
    EXPECT_EQ(two.dns2, "000.000.000.000 - 000.000.000.000");
    // With no adapters every value is empty, not a zero address.
    const NetworkValues none = BuildNetworkValues({});
    EXPECT_EQ(none.dhcp + none.ip + none.mask + none.gateway + none.dns1 + none.dns2, "");
}

TEST(ProcessTexts, PrioritiesThreadsSizesVersionsAndFolders)
{
    // These are the Windows priority class values, and any other value has no name.
    const struct {
        uint32_t value;
        const char* name;
    } names[] = {{32, "Normal"},           {64, "Low"},  {128, "High"}, {256, "Real-Time"}, {0x4000, "Below-Normal"},
                 {0x8000, "Above-Normal"}, {0x1234, ""}, {0, ""}};
    for (const auto& c : names)
        EXPECT_EQ(PriorityName(c.value), c.name) << c.value;
    // Base priorities map by range: 1–5 Low, 6–7 Below-Normal, 8–9 Normal, 10–12 Above-Normal,
    // 13–23 High, 24 and up Real-Time. Zero maps to 0.
    const struct {
        int32_t base;
        uint32_t priority;
    } bases[] = {{0, 0},  {1, 64},      {4, 64},      {5, 64},   {6, 0x4000}, {7, 0x4000}, {8, 32},
                 {9, 32}, {10, 0x8000}, {12, 0x8000}, {13, 128}, {23, 128},   {24, 256},   {31, 256}};
    for (const auto& c : bases)
        EXPECT_EQ(PriorityClassOfBasePriority(c.base), c.priority) << c.base;
    EXPECT_EQ(ThreadCountText(0), "??");
    EXPECT_EQ(ThreadCountText(17), "17");
    // Sizes are bytes shown in Kb and rounded half up, so 511 gives 0 and 512 gives 1. The largest
    // 32-bit value gives 4194304 without overflowing. A zero size gives empty text.
    EXPECT_EQ(SizeKbText(0), "");
    EXPECT_EQ(SizeKbText(511), "0 Kb");
    EXPECT_EQ(SizeKbText(512), "1 Kb");
    EXPECT_EQ(SizeKbText(1536), "2 Kb");
    EXPECT_EQ(SizeKbText(0xFFFFFFFF), "4194304 Kb");
    // Only the first two parts are kept, and an "x" is added only when more parts follow.
    EXPECT_EQ(VersionFamily("6.0.14"), "6.0.x");
    EXPECT_EQ(VersionFamily("6.0.14.2"), "6.0.x");
    EXPECT_EQ(VersionFamily("6.0"), "6.0");
    EXPECT_EQ(VersionFamily("6"), "6");
    const struct {
        const char* path;
        const char* folder;
    } folders[] = {{"C:\\a\\b.dll", "C:\\a"},
                   {"C:\\b.dll", "C:\\"},
                   {"\\??\\C:\\x\\y.sys", "C:\\x"},
                   {"b.dll", ""},
                   {"C:b.dll", "C:"},
                   {"\\\\srv\\share\\c.exe", "\\\\srv\\share"},
                   {"C:\\a\\", "C:\\a"}};
    for (const auto& c : folders)
        EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
}

// A PE header prefix: "MZ", e_lfanew, "PE\0\0" and a 20-byte file header with its characteristics.
std::vector<uint8_t> PeBytes(uint32_t peOffset, uint16_t characteristics, size_t size)
{
    // The buffer must be at least 64 bytes, since e_lfanew is always written at offset 60. The
    // signature and characteristics are written only when the full 24 bytes after peOffset fit
    // inside the buffer.
    std::vector<uint8_t> bytes(size, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    std::memcpy(&bytes[60], &peOffset, 4);
    if (uint64_t{peOffset} + 24 <= size) {
        std::memcpy(&bytes[peOffset], "PE\0\0", 4);
        // The characteristics field ends the 20-byte file header at offset 18, stored
        // little-endian. The dll cases set 0x2000, the PE flag for a DLL.
        bytes[peOffset + 4 + 18] = static_cast<uint8_t>(characteristics);
        bytes[peOffset + 4 + 19] = static_cast<uint8_t>(characteristics >> 8);
    }
    return bytes;
}

TEST(IsLibraryImage, ReadsTheCharacteristicAndFallsBackOnUnreadableHeaders)
{
    // Whenever the header cannot be read (truncated, e_lfanew beyond the buffer, no MZ, or empty),
    // the result is the fallback. Only a complete header decides by its characteristics.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool fallback;
        bool expected;
    } cases[] = {
        {"exe", PeBytes(0x80, 0x0102, 0x200), true, false},
        {"dll", PeBytes(0x80, 0x2102, 0x200), false, true},
        {"truncated file header", PeBytes(0x80, 0x2102, 0x90), false, false},
        {"truncated file header, in a dll", PeBytes(0x80, 0x2102, 0x90), true, true},
        {"e_lfanew out of range", PeBytes(0x7FFFFFF0, 0x2102, 0x200), true, true},
        {"e_lfanew at the end", PeBytes(0xFFFFFFFF, 0x2102, 0x200), false, false},
        {"no MZ", std::vector<uint8_t>(0x200, 0), true, true},
        {"empty", {}, false, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        if (std::string(c.what) == "no MZ")
            bytes[0] = 'X';
        // The image reads from a copy of the bytes and reports the given base address.
        TBufferModuleImage image(0x400000, "x", bytes);
        EXPECT_EQ(IsLibraryImage(image, c.fallback), c.expected) << c.what;
    }
}

// Modules as a test arranges them: loaded handles and which records are still current.
class FixtureSource final : public IModuleSource {
public:
    // Handles the source reports as loaded; the tests change this set between refreshes.
    std::set<uint32_t> loaded;
    std::set<uint32_t> stale;   // records of these handles are no longer valid
    std::set<uint32_t> failing; // loading these fails
    // Load counts per handle, kept mutable because the interface methods are const. A failing load
    // is not counted.
    mutable std::map<uint32_t, int> loads;
    // This records whether a load ever ran while ModulesBulkLoading() was true.
    mutable bool bulkSeen = false;

    bool IsLoaded(uint32_t handle) const override { return loaded.count(handle) != 0; }
    std::vector<uint32_t> LoadedHandles() const override
    {
        // Reverse order: the refresh must sort.
        return std::vector<uint32_t>(loaded.rbegin(), loaded.rend());
    }
    // Load leaves the record's handle unset, so the handles the tests expect come from the list
    // code. The file name encodes the handle in decimal and the load count, so a reload is
    // visible: 0x400000 first gives "m4194304.1".
    std::unique_ptr<TScryerModuleInfo> Load(uint32_t handle) const override
    {
        bulkSeen = bulkSeen || ModulesBulkLoading();
        if (failing.count(handle))
            return nullptr;
        ++loads[handle];
        auto record = std::make_unique<TScryerModuleInfo>();
        record->fileName = "m" + std::to_string(handle) + "." + std::to_string(loads[handle]);
        return record;
    }
    bool IsValid(const TScryerModuleInfo& record) const override { return stale.count(record.handle) == 0; }
};

std::vector<uint32_t> Handles(const TScryerModulesList& list)
{
    std::vector<uint32_t> handles;
    for (const auto& record : list)
        handles.push_back(record->handle);
    return handles;
}

TEST(ModulesList, RefreshFollowsLoadsAndUnloadsInHandleOrder)
{
    FixtureSource source;
    source.loaded = {0x400000, 0x7C800000, 0x10000000};
    TScryerModulesList list;
    RefreshModulesList(list, source);
    // The source returns handles in reverse order, yet the list comes out ascending.
    EXPECT_EQ(Handles(list), (std::vector<uint32_t>{0x400000, 0x10000000, 0x7C800000}));
    EXPECT_TRUE(source.bulkSeen);
    // The bulk flag was on during the refresh and is off again once it returns.
    EXPECT_FALSE(ModulesBulkLoading());
    source.loaded.erase(0x10000000);
    source.loaded.insert(0x20000000);
    source.loaded.insert(0x00300000);
    // A second refresh drops unloaded handles and slots new ones into their sorted places.
    RefreshModulesList(list, source);
    EXPECT_EQ(Handles(list), (std::vector<uint32_t>{0x300000, 0x400000, 0x20000000, 0x7C800000}));
    // Records kept across refreshes are not loaded again.
    EXPECT_EQ(source.loads[0x400000], 1);
}

TEST(ModulesList, FindLoadsOnDemandKeepsOrderAndReloadsStaleRecords)
{
    FixtureSource source;
    source.loaded = {0x400000, 0x7C800000};
    TScryerModulesList list;
    // A null list or a zero handle finds nothing.
    EXPECT_EQ(FindModuleInfo(nullptr, 0x400000, source), nullptr);
    EXPECT_EQ(FindModuleInfo(&list, 0, source), nullptr);
    RefreshModulesList(list, source);
    TScryerModuleInfo* found = FindModuleInfo(&list, 0x400000, source);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->fileName, "m4194304.1");
    // A record found missing goes to its sorted place, not to the end.
    source.loaded.insert(0x10000000);
    found = FindModuleInfo(&list, 0x10000000, source);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->handle, 0x10000000u);
    EXPECT_EQ(Handles(list), (std::vector<uint32_t>{0x400000, 0x10000000, 0x7C800000}));
    // A stale record is replaced by a fresh load.
    source.stale.insert(0x7C800000);
    found = FindModuleInfo(&list, 0x7C800000, source);
    ASSERT_NE(found, nullptr);
    // 0x7C800000 is 2088763392. The ".2" shows a second load replaced the stale record in place,
    // since the count stays 3 and the order is unchanged.
    EXPECT_EQ(found->fileName, "m2088763392.2");
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(Handles(list), (std::vector<uint32_t>{0x400000, 0x10000000, 0x7C800000}));
    // Loading that fails gives nothing and leaves the list as it was.
    source.failing.insert(0x50000000);
    EXPECT_EQ(FindModuleInfo(&list, 0x50000000, source), nullptr);
    EXPECT_EQ(list.Count(), 3u);
}

TEST(ProcessesList, ThreadsCountTowardsTheirOwnersOnly)
{
    TScryerProcessesList list;
    for (uint32_t pid : {4u, 8u, 100u, 2000u}) {
        auto record = std::make_unique<TScryerProcessInfo>();
        record->processId = pid;
        list.Add(std::move(record));
    }
    // Each entry is an owner process id. Id 8 appears four times and 2000 twice. Ids 3, 5000 and 0
    // have no record and are ignored.
    CountThreadsPerOwner(list, {8, 8, 8, 4, 2000, 8, 3, 100, 5000, 2000, 0});
    // The expected counts follow the list order of pids 4, 8, 100 and 2000.
    const uint32_t expected[] = {1, 4, 1, 2};
    for (size_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Items(i)->threads, expected[i]) << list.Items(i)->processId;
    TScryerProcessesList empty;
    // Thread owners with no process records add nothing, and the empty list stays empty.
    CountThreadsPerOwner(empty, {1, 2});
    EXPECT_EQ(empty.Count(), 0u);
}

} // namespace
