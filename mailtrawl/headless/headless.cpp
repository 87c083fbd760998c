#include "mailtrawl/headless/headless.h"

#include "common/buildinfo.h"
#include "mailtrawl/headless/cliutil.h"
#include "mailtrawl/headless/scan.h"
#include "mailtrawl/headless/searchrun.h"

#include <QCommandLineParser>

#include <cstdio>

namespace trawl {

namespace {

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Trawlmark finds e-mail addresses on the web.\n"
        "Without options it opens its window. Work without the window:\n"
        "  mailtrawl --scan FILE...        scan local pages (- for standard input)\n"
        "  mailtrawl --crawl URL           crawl outward from a start page\n"
        "  mailtrawl --keyword WORD        crawl the results of the two search services\n"
        "  mailtrawl --continue            go on with the saved search\n"
        "  mailtrawl --import FILE         add a URL list to the saved search\n"
        "  mailtrawl --save FILE           write the saved addresses\n"
        "  mailtrawl --export FILE         write the saved visited URLs"));
    parser.addHelpOption();
    parser.addVersionOption();
    // An option without a value name is a switch.
    const auto add = [&parser](const char *name, const char *help, const char *value = "") {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(help),
                                            QString::fromLatin1(value)));
    };
    add("scan", "Scan the given files for addresses.");
    add("crawl", "Crawl outward from the start URL.", "URL");
    add("keyword", "Search the two services for WORD and crawl their results.", "WORD");
    add("extra", "Additional keyword, joined to the keyword with \"+\".", "WORD");
    add("language", "Result language, as the selector names it (default 任何语言).", "NAME");
    add("country", "Result country, as the selector names it (default 任何国家).", "NAME");
    add("depth", "Crawl depth: 1, 3, 5, 7 or 9 (default 5).", "N");
    add("stay", "Stay within the directory of the start URL.");
    add("slots", "Parallel fetches, 2 to 6 (default 4).", "N");
    add("timeout", "Connection timeout in seconds, 10 to 50 (default 20).", "S");
    add("continue", "Go on with the search saved in the state file, and save it again.");
    add("state", "Load the state file at the start and save it at the end, as the window does.");
    add("import", "Import a URL list into the saved search.", "FILE");
    add("save", "Write the saved addresses to FILE.", "FILE");
    add("export", "Write the saved visited URLs to FILE.", "FILE");
    add("output", "Write the addresses to FILE (default: standard output).", "FILE");
    add("visited", "Write the visited URLs to FILE, one per line.", "FILE");
    for (const cli::FilterOption &option : cli::filterOptions)
        add(option.name, option.help, "TEXT");
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Pages to scan."),
                                 QStringLiteral("[FILE...]"));
}

} // namespace

bool wantsHeadless(const QStringList &arguments)
{
    return arguments.size() > 1;
}

int runHeadless(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(arguments)) {
        cli::printError(parser.errorText());
        return cli::ExitBadInput;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return cli::ExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n%s\n", build::product, build::version, build::homepage);
        return cli::ExitOk;
    }
    static const char *const modes[] = {"scan",   "crawl", "keyword", "continue",
                                        "import", "save",  "export"};
    int chosen = 0;
    for (const char *mode : modes)
        chosen += int(parser.isSet(QString::fromLatin1(mode)));
    if (chosen > 1) {
        cli::printError(QStringLiteral("choose one of --scan, --crawl, --keyword, --continue, "
                                       "--import, --save and --export"));
        return cli::ExitBadInput;
    }
    if (parser.isSet(QStringLiteral("scan")))
        return cli::runScan(parser);
    if (!parser.positionalArguments().isEmpty()) {
        cli::printError(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
        return cli::ExitBadInput;
    }
    if (parser.isSet(QStringLiteral("crawl")) || parser.isSet(QStringLiteral("keyword")) ||
        parser.isSet(QStringLiteral("continue")))
        return cli::runSearch(parser);
    if (parser.isSet(QStringLiteral("import")) || parser.isSet(QStringLiteral("save")) ||
        parser.isSet(QStringLiteral("export")))
        return cli::runStateCommand(parser);
    cli::printError(QStringLiteral("nothing to do; see mailtrawl --help"));
    return cli::ExitBadInput;
}

} // namespace trawl
