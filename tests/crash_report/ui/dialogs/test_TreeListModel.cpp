// The tree list's bookkeeping: nesting and indent, the rows a click inserts or deletes, and the
// sign's hit box being where the sign is drawn.
#include "crash_report/ui/TreeListModel.h"

#include <gtest/gtest.h>

namespace scryer {
namespace {

const std::string Indent = "    ";
constexpr int Step = 16;

// Rows like a detailed report's thread list: "H" headers, "-" separators, others children.
TreeListModel Build(const std::vector<std::string>& rows)
{
    TreeListModel model;
    for (const auto& row : rows) {
        const bool header = row[0] == 'H';
        model.AddRow({row == "-" ? " " : row, "col"}, header ? "Caption " + row : "", header, header ? 1 : 0,
                     header ? -1 : 2, Indent);
    }
    return model;
}

std::vector<std::string> Shown(const TreeListModel& model)
{
    std::vector<std::string> shown;
    for (size_t r : model.VisibleRecords())
        shown.push_back(model.Record(r).Texts[0]);
    return shown;
}

// The view as the list view would hold it after applying the commands.
void Apply(std::vector<size_t>& view, const std::vector<RowCommand>& commands)
{
    for (const auto& c : commands) {
        if (c.Action == RowCommand::Insert) {
            ASSERT_LE(c.Row, view.size());
            view.insert(view.begin() + long(c.Row), c.Record);
        } else {
            ASSERT_LT(c.Row, view.size());
            ASSERT_EQ(view[c.Row], c.Record);
            view.erase(view.begin() + long(c.Row));
        }
    }
}

TEST(TreeListModel, NestingIndentsSecondLevelAndSeparatorsReset)
{
    const auto model = Build({"H1", "a", "H2", "b", "-", "c", "H3", "d"});
    struct Expect {
        std::string Text;
        int Indent;
        bool Separator;
        long Previous;
    };
    const Expect expected[] = {
        {"H1", 0, false, -1}, {"a", 0, false, 0},  {Indent + "H2", 1, false, 1}, {Indent + "b", 1, false, 2},
        {" ", 0, true, 3},    {"c", 0, false, -1}, {"H3", 0, false, 5},          {"d", 0, false, 6},
    };
    ASSERT_EQ(model.Size(), std::size(expected));
    for (size_t i = 0; i < model.Size(); ++i) {
        EXPECT_EQ(model.Record(i).Texts[0], expected[i].Text) << i;
        EXPECT_EQ(model.Record(i).Indent, expected[i].Indent) << i;
        EXPECT_EQ(model.Record(i).Separator, expected[i].Separator) << i;
        EXPECT_EQ(model.Record(i).Previous, expected[i].Previous) << i;
        EXPECT_TRUE(model.Record(i).Visible && model.Record(i).Expanded);
    }
    // A header with an empty first text is a header, not a separator.
    TreeListModel blankHeader;
    blankHeader.AddRow({""}, "Caption", true, 0, -1, Indent);
    EXPECT_FALSE(blankHeader.Record(0).Separator);
}

TEST(TreeListModel, ClicksDeleteAndRestoreTheGroupInOrder)
{
    struct Step {
        const char* Header; // text of the header clicked
        std::vector<std::string> After;
    };
    const std::string b = Indent + "b", c = Indent + "c", h2 = Indent + "H2";
    const struct {
        std::vector<std::string> Rows;
        std::vector<Step> Steps;
    } cases[] = {
        {{"H1", "a", "b", "-", "H9", "z"},
         {{"H1", {"H1", " ", "H9", "z"}},
          {"H9", {"H1", " ", "H9"}},
          {"H1", {"H1", "a", "b", " ", "H9"}},
          {"H9", {"H1", "a", "b", " ", "H9", "z"}}}},
        // A collapsed nested header keeps its own children hidden when the outer one opens again.
        {{"H1", "a", "H2", "b", "c", "-", "x"},
         {{"H2", {"H1", "a", h2, " ", "x"}},
          {"H1", {"H1", " ", "x"}},
          {"H1", {"H1", "a", h2, " ", "x"}},
          {"H2", {"H1", "a", h2, b, c, " ", "x"}},
          {"H1", {"H1", " ", "x"}},
          {"H1", {"H1", "a", h2, b, c, " ", "x"}}}},
        // The last group runs to the end of the list.
        {{"H1", "a", "b"}, {{"H1", {"H1"}}, {"H1", {"H1", "a", "b"}}}},
    };
    for (const auto& testCase : cases) {
        auto model = Build(testCase.Rows);
        std::vector<size_t> view = model.VisibleRecords();
        for (const auto& step : testCase.Steps) {
            size_t record = 0;
            while (model.Record(record).Texts[0] != step.Header &&
                   model.Record(record).Texts[0] != Indent + step.Header)
                ++record;
            const size_t row = size_t(std::find(view.begin(), view.end(), record) - view.begin());
            Apply(view, model.Toggle(record, row));
            EXPECT_EQ(Shown(model), step.After) << step.Header;
            EXPECT_EQ(view, model.VisibleRecords()) << step.Header;
        }
    }
}

TEST(TreeListModel, SignHitBoxIsWhereTheSignIsDrawn)
{
    // Style 0 headers (the calling thread's) sit one step further right.
    TreeListModel model;
    model.AddRow({"Main"}, "Main thread", true, 0, -1, Indent);
    model.AddRow({"row"}, "", false, 0, 1, Indent);
    model.AddRow({"Nested"}, "Nested", true, 1, -1, Indent);
    model.AddRow({"child"}, "", false, 0, 1, Indent);
    const struct {
        size_t Record;
        int SignLeft;
    } table[] = {{0, 2 + Step + 1}, {2, Step + 2 + 1}};
    for (const auto& row : table) {
        const RowBox box = model.SignBox(row.Record, Step);
        EXPECT_EQ(box.Left, row.SignLeft);
        EXPECT_EQ(box.Right - box.Left, TreeSignSize);
        EXPECT_EQ(box.Top, 1);
        EXPECT_EQ(box.Bottom, 1 + TreeSignSize);
    }

    auto clicks = [&](size_t record, int x, int y, bool signOnly) {
        const bool before = model.Record(record).Expanded;
        const auto commands = model.Click(record, record, x, y, signOnly, Step);
        const bool toggled = model.Record(record).Expanded != before;
        if (toggled)
            model.Toggle(record, record); // back as it was
        return toggled;
    };
    const RowBox sign = model.SignBox(0, Step);
    EXPECT_TRUE(clicks(0, sign.Left, sign.Top, true));
    EXPECT_TRUE(clicks(0, sign.Right - 1, sign.Bottom - 1, true));
    EXPECT_FALSE(clicks(0, sign.Left - 1, sign.Top, true));
    EXPECT_FALSE(clicks(0, sign.Right, sign.Top, true));
    EXPECT_FALSE(clicks(0, sign.Left, sign.Bottom, true));
    EXPECT_FALSE(clicks(0, 200, 5, true));
    EXPECT_TRUE(clicks(0, 200, 5, false));
    // Child rows never toggle, wherever they are clicked.
    EXPECT_FALSE(clicks(1, sign.Left, sign.Top, true));
    EXPECT_FALSE(clicks(1, 200, 5, false));
    EXPECT_TRUE(model.Toggle(1, 1).empty());
}

TEST(TreeListModel, ClearStartsAFreshNesting)
{
    auto model = Build({"H1", "H2", "x"});
    EXPECT_EQ(model.Record(2).Indent, 1);
    model.Clear();
    EXPECT_EQ(model.Size(), 0u);
    model.AddRow({"y"}, "", false, 0, 0, Indent);
    EXPECT_EQ(model.Record(0).Indent, 0);
    EXPECT_EQ(model.Record(0).Previous, -1);
}

TEST(TreeListModel, DeletingARecordRelinksAndRenumbers)
{
    auto model = Build({"H1", "a", "b", "-", "c"});
    model.Toggle(0, 0); // a and b hidden
    EXPECT_FALSE(model.Delete(1));
    ASSERT_EQ(model.Size(), 4u);
    EXPECT_EQ(model.Record(1).Texts[0], "b");
    EXPECT_EQ(model.Record(1).Previous, 0); // a's own link
    EXPECT_TRUE(model.Delete(0));
    EXPECT_EQ(model.Record(0).Previous, -1);
    EXPECT_FALSE(model.Delete(9));
    // The next row links to the last non-separator record, renumbered.
    auto tail = Build({"H1", "a", "b"});
    tail.Delete(0);
    tail.AddRow({"c"}, "", false, 0, 0, Indent);
    EXPECT_EQ(tail.Record(2).Previous, 1);
}

} // namespace
} // namespace scryer
