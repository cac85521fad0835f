// The stand-in server's SQL dialect: what reaches the database, and what is bound.
#include "outside/appserver/orvAppConfig.h"
#include "outside/appserver/orvSqlDialect.h"

#include "holm/server/common/runtime/orvSysUtils.h"
#include "server_module/sUpdateCeps.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

// Every case translates against this one table. NADA is a null value and EMPTY an empty string,
// and the two bind differently. BANCO holds a quoted literal, while COD_BANCO holds the bare text.
// TEXTO contains a parameter reference, to show that inserted text is not scanned again. INJ and
// TWO are text that #Replace either unquotes or inserts as it stands.
const SqlParams kParams = {
    {"BANCO", "'237'"},      {"COD_BANCO", "237"},        {"START_CEP", "01000000"},
    {"END_CEP", "01999999"}, {"CLIENTE", "C001"},         {"EMPTY", ""},
    {"NADA", std::nullopt},  {"TEXTO", "a = :COD_BANCO"}, {"INJ", "'x'' OR ''1''=''1'"},
    {"TWO", "'a' || 'b'"},
};

// Expects a plain statement, not a procedure call. If a procedure call comes back, the failed
// expectation is recorded before std::get throws.
SqlStatement Statement(std::string_view text)
{
    auto result = TranslateSql(text, kParams);
    EXPECT_TRUE(std::holds_alternative<SqlStatement>(result)) << text;
    return std::get<SqlStatement>(result);
}

} // namespace

TEST(SqlDialect, TranslatesStatements)
{
    // sql is the expected text with a ? for each bound parameter; binds lists their values in the
    // order they appear.
    struct Case {
        const char* text;
        const char* sql;
        std::vector<SqlValue> binds;
    };
    // Parameter names match regardless of case. Text inside quotes, after --, and in a :: cast is
    // left alone. Double-quoted strings become single-quoted, with inner apostrophes doubled.
    // #Replace of a single quoted literal binds its unquoted value, so '237' binds 237. Any other
    // value is inserted as text, and null becomes NULL. A delete alias gains AS.
    const Case cases[] = {
        {"select :COD_BANCO, :cod_banco", "select ?, ?", {"237", "237"}},
        {"select x::integer, ':COD_BANCO', 'it''s :X'", "select x::integer, ':COD_BANCO', 'it''s :X'", {}},
        {"where a = \"T\" and b = \"it's\"", "where a = 'T' and b = 'it''s'", {}},
        {"select :NADA, :EMPTY", "select ?, ?", {std::nullopt, ""}},
        {"x = #Replace(:BANCO)", "x = ?", {"237"}},
        {"x = #replace( :INJ )", "x = ?", {"x' OR '1'='1"}},
        {"x = #Replace(:TEXTO)", "x = a = :COD_BANCO", {}}, // inserted text is never scanned again
        {"x = #Replace(:TWO)", "x = 'a' || 'b'", {}},
        {"x = #Replace(:NADA)", "x = NULL", {}},
        {"delete from t x where x.a = 1", "delete from t AS x where x.a = 1", {}},
        {"DELETE FROM s.t AS x WHERE 1", "DELETE FROM s.t AS x WHERE 1", {}},
        {"DELETE FROM t WHERE 1", "DELETE FROM t WHERE 1", {}},
        {"select 1 -- :NOT_A_PARAM\n, #x", "select 1 -- :NOT_A_PARAM\n, #x", {}},
        {kFixUpdatesDeleteSql,
         "Delete from clientes_bancos AS cb where cb.banco= (select sb.banco from bancos sb where sb.cod_banco=?)",
         {"237"}},
    };
    // Each case must come back as a plain statement; the input text is printed beside any
    // mismatch.
    for (const auto& c : cases) {
        const auto st = Statement(c.text);
        EXPECT_EQ(st.sql, c.sql) << c.text;
        EXPECT_EQ(st.binds, c.binds) << c.text;
    }
}

