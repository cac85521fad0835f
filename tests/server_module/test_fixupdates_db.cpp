// FIXUPDATES end to end: the stand-in server loads Ralvento.dll and runs the method on the demo
// database named by ORV_TEST_DB (an ODBC connection string: SQLite or PostgreSQL). Every case
// starts from the seed's relations:
//   C004-237, C007-237, C005-001, C006-0'1
// and the range 01000000-01999999 selects C001, C002 (twice), C003 and C007. A load of 5,000 more
// clients, billed in 20000000-20004999, serves the calls that overlap.
#include "outside/appserver/orvAppServer.h"
#include "outside/appserver/orvOdbc.h"
#include "outside/appserver/orvOdbcPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

using namespace orv;

namespace {

using Relations = std::set<std::string>; // "cliente-cod_banco"

// SetUp inserts these by internal bank numbers 2, 2, 1 and 3, which the bancos table is expected
// to map to these codes.
const Relations kSeed = {"C004-237", "C007-237", "C005-001", "C006-0'1"};

std::string ConnectionString()
{
    // An unset variable gives an empty text, and every test then skips in SetUp.
    const char* text = std::getenv("ORV_TEST_DB");
    return text ? text : "";
}

class FixUpdatesDb : public ::testing::Test {
protected:
    static inline AppServer* server = nullptr;

    // The server is built even without a database, since the skip happens per test in SetUp.
    static void SetUpTestSuite()
    {
        AppConfig config;
        config.services["RALVENTO"] = "Ralvento.dll";
        config.databases["TAMARINDS"] = ConnectionString();
        server = new AppServer(config, ServerProgramFolder());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        if (ConnectionString().empty())
            GTEST_SKIP() << "ORV_TEST_DB not set";
        OdbcConnection db(ConnectionString());
        // All relations are deleted and the seed is written again, so each test and each case
        // starts from kSeed.
        db.Execute({"DELETE FROM clientes_bancos", {}});
        for (const auto& [client, bank] : {std::pair{"C004", 2}, {"C007", 2}, {"C005", 1}, {"C006", 3}})
            db.Execute(
                {"INSERT INTO clientes_bancos (cliente, banco) VALUES (?, " + std::to_string(bank) + ")", {client}});
        db.Commit();
    }

    // Joins to bancos to report bank codes instead of internal numbers. A null column shows as ?.
    static Relations Current()
    {
        OdbcConnection db(ConnectionString());
        const auto result = db.Execute(
            {"SELECT cb.cliente, b.cod_banco FROM clientes_bancos cb JOIN bancos b ON b.banco = cb.banco", {}});
        Relations relations;
        for (const auto& row : result.rows)
            relations.insert(row[0].value_or("?") + "-" + row[1].value_or("?"));
        return relations;
    }

    // CLEAR is last, so pop_back drops it in the missing-input test.
    static InputValues Inputs(const std::string& bank, const std::string& start, const std::string& end,
                              InputValue clear)
    {
        return {{"COD_BANCO", InputValue::Of(bank)},
                {"START_CEP", InputValue::Of(start)},
                {"END_CEP", InputValue::Of(end)},
                {"CLEAR", std::move(clear)}};
    }
};

// Clients K0000.. with one billing address each, at 20000000 + their number.
class ClientLoad {
public:
    ClientLoad(const std::string& connection, int count) : connection_(connection)
    {
        // Leftovers of an earlier run are removed first, so the inserted names and numbers do not
        // collide.
        Remove();
        OdbcConnection db(connection_);
        constexpr int kBatch = 500;
        // Rows go in batches of 500 per statement, so 5000 clients take 10 rounds of two inserts.
        for (int first = 0; first < count; first += kBatch) {
            std::string clients = "INSERT INTO clientes (cliente, gerador, nome) VALUES ";
            std::string addresses =
                "INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep) VALUES ";
            for (int i = first; i < std::min(count, first + kBatch); ++i) {
                // kFirstId plus i serves as both gerador and endereco. Client 42 is K0042, with
                // number 100042 and CEP 20000042.
                const std::string n = std::to_string(i), id = std::to_string(kFirstId + i);
                // No comma goes before the first row of each batch.
                const char* comma = i > first ? ", " : "";
                clients += comma + ("('" + Name(i) + "', " + id + ", 'Carga " + n + "')");
                addresses += comma + ("(" + id + ", " + id + ", 'T', '" + Cep(i) + "')");
            }
            db.Execute({clients, {}});
            db.Execute({addresses, {}});
        }
        db.Commit();
    }
    ~ClientLoad() { Remove(); }
    static std::string Name(int i)
    {
        // Eight bytes hold the K, the digits and the terminator: 42 gives K0042.
        char name[8];
        std::snprintf(name, sizeof name, "K%04d", i);
        return name;
    }
    static std::string Cep(int i) { return std::to_string(20000000 + i); }
    // How many of the load's clients are related to some bank.
    int Related() const
    {
        OdbcConnection db(connection_);
        // LIKE 'K%' limits the count to the load's clients.
        const auto result = db.Execute({"SELECT COUNT(*) FROM clientes_bancos WHERE cliente LIKE 'K%'", {}});
        return std::stoi(result.rows.at(0).at(0).value_or("-1"));
    }

private:
    static constexpr int kFirstId = 100000;
    std::string connection_;

