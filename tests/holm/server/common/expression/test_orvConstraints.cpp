// The expression language: evaluation with and without null semantics, parse errors with their
// exact messages, resolution order of variables and functions, and hostile texts.
#include "holm/server/common/expression/orvConstraints.h"
#include "tests/holm/server/common/expression/ExprTestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace orv;
using orvtest::MessageCase;
using orvtest::RaisedMessage;

namespace {

// Inherits the map's constructors so a table cell can list its variables in braces.
struct Vars : std::map<std::string, Variant> {
    using std::map<std::string, Variant>::map;
};

class ExprTest : public ::testing::Test {
protected:
    // Every test runs under Brazilian settings: comma decimals and day/month/year dates.
    FormatSettingsScope brazilian_{FormatSettings::Brazilian()};

    // Each call uses a fresh parser; variables are set before the expression, and null semantics
    // are on unless a test turns them off.
    static Variant Eval(const std::string& text, const Vars& vars = {}, bool nullSemantics = true)
    {
        TExprParser p;
        p.SetNullSemantics(nullSemantics);
        for (const auto& [name, value] : vars)
            p.SetVariable(name, value);
        p.SetExpression(text);
        return p.Evaluate();
    }

    // Also checks that a failed parse leaves no tree behind.
    static std::string ParseError(const std::string& text)
    {
        TExprParser p;
        std::string message = RaisedMessage([&] { p.SetExpression(text); });
        EXPECT_EQ(p.Root(), nullptr) << text;
        return message;
    }
};

struct EvalCase {
    const char* text;
    Vars vars;
    Variant expected;
};

TEST_F(ExprTest, EvaluatesOperatorsWithPrecedenceAndLeftAssociation)
{
    const Variant t(true), f(false);
    const EvalCase cases[] = {
        {"1 + 2 * 3", {}, Variant(7)},
        {"10 - 2 * 3 + 1", {}, Variant(5)},
        {"20 - 2 * 3 - 4", {}, Variant(10)},
        {"2 * 3 - 4 * 5", {}, Variant(-14)},
        {"100 / 10 / 5", {}, Variant(2.0)},
        {"17 \\ 5 \\ 3", {}, Variant(2)},
        {"(10 - 2) * 3", {}, Variant(24)},
        {"10 - (2 + 3) - 1", {}, Variant(4)},
        {"1 + 2", {}, Variant(3)},
        {"7 \\ 2", {}, Variant(1)},
        {"5 / 2", {}, Variant(2.5)},
        {"5 / 0", {}, Variant::Null()},
        {"5 / 0.0", {}, Variant::Null()},
        {"-2147483648 \\ (-1)", {}, Variant(0)},
        {"2147483647 + 1", {}, Variant(int64_t(2147483648))},
        {"$10 + 0x10", {}, Variant(32)},
        {"2.5 * 2", {}, Variant(5.0)},
        {"3 and 5", {}, Variant(1)},
        {"3 or 4", {}, Variant(7)},
        {"true and false", {}, f},
        {"not t and f", {{"t", t}, {"f", f}}, f}, // not binds to its operand only
        {"not t or t", {{"t", t}}, t},
        {"not (t and f)", {{"t", t}, {"f", f}}, t},
        // Comparisons bind loosest: this is (a = (1 and b)) = 1, so users write parentheses.
        {"a = 1 and b = 1", {{"a", Variant(1)}, {"b", Variant(1)}}, f},
        {"(a = 1) and (b = 1)", {{"a", Variant(1)}, {"b", Variant(1)}}, t},
        {"1 < 2", {}, t},
        {"2 >= 2", {}, t},
        {"1 <= 0", {}, f},
        {"'b' > 'a'", {}, t},
        {"'10' > 9", {}, t},
        {"1 <> 2", {}, t},
        {"'A' = 'a'", {}, f},
        {"1 = 1.0", {}, t},
        {"true = -1", {}, t},
        {"1.5 = '1,5'", {}, t},
    };
    // Text comparisons keep case, so 'A' = 'a' is false; true equals -1, and 1.5 matches the text
    // '1,5' under the comma settings.
    for (const EvalCase& c : cases)
        EXPECT_EQ(Eval(c.text, c.vars), c.expected) << c.text;
}

TEST_F(ExprTest, JoinsTextsAndMovesDates)
{
    const Variant day = Variant::FromDate(EncodeDate(2024, 1, 31));
    // + joins when either side is text, writing 2.5 as "2,5"; adding 1 to a date moves it one day,
    // subtracting two dates gives the days between them as a float, and dates compare with
    // day/month/year texts.
    const EvalCase cases[] = {
        {"'ab' + 1", {}, Variant("ab1")},
        {"1 + 'ab'", {}, Variant("1ab")},
        {"'a' + \"b\"", {}, Variant("ab")},
        {"'x' + y", {{"y", Variant(2.5)}}, Variant("x2,5")},
        {"'' + 1", {}, Variant("1")},
        {"d + 1", {{"d", day}}, Variant::FromDate(EncodeDate(2024, 2, 1))},
        {"e - d", {{"d", day}, {"e", Variant::FromDate(EncodeDate(2024, 3, 1))}}, Variant(30.0)},
        {"d > '30/01/2024'", {{"d", day}}, Variant(true)},
        {"d = '31/01/2024'", {{"d", day}}, Variant(true)},
    };
    for (const EvalCase& c : cases)
        EXPECT_EQ(Eval(c.text, c.vars), c.expected) << c.text;
}

TEST_F(ExprTest, SetsHoldTextsAndMatchExactly)
{
    // Items are kept as their source texts and matched exactly: "a" misses A and "2,5" misses the
    // item written 2.5; repeats are harmless and an empty set matches nothing.
    const EvalCase cases[] = {
        {"x in [A, B]", {{"x", Variant("A")}}, Variant(true)},
        {"x in [A, B]", {{"x", Variant("a")}}, Variant(false)},
        {"x in []", {{"x", Variant("A")}}, Variant(false)},
        {"x in [A, A]", {{"x", Variant("A")}}, Variant(true)},
        {"x in [1, 'b c', 2.5]", {{"x", Variant(1)}}, Variant(true)},
        {"x in [1, 'b c', 2.5]", {{"x", Variant("b c")}}, Variant(true)},
        {"x in [1, 'b c', 2.5]", {{"x", Variant("2,5")}}, Variant(false)}, // items keep their source text
        {"not (x in [A])", {{"x", Variant("B")}}, Variant(true)},
    };
    for (const EvalCase& c : cases)
        EXPECT_EQ(Eval(c.text, c.vars), c.expected) << c.text << " x=" << VarDebugText(c.vars.at("x"));

    std::vector<std::string> texts;
    // SetItemTexts hands back the item texts in order and answers false for a value that is not a
    // set.
    ASSERT_TRUE(SetItemTexts(Eval("[b, 1, 'c d']"), texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"b", "1", "c d"}));
    EXPECT_FALSE(SetItemTexts(Variant(1), texts));
}

