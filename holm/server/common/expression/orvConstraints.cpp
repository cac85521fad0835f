/*
 * Parses and evaluates the expression language. A lookahead token source over a scanner feeds a
 * recursive-descent builder, which turns the text into blocks of items; each item is an operand
 * (block, function call, variable or constant) plus the operator that follows it. Evaluation walks
 * those items by precedence climbing and applies each operator through TExprParser::Apply.
 * Variables come from the parser's own list and then OnGetVariable; functions come from registered
 * modules and then OnFunction. Set values back set literals and the "in" operator. Parse depth is
 * bounded per parser and evaluation depth per thread, and SetExpression must succeed before
 * Evaluate.
 */
#include "holm/server/common/expression/orvConstraints.h"

#include <algorithm>

namespace orv {

namespace {

// Indexed by operator code. In EvaluateFrom a lower value binds tighter.
constexpr uint8_t kPrecedence[] = {255, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 0, 0, 0, 0, 1, 2};

// Names of the token classes in messages, in the order Expect lists them.
struct ClassName {
    uint8_t cls;
    const char* name;
};
// Expect names the allowed classes in this table's order, whatever order the caller passes them
// in. A class missing here adds no name.
constexpr ClassName kClassNames[] = {
    {tcIdentifier, "Identificador"},
    {tcBlockStart, "Início de Bloco de Expressão"},
    {tcBlockEnd, "Fim de Bloco de Expressão"},
    {tcValue, "Valor"},
    {tcBoolean, "Operador Boleano"},
    {tcComparison, "Operador de Comparação"},
    {tcArithmetic, "Operador de Expressão"},
    {tcEnd, "Fim da Expressão"},
    {tcLineEnd, "Fim de linha"},
    {tcBegin, "Início de bloco"},
    {tcEndWord, "Fim de bloco"},
};

// Shown in messages instead of the end token's empty text.
const char kEndOfExpression[] = "(fim da expressão)";

// What may begin an operand ("not" is taken before).
constexpr std::initializer_list<uint8_t> kOperandClasses = {tcIdentifier, tcBlockStart, tcValue};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Blocks being evaluated on this thread, across parsers.
thread_local int32_t evalNesting = 0;

// The counter is thread_local, so nested evaluations through different parsers on one thread, such
// as a function handler running another engine, share one limit. The destructor also runs during
// unwinding, which keeps the count balanced.
class EvalNestingGuard {
public:
    EvalNestingGuard()
    {
        // The check comes before the increment. A constructor that throws gets no destructor, so
        // the counter is left unchanged.
        if (evalNesting >= kMaxEvalNesting)
            throw EExprError("Avaliação aninhada em mais de " + std::to_string(kMaxEvalNesting) + " níveis");
        ++evalNesting;
    }
    ~EvalNestingGuard() { --evalNesting; }
    EvalNestingGuard(const EvalNestingGuard&) = delete;
    EvalNestingGuard& operator=(const EvalNestingGuard&) = delete;
};

// The set a value holds, as a counted reference.
class SetRef {
public:
    explicit SetRef(const Variant& v)
    {
        // A non-interface or null interface value leaves the reference empty. The reference that
        // QueryInterface hands back is released by the destructor.
        if (v.Type() != VarType::Interface || !v.InterfaceValue())
            return;
        void* p = nullptr;
        if (v.InterfaceValue()->QueryInterface(ISet::Guid, &p) == kS_OK)
            set_ = static_cast<ISet*>(p);
    }
    ~SetRef()
    {
        if (set_)
            set_->Release();
    }
    // Copying is disabled so that each reference is released exactly once.
    SetRef(const SetRef&) = delete;
    SetRef& operator=(const SetRef&) = delete;
    ISet* operator->() const { return set_; }
    explicit operator bool() const { return set_ != nullptr; }

private:
    ISet* set_ = nullptr;
};

// This relies on the comparison codes running from opEqual to opIn with no other code between
// them.
bool IsComparison(uint8_t code) { return code >= opEqual && code <= opIn; }

} // namespace

// Codes past the end of the table get 255, the loosest value, which every level in EvaluateFrom
// accepts.
uint8_t OperatorPrecedence(uint8_t code) { return code < sizeof(kPrecedence) ? kPrecedence[code] : 255; }

// --- Sets -----------------------------------------------------------------------------------

bool TSetImpl::Contains(std::string_view text)
{
    // The lookup is built from the items' texts on the first query. Duplicate texts are ignored,
    // so the index of the first one is kept.
    if (!lookup_) {
        lookup_ = std::make_unique<THashList<int32_t>>(Count(), false);
        lookup_->SetIgnoreDuplicates(true);
        for (size_t i = 0; i < items_.size(); ++i)
            lookup_->Add(VarToStr(items_[i]), static_cast<int32_t>(i));
    }
    // Items are matched by text, so the number 1 and the text "1" count as the same member.
    return lookup_->Find(text) != nullptr;
}

Variant TSetImpl::GetItem(int32_t index)
{
    // An out-of-range index raises instead of reading past the items.
    if (index < 0 || index >= Count())
        throw EExprError("Índice de conjunto fora dos limites: " + std::to_string(index));
    return items_[static_cast<size_t>(index)];
}

Variant MakeSetValue(const std::vector<std::string>& items)
{
    // Every item becomes a text Variant, so [1, 2] holds "1" and "2".
    std::vector<Variant> values(items.begin(), items.end());
    return Variant::FromInterface(new TSetImpl(std::move(values)));
}

bool SetItemTexts(const Variant& value, std::vector<std::string>& texts)
{
    SetRef set(value);
    // On false, texts keeps its previous contents. It is cleared only when value holds a set.
    if (!set)
        return false;
    texts.clear();
    for (int32_t i = 0, n = set->Count(); i < n; ++i)
        texts.push_back(VarToStr(set->GetItem(i)));
    return true;
}

// --- Literals -------------------------------------------------------------------------------

Variant ConvertLiteral(std::string_view text, LiteralKind kind)
{
    switch (kind) {
    case LiteralKind::Text: return Variant(text);
    case LiteralKind::Float: {
        std::string s(text);
        // The point is swapped for the default decimal separator before StrToFloat, so "1.5"
        // parses whatever separator is set.
        std::replace(s.begin(), s.end(), '.', DefaultFormatSettings().DecimalSeparator);
        return Variant(StrToFloat(s));
    }
    case LiteralKind::Integer: return Variant(StrToInt(text));
    // "true" in any case, or "-1", gives true. Every other text, including "false", gives false.
    case LiteralKind::Boolean: return Variant(SameText(text, "true") || text == "-1");
    case LiteralKind::DateTime: return Variant::FromDate(StrToDateTime(text));
    case LiteralKind::Null: return Variant::Null();
    }
    // Reached only for a kind value outside the enum.
    throw EConvertError("Não é possível converter " + std::string(text) + " para o tipo especificado");
}

// --- Nodes ----------------------------------------------------------------------------------

void TExprNode::Build()
{
    // Parse consumes tokens, and the span from begin to end becomes rawText_. That span can
    // include the spacing before the next token, which is why callers trim it.
    const int32_t begin = parser_.NextPosition();
    Parse();
    const int32_t end = parser_.NextPosition(); // following comments are read by now
    // Inner nodes finish first and take their own comments; this node takes the ones still
    // waiting.
    comments_ = parser_.TakeComments();
    rawText_ = parser_.Expression().substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

void TExprBlock::Parse()
{
    // The guard bounds how deeply blocks nest while parsing, which limits recursion on input like
    // many "(".
    TExprParser::NestingGuard guard(parser_);
    do {
        items_.emplace_back();
        // Items are added until one has no operator. A block therefore always has at least one
        // item, and its last item's code is opNone, the condition EvaluateFrom stops on.
        ParseItem(items_.back());
    } while (items_.back().code != opNone);
}

void TExprBlock::ParseItem(TExprItem& item)
{
    // Only one "not" is taken. In "not not a" the second "not" reaches the default case and
    // raises.
    if (parser_.TokenClass() == tcBoolean && SameText(parser_.Peek().text, "not")) {
        parser_.SkipToken();
        item.negate = true;
    }
    switch (parser_.TokenClass()) {
    case tcIdentifier:
        // One token of lookahead separates a call f( ... ) from a variable f.
        if (parser_.TokenClass(1) == tcBlockStart)
            item.operand = Make<TExprFunc>(parser_, this);
        else
            item.operand = Make<TExprVar>(parser_, this);
        break;
    // The value class also covers true, false and "[", so booleans and set literals become
    // constants.
    case tcValue: item.operand = Make<TExprConst>(parser_, this); break;
    case tcBlockStart:
        // A parenthesised group becomes a nested block, and its closing ")" is required.
        parser_.SkipToken();
        item.operand = Make<TExprBlock>(parser_, this);
        parser_.Expect({tcBlockEnd});
        parser_.SkipToken();
        break;
    default:
        // An operator with nothing before it, or an empty block.
        parser_.Expect(kOperandClasses);
    }
    // A token of any other class, such as ")", "," or the end, leaves the item without an operator
    // and ends the block.
    ParseOperator(item);
}

void TExprBlock::ParseOperator(TExprItem& item)
{
    const uint8_t cls = parser_.TokenClass();
    std::string text;
    if (cls == tcArithmetic || cls == tcComparison) {
        // Adjacent symbols of one class are joined, so ">" "=" becomes ">=" and "<" ">" becomes
        // "<>". In a * -1 the text becomes "*-", which matches nothing and raises.
        while (parser_.TokenClass() == cls)
            text += parser_.TakeText();
        static constexpr struct {
            const char* text;
            uint8_t code;
        } kOperators[] = {{"+", opAdd},           {"-", opSubtract},   {"/", opDivide},    {"\\", opModulo},
                          {"*", opMultiply},      {"=", opEqual},      {"<", opLess},      {">", opGreater},
                          {">=", opGreaterEqual}, {"<=", opLessEqual}, {"<>", opNotEqual}, {"in", opIn}};
        for (const auto& op : kOperators)
            if (SameText(text, op.text) && (cls == tcComparison) == (op.code <= opIn))
                item.code = op.code;
        if (item.code == opNone)
            throw EExprError(
                (cls == tcArithmetic ? "Operador de expressão inválido " : "Operador de comparação inválido ") + text);
    } else if (cls == tcBoolean) {
        // A boolean operator is one word. A "not" in operator position raises as invalid.
        text = parser_.TakeText();
        if (SameText(text, "and"))
            item.code = opAnd;
        else if (SameText(text, "or"))
            item.code = opOr;
        else
            throw EExprError("Operador boleano inválido " + text);
    }
    item.operatorText = text;
    // Precedence is looked up once at parse time, and the last item gets the precedence of opNone.
    item.precedence = OperatorPrecedence(item.code);
}

Variant TExprBlock::EvaluateOperand(const TExprItem& item)
{
    Variant v = item.operand->Evaluate();
    // Negation binds to the operand alone, so "not a and b" is (not a) and b.
    return item.negate ? VarNot(v) : v;
}

Variant TExprBlock::Evaluate()
{
    EvalNestingGuard guard;
    size_t i = 0;
    // With level 255 every operator qualifies, so the whole block is consumed.
    return EvaluateFrom(i, 255);
}

// Precedence climbing: continues while the operator at items_[i] has a precedence not above
// level; a tighter operand run is evaluated first and stops before operators of its starter's
// precedence, so equal precedences associate to the left.
Variant TExprBlock::EvaluateFrom(size_t& i, int level)
{
    Variant value = EvaluateOperand(items_[i]);
    while (items_[i].code != opNone) {
        const TExprItem& p = items_[i];
        if (p.precedence > level)
            break;
        ++i;
        // The next item's precedence is that of its own trailing operator. Example: in a + b * c,
        // if * has the lower value, b * c is evaluated first and then added to a. In a - b - c the
        // values are equal, giving (a - b) - c.
        if (items_[i].precedence < p.precedence)
            value = parser_.Apply(p.code, value, EvaluateFrom(i, p.precedence - 1));
        else
            value = parser_.Apply(p.code, value, EvaluateOperand(items_[i]));
    }
    return value;
}

void TExprFunc::Parse()
{
    if (parser_.TokenClass() != tcIdentifier)
        throw EExprError("Esperado nome da função, mas encontrado " + Quoted(parser_.Peek().text));
    // The name is kept trimmed, and it is what GetName reports to handlers.
    name_ = Trim(parser_.TakeText());
    if (parser_.TokenClass() != tcBlockStart)
        throw EExprError("Esperado inicio dos parâmetros da função, mas encontrado " + Quoted(parser_.Peek().text));
    // The argument text starts just after "(" and runs up to ")". Example: f(a, b) gives "a, b",
    // and f() gives "" with no arguments.
    const int32_t begin = parser_.NextPosition() + 1;
    parser_.SkipToken();
    if (parser_.TokenClass() != tcBlockEnd) {
        for (;;) {
            // Each argument is a full block. A trailing comma, as in f(a,), leaves an empty block
            // that raises in ParseItem.
            arguments_.push_back(Make<TExprBlock>(parser_, this));
            if (parser_.TokenClass() != tcComma)
                break;
            parser_.SkipToken();
        }
        if (parser_.TokenClass() != tcBlockEnd)
            throw EExprError("Esperado vírgula ou fim da função, mas encontrado " + Quoted(parser_.Peek().text));
    }
    argumentText_ =
        parser_.Expression().substr(static_cast<size_t>(begin), static_cast<size_t>(parser_.NextPosition() - begin));
    parser_.Expect({tcBlockEnd});
    parser_.SkipToken();
}

// Resolved at every evaluation, with registered modules asked before OnFunction.
Variant TExprFunc::Evaluate() { return parser_.InvokeFunction(*this); }

void TExprVar::Parse() { name_ = Trim(parser_.TakeText()); }

// Looked up at every evaluation, so the value follows the current row or variable.
Variant TExprVar::Evaluate() { return parser_.GetVariable(name_); }

void TExprConst::Parse()
{
    const TExprParser::Token& t = parser_.Peek();
    switch (t.kind) {
    case tkHexNumber:
    case tkIntegerNumber: value_ = ConvertLiteral(t.text, LiteralKind::Integer); break;
    // Only true and false reach here, because other identifiers are not classed as values.
    case tkIdentifier: value_ = ConvertLiteral(t.text, LiteralKind::Boolean); break;
    case tkFloatNumber: value_ = ConvertLiteral(t.text, LiteralKind::Float); break;
    case tkStringLiteral: value_ = ConvertLiteral(t.text, LiteralKind::Text); break;
    case tkSymbol:
        if (t.text == "[") {
            // ParseSet consumes through "]" itself, so this returns before the final SkipToken.
            ParseSet();
            return;
        }
        [[fallthrough]];
    default: throw EExprError("Esperado Valor");
    }
    parser_.SkipToken();
}

// "[a, b, ...]": each item is the next token's text; "[]" is the empty set.
void TExprConst::ParseSet()
{
    parser_.SkipToken();
    std::vector<std::string> items;
    if (parser_.Peek().kind == tkSymbol && parser_.Peek().text == "]") {
        parser_.SkipToken();
    } else {
        for (;;) {
            // Each item is one token's text taken unevaluated. [X + 1] therefore raises at "+",
            // which is neither "," nor "]".
            items.push_back(parser_.TakeText());
            const TExprParser::Token& t = parser_.Peek();
            if (t.kind == tkSymbol && (t.text == "]" || t.text == ",")) {
                const bool last = t.text == "]";
                parser_.SkipToken();
                if (last)
                    break;
            } else {
                throw EExprError("Esperada \",\"");
            }
        }
    }
    value_ = MakeSetValue(items);
}

// --- Function modules -----------------------------------------------------------------------

TExprFunctionModuleManager& TExprFunctionModuleManager::Instance()
{
    // A function-local static, constructed once and shared by every parser.
    static TExprFunctionModuleManager manager;
    return manager;
}

void TExprFunctionModuleManager::Register(TExprFunctionModule* module)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    modules_.push_back(module);
    // count_ tracks modules_.size() so that Invoke can return without locking when nothing is
    // registered.
    count_ = modules_.size();
}

void TExprFunctionModuleManager::Unregister(TExprFunctionModule* module)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    modules_.erase(std::remove(modules_.begin(), modules_.end(), module), modules_.end());
    count_ = modules_.size();
}