TEST(SqlDialect, TheSelectionKeepsItsTextAndBindsInOrder)
{
    // The selection's text, spacing included, passes through unchanged apart from its parameters.
    const auto st = Statement(kFixUpdatesSelectSql);
    EXPECT_NE(st.sql.find("EC.endereco_cobranca = 'T' AND       EC.cep IS NOT NULL"), std::string::npos) << st.sql;
    // No colon may remain: each parameter in the selection became a ?.
    EXPECT_EQ(st.sql.find(':'), std::string::npos);
    // The binds follow the order of the parameters in the text, not the order of the table.
    EXPECT_EQ(st.binds, (std::vector<SqlValue>{"237", "01000000", "01999999"}));
}

TEST(SqlDialect, ProcedureCallsNameTheirArguments)
{
    // A #CALL statement comes back as a procedure call instead of a statement.
    auto result = TranslateSql(kFixUpdatesRelateSql, kParams);
    ASSERT_TRUE(std::holds_alternative<SqlProcedureCall>(result));
    const auto& call = std::get<SqlProcedureCall>(result);
    EXPECT_EQ(call.name, "TAMARINDS.CLIENTES_BANCOS.RELACIONA");
    using Args = std::vector<std::pair<std::string, SqlValue>>;
    // Argument values are the parameters' values exactly as given. BANCO keeps its quotes here,
    // unlike under #Replace.
    EXPECT_EQ(call.arguments, (Args{{"CLIENTE", "C001"}, {"BANCO", "'237'"}}));

    // Leading spaces and a trailing semicolon are accepted. Names are upper-cased, quoted literals
    // are unquoted, numbers stay text, and null becomes a null value.
    const auto literal = std::get<SqlProcedureCall>(TranslateSql("  #CALL a.b(X = 'it''s', y=12, z = null);", kParams));
    EXPECT_EQ(literal.name, "A.B");
    EXPECT_EQ(literal.arguments, (Args{{"X", "it's"}, {"Y", "12"}, {"Z", std::nullopt}}));
}

TEST(SqlDialect, RejectsWhatItCannotTranslate)
{
    const std::pair<const char*, const char*> cases[] = {
        {"select :MISSING", "Parâmetro MISSING não informado"},
        {"x = #Replace(:MISSING)", "Parâmetro MISSING não informado"},
        {"select 'open", "Literal sem fim na instrução SQL"},
        {"select \"open", "Literal sem fim na instrução SQL"},
        {"x = #Replace(BANCO)", "#Replace sem parâmetro"},
        {"#call A.B(X=:CLIENTE", "#call mal formado"},
        {"#call A.B(X) ", "#call mal formado"},
        {"#call (X=1)", "#call mal formado"},
        {"#call A.B(X=1) extra", "#call mal formado"},
    };
    // Each text must throw Exception with exactly this message; a text that translates records a
    // failure instead.
    for (const auto& [text, message] : cases) {
        try {
            TranslateSql(text, kParams);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message) << text;
        }
    }
}

TEST(AppConfig, ReadsServicesAndDatabasesByUpperCaseName)
{
    // Section names match regardless of case, and keys come back upper-cased. Values are trimmed
    // and split only at the first =, so a = inside the database string survives. Lines beginning
    // with ;, lines without =, and other sections are passed over.
    const auto config =
        ParseAppConfig("; stand-in\r\n[Services]\r\n Ralvento = Ralvento.dll \r\n[other]\r\nx=y\r\n[databases]\r\n"
                       "tamarinds=DRIVER={SQLite3};Database=/tmp/a=b.db\r\nno equals sign\r\n");
    EXPECT_EQ(config.services, (std::map<std::string, std::string>{{"RALVENTO", "Ralvento.dll"}}));
    EXPECT_EQ(config.databases,
              (std::map<std::string, std::string>{{"TAMARINDS", "DRIVER={SQLite3};Database=/tmp/a=b.db"}}));
}
