// Under Wine on an X display: the library's own capture of windows drawn with known colours,
// written as PNG and decoded; the masked bitmap drawing; the tree list on a real list view.
#include "crash_report/ui/DrawTransparentBitmap.h"
#include "crash_report/ui/Screenshot.h"
#include "crash_report/ui/TListViewItems.h"
#include "tests/crash_report/ui/dialogs/PngDecode.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <iterator>

namespace scryer {
namespace {

using pngtest::DecodePng;

// GetTempPathA returns the folder with a trailing backslash, so the name is appended directly.
std::string TempPath(const std::string& name)
{
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

// Reads the whole file; a missing file gives an empty vector.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Dispatches every queued message for at least the given time, so windows can paint and input can
// arrive before a test reads pixels or rows.
void Pump(int milliseconds = 200)
{
    const DWORD until = GetTickCount() + DWORD(milliseconds);
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    } while (GetTickCount() < until);
}

// COLORREF keeps red in the low byte. This reorders it to 0xRRGGBB, the form png.Colour returns.
uint32_t Rgb(COLORREF c) { return uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// --- masked bitmap drawing

TEST(DrawTransparentBitmap, KeyPixelsShowTheBackgroundAndTheSourceStays)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // A 20 x 20 target filled blue, so any pixel the drawing leaves alone reads 0x0000FF.
    HBITMAP target = CreateCompatibleBitmap(screen, 20, 20);
    HGDIOBJ oldTarget = SelectObject(dc, target);
    RECT all{0, 0, 20, 20};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, blue);

    BITMAPINFO info{};
    // A 4 x 4, 32-bit BI_RGB DIB. The negative height makes it top-down, so pixels[y * 4 + x] is
    // row y from the top and each value reads as 0xRRGGBB.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(picture, nullptr);
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 16; ++i)
        pixels[i] = 0xFF00FF; // key colour
    // Indexes 5, 6, 9 and 10 form the centre 2 x 2 square and 15 is the bottom-right corner. Every
    // other pixel keeps the key colour.
    pixels[5] = pixels[6] = pixels[9] = pixels[10] = 0x0AC81E;
    pixels[15] = 0x102030;
    // GdiFlush completes any batched GDI work, so the DIB memory and GDI agree before either is
    // read.
    GdiFlush();
    const std::vector<uint32_t> before(pixels, pixels + 16);

    // Drawing at (5, 7) puts source (x, y) at (5 + x, 7 + y). The centre square covers (6..7,
    // 8..9) and pixel 15 lands at (8, 10).
    DrawTransparentBitmap(dc, picture, 5, 7, 4, 4);
    GdiFlush();
    const struct {
        int X, Y;
        uint32_t Colour;
    } table[] = {{5, 7, 0x0000FF},  {6, 8, 0x0AC81E}, {7, 9, 0x0AC81E},  {8, 7, 0x0000FF},
                 {8, 10, 0x102030}, {4, 7, 0x0000FF}, {9, 11, 0x0000FF}, {5, 11, 0x0000FF}};
    // (5, 7) and (8, 7) were key pixels and show the blue background. (4, 7), (9, 11) and (5, 11)
    // lie outside the drawn 4 x 4 area.
    for (const auto& p : table)
        EXPECT_EQ(Rgb(GetPixel(dc, p.X, p.Y)), p.Colour) << p.X << "," << p.Y;
    // The source bitmap must be unchanged after the masked drawing.
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 16), before);
    // Nothing to draw: no change, no fault.
    DrawTransparentBitmap(dc, nullptr, 0, 0, 4, 4);
    DrawTransparentBitmap(nullptr, picture, 0, 0, 4, 4);
    EXPECT_EQ(Rgb(GetPixel(dc, 0, 0)), 0x0000FFu);

    // The original bitmap is selected back into the DC before the target bitmap is deleted.
    SelectObject(dc, oldTarget);
    DeleteObject(picture);
    DeleteObject(blue);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

// --- capture

const COLORREF Quadrants[4] = {RGB(200, 40, 40), RGB(40, 200, 40), RGB(40, 40, 200), RGB(220, 220, 60)};
// The form's size; QuadrantProc splits it into four 100 x 80 blocks.
constexpr int FormWidth = 200, FormHeight = 160;

