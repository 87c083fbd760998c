// A search's pending list at a million and five million URLs of 60 characters: the heap it
// takes per URL, how long the state file takes to write and to read back, how long a save
// along the way holds up the thread of the window, and what looking along it for a row to
// fetch costs.

#include "bench/benchmain.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/engine/sites.h"
#include "mailtrawl/results/statefile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

// Heap bytes in use, as the allocator counts them: what the rows really cost, slack included.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

// The i-th of a crawl's URLs: 60 characters, forty sites, the page that queued it one in fifty.
QString urlOf(qint64 i)
{
    QString url = QStringLiteral("https://www.site%1.example.com/articles/%2/page-%3.html")
                      .arg(i % 40, 2, 10, QLatin1Char('0'))
                      .arg(i / 1000 % 100000, 5, 10, QLatin1Char('0'))
                      .arg(i, 9, 10, QLatin1Char('0'));
    return url.leftJustified(60, QLatin1Char('x'), true);
}

void fill(trawl::SearchState &search, qint64 n)
{
    QString origin;
    for (qint64 i = 0; i < n; ++i) {
        if (i % 50 == 0)
            origin = urlOf(n + i);
        search.pending().append(urlOf(i), int(i % 3 + 1), origin);
    }
    search.pending().publish();
}

void pendingBytesPerUrl(benchmark::State &state)
{
    const qint64 n = state.range(0);
    double perUrl = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const qint64 before = heapInUse();
        auto search = std::make_unique<trawl::SearchState>();
        fill(*search, n);
        perUrl = double(heapInUse() - before) / double(n);
        state.PauseTiming();
        search.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_url"] = perUrl;
}
BENCHMARK(pendingBytesPerUrl)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void saveState(benchmark::State &state)
{
    const qint64 n = state.range(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state"));
    trawl::SearchState search;
    fill(search, n);
    for (auto _ : state) {
        QString error;
        if (!trawl::writeStateFile(path, search, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(saveState)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);

// What a save along the way costs the thread of the window: taking the snapshot. The write
// is the worker's, as long as saveState's.
void checkpointSnapshot(benchmark::State &state)
{
    const qint64 n = state.range(0);
    trawl::SearchState search;
    fill(search, n);
    for (auto _ : state) {
        auto snapshot = std::make_unique<trawl::StateSnapshot>(trawl::takeStateSnapshot(search));
        benchmark::DoNotOptimize(snapshot->pending.size());
        state.PauseTiming(); // dropped on the worker thread
        snapshot.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(checkpointSnapshot)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The end of a search stopped with n pending rows and four fetches in flight: their rows go
// back to the front of the pending list, then the state file is written.
void endSearch(benchmark::State &state)
{
    const qint64 n = state.range(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state"));
    for (auto _ : state) {
        state.PauseTiming();
        auto search = std::make_unique<trawl::SearchState>();
        fill(*search, n);
        QList<trawl::SearchState::Unfinished> inFlight;
        for (qint64 i = 0; i < 1000; ++i) {
            search->visited().append(urlOf(2 * n + i), 2, QString(), trawl::VisitEnd::InFlight);
            if (i >= 996)
                inFlight.append({qsizetype(i), std::nullopt});
        }
        state.ResumeTiming();
        search->requeueUnfinished(inFlight);
        QString error;
        if (!trawl::writeStateFile(path, *search, &error))
            state.SkipWithError(qPrintable(error));
        state.PauseTiming();
        search.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(endSearch)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);

void loadState(benchmark::State &state)
{
    const qint64 n = state.range(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state"));
    {
        trawl::SearchState search;
        fill(search, n);
        trawl::writeStateFile(path, search);
    }
    for (auto _ : state) {
        trawl::SearchState search;
        QString error;
        trawl::restoreStateFile(path, search, {}, &error);
        if (search.pending().size() != n)
            state.SkipWithError("rows lost");
        state.PauseTiming();
        // dropping the rows is not part of reading them
        search.pending().clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(loadState)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The look for a row to fetch when none is ready: every site at its limit, as the sweep of
// idle slots finds them after each page. Its pending rows come from one site, or from forty
// taking turns row by row. The first look reads the rows into runs; what is timed is every
// look after it, one row taken and one queued in between, as a crawl's pages do.
void lookWhenNoneIsReady(benchmark::State &state)
{
    const qint64 n = 1'000'000;
    const bool oneSite = state.range(0) == 1;
    trawl::SearchState search;
    const auto url = [oneSite](qint64 i) {
        return oneSite ? QStringLiteral("https://www.site.example.com/page-%1.html").arg(i)
                       : urlOf(i);
    };
    for (qint64 i = 0; i < n; ++i)
        search.pending().append(url(i), 2);
    trawl::SiteSchedule sites;
    const auto look = [&] {
        sites.beginLook(search.pending(), 0, 1, false);
        return sites.nextStep();
    };
    for (qint64 s = 0; s < 40; ++s)
        sites.started(sites.site(trawl::siteOf(url(s).toUtf8())), 0);
    look();
    qint64 next = n;
    for (auto _ : state) {
        benchmark::DoNotOptimize(look());
        state.PauseTiming();
        search.recordVisit(qsizetype(0));
        sites.rowLeft(0);
        search.pending().append(url(next++), 2);
        state.ResumeTiming();
    }
}
BENCHMARK(lookWhenNoneIsReady)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);

// A row handed out from further back in the pending list of a million rows: what it costs to
// take it out (the rows before it move up), which bounds how far back a look reaches.
void takeRowAt(benchmark::State &state)
{
    const qint64 n = 1'000'000;
    trawl::SearchState search;
    fill(search, n);
    const qsizetype position = qsizetype(state.range(0));
    for (auto _ : state) {
        search.recordVisit(position);
        state.PauseTiming();
        search.pending().append(urlOf(n + search.visited().size()), 2);
        state.ResumeTiming();
    }
}
BENCHMARK(takeRowAt)->Arg(0)->Arg(2000)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char *argv[])
{
    return trawl::bench::runWithQt(argc, argv);
}
