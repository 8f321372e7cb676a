// SPDX-License-Identifier: Apache-2.0
// The contracts' closing read: through the application server's backend, as the
// client's refresh asks for it, against the raw read of the same rows by the
// database's own C library. The dataset's load is left out: this is the server's half.
//
//   read_bench [benchmark options]                       SQLite, a file of its own
//   read_bench [benchmark options] CONNINFO              an empty PostgreSQL database

#include "bench/floors.h"
#include "server/backend.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace orvane;

namespace {

constexpr int kContracts = 100000;

QString g_conninfo; // empty: SQLite

struct Fixture {
    QTemporaryDir dir;
    QString engine = g_conninfo.isEmpty() ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
    QString path = g_conninfo.isEmpty() ? dir.filePath(QStringLiteral("read.db")) : g_conninfo;
    std::unique_ptr<server::Backend> backend;

    Fixture()
    {
        backend = server::Backend::open({engine, path, {}, g_conninfo.isEmpty()});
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
    const Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::readFloor(f.engine, f.path, kContracts));
    state.counters["rows"] = kContracts;
}

} // namespace

BENCHMARK(BM_RawRead)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackendRead)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "usage: read_bench [benchmark options] [CONNINFO]\n");
        return 2;
    }
    if (argc == 2)
        g_conninfo = QString::fromLocal8Bit(argv[1]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
