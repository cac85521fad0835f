// The library's texts grouped under captions, as an options editor lists them: 172 rows, each a
// group heading (text -1) or one text under its heading. The running library does not read it; it
// is the table an editor of the options (or a test) takes from the library.
#pragma once

#include <string>
#include <vector>

namespace scryer {

struct TextGroupRow {
    std::string caption; // the heading, or the text's default words (no "&", first line only)
    int text;            // the text's index, -1 for a heading
};

constexpr int kTextGroupRowCount = 172;

const std::vector<TextGroupRow>& TextGroupRows();

} // namespace scryer
