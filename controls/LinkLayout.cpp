/*
 * Places links left to right, starting a new row when the next box would pass the client width
 * less the margin, and one link per row in list mode. Collapsed mode places no links and reserves
 * a single face instead. Boxes keep the links' indices, so hidden links leave unplaced boxes, and
 * HitTestLinks reads the result against the same link vector.
 */
#include "controls/LinkLayout.h"

#include "controls/ControlsTexts.h"

#include <cctype>

namespace ctl {

const char* const kCollapsedCaption = texts::CollapsedLinksCaption;

std::string LinkDisplayText(bool testMode, const std::string& context, const std::string& caption)
{
    return testMode ? "[" + context + "] " + caption : caption;
}

bool CaptionHasAccelerator(const std::string& caption, char ch)
{
    const auto amp = caption.find('&');
    if (amp == std::string::npos || amp + 1 >= caption.size())
        return false;
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    const auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    return upper(caption[amp + 1]) == upper(ch);
}

int MeasureLink(ITextMeasure& font, const std::string& displayText, const std::string& shortCutText)
{
    return font.TextWidth(displayText) + (shortCutText.empty() ? 0 : font.TextWidth(shortCutText)) + 8;
}

LinkLayoutResult LayoutLinks(ITextMeasure& font, const std::vector<LayoutLink>& links, const LayoutOptions& o)
{
    LinkLayoutResult out;
    out.boxes.resize(links.size());
    out.margin = o.singleLinkBar ? 0 : 2;
    out.spacing = 2;
    out.linksHeight = o.sizedByText ? font.TextHeight("Ag") + 7 : o.linksHeight;

    const bool flat = o.list || o.singleLinkBar;
    // Bar layouts start 7 pixels further right and 1 pixel lower than list or single-link layouts.
    const int x0 = flat ? out.margin : out.margin + 7;
    int y = flat ? out.margin : out.margin + 1;
    int x = x0;

    if (o.collapsed) {
        out.collapsed = true;
        out.collapsedFace = {x0, 1, o.clientWidth - 1, o.clientHeight - 1};
        out.linksHeight = font.TextHeight("Ag") + 3;
        x = o.clientWidth;
    } else {
        int first = -1, last = -1;
        for (int i = 0; i < int(links.size()); ++i)
            if (links[i].visible) {
                if (first < 0)
                    first = i;
                last = i;
            }
        // With no visible link, first stays -1 and the loop places nothing.
        for (int i = first; first >= 0 && i <= last; ++i) {
            const LayoutLink& link = links[i];
            if (!link.visible)
                continue;
            LinkBox& box = out.boxes[i];
            int w = (o.singleLinkBar && !o.list)
                        ? o.clientWidth
                        : link.measuredWidth + 2 * o.linksMargin + o.buttonLeftGap + o.buttonRightGap;
            box.text = link.displayText;
            if (!link.shortCutText.empty()) {
                box.shortCut = link.shortCutText;
            } else if (!box.text.empty() && box.text[0] == '(') {
                const auto close = box.text.find(')');
                if (close != std::string::npos) {
                    box.shortCut = box.text.substr(1, close - 1);
                    box.text = box.text.substr(close + 1);
                    w -= font.TextWidth("[]");
                }
            } else if (box.text.empty() && !o.list) {
                box.separator = true;
                w = 7;
            }
            if (link.imageWidth > 0)
                w += link.imageWidth + 4;
            // Example: margin 2, clientWidth 100, x = 60, w = 40 gives 100 < 102, so the box
            // starts a new row at x0. In list mode, every visible link after the first starts its
            // own row.
            if (o.clientWidth < x + w + out.margin || (o.list && i != first)) {
                x = x0;
                y += out.linksHeight + out.spacing;
            }
            box.rect = {x, y, x + w, y + out.linksHeight};
            box.placed = true;
            x += w + out.spacing;
        }
    }
    // y is the top of the last row, so this adds one row height, the margin, and 2 more for a
    // drop-down.
    out.neededHeight = y + out.linksHeight + out.margin + (o.dropDown ? 2 : 0);
    out.neededWidth = x;
    return out;
}

int HitTestLinks(const LinkLayoutResult& layout, const std::vector<LayoutLink>& links, int x, int y)
{
    for (int i = 0; i < int(layout.boxes.size()) && i < int(links.size()); ++i) {
        const LinkBox& box = layout.boxes[i];
        if (box.placed && links[i].visible && !box.separator && !box.text.empty() && box.rect.Contains(x, y))
            return i;
    }
    return -1;
}

} // namespace ctl
