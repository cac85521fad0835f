/*
 * Checks two tokenizers that share the same rules: TSequentialScanner hands out one token per
 * NextToken call, while TScanner tokenizes the whole text at SetText and serves tokens by index.
 * Configure applies one of four symbol and identifier character sets, and every row of the token
 * table goes through both scanners, which must produce identical kind and text pairs. Whether a
 * sign joins a number depends on what came before, so both scanners carry state from token to
 * token. Further tests cover offsets, custom delimiters, keywords, a filter, bookmarks,
 * case-insensitive comparison and an embedded NUL.
 */
#include "holm/server/common/lexer/Scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace orv;

namespace {

enum class Config { Default, Expression, CommandList, DollarSymbol };

// Default keeps the scanner's own character sets; the others replace which characters are
// one-character symbols and which extra characters may appear in identifiers.
void Configure(TCustomScanner& s, Config config)
{
    switch (config) {
    case Config::Default: break;
    case Config::Expression:
        s.SetSymbolChars("()=><,;-+\\/*[]");
        s.SetIdentifierChars("_.:");
        break;
    case Config::CommandList:
        s.SetSymbolChars(";,=?[]");
        s.SetIdentifierChars("._#");
        break;
    case Config::DollarSymbol: s.SetSymbolChars("$"); break;
    }
}

using Tokens = std::vector<std::pair<int, std::string>>;

// SetText restarts the scan, so one scanner can be reused for several texts; the loop ends at the
// first false from NextToken.
Tokens LexSequential(TSequentialScanner& s, std::string_view text)
{
    s.SetText(text);
    Tokens out;
    TScannerToken t;
    while (s.NextToken(t))
        out.emplace_back(t.kind, s.TokenText(t));
    return out;
}

Tokens Lex(Config config, std::string_view text)
{
    TSequentialScanner s;
    Configure(s, config);
    return LexSequential(s, text);
}

Tokens LexAll(TScanner& s)
{
    Tokens out;
    // Collects tokens by index until IsEof reports an index past the last accepted token.
    for (int32_t i = 0; !s.IsEof(i); ++i)
        out.emplace_back(s.GetToken(i)->kind, s.GetTokenText(i));
    return out;
}

} // namespace

