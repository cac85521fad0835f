// The leak options of a module's data block: byte 14, or the host program's when byte 15 says so,
// from version 6000 on (600-602 standing for 6000-6002).
#include "crash_report/leaks/LeakStart.h"
#include "crash_report/options/OptionsMagic.h"

#include <gtest/gtest.h>

#include <vector>

namespace scryer {
namespace {

std::vector<uint8_t> Block(uint16_t version, LeakOptionSet options, uint8_t fromHost, size_t length = 24,
                           uint32_t magic = kOptionsMagic)
{
    std::vector<uint8_t> b(length);
    for (int i = 0; i < 4 && size_t(i) < length; ++i)
        b[size_t(i)] = uint8_t(magic >> (8 * i));
    if (length > 5) {
        b[4] = uint8_t(version);
        b[5] = uint8_t(version >> 8);
    }
    if (length > 14)
        b[14] = options.Bits();
    if (length > 15)
        b[15] = fromHost;
    return b;
}

TEST(CrashLeakOptions, ByteFourteenOfACurrentBlockOrOfTheHost)
{
    const LeakOptionSet own = LeakOption::TrackingOn | LeakOption::ReportErrors;
    const LeakOptionSet hosts = own | LeakOption::FoldChildren;
    const LeakOptionSet dropKnown = LeakOption::TrackingOn | LeakOption::DropKnown;
    const LeakOptionSet none;
    const std::vector<uint8_t> host = Block(6014, hosts, 0);
    const struct {
        std::vector<uint8_t> module;
        LeakOptionSet expected;
    } cases[] = {
        {Block(6014, own, 0), own},
        {Block(601, dropKnown, 0), dropKnown},       // a stored 601 reads as 6001
        {Block(5999, own, 0), none},                 // older blocks carry no leak options
        {Block(6014, own, 1), hosts},                // taken from the host program
        {Block(6014, own, 0, 15), own},              // ends right after byte 14
        {Block(6014, own, 0, 14), none},             // too short for byte 14
        {Block(6014, own, 0, 24, 0x12345678), none}, // no magic
        {{}, none},                                  // no resource
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadLeakOptions(ByteView(c.module), ByteView(host)), c.expected);
    // Byte 15 set but the host has no current block: off.
    const std::vector<uint8_t> fromHost = Block(6014, own, 1);
    EXPECT_EQ(ReadLeakOptions(ByteView(fromHost), ByteView(Block(500, own, 0))), none);
}

} // namespace
} // namespace scryer