TEST_F(ExprTest, NullSemanticsMakeComparisonsFalseAndArithmeticNull)
{
    struct Case {
        const char* text;
        Variant withNullSemantics;
        Variant without;
    };
    // With null semantics an empty x makes ordering comparisons false and arithmetic null; without
    // them it reads as 0, so x < 1 becomes true.
    const Case cases[] = {
        {"x > 1", Variant(false), Variant(false)},
        {"x < 1", Variant(false), Variant(true)}, // empty reads as 0 without
        {"x + 1", Variant::Null(), Variant(1)},
        {"x * 0", Variant::Null(), Variant(0)},
        {"x = 1", Variant(false), Variant(false)}, // "=" compares texts either way
        {"x = ''", Variant(true), Variant(true)},
        {"x <> 1", Variant(true), Variant(true)},
        {"x in [A]", Variant(false), Variant(false)},
        {"x and true", Variant::Null(), Variant(0)}, // empty is the integer 0 without
        {"'a' + x", Variant::Null(), Variant("a")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.text, {{"x", Variant()}}, true), c.withNullSemantics) << c.text;
        EXPECT_EQ(Eval(c.text, {{"x", Variant()}}, false), c.without) << c.text;
    }
    // An explicit null behaves as empty does here.
    EXPECT_EQ(Eval("x > 1", {{"x", Variant::Null()}}), Variant(false));
    EXPECT_EQ(Eval("x - 1", {{"x", Variant::Null()}}), Variant::Null());
}

