// The engine's list of a million rows: appending (the whole time and the longest single append,
// which is how long a window's thread would freeze) and sorting the address list.

#include "bench/addresses.h"
#include "bench/benchmain.h"
#include "mailtrawl/engine/rowlist.h"
#include "mailtrawl/results/listfile.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using Ms = std::chrono::duration<double, std::milli>;

const QStringList &addresses(qsizetype n)
{
    static QStringList rows;
    if (rows.size() != n)
        rows = trawl::bench::makeAddresses(n);
    return rows;
}

// Appends n rows, publishing every 1000 as the crawl's notifications would.
void appendRows(benchmark::State &state)
{
    const qsizetype n = state.range(0);
    const QStringList &rows = addresses(n);
    double longestMs = 0;
    double longestBatchMs = 0;
    std::unique_ptr<trawl::RowList> list;
    for (auto _ : state) {
        state.PauseTiming(); // dropping the last list is not part of adding
        list = std::make_unique<trawl::RowList>();
        state.ResumeTiming();
        auto batchStart = std::chrono::steady_clock::now();
        for (qsizetype i = 0; i < n; ++i) {
            const auto start = std::chrono::steady_clock::now();
            list->append(rows.at(i));
            const auto end = std::chrono::steady_clock::now();
            longestMs = std::max(longestMs, Ms(end - start).count());
            if (i % 1000 == 999) {
                list->publish();
                longestBatchMs = std::max(longestBatchMs, Ms(end - batchStart).count());
                batchStart = end;
            }
        }
        benchmark::DoNotOptimize(list->size());
    }
    // A batch is what a window's thread adds between two turns of its event loop.
    state.counters["longest_append_ms"] = longestMs;
    state.counters["longest_batch_ms"] = longestBatchMs;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(appendRows)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The Sort command on the address list, in a given locale.
void sortAddresses(benchmark::State &state, const QLocale &locale)
{
    const qsizetype n = state.range(0);
    trawl::RowList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.setRows(addresses(n));
        state.ResumeTiming();
        trawl::sortAddresses(list, locale);
        benchmark::DoNotOptimize(list.at(0));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// The C locale is what a system without a language setting (LANG=C.UTF-8) sorts in.
BENCHMARK_CAPTURE(sortAddresses, C, QLocale::c())
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(sortAddresses, en_US, QLocale(QLocale::English, QLocale::UnitedStates))
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// A locale without the per-character ranks: every comparison is the collator's.
BENCHMARK_CAPTURE(sortAddresses, de_DE, QLocale(QLocale::German, QLocale::Germany))
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(sortAddresses, zh_CN, QLocale(QLocale::Chinese, QLocale::China))
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char *argv[])
{
    return trawl::bench::runWithQt(argc, argv);
}
