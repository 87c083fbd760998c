/*
 * Reads the files named on the command line and prints or saves the addresses found in them,
 * without fetching pages. It first checks the output path and options, then feeds each file
 * through a scanner whose callbacks hand pages to one shared session, which keeps the addresses
 * and counters. Without a mail check, new addresses are written after each file; otherwise they
 * are held until every file is read. One unreadable file marks the exit status but does not end
 * the run.
 */
#include "mailtrawl/headless/scan.h"

#include "common/clock.h"
#include "mailtrawl/commands/session.h"
#include "mailtrawl/headless/cliutil.h"
#include "mailtrawl/headless/filescan.h"

#include <QCommandLineParser>

#include <cstdio>

namespace trawl::cli {

int runScan(const QCommandLineParser &parser)
{
    // An empty list is refused here, because a run without files would otherwise end as a success
    // with no addresses.
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        printError(Cli::tr("--scan 至少需要一个文件（- 表示标准输入）"));
        return ExitBadInput;
    }
    QString why;
    if (parser.isSet(QStringLiteral("output")) &&
        !checkWritable(parser.value(QStringLiteral("output")), why)) {
        printError(Cli::tr("无法写入 --%1 %2：%3")
                       .arg(QStringLiteral("output"), parser.value(QStringLiteral("output")), why));
        return ExitBadInput;
    }

    // A session that fetches nothing: the files are its pages.
    SystemClock clock;
    ConsolePrompter prompter;
    NoFileChooser chooser;
    Session session(clock, prompter, chooser, [] { return std::unique_ptr<PageJob>(); });
    applyFilters(parser, session.settings());
    if (!configureMailCheck(parser, session))
        return ExitBadInput;
    if (parser.isSet(QStringLiteral("no-documents")))
        session.settings().setReadDocuments(false);
    session.startScan();

    std::optional<ExportFormat> asked;
    if (!exportFormatOption(parser, asked))
        return ExitBadInput;
    const QString outputPath = parser.value(QStringLiteral("output"));
    // With the mail check, the addresses are written once their domains are answered.
    const bool verify = session.mailCheck().verify;
    // Streaming is possible only when no mail check can still drop or mark an address. Otherwise
    // the whole list is written after the loop.
    const bool streamed = !verify && !session.mailCheck().filters();
    AddressOutput output(outputPath, exportFormatFor(outputPath, asked), verify);
    qsizetype written = 0;
    int status = ExitOk;
    // The page callback captures this by reference, so it must be set before scan() is called for
    // a file.
    QString current; // the file being read: its addresses' page
    FileScanner scanner([&session, &current](QByteArrayView page, QByteArrayView contentType) {
        session.scanPage(page, contentType, current);
    });
    scanner.setDocumentLimit(session.settings().pageLimitBytes());
    // An archived page's addresses name the page, not the archive.
    scanner.setRecordSink(
        [&session](QByteArrayView page, QByteArrayView contentType, const QString &uri) {
            session.scanPage(page, contentType, uri);
        });
    for (const QString &file : files) {
        current = file;
        QString error;
        const bool read = scanner.scan(file, error);
        const RowList &found = session.addresses();
        // The index runs on across files: if the first file gave 3 addresses and the second adds
        // 2, this round writes rows 3 and 4. It comes before the error test, so what a failing
        // file yielded is still written.
        for (; streamed && written < found.size(); ++written)
            output.add(found.at(written), session.provenance(written));
        if (!read) {
            printError(Cli::tr("无法读取 %1：%2").arg(file, error));
            status = ExitBadInput;
        }
    }

    if (!streamed) {
        if (verify) {
            session.checkAllAddresses();
            if (!waitForMailCheck(session))
                status = ExitStopped;
        }
        writeAddresses(output, session, session.addresses().rows(),
                       [&session](qsizetype i) { return session.provenance(i); });
    }
    QString error;
    // A failed write outranks an unreadable file or a stopped mail check in the exit status.
    if (!output.finish(error)) {
        printError(error);
        return ExitFailure;
    }
    const Counters counters = session.counters();
    std::fputs(
        qPrintable(Cli::tr("地址 %1，重复 %2，过滤 %3")
                       .arg(counters.text(Counter::Addresses), counters.text(Counter::Duplicates),
                            counters.text(Counter::Rejected)) +
                   u'\n'),
        stderr);
    if (const QString documents = session.documentsNote(); !documents.isEmpty())
        std::fputs(qPrintable(documents + u'\n'), stderr);
    return status;
}

} // namespace trawl::cli
