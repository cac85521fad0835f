// Geometry of the link list: where each link goes, what it shows, and how much room the list
// needs. Pure arithmetic over a text measure, so it is the same on screen and in tests.
#pragma once

#include "controls/GraphUtils.h"

#include <string>
#include <vector>

namespace ctl {

struct LayoutLink {
    std::string displayText;  // caption, with the test-mode context in front
    std::string shortCutText; // text of the link's shortcut, empty without one
    bool visible = true;
    int measuredWidth = 0;
    int imageWidth = 0; // width of the link's own image, 0 without one
};

struct LayoutOptions {
    bool list = false;
    bool singleLinkBar = false;
    bool collapsed = false;
    bool dropDown = false;
    bool sizedByText = false; // AutoSize, or aligned to an edge
    int linksHeight = 20;     // the property's value, kept unless sizedByText
    int linksMargin = 0;
    int buttonLeftGap = 0, buttonRightGap = 0;
    int clientWidth = 0, clientHeight = 0;
};

struct LinkBox {
    TRect rect;           // empty for links that are not laid out
    std::string text;     // caption to draw
    std::string shortCut; // shortcut text to draw
    bool separator = false;
    bool placed = false;
};

struct LinkLayoutResult {
    std::vector<LinkBox> boxes; // one per link, in order
    int margin = 0, spacing = 2, linksHeight = 0;
    TColor shortCutColor = clRed;
    bool collapsed = false;
    TRect collapsedFace; // the single "Clique para Funções" face when collapsed
    int neededHeight = 0, neededWidth = 0;
};

extern const char* const kCollapsedCaption;

// Test mode shows the link's context in brackets before its caption.
std::string LinkDisplayText(bool testMode, const std::string& context, const std::string& caption);
// True when the caption has an "&" before its last character and the character after the first
// "&" is ch, in any letter case.
bool CaptionHasAccelerator(const std::string& caption, char ch);

// Width of a link: display text, plus its shortcut text when it has one, plus 8.
int MeasureLink(ITextMeasure& font, const std::string& displayText, const std::string& shortCutText);

LinkLayoutResult LayoutLinks(ITextMeasure& font, const std::vector<LayoutLink>& links, const LayoutOptions& options);

// Index of the first placed link holding the point that is visible and has a caption, or -1.
int HitTestLinks(const LinkLayoutResult& layout, const std::vector<LayoutLink>& links, int x, int y);

} // namespace ctl
