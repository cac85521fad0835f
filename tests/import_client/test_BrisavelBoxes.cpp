// Brisavel's message boxes on a real (virtual) screen under Wine: each box the runtime asks for,
// raised where the runtime raises it, is read back from the screen (caption, text, icon, owner,
// its one OK button) and closed with OK.
#include "import_client/MessageBoxSink.h"

#include "holm/server/common/dictionary/orvDictPlatform.h"
#include "holm/server/common/dictionary/orvSync.h"
#include "holm/server/common/dictionary/orvintf.h"
#include "middleware_client/ObjectLoader.h"
#include "middleware_client/orvClient.h"
#include "middleware_client/orvClientTexts.h"
#include "middleware_client/orvExecuteThread.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

using namespace orv;

namespace {

struct SeenBox {
    bool found = false;
    std::string caption;
    std::string text;
    HICON icon = nullptr;
    HWND owner = nullptr;
    std::vector<std::string> buttons;
};

std::string TextOf(HWND hwnd)
{
    char text[512] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

struct BoxSearch {
    DWORD process = GetCurrentProcessId();
    HWND box = nullptr;
};

BOOL CALLBACK FindBoxProc(HWND hwnd, LPARAM param)
{
    auto* s = reinterpret_cast<BoxSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    if (process == s->process && std::string(cls) == "#32770" && IsWindowVisible(hwnd)) {
        s->box = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindBox()
{
    BoxSearch search;
    EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&search));
    return search.box;
}

// On its own thread: waits for the process's box, reads it and presses OK.
std::future<SeenBox> CloseNextBox()
{
    return std::async(std::launch::async, [] {
        SeenBox seen;
        HWND box = nullptr;
        for (int i = 0; i < 1000 && !box; ++i) {
            box = FindBox();
            if (!box)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!box)
            return seen;
        seen.found = true;
        seen.caption = TextOf(box);
        seen.owner = GetWindow(box, GW_OWNER);
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char cls[64] = "";
            GetClassNameA(child, cls, sizeof cls);
            if (std::string(cls) == "Button")
                seen.buttons.push_back(TextOf(child));
            else if (std::string(cls) == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                seen.icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
            else if (std::string(cls) == "Static" && !TextOf(child).empty())
                seen.text = TextOf(child);
        }
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        for (int i = 0; i < 500 && IsWindow(box); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return seen;
    });
}

// Every command fails where it is located: its error comes back as a reply of kind 2.
class FailingLocator : public IServerLocator {
public:
    std::string Locate(const std::string&) override { throw Exception("Localizador parado\r\nServidor fora do ar"); }
    void Forget(const std::string&) override {}
};

class ScreenBoxes : public ::testing::Test {
protected:
    // One form for every case: without a window manager, Wine waits for each top-level window
    // it hides.
    static void SetUpTestSuite()
    {
        ShowMessageBoxesOnScreen();
        InitMainThreadSync();
        form = CreateWindowExA(0, "STATIC", "Brisavel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    void SetUp() override
    {
        ASSERT_NE(form, nullptr);
        SetForegroundWindow(form);
        SetActiveWindow(form);
        ProcessMessages();
        previousLocator = SetServerLocator(&locator);
        previousTiming = GetExecTiming();
        ExecTiming quick = previousTiming;
        quick.connectWindowMs = 20;
        quick.firstPauseMs = 5;
        SetExecTiming(quick);
    }
    void TearDown() override
    {
        SetExecTiming(previousTiming);
        SetServerLocator(previousLocator);
        ProcessMessages();
    }

    // Waits for the box that show() raises on this thread, directly or through work it serves.
    SeenBox Expect(const std::function<void()>& show)
    {
        std::future<SeenBox> closer = CloseNextBox();
        show();
        return closer.get();
    }

    void ExpectBox(const SeenBox& seen, const std::string& caption, const std::string& text, LPCSTR icon, bool owned)
    {
        ASSERT_TRUE(seen.found) << text;
        EXPECT_EQ(seen.caption, caption);
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(seen.icon, icon ? LoadIconA(nullptr, icon) : nullptr) << text;
        EXPECT_EQ(seen.owner, owned ? form : nullptr) << text;
    }

    static inline HWND form = nullptr;
    FailingLocator locator;
    IServerLocator* previousLocator = nullptr;
    ExecTiming previousTiming;
};

// An asynchronous record set of a definition made here: its command is never located.
std::unique_ptr<TorvClientRecordset> AsyncRecordset()
{
    auto defs = std::make_unique<TORVSymbolDefs>();
    defs->fullName = "RALVENTO.PROCESSAMENTOS.FIXUPDATES";
    TORVSymbolDef& f = defs->AddField("COD_BANCO");
    f.type = 'A';
    f.size = 3;
    defs->UpdateRowOffsets();
    auto rs = std::make_unique<TorvClientRecordset>();
    rs->SetAsync(true);
    rs->UseDefinitions(std::move(defs));
    return rs;
}

void WaitIdle(TorvClientRecordset& rs)
{
    ASSERT_TRUE(WaitServingSync([&] { return rs.Pending() == 0; }, 20000));
}

} // namespace

// Beside no QUILMO.DLL: "Error", information icon, no owner.
TEST_F(ScreenBoxes, ObjectLoaderMissing)
{
    const TGUID none{};
    void* object = nullptr;
    SeenBox seen = Expect([&] { CreateObjectFromFile("lumarin.dll", none, none, &object); });
    ExpectBox(seen, "Error", texts::ObjectLibraryMissing, IDI_INFORMATION, false);
    EXPECT_EQ(object, nullptr);
}

// A failing change handler of the dictionary watcher: its message over the active window.
TEST_F(ScreenBoxes, DictionaryWatcherError)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string dir = std::string(folder) + "orv-boxes-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string file = dir + "\\RALVENTO.orv";
    std::ofstream(file) << "HLM";
    std::atomic<int> changes{0};
    SeenBox seen;
    {
        TFileWatcher watcher(file, [&] {
            ++changes;
            throw Exception("Dicionário ilegível");
        });
        Sleep(200); // the watcher is waiting for changes
        seen = Expect([&] {
            std::ofstream(file, std::ios::app) << "01";
            WaitServingSync([&] { return changes > 0; }, 20000);
        });
        watcher.Stop();
    }
    DeleteFileA(file.c_str());
    RemoveDirectoryA(dir.c_str());
    ExpectBox(seen, "TFileWatcher.Execute error", "Dicionário ilegível", nullptr, true);
}

// The dictionary cache's release error, as its unit end asks for it: empty caption.
TEST_F(ScreenBoxes, DictionaryReleaseError)
{
    SeenBox seen = Expect([] { IntfMessageBox("", "Erro liberando lista de interfaces"); });
    ExpectBox(seen, "", "Erro liberando lista de interfaces", nullptr, true);
}

// A server error of an asynchronous record set: shown, not raised, as the user sees it.
TEST_F(ScreenBoxes, AsynchronousRemoteError)
{
    auto rs = AsyncRecordset();
    rs->SetRaiseErrors(true);
    SeenBox seen = Expect([&] {
        rs->Execute();
        WaitIdle(*rs);
    });
    ExpectBox(seen, "", "Servidor fora do ar (r)", nullptr, true);
}

// A completion that fails on the main thread: "Erro" with the error icon.
TEST_F(ScreenBoxes, AsynchronousDeliveryError)
{
    auto rs = AsyncRecordset();
    rs->AfterExecute = [](TorvClientRecordset&) { throw Exception("Falha ao concluir o comando"); };
    SeenBox seen = Expect([&] {
        rs->Execute();
        WaitIdle(*rs);
    });
    ExpectBox(seen, "Erro", "Falha ao concluir o comando", IDI_ERROR, true);
}

// The asynchronous executor's unit end that fails: empty caption.
TEST_F(ScreenBoxes, ExecutorUnitEndError)
{
    SeenBox seen = Expect([] { GuardUnitEnd([] { throw Exception("lista de executores corrompida"); }); });
    ExpectBox(seen, "", texts::UnitEndError, nullptr, true);
}
