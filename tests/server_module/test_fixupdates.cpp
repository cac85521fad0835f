// FIXUPDATES against recording fakes of the server's commands: statement texts, call order,
// the CLEAR rule and the quoting of the bank code.
#include "server_module/sUpdateCeps.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace orv;

namespace {

// One event list is shared by the factory and every command, so the test sees all their calls in a
// single order.
struct Log {
    std::vector<std::string> events;
};

class FakeCommand : public ServerCommand {
public:
    // failOn is a text that makes Execute throw when it is found in an executed statement. An
    // empty failOn never throws.
    FakeCommand(Log& log, int id, std::vector<std::map<std::string, std::string>> rows, std::string failOn)
        : log_(log), id_(id), rows_(std::move(rows)), failOn_(std::move(failOn))
    {
    }
    void SetParam(const std::string& name, const std::string& value) override
    {
        log_.events.push_back(Tag() + "param " + name + "=" + value);
    }
    void Execute(const std::string& statement) override
    {
        // Only the first 12 characters are logged, which is enough to tell the three statements
        // apart.
        log_.events.push_back(Tag() + "exec " + statement.substr(0, 12));
        // The exec event is logged before the throw, so a failing statement is always the last
        // event.
        if (!failOn_.empty() && statement.find(failOn_) != std::string::npos)
            throw Exception("falha do banco: " + statement.substr(0, 12));
    }
    void First() override { row_ = 0; }
    // The cursor is past the end once row_ reaches the row count, so a command with no rows is at
    // its end at once.
    bool Eof() override { return row_ >= rows_.size(); }
    void Next() override { ++row_; }
    // at throws when the row or the field is absent, so a wrong field name fails the test.
    std::string Field(const std::string& name) override { return rows_.at(row_).at(name); }

private:
    Log& log_;
    int id_;
    std::vector<std::map<std::string, std::string>> rows_;
    std::string failOn_;
    size_t row_ = 0;
    std::string Tag() const { return "cmd" + std::to_string(id_) + " "; }
};

class FakeFactory : public ServerCommandFactory {
public:
    FakeFactory(Log& log, std::vector<std::map<std::string, std::string>> rows, std::string failOn = {})
        : log_(log), rows_(std::move(rows)), failOn_(std::move(failOn))
    {
    }
    // Commands are numbered in creation order, so cmd1 is the selection, and the expected logs
    // show cmd2 relating and cmd3 deleting.
    std::unique_ptr<ServerCommand> NewCommand(const std::string& database) override
    {
        log_.events.push_back("factory " + database);
        ++made_;
        // Only the first command (the selection) has rows.
        return std::make_unique<FakeCommand>(log_, made_, made_ == 1 ? rows_ : decltype(rows_){}, failOn_);
    }

private:
    Log& log_;
    std::vector<std::map<std::string, std::string>> rows_;
    std::string failOn_;
    int made_ = 0;
};

class FakeInputs : public ServerInputs {
public:
    explicit FakeInputs(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    std::string Text(const std::string& name) override { return values_.at(name); }

private:
    std::map<std::string, std::string> values_;
};

// Builds the four inputs with a fixed range. The bank defaults to 237.
FakeInputs Inputs(const std::string& clear, const std::string& bank = "237")
{
    return FakeInputs({{"COD_BANCO", bank}, {"START_CEP", "01000000"}, {"END_CEP", "01999999"}, {"CLEAR", clear}});
}

} // namespace

TEST(FixUpdates, StatementTextsAreExact)
{
    // The select text holds runs of seven and two spaces, and they must match exactly.
    const std::string seven(7, ' ');
    EXPECT_EQ(std::string(kFixUpdatesDeleteSql),
              "Delete from clientes_bancos cb where cb.banco= (select sb.banco from bancos sb where "
              "sb.cod_banco=#Replace(:banco))");
    EXPECT_EQ(std::string(kFixUpdatesSelectSql),
              "SELECT C.CLIENTE, (SELECT B.BANCO FROM BANCOS B WHERE B.COD_BANCO = :COD_BANCO) AS BANCO FROM "
              "enderecos_cadastro EC INNER JOIN (SELECT GERADOR, CLIENTE FROM CLIENTES ORDER BY 1) AS C ON "
              "C.gerador = EC.gerador WHERE EC.endereco_cobranca = \"T\" AND" +
                  seven + "EC.cep IS NOT NULL AND" + seven + "EC.cep" + std::string(2, ' ') +
                  "between :START_CEP AND :END_CEP ORDER BY 1");
    EXPECT_EQ(std::string(kFixUpdatesRelateSql),
              "#call TAMARINDS.CLIENTES_BANCOS.RELACIONA(CLIENTE=:CLIENTE, BANCO=:BANCO)");
}

TEST(FixUpdates, ClearDeletesFirstThenSelectsThenRelatesEachRowInOrder)
{
    Log log;
    // Two selected rows, so the relate command should run twice.
    FakeFactory factory(log, {{{"CLIENTE", "C001"}, {"BANCO", "2"}}, {{"CLIENTE", "C002"}, {"BANCO", "2"}}});
    auto inputs = Inputs("-1");
    FixUpdates(inputs, factory);
    // All three commands are made before any of them runs. The delete goes first with the quoted
    // bank code, the selection gets the code unquoted, and cmd2 is reused for every row with its
    // CLIENTE and BANCO.
    const std::vector<std::string> expected = {
        "factory tamarinds",           "factory tamarinds",        "factory tamarinds",
        "cmd3 param BANCO='237'",      "cmd3 exec Delete from ",   "cmd1 param START_CEP=01000000",
        "cmd1 param END_CEP=01999999", "cmd1 param COD_BANCO=237", "cmd1 exec SELECT C.CLI",
        "cmd2 param CLIENTE=C001",     "cmd2 param BANCO=2",       "cmd2 exec #call TAMARI",
        "cmd2 param CLIENTE=C002",     "cmd2 param BANCO=2",       "cmd2 exec #call TAMARI",
    };
    EXPECT_EQ(log.events, expected);
}

TEST(FixUpdates, OnlyTheExactTextMinusOneClears)
{
    // Padded, numeric and textual true values all fail the exact comparison with -1.
    for (const char* clear : {"0", "", "1", "true", "-1 ", " -1", "TRUE"}) {
        Log log;
        FakeFactory factory(log, {});
        auto inputs = Inputs(clear);
        FixUpdates(inputs, factory);
        for (const auto& e : log.events)
            EXPECT_EQ(e.find("cmd3"), std::string::npos) << "CLEAR=\"" << clear << "\": " << e;
    }
}

TEST(FixUpdates, BankCodeBecomesOneQuotedLiteral)
{
    // Each quote is doubled and the whole is wrapped in quotes: 0'1 becomes '0''1', and two quotes
    // become six.
    const std::pair<std::string, std::string> cases[] = {
        {"237", "'237'"}, {"0'1", "'0''1'"}, {"", "''"}, {"x' OR '1'='1", "'x'' OR ''1''=''1'"}, {"''", "''''''"}};
    for (const auto& [code, literal] : cases) {
        EXPECT_EQ(QuotedSqlLiteral(code), literal);
        Log log;
        FakeFactory factory(log, {});
        auto inputs = Inputs("-1", code);
        FixUpdates(inputs, factory);
        // Index 3 comes right after the three factory events and is the delete's only parameter.
        EXPECT_EQ(log.events.at(3), "cmd3 param BANCO=" + literal);
    }
}

TEST(FixUpdates, AFailingStatementEndsTheMethodWithItsMessage)
{
    Log log;
    // Every statement containing #call fails, so the first relate throws.
    FakeFactory factory(log, {{{"CLIENTE", "C001"}, {"BANCO", ""}}, {{"CLIENTE", "C002"}, {"BANCO", ""}}}, "#call");
    auto inputs = Inputs("0");
    try {
        FixUpdates(inputs, factory);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The command's exception reaches the caller with its message unchanged.
        EXPECT_EQ(e.Message(), "falha do banco: #call TAMARI");
    }
    EXPECT_EQ(log.events.back(), "cmd2 exec #call TAMARI"); // the second row is never related
    // A single relate exec shows that the loop stopped at the first row.
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "cmd2 exec #call TAMARI"), 1);
}
