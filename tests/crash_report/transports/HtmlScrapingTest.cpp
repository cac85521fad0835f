// The form scrapers over small pages written the way tracker pages are, kept heuristics included.
#include "crash_report/transports/HtmlEntities.h"
#include "crash_report/transports/HtmlScraping.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace scryer;

namespace {

// Each entry is decoded between "x" and "y" to show that its neighbours are left as they are. The
// set proves the names are unique, and the two indexed names pin the table's order.
TEST(HtmlEntities, EveryTableEntryDecodesToItsCharacter)
{
    std::set<std::string> names;
    for (const HtmlEntity& e : kHtmlEntities) {
        EXPECT_EQ(DecodeHTMLEntities(std::string("x") + e.name + "y"), std::string("x") + e.character + "y") << e.name;
        names.insert(e.name);
    }
    EXPECT_EQ(names.size(), size_t(kHtmlEntityCount));
    EXPECT_EQ(names.count("&Uuml;"), 0u);
    EXPECT_EQ(std::string(kHtmlEntities[0].name), "&Aacute;");
    EXPECT_EQ(std::string(kHtmlEntities[65].name), "&nbsp;");
}

// Only decimal references of at most 255 become one byte: "&#233;" gives byte 0xE9. Larger or
// overflowing numbers give "?". Hex references, a missing ";", names in the wrong case and unknown
// names stay as written. One pass only: "&amp;lt;" gives "&lt;".
TEST(HtmlEntities, References)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&#65;", "A"},      {"&#x41;", "&#x41;"},   {"&#abc;", "&#abc;"},   {"&Uuml;", "&Uuml;"},
        {"a&nbsp;b", "a b"}, {"&amp;lt;", "&lt;"},   {"&amp;#65;", "&#65;"}, {"&AMP;", "&AMP;"},
        {"&#65", "&#65"},    {"&#;", "&#;"},         {"&#300;", "?"},        {"&#99999999999999999999999;", "?"},
        {"&#233;", "\xE9"},  {"&#65;&#66;x", "ABx"}, {"&&lt;", "&<"},        {"trailing &", "trailing &"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHTMLEntities(c.in), c.out) << c.in;
}

// The tag is found without regard to case ("<A " finds "<a "). Blanks around "=" are dropped, and
// a ">" inside quotes does not end the text. On success pos is left on the stopping ">"; when the
// tag is absent the result is "" and pos keeps its value, here 3.
TEST(HtmlScraping, ExtractTagTextStopsOutsideQuotesOnly)
{
    const std::string page = "<a title = \"x > y\" href='p q'>text = kept</a>";
    size_t pos = 0;
    EXPECT_EQ(ExtractTagText(page, "<A ", {">"}, pos), "title=\"x > y\" href='p q'");
    EXPECT_EQ(page[pos], '>');
    size_t none = 3;
    EXPECT_EQ(ExtractTagText(page, "<b ", {">"}, none), "");
    EXPECT_EQ(none, 3u);
    // Unquote drops one quote at each end even when the quotes are unmatched; an empty text stays
    // empty.
    EXPECT_EQ(Unquote("\"v\""), "v");
    EXPECT_EQ(Unquote("'v"), "v");
    EXPECT_EQ(Unquote(""), "");
}

