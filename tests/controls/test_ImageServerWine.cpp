// The image control as the program gets it, under Wine: the manager made by the object loader
// (QUILMO.DLL beside the program) and "server:path" images downloaded from the stand-in server,
// which serves a folder of its own with its file commands.
#include "controls/dmMedia.h"
#include "controls/window/uiApplication_win.h"
#include "controls/window/uiForm.h"
#include "tests/controls/ShowcaseForm.h"
#include "tests/controls/Snapshot.h"
#include "tests/middleware_client/StandInProcess_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace ctl;

namespace {

// The checks below expect kCorner at pixel (0, 0) and kBody at the centre (8, 6) of the 16 x 12
// bitmap the server hands out.
const TColor kBody = RGBColor(30, 160, 90), kCorner = RGBColor(240, 20, 200);

// GetTempPathA gives the folder with a trailing backslash, so names are appended without one. The
// downloaded file is the exception: the control adds one more backslash, as FetchedImageName does.
std::string TempFolder()
{
    char temp[MAX_PATH + 1] = "";
    ::GetTempPathA(sizeof temp, temp);
    return temp;
}

class ServerImages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        served = new std::vector<char>(test::SolidBmp(16, 12, kBody, kCorner));
        const std::string folder = TempFolder() + "image-server-served";
        std::filesystem::create_directories(folder + "\\images");
        test::TempFile("image-server-served\\images\\x.bmp", *served);
        test::TempFile("image-server-script.txt", {'d', 'o', 'n', 'e', '\n'});
        server = new rttest::StandInProcess(
            "image-server", "", "--script \"" + TempFolder() + "image-server-script.txt\" --files \"" + folder + "\"");
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete served;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->Started()) << "the stand-in did not start";
        // Exceptions raised inside the control are collected rather than thrown. TearDown clears
        // the handler so it cannot call into a destroyed fixture.
        ui::Application::Instance().OnException = [this](const std::exception& e) { errors.push_back(e.what()); };
    }
    void TearDown() override { ui::Application::Instance().OnException = nullptr; }

    static inline rttest::StandInProcess* server = nullptr;
    static inline std::vector<char>* served = nullptr;
    // Never shown: the images paint into snapshots.
    ui::Form form{"Imagens", 0, 0, 200, 100};
    std::vector<std::string> errors;
};

// QuilmoLastCall gives the number of calls plus the file, class id and interface id of the last
// one. The test expects at least one call, asking "lumarin" for the image manager.
TEST_F(ServerImages, TheManagerComesFromLumarinThroughTheObjectLoader)
{
    using LastCallFn = int(WINAPI*)(char*, int, GUID*, GUID*);
    TdmImage image(&form); // the process's only control: it makes the manager
    auto lastCall = reinterpret_cast<LastCallFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("QUILMO"), "QuilmoLastCall")));
    ASSERT_NE(lastCall, nullptr) << "QUILMO.DLL was not loaded";
    char file[64];
    GUID clsid{}, iid{};
    const int calls = lastCall(file, sizeof file, &clsid, &iid);
    EXPECT_GE(calls, 1);
    EXPECT_STREQ(file, "lumarin");
    EXPECT_EQ(std::memcmp(&clsid, &CLSID_ImageManager, sizeof clsid), 0);
    EXPECT_EQ(std::memcmp(&iid, &IID_IImageManager, sizeof iid), 0);
}

TEST_F(ServerImages, AServerImageIsDownloadedIntoTheTemporaryFolderAndShown)
{
    const std::string local = TempFolder() + "\\x.bmp";
    // Removing the local copy first makes the byte comparison below prove a fresh download.
    std::remove(local.c_str());
    TdmImage image(&form);
    image.SetBounds(0, 0, 40, 30);
    image.SetFileName("SERVER:images/x.bmp");
    EXPECT_TRUE(image.Source() == (ImageSource{"SERVER", "images/x.bmp"}));
    // The message is streamed only when the check fails, so errors.front() is reached only with a
    // non-empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_NE(image.Image(), nullptr) << image.ErrorText();
    EXPECT_FALSE(image.Failed());
    EXPECT_EQ(image.Image()->Width(), 16);
    EXPECT_EQ(image.Image()->Height(), 12);
    const std::string bytes = rttest::StandInProcess::ReadText(local);
    EXPECT_TRUE(bytes == std::string(served->begin(), served->end())) << "the file in " << local;

    // Exact pixels are compared only on displays with enough colours. The point (30, 20) lies
    // outside the 16 x 12 image, so it must show the control's colour.
    const auto shot = test::Shoot(image);
    if (!IsLowColorDisplay()) {
        EXPECT_EQ(shot->At(8, 6), kBody);
        EXPECT_EQ(shot->At(0, 0), kCorner);
    }
    EXPECT_EQ(shot->At(30, 20), shot->Shown(image.Color())) << "outside the image: the control's colour";
    EXPECT_NE(server->Log().find("\"command\":\"orvsystem.files.readfile\""), std::string::npos) << server->Log();
}

// A missing file leaves no image and marks the control failed and not loading. It sets a message
// naming the path and the server, and leaves no file behind.
TEST_F(ServerImages, AFileTheServerDoesNotHaveShowsTheErrorBitmapAndItsText)
{
    const std::string local = TempFolder() + "\\missing.bmp";
    std::remove(local.c_str());
    TdmImage image(&form);
    image.SetBounds(0, 0, 200, 60);
    image.SetFileName("SERVER:images/missing.bmp");
    EXPECT_EQ(image.Image(), nullptr);
    EXPECT_TRUE(image.Failed());
    EXPECT_FALSE(image.Loading());
    EXPECT_EQ(image.ErrorText(), "Arquivo images/missing.bmp não encontrado no servidor SERVER");
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_FALSE(std::filesystem::exists(local)) << "nothing is left in the temporary folder";
    const auto shot = test::Shoot(image);
    if (!IsLowColorDisplay()) {
        EXPECT_EQ(shot->At(6 + 3, 7 + 7), RGBColor(200, 30, 30)) << "red disc of the error bitmap";
    }
}

} // namespace
