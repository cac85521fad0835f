// Computed-field engine, aggregate definitions and the aggregate functions.
#include "holm/server/common/expression/orvCalcEngine.h"
#include "tests/holm/server/common/expression/ExprTestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace orv;
using orvtest::MessageCase;
using orvtest::RaisedMessage;

namespace {

using Row = std::map<std::string, Variant>;

// Evaluates text over one row; a name missing from the row is "not a field".
Variant Compute(const std::string& text, const Row& row)
{
    // Each call builds its own engine; a name absent from the row raises, so a case that mentions
    // such a name passes only if the engine never reads it.
    TCalcEngine e;
    e.BindFields([&row](std::string_view name) {
        // The engine passes a string_view, while the map is keyed by std::string.
        auto it = row.find(std::string(name));
        if (it == row.end())
            throw Exception("Não existe um campo chamado \"" + std::string(name) + "\"");
        return it->second;
    });
    e.SetExpression(text);
    return e.Evaluate();
}

// An empty field passes through null_to_z as 0 and fails VALOR > 100, so if picks 'B'; x = null
// holds for an empty x, and arithmetic with an empty operand, as 2.5 * 2 + empty, gives null.
TEST(CalcEngine, EvaluatesFieldsOfTheRowWithItsFunctions)
{
    struct Case {
        const char* text;
        Row row;
        Variant expected;
    };
    const Case cases[] = {
        {"null_to_z(DESCONTO) * 2", {{"DESCONTO", Variant()}}, Variant(0)},
        {"null_to_z(DESCONTO) * 2", {{"DESCONTO", Variant(4)}}, Variant(8)},
        {"NULL_TO_Z(d)", {{"d", Variant::Null()}}, Variant(0)},
        {"if(VALOR > 100, 'A', 'B')", {{"VALOR", Variant()}}, Variant("B")},
        {"if(VALOR > 100, 'A', 'B')", {{"VALOR", Variant(150)}}, Variant("A")},
        {"If(VALOR = 150, VALOR + 1, missing)", {{"VALOR", Variant(150)}}, Variant(151)}, // one branch only
        {"if(false, missing, 'b')", {}, Variant("b")},
        {"null", {}, Variant::Null()},
        {"Null + 1", {}, Variant::Null()},
        {"x = null", {{"x", Variant()}}, Variant(true)},
        {"anything(1, missing)", {}, Variant()}, // unknown functions give empty, arguments untouched
        {"VALOR * 2 + DESCONTO", {{"VALOR", Variant(2.5)}, {"DESCONTO", Variant()}}, Variant::Null()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compute(c.text, c.row), c.expected) << c.text;
}

TEST(CalcEngine, BadCallsRaiseInsteadOfReadingMissingArguments)
{
    // Argument counts are checked before any argument is read; the message gives the count
    // expected and the count received.
    const MessageCase cases[] = {
        {"if(1, 2)", "A função if exige 3 argumento(s), mas recebeu 2"},
        {"null_to_z()", "A função null_to_z exige 1 argumento(s), mas recebeu 0"},
        {"null_to_z(1, 2)", "A função null_to_z exige 1 argumento(s), mas recebeu 2"},
        {"missing + 1", "Não existe um campo chamado \"missing\""},
    };
    for (const MessageCase& c : cases)
        EXPECT_EQ(RaisedMessage([&] { Compute(c.text, {}); }), c.message);
    TCalcEngine unbound; // no fields bound: variables are not declared
    unbound.SetExpression("x");
    EXPECT_THROW(unbound.Evaluate(), EExprError);
}

// --- ParseOLAPDef ---------------------------------------------------------------------------

enum class Kind { None, Rank, RSum };

// aggregateClass is called to build an instance, and its dynamic type tells which aggregate
// ParseOLAPDef chose; any other type gives None.
Kind KindOf(const TOLAPDef& def)
{
    auto aggregate = def.aggregateClass();
    if (dynamic_cast<TRankAggregateFunction*>(aggregate.get()))
        return Kind::Rank;
    if (dynamic_cast<TRSumAggregateFunction*>(aggregate.get()))
        return Kind::RSum;
    return Kind::None;
}

// RANK sorts by the partition keys, then by the field descending; DRANK sorts the field ascending
// and sets dense; RSUM takes sort keys from its second set and the partition from its third. Names
// keep their case and lose surrounding spaces, and an empty set adds no key.
TEST(ParseOLAPDef, RecognisesRankAndRunningSums)
{
    using Keys = std::vector<std::string>;
    struct Case {
        const char* text;
        Kind kind;
        const char* field;
        Keys sort;
        Keys partition;
        bool dense;
    };
    const Case cases[] = {
        {"RANK(VALOR, [COD_BANCO])", Kind::Rank, "VALOR", {"COD_BANCO", "VALOR desc"}, {"COD_BANCO"}, false},
        {"DRANK(VALOR, [COD_BANCO, CEP_INI])",
         Kind::Rank,
         "VALOR",
         {"COD_BANCO", "CEP_INI", "VALOR"},
         {"COD_BANCO", "CEP_INI"},
         true},
        {"rank(valor , [x])", Kind::Rank, "valor", {"x", "valor desc"}, {"x"}, false},
        {"RANK(VALOR, [])", Kind::Rank, "VALOR", {"VALOR desc"}, {}, false},
        {"RSUM(V, [A], [B])", Kind::RSum, "V", {"A"}, {"B"}, false},
        {"rsum( V ,[A, C],[])", Kind::RSum, "V", {"A", "C"}, {}, false},
    };
    for (const Case& c : cases) {
        TOLAPDef def;
        ASSERT_TRUE(ParseOLAPDef(c.text, def)) << c.text;
        EXPECT_EQ(KindOf(def), c.kind) << c.text;
        EXPECT_EQ(def.fieldName, c.field) << c.text;
        EXPECT_EQ(def.sortKeys, c.sort) << c.text;
        EXPECT_EQ(def.partitionKeys, c.partition) << c.text;
        EXPECT_EQ(def.dense, c.dense) << c.text;
    }
}

// Only a text that is an aggregate call as a whole counts: such a call inside a sum, in
// parentheses or after not, another function, a field or a bare set returns false and leaves
// aggregateClass null.
TEST(ParseOLAPDef, OtherExpressionsAreNoAggregate)
{
    for (const char* text :
         {"", "VALOR + 1", "RANK(V, [A]) + 1", "(RANK(V, [A]))", "not RANK(V, [A])", "COUNT(V, [A])", "VALOR", "[A]"}) {
        TOLAPDef def;
        EXPECT_FALSE(ParseOLAPDef(text, def)) << text;
        EXPECT_EQ(def.aggregateClass, nullptr) << text;
    }
}

// A call naming an aggregate but malformed raises instead of returning false; a non-set argument
// is quoted by its source text, and arguments are evaluated with no variables or functions, so X
// and f raise the usual evaluation messages.
TEST(ParseOLAPDef, MalformedAggregatesRaise)
{
    const MessageCase cases[] = {
        {"RANK(VALOR)", "A função RANK exige 2 argumento(s), mas recebeu 1"},
        {"DRANK()", "A função DRANK exige 2 argumento(s), mas recebeu 0"},
        {"RSUM(V, [A])", "A função RSUM exige 3 argumento(s), mas recebeu 2"},
        {"RANK(VALOR, 5)", "O argumento 2 de RANK deve ser um conjunto, como [CAMPO1, CAMPO2], mas é \"5\""},
        {"RSUM(V, [A], 'B')", "O argumento 3 de RSUM deve ser um conjunto, como [CAMPO1, CAMPO2], mas é \"'B'\""},
        {"RANK(VALOR, X + [A])", "Could not evaluate variable X. It is not declared or avaliable."},
        {"RANK(VALOR, f([A]))", "Could not invoke function"},
        {"RANK(VALOR, [A]", "Esperado vírgula ou fim da função, mas encontrado \"\""},
    };
    for (const MessageCase& c : cases) {
        TOLAPDef def;
        EXPECT_EQ(RaisedMessage([&] { ParseOLAPDef(c.text, def); }), c.message);
    }
}

// --- Aggregate functions --------------------------------------------------------------------

std::vector<Variant> Feed(TCustomAggregateFunction& f, const std::vector<Variant>& values)
{
    // The result is taken after each value, so the vector holds the running result row by row.
    std::vector<Variant> results;
    for (const Variant& v : values) {
        f.Accumulate(v);
        results.push_back(f.Result());
    }
    return results;
}

TEST(Aggregates, RankCountsDistinctValuesInRowOrder)
{
    TRankAggregateFunction rank;
    rank.Reset();
    const Variant null = Variant::Null();
    // Equal neighbours keep their rank and a change adds one, so A, A, B give 1, 1, 2; a null
    // gives a null result, and 10 and 10.0 count as equal.
    EXPECT_EQ(Feed(rank, {Variant("A"), Variant("A"), Variant("B"), null}),
              (std::vector<Variant>{Variant(1), Variant(1), Variant(2), null}));
    rank.Reset();
    EXPECT_EQ(Feed(rank, {Variant(10), Variant(10.0), Variant(7), Variant()}),
              (std::vector<Variant>{Variant(1), Variant(1), Variant(2), null}));
    // A first value whose text is empty equals the empty previous value: it ranks 0.
    for (const Variant& blank : {Variant(""), Variant(u"")}) {
        rank.Reset();
        // Traced: the two blanks stay 0, "x" differs and gives 1, null gives null, and the final
        // empty text stays at 1 rather than rising to 2.
        EXPECT_EQ(Feed(rank, {blank, blank, Variant("x"), null, Variant("")}),
                  (std::vector<Variant>{Variant(0), Variant(0), Variant(1), null, Variant(1)}));
    }
}

TEST(Aggregates, RunningSumSkipsNulls)
{
    // These settings read the text "0,5" as one half; the scope restores the previous settings
    // when the test ends.
    FormatSettingsScope brazilian(FormatSettings::Brazilian());
    TRSumAggregateFunction sum;
    // Nulls and empties add nothing but still report the sum so far: 1, 1, 3.5, 3.5, then 3.5 +
    // 0.5 = 4.
    EXPECT_EQ(Feed(sum, {Variant(1), Variant::Null(), Variant(2.5), Variant(), Variant("0,5")}),
              (std::vector<Variant>{Variant(1.0), Variant(1.0), Variant(3.5), Variant(3.5), Variant(4.0)}));
    sum.Reset();
    // After Reset the sum reads 0.0, not null.
    EXPECT_EQ(sum.Result(), Variant(0.0));
    TCustomAggregateFunction none;
    none.Accumulate(Variant(1));
    // The base aggregate answers null even after taking a value.
    EXPECT_EQ(none.Result(), Variant::Null());
}

} // namespace