// An empty value counts as not found, and the search goes on to a later input of the same name.
// Names compare without regard to case, and entities in the value are decoded once.
TEST(HtmlScraping, InputValueTable)
{
    const struct {
        const char* page;
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"<input type=\"text\" name=\"t\" value = \"a b\">", "t", true, "a b"},
        {"<INPUT NAME='t' VALUE='x'>", "t", true, "x"},
        {"<input name=t value=v/>", "t", true, "v"},
        {"<input name=\"t\" value=\"v\" />", "t", true, "v"},
        {"<input name=\"t\" value=\"\"><input name=\"t\" value=\"later\">", "t", true, "later"},
        // An empty value is no value: nothing to send back.
        {"<input name=\"t\" value=\"\">", "t", false, ""},
        {"<input name=\"t\">", "t", false, ""},
        {"<input name=\"T\" value=\"c\">", "t", true, "c"},
        {"<input name=\"u\" value=\"c\">", "t", false, ""},
        // Attribute names match whole: "data-value=" is not "value=", "username=" not "name=".
        {"<input name=\"t\" data-value=\"z\" value=\"v\">", "t", true, "v"},
        {"<input data-name=\"t\" name=\"u\" value=\"v\">", "t", false, ""},
        {"<input data-name=\"u\" name=\"t\" value=\"v\">", "t", true, "v"},
        {"<input username=\"t\" value=\"v\">", "t", false, ""},
        {"<input title=\"name=t value=x\" name=\"t\" value=\"v\">", "t", true, "v"},
        {"<input name=t value='a \"b\"'>", "t", true, "a \"b\""},
        {"<input name=\"t\" value=\"&lt;&amp;lt;\">", "t", true, "<&lt;"},
        {"<input name=\"t\" value=\"it's\">", "t", true, "it's"},
        {"<input name=\"t\" value=\"unterminated", "t", true, "unterminated"},
        // Tags broken over lines; quotes in a value written as entities stay in it.
        {"<input type=\"hidden\"\r\n\tname=\"t\"\r\n\tvalue=\"He said &quot;hi&quot;\">", "t", true, "He said \"hi\""},
        {"<input name=t\tvalue=v\r\n>", "t", true, "v"},
        // A value runs to the next blank outside quotes and loses one quote at each end.
        {"<input name=\"t\" value=\"a\"b>", "t", true, "a\"b"},
    };
    for (const auto& c : cases) {
        const auto v = InputValue(c.page, c.name);
        EXPECT_EQ(v.has_value(), c.found) << c.page;
        if (v) {
            EXPECT_EQ(*v, c.value) << c.page;
        }
    }
}

// A list with no selected option gives "" rather than nullopt; only a missing list gives nullopt.
// The "other" list comes first, yet "priority" still reports its own selection, 20.
TEST(HtmlScraping, SelectAndOptionTable)
{
    const std::string page = "<select name=\"other\"><option value=\"9\" selected>Nine</option></select>"
                             "<select name=\"priority\">"
                             "<option value=\"10\">low</option>"
                             "<option value=\"20\" SELECTED>normal</option>"
                             "<option value=\"30\">&nbsp;high</option>"
                             "<option value='40'>R&amp;D</option>"
                             "</select>"
                             "<select name=\"none\"><option value=\"1\">a</option></select>";
    EXPECT_EQ(SelectedOptionValue(page, "priority"), std::optional<std::string>("20"));
    EXPECT_EQ(SelectedOptionValue(page, "other"), std::optional<std::string>("9"));
    EXPECT_EQ(SelectedOptionValue(page, "none"), std::optional<std::string>(""));
    EXPECT_EQ(SelectedOptionValue(page, "missing"), std::nullopt);

    EXPECT_EQ(OptionValueByText(page, "priority", "LOW"), std::optional<std::string>("10"));
    // "&nbsp;high" matches "high", so the label is compared without that leading blank. A label
    // not in the list gives "".
    EXPECT_EQ(OptionValueByText(page, "priority", "high"), std::optional<std::string>("30"));
    EXPECT_EQ(OptionValueByText(page, "priority", "urgent"), std::optional<std::string>(""));
    // "&" runs are dropped up to the next blank: "R&D" reads as "R".
    EXPECT_EQ(OptionValueByText(page, "priority", "R"), std::optional<std::string>("40"));
    EXPECT_EQ(OptionValueByText(page, "missing", "low"), std::nullopt);
}

