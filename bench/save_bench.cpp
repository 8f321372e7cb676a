// SPDX-License-Identifier: Apache-2.0
// What a durable commit costs: N novelties written through the SQLite backend's
// insertRows in one transaction, with the connection at synchronous = NORMAL (a
// commit can be lost on power failure) and at FULL (it cannot), in one run:
//
//   save_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include "tests/support/test_database.h"

#include "server/backend.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <memory>

using namespace orvane;

namespace {

// Both the company's size and the largest batch: save() copies its rows from the front of the
// novelties, so no Arg below may exceed it.
constexpr int kContracts = 10000;

struct Fixture {
    test::TestDatabase db{QStringLiteral("sqlite")};
    std::unique_ptr<server::Backend> backend;
    std::vector<QVariantList> novelties;

    Fixture()
    {
        backend = db.open();
        server::createSchema(*backend);
        server::generateCompany(*backend, kContracts, {{"BENCH", "Banco", "D", "clave-b"}});
        const server::DataPacket contracts =
            backend->query(QStringLiteral("select cod_empl, nro_cont from nm_contr where cod_empr = 1"), {});
        const QDateTime paid(QDate(2026, 3, 31), QTime());
        // One novelty per contract, its values matched by position to kColumns; a change of order
        // in one needs the same in the other.
        for (int r = 0; r < contracts.rowCount(); ++r)
            novelties.push_back({1, contracts.value(r, 0), contracts.value(r, 1), 1, paid, QStringLiteral("F"), 1.0,
                                 QStringLiteral("P")});
    }
};

Fixture& fixture()
{
    // Built on the first call, before that run's timed loop, then shared, so the company is
    // generated only once.
    static Fixture f;
    return f;
}

const QStringList kColumns = {QStringLiteral("cod_empr"), QStringLiteral("cod_empl"), QStringLiteral("nro_cont"),
                              QStringLiteral("cod_conc"), QStringLiteral("fec_pago"), QStringLiteral("tip_nove"),
                              QStringLiteral("can_nove"), QStringLiteral("est_nove")};

void save(benchmark::State& state, const char* synchronous)
{
    Fixture& f = fixture();
    // The setting stays on the shared connection, so each run sets its own; SQLite refuses to
    // change it inside a transaction.
    f.backend->executeScript(QStringLiteral("PRAGMA synchronous = %1").arg(QLatin1String(synchronous)));
    const std::vector<QVariantList> rows(f.novelties.begin(), f.novelties.begin() + state.range(0));
    for (auto _ : state) {
        server::Transaction transaction(*f.backend);
        f.backend->insertRows(QStringLiteral("nm_noved"), kColumns, rows, {});
        transaction.commit();
        // The delete is untimed and empties the table, so that each iteration inserts the same
        // rows afresh.
        state.PauseTiming();
        f.backend->execute(QStringLiteral("delete from nm_noved"), {});
        state.ResumeTiming();
    }
    // Counts rows, not commits: 3 iterations of 100 rows give 300 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// With 1 row the commit's cost stands nearly alone; with 10000 it is spread over the batch.
BENCHMARK_CAPTURE(save, normal, "NORMAL")->Arg(1)->Arg(100)->Arg(kContracts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(save, full, "FULL")->Arg(1)->Arg(100)->Arg(kContracts)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
