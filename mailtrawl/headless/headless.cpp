/*
 * Turns a command line into one windowless run and its exit status. A single QCommandLineParser is
 * filled with the option table, parses the arguments and is then passed on to whichever runner the
 * options call for, so the parser is all that the two halves share. The checks run from general to
 * specific: parse errors, help, version, conflicting modes, the scan, stray arguments and then the
 * remaining modes. Their order decides what happens when options are combined, so moving one
 * changes what a command line means.
 */
#include "mailtrawl/headless/headless.h"

#include "common/buildinfo.h"
#include "mailtrawl/headless/cliutil.h"
#include "mailtrawl/headless/scan.h"
#include "mailtrawl/headless/searchrun.h"

#include <QCommandLineParser>

#include <cstdio>

namespace trawl {

namespace {

using cli::Cli;

// Registers the options under plain string names, the same strings that later code passes to
// isSet() and value(). Nothing ties the two at compile time: after a rename here, a lookup under
// the old name makes Qt print a warning and behaves as if the option had not been given.
void addOptions(QCommandLineParser &parser)
{
    // Plain text that does not pass through tr(), so it stays English in a Chinese locale too. Qt
    // wraps the option descriptions but not this one, hence the line breaks set by hand. The
    // limits and defaults quoted are words only: changing a value in the code that applies it
    // leaves this text as it was.
    parser.setApplicationDescription(QStringLiteral(
        "Trawlmark finds e-mail addresses on the web.\n"
        "Without options it opens its window. Work without the window:\n"
        "  mailtrawl --scan FILE...        scan local pages (- for standard input)\n"
        "  mailtrawl --crawl URL           crawl outward from a start page\n"
        "  mailtrawl --keyword WORD        crawl the results of the search services\n"
        "  mailtrawl --continue            go on with the saved search\n"
        "  mailtrawl --import FILE         add a URL list to the saved search\n"
        "  mailtrawl --save FILE           write the saved addresses\n"
        "  mailtrawl --export FILE         write the saved visited URLs\n"
        "  mailtrawl --failed FILE         write the saved search's failed pages\n"
        "  mailtrawl --history             write every address the search history holds\n"
        "  mailtrawl --forget-history      delete the search history\n"
        "\n"
        "Sources: every address keeps the page it was first found on (a file's name for\n"
        "--scan, an archived page's URL for a web archive), that page's depth, the time\n"
        "and the search, and how many pages showed it. -o FILE writes the plain list;\n"
        "--format csv (or a .csv name) writes RFC 4180 CSV with the header\n"
        "address,page,depth,found_at,search,pages, --format jsonl (or a .jsonl name) one\n"
        "JSON object per address with the same fields.\n"
        "\n"
        "Search services: Google and Baidu cost nothing but mostly turn programs away.\n"
        "A SearXNG meta-search service (--searx) costs what running or using one costs.\n"
        "The Brave Search API answers programs; it needs a key of your own, from\n"
        "https://api-dashboard.search.brave.com/ (a free plan with a monthly allowance\n"
        "and one request a second; paid plans beyond it). A search asks it for up to\n"
        "10 pages of 20 results, one request a second. The key comes from the file named\n"
        "by --brave-key-file, else TRAWLMARK_BRAVE_KEY, else the window's 高级设置, which\n"
        "keeps it in ~/.config/io.github.trawlmark.Trawlmark/mailtrawl.ini, readable by\n"
        "you alone (mode 0600). It is never written to the state file or shown.\n"
        "TRAWLMARK_BRAVE_URL replaces the whole endpoint URL (a gateway). By default a\n"
        "keyword search asks Google and Baidu and whichever of the other two is set up;\n"
        "--sources chooses.\n"
        "\n"
        "Search history: each search, its addresses and the pages they were seen on are\n"
        "kept in ~/.local/share/io.github.trawlmark.Trawlmark/history.sqlite (beside\n"
        "the state file), written along the way. --new-only writes only addresses that\n"
        "no earlier search found; --no-history keeps no record of a search;\n"
        "--forget-history deletes the whole history.\n"
        "\n"
        "Mail check: --verify asks DNS, once per domain per search, whether each address's\n"
        "domain takes mail: an MX record, or without one an A or AAAA record, is yes; no\n"
        "such domain, no records or a null MX (RFC 7505) is no; no answer in time or a\n"
        "failing server is unknown. Answers of the last day are reused from the history.\n"
        "It says nothing of the mailbox itself: there is no SMTP probe, which mail servers\n"
        "take for an attack, often block, and which would be slow. role is yes for a role\n"
        "account (info, sales, support, contact, admin, office, noreply..., also with a\n"
        "suffix: sales.eu, info-de). CSV and JSON Lines gain mail_domain and role after\n"
        "the six columns; --only-mail-domains and --no-role-accounts leave addresses out\n"
        "of what is written (the search keeps them all).\n"
        "\n"
        "Politeness: each site's robots.txt is read and obeyed, the start page included\n"
        "(--ignore-robots turns that off: only for sites you have the right to crawl);\n"
        "Crawl-delay (up to 30 s) and a site's 429 or 503 with Retry-After (a pause of up\n"
        "to 120 s, three tries a page) are kept. --slots fetches run across all sites,\n"
        "at most --per-site at one site.\n"
        "\n"
        "Documents: PDF files (the text of up to 2,000 pages, 10 s at most, and their\n"
        "links) and office files (DOCX, XLSX, PPTX, ODT, ODS, ODP: a part expands to 64 MiB\n"
        "at most, 1,000 parts are read) are read like pages, crawled or given to --scan;\n"
        "--no-documents leaves them out. An address found in one names the document as\n"
        "its page. The end summary counts the documents read and those that could not be\n"
        "(damaged, or locked by a password).\n"
        "\n"
        "Sitemaps: a crawl reads the sitemaps each site's robots.txt names (or its\n"
        "/sitemap.xml): indexes one level deep, gzipped and plain-text ones, 50,000 URLs\n"
        "and 50 MiB a file. The pages of that site they list are crawled as links of the\n"
        "start page, robots.txt and --stay holding for them; --no-sitemaps leaves them\n"
        "out. A keyword search reads none.\n"
        "\n"
        "Depth: the start page is level 1; depth N fetches pages up to N-1 links away from\n"
        "it, so depth 1 scans the start page alone. Links found on a keyword search's\n"
        "result pages are fetched without following their links.\n"
        "\n"
        "Addresses that differ only in letter case are kept as different addresses. The\n"
        "domain filters compare the end of an address exactly, letter case included and\n"
        "with no dot boundary: \"example.org\" also matches \"user@myexample.org\".\n"
        "\n"
        "The saved state (settings, lists, counters; the window's too) is the file\n"
        "~/.local/share/io.github.trawlmark.Trawlmark/imxpt.dll (under $XDG_DATA_HOME\n"
        "when set; where only an earlier release's Trawlmark/mailtrawl folder exists,\n"
        "there, and the settings in Trawlmark/mailtrawl.ini likewise).\n"
        "--state and --continue read and write it; --state refuses to replace a saved\n"
        "search that holds results unless --replace is given. While such a search runs,\n"
        "the state is also saved every minute (--save-every) and after every 10,000 new\n"
        "rows, so a crash or kill -9 loses little: --continue goes on from the last save.\n"
        "Results that cannot be written to their file are kept in that folder instead.\n"
        "A symbolic link given as a file is written through, as the shell's > would.\n"
        "\n"
        "Messages are in English, or in Chinese under a Chinese locale.\n"
        "\n"
        "Exit status:\n"
        "  0    the search ran (whether or not it found addresses)\n"
        "  1    the results could not be written\n"
        "  2    bad input (options, URL, files that cannot be read or written)\n"
        "  4    the start page, or every search service, could not be reached or refused\n"
        "  130  stopped by Ctrl-C (what was found is written; --state keeps the rest)\n"
        "  129, 143  stopped by SIGHUP (the terminal closed) or SIGTERM, as by Ctrl-C"));
    // Both calls merely register their options here. Qt acts on them by itself only in process();
    // as runHeadless calls parse(), it has to test for "help" and "version" on its own.
    parser.addHelpOption();
    parser.addVersionOption();
    // An option without a value name is a switch.
    const auto add = [&parser](QStringList names, const char *help, const char *value = "") {
        // Read as UTF-8 because some help texts hold Chinese, such as the selector names under
        // --language; value names are plain ASCII. No default is given to Qt, so value() returns
        // an empty string for an option left out, and the defaults named in the help are applied
        // by the code that reads them.
        parser.addOption(
            QCommandLineOption(names, QString::fromUtf8(help), QString::fromLatin1(value)));
    };
    // Wraps a single long name in the list that add expects. Options that also have a one-letter
    // form, -o and -q, pass their own list of two names instead.
    const auto name = [](const char *text) {
        return QStringList{QString::fromLatin1(text)};
    };
    // A switch, not an option with a value: a value would take in just one file name. In "--scan
    // a.html b.html" both names end up in positionalArguments(), and so does a lone "-", which Qt
    // does not treat as an option.
    add(name("scan"),
        "Scan the given files for addresses: pages, PDF and office documents, and web "
        "archives (WARC, plain or gzipped), whose addresses name the archived pages.");
    add(name("crawl"), "Crawl outward from the start URL (http:// or https://).", "URL");
    add(name("keyword"), "Search the services for WORD and crawl their results.", "WORD");
    add(name("extra"), "Additional keyword, joined to the keyword with \"+\".", "WORD");
    add(name("language"), "Result language, as the selector names it (default 任何语言).", "NAME");
    add(name("country"), "Result country, as the selector names it (default 任何国家).", "NAME");
    add(name("searx"),
        "Also crawl the results of this meta-search service (SearXNG, JSON output on); "
        "default: TRAWLMARK_SEARX_URL or the window's setting.",
        "URL");
    add(name("searx-only"), "Ask only the meta-search service, not the two services that "
                            "turn programs away.");
    add(name("brave-key-file"),
        "Read the Brave Search API key from the first line of FILE (keep it mode 0600); "
        "default: TRAWLMARK_BRAVE_KEY or the window's setting. The key is never taken "
        "as an argument, where other users could read it.",
        "FILE");
    add(name("sources"),
        "The services a keyword search asks, comma-separated: google, baidu, searx, brave "
        "(default: google,baidu and whichever of searx and brave is set up).",
        "LIST");
    // The range is help text to the parser: "--depth 12" and "--depth x" pass parse() as readily
    // as "--depth 5", and the value arrives as a string. The same holds for the other numeric
    // options below.
    add(name("depth"), "Crawl depth, 1 to 9 (default 5); see above.", "N");
    add(name("stay"), "Stay within the directory of the start URL.");
    add(name("slots"), "Fetches in flight across all sites, 1 to 64 (default 30).", "N");
    add(name("per-site"),
        "Fetches in flight at one site (scheme, host and port), 1 to 64 "
        "(default 6).",
        "N");
    add(name("max-page-size"),
        "Read at most N MiB of a page, 1 to 256 (default 16); a page cut there is counted and "
        "told at the end.",
        "N");
    add(name("max-pages-per-site"),
        "Queue at most N pages of one site (scheme, host and port) in a search, the start page "
        "included (default: no limit).",
        "N");
    // When an option is repeated, value() returns just the last one given, while values() returns
    // them all in order. Code that reads this option, --exclude-urls or --extra-ca needs values(),
    // or earlier ones are silently lost.
    add(name("include-urls"),
        "Queue only URLs that match one of these shell-style patterns (* any text, ? one "
        "character, [abc] one of a set), matched against the whole URL; blank-separated, and the "
        "option may be given more than once.",
        "PATTERNS");
    add(name("exclude-urls"),
        "Leave out URLs that match one of these patterns (as --include-urls); they win over "
        "--include-urls.",
        "PATTERNS");
    add(name("ignore-robots"),
        "Do not read or obey robots.txt (only for sites you have the right to crawl).");
    add(name("no-documents"), "Do not read PDF and office documents (see Documents above).");
    add(name("no-sitemaps"), "Do not read the sites' sitemaps (see Sitemaps above).");
    add(name("timeout"), "Connection timeout in seconds, 10 to 50 (default 20).", "S");
    add(name("extra-ca"),
        "Also trust the certificate authority in FILE (PEM), such as a private one of your own "
        "network; may be given more than once.",
        "FILE");
    add(name("continue"), "Go on with the search saved in the state file, and save it again.");
    add(name("state"), "Load the state file at the start and save it at the end, as the "
                       "window does.");
    add(name("save-every"),
        "With --state or --continue: also save the state every S seconds while the search "
        "runs (default 60).",
        "S");
    add(name("replace"), "With --state: start a new search even though the saved one holds "
                         "results (they are lost).");
    add(name("import"), "Import a URL list into the saved search.", "FILE");
    add(name("save"), "Write the saved addresses to FILE.", "FILE");
    add(name("export"), "Write the saved visited URLs to FILE.", "FILE");
    // Either name finds the option, whichever of them the user typed, so isSet("output") is also
    // true for "-o FILE".
    add({QStringLiteral("o"), QStringLiteral("output")},
        "Write the addresses to FILE (default, and -: standard output).", "FILE");
    add(name("format"),
        "How -o, --save and --history write addresses: text (one a line), csv or jsonl, "
        "both with each address's source page (default: text, or what a .csv or .jsonl "
        "name says).",
        "FORMAT");
    add(name("new-only"), "Write only addresses that no earlier search in the history found.");
    add(name("no-history"), "Keep no record of this search in the search history.");
    add(name("history"), "Write the addresses the search history holds, each with the page it "
                         "was first found on (-o, --format, --since).");
    add(name("since"), "With --history: only addresses first found on or after this day.",
        "YYYY-MM-DD");
    add(name("forget-history"), "Delete the search history.");
    add(name("visited"), "Write the visited URLs to FILE, one per line.", "FILE");
    // Plays two parts: beside a search it names one more output file, and alone it is a command on
    // the saved search. That is why it is missing from the list of exclusive modes in runHeadless.
    add(name("failed"),
        "Write the pages whose fetch failed to FILE, one per line: URL, cause and time "
        "(UTC), separated by tabs. Alone: those of the saved search.",
        "FILE");
    add(name("verify"),
        "Check each address's domain in DNS (mail_domain: yes, no or unknown) and mark role "
        "accounts (role); with --crawl, --keyword, --continue, --scan, --save and --history.");
    add(name("dns-server"),
        "With --verify: ask this DNS server (an IP address, with a port: 127.0.0.1:5353, "
        "[::1]:53) instead of the system's resolver.",
        "HOST[:PORT]");
    add(name("only-mail-domains"),
        "With --verify: write only addresses whose domain takes mail (mail_domain yes).");
    add(name("no-role-accounts"), "Leave role accounts (info@, sales@...) out of what is "
                                  "written.");
    add({QStringLiteral("q"), QStringLiteral("quiet")}, "Print no progress lines.");
    // The filter names come from the table in cliutil.h that also ties each to its filter box, so
    // a row added there appears in the parser and the help without a change here.
    for (const cli::FilterOption &option : cli::filterOptions)
        add(name(option.name), option.help, "TEXT");
    // This only documents the files in the help. Qt collects free arguments whether or not they
    // are declared, so refusing them outside --scan is left to runHeadless.
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Pages to scan."),
                                 QStringLiteral("[FILE...]"));
}

} // namespace