TEST(Scanner, TokenTable)
{
    // Expression makes "<" and "=" separate symbols, so "a<=b" yields two symbol tokens where
    // Default yields one "<=" operator; making "$" a symbol turns off the "$" hex prefix, so "$1F"
    // splits into three tokens.
    const struct {
        Config config;
        std::string input;
        Tokens tokens;
    } cases[] = {
        // Signs belong to a number only where an operand is expected.
        {Config::Default, "-5", {{tkIntegerNumber, "-5"}}},
        {Config::Default, "(-5", {{tkInvalidToken, "("}, {tkIntegerNumber, "-5"}}},
        {Config::Default, ",-5", {{tkInvalidToken, ","}, {tkIntegerNumber, "-5"}}},
        {Config::Expression, "(-5", {{tkSymbol, "("}, {tkIntegerNumber, "-5"}}},
        {Config::Default, "a-5", {{tkIdentifier, "a"}, {tkInvalidToken, "-"}, {tkIntegerNumber, "5"}}},
        {Config::Expression, "a-5", {{tkIdentifier, "a"}, {tkSymbol, "-"}, {tkIntegerNumber, "5"}}},
        {Config::Expression, ")-5", {{tkSymbol, ")"}, {tkSymbol, "-"}, {tkIntegerNumber, "5"}}},
        {Config::Expression, "a*-5", {{tkIdentifier, "a"}, {tkSymbol, "*"}, {tkIntegerNumber, "-5"}}},
        {Config::Default, "{c}-5", {{tkBlockComment, "c"}, {tkInvalidToken, "-"}, {tkIntegerNumber, "5"}}},
        // Numbers.
        {Config::Default, "0.", {{tkFloatNumber, "0."}}},
        {Config::Default, "1.", {{tkIntegerNumber, "1"}, {tkInvalidToken, "."}}},
        {Config::Default, "1.5 12.25", {{tkFloatNumber, "1.5"}, {tkFloatNumber, "12.25"}}},
        {Config::Default, "0x1F $1F 0X", {{tkHexNumber, "0x1F"}, {tkHexNumber, "$1F"}, {tkHexNumber, "0X"}}},
        {Config::Default, "$g", {{tkInvalidToken, "$g"}}},
        {Config::Default, "00 07", {{tkIntegerNumber, "00"}, {tkIntegerNumber, "07"}}},
        // "$" as a symbol: the prefix stands alone, and "0x1F" splits too.
        {Config::DollarSymbol, "$g", {{tkSymbol, "$"}, {tkIdentifier, "g"}}},
        {Config::DollarSymbol, "$1F", {{tkSymbol, "$"}, {tkIntegerNumber, "1"}, {tkIdentifier, "F"}}},
        {Config::DollarSymbol, "0x1F", {{tkSymbol, "0"}, {tkIdentifier, "x1F"}}},
        // Strings and comments exclude their delimiters; line comments keep opener and line end.
        {Config::Default, "'abc' ''", {{tkStringLiteral, "abc"}, {tkStringLiteral, ""}}},
        {Config::Default, "'ab\nc", {{tkInvalidToken, "'ab"}, {tkIdentifier, "c"}}},
        {Config::Default, "\"a\nb\"", {{tkStringLiteral, "a\nb"}}},
        {Config::Default, "{a{b}c}", {{tkBlockComment, "a{b}c"}}},
        {Config::Default, "a//x", {{tkIdentifier, "a"}}},
        {Config::Default, "//x\nb", {{tkLineComment, "//x\n"}, {tkIdentifier, "b"}}},
        // Unterminated tokens at the end yield nothing.
        {Config::Default, "a 'abc", {{tkIdentifier, "a"}}},
        {Config::Default, "a \"abc", {{tkIdentifier, "a"}}},
        {Config::Default, "a {abc", {{tkIdentifier, "a"}}},
        {Config::Default, "a $", {{tkIdentifier, "a"}}},
        {Config::Default, "", {}},
        {Config::Default, " \t\r\n ", {}},
        // Operators when "<", "=", ">" and "|" are not symbols.
        {Config::Default,
         "a<>b>=c|d||e=f<g",
         {{tkIdentifier, "a"},
          {tkOperatorToken, "<>"},
          {tkIdentifier, "b"},
          {tkOperatorToken, ">="},
          {tkIdentifier, "c"},
          {tkOperatorToken, "|"},
          {tkIdentifier, "d"},
          {tkOperatorToken, "||"},
          {tkIdentifier, "e"},
          {tkOperatorToken, "="},
          {tkIdentifier, "f"},
          {tkOperatorToken, "<"},
          {tkIdentifier, "g"}}},
        {Config::Default, "<=-5", {{tkOperatorToken, "<="}, {tkIntegerNumber, "-5"}}},
        {Config::Expression, "a<=b", {{tkIdentifier, "a"}, {tkSymbol, "<"}, {tkSymbol, "="}, {tkIdentifier, "b"}}},
        {Config::Expression, "T.x_1:y", {{tkIdentifier, "T.x_1:y"}}},
        // Command-list configuration.
        {Config::CommandList, "#13#10", {{tkIdentifier, "#13"}, {tkIdentifier, "#10"}}},
        {Config::CommandList,
         "A=1;B<=2",
         {{tkIdentifier, "A"},
          {tkSymbol, "="},
          {tkIntegerNumber, "1"},
          {tkSymbol, ";"},
          {tkIdentifier, "B"},
          {tkOperatorToken, "<="},
          {tkIntegerNumber, "2"}}},
        {Config::CommandList,
         "FIELD=COD_BANCO;SIZE=3,TEXT='AB CD'",
         {{tkIdentifier, "FIELD"},
          {tkSymbol, "="},
          {tkIdentifier, "COD_BANCO"},
          {tkSymbol, ";"},
          {tkIdentifier, "SIZE"},
          {tkSymbol, "="},
          {tkIntegerNumber, "3"},
          {tkSymbol, ","},
          {tkIdentifier, "TEXT"},
          {tkSymbol, "="},
          {tkStringLiteral, "AB CD"}}},
        {Config::CommandList,
         "O=[K=V]?",
         {{tkIdentifier, "O"},
          {tkSymbol, "="},
          {tkSymbol, "["},
          {tkIdentifier, "K"},
          {tkSymbol, "="},
          {tkIdentifier, "V"},
          {tkSymbol, "]"},
          {tkSymbol, "?"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Lex(c.config, c.input), c.tokens) << "input: " << c.input;
        // The whole-text scanner must give the same list as the sequential one for every row.
        TScanner whole;
        Configure(whole, c.config);
        whole.SetText(c.input);
        EXPECT_EQ(LexAll(whole), c.tokens) << "TScanner input: " << c.input;
    }
}

TEST(Scanner, TokenOffsetsExcludeDelimiters)
{
    TSequentialScanner s;
    // In "x 'ab' {cd}" the string starts at 3, one past its quote, and the comment at 8, one past
    // the brace; each length counts only the inner characters.
    s.SetText("x 'ab' {cd}");
    TScannerToken t;
    const struct {
        uint8_t kind;
        int32_t start, length;
    } expected[] = {{tkIdentifier, 0, 1}, {tkStringLiteral, 3, 2}, {tkBlockComment, 8, 2}};
    for (const auto& e : expected) {
        ASSERT_TRUE(s.NextToken(t));
        EXPECT_EQ(t.kind, e.kind);
        EXPECT_EQ(t.start, e.start);
        EXPECT_EQ(t.length, e.length);
    }
    EXPECT_FALSE(s.NextToken(t));
    // A second call after the end must also return false.
    EXPECT_FALSE(s.NextToken(t));
}

TEST(Scanner, CustomDelimitersAndPrefixes)
{
    TSequentialScanner s;
    // Nesting follows the custom delimiters, so the inner "(*b*)" stays inside the comment text.
    s.SetBlockComment("(*", "*)");
    s.SetLineCommentOpener("--");
    s.SetHexPrefix("&");
    EXPECT_EQ(LexSequential(s, "(*a(*b*)c*)&FF--z\n"),
              (Tokens{{tkBlockComment, "a(*b*)c"}, {tkHexNumber, "&FF"}, {tkLineComment, "--z\n"}}));
    // A hex prefix that is also a blank and a symbol: each token still starts where it stands.
    TSequentialScanner blank;
    blank.SetHexPrefix(" ");
    blank.SetSymbolChars(" ");
    EXPECT_EQ(LexSequential(blank, "a 0x1 "),
              (Tokens{{tkIdentifier, "a"}, {tkSymbol, " "}, {tkSymbol, "0"}, {tkIdentifier, "x1"}, {tkSymbol, " "}}));

    // An empty opener turns line comments off, so "//" becomes two invalid tokens; without digits
    // in identifiers "ab1" splits into "ab" and the number 1.
    s.SetLineCommentOpener("");
    s.SetDigitsInIdentifiers(false);
    EXPECT_EQ(LexSequential(s, "//ab1"),
              (Tokens{{tkInvalidToken, "/"}, {tkInvalidToken, "/"}, {tkIdentifier, "ab"}, {tkIntegerNumber, "1"}}));
}

TEST(Scanner, KeywordsMatchAnyCaseAndCountFromNextSetText)
{
    TScanner s;
    s.SetKeywords({"and", "OR", "not"});
    s.SetText("x Or NOT -5");
    ASSERT_EQ(s.TokenCount(), 4);
    EXPECT_EQ(s.GetToken(0)->kind, tkIdentifier);
    EXPECT_EQ(s.GetToken(1)->kind, tkKeyword);
    // keywordIndex is the keyword's place in the list given to SetKeywords, so "Or" is 1 and "NOT"
    // is 2 whatever their case.
    EXPECT_EQ(s.GetToken(1)->keywordIndex, 1);
    EXPECT_EQ(s.GetToken(2)->keywordIndex, 2);
    EXPECT_EQ(s.GetTokenText(3), "-5"); // a keyword expects an operand

    s.AddKeyword("x");
    // The keyword list takes effect when SetText tokenizes, so token 0 stays an identifier until
    // the text is set again; the appended keyword gets index 3.
    EXPECT_EQ(s.GetToken(0)->kind, tkIdentifier);
    s.SetText("x Or NOT -5");
    EXPECT_EQ(s.GetToken(0)->kind, tkKeyword);
    EXPECT_EQ(s.GetToken(0)->keywordIndex, 3);
}

TEST(Scanner, FilterRefusesTokensAndStops)
{
    TScanner s;
    std::vector<int32_t> indexes;
    // The filter sees every raw token with its raw index, including the comments it refuses;
    // refused tokens are left out of the indexed list.
    s.SetFilter([&](TScanner&, int32_t index, TScannerToken& t, bool& accept, bool&) {
        indexes.push_back(index);
        accept = t.kind != tkBlockComment && t.kind != tkLineComment;
    });
    s.SetText("{c} a //d\n b");
    EXPECT_EQ(LexAll(s), (Tokens{{tkIdentifier, "a"}, {tkIdentifier, "b"}}));
    // Four raw tokens reach the filter: the block comment, a, the line comment and b.
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 2, 3}));

    // Setting stop on index 1 keeps that token and ends tokenizing, so c and d never appear.
    s.SetFilter([](TScanner&, int32_t index, TScannerToken&, bool&, bool& stop) { stop = index == 1; });
    s.SetText("a b c d");
    EXPECT_EQ(LexAll(s), (Tokens{{tkIdentifier, "a"}, {tkIdentifier, "b"}}));
    // Indexes outside the kept tokens, past the end or negative, give nullptr.
    EXPECT_EQ(s.GetToken(2), nullptr);
    EXPECT_EQ(s.GetToken(-1), nullptr);
    EXPECT_TRUE(s.IsEof(2));
}

