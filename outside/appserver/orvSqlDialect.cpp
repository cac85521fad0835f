/*
 * Rewrites SQL text that uses named parameters into positional form. Each ":NAME" becomes "?", and
 * its value is appended to binds in the same order. Double-quoted literals become single-quoted
 * ones, #Replace(:NAME) splices or binds a value, and the alias of a DELETE target gets an AS.
 * Text that starts with "#call" is parsed as a procedure call instead. Translator walks the text
 * once with pos_ and raises Exception on malformed text or a missing parameter.
 */
#include "outside/appserver/orvSqlDialect.h"

#include "holm/server/common/runtime/orvSysUtils.h"

namespace orv {
namespace {

bool IsWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool SameWord(std::string_view a, std::string_view b) { return AnsiSameText(a, b); }

[[noreturn]] void Fail(const std::string& message) { throw Exception(message); }

class Translator {
public:
    Translator(std::string_view text, const SqlParams& params) : text_(text), params_(params) {}

    SqlTranslation Run()
    {
        SkipBlanks();
        // Only blanks may come before "#call". Otherwise pos_ goes back to 0, so any leading
        // blanks are copied to the output too.
        if (LookingAtWord("#call"))
            return ProcedureCall();
        pos_ = 0;
        while (pos_ < text_.size())
            Step();
        return std::move(out_);
    }

private:
    std::string_view text_;
    const SqlParams& params_;
    size_t pos_ = 0;
    SqlStatement out_;
    // Where a DELETE statement stands: 1 after DELETE, 2 after FROM, 3 after the table name.
    int deleteState_ = 0;

