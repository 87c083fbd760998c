#include "mailtrawl/headless/scan.h"

#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/headless/cliutil.h"
#include "mailtrawl/headless/filescan.h"

#include <QCommandLineParser>

#include <cstdio>

namespace trawl::cli {

int runScan(const QCommandLineParser &parser)
{
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        printError(QStringLiteral("--scan needs at least one file (- for standard input)"));
        return ExitBadInput;
    }

    SearchState state;
    applyFilters(parser, state.settings());
    for (int i = SearchState::AllUrls; i <= SearchState::Rejected; ++i)
        state.setCounterNumber(i, 0);

    const QString outputPath = parser.value(QStringLiteral("output"));
    AddressOutput output(outputPath);
    qsizetype written = 0;
    int status = ExitOk;
    // Tests set a small block size, to put addresses across blocks.
    const qsizetype blockSize = qEnvironmentVariableIntValue("TRAWL_SCAN_BLOCK_BYTES");
    FileScanner scanner(state, blockSize > 0 ? blockSize : FileScanner::DefaultBlockSize);
    for (const QString &file : files) {
        QString error;
        const bool read = scanner.scan(file, error);
        const RowList &found = state.addresses();
        for (; written < found.size(); ++written)
            output.add(found.at(written));
        if (!read) {
            printError(QStringLiteral("cannot read %1: %2").arg(file, error));
            status = ExitBadInput;
        }
    }

    QString error;
    if (!output.finish(error)) {
        printError(error);
        return ExitFailure;
    }
    std::fprintf(stderr, "addresses %s, duplicates %s, rejected %s\n",
                 qPrintable(state.counter(SearchState::Addresses)),
                 qPrintable(state.counter(SearchState::Duplicates)),
                 qPrintable(state.counter(SearchState::Rejected)));
    return status;
}

} // namespace trawl::cli
