/*
 * Connects computed fields and OLAP aggregates to the expression parser. TCalcEngine hooks its
 * parser's variable and function callbacks, so names are read from a field reader and two built-in
 * functions are answered. The rank and running-sum classes are accumulators: they are reset, fed
 * values in row order, and read after each value. ParseOLAPDef parses an expression with a bare
 * engine and, when the whole expression is one RANK, DRANK or RSUM call, fills a TOLAPDef with the
 * field, the sort and partition keys, and a factory for the matching accumulator.
 */
#include "holm/server/common/expression/orvCalcEngine.h"

namespace orv {

namespace {

// Each instantiation has the TAggregateClass signature, so a TOLAPDef can store a plain function
// pointer that makes a fresh accumulator.
template <class T> std::unique_ptr<TCustomAggregateFunction> NewAggregate() { return std::make_unique<T>(); }

// The texts of a set-literal argument; evaluated by an engine without variables or functions.
std::vector<std::string> KeyArgument(const TExprFunc& function, int32_t i)
{
    std::vector<std::string> keys;
    // A set literal evaluates to a set value, so [A, B] yields {"A", "B"}. Any other argument
    // raises, and the message quotes its trimmed source text.
    if (!SetItemTexts(function.Argument(i).Evaluate(), keys))
        throw EExprError("O argumento " + std::to_string(i + 1) + " de " + function.GetName() +
                         " deve ser um conjunto, como [CAMPO1, CAMPO2], mas é \"" +
                         Trim(function.Argument(i).RawText()) + "\"");
    return keys;
}

} // namespace

void CheckArgumentCount(const TExprFunc& function, int32_t count)
{
    // The message reports both the required count and the count actually given.
    if (function.ArgumentCount() != count)
        throw EExprError("A função " + function.GetName() + " exige " + std::to_string(count) +
                         " argumento(s), mas recebeu " + std::to_string(function.ArgumentCount()));
}

// --- TCalcEngine ----------------------------------------------------------------------------

void TCalcEngine::BindFields(FieldReader reader)
{
    // The hooks replace any earlier ones and capture this engine. They run only for names missing
    // from the parser's own variable list, so SetVariable values shadow fields.
    fields_ = std::move(reader);
    OnGetVariable = [this](TExprParser&, const std::string& name, Variant& value) { CalcGetVariable(name, value); };
    OnFunction = [this](TExprParser&, TExprFunc& function, Variant& value) { CalcInvokeFunction(function, value); };
}

void TCalcEngine::CalcGetVariable(const std::string& name, Variant& value)
{
    // "null" is checked first, so a field named null is never read. With no reader bound, every
    // other name raises.
    if (SameText(name, "null"))
        value = Variant::Null();
    else if (fields_)
        value = fields_(name);
    else
        throw EExprError("Could not evaluate variable " + name + ". It is not declared or avaliable.");
}

void TCalcEngine::CalcInvokeFunction(TExprFunc& function, Variant& value)
{
    const std::string name = function.GetName();
    // The argument is evaluated once. An empty or null result becomes integer 0, and any other
    // value passes through unchanged.
    if (SameText(name, "null_to_z")) {
        CheckArgumentCount(function, 1);
        value = function.Argument(0).Evaluate();
        if (VarIsEmptyOrNull(value))
            value = Variant(0);
    } else if (SameText(name, "if")) {
        CheckArgumentCount(function, 3);
        // Only the chosen branch is evaluated, so errors in the other branch never surface. Any
        // other function name leaves value as InvokeFunction built it.
        value = function.Argument(VarToBool(function.Argument(0).Evaluate()) ? 1 : 2).Evaluate();
    }
}

// --- Aggregates -----------------------------------------------------------------------------

void TRankAggregateFunction::Accumulate(const Variant& value)
{
    // Example: the values "a", "a", "b" give counts 1, 1, 2. A null sets the flag but adds
    // nothing, and its text still becomes the value the next row is compared against.
    lastWasNull_ = VarIsEmptyOrNull(value);
    std::string text = VarToStr(value);
    // The previous value starts empty, so a first value whose text is "" does not count.
    if (!lastWasNull_ && text != previous_)
        ++count_;
    previous_ = std::move(text);
}

// Restores the starting state, so the next sequence counts from 1 again.
void TRankAggregateFunction::Reset()
{
    count_ = 0;
    previous_.clear();
    lastWasNull_ = false;
}

// Only the most recent value decides whether the result is null. The count carries on past nulls.
Variant TRankAggregateFunction::Result() { return lastWasNull_ ? Variant::Null() : Variant(count_); }

void TRSumAggregateFunction::Accumulate(const Variant& value)
{
    // The sum goes through Variant addition and back to a float. Example: 1.5, null, 2 give 1.5,
    // 1.5, 3.5.
    if (!VarIsEmptyOrNull(value))
        sum_ = VarToFloat(VarAdd(Variant(sum_), value));
}

// --- ParseOLAPDef ---------------------------------------------------------------------------

bool ParseOLAPDef(std::string_view expression, TOLAPDef& def)
{
    // An empty expression is not an aggregate and is never parsed.
    if (expression.empty())
        return false;
    // No reader is bound, so a field name inside a key argument raises when KeyArgument evaluates
    // it.
    TCalcEngine engine;
    // Parse errors raise here, including text left over after a complete expression.
    engine.SetExpression(expression);
    const std::vector<TExprItem>& items = engine.Root()->Items();
    // Only a lone call counts. RANK(V, [A]) + 1 has two items, and not RANK(V, [A]) is negated, so
    // both are computed fields.
    if (items.size() != 1 || items[0].negate)
        return false;
    // A parenthesised call is a nested block rather than a function, so (RANK(V, [A])) is also
    // rejected.
    const auto* function = dynamic_cast<const TExprFunc*>(items[0].operand.get());
    if (!function)
        return false;
    const std::string name = function->GetName();
    const bool rank = SameText(name, "RANK"), denseRank = SameText(name, "DRANK");
    TOLAPDef result;
    if (rank || denseRank) {
        CheckArgumentCount(*function, 2);
        result.aggregateClass = NewAggregate<TRankAggregateFunction>;
        // The field is the argument's trimmed source text and is not evaluated. Example: RANK(
        // VALOR , [A]) gives "VALOR".
        result.fieldName = Trim(function->Argument(0).RawText());
        result.dense = denseRank;
        result.partitionKeys = KeyArgument(*function, 1);
        result.sortKeys = result.partitionKeys;
        // Example: RANK(V, [A, B]) gives partitions [A, B] and sort keys [A, B, "V desc"].
        // DRANK(V, [A, B]) sorts by [A, B, V].
        result.sortKeys.push_back(denseRank ? result.fieldName : result.fieldName + " desc");
    } else if (SameText(name, "RSUM")) {
        CheckArgumentCount(*function, 3);
        result.aggregateClass = NewAggregate<TRSumAggregateFunction>;
        result.fieldName = Trim(function->Argument(0).RawText());
        // Unlike RANK, the second argument gives sort keys and the third gives partitions.
        // Example: RSUM(V, [D], [C]) sorts by [D] within partitions [C].
        result.sortKeys = KeyArgument(*function, 1);
        result.partitionKeys = KeyArgument(*function, 2);
    } else {
        return false;
    }
    // def is written only on success. A false result or a raise leaves it untouched.
    def = std::move(result);
    return true;
}

} // namespace orv
