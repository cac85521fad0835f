// The working copy of the running module's options: published to and fetched from the real shared
// mapping (a file mapping under Windows), and freeze detection driven through its interface.
#include "crash_report/base/FileHelpers.h"
#include "crash_report/options/FreezeCheckControl.h"
#include "crash_report/options/SharedOptionsData.h"
#include "crash_report/options/SharedOptionsMapping.h"
#include "crash_report/options/TScryerModuleOptionsEx.h"

#include <gtest/gtest.h>

#include <string>

using namespace scryer;

namespace {

// The options of the module running this test: the ones a setter publishes.
std::string RunningModuleName() { return ExtractFileName(ModuleFileName(0)); }

std::string Stream(const TScryerModuleOptions& options)
{
    std::string bytes;
    options.WriteToStream(bytes);
    return bytes;
}

class FreezeRecorder : public FreezeCheckControl {
public:
    void StartFreezeCheck() override { calls += "start "; }
    void StopFreezeCheck() override { calls += "stop "; }
    std::string calls;
};

} // namespace

TEST(TScryerModuleOptionsEx, PublishedOptionsAreFetchedByAnotherCopyAndDamagedOnesAreRefused)
{
    TScryerModuleOptionsEx published(RunningModuleName());
    const uint32_t module = published.ModuleHandle();
    ASSERT_NE(module, 0u);

    // A setter of the running module's options publishes them at once.
    published.SetErrorsToKeep(7);
    std::string raw;
    ASSERT_TRUE(FetchSharedOptions(module, raw));
    EXPECT_EQ(raw, SharedOptionsData(published));

    published.BeginChange();
    published.SetText(156, "Frozen %_LineBreak% here");
    published.SetFreezeCheck(1);
    published.EndChange();
    ASSERT_TRUE(published.PublishShared());
    TScryerModuleOptionsEx fetched(RunningModuleName());
    ASSERT_TRUE(fetched.FetchShared());
    EXPECT_EQ(Stream(fetched), Stream(published));
    EXPECT_EQ(fetched.ErrorsToKeep(), 7);
    EXPECT_EQ(fetched.RawText(156), "Frozen %_LineBreak% here");

    // Cut streams and a wrong leading byte leave the reader's options as they were.
    ASSERT_TRUE(FetchSharedOptions(module, raw));
    const std::string defaults = Stream(TScryerModuleOptionsEx());
    for (const std::string& hostile :
         {raw.substr(0, raw.size() / 2), raw.substr(0, 1), std::string(), "\x02" + raw.substr(1)}) {
        ASSERT_TRUE(PublishSharedOptions(module, hostile));
        TScryerModuleOptionsEx reader(RunningModuleName());
        EXPECT_FALSE(reader.FetchShared()) << hostile.size();
        EXPECT_EQ(Stream(reader), defaults) << hostile.size();
    }

    CloseSharedOptions();
    TScryerModuleOptionsEx late(RunningModuleName());
    EXPECT_FALSE(late.FetchShared());
    EXPECT_EQ(Stream(late), defaults);
}

TEST(TScryerModuleOptionsEx, FreezeDetectionFollowsEnabledAndFreezeCheckThroughItsInterface)
{
    FreezeRecorder freeze;
    TScryerModuleOptionsEx options;
    options.SetFreezeCheckControl(&freeze);
    struct Step {
        const char* what;
        uint8_t value;
        const char* calls;
    };
    const Step steps[] = {
        {"check", 0, "stop "},   {"enabled", 1, "stop "},  {"check", 1, "start "},
        {"enabled", 0, "stop "}, {"enabled", 1, "start "}, {"check", 0, "stop "},
    };
    for (const Step& step : steps) {
        freeze.calls.clear();
        if (std::string(step.what) == "check")
            options.SetFreezeCheck(step.value);
        else
            options.SetEnabled(step.value);
        EXPECT_EQ(freeze.calls, step.calls) << step.what << ' ' << int(step.value);
    }

    // Assign takes FreezeCheck as a value: nothing starts or stops.
    TScryerModuleOptions source;
    source.SetFreezeCheck(1);
    freeze.calls.clear();
    options.Assign(&source);
    EXPECT_EQ(options.FreezeCheck(), 1);
    EXPECT_EQ(freeze.calls, "");

    options.SetFreezeCheckControl(nullptr);
    options.SetEnabled(0);
    EXPECT_EQ(freeze.calls, "");
}