LRESULT CALLBACK QuadrantProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        // q % 2 picks the column and q / 2 the row, so q = 3 fills (100, 80)-(200, 160), the
        // bottom-right block.
        for (int q = 0; q < 4; ++q) {
            RECT r{(q % 2) * FormWidth / 2, (q / 2) * FormHeight / 2, (q % 2 + 1) * FormWidth / 2,
                   (q / 2 + 1) * FormHeight / 2};
            HBRUSH brush = CreateSolidBrush(Quadrants[q]);
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

class CaptureTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA type{};
        type.lpfnWndProc = QuadrantProc;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = "ScryerQuadrants";
        RegisterClassA(&type);
        // A topmost visible popup at screen (50, 60) with no border or caption. Its client origin
        // is therefore its screen corner, and captured pixels map straight onto the drawn
        // quadrants.
        form_ = CreateWindowExA(WS_EX_TOPMOST, "ScryerQuadrants", "Quadrants", WS_POPUP | WS_VISIBLE, 50, 60, FormWidth,
                                FormHeight, nullptr, nullptr, type.hInstance, nullptr);
        ASSERT_NE(form_, nullptr);
        // A black static child at client (120, 20), 50 x 30, inside the top-right quadrant. It
        // serves as the focus window whose frames the capture draws.
        child_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 120, 20, 50, 30, form_, nullptr,
                                 type.hInstance, nullptr);
        SetForegroundWindow(form_);
        UpdateWindow(form_);
        // Lets the form paint before any test captures it.
        Pump(300);
    }
    void TearDown() override
    {
        // Releasing the capture and restoring the system area routines keeps one test's picture
        // and fake routines out of the next.
        ReleaseScreenshot();
        SetScreenshotAreaRoutines(SystemScreenshotAreaRoutines());
        DestroyWindow(form_);
        Pump(50);
    }
    HWND form_ = nullptr, child_ = nullptr;
};

TEST_F(CaptureTest, ActiveWindowPngShowsQuadrantsFocusFrameAndCursor)
{
    // The capture takes the active window, so the form must really be in front.
    ASSERT_EQ(GetForegroundWindow(), form_);
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    ICONINFO hot{};
    // GetIconInfo hands back bitmaps the caller must delete; only the hotspot is used here.
    ASSERT_TRUE(GetIconInfo(arrow, &hot));
    DeleteObject(hot.hbmMask);
    if (hot.hbmColor)
        DeleteObject(hot.hbmColor);
    ScreenshotInputs inputs;
    inputs.SendOptions = SendOption::ActiveWindowOnly;
    inputs.FocusWindow = child_;
    inputs.Cursor = arrow;
    // Adding the hotspot puts the cursor image's top-left at client (20, 100): screen x 50 + 20, y
    // 60 + 100.
    inputs.CursorX = 50 + 20 + int(hot.xHotspot); // arrow's box at (20, 100): bottom-left quadrant
    inputs.CursorY = 60 + 100 + int(hot.yHotspot);
    ASSERT_TRUE(CaptureScreenshot(inputs));
    // Only the active window is taken: the form's screen rectangle, 50..250 by 60..220.
    EXPECT_EQ(ScreenshotArea(), (ScreenRect{50, 60, 250, 220}));

    const std::string path = TempPath("scryer_capture_quadrants.png");
    DeleteFileA(path.c_str());
    SaveScreenshotPng(path);
    const auto png = DecodePng(ReadFileBytes(path));
    ASSERT_EQ(png.Error, "");
    ASSERT_EQ(png.Width, 200u);
    ASSERT_EQ(png.Height, 160u);
    // One point in each quadrant: (40, 20) top-left, (160, 70) top-right, (80, 150) bottom-left,
    // (160, 120) bottom-right.
    EXPECT_EQ(png.Colour(40, 20), Rgb(Quadrants[0]));
    EXPECT_EQ(png.Colour(160, 70), Rgb(Quadrants[1]));
    EXPECT_EQ(png.Colour(80, 150), Rgb(Quadrants[2]));
    EXPECT_EQ(png.Colour(160, 120), Rgb(Quadrants[3]));
    // Two red frames on the child (120,20)-(170,50): its edge and one pixel inside; then its own black.
    for (auto [x, y] : {std::pair{120, 20}, {169, 49}, {145, 20}, {120, 35}, {121, 21}, {168, 48}, {145, 48}})
        EXPECT_EQ(png.Colour(uint32_t(x), uint32_t(y)), 0xFF0000u) << x << "," << y;
    // Then the child's own colour.
    EXPECT_EQ(png.Colour(122, 22), png.Colour(145, 35));
    EXPECT_NE(png.Colour(145, 35), 0xFF0000u);
    EXPECT_NE(png.Colour(145, 35), Rgb(Quadrants[1]));
    // Pixels just beyond the child's top-left and bottom-right corners keep the quadrant's colour,
    // so the frames lie inside the child.
    EXPECT_EQ(png.Colour(119, 19), Rgb(Quadrants[1]));
    EXPECT_EQ(png.Colour(170, 50), Rgb(Quadrants[1]));
    // The cursor covers some of its 32 x 32 box; the pixels beyond it stay the quadrant's.
    int changed = 0;
    // This is the 32 x 32 box starting at (20, 100), where the cursor image was placed.
    for (uint32_t y = 100; y < 132; ++y)
        for (uint32_t x = 20; x < 52; ++x)
            changed += png.Colour(x, y) != Rgb(Quadrants[2]);
    EXPECT_GT(changed, 10);
    // (60, 140) lies right of and below the cursor's box.
    EXPECT_EQ(png.Colour(60, 140), Rgb(Quadrants[2]));
}

