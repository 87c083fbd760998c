// The document path. A crawl of a site on 127.0.0.1 whose pages are 20 % PDF documents against
// the same crawl of HTML pages alone (pages/s), and --scan's file scan of a web archive against
// the same pages as HTML files (bytes/s).
//
//   build/bench/bench_documents --benchmark_counters_tabular=true

#include "bench/benchmain.h"
#include "bench/corpus.h"
#include "common/clock.h"
#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/pagestep.h"
#include "mailtrawl/headless/filescan.h"

#include "crawl/testjobs.h"
#include "crawl/testsite.h"
#include "support/documentfixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

using namespace trawl;

namespace {

constexpr int SitePages = 300;
constexpr int ScanPages = 2000;

// A PDF of about the size of a generated page: a few pages of text with an address.
QByteArray pdfLike(int n)
{
    QList<test::PdfPage> pages;
    for (int p = 0; p < 4; ++p) {
        QByteArray text = "Annual report, section " + QByteArray::number(p) + ". ";
        for (int w = 0; w < 40; ++w)
            text += "Revenue grew in region " + QByteArray::number(w) + ". ";
        text += "Contact: office" + QByteArray::number(n) + "@report.example.org";
        pages.append({text, {}});
    }
    return test::makePdf(pages);
}

// pdfPercent of the site's pages, spread evenly, are PDF documents.
void BM_CrawlSite(benchmark::State &state)
{
    const int pdfPercent = int(state.range(0));
    test::TestSite site;
    bench::CorpusGenerator corpus;
    std::string index = "<html><body>";
    for (int i = 0; i < SitePages; ++i) {
        // A page is a PDF where the share of documents so far goes up by one. At 20, i = 4 gives
        // 80 / 100 = 0 against 100 / 100 = 1, so pages 4, 9, 14 and so on are PDFs, 60 of the 300;
        // at 0 both sides stay 0.
        const bool pdf = (i * pdfPercent) / 100 != ((i + 1) * pdfPercent) / 100;
        const std::string path = "/p" + std::to_string(i) + (pdf ? ".pdf" : ".html");
        index += "<a href=\"" + path + "\">x</a>\n";
        if (pdf) {
            test::TestSite::Page page;
            page.body = pdfLike(i).toStdString();
            page.contentType = "application/pdf";
            site.add(path, page);
        } else {
            site.add(path, corpus.nextPage().bytes.toStdString());
        }
    }
    site.add("/index.html", index + "</body></html>");

    // Shared by the jobs of every pass and captured by reference below, so it has to outlive each
    // crawl.
    QNetworkAccessManager network;
    test::configureJobNetwork(network);
    SystemClock clock;
    test::RecordingPrompter prompter;
    qint64 fetched = 0;
    for (auto _ : state) {
        // A new state for each pass, so that no page counts as visited already. It is declared
        // before the engine that works on it and so is destroyed after it.
        SearchState search;
        search.settings().setUrlPageShown(true);
        search.settings().setIgnoreRobots(true);
        search.settings().setReadSitemaps(false);
        search.settings().setStartUrl(QString::fromStdString(site.origin() + "/index.html"));
        search.settings().setDepth(2);
        // Every page has the same origin, so the per-site limit goes up along with the overall
        // one; a lower one would hold the crawl below 12 fetches at a time.
        search.settings().setParallelFetches(12);
        search.settings().setPerSiteLimit(12);
        CrawlEngine crawl(search, clock, prompter,
                          [&network] { return std::make_unique<test::InProcessJob>(network); });
        SearchCommands commands(crawl, prompter);
        if (!commands.start()) {
            state.SkipWithError("the crawl did not start");
            return;
        }
        // Network replies arrive through this thread's event loop, so it has to be turned here
        // until the search ends. The bound gives up on a pass after 120 s.
        QElapsedTimer bound;
        bound.start();
        while (search.running() && bound.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            20);
        // Summed over the passes, because kIsRate divides the total by the time of all of them.
        fetched += search.visited().size();
        // With fewer than 300 / 10 = 30 addresses the pages were not really read, and their rate
        // would say nothing.
        if (search.addresses().size() < SitePages / 10) {
            state.SkipWithError("the crawl found too few addresses");
            return;
        }
    }
    state.counters["pages_per_s"] =
        benchmark::Counter(double(fetched), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CrawlSite)
    ->Arg(0)
    ->Arg(20)
    ->ArgName("pdf_percent")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// The corpus pages, written once as HTML files and once as one web archive of them.
struct ScanFiles
{
    // Holds the files written below and deletes them when it is destroyed, so the paths are good
    // only as long as this object lives.
    QTemporaryDir dir;
    QStringList pages;
    QString archive;
    // HTML bytes alone, without the HTTP and WARC headers or the effect of gzip, so that all three
    // shapes are credited with the same amount.
    qint64 bytes = 0;

    ScanFiles()
    {
        bench::CorpusGenerator corpus;
        QByteArray warc;
        for (int i = 0; i < ScanPages; ++i) {
            const QByteArray page = corpus.nextPage().bytes;
            bytes += page.size();
            const QString path = dir.filePath(QStringLiteral("p%1.html").arg(i));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(page);
            pages << path;
            const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                      "Content-Length: " +
                                      QByteArray::number(page.size()) + "\r\n\r\n" + page;
            // The record's length covers the HTTP head as well as the page: a page of 1000 bytes
            // has a head of 66, so the inner Content-Length says 1000 and this one 1066. The blank
            // lines after the answer are outside both.
            warc += "WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: http://archived.example"
                    ".org/p" +
                    QByteArray::number(i) +
                    ".html\r\nContent-Type: application/http; msgtype=response\r\n"
                    "Content-Length: " +
                    QByteArray::number(answer.size()) + "\r\n\r\n" + answer + "\r\n\r\n";
        }
        archive = dir.filePath(QStringLiteral("pages.warc"));
        QFile file(archive);
        if (file.open(QIODevice::WriteOnly))
            file.write(warc);
        QFile gz(archive + QStringLiteral(".gz"));
        if (gz.open(QIODevice::WriteOnly)) {
            // One member a record, as Common Crawl writes them.
            qsizetype at = 0;
            while (at < warc.size()) {
                // Cuts just before the next WARC/1.0: the + 4 leaves the closing line ends with
                // the record they end, and the last record runs to the end of the data. The search
                // can't find the record it starts on, whose preceding line ends lie before at.
                qsizetype next = warc.indexOf("\r\n\r\nWARC/1.0", at);
                next = next < 0 ? warc.size() : next + 4;
                gz.write(test::gzipped(warc.mid(at, next - at)));
                at = next;
            }
        }
    }
};

ScanFiles &scanFiles()
{
    // Built on the first call, ahead of the timed loop, and then shared by the three shapes.
    static ScanFiles files;
    return files;
}

// 0: the HTML files, 1: the plain archive, 2: the archive gzipped a record at a time.
void BM_ScanFiles(benchmark::State &state)
{
    ScanFiles &files = scanFiles();
    const int shape = int(state.range(0));
    const QStringList paths = shape == 0   ? files.pages
                              : shape == 1 ? QStringList{files.archive}
                                           : QStringList{files.archive + QStringLiteral(".gz")};
    qint64 found = 0;
    for (auto _ : state) {
        SearchState search;
        search.zeroCounts();
        // The page callback isn't given a path, so it reads this variable by reference; the loop
        // below must set it before each scan.
        QString current;
        cli::FileScanner scanner([&](QByteArrayView page, QByteArrayView type) {
            readPage(search, {QUrl(), {}, type, page}, {{current, std::nullopt, {}}, {}, false});
        });
        scanner.setRecordSink([&](QByteArrayView page, QByteArrayView type, const QString &uri) {
            readPage(search, {QUrl(uri), {}, type, page}, {{uri, std::nullopt, {}}, {}, false});
        });
        for (const QString &path : paths) {
            current = path;
            QString error;
            scanner.scan(path, error);
        }
        // Set anew in each pass, so the counter shows the last pass and not a sum.
        found = search.addresses().size();
    }
    state.counters["addresses"] = double(found);
    state.SetBytesProcessed(state.iterations() * files.bytes);
}
BENCHMARK(BM_ScanFiles)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("html_warc_warcgz")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    return bench::runWithQt(argc, argv);
}
