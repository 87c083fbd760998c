// The search history: what add() costs the crawl's thread per sighting (the whole time and the
// longest single call), how long the writer takes to commit 100,000 sightings, and the readers
// over such a search.

#include "bench/addresses.h"
#include "bench/benchmain.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/history.h"
#include "mailtrawl/results/statefile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using Ms = std::chrono::duration<double, std::milli>;
using trawl::History;
using trawl::Sighting;

constexpr qsizetype PerPage = 10; // sightings of one scanned page, added in one call

// Pages of sightings: n sightings of n / 2 distinct addresses, so that half are upserts of an
// address already written.
const QList<QList<Sighting>> &pages(qsizetype n)
{
    static QList<QList<Sighting>> result;
    static qsizetype made = 0;
    if (made == n)
        return result;
    const QStringList addresses = trawl::bench::makeAddresses(std::max<qsizetype>(1, n / 2));
    const QDateTime start = QDateTime::currentDateTimeUtc();
    result.clear();
    for (qsizetype i = 0; i < n; i += PerPage) {
        QList<Sighting> page;
        const QString url =
            QStringLiteral("http://site%1.example.org/page%2.htm").arg(i % 97).arg(i);
        for (qsizetype j = i; j < std::min(n, i + PerPage); ++j)
            page.append({addresses.at(j % addresses.size()), url, int(i % 4), start.addMSecs(j),
                         j < addresses.size()});
        result.append(page);
    }
    made = n;
    return result;
}

struct OpenHistory
{
    OpenHistory()
    {
        history.open(folder.filePath(QStringLiteral("history.sqlite")));
        search = history.beginSearch({0, false, "bench", {}, {}, "bench", {}});
    }
    QTemporaryDir folder;
    History history;
    qint64 search = 0;
};

// add() on the caller's thread, a page at a time; the writer commits meanwhile.
void addPerSighting(benchmark::State &state)
{
    const auto &all = pages(state.range(0));
    double longestMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto open = std::make_unique<OpenHistory>();
        state.ResumeTiming();
        for (const QList<Sighting> &page : all) {
            const auto start = std::chrono::steady_clock::now();
            open->history.add(open->search, page);
            longestMs = std::max(longestMs, Ms(std::chrono::steady_clock::now() - start).count());
        }
        state.PauseTiming();
        open.reset(); // the commit is the other benchmark's
        state.ResumeTiming();
    }
    state.counters["longest_add_ms"] = longestMs;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(addPerSighting)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// From the first add() until flush() returns: everything committed.
void commitSightings(benchmark::State &state)
{
    const auto &all = pages(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto open = std::make_unique<OpenHistory>();
        state.ResumeTiming();
        for (const QList<Sighting> &page : all)
            open->history.add(open->search, page);
        open->history.flush();
        state.PauseTiming();
        open.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(commitSightings)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime(); // the work is on the writer's thread

// The readers over a search of n sightings: its provenance, and the whole history's rows.
void readSearch(benchmark::State &state)
{
    OpenHistory open;
    for (const QList<Sighting> &page : pages(state.range(0)))
        open.history.add(open.search, page);
    open.history.flush();
    for (auto _ : state) {
        benchmark::DoNotOptimize(open.history.provenance(open.search).size());
        benchmark::DoNotOptimize(open.history.rows().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(readSearch)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A save along the way of a search of n rows (pending URLs, a tenth of them addresses) with
// a second's sightings queued: the snapshot, the history committing up to it, the state file
// replaced. What a checkpoint takes from start to end, most of it on the worker thread.
void checkpoint(benchmark::State &state)
{
    const qint64 n = state.range(0);
    OpenHistory open;
    trawl::SearchState search;
    for (qint64 i = 0; i < n; ++i) {
        search.pending().append(
            QStringLiteral("https://www.site%1.example.com/page-%2.html").arg(i % 40).arg(i), 2,
            {});
        if (i % 10 == 0)
            search.addresses().append(
                QStringLiteral("person%1@site%2.example.com").arg(i).arg(i % 40));
    }
    search.pending().publish();
    search.addresses().publish();
    const QString path = open.folder.filePath(QStringLiteral("imxpt.dll"));
    const auto &second = pages(1'000);
    for (auto _ : state) {
        state.PauseTiming();
        for (const QList<Sighting> &page : second)
            open.history.add(open.search, page);
        state.ResumeTiming();
        const trawl::StateSnapshot snapshot = trawl::takeStateSnapshot(search);
        open.history.committer()();
        QString error;
        if (!trawl::writeStateFile(path, snapshot, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(checkpoint)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The end of a run after a crawl of n pages (ten sightings a page, every write committed):
// closing the history folds its journal into the file.
void foldAtEnd(benchmark::State &state)
{
    const auto &all = pages(state.range(0) * PerPage);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto history = std::make_unique<History>();
        history->open(folder.filePath(QStringLiteral("history.sqlite")));
        const qint64 search = history->beginSearch({0, false, "bench", {}, {}, "bench", {}});
        for (const QList<Sighting> &page : all)
            history->add(search, page);
        history->flush();
        state.ResumeTiming();
        history.reset();
    }
}
BENCHMARK(foldAtEnd)->Arg(5'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char *argv[])
{
    return trawl::bench::runWithQt(argc, argv);
}
