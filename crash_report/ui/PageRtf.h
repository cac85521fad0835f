// The RTF shown by the detailed dialog's rich-edit pages: the report header (General), the
// assembler listing and the CPU section, escaped and coloured line by line.
#pragma once

#include <string>
#include <string_view>

namespace scryer {

// The fixed font the pages use, as the RTF font table names it.
struct RtfFont {
    int charset = 0;
    std::string face = "Lucida Console";
    int pointSize = 8;
    int codePage = 1252; // the user's ANSI code page: the raw 8-bit text is read in it
};

// "\" "{" "}" escaped, each CR LF becomes "\par" CR LF; other control characters (but tab) become
// "\'hh" so that nothing in the text can end or change the document's markup.
std::string RTFEscape(std::string_view text);

// Report header: banner teal and bold, group titles and dash lines dark grey, numbered rows with
// the number dark red, the label black and the value dark blue.
std::string BuildGeneralTabRTF(std::string_view header, const RtfFont& font);
// Assembler lines: address dark red, bytes dark blue and bold, instruction dark green, "; "
// comments grey.
std::string BuildAssemblerTabRTF(std::string_view section, const RtfFont& font);
// CPU section: titles dark grey, register values dark blue, dump addresses dark blue, bytes dark
// blue, characters dark red; `dashWidth` is the pixel width of 21 dashes in the fixed font, the tab
// stop of the dump's title line.
std::string BuildCPUTabRTF(std::string_view section, const RtfFont& font, int dashWidth);

} // namespace scryer
