// The application server's SQL dialect, translated into plain SQL with "?" parameters:
//   :NAME               a parameter (case-insensitive), bound once per occurrence; "::" stays a cast
//   #Replace(:NAME)     the parameter's text inserted as-is; one well-formed quoted literal is bound instead
//   "text"              a string literal: 'text'
//   DELETE FROM t x     gets "AS" before the alias (SQLite knows no other form)
//   #call A.B.C(F=expr, ...)  a catalogue procedure with named arguments (expr: :NAME or a literal)
// One pass over the text; quoted literals are copied unseen and substituted text is never scanned.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orv {

using SqlValue = std::optional<std::string>;       // nullopt = SQL NULL
using SqlParams = std::map<std::string, SqlValue>; // upper-case names

struct SqlStatement {
    std::string sql;
    std::vector<SqlValue> binds;
};

struct SqlProcedureCall {
    std::string name;                                        // upper case
    std::vector<std::pair<std::string, SqlValue>> arguments; // formal (upper case) -> actual value
};

using SqlTranslation = std::variant<SqlStatement, SqlProcedureCall>;

// Raises orv::Exception for an unset parameter or a malformed statement.
SqlTranslation TranslateSql(std::string_view text, const SqlParams& params);

// Upper-case name under which a parameter is stored and looked up.
std::string SqlParamKey(std::string_view name);

} // namespace orv