    // Relations and addresses are deleted before the clients they refer to. Only the load's rows
    // go: names starting with K and numbers from kFirstId up.
    void Remove()
    {
        OdbcConnection db(connection_);
        db.Execute({"DELETE FROM clientes_bancos WHERE cliente LIKE 'K%'", {}});
        db.Execute({"DELETE FROM enderecos_cadastro WHERE gerador >= " + std::to_string(kFirstId), {}});
        db.Execute({"DELETE FROM clientes WHERE cliente LIKE 'K%'", {}});
        db.Commit();
    }
};

// Removals run before additions, so a relation listed in both ends up present.
Relations With(Relations base, std::initializer_list<const char*> added,
               std::initializer_list<const char*> removed = {})
{
    for (const char* r : removed)
        base.erase(r);
    base.insert(added.begin(), added.end());
    return base;
}

} // namespace

TEST_F(FixUpdatesDb, RelatesTheRangesBillingClients)
{
    struct Case {
        const char* what;
        const char* command;
        InputValues inputs;
        Relations expected;
    };
    const InputValue yes = InputValue::Bool(true), no = InputValue::Bool(false);
    // With CLEAR true the bank's seed relations go and those in range are added again, so C007-237
    // comes back and C004-237 does not. The text 1 counts as false, and the one-CEP range 01500000
    // selects only C002. The injected code matches no bank, so nothing is deleted.
    const Case cases[] = {
        {"CLEAR true deletes only that bank's relations", "RALVENTO.PROCESSAMENTOS.FIXUPDATES",
         Inputs("237", "01000000", "01999999", yes), With(kSeed, {"C001-237", "C002-237", "C003-237"}, {"C004-237"})},
        {"CLEAR false deletes nothing; lower-case method", "RALVENTO.processamentos.fixupdates",
         Inputs("237", "01000000", "01999999", no), With(kSeed, {"C001-237", "C002-237", "C003-237"})},
        {"CLEAR empty text deletes nothing", "RALVENTO.PROCESSAMENTOS.FIXUPDATES",
         Inputs("001", "01000000", "01999999", InputValue::Of("")),
         With(kSeed, {"C001-001", "C002-001", "C003-001", "C007-001"})},
        {"CLEAR text 1 is not true", "RALVENTO.PROCESSAMENTOS.FIXUPDATES",
         Inputs("237", "01500000", "01500000", InputValue::Of("1")), With(kSeed, {"C002-237"})},
        {"empty range relates nothing", "RALVENTO.PROCESSAMENTOS.FIXUPDATES", Inputs("237", "05000000", "05999999", no),
         kSeed},
        {"quoted bank code", "RALVENTO.PROCESSAMENTOS.FIXUPDATES", Inputs("0'1", "01000000", "01999999", yes),
         With(kSeed, {"C001-0'1", "C002-0'1", "C003-0'1", "C007-0'1"}, {"C006-0'1"})},
        {"injection in the bank code deletes nothing", "RALVENTO.PROCESSAMENTOS.FIXUPDATES",
         Inputs("x' OR '1'='1", "05000000", "05999999", yes), kSeed},
    };
    for (const auto& c : cases) {
        // Resets the seed, since the cases share one test.
        SetUp();
        const auto result = server->Call(c.command, c.inputs);
        EXPECT_EQ(result.code, 0) << c.what << ": " << result.text;
        EXPECT_EQ(Current(), c.expected) << c.what;
    }
}

TEST_F(FixUpdatesDb, AnUnknownBankFailsWithTheDatabasesMessageAndChangesNothing)
{
    // Bank 999 is unknown. The call fails, and the CLEAR delete that ran before the failure must
    // be undone, leaving kSeed.
    const auto result = server->Call("RALVENTO.PROCESSAMENTOS.FIXUPDATES",
                                     Inputs("999", "01000000", "01999999", InputValue::Bool(true)));
    EXPECT_EQ(result.code, 100);
    // Where it failed, then the database's own message naming the NOT NULL column.
    const auto lineBreak = result.text.find("\r\n");
    ASSERT_NE(lineBreak, std::string::npos) << result.text;
    EXPECT_NE(result.text.find("banco", lineBreak), std::string::npos) << result.text;
    // The failure text carries no call-stack code.
    EXPECT_EQ(result.text.find("Cod. "), std::string::npos) << result.text;
    EXPECT_EQ(Current(), kSeed);
}

