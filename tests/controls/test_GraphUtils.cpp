/*
 * Tests the colour arithmetic and the painting helpers against pixels worked out by hand. A
 * fixture installs a system-colour resolver so that clBtnFace resolves to a known grey, which puts
 * lighten and darken results on exact .5 ties; the arithmetic table and the ornament tests run
 * under it. The gradient tests paint into a PixelBuffer that counts its line fills and can be
 * subclassed to claim a system gradient. Map turns a painted buffer into rows of letters, so grip
 * and corner shapes compare as text.
 */
#include "controls/GraphUtils.h"
#include "tests/controls/PixelBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ctl;
using ctl::test::PixelBuffer;

namespace {

// The button face this is tuned against: (245, 245, 245) gives real half-way ties.
struct FaceColour : ::testing::Test {
    // SetUp runs before each TEST_F here; it maps index 15 to (245, 245, 245) and every other
    // index to black, and the clBtnFace cases below resolve to that grey.
    void SetUp() override
    {
        SetSysColorResolver([](int index) { return index == 15 ? RGBColor(245, 245, 245) : clBlack; });
    }
};

using ColourArithmetic = FaceColour;

// Lighten moves each channel toward 255 by the percentage and darken moves it toward 0, and the
// step is what gets rounded half to even. Face +95 steps 10 x 0.95 = 9.5 up to 10, giving 255,
// while face -10 steps 245 x 0.10 = 24.5 only to 24, giving 221.
TEST_F(ColourArithmetic, LightenDarkenBlendRoundHalvesToEven)
{
    struct Case {
        const char* what;
        TColor got, expected;
    } cases[] = {
        {"lighten black 50 (127.5 -> 128)", LightenColor(clBlack, 50), RGBColor(128, 128, 128)},
        {"darken white 5 (-12.75 -> -13)", DarkenColor(clWhite, 5), RGBColor(242, 242, 242)},
        {"blend 50", BlendColors(RGBColor(10, 20, 30), RGBColor(20, 20, 20), 50), RGBColor(15, 20, 25)},
        {"face +95 (9.5 -> 10)", LightenColor(clBtnFace, 95), RGBColor(255, 255, 255)},
        {"face +50", LightenColor(clBtnFace, 50), RGBColor(250, 250, 250)},
        {"face +40", LightenColor(clBtnFace, 40), RGBColor(249, 249, 249)},
        {"face +30", LightenColor(clBtnFace, 30), RGBColor(248, 248, 248)},
        {"face +20", LightenColor(clBtnFace, 20), RGBColor(247, 247, 247)},
        {"face -5", DarkenColor(clBtnFace, 5), RGBColor(233, 233, 233)},
        {"face -7", DarkenColor(clBtnFace, 7), RGBColor(228, 228, 228)},
        {"face -10 (-24.5 -> -24)", DarkenColor(clBtnFace, 10), RGBColor(221, 221, 221)},
        {"channels apart", LightenColor(RGBColor(0, 100, 255), 50), RGBColor(128, 178, 255)},
        {"blend ties per channel", BlendColors(clWhite, 0xB99D7F, 25), RGBColor(223, 231, 237)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

// Each row is numerator, denominator and expected quotient: -1/3 rounds to 0, and -49/2, a tie at
// -24.5, goes to the even -24.
TEST(RoundHalfEven, TiesGoToTheEvenNeighbourOnBothSides)
{
    const long long cases[][3] = {{5, 2, 2},   {7, 2, 4},       {-5, 2, -2},       {-7, 2, -4}, {-49, 2, -24},
                                  {19, 2, 10}, {1275, 100, 13}, {-1275, 100, -13}, {0, 7, 0},   {-1, 3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

// Ten rows give ten line fills, and row y sits at t = y/10. Row 9 therefore takes 200 + 55 x 0.9 =
// 249.5 in blue, and the last colour itself is never reached.
TEST(Gradient, FallbackPaintsOneLinePerRowFromTheFirstColour)
{
    PixelBuffer px(4, 10, clWhite);
    const TColor c1 = RGBColor(10, 100, 200), c2 = RGBColor(20, 0, 255);
    FillGradient(px, c1, c2, {0, 0, 4, 10}, GradientDir::Vertical);
    EXPECT_EQ(px.fills, 10);
    EXPECT_EQ(px.GetPixel(0, 0), c1);
    EXPECT_EQ(px.GetPixel(3, 9), RGBColor(19, 10, 250)); // 249.5 -> 250
    EXPECT_EQ(px.GetPixel(2, 5), RGBColor(15, 50, 228)); // 227.5 -> 228
}

TEST(Gradient, HorizontalRunsOverColumnsAndRoundsTheWholeValue)
{
    // t = 1/2 between 1 and 2 gives 1.5, which is 2; rounding only the step would give 1.
    PixelBuffer px(2, 3, clWhite);
    FillGradient(px, RGBColor(1, 0, 0), RGBColor(2, 0, 0), {0, 0, 2, 3}, GradientDir::Horizontal);
    EXPECT_EQ(px.fills, 2);
    EXPECT_EQ(px.GetPixel(0, 2), RGBColor(1, 0, 0));
    EXPECT_EQ(px.GetPixel(1, 2), RGBColor(2, 0, 0));
}

// The subclass reports success, so FillGradient draws no lines of its own. GradientChannel widens
// a byte channel by multiplying it by 256.
TEST(Gradient, SystemFillIsUsedWhenTheTargetHasOne)
{
    struct WithSystemFill : PixelBuffer {
        using PixelBuffer::PixelBuffer;
        bool SystemGradient(const TRect&, TColor c1, TColor, GradientDir) override
        {
            first = c1;
            return true;
        }
        TColor first = 0;
    } px(3, 3, clWhite);
    FillGradient(px, clBtnFace, clBlack, {0, 0, 3, 3}, GradientDir::Vertical);
    EXPECT_EQ(px.fills, 0);
    EXPECT_EQ(px.first, ColorToRGB(clBtnFace)) << "system colours reach the fill resolved";
    EXPECT_EQ(GradientChannel(255), 65280);
    EXPECT_EQ(GradientChannel(1), 256);
}

// Each pixel becomes the letter of the last legend entry with its colour, or '?' when none
// matches.
std::vector<std::string> Map(PixelBuffer& px, int w, int h, const std::vector<std::pair<TColor, char>>& legend)
{
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            char ch = '?';
            for (const auto& [colour, letter] : legend)
                if (px.GetPixel(x, y) == colour)
                    ch = letter;
            row += ch;
        }
        rows.push_back(row);
    }
    return rows;
}

using Ornaments = FaceColour;

// The 249 grey is face +40 and the 221 grey is face -10. A 2x2 dark dot with three light pixels
// repeats three pixels down and right, the pattern restarts every six rows, and columns 6 to 11
// stay untouched.
TEST_F(Ornaments, GripDotsAlternateBetweenTwoColumns)
{
    PixelBuffer px(12, 12, clWhite);
    DrawGrip(px, {0, 0, 12, 12});
    const std::vector<std::string> expected = {"DD..........", "DDL.........", ".LL.........", "...DD.......",
                                               "...DDL......", "....LL......", "DD..........", "DDL.........",
                                               ".LL.........", "...DD.......", "...DDL......", "....LL......"};
    EXPECT_EQ(Map(px, 12, 12, {{clWhite, '.'}, {RGBColor(249, 249, 249), 'L'}, {RGBColor(221, 221, 221), 'D'}}),
              expected);
}

// Each call blends the pixels one and three steps from the corner point and lightens the three
// pixels two steps away, leaving the point itself unpainted. The second call mirrors this at (5,
// 5), and blended equals the BlendColors(clWhite, frame, 25) case above.
TEST_F(Ornaments, CornerLightensThreePixelsAndBlendsFourPointingIntoTheFace)
{
    const TColor frame = 0xB99D7F, light = RGBColor(153, 177, 199), blended = RGBColor(223, 231, 237);
    const std::vector<std::pair<TColor, char>> legend = {{clWhite, '.'}, {light, 'L'}, {blended, 'B'}};
    PixelBuffer px(6, 6, clWhite);
    DrawCorner(px, frame, 0, 0, 1, 1);
    DrawCorner(px, frame, 5, 5, -1, -1);
    const std::vector<std::string> expected = {".BL...", "BLB...", "LB....", "....BL", "...BLB", "...LB."};
    EXPECT_EQ(Map(px, 6, 6, legend), expected);
}

} // namespace