bool TExprFunctionModuleManager::Invoke(TExprParser& parser, TExprFunc& function, Variant& value)
{
    if (count_ == 0)
        return false;
    // The mutex is recursive, so a module that evaluates an expression and re-enters Invoke on the
    // same thread does not block itself.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    for (TExprFunctionModule* module : modules_)
        if (module->InvokeFunction(parser, function, value))
            return true;
    return false;
}

// --- Parser ---------------------------------------------------------------------------------

TExprParser::TExprParser() = default;

TExprParser::~TExprParser() = default;

TExprParser::NestingGuard::NestingGuard(TExprParser& parser) : parser_(parser)
{
    // This limit is per parser, unlike the thread-wide evaluation limit. The check comes before
    // the increment, so a throw leaves the counter unchanged.
    if (parser_.nesting_ >= kMaxExprNesting)
        throw EExprError("Expressão aninhada em mais de " + std::to_string(kMaxExprNesting) + " níveis");
    ++parser_.nesting_;
}

void TExprParser::SetExpression(std::string_view text)
{
    // The old tree is dropped first, so after a failed parse Evaluate raises "no expression"
    // rather than running the previous text.
    root_.reset();
    text_ = text;
    scanner_.SetSymbolChars("()=><,;-+\\/*[]");
    scanner_.SetIdentifierChars("_.:");
    scanner_.SetText(text_);
    // Lookahead, comments and nesting are reset so that nothing from the previous text is reused.
    aheadCount_ = 0;
    scannerDone_ = false;
    comments_.clear();
    nesting_ = 0;
    // The root stops at the first token that follows an operand but is not an operator. In "a b"
    // it stops before b, and the Expect below raises.
    std::unique_ptr<TRootBlock> root = TExprNode::Make<TRootBlock>(*this, nullptr);
    // Whatever follows a complete expression is an error, not silently dropped.
    Expect({tcEnd});
    root_ = std::move(root);
}

