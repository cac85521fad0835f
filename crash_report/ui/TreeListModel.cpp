/*
 * Keeps the records in add order; a record's index is what the view stores for each row. AddRow
 * tracks nesting with a level that rises at each header and drops to 0 at each separator. Toggle
 * walks from a header to the next separator and returns insert and delete commands whose row
 * numbers allow for the commands before them. The geometry helpers place background, caption and
 * sign from Indent, Style and the measured indent step, and Delete keeps the Previous links
 * consistent as indices shift.
 */
#include "crash_report/ui/TreeListModel.h"

#include "crash_report/base/TextHelpers.h"

namespace scryer {

size_t TreeListModel::AddRow(std::vector<std::string> texts, const std::string& caption, bool parent, int style,
                             int image, const std::string& indentString)
{
    // An empty text list gets one empty column so texts[0] exists; such a non-header row is then a
    // separator.
    if (texts.empty())
        texts.emplace_back();
    TreeListRecord record;
    record.Image = image;
    record.Parent = parent;
    record.Separator = !parent && Trim(texts[0]).empty();
    record.Style = style;
    if (record.Parent)
        ++level_;
    if (record.Separator)
        level_ = 0;
    // Example: header, header, child gives levels 1, 2, 2, so the second header and the child get
    // the indent string and Indent 1; a third header still gets only one indent.
    if (!record.Separator && level_ >= 2) {
        texts[0] = indentString + texts[0];
        record.Indent = 1;
    }
    record.Texts = std::move(texts);
    record.Caption = caption;
    record.Previous = lastNonSeparator_;
    // A separator ends the chain, so the record after it gets Previous -1.
    lastNonSeparator_ = record.Separator ? -1 : long(records_.size());
    records_.push_back(std::move(record));
    return records_.size() - 1;
}

std::vector<RowCommand> TreeListModel::Toggle(size_t record, size_t row)
{
    std::vector<RowCommand> commands;
    if (record >= records_.size() || !records_[record].Parent)
        return commands;
    TreeListRecord& header = records_[record];
    header.Expanded = !header.Expanded;
    size_t handled = 0; // rows of the group in view after the change
    bool insideCollapsed = false;
    for (size_t i = record + 1; i < records_.size() && !records_[i].Separator; ++i) {
        TreeListRecord& child = records_[i];
        // Example: collapsing a header at view row 3 with children A and B gives Delete row 4 (A),
        // then Delete row 4 (B), since `handled` does not grow; expanding gives Insert 4, then
        // Insert 5.
        const bool visible = header.Expanded && !insideCollapsed;
        if (visible && !child.Visible)
            commands.push_back({RowCommand::Insert, row + 1 + handled, i});
        else if (!visible && child.Visible)
            commands.push_back({RowCommand::Delete, row + 1 + handled, i});
        child.Visible = visible;
        if (visible)
            ++handled;
        // The nested header itself follows the outer flag; only the records after it stay hidden,
        // up to the separator.
        if (child.Parent && !child.Expanded)
            insideCollapsed = true;
    }
    return commands;
}

std::vector<RowCommand> TreeListModel::Click(size_t record, size_t row, int x, int y, bool signOnly, int indentStep)
{
    if (record >= records_.size() || !records_[record].Parent)
        return {};
    if (signOnly && !SignBox(record, indentStep).Contains(x, y))
        return {};
    return Toggle(record, row);
}

int TreeListModel::BackgroundLeft(size_t record, int indentStep) const
{
    // Example: step 16 and Indent 1 give 18.
    return indentStep * records_[record].Indent + 2;
}

int TreeListModel::HeaderLeft(size_t record, int indentStep) const
{
    const TreeListRecord& r = records_[record];
    // Style 0 headers sit one more indent step in.
    return BackgroundLeft(record, indentStep) + (r.Parent && r.Style == 0 ? indentStep : 0);
}

RowBox TreeListModel::SignBox(size_t record, int indentStep) const
{
    const int left = HeaderLeft(record, indentStep) + 1;
    return {left, 1, left + TreeSignSize, 1 + TreeSignSize};
}

std::vector<size_t> TreeListModel::VisibleRecords() const
{
    std::vector<size_t> rows;
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].Visible)
            rows.push_back(i);
    return rows;
}

void TreeListModel::Clear()
{
    records_.clear();
    level_ = 0;
    lastNonSeparator_ = -1;
}

bool TreeListModel::Delete(size_t record)
{
    if (record >= records_.size())
        return false;
    const bool visible = records_[record].Visible;
    // Example: record 3 links to 2 and 2 links to 1; deleting 2 leaves the old record 3 at index
    // 2, linked to 1.
    const long removed = long(record), previous = records_[record].Previous;
    auto relink = [&](long& link) {
        if (link == removed)
            link = previous;
        else if (link > removed)
            --link;
    };
    records_.erase(records_.begin() + removed);
    for (auto& r : records_)
        relink(r.Previous);
    relink(lastNonSeparator_);
    return visible;
}

} // namespace scryer