    // Returning '\0' past the end lets lookaheads such as At(pos_ + 1) run without bounds checks.
    char At(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    void SkipBlanks()
    {
        while (pos_ < text_.size() && IsBlank(text_[pos_]))
            ++pos_;
    }
    bool LookingAtWord(std::string_view word) const
    {
        // The match ignores case, and the next character must not continue a word, so "#callx" is
        // not taken for "#call".
        return pos_ + word.size() <= text_.size() && SameWord(text_.substr(pos_, word.size()), word) &&
               !IsWordChar(At(pos_ + word.size()));
    }
    std::string_view Word()
    {
        const size_t start = pos_;
        while (pos_ < text_.size() && IsWordChar(text_[pos_]))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // A dotted name (A.B.C).
    std::string_view DottedName()
    {
        const size_t start = pos_;
        while (pos_ < text_.size() && (IsWordChar(text_[pos_]) || text_[pos_] == '.'))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // The contents of a literal quoted with q starting at pos_ (doubled quotes undone).
    std::string Quoted(char q)
    {
        std::string value;
        // pos_ starts on the opening quote and ends just past the closing one, so 'a''b' yields
        // a'b. Text that ends inside the literal raises.
        for (++pos_;; ++pos_) {
            if (pos_ >= text_.size())
                Fail("Literal sem fim na instrução SQL");
            if (text_[pos_] == q) {
                if (At(pos_ + 1) != q)
                    break;
                ++pos_;
            }
            value += text_[pos_];
        }
        ++pos_;
        return value;
    }
    SqlValue Param(std::string_view name) const
    {
        // Names are looked up in upper case, so :id and :ID read the same entry.
        const auto it = params_.find(SqlParamKey(name));
        if (it == params_.end())
            Fail("Parâmetro " + std::string(name) + " não informado");
        return it->second;
    }
    void Bind(SqlValue value)
    {
        out_.sql += '?';
        out_.binds.push_back(std::move(value));
    }

    void Step()
    {
        const char c = text_[pos_];
        if (c == '\'') {
            const size_t start = pos_;
            Quoted('\'');
            // Single-quoted literals are copied as they stand, doubled quotes included, so a ":"
            // or "--" inside them is never read as a parameter or a comment.
            out_.sql.append(text_.substr(start, pos_ - start));
            deleteState_ = 0;
        } else if (c == '"') {
            std::string literal = "'";
            // A double-quoted literal becomes a single-quoted one with its single quotes doubled:
            // "it's" becomes 'it''s'.
            for (char ch : Quoted('"'))
                literal += ch == '\'' ? std::string("''") : std::string(1, ch);
            out_.sql += literal + "'";
            deleteState_ = 0;
        } else if (c == ':' && At(pos_ + 1) == ':') {
            // Both colons are copied together, so a "::" cast is not read as a parameter.
            out_.sql += "::";
            pos_ += 2;
        } else if (c == ':' && IsWordStart(At(pos_ + 1))) {
            ++pos_;
            Bind(Param(Word()));
            deleteState_ = 0;
        } else if (c == '#') {
            ++pos_;
            if (LookingAtWord("Replace")) {
                Replace();
                deleteState_ = 0;
            } else {
                out_.sql += '#';
            }
        } else if (c == '-' && At(pos_ + 1) == '-') {
            // The comment is copied up to the newline but not including it. When no newline
            // follows, find returns npos, and min clamps that to the text's size.
            const size_t end = std::min(text_.find('\n', pos_), text_.size());
            out_.sql.append(text_.substr(pos_, end - pos_));
            pos_ = end;
        } else if (IsWordStart(c)) {
            EmitWord(DottedName());
        } else {
            // Blanks keep the DELETE state, so it can span spaces and line breaks. Any other
            // punctuation ends it.
            if (!IsBlank(c))
                deleteState_ = 0;
            out_.sql += c;
            ++pos_;
        }
    }

    void EmitWord(std::string_view word)
    {
        // With "DELETE FROM S.T X WHERE", the state goes to 1, then 2, then 3 at the table name
        // (DottedName reads S.T as one word), and at X the output gets "AS X". A word from
        // kNotAlias, as in "DELETE FROM T WHERE", gets no AS.
        if (SameWord(word, "DELETE")) {
            deleteState_ = 1;
        } else if (deleteState_ == 1) {
            deleteState_ = SameWord(word, "FROM") ? 2 : 0;
        } else if (deleteState_ == 2) {
            deleteState_ = 3;
        } else if (deleteState_ == 3) {
            deleteState_ = 0;
            static const char* const kNotAlias[] = {"AS", "WHERE", "USING", "RETURNING", "ORDER", "LIMIT"};
            bool alias = true;
            for (const char* k : kNotAlias)
                alias = alias && !SameWord(word, k);
            if (alias)
                out_.sql += "AS ";
        }
        out_.sql.append(word);
    }

    // #Replace(:NAME), with the "#" already consumed.
    void Replace()
    {
        // Skips the seven letters of "Replace"; Step has already consumed the "#".
        pos_ += 7;
        SkipBlanks();
        if (At(pos_) != '(')
            Fail("#Replace sem parâmetro");
        ++pos_;
        SkipBlanks();
        if (At(pos_) != ':' || !IsWordStart(At(pos_ + 1)))
            Fail("#Replace sem parâmetro");
        ++pos_;
        const SqlValue value = Param(Word());
        SkipBlanks();
        if (At(pos_) != ')')
            Fail("#Replace sem parâmetro");
        ++pos_;
        // A null value is written as NULL. A value that is exactly one quoted literal is bound
        // with its contents. Anything else is spliced into the SQL as it stands.
        if (!value) {
            out_.sql += "NULL";
        } else if (auto literal = SingleLiteral(*value)) {
            Bind(std::move(*literal));
        } else {
            out_.sql += *value;
        }
    }

    // The contents when text is exactly one well-formed single-quoted literal.
    static std::optional<std::string> SingleLiteral(std::string_view text)
    {
        if (text.size() < 2 || text.front() != '\'' || text.back() != '\'')
            return std::nullopt;
        std::string value;
        for (size_t i = 1; i + 1 < text.size(); ++i) {
            if (text[i] == '\'') {
                // An inner quote must be doubled and must not be the closing quote. So "'a'b'" and
                // "'''" are not literals, while "'a''b'" gives a'b.
                if (i + 2 >= text.size() || text[i + 1] != '\'')
                    return std::nullopt;
                ++i;
            }
            value += text[i];
        }
        return value;
    }

    // #call NAME(F1=expr, F2=expr)
    SqlTranslation ProcedureCall()
    {
        SqlProcedureCall call;
        // Skips "#call". For "#call pkg.proc(A=:x, B='t', C=NULL, D=-1)" the result is the name
        // PKG.PROC with A taken from params, B as "t", C as null and D as "-1".
        pos_ += 5;
        SkipBlanks();
        call.name = AnsiUpperCase(DottedName());
        SkipBlanks();
        if (call.name.empty() || At(pos_) != '(')
            Fail("#call mal formado");
        ++pos_;
        SkipBlanks();
        while (At(pos_) != ')') {
            const std::string formal = SqlParamKey(Word());
            SkipBlanks();
            if (formal.empty() || At(pos_) != '=')
                Fail("#call mal formado");
            ++pos_;
            SkipBlanks();
            call.arguments.emplace_back(formal, Argument());
            SkipBlanks();
            if (At(pos_) == ',') {
                ++pos_;
                SkipBlanks();
            } else if (At(pos_) != ')') {
                Fail("#call mal formado");
            }
        }
        ++pos_;
        SkipBlanks();
        // Only one ";" and blanks may follow the closing parenthesis; any other text raises.
        if (At(pos_) == ';')
            ++pos_;
        SkipBlanks();
        if (pos_ != text_.size())
            Fail("#call mal formado");
        return call;
    }

    SqlValue Argument()
    {
        const char c = At(pos_);
        if (c == ':' && IsWordStart(At(pos_ + 1))) {
            ++pos_;
            return Param(Word());
        }
        if (c == '\'' || c == '"')
            return Quoted(c);
        const size_t start = pos_;
        // Bare arguments take letters, digits, dots and minus signs, so numbers and dotted names
        // pass without quotes. NULL in any letter case becomes a null value.
        while (pos_ < text_.size() && (IsWordChar(text_[pos_]) || text_[pos_] == '.' || text_[pos_] == '-'))
            ++pos_;
        const std::string_view word = text_.substr(start, pos_ - start);
        if (word.empty())
            Fail("#call mal formado");
        if (SameWord(word, "NULL"))
            return std::nullopt;
        return std::string(word);
    }
};

} // namespace

// Callers must key SqlParams with this same function, or Param's lookups will not find the
// entries.
std::string SqlParamKey(std::string_view name) { return AnsiUpperCase(name); }

SqlTranslation TranslateSql(std::string_view text, const SqlParams& params) { return Translator(text, params).Run(); }

} // namespace orv