Variant TExprParser::Evaluate()
{
    if (!root_)
        throw EExprError("Nenhuma expressão definida");
    return root_->Evaluate();
}

THashList<Variant>& TExprParser::Variables()
{
    if (!variables_)
        variables_ = std::make_unique<THashList<Variant>>(1000, true);
    return *variables_;
}

void TExprParser::SetVariable(std::string_view name, const Variant& value)
{
    // An existing name is overwritten in place; otherwise the name is added.
    if (Variant* v = Variables().Find(name))
        *v = value;
    else
        Variables().Add(name, value);
}

Variant TExprParser::GetVariable(const std::string& name)
{
    // The parser's own variables shadow OnGetVariable, and an empty list skips the lookup.
    if (variables_ && variables_->Count() > 0)
        if (const Variant* v = variables_->Find(name))
            return *v;
    if (OnGetVariable) {
        Variant value;
        OnGetVariable(*this, name, value);
        return value;
    }
    throw EExprError("Could not evaluate variable " + name + ". It is not declared or avaliable.");
}

Variant TExprParser::InvokeFunction(TExprFunc& function)
{
    Variant value;
    // Registered modules come first; OnFunction handles only the names that no module claims.
    if (TExprFunctionModuleManager::Instance().Invoke(*this, function, value))
        return value;
    if (!OnFunction)
        throw EExprError("Could not invoke function");
    // If the handler does not set value, the result stays default-constructed.
    OnFunction(*this, function, value);
    return value;
}

