// Arbitrary text through SetExpression, Evaluate and ParseOLAPDef: only the framework's own
// exceptions may come out; anything else (or a crash, hang or sanitizer report) is a finding.
#include "holm/server/common/expression/orvCalcEngine.h"

#include <cstdint>
#include <string_view>

using namespace orv;

namespace {

// A row of a few typed fields, including null and a text that reads as a number.
Variant Field(std::string_view name)
{
    static const Variant values[] = {
        Variant(),     Variant::Null(),  Variant(7),    Variant(-2147483647 - 1),   Variant(2.5),
        Variant("10"), Variant("texto"), Variant(true), Variant::FromDate(45322.5), Variant(int64_t(1) << 62)};
    if (name.size() != 1 || name[0] < 'A' || name[0] > 'J')
        throw Exception("Não existe um campo chamado \"" + std::string(name) + "\"");
    return values[name[0] - 'A'];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TCalcEngine engine;
    engine.BindFields(Field);
    try {
        engine.SetExpression(text);
        engine.Evaluate();
        engine.Evaluate(); // a tree evaluates again from scratch
    } catch (const Exception&) {
    }
    try {
        TOLAPDef def;
        ParseOLAPDef(text, def);
    } catch (const Exception&) {
    }
    return 0;
}
