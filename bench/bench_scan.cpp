// Page-scanning throughput over a generated corpus of Chinese pages (UTF-8, GBK, Big5).
// Every case walks the whole corpus once per iteration; bytes/s is corpus bytes per second.
// TRAWL_BENCH_CORPUS_MB sets the corpus size (default 64).

#include "bench/corpus.h"
#include "mailtrawl/engine/addressscan.h"
#include "mailtrawl/engine/linkscan.h"
#include "mailtrawl/engine/pagecharset.h"
#include "mailtrawl/engine/searchstate.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using trawl::bench::CorpusPage;

// The pages a case walks: all of them, or those written in one encoding.
enum Slice { Mixed = 0, Utf8Only, GbkOnly, Big5Only, SliceCount };

struct Corpus
{
    std::vector<CorpusPage> pages;
    std::vector<const CorpusPage *> slices[SliceCount];
    std::int64_t bytes[SliceCount] = {};
    trawl::bench::CorpusTruth truth;
};

std::int64_t corpusBytes()
{
    const char *mb = std::getenv("TRAWL_BENCH_CORPUS_MB");
    const long long n = mb ? std::atoll(mb) : 0;
    return (n > 0 ? n : 64) * 1024 * 1024;
}

const Corpus &corpus()
{
    static const Corpus c = [] {
        Corpus c;
        c.pages = trawl::bench::generateCorpus(corpusBytes(), trawl::bench::DefaultSeed, &c.truth);
        for (const CorpusPage &page : c.pages) {
            const int only = 1 + int(page.encoding);
            for (const int slice : {int(Mixed), only}) {
                c.slices[slice].push_back(&page);
                c.bytes[slice] += page.bytes.size();
            }
        }
        return c;
    }();
    return c;
}

void report(benchmark::State &state, Slice slice, double found, const char *what)
{
    const Corpus &c = corpus();
    state.SetBytesProcessed(state.iterations() * c.bytes[slice]);
    state.counters["pages"] = double(c.slices[slice].size());
    state.counters[what] = found;
}

// The number to watch: the scan a fetched page goes through, charset sniffing included.
void BM_AddressScan(benchmark::State &state, Slice slice)
{
    const auto &pages = corpus().slices[slice];
    trawl::AddressScanner scanner;
    std::int64_t found = 0;
    const trawl::AddressSink sink = [&found](std::string_view) {
        ++found;
        return true;
    };
    for (auto _ : state) {
        found = 0;
        for (const CorpusPage *page : pages)
            scanner.scan(page->bytes, QByteArrayView(), sink);
        benchmark::DoNotOptimize(found);
    }
    report(state, slice, double(found), "addresses");
}
BENCHMARK_CAPTURE(BM_AddressScan, mixed, Mixed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddressScan, utf8, Utf8Only)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddressScan, gbk, GbkOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddressScan, big5, Big5Only)->Unit(benchmark::kMillisecond);

// The same scan with each page's charset worked out beforehand: the difference to
// BM_AddressScan is what sniffing costs.
void BM_AddressScanKnownCharset(benchmark::State &state, Slice slice)
{
    const auto &pages = corpus().slices[slice];
    std::vector<trawl::PageCharset> charsets;
    for (const CorpusPage *page : pages)
        charsets.push_back(trawl::pageCharset(page->bytes));
    trawl::AddressScanner scanner;
    std::int64_t found = 0;
    const trawl::AddressSink sink = [&found](std::string_view) {
        ++found;
        return true;
    };
    for (auto _ : state) {
        found = 0;
        for (size_t i = 0; i < pages.size(); ++i)
            scanner.scan(pages[i]->bytes, charsets[i], sink);
        benchmark::DoNotOptimize(found);
    }
    report(state, slice, double(found), "addresses");
}
BENCHMARK_CAPTURE(BM_AddressScanKnownCharset, mixed, Mixed)->Unit(benchmark::kMillisecond);

void BM_PageCharset(benchmark::State &state, Slice slice)
{
    const auto &pages = corpus().slices[slice];
    std::int64_t windowed = 0;
    for (auto _ : state) {
        windowed = 0;
        for (const CorpusPage *page : pages)
            windowed += trawl::pageCharset(page->bytes).mode == trawl::ScanMode::Windowed;
        benchmark::DoNotOptimize(windowed);
    }
    report(state, slice, double(windowed), "windowed_pages");
}
BENCHMARK_CAPTURE(BM_PageCharset, mixed, Mixed)->Unit(benchmark::kMillisecond);

// Scan, filter and de-duplication into the address list, from an empty search each time.
void BM_ScanPageForAddresses(benchmark::State &state, Slice slice)
{
    const auto &pages = corpus().slices[slice];
    std::unique_ptr<trawl::SearchState> search;
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        search = std::make_unique<trawl::SearchState>();
        search->zeroCounts();
        state.ResumeTiming();
        for (const CorpusPage *page : pages)
            search->scanPageForAddresses(page->bytes);
        rows = double(search->addresses().size());
    }
    report(state, slice, rows, "address_rows");
}
BENCHMARK_CAPTURE(BM_ScanPageForAddresses, mixed, Mixed)->Unit(benchmark::kMillisecond);