// Lists as pages write them: attributes that only look like "name=" or "selected", options
// without their closing tag, a list name inside another list's option.
TEST(HtmlScraping, ListsReadAsMarkup)
{
    const struct {
        const char* page;
        const char* list;
        const char* selected; // nullptr: the list is not found
        const char* byText;   // the text looked up by OptionValueByText
        const char* valueOfText;
    } cases[] = {
        // "selected" in a label or another attribute's value marks nothing.
        {"<select name=\"s\"><option value=\"1\">not selected yet</option><option value=\"2\" selected>two"
         "</option></select>",
         "s", "2", "not selected yet", "1"},
        {"<select name=\"s\"><option value=\"1\" title=\"selected\">one</option><option value=\"2\">two</option>"
         "</select>",
         "s", "", "two", "2"},
        {"<select name=\"s\"><option value=\"1\" data-selected>one</option></select>", "s", "", "one", "1"},
        // Options without "</option>" end at the next option or the end of the list.
        {"<select name=\"s\"><option value=\"1\">one<option value=\"2\" selected>two<option value=\"3\">three"
         "</select>",
         "s", "2", "three", "3"},
        {"<select name=\"s\"><option value=\"1\">one\r\n<option selected value=\"2\">two\r\n</select>", "s", "2", "one",
         "1"},
        {"<select name=\"s\"><option>plain</option><option value=\"x\" selected=\"selected\">x</option></select>", "s",
         "x", "plain", ""},
        // "name=" inside another attribute of the select is not its name.
        {"<select data-name=\"s\" name=\"t\"><option value=\"1\" selected>one</option></select>", "s", nullptr, "one",
         nullptr},
        {"<select name=\"t\"><option value=\"1\" selected>name=\"s\"</option></select>", "s", nullptr, "one", nullptr},
        {"<select NAME='s' id=\"x\"><OPTION VALUE=\"7\" SELECTED>seven</OPTION></select>", "s", "7", "SEVEN", "7"},
    };
    // A null selected entry means the list must not be found, so both lookups must give nullopt.
    for (const auto& c : cases) {
        const auto selected = SelectedOptionValue(c.page, c.list);
        const auto byText = OptionValueByText(c.page, c.list, c.byText);
        if (!c.selected) {
            EXPECT_EQ(selected, std::nullopt) << c.page;
            EXPECT_EQ(byText, std::nullopt) << c.page;
            continue;
        }
        EXPECT_EQ(selected, std::optional<std::string>(c.selected)) << c.page;
        EXPECT_EQ(byText, std::optional<std::string>(c.valueOfText)) << c.page;
    }
}

// The content comes back with one level of entities decoded; tags such as <b> and CR LF are kept.
// Blanks around "=" in the attributes are tolerated, and a self-closed textarea gives "" rather
// than nullopt.
TEST(HtmlScraping, TextareaKeepsItsContent)
{
    const std::string text = "line one = two\r\n  x=y <b>bold</b> &lt;b&gt; &amp;lt;";
    const std::string page = "<form><textarea cols = \"80\" name = \"description\" rows=\"5\">" + text +
                             "</textarea><textarea name=\"empty\"/></form>";
    EXPECT_EQ(TextareaValue(page, "description"),
              std::optional<std::string>("line one = two\r\n  x=y <b>bold</b> <b> &lt;"));
    EXPECT_EQ(TextareaValue(page, "missing"), std::nullopt);
    EXPECT_EQ(TextareaValue(page, "empty"), std::optional<std::string>(""));
}

TEST(HtmlScraping, TextAfter)
{
    // TextAfter finds the n-th match without regard to case and returns the text up to a stop
    // character. "12&x" gives "12", and the second link's text stops at its quote. A third match
    // does not exist, so the result is "".
    const std::string page = "<a href=\"view.php?ID=12&x\">1</a> <a href=\"view.php?id=34\">2</a>";
    EXPECT_EQ(TextAfter(page, "view.php?id=", 1), "12");
    EXPECT_EQ(TextAfter(page, "VIEW.PHP?ID=", 2), "34");
    EXPECT_EQ(TextAfter(page, "view.php?id=", 3), "");
    // The result is lower case ("ABC" comes back "abc") and ends at the backslash.
    EXPECT_EQ(TextAfter("Bug ABC\\d", "bug ", 1), "abc");
}

// The number after " - " is raised by one. A value of 9999 or a number too long gives nullopt. A
// non-numeric count or a text without " - " is returned unchanged, and brackets are not required
// ("tail - 7" gives "tail - 8").
TEST(HtmlScraping, CountedTitleTable)
{
    const struct {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"[v1 - 1]: EAccessViolation (ab12)", "[v1 - 2]: EAccessViolation (ab12)"},
        {"[v1 - 9998]: X", "[v1 - 9999]: X"},
        {"[v1 - 9999]: X", std::nullopt},
        {"[v1 - 123456]: X", std::nullopt},
        {"[v1 - abc]: X", "[v1 - abc]: X"},
        {"plain title", "plain title"},
        {"tail - 7", "tail - 8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextCountedValue(c.in), c.out) << c.in;
    EXPECT_EQ(TitleFieldValue("2.1", "EZeroDivide", "0a1b"), "[v2.1 - 1]: EZeroDivide (0a1b)");
    EXPECT_EQ(SearchFieldValue("EZeroDivide", "0a1b"), "EZeroDivide (0a1b)");
}

} // namespace
