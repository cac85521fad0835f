// Computed and aggregate fields. A field's expression makes it either an aggregate (RANK, DRANK,
// RSUM over sorted and partitioned rows; the rows arrive with those values filled) or a computed
// field, evaluated per row by a TCalcEngine that reads the other fields of the same row.
#pragma once

#include "holm/server/common/expression/orvConstraints.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The expression evaluator of computed fields: null semantics on (a comparison with an empty or
// null side is false, any other operator gives null, "=" and "<>" compare texts).
class TCalcEngine : public TExprParser {
public:
    // Reads a field of the current row by name; a name that is not a field raises.
    using FieldReader = std::function<Variant(std::string_view name)>;

    TCalcEngine() { SetNullSemantics(true); }
    // Resolves "null" (any case) and field names through reader, and the functions null_to_z(x)
    // and if(c, a, b); any other function gives empty.
    void BindFields(FieldReader reader);

    void CalcGetVariable(const std::string& name, Variant& value);
    void CalcInvokeFunction(TExprFunc& function, Variant& value);

private:
    FieldReader fields_;
};

// Raises unless function has exactly count arguments.
void CheckArgumentCount(const TExprFunc& function, int32_t count);

class TCustomAggregateFunction {
public:
    virtual ~TCustomAggregateFunction() = default;
    virtual void Accumulate(const Variant& value) {}
    virtual void Reset() {}
    virtual Variant Result() { return Variant::Null(); }
};

// Counts distinct texts in row order (1, 1, 2 ... over sorted rows); a null value ranks null.
class TRankAggregateFunction : public TCustomAggregateFunction {
public:
    void Accumulate(const Variant& value) override;
    void Reset() override;
    Variant Result() override;

private:
    int32_t count_ = 0;
    std::string previous_;
    bool lastWasNull_ = false;
};

// Running float sum; nulls add nothing.
class TRSumAggregateFunction : public TCustomAggregateFunction {
public:
    void Accumulate(const Variant& value) override;
    void Reset() override { sum_ = 0; }
    Variant Result() override { return Variant(sum_); }

private:
    double sum_ = 0;
};

using TAggregateClass = std::unique_ptr<TCustomAggregateFunction> (*)();

struct TOLAPDef {
    std::string fieldName;
    std::vector<std::string> sortKeys;
    std::vector<std::string> partitionKeys;
    bool dense = false; // DRANK
    TAggregateClass aggregateClass = nullptr;
};

// True (def filled) when expression is RANK(field, [keys]), DRANK(field, [keys]) or
// RSUM(field, [sort keys], [partition keys]), in any letter case. Parse errors, wrong argument
// counts and key arguments that are not set literals raise EExprError.
bool ParseOLAPDef(std::string_view expression, TOLAPDef& def);

} // namespace orv