TEST_F(FixUpdatesDb, AMissingInputIsReportedByTheServer)
{
    InputValues inputs = Inputs("237", "01000000", "01999999", InputValue::Bool(true));
    inputs.pop_back();
    const auto result = server->Call("RALVENTO.PROCESSAMENTOS.FIXUPDATES", inputs);
    EXPECT_EQ(result.code, 100);
    EXPECT_EQ(result.text, "Parâmetro CLEAR não encontrado");
    EXPECT_EQ(Current(), kSeed);
}

TEST_F(FixUpdatesDb, AFailedCallLeavesNothingOnTheConnectionTheNextCallGets)
{
    // The server keeps its connections between calls: the rolled-back CLEAR must not come back.
    EXPECT_EQ(
        server
            ->Call("RALVENTO.PROCESSAMENTOS.FIXUPDATES", Inputs("999", "01000000", "01999999", InputValue::Bool(true)))
            .code,
        100);
    const auto result = server->Call("RALVENTO.PROCESSAMENTOS.FIXUPDATES",
                                     Inputs("237", "01000000", "01999999", InputValue::Bool(false)));
    EXPECT_EQ(result.code, 0) << result.text;
    // C004-237 is still present, which proves the first call's delete was rolled back and not kept
    // on the pooled connection.
    EXPECT_EQ(Current(), With(kSeed, {"C001-237", "C002-237", "C003-237"}));
}

TEST_F(FixUpdatesDb, EightOverlappingCallsEachSucceed)
{
    // Eight clients at once, each relating its eighth of the load to one of two banks: every call
    // writes, so they run one after another on a database that locks as a whole.
    constexpr int kClients = 5000, kCallers = 8, kShare = kClients / kCallers;
    ClientLoad load(ConnectionString(), kClients);
    std::vector<AppServer::CallResult> results(kCallers);
    std::vector<std::thread> callers;
    for (int k = 0; k < kCallers; ++k)
        callers.emplace_back([&, k] {
            // Odd callers use bank 237 and even ones 001. CLEAR is false, so no call removes
            // another's relations.
            results[k] = server->Call("RALVENTO.PROCESSAMENTOS.FIXUPDATES",
                                      Inputs(k % 2 ? "237" : "001", ClientLoad::Cep(k * kShare),
                                             ClientLoad::Cep((k + 1) * kShare - 1), InputValue::Bool(false)));
        });
    for (auto& caller : callers)
        caller.join();
    for (int k = 0; k < kCallers; ++k)
        EXPECT_EQ(results[k].code, 0) << "caller " << k << ": " << results[k].text;
    // Each load client is related once, and the seed relations remain beside them.
    EXPECT_EQ(load.Related(), kClients);
    EXPECT_EQ(Current().size(), kSeed.size() + kClients);
}

TEST_F(FixUpdatesDb, ThePoolHandsBackOnlyFreeConnectionsAndForgetsTheCatalogue)
{
    const std::string db = ConnectionString();
    OdbcPool pool;
    auto first = pool.Take(db);
    OdbcConnection* kept = first.get();
    // A connection given back with no other holder is the one the next Take returns.
    pool.Give(db, std::move(first));
    auto again = pool.Take(db);
    EXPECT_EQ(again.get(), kept) << "an idle connection is used again";

    // The copy keeps a second owner, so Give does not keep this connection and the next Take
    // returns a different one. That temporary is dropped and never given back.
    auto shared = again; // still held elsewhere: not given back
    pool.Give(db, std::move(again));
    EXPECT_NE(pool.Take(db).get(), kept);

    // Rewrites the procedure body through a separate connection and commits it, so the pooled
    // connection sees a change it did not make.
    auto setBody = [&](const char* body) {
        OdbcConnection admin(db);
        admin.Execute({"DELETE FROM orv_procedures WHERE nome = 'TESTE.POOL'", {}});
        admin.Execute({"INSERT INTO orv_procedures (nome, corpo) VALUES ('TESTE.POOL', ?)", {body}});
        admin.Commit();
    };
    setBody("SELECT 1");
    EXPECT_EQ(shared->ProcedureBody("TESTE.POOL"), "SELECT 1");
    shared->Commit();
    setBody("SELECT 2");
    // shared is now the only owner, so it is accepted back. The next Take must then read SELECT 2
    // rather than a body remembered from before.
    pool.Give(db, std::move(shared));
    EXPECT_EQ(pool.Take(db)->ProcedureBody("TESTE.POOL"), "SELECT 2") << "a body changed between calls is read anew";
    // Removes the test procedure so later runs start without it.
    OdbcConnection admin(db);
    admin.Execute({"DELETE FROM orv_procedures WHERE nome = 'TESTE.POOL'", {}});
    admin.Commit();
}
