// The framework's lexer: a table-driven state machine whose character classes (symbols,
// identifier characters, keywords, comment delimiters, prefixes) are set by the caller.
// TSequentialScanner hands out one token per NextToken call; TScanner cuts the whole text into a
// token list at once and serves the tokens by index.
#pragma once

#include "holm/server/common/lexer/GHash.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum TokenKind : uint8_t {
    tkNoToken = 0,
    tkBlockComment = 1,
    tkEndOfText = 2,
    tkInvalidToken = 3,
    tkHexNumber = 4,
    tkIdentifier = 5,
    tkIntegerNumber = 6,
    tkKeyword = 7,
    tkFloatNumber = 8,
    tkSymbol = 9,
    tkStringLiteral = 10,
    tkOperatorToken = 11,
    tkLineComment = 12,
};

struct TScannerToken {
    uint8_t kind = tkNoToken;
    int16_t keywordIndex = 0; // only for tkKeyword
    int32_t start = 0;        // offset in the text; strings and block comments exclude their delimiters
    int32_t length = 0;
};

struct TScannerBookmark {
    int32_t commentDepth = 0;
    bool endOfText = false;
    bool operandExpected = false;
    bool inBlockComment = false;
    int32_t offset = 0;
    int32_t tokenStart = 0;
};

class TCustomScanner {
public:
    TCustomScanner();
    virtual ~TCustomScanner();
    TCustomScanner(const TCustomScanner&) = delete;
    TCustomScanner& operator=(const TCustomScanner&) = delete;

    // Identifier characters: A-Z, a-z plus chars. Symbol characters: exactly chars.
    void SetIdentifierChars(std::string_view chars);
    void SetSymbolChars(std::string_view chars);
    void SetDigitsInIdentifiers(bool on) { digitsInIdentifiers_ = on; }
    // An empty opener disables that kind of comment.
    void SetLineCommentOpener(std::string_view s) { lineOpener_ = s; }
    void SetBlockComment(std::string_view opener, std::string_view closer);
    void SetHexPrefix(std::string_view s) { hexPrefix_ = s; }
    void SetCharCodePrefix(std::string_view s) { charCodePrefix_ = s; }

    // Keywords match identifiers case-insensitively; a change counts from the next SetText.
    const std::vector<std::string>& Keywords() const { return keywords_; }
    void SetKeywords(std::vector<std::string> keywords);
    void AddKeyword(std::string_view keyword);

    // Starts a new scan of a copy of text.
    void SetText(std::string_view text);
    const std::string& Text() const { return text_; }

    // Fills token and returns true, or returns false at the end of the text.
    bool NextToken(TScannerToken& token);

    virtual void Reset();
    virtual bool TokenIs(const TScannerToken& token, std::string_view s) const;
    // Compares up to n characters from the token's start with s (a-z folded to A-Z); stops early
    // at the end of the text; a character beyond s is a mismatch.
    virtual bool TokenPrefixIs(const TScannerToken& token, std::string_view s, int32_t n) const;
    virtual std::string TokenText(const TScannerToken& token) const;
    std::string_view TokenView(const TScannerToken& token) const;

    TScannerBookmark SaveBookmark() const;
    void RestoreBookmark(const TScannerBookmark& bookmark);

protected:
    void BuildKeywordTable();

private:
    void Step(uint8_t c);
    void State0(uint8_t c);
    uint8_t CharAt(int32_t offset) const;
    bool StartsWith(std::string_view s) const;
    // Never moves beyond one past the last character.
    void Advance() { offset_ += static_cast<size_t>(offset_) < text_.size() ? 1 : 0; }
    void GuardedAdvance();
    void Skip(int32_t n);
    bool IsIdentChar(uint8_t c) const;

    std::vector<std::string> keywords_;
    bool keywordsChanged_ = false;
    std::unique_ptr<THashList<int32_t>> keywordTable_;
    std::bitset<256> identChars_;
    std::bitset<256> symbolChars_;
    bool digitsInIdentifiers_ = true;
    std::string lineOpener_ = "//";
    std::string blockOpener_ = "{";
    std::string blockCloser_ = "}";
    std::string hexPrefix_ = "$";
    std::string charCodePrefix_ = "#";
    uint8_t hexChar_ = '$';
    int charCodeChar_ = '#'; // -1: none

    std::string text_;
    int32_t offset_ = 0;
    int32_t tokenStart_ = 0;
    int32_t state_ = 0;
    int32_t commentDepth_ = 0;
    bool endOfText_ = false;
    bool operandExpected_ = true;
    bool inBlockComment_ = false;
};

// Pulls tokens one at a time; the caller loops on NextToken and peeks with bookmarks.
class TSequentialScanner : public TCustomScanner {};

// Tokenises the whole text at SetText; tokens are served by index.
class TScanner : public TCustomScanner {
public:
    // (sender, token index, token, accept, stop): a refused token is not stored; stop ends the scan.
    using FilterEvent = std::function<void(TScanner&, int32_t, TScannerToken&, bool&, bool&)>;

    void SetFilter(FilterEvent filter) { filter_ = std::move(filter); }
    void Reset() override;

    int32_t TokenCount() const { return static_cast<int32_t>(tokens_.size()); }
    const TScannerToken* GetToken(int32_t i) const;
    std::string GetTokenText(int32_t i) const;
    std::string_view GetTokenView(int32_t i) const;
    bool IsEof(int32_t i) const { return i >= TokenCount(); }
    const std::vector<TScannerToken>& Tokens() const { return tokens_; }

private:
    void Tokenize();

    std::vector<TScannerToken> tokens_;
    FilterEvent filter_;
};

} // namespace orv
