// The form scrapers over small pages written the way tracker pages are, kept heuristics included.
#include "crash_report/transports/HtmlEntities.h"
#include "crash_report/transports/HtmlScraping.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace scryer;

namespace {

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

TEST(HtmlScraping, ExtractTagTextStopsOutsideQuotesOnly)
{
    const std::string page = "<a title = \"x > y\" href='p q'>text = kept</a>";
    size_t pos = 0;
    EXPECT_EQ(ExtractTagText(page, "<A ", {">"}, pos), "title=\"x > y\" href='p q'");
    EXPECT_EQ(page[pos], '>');
    size_t none = 3;
    EXPECT_EQ(ExtractTagText(page, "<b ", {">"}, none), "");
    EXPECT_EQ(none, 3u);
    EXPECT_EQ(Unquote("\"v\""), "v");
    EXPECT_EQ(Unquote("'v"), "v");
    EXPECT_EQ(Unquote(""), "");
}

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
        {"<input name=\"t\" value=\"\">", "t", true, ""},
        {"<input name=\"T\" value=\"c\">", "t", true, "c"},
        {"<input name=\"u\" value=\"c\">", "t", false, ""},
        // Kept heuristics: the first "value=" wins even inside another attribute's name, and
        // "name=" is found inside "username=".
        {"<input name=\"t\" data-value=\"z\" value=\"v\">", "t", true, "z"},
        {"<input username=\"t\" value=\"v\">", "t", true, "v"},
        {"<input name=\"t\" value=\"&lt;&amp;lt;\">", "t", true, "<&lt;"},
        {"<input name=\"t\" value=\"it's\">", "t", true, "it's"},
        {"<input name=\"t\" value=\"unterminated", "t", true, "unterminated"},
    };
    for (const auto& c : cases) {
        const auto v = InputValue(c.page, c.name);
        EXPECT_EQ(v.has_value(), c.found) << c.page;
        if (v) {
            EXPECT_EQ(*v, c.value) << c.page;
        }
    }
}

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
    EXPECT_EQ(OptionValueByText(page, "priority", "high"), std::optional<std::string>("30"));
    EXPECT_EQ(OptionValueByText(page, "priority", "urgent"), std::optional<std::string>(""));
    // "&" runs are dropped up to the next blank: "R&D" reads as "R".
    EXPECT_EQ(OptionValueByText(page, "priority", "R"), std::optional<std::string>("40"));
    EXPECT_EQ(OptionValueByText(page, "missing", "low"), std::nullopt);
}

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
    const std::string page = "<a href=\"view.php?ID=12&x\">1</a> <a href=\"view.php?id=34\">2</a>";
    EXPECT_EQ(TextAfter(page, "view.php?id=", 1), "12");
    EXPECT_EQ(TextAfter(page, "VIEW.PHP?ID=", 2), "34");
    EXPECT_EQ(TextAfter(page, "view.php?id=", 3), "");
    EXPECT_EQ(TextAfter("Bug ABC\\d", "bug ", 1), "abc");
}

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
