// SPDX-License-Identifier: Apache-2.0
// One login each time: a known user with a wrong password against a user code that
// does not exist. Both should cost one argon2id verification and the same time; run
// with --benchmark_repetitions=20 --benchmark_report_aggregates_only=true for medians.
// The failure delay is not slept here (both paths would wait the same): this measures
// what could tell the two apart.

#include "tests/support/test_database.h"

#include "server/app_server.h"
#include "server/password.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace orvane;

namespace {

struct Fixture {
    test::TestDatabase db{QStringLiteral("sqlite")};
    std::unique_ptr<server::AppServer> server;

    Fixture()
    {
        server = std::make_unique<server::AppServer>(db.open());
        server::createSchema(server->backend());
        server::addUser(
            server->backend(),
            {QStringLiteral("NOMINA"), QStringLiteral("Auxiliar"), QStringLiteral("N"), QStringLiteral("buena")});
        server->setLoginClock({[] { return QDateTime::currentDateTime(); }, [](std::chrono::milliseconds) {}});
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void login(benchmark::State& state, const char* user)
{
    server::AppServer& server = *fixture().server;
    const std::uint64_t before = server::passwordVerifications();
    for (auto _ : state)
        benchmark::DoNotOptimize(server.login(QString::fromLatin1(user), QStringLiteral("mala")));
    state.counters["verifications"] =
        benchmark::Counter(double(server::passwordVerifications() - before), benchmark::Counter::kAvgIterations);
}

void BM_KnownUserWrongPassword(benchmark::State& state)
{
    login(state, "NOMINA");
}

void BM_UnknownUser(benchmark::State& state)
{
    login(state, "NADIE");
}

// The unknown user first: the path that used to make its dummy hash on first use.
BENCHMARK(BM_UnknownUser)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnownUserWrongPassword)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
