// FIXUPDATES over one range of 10,000 clients on the SQLite demo database, through the stand-in
// server and Ralvento.dll exactly as in production, beside one set-based INSERT ... SELECT doing
// the same work on the same database (the floor for this job); then the same clients as 1,000
// ranges of 10, one call each, as the client sends them. Run by run_bench.sh under Wine.
//   bench_server_fixupdates <ODBC connection string> <clients in range>
#include "outside/appserver/orvAppServer.h"
#include "outside/appserver/orvOdbc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace orv;

namespace {

const char* const kRange[2] = {"03000000", "03999999"};

const char* const kSetBased = "INSERT INTO clientes_bancos (cliente, banco) "
                              "SELECT DISTINCT C.CLIENTE, (SELECT B.BANCO FROM BANCOS B WHERE B.COD_BANCO = ?) "
                              "FROM enderecos_cadastro EC INNER JOIN CLIENTES C ON C.gerador = EC.gerador "
                              "WHERE EC.endereco_cobranca = 'T' AND EC.cep IS NOT NULL AND EC.cep BETWEEN ? AND ?";

AppServer::CallResult FixUpdates(AppServer& server, const std::string& start, const std::string& end)
{
    return server.Call("RALVENTO.PROCESSAMENTOS.FIXUPDATES", {{"COD_BANCO", InputValue::Of("237")},
                                                              {"START_CEP", InputValue::Of(start)},
                                                              {"END_CEP", InputValue::Of(end)},
                                                              {"CLEAR", InputValue::Bool(false)}});
}

// The bench clients' postal codes: client i has 03 followed by i * 99 in six digits.
std::string Cep(long long i)
{
    char text[16];
    std::snprintf(text, sizeof text, "03%06lld", i * 99);
    return text;
}

long long Relations(OdbcConnection& db)
{
    const auto r = db.Execute({"SELECT count(*) FROM clientes_bancos WHERE banco = 2", {}});
    return std::atoll(r.rows.at(0).at(0).value_or("0").c_str());
}

void Clear(OdbcConnection& db)
{
    db.Execute({"DELETE FROM clientes_bancos WHERE banco = 2", {}});
    db.Commit();
}

template <typename F> double Seconds(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "uso: bench_server_fixupdates CONEXAO CLIENTES\n");
        return 2;
    }
    const std::string connection = argv[1];
    const long long clients = std::atoll(argv[2]);
    AppConfig config;
    config.services["RALVENTO"] = "Ralvento.dll";
    config.databases["TAMARINDS"] = connection;
    AppServer server(config, ServerProgramFolder());
    OdbcConnection db(connection);

    for (int round = 1; round <= 2; ++round) {
        Clear(db);
        AppServer::CallResult result;
        const double s = Seconds([&] { result = FixUpdates(server, kRange[0], kRange[1]); });
        const long long made = Relations(db);
        std::printf("FIXUPDATES round %d: result %d, %lld relations in %.3f s = %.0f relations/s\n", round,
                    static_cast<int>(result.code), made, s, made / s);
        if (result.code != 0 || made != clients)
            return 1;
    }
    for (int round = 1; round <= 2; ++round) {
        Clear(db);
        const double s = Seconds([&] {
            db.Execute({kSetBased, {"237", kRange[0], kRange[1]}});
            db.Commit();
        });
        const long long made = Relations(db);
        std::printf("INSERT ... SELECT round %d: %lld relations in %.3f s = %.0f relations/s\n", round, made, s,
                    made / s);
        if (made != clients)
            return 1;
    }
    Clear(db);
    const long long ranges = clients / 10;
    int failed = 0;
    const double s = Seconds([&] {
        for (long long r = 0; r < ranges; ++r)
            failed += FixUpdates(server, Cep(r * 10 + 1), Cep(r * 10 + 10)).code != 0;
    });
    const long long made = Relations(db);
    std::printf("FIXUPDATES %lld ranges of 10: %d failed, %lld relations in %.3f s = %.0f calls/s, %.0f relations/s\n",
                ranges, failed, made, s, ranges / s, made / s);
    return failed || made != clients ? 1 : 0;
}
