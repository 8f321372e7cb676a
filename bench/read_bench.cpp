// The contracts' closing read on SQLite: through the application server's backend, as
// the client's refresh asks for it, against the raw read of the same rows by SQLite's
// own C library. The dataset's load is left out: this is the server's half of it.

#include "bench/floors.h"
#include "server/backend.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace orvane;

namespace {

constexpr int kContracts = 100000;

struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("read.db"));
    std::unique_ptr<server::Backend> backend;

    Fixture()
    {
        backend = server::Backend::open({QStringLiteral("sqlite"), path, {}, true});
        server::createSchema(*backend);
        server::generateCompany(*backend, kContracts, {{"SUPERV", "Supervisora", "D", "bench"}});
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_BackendRead(benchmark::State& state)
{
    server::Backend& backend = *fixture().backend;
    const QString sql = QStringLiteral("select  *  from nm_contr where  ind_acti  <> 'I' ");
    for (auto _ : state) {
        const server::DataPacket packet = backend.query(sql, {});
        if (packet.rowCount() != kContracts)
            state.SkipWithError("not every contract was read");
    }
    state.counters["rows"] = kContracts;
}

void BM_RawRead(benchmark::State& state)
{
    const QString& path = fixture().path;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::readFloor(QStringLiteral("sqlite"), path, kContracts));
    state.counters["rows"] = kContracts;
}

} // namespace

BENCHMARK(BM_RawRead)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackendRead)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
