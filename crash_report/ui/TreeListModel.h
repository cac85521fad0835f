// The bookkeeping of a two-level tree list: header rows that expand and collapse, child rows,
// separator rows. It tells its view which rows to insert or delete; it draws nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace scryer {

struct TreeListRecord {
    std::vector<std::string> Texts; // one per column; the first carries the indent string
    std::string Caption;            // header rows
    int Image = -1;                 // -1: none
    int Indent = 0;                 // 0 or 1
    int Style = 0;                  // header colour style 0..3
    bool Parent = false;
    bool Expanded = true;
    bool Separator = false;
    bool Visible = true;
    long Previous = -1; // the previous non-separator record, -1 for none
};

// A rectangle relative to its row's top-left corner (right and bottom exclusive).
struct RowBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

// One change to apply to the view, in order.
struct RowCommand {
    enum Kind { Insert, Delete } Action;
    size_t Row;    // view row index
    size_t Record; // the record shown (Insert) or removed (Delete)
    friend bool operator==(const RowCommand&, const RowCommand&) = default;
};

class TreeListModel {
public:
    // Adds a record at the end; its view row goes at the end too. Returns the record's index.
    size_t AddRow(std::vector<std::string> texts, const std::string& caption, bool parent, int style, int image,
                  const std::string& indentString);
    // Flips a header's expanded flag and returns the view changes: the records after it up to the
    // next separator follow the flag, except that a collapsed nested header keeps its own
    // children hidden. `row` is the header's current view row. Nothing for other records.
    std::vector<RowCommand> Toggle(size_t record, size_t row);
    // Toggles when the point (relative to the row) hits the header's sign, or anywhere on a
    // header unless signOnly.
    std::vector<RowCommand> Click(size_t record, size_t row, int x, int y, bool signOnly, int indentStep);

    // Left edge of a row's background; header rows draw their band, caption and sign from it.
    int BackgroundLeft(size_t record, int indentStep) const;
    int HeaderLeft(size_t record, int indentStep) const;
    // Where the plus or minus sign of a header is drawn, and so where it is hit.
    RowBox SignBox(size_t record, int indentStep) const;

    const TreeListRecord& Record(size_t index) const { return records_[index]; }
    size_t Size() const { return records_.size(); }
    // The records in view order.
    std::vector<size_t> VisibleRecords() const;
    void Clear();
    // Removes one record; links to it pass to its own previous record, later indices move down.
    // Returns whether it was in view.
    bool Delete(size_t record);

private:
    std::vector<TreeListRecord> records_;
    int level_ = 0;
    long lastNonSeparator_ = -1;
};

// Sign size of the plus and minus bitmaps, in pixels.
inline constexpr int TreeSignSize = 13;

} // namespace scryer