TEST_F(ExprTest, EvaluationErrorsRaiseInsteadOfTrapping)
{
    const MessageCase cases[] = {
        // message nullptr: any message
        {"7 \\ 0", "Division by zero"},
        {"-2147483648 * 2147483647 * 2147483647 * 2", nullptr},
        {"1 in 2", "O operador in exige um conjunto à direita"},
        {"y + 1", "Could not evaluate variable y. It is not declared or avaliable."},
        {"f(1)", "Could not invoke function"},
        {"'abc' > 1", nullptr},
        {"[A] + 1", nullptr},
    };
    // Each text parses; the error comes from Evaluate and is not turned into null, although null
    // semantics are on.
    for (const MessageCase& c : cases) {
        TExprParser p;
        p.SetNullSemantics(true);
        p.SetExpression(c.text);
        const std::string message = RaisedMessage([&] { p.Evaluate(); });
        EXPECT_NE(message, "(no error)") << c.text;
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.text;
        }
    }
    // 2147483647 cubed is about 9.9e27, past the 64-bit range, so it raises EIntOverflow instead
    // of wrapping.
    EXPECT_THROW(Eval("2147483647 * 2147483647 * 2147483647"), EIntOverflow);
    TExprParser empty;
    // A parser never given an expression raises on Evaluate.
    EXPECT_THROW(empty.Evaluate(), EExprError);
}