Variant TExprParser::Apply(uint8_t code, const Variant& left, const Variant& right) const
{
    // With null semantics on, every operator except = and <> that has an empty or null side
    // short-circuits. Comparisons give false and the rest give null, so null + 1 is null and null
    // < 5 is false.
    if (nullSemantics_ && code != opEqual && code != opNotEqual && (VarIsEmptyOrNull(left) || VarIsEmptyOrNull(right)))
        return IsComparison(code) ? Variant(false) : Variant::Null();
    switch (code) {
    // = and <> compare texts, so 1 = "1" is true.
    case opEqual: return Variant(VarToStr(left) == VarToStr(right));
    case opNotEqual: return Variant(VarToStr(left) != VarToStr(right));
    case opLess: return Variant(VarCompare(left, right) < 0);
    case opGreater: return Variant(VarCompare(left, right) > 0);
    case opGreaterEqual: return Variant(VarCompare(left, right) >= 0);
    case opLessEqual: return Variant(VarCompare(left, right) <= 0);
    case opIn: {
        // The left side is converted to text before the lookup, so 1 in [1] is true.
        SetRef set(right);
        if (!set)
            throw EExprError("O operador in exige um conjunto à direita");
        return Variant(set->Contains(VarToStr(left)));
    }
    case opAdd:
        // If either side is a string, + concatenates instead of adding.
        if (left.Type() == VarType::String || right.Type() == VarType::String)
            return VarConcat(left, right);
        return VarAdd(left, right);
    case opSubtract: return VarSub(left, right);
    case opMultiply: return VarMul(left, right);
    case opDivide:
        // Division by zero gives null instead of raising. Example: 5 / 0 gives null.
        if (!right.IsNull() && VarToFloat(right) == 0)
            return Variant::Null();
        return VarDiv(left, right);
    case opModulo: return VarMod(left, right);
    case opAnd: return VarAnd(left, right);
    case opOr: return VarOr(left, right);
    case opNot: return VarNot(left);
    // Any other code, including opNone, gives an empty Variant.
    default: return Variant();
    }
}

