// SPDX-License-Identifier: Apache-2.0
// Exact two-field lookups on a 100,000-row client dataset: through the dataset's hash
// index, and by walking the rows as a partial or case-insensitive search does.

#include "tests/support/test_database.h"

#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dataset/dcom_connection.h"
#include "server/schema/schema.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace orvane;

namespace {

// Times the same two-field key search on one client dataset in two ways: lookup through the index
// and a case-insensitive locate that walks the rows. Both benchmarks call lookupKey, which takes
// the dataset from a fixture built once and shared, so neither may change its rows. The row count
// also sets the iterations of the indexed benchmark.
constexpr int kRows = 100000;

struct Fixture {
    // Members are destroyed in reverse order, so the dataset goes before the connection it points
    // to, and the connection before the database.
    test::TestDatabase db{QStringLiteral("sqlite")};
    SDCOMConnection connection;
    std::unique_ptr<SClientDataSet> ds;

    Fixture()
    {
        server::createSchema(*db.open());
        connection.open(QStringLiteral("sqlite"), db.params().alias, QString());
        ds = std::make_unique<SClientDataSet>(QStringLiteral("QryCargos"));
        ds->setProviderName(QStringLiteral("DtsPEmpleados"));
        ds->setRemoteServer(&connection);
        ds->setSql({QStringLiteral("select cod_empl, nro_cont, cod_ccos from nm_contr")});
        ds->addField({"cod_empl", FieldType::Float});
        ds->addField({"nro_cont", FieldType::String, 12});
        ds->addField({"cod_ccos", FieldType::Smallint});
        ds->open();
        ds->disableControls();
        for (int i = 0; i < kRows; ++i) {
            ds->append();
            ds->fieldByName(u"cod_empl").setAsFloat(1000000.0 + i);
            ds->fieldByName(u"nro_cont").setAsString(QStringLiteral("G%1").arg(i, 7, 10, QLatin1Char('0')));
            ds->fieldByName(u"cod_ccos").setAsInteger(i % 50);
            ds->post();
        }
    }
};

Fixture& fixture()
{
    // Built at the first call, which lookupKey makes ahead of its timed loop, so filling the rows
    // is not measured.
    static Fixture f;
    return f;
}

const QString kKeys = QStringLiteral("cod_empl;nro_cont");

void lookupKey(benchmark::State& state, bool indexed)
{
    SClientDataSet& ds = *fixture().ds;
    // 7919 shares no factor with 100,000, so 100,000 iterations reach each row once: 0, 7919,
    // 15838, and at i = 13, 102947 % 100000 = 2947.
    std::uint64_t i = 0;
    for (auto _ : state) {
        // Spread over the whole dataset, so the walk costs half the rows on average.
        const int row = int((i++ * 7919) % kRows);
        // Must be formed as the fixture forms it: row 7919 is 1007919.0 with "G0007919".
        const QVariantList key{1000000.0 + row, QStringLiteral("G%1").arg(row, 7, 10, QLatin1Char('0'))};
        if (indexed)
            benchmark::DoNotOptimize(ds.lookup(kKeys, key, QStringLiteral("cod_ccos")));
        else
            benchmark::DoNotOptimize(ds.locate(kKeys, key, LocateCaseInsensitive));
    }
    state.counters["rows"] = kRows;
}

void BM_LookupIndexed(benchmark::State& state)
{
    lookupKey(state, true);
}
void BM_LookupLinearScan(benchmark::State& state)
{
    lookupKey(state, false);
}

} // namespace

BENCHMARK(BM_LookupIndexed)
    ->Iterations(kRows)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
// Far fewer iterations, because one walk passes about 50,000 rows: 200 of them already make some
// 10 million.
BENCHMARK(BM_LookupLinearScan)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