// The list starts with the program's own name, so a size of 1 means that nothing was typed.
// Anything more counts, even a stray word: "mailtrawl page.html" has size 2, goes to runHeadless
// and ends there as a surplus argument with status 2.
bool wantsHeadless(const QStringList &arguments)
{
    return arguments.size() > 1;
}

// Expects the program name as the first entry, since parse() skips it. Each path returns a status
// and none calls exit(), so the caller still gets to unwind normally.
int runHeadless(const QStringList &arguments)
{
    // Has to come before the first message: the texts given to Cli::tr() are Chinese, and without
    // a loaded translation they would be shown as they stand.
    cli::installTranslation();
    QCommandLineParser parser;
    addOptions(parser);
    // parse() instead of process(), which would print the error and end the program itself with
    // status 1. Here 1 means that results could not be written, while a bad option has to give 2.
    if (!parser.parse(arguments)) {
        cli::printError(parser.errorText());
        return cli::ExitBadInput;
    }
    // Tested ahead of the modes, so "--help --scan --crawl URL" prints the help and returns 0
    // despite the conflict. An unknown option still wins over it, as parsing has failed by then.
    if (parser.isSet(QStringLiteral("help"))) {
        // Help that was asked for is output, not an error, so it goes to standard output and can
        // be piped. fputs takes the text literally; as a printf format, a percent sign in it would
        // be misread.
        std::fputs(qPrintable(parser.helpText()), stdout);
        return cli::ExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        // The values go through %s, so each must remain a null-terminated char string; a QString
        // or a string view cannot be passed this way.
        std::printf("%s %s\n%s\n", build::product, build::version, build::homepage);
        return cli::ExitOk;
    }
    // The modes that exclude one another. A new one needs an entry here, its name in the message
    // below and a branch in the dispatch that follows.
    static const char *const modes[] = {"scan", "crawl",  "keyword", "continue",      "import",
                                        "save", "export", "history", "forget-history"};
    int chosen = 0;
    // Counts distinct modes, not occurrences: "--crawl A --crawl B" adds 1, "--crawl A --save F"
    // adds 2 and is refused. A count of 0 passes, because --failed alone is valid; a run with
    // nothing to do is caught at the very end.
    for (const char *mode : modes)
        chosen += int(parser.isSet(QString::fromLatin1(mode)));
    // Without this check the first matching branch below would win and the other mode would be
    // dropped unnoticed: --crawl with --save would run the search and never reach the state
    // command.
    if (chosen > 1) {
        cli::printError(Cli::tr("只能选择 --scan、--crawl、--keyword、--continue、"
                                "--import、--save、--export、--history 和 --forget-history "
                                "中的一个"));
        return cli::ExitBadInput;
    }
    // Dispatched before the check for stray arguments, because this is the one mode whose input is
    // the positional arguments.
    if (parser.isSet(QStringLiteral("scan")))
        return cli::runScan(parser);
    // Catches values split by the shell: "--keyword red shoes" takes "red" as the keyword and
    // leaves "shoes" over. Stopping here avoids a long search for the wrong word. The message
    // names the first leftover only.
    if (!parser.positionalArguments().isEmpty()) {
        cli::printError(Cli::tr("多余的参数 %1").arg(parser.positionalArguments().first()));
        return cli::ExitBadInput;
    }
    // Stands before the test for --failed, so that "--crawl URL --failed FILE" runs the search
    // instead of reading the saved one. The runner gets the whole parser and finds out from it
    // which of the three modes was chosen.
    if (parser.isSet(QStringLiteral("crawl")) || parser.isSet(QStringLiteral("keyword")) ||
        parser.isSet(QStringLiteral("continue")))
        return cli::runSearch(parser);
    // Of these four only --failed is outside the mode count, so it can accompany --import, --save
    // or --export in one call.
    if (parser.isSet(QStringLiteral("import")) || parser.isSet(QStringLiteral("save")) ||
        parser.isSet(QStringLiteral("export")) || parser.isSet(QStringLiteral("failed")))
        return cli::runStateCommand(parser);
    if (parser.isSet(QStringLiteral("history")) || parser.isSet(QStringLiteral("forget-history")))
        return cli::runHistoryCommand(parser);
    // Reached when options were given but none of them names a task, as in "mailtrawl --depth 3"
    // or "mailtrawl -q". It counts as bad input, so a script does not take it for a search that
    // found nothing.
    cli::printError(Cli::tr("没有要做的事；请看 mailtrawl --help"));
    return cli::ExitBadInput;
}

} // namespace trawl
