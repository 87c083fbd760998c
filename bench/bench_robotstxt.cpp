// robots.txt rules: the cost of asking about one path (asked for every URL queued from a
// site), with the heap allocations per question counted, and of parsing a file at the size
// limit.
#include "mailtrawl/engine/robotstxt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> allocations{0};

// A site's rules as large sites write them: prefixes, wildcards, anchors and escapes.
QByteArray siteRules(int extraRules)
{
    QByteArray body = "User-agent: *\n"
                      "Disallow: /admin/\n"
                      "Disallow: /cgi-bin/\n"
                      "Disallow: /search\n"
                      "Disallow: /*?print=\n"
                      "Disallow: /*/comments/\n"
                      "Disallow: /*.json$\n"
                      "Disallow: /*?*sessionid=\n"
                      "Disallow: /wiki/Spezial%3A\n"
                      "Disallow: /wiki/%D0%A1%D0%BB%D1%83%D0%B6%D0%B5%D0%B1%D0%BD%D0%B0%D1%8F:\n"
                      "Allow: /search/about\n"
                      "Allow: /admin/public/\n"
                      "Crawl-delay: 2\n";
    for (int i = 0; i < extraRules; ++i)
        body += "Disallow: /section-" + QByteArray::number(i) + "/*/private$\n";
    return body;
}

void askRules(benchmark::State &state, const char *path)
{
    const trawl::robots::Rules rules = trawl::robots::parse(siteRules(int(state.range(0))));
    const QByteArrayView view(path);
    const long before = allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(rules.allows(view));
    state.counters["allocs/call"] =
        double(allocations.load() - before) / double(std::max<int64_t>(state.iterations(), 1));
}

void BM_AllowsPlainPath(benchmark::State &state)
{
    askRules(state, "/news/2024/05/some-article-title.html");
}
BENCHMARK(BM_AllowsPlainPath)->Arg(0)->Arg(100);

void BM_AllowsPathWithQuery(benchmark::State &state)
{
    askRules(state, "/news/list.php?page=2&sort=date&ref=front");
}
BENCHMARK(BM_AllowsPathWithQuery)->Arg(0)->Arg(100);

void BM_AllowsEscapedPath(benchmark::State &state)
{
    askRules(state, "/wiki/%d0%a1%d0%bb%d1%83%d0%b6%d0%b5%d0%b1%d0%bd%d0%b0%d1%8f:%7Euser");
}
BENCHMARK(BM_AllowsEscapedPath)->Arg(0)->Arg(100);

void BM_ParseAtTheSizeLimit(benchmark::State &state)
{
    QByteArray body = siteRules(0);
    for (int i = 0; body.size() < trawl::robots::MaxBodySize; ++i)
        body += "Disallow: /archive/" + QByteArray::number(i) + "/*.pdf$ # old files\n";
    const long before = allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(trawl::robots::parse(body));
    state.counters["allocs/parse"] =
        double(allocations.load() - before) / double(std::max<int64_t>(state.iterations(), 1));
    state.SetBytesProcessed(int64_t(state.iterations()) * trawl::robots::MaxBodySize);
}
BENCHMARK(BM_ParseAtTheSizeLimit)->Unit(benchmark::kMillisecond);

} // namespace

// Counts every heap allocation of the process (Qt's containers call malloc, not operator new)
// by standing in for glibc's malloc family.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);

void *malloc(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void *realloc(void *p, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

BENCHMARK_MAIN();