// --- Token source ---------------------------------------------------------------------------

void TExprParser::Fill(size_t ahead)
{
    // Fills the buffer up to index ahead. Comments are collected but never take a slot, so they do
    // not count as tokens.
    while (aheadCount_ <= ahead) {
        Token& t = ahead_[aheadCount_];
        TScannerToken token;
        if (!scannerDone_ && scanner_.NextToken(token)) {
            if (token.kind == tkBlockComment || token.kind == tkLineComment) {
                comments_.push_back(scanner_.TokenText(token));
                continue;
            }
            t.kind = token.kind;
            t.text = scanner_.TokenText(token);
            t.position = token.kind == tkStringLiteral ? token.start - 1 : token.start;
        } else {
            // Once the scanner is exhausted, every further slot becomes an end token positioned at
            // the text's length, so peeking past the end is allowed.
            scannerDone_ = true;
            t.kind = tkEndOfText;
            t.text.clear();
            t.position = static_cast<int32_t>(text_.size());
        }
        ++aheadCount_;
    }
}

const TExprParser::Token& TExprParser::Peek(size_t ahead)
{
    Fill(ahead);
    return ahead_[ahead];
}

uint8_t TExprParser::TokenClass(size_t ahead)
{
    const Token& t = Peek(ahead);
    switch (t.kind) {
    case tkEndOfText: return tcEnd;
    case tkHexNumber:
    case tkIntegerNumber:
    case tkFloatNumber:
    case tkStringLiteral: return tcValue;
    case tkIdentifier: {
        const std::string word = LowerCase(t.text);
        if (word == "not" || word == "or" || word == "and")
            return tcBoolean;
        if (word == "true" || word == "false")
            return tcValue;
        if (word == "in")
            return tcComparison;
        if (word == "begin")
            return tcBegin;
        if (word == "end")
            return tcEndWord;
        return tcIdentifier;
    }
    case tkSymbol:
        // A symbol is classed by its first character. "]" and any unlisted symbol fall to tcOther.
        switch (t.text[0]) {
        case '(': return tcBlockStart;
        case ')': return tcBlockEnd;
        case '[': return tcValue;
        case '=':
        case '<':
        case '>': return tcComparison;
        case ';': return tcLineEnd;
        case ',': return tcComma;
        case '+':
        case '-':
        case '/':
        case '\\':
        case '*': return tcArithmetic;
        default: return tcOther;
        }
    default: return tcOther;
    }
}

