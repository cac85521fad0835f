#include "holm/server/common/streams/SharedMon.h"
#include "holm/server/common/streams/orvStreams.h"
#include "tests/holm/server/common/streams/StreamTestUtil.h"

#include <gtest/gtest.h>

#include <map>

using namespace orv;

namespace {

// Records every counter call as "<name> <op>".
class RecordingMonitor : public TInterfacedObject<ISharedMonitor> {
public:
    explicit RecordingMonitor(bool* freed = nullptr) : freed_(freed) {}
    ~RecordingMonitor() override
    {
        if (freed_)
            *freed_ = true;
    }
    int32_t ORV_REGISTER RegisterCounter(const char* name) override
    {
        names_.push_back(name);
        return static_cast<int32_t>(names_.size() - 1);
    }
    void ORV_REGISTER SetCounter(int32_t handle, int32_t value) override { Log(handle, "=" + std::to_string(value)); }
    void ORV_REGISTER IncCounter(int32_t handle) override { Log(handle, "+"); }
    void ORV_REGISTER DecCounter(int32_t handle) override { Log(handle, "-"); }
    void ORV_REGISTER Reserved7() override {}
    void ORV_REGISTER Reserved8() override {}
    void ORV_REGISTER Reserved9() override {}
    void ORV_REGISTER Reserved10() override {}
    void ORV_REGISTER GetExtension(IInterface** out) override { *out = this; }

    std::vector<std::string> log;

private:
    void Log(int32_t handle, const std::string& op)
    {
        log.push_back((handle >= 0 && handle < int32_t(names_.size()) ? names_[size_t(handle)] : "?") + " " + op);
    }
    std::vector<std::string> names_;
    bool* freed_;
};

// Calls slot n of an interface the way another module does: through the raw table.
template <class Result, class... Args> Result CallSlot(IInterface* object, int slot, Args... args)
{
    using Fn = Result(ORV_REGISTER*)(IInterface*, Args...);
    void** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Fn>(table[slot])(object, args...);
}

} // namespace

// One test: the order matters (the void default first, then replacement, then the pool).
TEST(SharedMon, DefaultReplacementAndBufferCounters)
{
    ISharedMonitor* standard = GetSharedMon();
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->RegisterCounter("X"), -1);
    IInterface* out = reinterpret_cast<IInterface*>(standard);
    standard->GetExtension(&out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ((CallSlot<int32_t, const char*>(standard, 3, "X")), -1);
    void* query = nullptr;
    EXPECT_EQ(standard->QueryInterface(ISharedMonitor::Guid, &query), kS_OK);
    EXPECT_EQ(query, standard);
    standard->Release();

    bool firstFreed = false;
    auto* first = new RecordingMonitor(&firstFreed);
    SetSharedMon(first);
    EXPECT_EQ(GetSharedMon(), first);
    EXPECT_EQ(first->RefCount(), 1u);
    EXPECT_EQ((CallSlot<int32_t, const char*>(first, 3, "slot three")), 0);
    out = nullptr;
    CallSlot<void, IInterface**>(first, 11, &out);
    EXPECT_EQ(out, first);

    auto* monitor = new RecordingMonitor;
    SetSharedMon(monitor);
    EXPECT_TRUE(firstFreed); // the old monitor lost its only reference

    // A manager reports buffers taken, released and cleared.
    auto* manager = new TBufferManager;
    TBufferEntry* a = manager->GetBuffer();
    TBufferEntry* b = manager->GetBuffer();
    manager->ReleaseBuffer(a);
    EXPECT_EQ(manager->GetBuffer(), a); // a free entry is reused
    EXPECT_EQ(manager->EntryCount(), 2);
    EXPECT_EQ(orvtest::MessageOf<EStreamError>([&] { manager->Clear(); }),
              "There are used items in BufferManager list");
    manager->ReleaseBuffer(a);
    manager->ReleaseBuffer(b);
    manager->Clear();
    EXPECT_EQ(manager->EntryCount(), 0);
    TBufferEntry* held = manager->GetBuffer();
    manager->FreeWhenUnused(); // still in use: it goes with the last release
    manager->ReleaseBuffer(held);
    EXPECT_EQ(monitor->log, (std::vector<std::string>{"ORVSTREAM.TOTALBUFFERS +", "ORVSTREAM.USEDBUFFERS +", // a
                                                      "ORVSTREAM.TOTALBUFFERS +", "ORVSTREAM.USEDBUFFERS +", // b
                                                      "ORVSTREAM.USEDBUFFERS -", "ORVSTREAM.USEDBUFFERS +",  // a again
                                                      "ORVSTREAM.USEDBUFFERS -", "ORVSTREAM.USEDBUFFERS -",
                                                      "ORVSTREAM.TOTALBUFFERS =0", // Clear
                                                      "ORVSTREAM.TOTALBUFFERS +", "ORVSTREAM.USEDBUFFERS +",
                                                      "ORVSTREAM.USEDBUFFERS -"}));

    // With the pool switched on, buffered streams take their window from the process's manager.
    monitor->log.clear();
    EnableBufferPool(true);
    {
        orvtest::CountingStream file(StreamKind::File);
        TorvBufferedStream buffered(&file, 16);
        buffered.WriteBuffer("pooled", 6);
        EXPECT_EQ(BufferManager().UsedCount(), 1);
    }
    EnableBufferPool(false);
    EXPECT_EQ(BufferManager().UsedCount(), 0);
    EXPECT_EQ(monitor->log, (std::vector<std::string>{"ORVSTREAM.TOTALBUFFERS +", "ORVSTREAM.USEDBUFFERS +",
                                                      "ORVSTREAM.USEDBUFFERS -"}));

    // Shutdown: the process's manager goes with the return of its last buffer (the sanitizers see
    // a leak or a late use otherwise); a later use makes a new one.
    TBufferManager* before = &BufferManager();
    TBufferEntry* stillHeld = before->GetBuffer();
    ShutdownBufferManager();
    EXPECT_NE(&BufferManager(), before);
    before->ReleaseBuffer(stillHeld);
    SetSharedMon(nullptr); // back to a void monitor
    EXPECT_EQ(GetSharedMon()->RegisterCounter("Y"), -1);
}
