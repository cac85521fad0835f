/*
 * Checks TcmdListParser, which splits one command line into groups of name=value items. ';' and
 * tokens such as '|' chain items inside a group, a comma starts the next group, and each group
 * takes its first item's name. Render flattens the parsed groups into one string, so each table
 * case compares with a single expectation, or with the exact error text when ESyntaxError is
 * raised. Further tests cover case-blind lookups and what a parse leaves behind after success or
 * failure.
 */
#include "import_client/dmParser.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Groups as text: Name{item item ...}; an item is name=value, "*" when the value is an
// identifier, (raw) when the raw text differs, [=bracket value] for a bracket item.
std::string Render(const TcmdListParser& parser)
{
    std::string out;
    for (int32_t g = 0; g < parser.GroupCount(); ++g) {
        const TcmdGroup& group = parser.Group(g);
        out += group.Name + "{";
        for (int32_t i = 0; i < group.Count(); ++i) {
            const TcmdItem& item = group.Item(i);
            out += (i ? " " : "") + item.Name + "=" + item.Value + (item.IsIdentifier ? "*" : "");
            // Raw text appears only where it differs from the value, so quoted values show their
            // quotes and plain ones stay short.
            if (item.RawText != item.Value)
                out += "(" + item.RawText + ")";
            if (item.Bracketed)
                out += "[=" + item.BracketValue + "]";
        }
        out += "}";
    }
    return out;
}

struct ParseCase {
    const char* line;
    const char* groups; // or the error text
};

TEST(CommandListParser, LinesIntoGroupsAndItems)
{
    // Each expectation is either the rendered groups or the exact ESyntaxError message, so one
    // table covers both outcomes.
    const ParseCase cases[] = {
        {"FIELD=COD_BANCO;SIZE=3;FORMAT=N", "FIELD{FIELD=COD_BANCO* SIZE=3 FORMAT=N*}"},
        {"LINEID=1;SIZE=1,GROUP=0", "LINEID{LINEID=1 SIZE=1}GROUP{GROUP=0}"},
        {"TEXT='AB CD'", "TEXT{TEXT=AB CD('AB CD')}"},
        {"BOOLFORMAT=\"S|N\"", "BOOLFORMAT{BOOLFORMAT=S|N(\"S|N\")}"},
        {"BOOLFORMAT='S|N',DECIMALSEPARATOR=','",
         "BOOLFORMAT{BOOLFORMAT=S|N('S|N')}DECIMALSEPARATOR{DECIMALSEPARATOR=,(',')}"},
        {"DATEFORMAT='DD/MM/YYYY'", "DATEFORMAT{DATEFORMAT=DD/MM/YYYY('DD/MM/YYYY')}"},
        {"OPT=[KEY=VAL]", "OPT{OPT=KEY*[=VAL]}"},
        {"OPT=[KEY];B=2", "OPT{OPT=KEY*[=] B=2}"},
        {"SIZE=8.2", "SIZE{SIZE=8.2}"},
        {"GROUP=-1", "GROUP{GROUP=-1}"},
        {"TEXT=#32;SIZE=10", "TEXT{TEXT=#32* SIZE=10}"},
        {";;A=1", "A{A=1}"},
        {"A=1,", "A{A=1}"},
        {"A=1|B=2", "A{A=1 B=2}"}, // any token between items separates them
        {"{note},A=1", "note{link=note({note})}A{A=1}"},
        {"size=1 , Next=x", "size{size=1}Next{Next=x*}"},
        {"", ""},
        {"   ", ""},
        {"A=1;", kSyntaxErrorText},
        {"A", kSyntaxErrorText},
        {"A=", kSyntaxErrorText},
        {"A=[B", kSyntaxErrorText},
        {"A=[B=C", kSyntaxErrorText},
        {"A=[B=C;", kSyntaxErrorText},
        {"A=[1]", kSyntaxErrorText},
        {"A=;", kSyntaxErrorText},
        {"A B=1", kSyntaxErrorText},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line);
        TcmdListParser parser;
        try {
            parser.Parse(c.line);
            EXPECT_EQ(Render(parser), c.groups);
        } catch (const ESyntaxError& e) {
            EXPECT_EQ(e.Message(), c.groups);
        }
        // Line() returns the text handed to Parse, whether the parse finished or threw.
        EXPECT_EQ(parser.Line(), c.line);
    }
}

TEST(CommandListParser, ValueLookups)
{
    TcmdListParser parser;
    parser.Parse("FIELD=CEP;SIZE=8;FORMAT=A,CLASS=2");
    ASSERT_EQ(parser.GroupCount(), 2);
    const TcmdGroup& field = parser.Group(0);
    // Lookups ignore case: field, size and Format all find the upper-case names.
    EXPECT_TRUE(field.NameIs("field"));
    EXPECT_EQ(field.Value("size"), "8");
    EXPECT_EQ(field.IndexOf("Format"), 2);
    EXPECT_EQ(field.IndexOf("OBSERV"), -1);
    EXPECT_EQ(field.ValueDef("OBSERV", "none"), "none");
    EXPECT_EQ(field.ValueDef("", "none"), "none");
    EXPECT_EQ(parser.Group(1).Value(""), "2"); // the only item
    // With three items, an empty name finds nothing and Value throws the same error as an unknown
    // name, while ValueDef above returns its default.
    for (const char* name : {"", "OBSERV"}) {
        try {
            field.Value(name);
            ADD_FAILURE() << name;
        } catch (const ESyntaxError& e) {
            EXPECT_EQ(e.Message(), kParameterNotFoundText);
        }
    }
}

TEST(CommandListParser, NewLineReplacesGroupsAndErrorsKeepTheGroupsRead)
{
    TcmdListParser parser;
    EXPECT_EQ(parser.GroupCount(), 0);
    EXPECT_THROW(parser.Parse("A=1,B=2,C"), ESyntaxError);
    // The parse throws at C, yet A, B and C are all kept as groups.
    EXPECT_EQ(parser.GroupCount(), 3);
    EXPECT_EQ(parser.Group(1).Value("B"), "2");
    // A later successful parse replaces the old groups rather than adding to them.
    parser.Parse("X=1");
    EXPECT_EQ(Render(parser), "X{X=1}");
}

} // namespace
} // namespace orv