std::string TExprParser::TakeText()
{
    Fill(0);
    std::string text = std::move(ahead_[0].text);
    // The end token is never consumed, so taking at the end returns "" and leaves the end in
    // place.
    if (ahead_[0].kind != tkEndOfText) {
        // The second token moves to the front. The old front slot now sits past the count and is
        // overwritten by the next Fill.
        std::swap(ahead_[0], ahead_[1]);
        --aheadCount_;
    }
    return text;
}

std::string TExprParser::FoundText()
{
    return Peek().kind == tkEndOfText ? std::string(kEndOfExpression) : Peek().text;
}

void TExprParser::Expect(std::initializer_list<uint8_t> classes)
{
    const uint8_t cls = TokenClass();
    // An allowed class returns at once. Otherwise the message lists every allowed class joined by
    // " ou ".
    if (std::find(classes.begin(), classes.end(), cls) != classes.end())
        return;
    std::string names;
    for (const ClassName& c : kClassNames) {
        if (std::find(classes.begin(), classes.end(), c.cls) == classes.end())
            continue;
        if (!names.empty())
            names += " ou ";
        names += c.name;
    }
    // Example: Expect({tcBlockEnd}) on "(a" raises "Esperado Fim de Bloco de Expressão mas
    // encontrado "(fim da expressão)"".
    throw EExprError("Esperado " + names + " mas encontrado " + Quoted(FoundText()));
}

std::vector<std::string> TExprParser::TakeComments()
{
    std::vector<std::string> taken;
    // The comments are handed over and the parser's list is left empty, so each comment goes to
    // only one node.
    taken.swap(comments_);
    return taken;
}

} // namespace orv