// Fake area routines. The window rectangle reported for this process is the form's, and any other
// process has none.
ScreenRect FakeProcessRect(uint32_t processId)
{
    return processId == GetCurrentProcessId() ? ScreenRect{50, 60, 250, 220} : ScreenRect{-1, -1, -1, -1};
}
bool FakeMonitors(ScreenRect& area)
{
    // Grows the area by 50 left, 60 up, 150 right and 100 down, so the form's {50, 60, 250, 220}
    // becomes {0, 0, 400, 320}.
    area = {area.Left - 50, area.Top - 60, area.Right + 150, area.Bottom + 100};
    return true;
}
ScreenRect NoWindows(uint32_t) { return {-1, -1, -1, -1}; }

TEST_F(CaptureTest, DefaultAreaIsTheProcessMonitorsElseTheDesktop)
{
    // The desktop fallback: the primary screen's size from the origin.
    const ScreenRect desktop{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const struct {
        ScreenshotAreaRoutines Routines;
        ScreenRect Area;
    } table[] = {
        {{}, desktop},
        {{FakeProcessRect, FakeMonitors}, {0, 0, 400, 320}},
        {{NoWindows, FakeMonitors}, desktop},
        {{FakeProcessRect, [](ScreenRect&) { return false; }}, desktop},
    };
    // With no routines the capture falls back to the desktop. The process plus monitors routines
    // give the grown area. With no process window, or with the monitors routine failing, the
    // capture falls back to the desktop again.
    for (const auto& row : table) {
        SetScreenshotAreaRoutines(row.Routines);
        ASSERT_TRUE(CaptureScreenshot({}));
        EXPECT_EQ(ScreenshotArea(), row.Area);
    }
    // The monitors' area holds the form at its place.
    SetScreenshotAreaRoutines({FakeProcessRect, FakeMonitors});
    ASSERT_TRUE(CaptureScreenshot({}));
    const std::string path = TempPath("scryer_capture_area.png");
    SaveScreenshotPng(path);
    const auto png = DecodePng(ReadFileBytes(path));
    ASSERT_EQ(png.Error, "");
    EXPECT_EQ(png.Width, 400u);
    EXPECT_EQ(png.Height, 320u);
    // In the grown area the form's client origin sits at (50, 60), so its quadrant points shift by
    // that much.
    EXPECT_EQ(png.Colour(50 + 40, 60 + 20), Rgb(Quadrants[0]));
    EXPECT_EQ(png.Colour(50 + 160, 60 + 120), Rgb(Quadrants[3]));
}

TEST_F(CaptureTest, SavingFailuresAreSwallowed)
{
    // With nothing captured, saving writes no file at all.
    SaveScreenshotPng(TempPath("scryer_no_capture.png")); // nothing captured yet
    EXPECT_EQ(GetFileAttributesA(TempPath("scryer_no_capture.png").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(CaptureScreenshot({SendOption::ActiveWindowOnly}));
    // An empty path, a folder's name and a path in a missing folder must each fail quietly, with
    // no file and no exception.
    SaveScreenshotPng("");
    const std::string folder = TempPath("scryer_png_folder");
    CreateDirectoryA(folder.c_str(), nullptr);
    SaveScreenshotPng(folder); // a folder's name: no file, no exception
    // The folder must still be a folder, not replaced by a file.
    EXPECT_NE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    SaveScreenshotPng(TempPath("no_such_folder\\x.png"));
    RemoveDirectoryA(folder.c_str());
    ReleaseScreenshot();
    ReleaseScreenshot(); // twice is harmless
    // After release the area reads all zero.
    EXPECT_EQ(ScreenshotArea(), ScreenRect{});
}

// On a palette screen the capture takes the system palette; the file shows what the screen shows.
TEST_F(CaptureTest, PaletteScreenPictureMatchesTheScreen)
{
    HDC screen = GetDC(nullptr);
    // Only displays reporting RC_PALETTE run this test; others skip it.
    const bool palette = GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE;
    ReleaseDC(nullptr, screen);
    if (!palette)
        GTEST_SKIP() << "not a palette screen";
    ASSERT_TRUE(CaptureScreenshot({SendOption::ActiveWindowOnly}));
    const std::string path = TempPath("scryer_capture_palette.png");
    SaveScreenshotPng(path);
    const auto png = DecodePng(ReadFileBytes(path));
    ASSERT_EQ(png.Error, "");
    // The window DC's origin is the form's top-left, which is also the picture's origin for an
    // active-window capture, so both are read at the same coordinates.
    HDC dc = GetWindowDC(form_);
    for (auto [x, y] : {std::pair{40, 20}, {160, 70}, {80, 150}, {160, 120}})
        EXPECT_EQ(png.Colour(uint32_t(x), uint32_t(y)), Rgb(GetPixel(dc, x, y))) << x << "," << y;
    ReleaseDC(form_, dc);
}

// --- tree list

TListViewItems* shownItems = nullptr;
// The row height answered to WM_MEASUREITEM, which an owner-drawn fixed list view sends its
// parent.
constexpr int RowHeight = 18;

// The form's window procedure. It reaches the fixture's items through shownItems, which is null
// outside a test.
LRESULT CALLBACK TreeFormProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_MEASUREITEM: reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = RowHeight; return TRUE;
    case WM_DRAWITEM:
        // Drawing goes to the tree list once it exists; before that TRUE is returned and nothing
        // is drawn.
        if (shownItems)
            return shownItems->DrawRow(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
        return TRUE;
    case WM_NOTIFY: {
        // As a list page does: a click on a row goes to the tree list, which acts on the sign only.
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(l);
        // iItem is negative for a click below the last row, and such clicks are not passed on.
        if (shownItems && click->hdr.code == NM_CLICK && click->iItem >= 0)
            shownItems->ClickRow(click->iItem, click->ptAction.x, click->ptAction.y, true);
        return 0;
    }
    }
    return DefWindowProcA(window, message, w, l);
}

class TreeListTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The list-view class must be registered through the common controls before the list is
        // created.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSA type{};
        type.lpfnWndProc = TreeFormProc;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = "ScryerTreeForm";
        type.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
        RegisterClassA(&type);
        form_ = CreateWindowExA(WS_EX_TOPMOST, "ScryerTreeForm", "Tree list", WS_POPUP | WS_VISIBLE, 40, 40, 380, 260,
                                nullptr, nullptr, type.hInstance, nullptr);
        // Report view with owner-drawn fixed rows filling the form; each row's drawing comes back
        // to the form as WM_DRAWITEM.
        list_ = CreateWindowExA(0, WC_LISTVIEWA, "",
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS |
                                    LVS_NOSORTHEADER,
                                0, 0, 380, 260, form_, HMENU(1), type.hInstance, nullptr);
        ASSERT_NE(list_, nullptr);
        SendMessageA(list_, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        const struct {
            const char* Text;
            int Width, Format;
        } columns[] = {{"Module", 220, LVCFMT_LEFT}, {"Version", 120, LVCFMT_RIGHT}};
        for (int i = 0; i < 2; ++i) {
            LVCOLUMNA column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            column.pszText = const_cast<char*>(columns[i].Text);
            column.cx = columns[i].Width;
            column.fmt = columns[i].Format;
            SendMessageA(list_, LVM_INSERTCOLUMNA, i, LPARAM(&column));
        }
        items_ = std::make_unique<TListViewItems>(list_, GetModuleHandleA(nullptr));
        // The items are handed to the window procedure before any rows are added.
        shownItems = items_.get();
        // Nine rows: Main's group with two children and a separator, then Worker's group holding
        // one child and the Nested group with its two children.
        items_->AddRow({"Main"}, "Main thread", true, StyleCurrent, -1);
        items_->AddRow({"first.dll", "1.0"}, "", false, 0, ImageDll);
        items_->AddRow({"second.bpl", "2.0"}, "", false, 0, ImageBpl);
        items_->AddRow({" "}, "", false, 0, -1);
        items_->AddRow({"Worker"}, "Worker thread", true, StyleNormal, -1);
        items_->AddRow({"third.vcl", "3.0"}, "", false, 0, ImageVcl);
        items_->AddRow({"Nested"}, "Nested group", true, StyleMarked, -1);
        items_->AddRow({"fourth.pas", "4.0"}, "", false, 0, ImagePas);
        items_->AddRow({"fifth.dll", "5.0"}, "", false, 0, ImageDll);
        SetForegroundWindow(form_);
        UpdateWindow(form_);
        Pump(300);
    }
    void TearDown() override
    {
        // shownItems is cleared before the items are destroyed, so no message reaching
        // TreeFormProc during teardown uses them.
        shownItems = nullptr;
        items_.reset();
        DestroyWindow(form_);
        Pump(50);
    }

    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        // Reads the first column's text of every row currently in the list view.
        const int count = int(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[128] = {};
            LVITEMA item{};
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list_, LVM_GETITEMTEXTA, i, LPARAM(&item));
            rows.emplace_back(text);
        }
        return rows;
    }
    RECT RowRect(int row) const
    {
        RECT r{};
        // LVM_GETITEMRECT takes the wanted part in left; LVIR_BOUNDS asks for the whole row.
        r.left = LVIR_BOUNDS;
        SendMessageA(list_, LVM_GETITEMRECT, row, LPARAM(&r));
        return r;
    }
    // Clicks the header's sign in list-view client coordinates.
    void ClickSign(int row, size_t record)
    {
        int x = 0, y = 0;
        // RowOrigin gives the row's origin in list client coordinates, and the sign box is
        // relative to it. The click lands 5 pixels into the box.
        ASSERT_TRUE(items_->RowOrigin(row, x, y));
        const RowBox sign = items_->Model().SignBox(record, items_->IndentStep());
        items_->ClickRow(row, x + sign.Left + 5, y + sign.Top + 5, true);
    }
    uint32_t Pixel(int x, int y) const
    {
        // The list's own DC uses client coordinates, the same as RowRect and RowOrigin.
        HDC dc = GetDC(list_);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(list_, dc);
        return Rgb(c);
    }

    HWND form_ = nullptr, list_ = nullptr;
    std::unique_ptr<TListViewItems> items_;
};