TEST_F(ExprTest, ParseErrorsNameWhatWasExpected)
{
    // The start of every message that reports a missing operand, followed by the quoted token
    // found.
    const std::string operand = "Esperado Identificador ou Início de Bloco de Expressão ou Valor mas encontrado ";
    struct Case {
        std::string text;
        std::string message;
    };
    // Minus works only inside a number literal, so "-x" fails; adjacent operator characters read
    // as one operator ("+*", "--", "=<"); a token that starts nothing ends the expression early,
    // as "#" does; an integer literal above 2147483647 is refused while parsing.
    const Case cases[] = {
        {"f(", operand + "\"(fim da expressão)\""},
        {"f(a,)", operand + "\")\""},
        {"f(,a)", operand + "\",\""},
        {"f(a b", "Esperado vírgula ou fim da função, mas encontrado \"b\""},
        {"f(a", "Esperado vírgula ou fim da função, mas encontrado \"\""},
        {"1 +* 2", "Operador de expressão inválido +*"},
        {"1 - - x", "Operador de expressão inválido --"},
        {"a =< b", "Operador de comparação inválido =<"},
        {"a == b", "Operador de comparação inválido =="},
        {"a not b", "Operador boleano inválido not"},
        {"[a b]", "Esperada \",\""},
        {"[a", "Esperada \",\""},
        {"[", "Esperada \",\""},
        {"", operand + "\"(fim da expressão)\""},
        {")", operand + "\")\""},
        {"()", operand + "\")\""},
        {"a +", operand + "\"(fim da expressão)\""},
        {"a + = b", operand + "\"=\""},
        {"a and or b", operand + "\"or\""},
        {"not", operand + "\"(fim da expressão)\""},
        {"-x", operand + "\"-\""},
        {"begin", operand + "\"begin\""},
        {"1 2", "Esperado Fim da Expressão mas encontrado \"2\""},
        {"a ; b", "Esperado Fim da Expressão mas encontrado \";\""},
        {"f(1) g", "Esperado Fim da Expressão mas encontrado \"g\""},
        {"(1 2)", "Esperado Fim de Bloco de Expressão mas encontrado \"2\""},
        {"(1", "Esperado Fim de Bloco de Expressão mas encontrado \"(fim da expressão)\""},
        {"2147483648", "'2147483648' is not a valid integer value"},
        {"1 # 2", "Esperado Fim da Expressão mas encontrado \"#\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

TEST_F(ExprTest, NestingIsCapped)
{
    // kMaxExprNesting - 1 levels evaluate and kMaxExprNesting levels fail; 10000 parentheses or
    // 10000 open calls fail with the same message instead of exhausting the stack.
    auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
    EXPECT_EQ(Eval(nested(kMaxExprNesting - 1)), Variant(1));
    const std::string tooDeep = "Expressão aninhada em mais de 64 níveis";
    EXPECT_EQ(ParseError(nested(kMaxExprNesting)), tooDeep);
    EXPECT_EQ(ParseError(nested(10000)), tooDeep);
    std::string calls;
    for (int i = 0; i < 10000; ++i)
        calls += "f(";
    EXPECT_EQ(ParseError(calls), tooDeep);

    // An engine whose variable reads evaluate the engine again stops instead of exhausting the stack.
    TExprParser p;
    p.SetExpression("x + 1");
    // Each variable read evaluates the same parser again; evaluation depth has its own cap and
    // message, apart from parse nesting.
    p.OnGetVariable = [](TExprParser& self, const std::string&, Variant& value) { value = self.Evaluate(); };
    EXPECT_EQ(RaisedMessage([&] { p.Evaluate(); }), "Avaliação aninhada em mais de 128 níveis");
    p.OnGetVariable = [](TExprParser&, const std::string&, Variant& value) { value = Variant(1); };
    EXPECT_EQ(p.Evaluate(), Variant(2)); // the count is back to zero
}

TEST_F(ExprTest, LongFlatExpressionsEvaluate)
{
    // 10000 terms of - 1 and 10000 of + 2 * 1 give -10000 + 20000 = 10000; a long flat chain is
    // not nesting and stays under the cap.
    std::string sum = "0";
    for (int i = 0; i < 20000; ++i)
        sum += i % 2 ? " + 2 * 1" : " - 1";
    EXPECT_EQ(Eval(sum), Variant(10000));
}

// --- Resolution ---------------------------------------------------------------------------

class Twice : public TExprFunctionModule {
public:
    // Answering false for other names lets resolution go on to later modules or the OnFunction
    // event.
    bool InvokeFunction(TExprParser&, TExprFunc& f, Variant& value) override
    {
        if (!SameText(f.GetName(), "twice"))
            return false;
        // The module evaluates argument 0 itself, so a nested twice(3) goes back through
        // resolution.
        value = VarMul(f.Argument(0).Evaluate(), Variant(2));
        return true;
    }
};

TEST_F(ExprTest, VariablesResolveFromTableThenEvent)
{
    TExprParser p;
    p.SetVariable("X", Variant(1));
    // Names ignore case, so this replaces the 1 and x reads 10.
    p.SetVariable("x", Variant(10)); // same name, replaced
    std::vector<std::string> asked;
    p.OnGetVariable = [&](TExprParser&, const std::string& name, Variant& value) {
        asked.push_back(name);
        value = Variant(100);
    };
    // T.Campo_1:a is one identifier missing from the table, so only it reaches OnGetVariable: 10 +
    // 100 = 110.
    p.SetExpression("x + T.Campo_1:a");
    EXPECT_EQ(p.Evaluate(), Variant(110));
    EXPECT_EQ(asked, std::vector<std::string>{"T.Campo_1:a"});
}

TEST_F(ExprTest, FunctionModulesComeBeforeTheEvent)
{
    struct Registered : Twice {
        // Registration follows the object's lifetime, so a failed assertion cannot leave the
        // module registered for later tests.
        Registered() { TExprFunctionModuleManager::Instance().Register(this); }
        ~Registered() { TExprFunctionModuleManager::Instance().Unregister(this); }
    } twice;
    TExprParser p;
    p.OnFunction = [](TExprParser&, TExprFunc& f, Variant& value) { value = Variant("event " + f.GetName()); };
    p.SetExpression("twice(twice(3)) + 1");
    // twice(twice(3)) + 1 = 12 + 1 = 13 through the module, before the event is asked.
    EXPECT_EQ(p.Evaluate(), Variant(13)); // a module may call functions again
    p.SetExpression("Other(1)");
    EXPECT_EQ(p.Evaluate(), Variant("event Other"));
    TExprFunctionModuleManager::Instance().Unregister(&twice);
    p.SetExpression("twice(3)");
    // Once unregistered, the same name falls through to the event.
    EXPECT_EQ(p.Evaluate(), Variant("event twice"));
}

// --- Tree -----------------------------------------------------------------------------------

TEST_F(ExprTest, NodesKeepTheirSourceTextAndComments)
{
    TExprParser p;
    p.SetExpression("f( a , 'b' ) {note} + x // end\n");
    // The root keeps a flat list: each item holds an operand with the operator after it and that
    // operator's precedence, 1 for +.
    const auto& items = p.Root()->Items();
    ASSERT_EQ(items.size(), 2u);
    auto* f = dynamic_cast<TExprFunc*>(items[0].operand.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetName(), "f");
    // GetText is what lies between the parentheses; RawText runs from the name through the
    // trailing spaces and the comment after it, and comments in braces or after // stay with the
    // node they follow.
    EXPECT_EQ(f->GetText(), " a , 'b' ");
    EXPECT_EQ(f->RawText(), "f( a , 'b' ) {note} ");
    EXPECT_EQ(f->Comments(), std::vector<std::string>{"note"});
    ASSERT_EQ(f->ArgumentCount(), 2);
    EXPECT_EQ(f->Argument(0).RawText(), "a ");
    EXPECT_EQ(f->Argument(1).RawText(), "'b' ");
    EXPECT_EQ(items[0].operatorText, "+");
    EXPECT_EQ(items[0].precedence, 1);
    EXPECT_EQ(items[1].operand->GetName(), "x");
    EXPECT_EQ(items[1].operand->Comments(), std::vector<std::string>{"// end\n"});

    p.SetExpression("g()");
    // An empty call has zero arguments.
    EXPECT_EQ(dynamic_cast<TExprFunc&>(*p.Root()->Items()[0].operand).ArgumentCount(), 0);
}

TEST_F(ExprTest, AFailedParseLeavesNoTree)
{
    TExprParser p;
    p.SetExpression("1");
    // The failed parse drops the earlier tree, so Evaluate raises instead of answering 1; a later
    // good parse works again.
    EXPECT_THROW(p.SetExpression("1 +"), EExprError);
    EXPECT_EQ(p.Root(), nullptr);
    EXPECT_THROW(p.Evaluate(), EExprError);
    p.SetExpression("2");
    EXPECT_EQ(p.Evaluate(), Variant(2));
}

TEST_F(ExprTest, ConvertsLiterals)
{
    struct Case {
        const char* text;
        LiteralKind kind;
        Variant expected;
    };
    // TRUE and -1 both convert to true, the Null kind yields null whatever the text, and dates are
    // read day/month/year.
    const Case cases[] = {
        {"abc", LiteralKind::Text, Variant("abc")},
        {"1.5", LiteralKind::Float, Variant(1.5)},
        {"-12", LiteralKind::Integer, Variant(-12)},
        {"$FF", LiteralKind::Integer, Variant(255)},
        {"TRUE", LiteralKind::Boolean, Variant(true)},
        {"-1", LiteralKind::Boolean, Variant(true)},
        {"0", LiteralKind::Boolean, Variant(false)},
        {"31/01/2024", LiteralKind::DateTime, Variant::FromDate(EncodeDate(2024, 1, 31))},
        {"x", LiteralKind::Null, Variant::Null()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertLiteral(c.text, c.kind), c.expected) << c.text;
    {
        // This inner scope makes "." the decimal separator; the Brazilian settings return at the
        // closing brace.
        FormatSettingsScope point('.', ',');
        EXPECT_EQ(ConvertLiteral("1.5", LiteralKind::Float), Variant(1.5));
    }
    // A text that is not a number raises EConvertError.
    EXPECT_THROW(ConvertLiteral("1,x", LiteralKind::Float), EConvertError);
    // A kind outside the enumeration raises the conversion message naming the text.
    EXPECT_EQ(RaisedMessage([] { ConvertLiteral("x", static_cast<LiteralKind>(42)); }),
              "Não é possível converter x para o tipo especificado");
}

} // namespace
