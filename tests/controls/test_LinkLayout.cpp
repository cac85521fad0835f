/*
 * Tests the layout of a row of clickable links with shortcut hints, along with small text and
 * file-name helpers, using a fixed-width font. FixedFont gives every character 6 pixels, so each
 * rectangle below can be worked out by hand. Link measures each link through MeasureLink, and Bar
 * gives options for a 25-pixel client sized by its text. LayoutLinks returns boxes and heights,
 * and HitTestLinks maps a point back to a link index, or -1.
 */
#include "controls/ImageName.h"
#include "controls/LinkLayout.h"
#include "controls/window/uiShortCuts.h"

#include <gtest/gtest.h>

using namespace ctl;

namespace {

// Every character 6 pixels wide, every line 13 high.
struct FixedFont : ITextMeasure {
    int TextWidth(const std::string& text) override { return 6 * int(text.size()); }
    int TextHeight(const std::string&) override { return 13; }
} font;

// The last field, 0, is the image width; tests set it afterwards for links that carry an image.
LayoutLink Link(const std::string& text, const std::string& shortCut = {}, bool visible = true)
{
    return {text, shortCut, visible, MeasureLink(font, text, shortCut), 0};
}

LayoutOptions Bar(int width)
{
    LayoutOptions o;
    o.sizedByText = true;
    o.clientWidth = width;
    o.clientHeight = 25;
    return o;
}

// Box 0 is 72 pixels of text, 60 of "Ctrl+Enter" and 8 more, so it is 140 wide from x = 9. Box 1
// starts two pixels after it, so x = 150 lies in the gap between 149 and 151.
TEST(LinkLayout, TheImportWindowBarSitsInOneRowAndNeedsItsHeight)
{
    const std::vector<LayoutLink> links = {Link(" - Atualizar", "Ctrl+Enter"), Link(" - Sair", "Esc")};
    const auto l = LayoutLinks(font, links, Bar(551));
    EXPECT_EQ(l.linksHeight, 20);
    EXPECT_EQ(l.margin, 2);
    EXPECT_EQ(l.spacing, 2);
    EXPECT_EQ(l.shortCutColor, clRed);
    EXPECT_EQ(l.boxes[0].rect, (TRect{9, 3, 149, 23}));
    EXPECT_EQ(l.boxes[1].rect, (TRect{151, 3, 219, 23}));
    EXPECT_EQ(l.boxes[1].shortCut, "Esc");
    EXPECT_EQ(l.neededHeight, 3 + 20 + 2);
    EXPECT_EQ(HitTestLinks(l, links, 10, 10), 0);
    EXPECT_EQ(HitTestLinks(l, links, 150, 10), -1) << "the gap between links";
    EXPECT_EQ(HitTestLinks(l, links, 200, 22), 1);
    EXPECT_EQ(HitTestLinks(l, links, 300, 10), -1);
}

// At 800 pixels two 302-wide boxes fit from x = 9, but a third would end at 919, so it moves back
// to x = 9 one row lower. In list mode each link starts its own row at margin 2, with rows 22
// pixels apart.
TEST(LinkLayout, RowsWrapInBarsAndEveryLinkStartsARowInLists)
{
    const std::string wide(49, 'x'); // 49 * 6 + 8 = 302
    const std::vector<LayoutLink> links = {Link(wide), Link(wide), Link(wide)};
    const auto bar = LayoutLinks(font, links, Bar(800));
    EXPECT_EQ(bar.boxes[1].rect, (TRect{313, 3, 615, 23}));
    EXPECT_EQ(bar.boxes[2].rect, (TRect{9, 25, 311, 45})) << "wraps LinksHeight + 2 lower";
    EXPECT_EQ(bar.neededHeight, 25 + 20 + 2);

    LayoutOptions list = Bar(800);
    list.list = true;
    const auto l = LayoutLinks(font, links, list);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(l.boxes[i].rect, (TRect{2, 2 + 22 * i, 304, 22 + 22 * i})) << i;
}

// An empty text becomes a 7-pixel separator, and a leading "(F2)" becomes the shortcut. A hidden
// link's box stays unplaced. An image widens the box by its width plus 4, so "Fim" gives 18 + 8 +
// 16 + 4.
TEST(LinkLayout, SeparatorsPrefixedShortCutsImagesAndHiddenLinks)
{
    std::vector<LayoutLink> links = {Link("Um"), Link(""), Link("(F2)Sair"), Link("Oculto", "", false), Link("Fim")};
    links[4].imageWidth = 16;
    const auto l = LayoutLinks(font, links, Bar(800));
    EXPECT_TRUE(l.boxes[1].separator);
    EXPECT_EQ(l.boxes[1].rect.Width(), 7);
    EXPECT_EQ(HitTestLinks(l, links, l.boxes[1].rect.left + 3, 10), -1) << "a separator is not a link";
    EXPECT_EQ(l.boxes[2].shortCut, "F2");
    EXPECT_EQ(l.boxes[2].text, "Sair");
    EXPECT_EQ(l.boxes[2].rect.Width(), 6 * 8 + 8 - 12) << "minus the width of []";
    EXPECT_FALSE(l.boxes[3].placed);
    EXPECT_EQ(l.boxes[4].rect.left, l.boxes[2].rect.right + 2) << "a hidden link takes no room";
    EXPECT_EQ(l.boxes[4].rect.Width(), 6 * 3 + 8 + 16 + 4);
    EXPECT_EQ(HitTestLinks(l, links, l.boxes[4].rect.left, 3), 4);
}

// Collapsed, the face runs from x = 9 to one pixel inside the other client edges, and no box is
// placed. The single-link bar takes the whole client width. With a fixed height of 31, the
// drop-down adds 2 to 3 + 31 + 2.
TEST(LinkLayout, CollapsedSingleLinkAndFixedHeightModes)
{
    const std::vector<LayoutLink> links = {Link("Um", "Esc"), Link("Dois")};
    LayoutOptions collapsed = Bar(551);
    collapsed.collapsed = true;
    const auto c = LayoutLinks(font, links, collapsed);
    EXPECT_TRUE(c.collapsed);
    EXPECT_EQ(c.collapsedFace, (TRect{9, 1, 550, 24}));
    EXPECT_EQ(c.linksHeight, 16);
    EXPECT_FALSE(c.boxes[0].placed);
    EXPECT_EQ(HitTestLinks(c, links, 20, 10), -1);

    LayoutOptions single = Bar(300);
    single.singleLinkBar = true;
    const auto s = LayoutLinks(font, {Link("Um")}, single);
    EXPECT_EQ(s.boxes[0].rect, (TRect{0, 0, 300, 20}));
    EXPECT_EQ(s.neededHeight, 20);

    LayoutOptions fixed = Bar(300);
    fixed.sizedByText = false;
    fixed.linksHeight = 31;
    fixed.dropDown = true;
    EXPECT_EQ(LayoutLinks(font, links, fixed).neededHeight, 3 + 31 + 2 + 2);
}

// Test mode puts the bracketed context and a space before the caption. An accelerator is '&'
// followed by the letter in either case, and a trailing '&' has no letter.
TEST(LinkText, TestModeAcceleratorsAndShortCutNames)
{
    EXPECT_EQ(LinkDisplayText(true, "ctx", " - Sair"), "[ctx]  - Sair");
    EXPECT_EQ(LinkDisplayText(false, "ctx", " - Sair"), " - Sair");

    EXPECT_TRUE(CaptionHasAccelerator("&Sair", 's'));
    EXPECT_TRUE(CaptionHasAccelerator("Atu&alizar", 'A'));
    EXPECT_FALSE(CaptionHasAccelerator("Sair&", 's'));
    EXPECT_FALSE(CaptionHasAccelerator("Sair", 's'));

    const std::pair<ui::TShortCut, const char*> names[] = {{16397, "Ctrl+Enter"},
                                                           {27, "Esc"},
                                                           {ui::ShortCut(0x71, ui::scShift), "Shift+F2"},
                                                           {ui::ShortCut('A', ui::scCtrl | ui::scAlt), "Ctrl+Alt+A"},
                                                           {'7', "7"},
                                                           {0, ""}};
    for (const auto& [sc, text] : names)
        EXPECT_EQ(ui::ShortCutToText(sc), text) << sc;

    // The switch must start with '/' and match the whole name in any case; it is found even as the
    // first element of the list.
    EXPECT_TRUE(ui::FindCmdLineSwitch({"prog", "/TEST"}, "test"));
    EXPECT_TRUE(ui::FindCmdLineSwitch({"/Test"}, "test"));
    EXPECT_FALSE(ui::FindCmdLineSwitch({"-test", "test", "/tests"}, "test"));
}

// The colon splits off a server only at index 2 or later, so the drive in "C:\..." stays in the
// path. The fetched name keeps only the part after the last backslash and always adds one, even
// after a folder that already ends in one.
TEST(ImageFileName, ServerPartNeedsTheColonAtTheThirdCharacterOrLater)
{
    const std::pair<const char*, ImageSource> cases[] = {
        {"SRV:images\\logo.bmp", {"SRV", "images\\logo.bmp"}},
        {"C:\\img\\logo.bmp", {"", "C:\\img\\logo.bmp"}},
        {"ab", {"", "ab"}},
        {"ab:", {"ab", ""}},
        {":x", {"", ":x"}},
        {"", {"", ""}},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(SplitImageFileName(name), expected) << name;
    EXPECT_EQ(FetchedImageName("C:\\temp\\", "images\\logo.bmp"), "C:\\temp\\\\logo.bmp");
    EXPECT_EQ(FetchedImageName("T", "logo.bmp"), "T\\logo.bmp");
}

} // namespace
