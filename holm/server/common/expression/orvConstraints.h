// The expression language: a text is parsed once into a node tree and evaluated many times into a
// Variant. Variables and functions are resolved at evaluation time: the parser's variable table,
// then OnGetVariable; the registered function modules, then OnFunction.
//
// Operators of one precedence associate to the left; "*" "/" "\" "and" bind tighter than "+" "-"
// "or", which bind tighter than the comparisons and "in" (so "a = 1 and b = 2" needs parentheses).
// Expressions come from dictionary files: every malformed text raises EExprError, nesting is
// capped, and integer overflow or division by zero raise instead of trapping.
#pragma once

#include "holm/server/common/runtime/COM.h"
#include "holm/server/common/lexer/GHash.h"
#include "holm/server/common/lexer/Scanner.h"
#include "holm/server/common/runtime/orvVariant.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

ORV_EXCEPTION_CLASS(EExprError, Exception);

// Parenthesised blocks and function arguments nest at most this deep in one expression.
constexpr int32_t kMaxExprNesting = 64;
// Blocks being evaluated at once on one thread, across engines that call each other (computed
// fields reading computed fields).
constexpr int32_t kMaxEvalNesting = 128;

// Token classes of the next token, as the parser and its messages see them.
enum TExprTokenClass : uint8_t {
    tcOther = 0,
    tcIdentifier = 1,
    tcBlockStart = 2,  // (
    tcBlockEnd = 3,    // )
    tcValue = 4,       // literals, true, false, [
    tcBoolean = 5,     // or, and, not
    tcComparison = 6,  // = > < in
    tcEnd = 7,         // end of the text
    tcLineEnd = 8,     // ;
    tcBegin = 9,       // begin
    tcEndWord = 10,    // end
    tcColon = 11,      // not produced: ":" is an identifier character here
    tcArithmetic = 12, // + - / \ *
    tcComment = 13,
    tcComma = 14,
};

enum TExprOperator : uint8_t {
    opNone = 0,
    opColon = 1,
    opEqual = 2,
    opLess = 3,
    opGreater = 4,
    opGreaterEqual = 5,
    opLessEqual = 6,
    opNotEqual = 7,
    opIn = 8,
    opAdd = 9,
    opSubtract = 10,
    opDivide = 11,
    opModulo = 12,
    opMultiply = 13,
    opAnd = 14,
    opOr = 15,
    opNot = 16,
};

// Lower binds tighter; opNone (last item of a block) is 255.
uint8_t OperatorPrecedence(uint8_t code);

// --- Sets -----------------------------------------------------------------------------------

struct ISet : IInterface {
    static constexpr TGUID Guid = {0xE0D7AF5F, 0x8BE6, 0x485E, {0xB8, 0x7B, 0x81, 0xEB, 0x29, 0x0B, 0xE5, 0xC1}};

    // Exact (case-sensitive) membership of a text.
    virtual bool Contains(std::string_view text) = 0;
    virtual int32_t Count() = 0;
    virtual Variant GetItem(int32_t index) = 0;
};

// Items in source order; the lookup table is built at the first Contains. A repeated item is
// simply a member.
class TSetImpl : public TInterfacedObject<ISet> {
public:
    explicit TSetImpl(std::vector<Variant> items) : items_(std::move(items)) {}
    bool Contains(std::string_view text) override;
    int32_t Count() override { return static_cast<int32_t>(items_.size()); }
    Variant GetItem(int32_t index) override;

private:
    std::vector<Variant> items_;
    std::unique_ptr<THashList<int32_t>> lookup_;
};

// A value holding a new set of the given texts.
Variant MakeSetValue(const std::vector<std::string>& items);
// The texts of the set a value holds; false when it holds no set.
bool SetItemTexts(const Variant& value, std::vector<std::string>& texts);

// --- Literals -------------------------------------------------------------------------------

enum class LiteralKind : uint8_t { Text, Float, Integer, Boolean, DateTime, Null };
// A literal's text as a value; "." in floats is read as the locale's decimal separator, booleans
// are true for "true" (any case) or "-1". Conversion failures raise EConvertError.
Variant ConvertLiteral(std::string_view text, LiteralKind kind);

// --- Nodes ----------------------------------------------------------------------------------

class TExprParser;
class TExprBlock;

class TExprNode {
public:
    virtual ~TExprNode() = default;
    TExprNode(const TExprNode&) = delete;
    TExprNode& operator=(const TExprNode&) = delete;

    // The source text the node covers, up to the next token (trailing blanks and comments kept).
    virtual std::string GetText() const { return rawText_; }
    virtual std::string GetName() const { return name_; }
    virtual Variant Evaluate() = 0;

    const std::string& RawText() const { return rawText_; }
    const std::vector<std::string>& Comments() const { return comments_; }
    TExprParser& Parser() const { return parser_; }
    TExprNode* Owner() const { return owner_; }

    // Builds a node of type T from the parser's next tokens.
    template <class T> static std::unique_ptr<T> Make(TExprParser& parser, TExprNode* owner)
    {
        std::unique_ptr<T> node(new T(parser, owner));
        node->Build();
        return node;
    }

protected:
    TExprNode(TExprParser& parser, TExprNode* owner) : parser_(parser), owner_(owner) {}
    virtual void Parse() = 0;

    TExprParser& parser_;
    TExprNode* owner_;
    std::string name_;

private:
    void Build();

    std::string rawText_;
    std::vector<std::string> comments_;
};

struct TExprItem {
    std::unique_ptr<TExprNode> operand;
    std::string operatorText;
    uint8_t code = opNone;
    uint8_t precedence = 255;
    bool negate = false; // "not" before the operand
};

