/*
 * Splits one command line into groups of named items with a token scanner. Parse clears the
 * previous groups and configures the scanner. It starts a group at each identifier, or at a block
 * comment that opens the line, and GroupReader reads that group's items until a comma or the end.
 * The group's own name=value is its first item, so FIELD=X;SIZE=8 is group FIELD with items FIELD
 * and SIZE, looked up by name with case ignored.
 */
#include "import_client/dmParser.h"

#include "holm/server/common/lexer/Scanner.h"

#include <algorithm>

namespace orv {

const char kSyntaxErrorText[] = "Syntax error in command line";
const char kParameterNotFoundText[] = "Parameter not found";

namespace {

[[noreturn]] void SyntaxError() { throw ESyntaxError(kSyntaxErrorText); }

// Walks the token list; every look beyond the current token is checked against the count.
class GroupReader {
public:
    explicit GroupReader(const TScanner& scanner) : s_(scanner), n_(scanner.TokenCount()) {}

    // Reads the items of group from token i on; returns the index after the group.
    int32_t ReadItems(int32_t i, TcmdGroup& group)
    {
        // Trace for FIELD=CEP_INI;SIZE=8;FORMAT=A,OBSERV='x' with tokens numbered from 0: items
        // FIELD (value at 2), SIZE (at 6) and FORMAT (at 10); token 11 is the comma, so 12 is
        // returned and Parse starts group OBSERV there.
        for (;;) {
            // The item is added before its checks, so a syntax error leaves it, partly filled, in
            // the group.
            TcmdItem& item = group.Items.emplace_back();
            if (i >= n_)
                SyntaxError();
            if (Kind(i) == tkIdentifier) {
                item.Name = s_.GetTokenText(i);
                if (!Is(i + 1, tkSymbol, "="))
                    SyntaxError();
                i += 2;
                if (i >= n_)
                    SyntaxError();
            } else {
                item.Name = "link";
            }
            item.Column = s_.GetToken(i)->start + 1;
            int32_t j = i;
            // A symbol where a value should stand is read as a bracketed value; j then points at
            // its "]", otherwise at the value itself.
            if (Kind(i) == tkSymbol)
                j = ReadBracket(i, item);
            else
                ReadPlain(i, item);
            if (j + 1 >= n_)
                return n_;
            if (Is(j + 1, tkSymbol, ","))
                return j + 2;
            i = j + 2; // whatever stands at j + 1 separates the items
        }
    }

private:
    // Past the last token the kind is tkNoToken, so lookahead checks fail instead of reading out
    // of range.
    uint8_t Kind(int32_t i) const { return i < n_ ? s_.GetToken(i)->kind : static_cast<uint8_t>(tkNoToken); }
    bool Is(int32_t i, uint8_t kind, std::string_view text) const
    {
        return Kind(i) == kind && s_.GetTokenView(i) == text;
    }

    // [ident] or [ident=value]; returns the index of "]".
    int32_t ReadBracket(int32_t i, TcmdItem& item)
    {
        if (Kind(i + 1) != tkIdentifier)
            SyntaxError();
        item.Value = item.RawText = s_.GetTokenText(i + 1);
        item.IsIdentifier = item.Bracketed = true;
        int32_t j = i + 2;
        if (j >= n_)
            SyntaxError();
        if (Is(j, tkSymbol, "=")) {
            if (i + 3 >= n_)
                SyntaxError();
            item.BracketValue = s_.GetTokenText(i + 3);
            j = i + 4;
        }
        if (!Is(j, tkSymbol, "]"))
            SyntaxError();
        return j;
    }

    void ReadPlain(int32_t i, TcmdItem& item)
    {
        const TScannerToken& t = *s_.GetToken(i);
        item.Value = s_.GetTokenText(i);
        item.IsIdentifier = t.kind == tkIdentifier;
        item.RawText = item.Value;
        // Quoted text and comments keep their delimiters in RawText: the range is widened by one
        // character on each side of the token and clipped to the line.
        if (t.kind == tkStringLiteral || t.kind == tkBlockComment) {
            // The token excludes its delimiters; an unterminated one has no closer.
            const std::string& text = s_.Text();
            const size_t from = t.start > 0 ? static_cast<size_t>(t.start) - 1 : 0;
            const size_t to = std::min(text.size(), static_cast<size_t>(t.start) + static_cast<size_t>(t.length) + 1);
            item.RawText = text.substr(from, to - from);
        }
    }

    const TScanner& s_;
    const int32_t n_;
};

} // namespace

bool TcmdGroup::NameIs(std::string_view name) const { return AnsiSameText(Name, name); }

const TcmdItem* TcmdGroup::Find(std::string_view name) const
{
    // A group written NAME=value holds one item, so callers can ask for it with an empty name;
    // with more items an empty name matches nothing, since every item has a name.
    if (name.empty() && Items.size() == 1)
        return &Items[0];
    const int32_t i = IndexOf(name);
    return i < 0 ? nullptr : &Items[static_cast<size_t>(i)];
}

int32_t TcmdGroup::IndexOf(std::string_view name) const
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (AnsiSameText(Items[i].Name, name))
            return static_cast<int32_t>(i);
    return -1;
}

const std::string& TcmdGroup::Value(std::string_view name) const
{
    const TcmdItem* item = Find(name);
    if (!item)
        throw ESyntaxError(kParameterNotFoundText);
    return item->Value;
}

std::string TcmdGroup::ValueDef(std::string_view name, std::string_view fallback) const
{
    const TcmdItem* item = Find(name);
    return item ? item->Value : std::string(fallback);
}

void TcmdListParser::Parse(std::string_view line)
{
    groups_.clear();
    line_ = line;
    TScanner scanner;
    // These characters become one-character symbols, and . _ # may stand inside identifiers, so a
    // name like CEP_INI stays one token.
    scanner.SetSymbolChars(";,=?[]");
    scanner.SetIdentifierChars("._#");
    scanner.SetText(line_);
    GroupReader reader(scanner);
    int32_t i = 0;
    while (i < scanner.TokenCount()) {
        const uint8_t kind = scanner.GetToken(i)->kind;
        // Tokens between groups that are neither identifiers nor an opening block comment are
        // skipped one by one.
        if (kind == tkIdentifier || (kind == tkBlockComment && i == 0)) {
            TcmdGroup& group = groups_.emplace_back(scanner.GetTokenText(i));
            i = reader.ReadItems(i, group);
        } else {
            ++i;
        }
    }
}

} // namespace orv