void BM_ExtractLinks(benchmark::State &state, Slice slice)
{
    const auto &pages = corpus().slices[slice];
    std::int64_t links = 0;
    const trawl::LinkSink sink = [&links](const QString &) {
        ++links;
    };
    for (auto _ : state) {
        links = 0;
        for (const CorpusPage *page : pages)
            trawl::extractLinks(page->bytes, page->url, QByteArrayView(), sink);
        benchmark::DoNotOptimize(links);
    }
    report(state, slice, double(links), "links");
}
BENCHMARK_CAPTURE(BM_ExtractLinks, mixed, Mixed)->Unit(benchmark::kMillisecond);

// Pages made to cost more than their size: 2 MiB of "&" inside one link (every "&" may open
// a reference), the same with a reference at the end (the QUrl path), and a head full of
// unclosed <base> tags that all run to the same ">". Bytes/s should be no lower than for the
// corpus; the QUrl path is slower per byte, but no slower per byte on longer links.
QByteArray costlyPage(int which)
{
    const qsizetype n = 2 * 1024 * 1024;
    switch (which) {
    case 0:
        return "<a href=\"" + QByteArray(n, '&') + "\">";
    case 1:
        return "<a href=\"" + QByteArray(n, '&') + "#38;x\">";
    default: {
        const QByteArray head = QByteArray("<base ").repeated(10000) + ">";
        return head + QByteArray("<base ").repeated((n - head.size()) / 6);
    }
    }
}

void BM_ExtractLinksCostlyPage(benchmark::State &state, int which)
{
    const QByteArray page = costlyPage(which);
    const QUrl url(QStringLiteral("http://host.example/bbs/index.htm"));
    std::int64_t links = 0;
    const trawl::LinkSink sink = [&links](const QString &) {
        ++links;
    };
    for (auto _ : state) {
        links = 0;
        trawl::extractLinks(page, url, QByteArrayView(), sink);
        benchmark::DoNotOptimize(links);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
    state.counters["links"] = double(links);
}
BENCHMARK_CAPTURE(BM_ExtractLinksCostlyPage, ampersands, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtractLinksCostlyPage, ampersands_reference, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtractLinksCostlyPage, base_tags, 2)->Unit(benchmark::kMillisecond);

// Pages written the way that costs the address scan most: every address spelled with
// character references, every "@" a mailto link's escape, or nothing but "&#" and "%40" that
// lead nowhere; in UTF-8 and in GBK (which reads such pages decoded whole). Time per byte
// should not grow with the page (sizes 64 KiB and 1 MiB).
QByteArray referencePage(int which, qsizetype bytes)
{
    const char *const pieces[] = {
        "<p>s&#97;les&#64;exampl&#101;&#46;com &#x6A;ob&commat;x&period;org</p>\n",
        "<a href=\"mailto:sales%40example.com?cc=boss%40example.com\">x</a>\n",
        "&#&#&#%40%40&#160;&#8217;&amp;&commat;",
    };
    const QByteArray piece(pieces[which % 3]);
    QByteArray page = which >= 3 ? QByteArray("<meta charset=gbk>") : QByteArray();
    page += piece.repeated(bytes / piece.size());
    return page;
}

void BM_AddressScanReferences(benchmark::State &state)
{
    const QByteArray page = referencePage(int(state.range(0)), state.range(1));
    trawl::AddressScanner scanner;
    std::int64_t found = 0;
    const trawl::AddressSink sink = [&found](std::string_view) {
        ++found;
        return true;
    };
    for (auto _ : state) {
        found = 0;
        scanner.scan(page, QByteArrayView(), sink);
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
    state.counters["addresses"] = double(found);
}
BENCHMARK(BM_AddressScanReferences)
    ->ArgNames({"page", "bytes"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {64 << 10, 1 << 20}})
    ->Unit(benchmark::kMicrosecond);

// The floor: finding every "@" byte and nothing else.
void BM_MemchrAt(benchmark::State &state, Slice slice)
{
    const auto &pages = corpus().slices[slice];
    std::int64_t ats = 0;
    for (auto _ : state) {
        ats = 0;
        for (const CorpusPage *page : pages) {
            const char *p = page->bytes.constData();
            const char *const end = p + page->bytes.size();
            while ((p = static_cast<const char *>(std::memchr(p, '@', size_t(end - p))))) {
                ++ats;
                ++p;
            }
        }
        benchmark::DoNotOptimize(ats);
    }
    report(state, slice, double(ats), "at_bytes");
}
BENCHMARK_CAPTURE(BM_MemchrAt, mixed, Mixed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemchrAt, big5, Big5Only)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Half a second per case keeps the whole run near ten seconds; a --benchmark_min_time
    // given on the command line comes later and wins.
    std::vector<char *> args(argv, argv + argc);
    std::string minTime = "--benchmark_min_time=0.5";
    args.insert(args.begin() + 1, minTime.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    // Generated before any timing starts, once for all cases.
    const Corpus &c = corpus();
    const auto mb = [](std::int64_t b) {
        return std::to_string(b / (1024 * 1024)) + " MB";
    };
    benchmark::AddCustomContext("corpus_pages", std::to_string(c.truth.pages));
    benchmark::AddCustomContext("corpus_bytes", std::to_string(c.truth.bytes));
    benchmark::AddCustomContext("corpus_utf8_gbk_big5", mb(c.bytes[Utf8Only]) + " / " +
                                                            mb(c.bytes[GbkOnly]) + " / " +
                                                            mb(c.bytes[Big5Only]));
    benchmark::AddCustomContext("corpus_undeclared_pages", std::to_string(c.truth.undeclaredPages));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