TEST_F(TreeListTest, RowsIndentAndExpandOnTheListView)
{
    const std::string indent = std::string(size_t(items_->IndentStep() > 0), ' ');
    const auto all = Rows();
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[0], "Main");
    EXPECT_EQ(all[3], " ");
    EXPECT_EQ(all[5], "third.vcl");
    EXPECT_GE(items_->IndentStep(), 14);
    // Second-level rows carry the indent string.
    EXPECT_NE(all[6].find("Nested"), 0u);
    EXPECT_EQ(all[6].substr(all[6].find_first_not_of(' ')), "Nested");
    char version[32] = {};
    LVITEMA sub{};
    sub.iSubItem = 1;
    sub.pszText = version;
    sub.cchTextMax = sizeof version;
    SendMessageA(list_, LVM_GETITEMTEXTA, 5, LPARAM(&sub));
    EXPECT_STREQ(version, "3.0");

    // Strips the indent from each row so names compare alike at either level; an all-space
    // separator becomes " ".
    auto trimmed = [&] {
        std::vector<std::string> rows;
        for (auto& row : Rows())
            rows.push_back(row.find_first_not_of(' ') == std::string::npos ? " "
                                                                           : row.substr(row.find_first_not_of(' ')));
        return rows;
    };
    using Names = std::vector<std::string>;
    // A click beside the sign does nothing in sign-only mode; on it, the group closes.
    const RECT main = RowRect(0);
    // 150 pixels in is on the caption, away from the sign, so sign-only mode ignores the click.
    items_->ClickRow(0, main.left + 150, main.top + 5, true);
    EXPECT_EQ(Rows().size(), 9u);
    ClickSign(0, 0);
    // Main's two children are gone; the separator stays.
    EXPECT_EQ(trimmed(), (Names{"Main", " ", "Worker", "third.vcl", "Nested", "fourth.pas", "fifth.dll"}));
    // Anywhere on the header when not sign-only.
    items_->ClickRow(0, main.left + 150, main.top + 5, false);
    EXPECT_EQ(trimmed().size(), 9u);
    // The nested group stays closed while its outer group closes and opens again.
    ClickSign(6, 6);
    // Closing Nested hides fourth.pas and fifth.dll.
    EXPECT_EQ(trimmed(), (Names{"Main", "first.dll", "second.bpl", " ", "Worker", "third.vcl", "Nested"}));
    ClickSign(4, 4);
    // Closing Worker hides both its child and the Nested header.
    EXPECT_EQ(trimmed(), (Names{"Main", "first.dll", "second.bpl", " ", "Worker"}));
    ClickSign(4, 4);
    // Reopening Worker shows Nested but not its children, since Nested is still closed.
    EXPECT_EQ(trimmed(), (Names{"Main", "first.dll", "second.bpl", " ", "Worker", "third.vcl", "Nested"}));
    // Rows keep their records: the last row is still the nested header, drawn with its plus.
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = 6;
    SendMessageA(list_, LVM_GETITEMA, 0, LPARAM(&item));
    // Row 6 still holds record 6 in its lParam.
    EXPECT_EQ(item.lParam, 6);
    ClickSign(6, 6);
    EXPECT_EQ(trimmed().size(), 9u);
    // Child rows never toggle.
    items_->ClickRow(1, main.left + 5, RowRect(1).top + 5, false);
    EXPECT_EQ(trimmed().size(), 9u);

    // Removing record 1 takes first.dll out of the list.
    items_->DeleteRecord(1);
    EXPECT_EQ(trimmed(),
              (Names{"Main", "second.bpl", " ", "Worker", "third.vcl", "Nested", "fourth.pas", "fifth.dll"}));
    // Clearing the items also empties the list view.
    items_->Clear();
    EXPECT_EQ(Rows().size(), 0u);
}