TEST(Scanner, BookmarkReplaysTheSameTokens)
{
    TSequentialScanner s;
    Configure(s, Config::Expression);
    s.SetText("f(a, -1) + 2");
    TScannerToken t;
    ASSERT_TRUE(s.NextToken(t));
    ASSERT_TRUE(s.NextToken(t)); // "(" leaves an operand expected
    // The bookmark must also carry the operand-expected state: replayed, "-1" is again one integer
    // token.
    const TScannerBookmark mark = s.SaveBookmark();
    Tokens first, again;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.NextToken(t));
        first.emplace_back(t.kind, s.TokenText(t));
    }
    s.RestoreBookmark(mark);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.NextToken(t));
        again.emplace_back(t.kind, s.TokenText(t));
    }
    EXPECT_EQ(first, (Tokens{{tkIdentifier, "a"}, {tkSymbol, ","}, {tkIntegerNumber, "-1"}}));
    EXPECT_EQ(again, first);
}

TEST(Scanner, TokenIsAndPrefixCompareCaseInsensitivelyWithinBounds)
{
    TScanner s;
    s.SetText("Select xy");
    const TScannerToken& sel = *s.GetToken(0);
    const TScannerToken& xy = *s.GetToken(1);
    // TokenIs compares the whole token, so "SELEC" fails although it is a prefix of it.
    EXPECT_TRUE(s.TokenIs(sel, "SELECT"));
    EXPECT_FALSE(s.TokenIs(sel, "SELEC"));
    EXPECT_TRUE(s.TokenPrefixIs(sel, "sel", 3));
    EXPECT_FALSE(s.TokenPrefixIs(sel, "sel", 4)); // past the end of s: a mismatch, not a read beyond it
    EXPECT_TRUE(s.TokenPrefixIs(xy, "XYZ", 3));   // stops at the end of the text
}

// A NUL byte reads as the end of the text: the whole-text scanner stops there, the sequential one
// reports the end once and then carries on after it.
TEST(Scanner, EmbeddedNulEndsTheScan)
{
    const std::string text("a\0b", 3);
    TScanner whole;
    whole.SetText(text);
    EXPECT_EQ(LexAll(whole), (Tokens{{tkIdentifier, "a"}}));

    TSequentialScanner s;
    s.SetText(text);
    TScannerToken t;
    ASSERT_TRUE(s.NextToken(t));
    EXPECT_FALSE(s.NextToken(t));
    // After reporting the end once, NextToken resumes after the NUL and returns "b".
    ASSERT_TRUE(s.NextToken(t));
    EXPECT_EQ(s.TokenText(t), "b");
    EXPECT_FALSE(s.NextToken(t));
}
