// FIXUPDATES over one range of 10,000 clients on the SQLite demo database, through the stand-in
// server and Ralvento.dll exactly as in production, beside one set-based INSERT ... SELECT doing
// the same work on the same database (the floor for this job). Run by run_bench.sh under Wine.
//   bench_server_fixupdates <ODBC connection string> <clients in range>
#include "outside/appserver/orvAppServer.h"
#include "outside/appserver/orvOdbc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace orv;

namespace {

const char* const kRange[2] = {"03000000", "03999999"};

const char* const kSetBased =
    "INSERT INTO clientes_bancos (cliente, banco) "
    "SELECT DISTINCT C.CLIENTE, (SELECT B.BANCO FROM BANCOS B WHERE B.COD_BANCO = ?) "
    "FROM enderecos_cadastro EC INNER JOIN CLIENTES C ON C.gerador = EC.gerador "
    "WHERE EC.endereco_cobranca = 'T' AND EC.cep IS NOT NULL AND EC.cep BETWEEN ? AND ?";

long long Relations(OdbcConnection& db) {
    const auto r = db.Execute({"SELECT count(*) FROM clientes_bancos WHERE banco = 2", {}});
    return std::atoll(r.rows.at(0).at(0).value_or("0").c_str());
}

void Clear(OdbcConnection& db) {
    db.Execute({"DELETE FROM clientes_bancos WHERE banco = 2", {}});
    db.Commit();
}

template <typename F>
double Seconds(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "uso: bench_server_fixupdates CONEXAO CLIENTES\n");
        return 2;
    }
    const std::string connection = argv[1];
    const long long clients = std::atoll(argv[2]);
    AppConfig config;
    config.services["RALVENTO"] = "Ralvento.dll";
    config.databases["TAMARINDS"] = connection;
    AppServer server(config, ProgramFolder());
    OdbcConnection db(connection);

    for (int round = 1; round <= 2; ++round) {
        Clear(db);
        AppServer::CallResult result;
        const double s = Seconds([&] {
            result = server.Call("RALVENTO.PROCESSAMENTOS.FIXUPDATES",
                                 {{"COD_BANCO", InputValue::Of("237")}, {"START_CEP", InputValue::Of(kRange[0])},
                                  {"END_CEP", InputValue::Of(kRange[1])}, {"CLEAR", InputValue::Bool(true)}});
        });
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
        std::printf("INSERT ... SELECT round %d: %lld relations in %.3f s = %.0f relations/s\n", round, made, s, made / s);
        if (made != clients)
            return 1;
    }
    return 0;
}
