/*
 * Runs TCustomScanner's lexer, a character-driven state machine. NextToken resets state_ to 0 and
 * calls Step once per character, with CharAt supplying 0 past the end, until kStateKind maps the
 * state reached to a token kind. State0 classifies a token's first character and records
 * tokenStart_, and later states extend the token through Advance, GuardedAdvance or Skip. SetText
 * must come first: it rebuilds the keyword table if keywords changed, derives the prefix
 * characters and rewinds. TScanner overrides Reset, so for a TScanner, SetText also scans the
 * whole text into its token list.
 */
#include "holm/server/common/lexer/Scanner.h"

namespace orv {

namespace {

// Final states and the token kind each yields; 0 marks a state that goes on reading.
constexpr uint8_t kStateKind[32] = {
    0,
    0,
    tkIdentifier,
    0,
    tkIntegerNumber,
    0,
    tkFloatNumber,
    0,
    tkStringLiteral,
    0,
    tkSymbol,
    0,
    tkBlockComment,
    0,
    0,
    tkHexNumber,
    0,
    tkLineComment,
    0,
    tkOperatorToken,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    tkInvalidToken,
    tkEndOfText,
    0,
};

inline bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(uint8_t c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
inline bool IsOperatorChar(uint8_t c) { return c == '<' || c == '=' || c == '>' || c == '|'; }
inline bool IsBlank(uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
inline uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

// Texts after which "+" or "-" before a digit is a sign.
bool OpensOperand(std::string_view s)
{
    // After a symbol, operator or invalid token, NextToken sets operandExpected_ from this list,
    // so "(" then "-1" yields one integer "-1", while "x-1" yields "x", "-", "1".
    static constexpr std::string_view kTexts[] = {"+", "-", "/", "*", ">", "<", "=", "<>", ">=", "<=", ",", "("};
    for (std::string_view t : kTexts)
        if (s == t)
            return true;
    return false;
}

} // namespace

TCustomScanner::TCustomScanner() { SetIdentifierChars(""); }

TCustomScanner::~TCustomScanner() = default;

void TCustomScanner::SetIdentifierChars(std::string_view chars)
{
    // Letters are set on every call, each upper-case letter together with its lower-case partner
    // at +32; a NUL in chars is skipped.
    identChars_.reset();
    for (int c = 'A'; c <= 'Z'; ++c) {
        identChars_.set(c);
        identChars_.set(c + 32);
    }
    for (unsigned char c : chars)
        if (c)
            identChars_.set(c);
}

void TCustomScanner::SetSymbolChars(std::string_view chars)
{
    symbolChars_.reset();
    for (unsigned char c : chars)
        if (c)
            symbolChars_.set(c);
}

void TCustomScanner::SetBlockComment(std::string_view opener, std::string_view closer)
{
    blockOpener_ = opener;
    blockCloser_ = closer;
}

void TCustomScanner::SetKeywords(std::vector<std::string> keywords)
{
    keywords_ = std::move(keywords);
    // Nothing is rebuilt here; SetText rebuilds the table, so a keyword added mid-scan has no
    // effect until the next SetText.
    keywordsChanged_ = true;
}

void TCustomScanner::AddKeyword(std::string_view keyword)
{
    keywords_.emplace_back(keyword);
    keywordsChanged_ = true;
}

void TCustomScanner::BuildKeywordTable()
{
    // An empty list leaves no table, and NextToken then skips the keyword lookup.
    keywordTable_.reset();
    if (!keywords_.empty()) {
        // Each keyword maps to its index in keywords_. A keyword listed twice, in any letter case,
        // makes Add throw, and so does SetText.
        auto table = std::make_unique<THashList<int32_t>>(static_cast<int32_t>(keywords_.size()), true);
        for (size_t i = 0; i < keywords_.size(); ++i)
            table->Add(keywords_[i], static_cast<int32_t>(i));
        keywordTable_ = std::move(table);
    }
    keywordsChanged_ = false;
}

void TCustomScanner::SetText(std::string_view text)
{
    if (keywordsChanged_)
        BuildKeywordTable();
    // Only the first character of each prefix counts. An empty or NUL-led hex prefix falls back to
    // '$', and an empty char-code prefix gives -1, which no byte equals.
    hexChar_ = hexPrefix_.empty() || hexPrefix_[0] == 0 ? '$' : static_cast<uint8_t>(hexPrefix_[0]);
    charCodeChar_ = charCodePrefix_.empty() ? -1 : static_cast<uint8_t>(charCodePrefix_[0]);
    text_.assign(text);
    // A fresh text starts out expecting an operand, so a leading "-5" scans as one signed integer.
    operandExpected_ = true;
    inBlockComment_ = false;
    Reset();
}

void TCustomScanner::Reset()
{
    commentDepth_ = 0;
    endOfText_ = false;
    offset_ = 0;
    tokenStart_ = 0;
}

uint8_t TCustomScanner::CharAt(int32_t offset) const
{
    // Returns 0 before the start and at or past the end; NextToken stops on 0, so a NUL byte
    // inside the text acts the same way.
    return offset >= 0 && static_cast<size_t>(offset) < text_.size() ? static_cast<uint8_t>(text_[offset]) : 0;
}

bool TCustomScanner::StartsWith(std::string_view s) const
{
    if (s.empty() || offset_ < 0 || static_cast<size_t>(offset_) > text_.size())
        return false;
    return std::string_view(text_).substr(offset_).starts_with(s);
}

void TCustomScanner::GuardedAdvance()
{
    ++offset_;
    // Unlike Advance, this marks the end once offset_ reaches the size, and the next State0 call
    // then yields tkEndOfText at once.
    if (static_cast<size_t>(offset_) >= text_.size())
        endOfText_ = true;
}

void TCustomScanner::Skip(int32_t n)
{
    const int32_t size = static_cast<int32_t>(text_.size());
    // A skip that reaches or passes the end clamps: with size 10, offset 8 and n 2, offset_
    // becomes 10 and the end is marked.
    if (size - offset_ <= n) {
        offset_ = size;
        endOfText_ = true;
    } else {
        offset_ += n;
    }
}

bool TCustomScanner::IsIdentChar(uint8_t c) const
{
    // Tests only the characters after the first. State0 starts an identifier from identChars_
    // alone, so digits allowed by SetDigitsInIdentifiers can follow a letter but cannot begin an
    // identifier, and the char-code prefix character never continues one.
    if (c == 0 || static_cast<int>(c) == charCodeChar_)
        return false;
    return identChars_.test(c) || (digitsInIdentifiers_ && IsDigit(c));
}

void TCustomScanner::State0(uint8_t c)
{
    if (endOfText_) {
        state_ = 30;
        return;
    }
    // Every state entered from here starts a token here; a blank moves the start on with it.
    tokenStart_ = offset_;
    // The tests run in a fixed order: identifier, quote, digit, operator and hex-prefix characters
    // all win over comment openers, so an opener that begins with one of those characters is never
    // recognised.
    if (c && identChars_.test(c)) {
        state_ = 1;
        Advance();
    } else if (c == '"') {
        state_ = 9;
        GuardedAdvance();
    } else if (c == '\'') {
        state_ = 7;
        GuardedAdvance();
    } else if (c == '0') {
        state_ = 13;
        Advance();
    } else if (c >= '1' && c <= '9') {
        state_ = 3;
        Advance();
    } else if (IsOperatorChar(c)) {
        // An operator character listed as a symbol becomes a one-character symbol; otherwise state
        // 20 decides between one and two characters.
        if (symbolChars_.test(c)) {
            state_ = 10;
            Advance();
        } else {
            state_ = 20;
        }
    } else if (c == hexChar_) {
        state_ = 16;
        Advance();
    } else if (IsBlank(c)) {
        // A blank leaves the state at 0, so the loop runs again and the next character resets
        // tokenStart_.
        GuardedAdvance();
    } else if (StartsWith(lineOpener_)) {
        state_ = 11;
        Skip(static_cast<int32_t>(lineOpener_.size()));
    } else if (StartsWith(blockOpener_)) {
        commentDepth_ = 1;
        state_ = 18;
        Skip(static_cast<int32_t>(blockOpener_.size()));
    } else if ((c == '+' || c == '-') && operandExpected_ && IsDigit(CharAt(offset_ + 1))) {
        // A sign joins the number only where an operand is expected and a digit follows: after
        // "=", "-3" is one integer, but after an identifier it is not.
        state_ = 3;
        Advance();
    } else if (c && symbolChars_.test(c)) {
        state_ = 10;
        Advance();
    } else {
        // Anything else becomes a one-character invalid token; at the end of text Advance does not
        // move, and NextToken turns that token into the end.
        state_ = 29;
        Advance();
    }
}

void TCustomScanner::Step(uint8_t c)
{
    switch (state_) {
    case 0: State0(c); break;
    case 1: // identifier
        if (IsIdentChar(c))
            Advance();
        else
            state_ = 2;
        break;
    case 3: // integer
        // A dot starts a fraction only when a digit follows it, so "1..2" yields "1" first and
        // leaves the dots for later tokens.
        if (IsDigit(c))
            Advance();
        else if (c == '.' && IsDigit(CharAt(offset_ + 1))) {
            state_ = 5;
            Advance();
        } else
            state_ = 4;
        break;
    case 5: // fraction
        if (IsDigit(c))
            Advance();
        else
            state_ = 6;
        break;
    case 7: // single-quoted string: a line end cuts it
        // A line end or the end of text before the closing quote gives an invalid token that
        // covers the quote and the text so far; only at the end of text is it dropped.
        if (c == '\'') {
            state_ = 8;
            GuardedAdvance();
        } else if (c == 0 || c == '\n' || c == '\r')
            state_ = 29;
        else
            Advance();
        break;
    case 9: // double-quoted string: may span lines
        // Reaching the end of text before the closing quote ends scanning without a token.
        if (c == '"') {
            state_ = 8;
            GuardedAdvance();
        } else if (c == 0)
            state_ = 29;
        else
            Advance();
        break;
    case 11: // line comment, up to and including the line end
        // Only one line-end character is consumed, so the "\n" of "\r\n" comes back as a blank. A
        // comment that runs to the end of text without a line end is never returned.
        if (c == '\n' || c == '\r') {
            state_ = 17;
            GuardedAdvance();
        } else
            Advance();
        break;
    case 13: // after a leading 0
        // Unlike state 3, a dot after a leading "0" starts a fraction even with no digit after it,
        // so "0." is a float.
        if (c == '.') {
            state_ = 5;
            Advance();
        } else if (IsDigit(c)) {
            state_ = 3;
            Advance();
        } else if (c == 'x' || c == 'X') {
            state_ = 14;
            Advance();
        } else
            state_ = 4;
        break;
    case 14: // hex digits
        if (IsHexDigit(c))
            Advance();
        else if (symbolChars_.test(hexChar_)) {
            // The prefix character is a symbol: it stands alone and scanning resumes after it.
            // This also splits "0x1F" into "0" and "x1F"; no configuration in use meets it.
            state_ = 10;
            // For "$1F" with '$' a symbol, this gives the symbol "$", after which scanning resumes
            // and yields "1" and then "F".
            offset_ = tokenStart_ + 1;
        } else
            state_ = 15;
        break;
    case 16: // after the hex prefix
        // A prefix with no hex digit after it becomes a one-character symbol if the prefix is a
        // symbol character; otherwise it becomes an invalid token that also takes the next
        // character, as in "$g".
        if (IsHexDigit(c)) {
            state_ = 14;
            Advance();
        } else if (symbolChars_.test(hexChar_))
            state_ = 10;
        else {
            state_ = 29;
            Advance();
        }
        break;
    case 18: // block comment body, nesting counted
        // The closer is tested before the opener, and depth counts nesting: "{a{b}c}" reaches
        // depth 2 and reaches 0, state 12, only at the last "}". An opener advances just one
        // character, and hitting the end inside a comment yields no token.
        if (StartsWith(blockCloser_)) {
            Skip(static_cast<int32_t>(blockCloser_.size()));
            if (--commentDepth_ == 0)
                state_ = 12;
        } else if (StartsWith(blockOpener_)) {
            ++commentDepth_;
            Advance();
        } else
            Advance();
        break;
    case 20: { // operators when their characters are not symbols
        // The pairs "<=", "<>", ">=" and "||" each form one operator; any other operator character
        // stands alone, so "=<" is two tokens.
        const uint8_t next = CharAt(offset_ + 1);
        const bool pair =
            (c == '<' && (next == '=' || next == '>')) || (c == '>' && next == '=') || (c == '|' && next == '|');
        offset_ += pair ? 2 : 1;
        state_ = 19;
        break;
    }
    default: throw Exception("Inconsistent Parse");
    }
}

bool TCustomScanner::NextToken(TScannerToken& token)
{
    // Once the end has been marked, the call returns false without reading.
    state_ = 0;
    uint8_t kind = tkNoToken;
    if (endOfText_)
        kind = tkEndOfText;
    while (kind == tkNoToken) {
        const uint8_t c = CharAt(offset_);
        Step(c);
        kind = kStateKind[state_];
        // A 0 character ends the loop after one step: a finished token is still returned, but a
        // pending or invalid one becomes the end, which drops unterminated strings and comments at
        // the end of text.
        if (c == 0) {
            if (kind == tkNoToken || kind == tkInvalidToken)
                kind = tkEndOfText;
            break;
        }
    }
    // On this path token and operandExpected_ stay unchanged.
    if (kind == tkEndOfText || (offset_ == tokenStart_ && kind != tkStringLiteral))
        return false;

    // Every token returned clears the expectation, comments included, so in "( {c} -1" the minus
    // is scanned as its own token; keywords and the texts in the list set it again below.
    operandExpected_ = false;
    token.kind = kind;
    token.keywordIndex = 0;
    token.start = tokenStart_;
    token.length = offset_ - tokenStart_;
    // Delimiters are cut from the span: "\"ab\"" at offset 0 is reported as start 1, length 2, and
    // so is the comment "{ab}".
    if (kind == tkStringLiteral) {
        token.start += 1;
        token.length -= 2;
    } else if (kind == tkBlockComment) {
        token.start += static_cast<int32_t>(blockOpener_.size());
        token.length -= static_cast<int32_t>(blockOpener_.size() + blockCloser_.size());
    }
    if (token.start < 0 || token.length < 0 ||
        static_cast<int64_t>(token.start) + token.length > static_cast<int64_t>(text_.size()))
        throw Exception("Inconsistent Parse");

    // Identifiers are looked up case-insensitively, and a hit becomes tkKeyword carrying the
    // keyword's position in keywords_.
    if (kind == tkIdentifier && keywordTable_) {
        if (const int32_t* index = keywordTable_->Find(TokenView(token))) {
            token.kind = tkKeyword;
            token.keywordIndex = static_cast<int16_t>(*index);
        }
    }
    if (token.kind == tkKeyword)
        operandExpected_ = true;
    else if (kind == tkInvalidToken || kind == tkSymbol || kind == tkOperatorToken)
        operandExpected_ = OpensOperand(TokenView(token));
    return true;
}

std::string_view TCustomScanner::TokenView(const TScannerToken& token) const
{
    return std::string_view(text_).substr(token.start, token.length);
}

std::string TCustomScanner::TokenText(const TScannerToken& token) const { return std::string(TokenView(token)); }

// For the token "BEGIN" and s "beg", n = 3 matches but n = 5 does not, because the fourth
// character has no partner in s; passing the text's end stops the loop and counts as a match.
bool TCustomScanner::TokenPrefixIs(const TScannerToken& token, std::string_view s, int32_t n) const
{
    for (int32_t i = 0; i < n; ++i) {
        const int64_t at = static_cast<int64_t>(token.start) + i;
        if (at < 0 || at >= static_cast<int64_t>(text_.size()))
            break;
        if (static_cast<size_t>(i) >= s.size())
            return false;
        if (Upper(static_cast<uint8_t>(text_[at])) != Upper(static_cast<uint8_t>(s[i])))
            return false;
    }
    return true;
}

bool TCustomScanner::TokenIs(const TScannerToken& token, std::string_view s) const
{
    // The lengths must be equal, then the whole token is compared case-insensitively, so "Begin"
    // matches "BEGIN".
    return static_cast<size_t>(token.length) == s.size() && TokenPrefixIs(token, s, token.length);
}

TScannerBookmark TCustomScanner::SaveBookmark() const
{
    // state_ is left out because NextToken always restarts from state 0.
    return {commentDepth_, endOfText_, operandExpected_, inBlockComment_, offset_, tokenStart_};
}

void TCustomScanner::RestoreBookmark(const TScannerBookmark& b)
{
    commentDepth_ = b.commentDepth;
    endOfText_ = b.endOfText;
    operandExpected_ = b.operandExpected;
    inBlockComment_ = b.inBlockComment;
    offset_ = b.offset;
    tokenStart_ = b.tokenStart;
}

void TScanner::Reset()
{
    // SetText ends by calling Reset, which reaches this override, so the token list is complete as
    // soon as SetText returns; a later Reset scans again from the start.
    tokens_.clear();
    TCustomScanner::Reset();
    Tokenize();
}

void TScanner::Tokenize()
{
    TScannerToken token;
    bool stop = false;
    // NextToken returns false only at the end (or on an empty token, which cannot follow from
    // the state table); stopping on it as well keeps the loop finite whatever happens.
    for (int32_t index = 0; !stop && NextToken(token); ++index) {
        // index counts every token produced, refused ones included, so after a refusal it no
        // longer matches the position in tokens_. A token that sets stop is still stored if it was
        // accepted.
        bool accept = true;
        if (filter_)
            filter_(*this, index, token, accept, stop);
        if (accept)
            tokens_.push_back(token);
    }
}

// An out-of-range index gives nullptr, and GetTokenView then returns an empty view.
const TScannerToken* TScanner::GetToken(int32_t i) const { return i >= 0 && i < TokenCount() ? &tokens_[i] : nullptr; }

std::string_view TScanner::GetTokenView(int32_t i) const
{
    const TScannerToken* token = GetToken(i);
    return token ? TokenView(*token) : std::string_view();
}

std::string TScanner::GetTokenText(int32_t i) const { return std::string(GetTokenView(i)); }

} // namespace orv
