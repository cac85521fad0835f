// Command lists: one line of groups separated by commas, each a run of name=value items separated
// by semicolons (FIELD=CEP_INI;SIZE=8;FORMAT=A,OBSERV='...'). The parser only splits; what the
// names mean is the caller's business (the layout reader of filelay).
#pragma once

#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

ORV_EXCEPTION_CLASS(ESyntaxError, Exception);

extern const char kSyntaxErrorText[];       // "Syntax error in command line"
extern const char kParameterNotFoundText[]; // "Parameter not found"

struct TcmdItem {
    std::string Value; // quotes or braces removed
    std::string Name;  // "link" for a value without a name
    bool IsIdentifier = false;
    std::string RawText;      // as written, delimiters included
    std::string BracketValue; // [name=value]: the text after "="
    bool Bracketed = false;
    int32_t Column = 0; // 1-based position of the value in the line, for error texts
};

class TcmdGroup {
public:
    explicit TcmdGroup(std::string name) : Name(std::move(name)) {}

    bool NameIs(std::string_view name) const;
    // First item named name (case ignored), or -1.
    int32_t IndexOf(std::string_view name) const;
    // An empty name on a one-item group takes that item. Missing: ESyntaxError "Parameter not found".
    const std::string& Value(std::string_view name) const;
    std::string ValueDef(std::string_view name, std::string_view fallback) const;
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    const TcmdItem& Item(int32_t i) const { return Items.at(static_cast<size_t>(i)); }

    std::string Name;
    std::vector<TcmdItem> Items;

private:
    const TcmdItem* Find(std::string_view name) const;
};

class TcmdListParser {
public:
    // Replaces the groups of the previous line. On a syntax error the groups read so far stay.
    void Parse(std::string_view line);
    const std::string& Line() const { return line_; }
    int32_t GroupCount() const { return static_cast<int32_t>(groups_.size()); }
    const TcmdGroup& Group(int32_t i) const { return groups_.at(static_cast<size_t>(i)); }

private:
    std::string line_;
    std::vector<TcmdGroup> groups_;
};

} // namespace orv
