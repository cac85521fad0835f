// What the stand-in spends translating each FIXUPDATES statement (once per related client for
// the relation's procedure body).
#include "outside/appserver/orvSqlDialect.h"
#include "server_module/sUpdateCeps.h"

#include <benchmark/benchmark.h>

namespace {

const orv::SqlParams kParams = {
    {"BANCO", "'237'"}, {"COD_BANCO", "237"}, {"START_CEP", "01000000"}, {"END_CEP", "01999999"}, {"CLIENTE", "C001"}};

void TranslateStatement(benchmark::State& state, const char* text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::TranslateSql(text, kParams));
}

} // namespace

BENCHMARK_CAPTURE(TranslateStatement, selection, orv::kFixUpdatesSelectSql);
BENCHMARK_CAPTURE(TranslateStatement, deletion, orv::kFixUpdatesDeleteSql);
BENCHMARK_CAPTURE(TranslateStatement, relation_call, orv::kFixUpdatesRelateSql);