TEST_F(TreeListTest, RowsAreDrawnWithTheirColours)
{
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Selects and focuses row 2 (second.bpl) so the selected row's fill can be sampled.
    SendMessageA(list_, LVM_SETITEMSTATE, 2, LPARAM(&state));
    ClickSign(6, 6); // one plus sign in the picture
    // Forces a full repaint in the new state and waits for it before reading pixels.
    InvalidateRect(list_, nullptr, TRUE);
    UpdateWindow(list_);
    Pump(300);

    const RECT selected = RowRect(2), header = RowRect(0), separator = RowRect(3), child = RowRect(1);
    int childLeft = 0, childTop = 0;
    ASSERT_TRUE(items_->RowOrigin(1, childLeft, childTop));
    ASSERT_GT(selected.bottom - selected.top, 0);
    const int x = 300; // right of the short version texts
    // Samples at x = 300: the selected row, a plain child row, the header's last two pixel rows
    // and the child's last pixel row. The separator's last row stays white, so separators get no
    // line.
    EXPECT_EQ(Pixel(x, selected.top + 4), 0xCCDAF1u);
    EXPECT_EQ(Pixel(x, child.top + 4), 0xFFFFFFu);
    EXPECT_EQ(Pixel(x, header.bottom - 1), 0x7BA4E0u);
    EXPECT_EQ(Pixel(x, header.bottom - 2), 0x7BA4E0u);
    EXPECT_EQ(Pixel(x, child.bottom - 1), 0xCECBC2u);
    EXPECT_EQ(Pixel(x, separator.bottom - 1), 0xFFFFFFu);
    // The icon's key colour is transparent; its square is drawn.
    EXPECT_EQ(Pixel(childLeft + 2 + 0, childTop + 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel(childLeft + 2 + 6, childTop + 6), 0x0000C8u);
    // The main thread's minus sign sits where its hit box is.
    const RowBox sign = items_->Model().SignBox(0, items_->IndentStep());
    int left = 0, top = 0;
    ASSERT_TRUE(items_->RowOrigin(0, left, top));
    // Grey at (1, 1) inside the box, black at the centre (6, 6) on the minus bar and white just
    // above the bar. The box's left edge at (0, 1) shows the white background through the key
    // colour.
    EXPECT_EQ(Pixel(left + sign.Left + 1, top + sign.Top + 1), 0x808080u);
    EXPECT_EQ(Pixel(left + sign.Left + 6, top + sign.Top + 6), 0x000000u);
    EXPECT_EQ(Pixel(left + sign.Left + 6, top + sign.Top + 4), 0xFFFFFFu);
    EXPECT_EQ(Pixel(left + sign.Left + 0, top + sign.Top + 1), 0xFFFFFFu); // key colour

    // The library's own capture of the form, for the eye.
    ScreenshotInputs inputs;
    inputs.SendOptions = SendOption::ActiveWindowOnly;
    ASSERT_TRUE(CaptureScreenshot(inputs));
    const std::string path = TempPath("scryer_tree_list.png");
    SaveScreenshotPng(path);
    ReleaseScreenshot();
    const auto png = DecodePng(ReadFileBytes(path));
    ASSERT_EQ(png.Error, "");
    // 380 is the form's width, and the printed path lets the picture be inspected.
    EXPECT_EQ(png.Width, 380u);
    std::printf("tree list picture: %s\n", path.c_str());
}

// A real mouse click on the sign found on screen (the first grey border pixel in the header row)
// closes the group; a click on the caption leaves it.
TEST_F(TreeListTest, MouseClickOnTheDrawnSignToggles)
{
    const RECT header = RowRect(0);
    POINT found{-1, -1};
    // Scans the header row's first 60 pixels, line by line, for the sign's grey border and stops
    // at the first match.
    for (int y = header.top; y < header.bottom && found.x < 0; ++y)
        for (int x = header.left; x < header.left + 60 && found.x < 0; ++x)
            if (Pixel(x, y) == 0x808080u)
                found = {x, y};
    ASSERT_GE(found.x, 0);
    // Moves the real cursor to the point in screen coordinates and sends a left press and release.
    // Without a move flag the click lands at the cursor's position, and the pump lets the list
    // view deliver NM_CLICK.
    auto click = [&](POINT at) {
        ClientToScreen(list_, &at);
        SetCursorPos(at.x, at.y);
        INPUT press[2] = {};
        press[0].type = press[1].type = INPUT_MOUSE;
        press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, press, sizeof(INPUT));
        Pump(300);
    };
    // 40 pixels right of the sign is on the caption, which TreeFormProc's sign-only click ignores.
    click({found.x + 40, found.y + 5}); // on the caption
    EXPECT_EQ(Rows().size(), 9u);
    click({found.x + 5, found.y + 5}); // inside the sign
    // Main's two children are hidden, leaving seven rows.
    EXPECT_EQ(Rows().size(), 7u);
    Pump(int(GetDoubleClickTime()) + 100); // a second click, not a double click
    click({found.x + 5, found.y + 5});
    EXPECT_EQ(Rows().size(), 9u);
}

} // namespace
} // namespace scryer