class TExprBlock : public TExprNode {
public:
    const std::vector<TExprItem>& Items() const { return items_; }
    Variant Evaluate() override;

protected:
    using TExprNode::TExprNode;
    void Parse() override;

private:
    friend class TExprNode;
    void ParseItem(TExprItem& item);
    void ParseOperator(TExprItem& item);
    Variant EvaluateFrom(size_t& i, int level);
    Variant EvaluateOperand(const TExprItem& item);

    std::vector<TExprItem> items_;
};

class TRootBlock : public TExprBlock {
private:
    friend class TExprNode;
    using TExprBlock::TExprBlock;
};

// name(argument, ...); each argument is a block.
class TExprFunc : public TExprNode {
public:
    // The text between the parentheses.
    std::string GetText() const override { return argumentText_; }
    Variant Evaluate() override;
    int32_t ArgumentCount() const { return static_cast<int32_t>(arguments_.size()); }
    TExprBlock& Argument(int32_t i) const { return *arguments_.at(static_cast<size_t>(i)); }

protected:
    void Parse() override;

private:
    friend class TExprNode;
    using TExprNode::TExprNode;

    std::vector<std::unique_ptr<TExprBlock>> arguments_;
    std::string argumentText_;
};

class TExprVar : public TExprNode {
public:
    Variant Evaluate() override;

protected:
    void Parse() override;

private:
    friend class TExprNode;
    using TExprNode::TExprNode;
};

class TExprConst : public TExprNode {
public:
    Variant Evaluate() override { return value_; }
    const Variant& Value() const { return value_; }

protected:
    void Parse() override;

private:
    friend class TExprNode;
    using TExprNode::TExprNode;
    void ParseSet();

    Variant value_;
};

// --- Function modules -----------------------------------------------------------------------

class TExprFunctionModule {
public:
    virtual ~TExprFunctionModule() = default;
    // True when the module handled the call (value set).
    virtual bool InvokeFunction(TExprParser& parser, TExprFunc& function, Variant& value) = 0;
};

// The process-wide list of function modules, tried in order before a parser's OnFunction. The
// list does not own its modules. Nothing registers one in the programs themselves.
class TExprFunctionModuleManager {
public:
    static TExprFunctionModuleManager& Instance();
    void Register(TExprFunctionModule* module);
    void Unregister(TExprFunctionModule* module);
    // The first module that handles the call wins; false when none does.
    bool Invoke(TExprParser& parser, TExprFunc& function, Variant& value);

private:
    // Recursive: a module may evaluate arguments that call functions again.
    std::recursive_mutex lock_;
    std::vector<TExprFunctionModule*> modules_;
    std::atomic<size_t> count_{0};
};

// --- Parser ---------------------------------------------------------------------------------

class TExprParser {
public:
    using GetVariableEvent = std::function<void(TExprParser& parser, const std::string& name, Variant& value)>;
    using FunctionEvent = std::function<void(TExprParser& parser, TExprFunc& function, Variant& value)>;

    TExprParser();
    virtual ~TExprParser();
    TExprParser(const TExprParser&) = delete;
    TExprParser& operator=(const TExprParser&) = delete;

    // Parses text into a new tree; on a parse error the exception propagates and no tree is left.
    virtual void SetExpression(std::string_view text);
    // Raises when no expression is set, and for variables or functions nothing resolves.
    virtual Variant Evaluate();

    const std::string& Expression() const { return text_; }
    TRootBlock* Root() const { return root_.get(); }
    bool NullSemantics() const { return nullSemantics_; }
    void SetNullSemantics(bool on) { nullSemantics_ = on; }

    // Case-insensitive table of variables, searched before OnGetVariable; made at first use, as
    // most parsers (one per computed field) never hold a variable.
    void SetVariable(std::string_view name, const Variant& value);
    THashList<Variant>& Variables();

    Variant GetVariable(const std::string& name);
    Variant InvokeFunction(TExprFunc& function);
    // Applies an operator code to two values, with this parser's null semantics.
    Variant Apply(uint8_t code, const Variant& left, const Variant& right) const;

    GetVariableEvent OnGetVariable;
    FunctionEvent OnFunction;

    // --- Token source, for the nodes
    struct Token {
        uint8_t kind = tkEndOfText;
        std::string text;
        int32_t position = 0; // offset of the token's first character (a string's quote included)
    };
    const Token& Peek(size_t ahead = 0);
    uint8_t TokenClass(size_t ahead = 0);
    // Takes the next token's text (empty at the end).
    std::string TakeText();
    void SkipToken() { TakeText(); }
    int32_t NextPosition() { return Peek().position; }
    // Raises unless the next token's class is in classes.
    void Expect(std::initializer_list<uint8_t> classes);
    // The next token's text for messages.
    std::string FoundText();
    std::vector<std::string> TakeComments();
    // Counts a nested block while it parses; raises past kMaxExprNesting.
    class NestingGuard {
    public:
        explicit NestingGuard(TExprParser& parser);
        ~NestingGuard() { --parser_.nesting_; }

    private:
        TExprParser& parser_;
    };

private:
    void Fill(size_t ahead);

    bool nullSemantics_ = false;
    std::string text_;
    TSequentialScanner scanner_;
    std::unique_ptr<TRootBlock> root_;
    std::unique_ptr<THashList<Variant>> variables_;
    std::array<Token, 2> ahead_;
    size_t aheadCount_ = 0;
    bool scannerDone_ = false;
    std::vector<std::string> comments_;
    int32_t nesting_ = 0;
};

} // namespace orv
