// The locator's logic without the network: answer parsing, service names, the address cache
// and its lifetimes on an injected clock, the local-name rewrite and the "@" shortcut.
#include "middleware_client/orvClientCfg.h"
#include "middleware_client/orvlocatorclient.h"

#include "holm/server/common/runtime/orvClock.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from the same local names, an empty cache and default settings. clock is
// declared before clockScope, so it is built before the scope takes it and destroyed after it.
// Cache lifetimes therefore move only when a test calls Advance.
class LocatorLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        orv::SetLocalNames({"WORKSTATION", "192.168.7.20", "LOCALHOST", "127.0.0.1"});
        orv::ClearLocatorCache();
        orv::TorvClientCfg::Set(orv::ClientSettings{});
    }
    // The cache is also cleared after each test, so no address found here is answered to a later
    // test.
    void TearDown() override { orv::ClearLocatorCache(); }

    orv::FakeClock clock{46000.5, 1000};
    orv::ClockScope clockScope{clock};
};

struct AnswerCase {
    const char* name;
    std::string text;
    std::string address;
    uint64_t expiry; // with the clock at 1000
};

// Worked lifetimes with the clock at 1000: the digits 060000 give 1000 + 60000 = 61000, and 000100
// gives 1100. A lifetime with a non-digit counts as zero, giving 1000. No #TIMEOUT suffix at all
// gives 0. In a body the part after the first blank is kept, so "w host 7" gives "host 7".
const AnswerCase answerCases[] = {
    {"WithLifetime", "#RESPONSE#w 10.0.0.5#END##TIMEOUT060000x", "10.0.0.5", 61000},
    {"WithoutLifetime", "#RESPONSE#w 10.0.0.5#END#", "10.0.0.5", 0},
    {"BodyWithoutBlankIsWhole", "#RESPONSE#10.0.0.6#END#", "10.0.0.6", 0},
    {"OnlyTheFirstBlankCounts", "#RESPONSE#w host 7#END#", "host 7", 0},
    {"UnframedGivesNothing", "hello world, this is no answer", "", 0},
    {"UnframedWithLifetimeStillGivesNothing", "junk#TIMEOUT000100x", "", 1100},
    {"NonDigitsInTheLifetimeMeanZero", "#RESPONSE#w a#END##TIMEOUT06x000x", "a", 1000},
    {"EmptyBody", "#RESPONSE##END#", "", 0},
    {"OverlappingFrameIsNoFrame", "#RESPONSE#END#", "", 0},
    {"ShorterThanTheSuffix", "#TIMEOUT", "", 0},
    {"Empty", "", "", 0},
    {"CharacterBeforeTheDigitsGivesNoLifetime", "#RESPONSE#w b#END##TIMEOUTx060000", "b", 1000},
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class LocatorAnswers : public LocatorLogic, public ::testing::WithParamInterface<AnswerCase> {};

} // namespace

TEST_P(LocatorAnswers, Parse)
{
    // 12345 is in no case's expected value, so a parse that leaves expiry untouched fails every
    // case.
    uint64_t expiry = 12345;
    EXPECT_EQ(orv::ParseLocatorAnswer(GetParam().text, expiry), GetParam().address);
    EXPECT_EQ(expiry, GetParam().expiry);
}

// Each instance is named after its case, e.g. Wire/LocatorAnswers.Parse/WithLifetime.
INSTANTIATE_TEST_SUITE_P(Wire, LocatorAnswers, ::testing::ValuesIn(answerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocatorLogic, ServiceNameIsTheLibraryPartUnlessTheNameHoldsAnAtSign)
{
    // A "SRV:" prefix wins over the part before the first dot. A name holding "@" is returned
    // whole, and the empty name gives the empty service.
    const std::pair<const char*, const char*> cases[] = {
        {"RALVENTO.PROCESSAMENTOS.FIXUPDATES", "RALVENTO"},
        {"SRV:RALVENTO.X", "SRV"},
        {"RALVENTO", "RALVENTO"},
        {"x@localhost", "x@localhost"},
        {"x@10.0.0.5", "x@10.0.0.5"},
        {"", ""},
    };
    for (auto [name, service] : cases)
        EXPECT_EQ(orv::ServiceName(name), service) << name;
}

// FORCEADDRESS is set to a port that must never be asked, so a right answer proves the "@" branch
// answered on its own.
TEST_F(LocatorLogic, AtSignShortcutAnswersWithoutAskingAndIsCachedForEver)
{
    // FORCEADDRESS would refuse to connect anywhere: the shortcut must not reach it.
    orv::ClientSettings settings;
    settings.forceAddress = "127.0.0.1:1";
    orv::TorvClientCfg::Set(settings);
    EXPECT_EQ(orv::LocateServer("x@10.0.0.5"), "10.0.0.5");
    EXPECT_EQ(orv::LocateServer("x@localhost"), "localhost");
    // A year on the fake clock: the shortcut entries still answer, so they carry no lifetime.
    clock.Advance(1000ll * 3600 * 24 * 365);
    orv::TLocator locator;
    // Locate is given a whole command line, and the shortcut still applies to the name after the
    // command.
    ASSERT_TRUE(locator.Locate("SERVER_IMPLEMENTS_LIBRARY_3 x@10.0.0.5"));
    EXPECT_EQ(locator.Answers(), std::vector<std::string>{"10.0.0.5"});
}

TEST_F(LocatorLogic, LocalAddressesBecomeLocalhostAndPercentPrefixesAreCut)
{
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.7.20", "localhost"},
        {"workstation", "localhost"},
        {"127.0.0.1", "localhost"},
        {"10.0.0.5", "10.0.0.5"},
        {"a%b%10.0.0.5", "10.0.0.5"},
        {"x%192.168.7.20", "localhost"},
        {"trailing%", ""},
    };
    for (auto [raw, clean] : cases)
        EXPECT_EQ(orv::CleanLocatorAddress(raw), clean) << raw;
}
