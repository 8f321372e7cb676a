// SPDX-License-Identifier: Apache-2.0
// The host's filter-parameter text at one million characters, in the shapes that
// once cost a scan of the text's end per token (tokens followed by control
// characters) or a shift of the list per condition (many "AND" entries), beside a
// plain list of tokens:
//
//   separar_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "module/separar_parametros.h"

#include <benchmark/benchmark.h>

using namespace orvane;

namespace {

constexpr qsizetype kLength = 1000000;

// |head| repeated over about |headLength| characters, then |tail| to a million.
QString shape(const QString& head, qsizetype headLength, QChar tail)
{
    QString text = head.repeated(headLength / head.size());
    return text + QString(kLength - text.size(), tail);
}

void separar(benchmark::State& state, const QString& text)
{
    for (auto _ : state) {
        QString s = text;
        SepararParametros(s);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

} // namespace

BENCHMARK_CAPTURE(separar, plainTokens, shape(QStringLiteral("p1234 "), kLength, QLatin1Char(' ')))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(separar, tokensThenTabs,
                  shape(QString(49, QLatin1Char('x')) + QLatin1Char(' '), kLength / 2, QLatin1Char('\t')))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(separar, shortTokensThenControls, shape(QStringLiteral("ab "), kLength / 10, QChar(0x1F)))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(separar, conditionsAmongTokens, shape(QStringLiteral("AND x "), kLength, QLatin1Char(' ')))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
