// The object loader and the stream adapters.
#include "middleware_client/ObjectLoader.h"
#include "middleware_client/StreamAdapters.h"

#include "holm/server/common/dictionary/orvintf.h"
#include "middleware_client/orvClientTexts.h"

#include <gtest/gtest.h>

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace orv;

namespace {

// A memory stream that sets a flag owned by the caller when it is destroyed, so a test can see
// whether an adapter deleted it.
class WatchedStream : public MemoryStream {
public:
    WatchedStream(std::string_view bytes, bool* freed) : MemoryStream(bytes), freed_(freed) {}
    ~WatchedStream() override { *freed_ = true; }

private:
    bool* freed_;
};

// A loader item that gives its text through Bytes and a length through Count; the other slots do
// nothing.
class FakeItem : public TInterfacedObject<ILoaderItemView> {
public:
    FakeItem(std::string text, int32_t count) : text_(std::move(text)), count_(count) {}
    void ORV_REGISTER Slot3() override {}
    void ORV_REGISTER Slot4() override {}
    void ORV_REGISTER Slot5(const char*) override {}
    const char* ORV_REGISTER Bytes() override { return text_.data(); }
    void ORV_REGISTER Slot7() override {}
    int32_t ORV_REGISTER Count() override { return count_; }

private:
    std::string text_;
    int32_t count_;
};

} // namespace

// A MemoryStream is wrapped in an IorvStream adapter and that in a Stream adapter, so each call
// crosses both layers.
TEST(StreamAdapters, SeekThroughBothAdapters)
{
    orv::IorvStream* inner = CreateStreamAdapter(new MemoryStream("0123456789"), true);
    std::unique_ptr<Stream> outer = CreateIStreamAdapter(inner);
    inner->Release(); // the adapter holds its own reference
    struct Case {
        int64_t offset;
        int origin;
        int64_t result;
        int64_t position;
    } cases[] = {{3, 0, 3, 3}, {2, 1, 5, 5}, {-4, 2, 6, 6}, {1, 7, 0, 6}, {-1, 1, 5, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(outer->Seek(c.offset, static_cast<SeekOrigin>(c.origin)), c.result) << c.origin;
        EXPECT_EQ(outer->Position(), c.position) << c.origin;
    }
    char buffer[3] = {};
    // Reading three bytes from 5 gives "567" and leaves the position at 8; writing two bytes fills
    // 8 and 9, so the size stays 10.
    EXPECT_EQ(outer->Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "567");
    EXPECT_EQ(outer->Write("xy", 2), 2);
    EXPECT_EQ(outer->Size(), 10);
    outer->SetSize(4);
    EXPECT_EQ(outer->Size(), 4);
}

TEST(StreamAdapters, OwnershipDecidesWhoFreesTheStream)
{
    // With owns true, releasing the adapter deletes the stream; with false the stream survives and
    // the test deletes it.
    for (bool owns : {true, false}) {
        bool freed = false;
        auto* stream = new WatchedStream("abc", &freed);
        orv::IorvStream* adapter = CreateStreamAdapter(stream, owns);
        EXPECT_EQ(adapter->GetSize(), 3);
        adapter->Release();
        EXPECT_EQ(freed, owns);
        if (!owns)
            delete stream;
    }
}

TEST(ObjectLoader, StreamToStringReadsCountAndBytes)
{
    struct Case {
        std::string text;
        int32_t count;
        std::string expected;
    } cases[] = {{"hello", 5, "hello"}, {"hello", 0, ""}, {"hello", 3, "hel"}, {"x", -1, ""}};
    for (const Case& c : cases) {
        auto* item = new FakeItem(c.text, c.count);
        // The test's own reference keeps the item alive through the call; Release then frees it.
        item->AddRef();
        EXPECT_EQ(StreamToString(item), c.expected);
        item->Release();
    }
    EXPECT_EQ(StreamToString(nullptr), "");
}

namespace {
constexpr TGUID kLumarinClsid = {0x8181811D, 0x2938, 0x8787, {0xD2, 0x12, 0x99, 0x18, 0x27, 0x35, 0x69, 0x87}};
constexpr TGUID kLumarinIid = {0x8181811D, 0x2341, 0x7777, {0xD5, 0x55, 0x99, 0x18, 0x27, 0x35, 0x61, 0x34}};
} // namespace

#ifndef _WIN32
// No loader here: the user is told, nothing is made, and every call tries again.
TEST(ObjectLoader, WithoutTheLibraryTheUserIsToldAndNothingIsMade)
{
    std::vector<IntfBox> shown;
    IntfBoxSink previous = SetIntfMessageBoxSink([&](const IntfBox& box) { shown.push_back(box); });
    const int attempts = ObjectLibraryLoadAttempts();
    for (int i = 0; i < 2; ++i) {
        // A non-null starting value shows that a failed creation clears the output.
        void* object = reinterpret_cast<void*>(0x1234);
        CreateObjectFromFile("lumarin.dll", kLumarinClsid, kLumarinIid, &object);
        EXPECT_EQ(object, nullptr);
    }
    SetIntfMessageBoxSink(previous);
    // Each call adds one load attempt, so a failed load is tried again on the next call.
    EXPECT_EQ(ObjectLibraryLoadAttempts(), attempts + 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Error");
    EXPECT_EQ(shown[0].text, texts::ObjectLibraryMissing);
    EXPECT_EQ(shown[0].icon, IntfBox::Icon::Information);
    EXPECT_FALSE(shown[0].ownedByActiveWindow);
}
#else
// Beside QUILMO.DLL and lumarin.dll: the loader gets the file and both identifiers as given, binds
// once, and a file it cannot load gives nothing.
TEST(ObjectLoader, CreatesTheImageManagerThroughTheLoader)
{
    const int attempts = ObjectLibraryLoadAttempts();
    void* object = reinterpret_cast<void*>(0x1234);
    CreateObjectFromFile("lumarin.dll", kLumarinClsid, kLumarinIid, &object);
    ASSERT_NE(object, nullptr);
    static_cast<IInterface*>(object)->Release();

    using LastCallFn = int(WINAPI*)(char*, int, TGUID*, TGUID*);
    // Fetches the QUILMO module's QuilmoLastCall, which reports the file and both identifiers it
    // was given.
    auto lastCall = reinterpret_cast<LastCallFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("QUILMO"), "QuilmoLastCall")));
    ASSERT_NE(lastCall, nullptr);
    char file[64];
    TGUID clsid{}, iid{};
    EXPECT_EQ(lastCall(file, sizeof file, &clsid, &iid), 1);
    EXPECT_STREQ(file, "lumarin.dll");
    // Sixteen bytes compare the whole GUID.
    EXPECT_EQ(std::memcmp(&clsid, &kLumarinClsid, 16), 0);
    EXPECT_EQ(std::memcmp(&iid, &kLumarinIid, 16), 0);

    object = reinterpret_cast<void*>(0x1234);
    CreateObjectFromFile("no-such-library.dll", kLumarinClsid, kLumarinIid, &object);
    EXPECT_EQ(object, nullptr);
    // The result goes from 1 to 2 after the second creation, yet the attempts grow by only one, so
    // the loader library was bound once and reused.
    EXPECT_EQ(lastCall(nullptr, 0, nullptr, nullptr), 2);
    EXPECT_EQ(ObjectLibraryLoadAttempts(), attempts + 1);
}
#endif
