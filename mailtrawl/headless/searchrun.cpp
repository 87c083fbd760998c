/*
 * Runs searches from the command line, and the commands that work on the saved state or the search
 * history. A search checks its input and output paths, puts the options into a Session, starts it
 * and runs a Qt event loop until the session ends or signals break it off. After that come the
 * mail check, the state, the history and the result files, in an order that saves the state before
 * any slow output. The state and history commands use a session that fetches no pages. Failures
 * are reported as text and turned into exit statuses.
 */
#include "mailtrawl/headless/searchrun.h"

#include "common/clock.h"
#include "mailtrawl/commands/session.h"
#include "mailtrawl/headless/cliutil.h"
#include "mailtrawl/results/history.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace trawl::cli {

namespace {

// The counters on standard error: rewritten in place on a terminal, a line per progress tick
// otherwise.
class ProgressPrinter final : public QObject
{
public:
    // Changes are followed only on a terminal, where a repaint costs no extra line. Anywhere else
    // just the ticks are connected, so a log file does not grow with every change.
    explicit ProgressPrinter(Session &session)
        : m_session(session), m_terminal(::isatty(STDERR_FILENO) == 1)
    {
        if (m_terminal) {
            m_sinceShown.start();
            connect(&session, &Session::changesTold, this, [this] { show(false); });
        }
        connect(&session, &Session::ticked, this, [this] { show(true); });
    }

    // Ends the line being repainted so that the next message starts on a line of its own. Clearing
    // the flag makes a second call print nothing, and lets the next show() paint at once.
    void finish()
    {
        if (m_terminal && m_shown)
            std::fputc('\n', stderr);
        m_shown = false;
    }

private:
    // Ticks pass the time limit, as does the first paint after finish(). A mere change 40 ms after
    // the last paint is skipped, while one after 120 ms is shown.
    void show(bool tick)
    {
        // Repainting a terminal line a few times a second is plenty.
        if (m_terminal && !tick && m_shown && m_sinceShown.elapsed() < 100)
            return;
        const Counters counters = m_session.counters();
        const auto c = [&counters](Counter counter) {
            return counters.text(counter);
        };
        const QString line =
            Cli::tr("网址 %1  已访问 %2  待访问 %3  地址 %4  重复 %5  过滤 %6  %7")
                .arg(c(Counter::AllUrls), c(Counter::VisitedUrls), c(Counter::PendingUrls),
                     c(Counter::Addresses), c(Counter::Duplicates), c(Counter::Rejected),
                     elapsedText(counters.value(Counter::Elapsed)));
        // On a terminal, the carriage return goes back to the first column and the escape sequence
        // clears what a longer earlier line left behind. No newline is sent there, so the next
        // call can paint over it.
        std::fprintf(stderr, "%s%s%s", m_terminal ? "\r" : "", line.toLocal8Bit().constData(),
                     m_terminal ? "\x1b[K" : "\n");
        std::fflush(stderr);
        m_shown = true;
        m_sinceShown.restart();
    }

    // Held by reference: the session must outlive the printer, which is why runSearch() declares
    // it first.
    Session &m_session;
    bool m_terminal;
    // True from a show() until the next finish(): on a terminal, an unfinished line is then on the
    // screen.
    bool m_shown = false;
    QElapsedTimer m_sinceShown;
};

// Turns SIGINT, SIGTERM and SIGHUP (the terminal closed) into events of the loop: the first
// asks for Stop, the second gives up. Each keeps what was found.
class InterruptWatch final : public QObject
{
public:
    // A signal handler may call only a few functions, so ours just writes the signal number to a
    // socket pair. The notifier on the other end wakes the event loop, and onInterrupt runs there
    // as ordinary code.
    InterruptWatch()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_fds) != 0)
            return;
        m_notifier.emplace(s_fds[0], QSocketNotifier::Read);
        connect(&*m_notifier, &QSocketNotifier::activated, this, [this] {
            // One byte is taken per activation. Two signals in quick succession leave a second
            // byte that keeps the socket readable, so the notifier fires again and they count as 1
            // and 2.
            char byte;
            if (::read(s_fds[0], &byte, 1) == 1)
                onInterrupt(++m_count, int(static_cast<unsigned char>(byte)));
        });
        struct sigaction action
        {
        };
        // sigaction takes a plain function pointer, so the lambda can capture nothing and reaches
        // the socket through a static member. A failed write is ignored, as a handler could do
        // nothing about it.
        action.sa_handler = [](int signal) {
            const char byte = char(signal);
            [[maybe_unused]] const auto ignored = ::write(s_fds[1], &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        // System calls that a signal interrupts during the search are restarted where the system
        // allows it, so other code need not deal with EINTR for our signals.
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < Watched.size(); ++i) {
            ::sigaction(Watched[i], nullptr, &m_previous[i]);
            // Ignored by whoever started us (nohup, trap '' HUP): it stays ignored.
            if (m_previous[i].sa_handler != SIG_IGN)
                ::sigaction(Watched[i], &action, nullptr);
        }
    }

    ~InterruptWatch() override
    {
        // The earlier handling comes back before the sockets are closed, so that a late signal
        // cannot make our handler write to a closed descriptor. The notifier goes next, since it
        // must not watch a descriptor that is already closed.
        for (size_t i = 0; i < Watched.size(); ++i)
            ::sigaction(Watched[i], &m_previous[i], nullptr);
        m_notifier.reset();
        if (s_fds[0] >= 0) {
            ::close(s_fds[0]);
            ::close(s_fds[1]);
            // The descriptors are static, so they are reset to -1 to keep a later object from
            // closing numbers that may by then belong to other files.
            s_fds[0] = s_fds[1] = -1;
        }
    }

    // The search is over and its results are being written: the event loop no longer runs,
    // so a signal now gives up a write that waits for a reader (a pipe, a FIFO) and is
    // remembered; the writes to disk finish. A second signal ends the program at once.
    void beginWrites()
    {
        struct sigaction action
        {
        };
        action.sa_handler = [](int signal) {
            interruptWrites();
            s_writeSignal = signal;
        };
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND puts a signal that arrived back to its default action: the first Ctrl-C
        // runs the handler, the next one ends the process.
        action.sa_flags = SA_RESETHAND; // without SA_RESTART: a waiting write returns
        for (size_t i = 0; i < Watched.size(); ++i) {
            // Tested against the handling found at the start, not the current one, so a signal
            // that was ignored then stays ignored during the writes too.
            if (m_previous[i].sa_handler != SIG_IGN)
                ::sigaction(Watched[i], &action, nullptr);
        }
    }
    // The signal that came while the results were written, or 0.
    static int writeSignal() { return s_writeSignal; }

    // count: how many signals came so far; signal: the latest one.
    std::function<void(int count, int signal)> onInterrupt;

private:
    // The handler writes this while ordinary code reads it, hence the one integer type that the
    // language guarantees for that use.
    static inline volatile std::sig_atomic_t s_writeSignal = 0;
    // Static because the handler has no object to work with, so only one InterruptWatch may exist
    // at a time. The loop reads from the first descriptor and the handler writes to the second.
    static inline int s_fds[2] = {-1, -1};
    static constexpr std::array<int, 3> Watched = {SIGINT, SIGTERM, SIGHUP};
    std::optional<QSocketNotifier> m_notifier;
    // What was installed before us, in the order of Watched: both arrays are walked with the same
    // index.
    std::array<struct sigaction, 3> m_previous{};
    int m_count = 0;
};

// Returns the option as a number, the fallback when it is absent or empty, or nothing when it is
// not a whole number within the limits, both of which are allowed. With limits 1 and 86400,
// "86400" passes while "0" and "5s" give nothing. The fallback is not checked, and the caller
// prints the message.
std::optional<int> boundedNumber(const QCommandLineParser &parser, const char *name, int fallback,
                                 int low, int high)
{
    const QString text = parser.value(QString::fromLatin1(name));
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Reads the options into the settings; false, with a message, when one is out of range. With
// a restored state, options not given keep the restored values.
bool configure(const QCommandLineParser &parser, Settings &settings, bool restored)
{
    // Without a restored state the settings hold their defaults.
    const auto depth =
        boundedNumber(parser, "depth", settings.depth(), Settings::MinDepth, Settings::MaxDepth);
    if (!depth) {
        printError(Cli::tr("--depth 必须是 1 到 9 之间的数"));
        return false;
    }
    const auto fetches = boundedNumber(parser, "slots", settings.parallelFetches(),
                                       Settings::MinParallel, Settings::MaxParallel);
    if (!fetches) {
        printError(Cli::tr("--slots 必须是 1 到 64 之间的数"));
        return false;
    }
    const auto perSite = boundedNumber(parser, "per-site", settings.perSiteLimit(),
                                       Settings::MinPerSite, Settings::MaxPerSite);
    if (!perSite) {
        printError(Cli::tr("--per-site 必须是 1 到 64 之间的数"));
        return false;
    }
    settings.setPerSiteLimit(*perSite);
    const auto pageLimit = boundedNumber(parser, "max-page-size", settings.pageLimitMiB(),
                                         Settings::MinPageLimitMiB, Settings::MaxPageLimitMiB);
    if (!pageLimit) {
        printError(Cli::tr("--max-page-size 必须是 1 到 256 之间的 MiB 数"));
        return false;
    }
    settings.setPageLimitMiB(*pageLimit);
    const auto perSitePages = boundedNumber(
        parser, "max-pages-per-site", settings.maxPagesPerSite(), 1, Settings::MaxPagesPerSite);
    if (!perSitePages) {
        printError(
            Cli::tr("--max-pages-per-site 必须是 1 到 %1 之间的数").arg(Settings::MaxPagesPerSite));
        return false;
    }
    settings.setMaxPagesPerSite(*perSitePages);
    // Both lists are replaced together: giving only --include-urls also drops the excluded
    // patterns of a restored state. With neither option the restored patterns stay.
    if (parser.isSet(QStringLiteral("include-urls")) ||
        parser.isSet(QStringLiteral("exclude-urls"))) {
        // Each option may be given more than once, and each value may hold several patterns
        // apart by blanks.
        const auto patternsOf = [&parser](const char *name) {
            QStringList patterns;
            for (const QString &value : parser.values(QString::fromLatin1(name)))
                patterns << value.split(u' ', Qt::SkipEmptyParts);
            return patterns;
        };
        // The lists gathered above are flat: an option given once with two patterns and once with
        // one yields three. They are built in a local object first, so a bad pattern leaves the
        // settings' own patterns alone.
        UrlPatterns patterns;
        QString why;
        if (!patterns.set(patternsOf("include-urls"), patternsOf("exclude-urls"), &why)) {
            printError(why);
            return false;
        }
        settings.setUrlPatterns(std::move(patterns));
    }
    // These switches work in one direction only. Leaving one out keeps what the settings hold, so
    // a restored state that ignores robots.txt goes on doing so.
    if (parser.isSet(QStringLiteral("ignore-robots")))
        settings.setIgnoreRobots(true);
    if (parser.isSet(QStringLiteral("no-history")))
        settings.setKeepHistory(false);
    if (parser.isSet(QStringLiteral("no-documents")))
        settings.setReadDocuments(false);
    if (parser.isSet(QStringLiteral("no-sitemaps")))
        settings.setReadSitemaps(false);
    const auto seconds = boundedNumber(parser, "timeout", settings.timeoutSeconds(),
                                       Settings::MinTimeout, Settings::MaxTimeout);
    if (!seconds) {
        printError(Cli::tr("--timeout 必须是 10 到 50 之间的秒数"));
        return false;
    }
    const QString language = parser.value(QStringLiteral("language"));
    const QStringList &languages = Session::languageEntries();
    // The index is -1 for a name not in the list. That is an error only when a name was given; an
    // option left out is settled further down.
    const qsizetype languageIndex = languages.indexOf(language);
    if (!language.isEmpty() && languageIndex < 0) {
        printError(Cli::tr("未知的 --language %1；可选：%2").arg(language, languages.join(u' ')));
        return false;
    }
    const QString country = parser.value(QStringLiteral("country"));
    const QStringList &countries = Session::countryEntries();
    const qsizetype countryIndex = countries.indexOf(country);
    if (!country.isEmpty() && countryIndex < 0) {
        printError(Cli::tr("未知的 --country %1；可选：%2")
                       .arg(country, countries.join(QStringLiteral(", "))));
        return false;
    }

    // Reached only when every check has passed. Some settings above were already changed before a
    // later option failed, so a caller that gets false must give up the run, not carry on with
    // these settings.
    settings.setDepth(*depth);
    settings.setParallelFetches(*fetches);
    settings.setTimeoutSeconds(*seconds);
    // A new search without the option turns -1 into 0, the first entry. A restored one skips the
    // line and keeps its language; the country below follows the same rule.
    if (!language.isEmpty() || !restored)
        settings.setLanguageIndex(int(std::max<qsizetype>(languageIndex, 0)));
    if (!country.isEmpty() || !restored)
        settings.setCountryIndex(int(std::max<qsizetype>(countryIndex, 0)));
    // A new search sets every filter, taking the parser's value for those not given, while a
    // restored one changes only the filters named on the command line.
    for (const FilterOption &option : filterOptions) {
        const QString name = QString::fromLatin1(option.name);
        if (parser.isSet(name) || !restored)
            settings.setFilterText(option.box, parser.value(name));
    }

    // --crawl wins when --keyword is given too. A new crawl sets the stay-on-site choice either
    // way, so leaving out --stay clears a restored one. With neither option the restored start
    // stays, and --stay can only switch the limit on.
    if (parser.isSet(QStringLiteral("crawl"))) {
        settings.setUrlPageShown(true);
        settings.setStartUrl(parser.value(QStringLiteral("crawl")));
        settings.setStaySite(parser.isSet(QStringLiteral("stay")));
    } else if (parser.isSet(QStringLiteral("keyword"))) {
        settings.setUrlPageShown(false);
        settings.setKeyword(parser.value(QStringLiteral("keyword")));
        if (parser.isSet(QStringLiteral("extra")) || !restored)
            settings.setExtraKeyword(parser.value(QStringLiteral("extra")));
    } else if (parser.isSet(QStringLiteral("stay"))) {
        settings.setStaySite(1);
    }
    return true;
}

// Keeps rows whose own file could not be written in the user's data folder; says where.
void rescue(const QString &error, const QString &what, const RowList &rows)
{
    // An empty path means there is no place to fall back to and is handled like a failed write.
    // The caller still has to count the original failure, since nothing is returned.
    const QString path = fallbackPath(what);
    QString why;
    if (!path.isEmpty() && writeListFile(path, rows, &why)) {
        printError(Cli::tr("%1；结果已改存到 %2").arg(error, QDir::toNativeSeparators(path)));
        return;
    }
    printError(Cli::tr("%1；也无法存到用户数据文件夹（%2）").arg(error, why));
}

// Writes the addresses and the visited URLs where the options say. False when something could
// not be written there (it is then kept in the data folder).
bool writeResults(const QCommandLineParser &parser, Session &session, bool filesToo)
{
    bool ok = true;
    QString outputPath = parser.value(QStringLiteral("output"));
    const bool toStdout = outputPath.isEmpty() || outputPath == u"-";
    // filesToo is false after a search that could not reach its start. Standard output is still
    // written then, as it has no earlier contents to lose.
    if (toStdout || filesToo) {
        std::optional<ExportFormat> asked;
        exportFormatOption(parser, asked); // checked before the search
        const bool marks = session.mailCheck().verify;
        AddressOutput output(outputPath, exportFormatFor(outputPath, asked), marks);
        // --new-only: what no earlier search of the history found.
        const QSet<QString> known = parser.isSet(QStringLiteral("new-only"))
                                        ? session.addressesFoundBefore()
                                        : QSet<QString>();
        const RowList &addresses = session.addresses();
        // The index counts every address, including those skipped below, because provenance() goes
        // by the position in the full list. Filtering into a shorter list first would pair
        // addresses with the wrong origins.
        for (qsizetype i = 0; i < addresses.size(); ++i) {
            const QString address = addresses.at(i);
            if (known.contains(address) || !session.addressShown(address))
                continue;
            const AddressMarks mark = session.addressMarks(address);
            // The marks are passed as a pointer to a local of this round, or as null when no
            // domains were checked.
            output.add(address, session.provenance(i), marks ? &mark : nullptr);
        }
        QString error;
        if (!output.finish(error)) {
            // The full list is rescued, including addresses that --new-only or the mail check
            // would have held back.
            rescue(error, QStringLiteral("addresses"), session.addresses());
            ok = false;
        }
    }
    const QString visitedPath = parser.value(QStringLiteral("visited"));
    if (filesToo && !visitedPath.isEmpty() && writesInterrupted()) {
        // Stopped while the addresses were written: what is left waits for no one.
        printError(Cli::tr("已停止：%1 没有写入").arg(visitedPath));
        return false;
    }
    QString error;
    // The visited rows as the export writes them.
    if (filesToo && !visitedPath.isEmpty() &&
        !writeListFile(visitedPath, session.visited(), &error)) {
        rescue(error, QStringLiteral("visited"), session.visited());
        ok = false;
    }
    // The failed pages, when asked for; written also after a search that reached nothing.
    const QString failedPath = parser.value(QStringLiteral("failed"));
    // Not bound to filesToo, unlike the two lists above. A failed write is reported and counted
    // but not rescued to the data folder.
    if (!failedPath.isEmpty() &&
        !writeListFile(failedPath, failedPageLines(session.failedPages()), &error)) {
        printError(error);
        ok = false;
    }
    return ok;
}

// --output, --visited and --failed must be writable before the search costs anyone time.
bool checkOutputs(const QCommandLineParser &parser)
{
    // An option that was not given is skipped, so an empty path is tested only when the user
    // really passed one.
    for (const char *name : {"output", "visited", "failed"}) {
        const QString option = QString::fromLatin1(name);
        if (!parser.isSet(option))
            continue;
        QString why;
        if (!checkWritable(parser.value(option), why)) {
            printError(Cli::tr("无法写入 --%1 %2：%3").arg(option, parser.value(option), why));
            return false;
        }
    }
    // Only the validity counts here and the value is dropped. writeResults() parses the option
    // again without looking at the result, so it relies on this check having passed.
    std::optional<ExportFormat> format;
    return exportFormatOption(parser, format);
}

// What the command line checks before it asks the engine, in its own words: the engine's
// messages are written for the window.
bool checkSearchInput(const QCommandLineParser &parser)
{
    if (parser.isSet(QStringLiteral("crawl"))) {
        const QString url = parser.value(QStringLiteral("crawl"));
        if (!Session::isUsableStartUrl(url)) {
            printError(Cli::tr("“%1”不是网址：起始网址要以 http:// 或 https:// 开头，"
                               "例如 https://example.org/")
                           .arg(url));
            return false;
        }
    }
    // A keyword of nothing but blanks is refused as if it were empty.
    if (parser.isSet(QStringLiteral("keyword")) &&
        parser.value(QStringLiteral("keyword")).trimmed().isEmpty()) {
        printError(Cli::tr("--keyword 需要一个关键字"));
        return false;
    }
    // Only a service address from the command line is tested. One that is already in the session
    // is checked later, when --searx-only or --sources needs it.
    if (parser.isSet(QStringLiteral("searx")) &&
        !isUsableServiceUrl(parser.value(QStringLiteral("searx")))) {
        printError(Cli::tr("--searx 需要 http:// 或 https:// 开头的服务网址，例如 "
                           "https://searx.example.org/"));
        return false;
    }
    return true;
}

// The Brave key and the services asked. A key file's contents and the key are never printed.
bool configureSources(const QCommandLineParser &parser, Session &session)
{
    // Starts from the session's own settings, so a key that is already there stays in use when no
    // key file is given.
    BraveConfig brave = session.brave();
    if (parser.isSet(QStringLiteral("brave-key-file"))) {
        const QString path = parser.value(QStringLiteral("brave-key-file"));
        QString why;
        const std::optional<QString> key = readKeyFile(path, &why);
        if (!key) {
            printError(Cli::tr("无法从 --brave-key-file %1 读取密钥：%2").arg(path, why));
            return false;
        }
        brave.key = *key;
        // A readable key file only brings a warning and the search goes on. Mode 0640 triggers it
        // through the group's read bit, mode 0600 does not.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (QFile::permissions(path) & others)
            printError(Cli::tr("警告：其他用户可以读取 --brave-key-file %1；请用 chmod 600 "
                               "保护它")
                           .arg(path));
    }
    session.setBrave(brave);
    // Without --sources the session keeps its own choice. The key has been handed over by then, so
    // it counts in either case.
    if (!parser.isSet(QStringLiteral("sources")))
        return true;
    QString unknown;
    const std::optional<QList<Service>> sources =
        parseServiceKeys(parser.value(QStringLiteral("sources")), &unknown);
    // The parser fills in the word it did not know. If that is empty, the list named no source at
    // all, which gets a message of its own.
    if (!sources) {
        printError(unknown.isEmpty()
                       ? Cli::tr("--sources 需要一个或多个来源：google、baidu、searx、brave")
                       : Cli::tr("--sources 中的“%1”不是来源；可用的来源：google、baidu、"
                                 "searx、brave")
                             .arg(unknown));
        return false;
    }
    // Reads the service address from the session, so runSearch() must call setMetaSearch() before
    // this function.
    if (sources->contains(Service::MetaSearch) &&
        !isUsableServiceUrl(session.metaSearch().serviceUrl)) {
        printError(Cli::tr("--sources searx 需要一个元搜索服务（--searx URL）"));
        return false;
    }
    // Tests the local copy, which already holds a key read from the file above.
    if (sources->contains(Service::Brave) && !brave.configured()) {
        printError(Cli::tr("--sources brave 需要 Brave Search API 的密钥（--brave-key-file "
                           "FILE 或 TRAWLMARK_BRAVE_KEY）"));
        return false;
    }
    session.setSources(sources);
    return true;
}

void printSummary(const Session &session, bool stopped)
{
    const Counters counters = session.counters();
    const auto c = [&counters](Counter counter) {
        return counters.text(counter);
    };
    // A stop by the user is named before a failure, and the session's own status text is used only
    // when neither applies.
    std::fputs(
        qPrintable(Cli::tr("%1 已访问网址 %2，待访问 %3，地址 %4，重复 %5，过滤 %6，用时 %7")
                       .arg(stopped                           ? Cli::tr("已停止。")
                            : !session.endFailure().isEmpty() ? Cli::tr("失败。")
                                                              : session.status(),
                            c(Counter::VisitedUrls), c(Counter::PendingUrls), c(Counter::Addresses),
                            c(Counter::Duplicates), c(Counter::Rejected),
                            elapsedText(counters.value(Counter::Elapsed))) +
                   u'\n'),
        stderr);
    // Counts of failed pages, with the enumerator's value as the index.
    const auto &f = session.failures();
    const auto n = [&f](FetchFailure failure) {
        return f[size_t(failure)];
    };
    // Three kinds are shown as one number: 2 refused, 1 host not found and 0 unreachable are
    // printed as 3.
    const int unreachable =
        n(FetchFailure::Refused) + n(FetchFailure::HostNotFound) + n(FetchFailure::Unreachable);
    std::fputs(qPrintable(Cli::tr("失败的网页：超时 %1，拒绝或无法到达 %2，TLS %3，HTTP 4xx %4，"
                                  "HTTP 5xx %5，其他 %6")
                              .arg(n(FetchFailure::Timeout))
                              .arg(unreachable)
                              .arg(n(FetchFailure::Tls))
                              .arg(n(FetchFailure::Http4xx))
                              .arg(n(FetchFailure::Http5xx))
                              .arg(n(FetchFailure::Other)) +
                          u'\n'),
               stderr);
    // What robots.txt kept us from, and the sites that asked us to wait.
    for (const QString &line : session.politenessReport())
        std::fputs(qPrintable(line + u'\n'), stderr);
}

} // namespace

int runSearch(const QCommandLineParser &parser)
{
    // --continue implies the state file. Every later step that loads, locks or saves goes by
    // keepState, while resume only decides whether the old search goes on.
    const bool resume = parser.isSet(QStringLiteral("continue"));
    const bool keepState = resume || parser.isSet(QStringLiteral("state"));
    if (!checkSearchInput(parser) || !checkOutputs(parser))
        return ExitBadInput;
    QString why;
    SystemClock clock;
    ConsolePrompter prompter;
    NoFileChooser chooser;
    // Declared before the session and therefore destroyed after it. It is taken before the state
    // is loaded, so that no other holder of the lock can change the file between our load and our
    // save.
    StateLock lock;
    if (keepState && !lock.acquire(&why)) {
        printError(why + Cli::tr("；请先关闭它的窗口"));
        return ExitBadInput;
    }
    Session session(clock, prompter, chooser);
    if (keepState) {
        QString damage;
        if (session.load(&damage) == StateRestore::Damaged) {
            printError(damage);
            // Starting afresh is what --replace asks for.
            if (!parser.isSet(QStringLiteral("replace")))
                return ExitBadInput;
        }
        // A saved search with any rows is overwritten only on request: without --continue or
        // --replace the run ends here, before anything is saved. A state without rows needs
        // neither option.
        const bool holdsRows = !session.addresses().isEmpty() || !session.pending().isEmpty() ||
                               !session.visited().isEmpty();
        if (!resume && holdsRows && !parser.isSet(QStringLiteral("replace"))) {
            printError(Cli::tr("保存的搜索（%1）中有 %2 个地址、%3 个待访问网址和 %4 "
                               "个已访问网址：用 --continue 继续它，或者加上 --replace "
                               "开始新的搜索来替换它")
                           .arg(QDir::toNativeSeparators(stateFilePath()))
                           .arg(session.addresses().size())
                           .arg(session.pending().size())
                           .arg(session.visited().size()));
            return ExitBadInput;
        }
    }
    // keepState rather than resume is passed on, so a run with --state also keeps the stored
    // settings for options that are not given.
    if (!configure(parser, session.settings(), keepState))
        return ExitBadInput;
    const auto saveEvery =
        boundedNumber(parser, "save-every", Session::DefaultCheckpointSeconds, 1, 24 * 60 * 60);
    if (!saveEvery) {
        printError(Cli::tr("--save-every 必须是 1 到 86400 之间的秒数"));
        return ExitBadInput;
    }
    // Tested with isSet(), since the parsed number cannot tell a given interval from the default
    // one.
    if (parser.isSet(QStringLiteral("save-every")) && !keepState) {
        printError(Cli::tr("--save-every 需要 --state 或 --continue"));
        return ExitBadInput;
    }
    if (keepState) {
        session.setCheckpointInterval(*saveEvery);
        session.keepCheckpoints();
    }
    // A copy that starts from the stored settings, changed by the options and then set as a whole.
    // It must be in the session before configureSources(), which looks up the service address
    // there.
    MetaSearchConfig metaSearch = session.metaSearch();
    if (parser.isSet(QStringLiteral("searx")))
        metaSearch.serviceUrl = parser.value(QStringLiteral("searx"));
    if (parser.isSet(QStringLiteral("searx-only"))) {
        if (!isUsableServiceUrl(metaSearch.serviceUrl)) {
            printError(Cli::tr("--searx-only 需要一个元搜索服务（--searx URL）"));
            return ExitBadInput;
        }
        metaSearch.only = true;
    }
    session.setMetaSearch(metaSearch);
    if (!configureSources(parser, session) || !configureMailCheck(parser, session))
        return ExitBadInput;
    // Asked only after the load and all the settings, but before the search starts, so an empty
    // saved search ends with a message and not with an idle run.
    if (resume && !session.continueAvailable()) {
        printError(Cli::tr("保存的搜索没有可以继续的内容"));
        return ExitBadInput;
    }
    if (parser.isSet(QStringLiteral("extra-ca")) &&
        !session.trustCertificateAuthorities(parser.values(QStringLiteral("extra-ca")), &why)) {
        printError(Cli::tr("--extra-ca：%1").arg(why));
        return ExitBadInput;
    }

    // Not fatal: the message is printed and the search is started all the same.
    if (!session.startFetchServer())
        printError(Cli::tr("无法启动获取服务程序 pagepull；起始网页和搜索结果页将是空的"));

    QEventLoop loop;
    // Connected before the search starts, so its end is noticed however early it comes once the
    // loop runs.
    QObject::connect(&session, &Session::searchEnded, &loop, &QEventLoop::quit);
    std::optional<ProgressPrinter> progress;
    if (!parser.isSet(QStringLiteral("quiet")))
        progress.emplace(session);
    // A failure is told when it happens; the end repeats no line already said.
    QString lastSaid;
    QSet<QString> said;
    // Every message during the search goes through here. It closes the progress line first, so
    // that text does not land behind the counters, and drops a message equal to the one just
    // before. The set keeps all of them for the source report at the end.
    const auto say = [&](const QString &text) {
        if (text == lastSaid)
            return;
        lastSaid = text;
        said.insert(text);
        if (progress)
            progress->finish();
        printError(text);
    };
    prompter.sink = say;
    QObject::connect(&session, &Session::failureReported, &loop, say);
    bool stopped = false;
    // The value used when a stop comes without a signal number of its own, such as a mail check
    // that was broken off.
    int stoppedBy = SIGINT;
    InterruptWatch interrupts;
    interrupts.onInterrupt = [&](int count, int signal) {
        stopped = true;
        // The first signal only asks the session to stop, and the loop runs on until searchEnded.
        // Its number is kept for the exit status; a second one leaves the loop without waiting for
        // the session and does not change it.
        if (count == 1) {
            stoppedBy = signal;
            say(Cli::tr("正在停止；再按一次 Ctrl-C 立即退出"));
            session.stop();
        } else {
            loop.quit();
        }
    };

    if (!(resume ? session.continueSearch() : session.start()))
        return ExitBadInput;
    // A search may be over before start() returns. Its quit() then met a loop that was not yet
    // running and had no effect, so entering the loop now would wait for an end that has already
    // passed.
    if (session.running())
        loop.exec();
    if (progress)
        progress->finish();
    // The answers still on their way: the last addresses' domains.
    if (session.mailCheck().verify) {
        // After a stop the checks are asked for but not waited for. A wait that is broken off
        // counts as a stop itself, which changes the exit status.
        session.checkAllAddresses();
        if (!stopped && !waitForMailCheck(session))
            stopped = true;
    }
    interrupts.beginWrites();

    // A search that could not reach what it starts from leaves the files it was to write as
    // they were: they would only lose their contents to an empty list.
    const bool unreachable = !stopped && !session.endFailure().isEmpty();
    // What was found in spite of the failure goes to the data folder, as the file named by
    // --output is left alone. Without such a file, writeResults() still prints the addresses to
    // standard output.
    if (unreachable && !session.addresses().isEmpty() && parser.isSet(QStringLiteral("output")) &&
        parser.value(QStringLiteral("output")) != u"-")
        rescue(Cli::tr("%1 保持不变").arg(parser.value(QStringLiteral("output"))),
               QStringLiteral("addresses"), session.addresses());
    // The state first: the outputs may wait for a slow reader, and a second signal then ends
    // the program at once.
    bool stateSaved = true;
    if (keepState) {
        QString stateError;
        stateSaved = session.save(&stateError);
        // The rows still to visit go where a failed address list goes.
        if (!stateSaved && !session.pending().isEmpty())
            rescue(stateError, QStringLiteral("pending"), session.pending());
    }
    // A history that lost part of the search is told here at the latest, and not taken
    // for success.
    QString historyError;
    // Told through say(), so the text is not printed twice if it was the last message shown. A
    // failure here also turns the exit status into ExitFailure.
    const bool recorded = session.flushHistory(&historyError);
    if (!recorded)
        say(historyError);
    // writeResults() must come first in this expression: && stops at the first false, so after a
    // failed state save the outputs would not be written at all.
    bool written = writeResults(parser, session, !unreachable) && stateSaved && recorded;
    // A signal during the writes counts as a stop too, but only if there was none before. The
    // earlier signal keeps its place in the exit status.
    if (const int signal = InterruptWatch::writeSignal(); signal != 0 && !stopped) {
        stopped = true;
        stoppedBy = signal;
    }
    printSummary(session, stopped);
    // The end message names them already when every service failed.
    if (!session.directedCrawl() && session.endFailure().isEmpty()) {
        // A service's refusal or failure was told when it happened: once is enough.
        for (const QString &line : session.sourceReport()) {
            // Compares whole lines, so a line is left out only if exactly this text was already
            // said.
            if (!said.contains(line))
                std::fputs(qPrintable(line + u'\n'), stderr);
        }
    }
    if (stopped) {
        // Kept in the state file only when it was written.
        const QString where =
            !keepState ? Cli::tr("用 --state 运行可以保留它们，以后用 --continue 继续。")
            : stateSaved ? Cli::tr("它们保存在状态文件中，用 mailtrawl --continue 继续。")
                         : Cli::tr("状态文件没有写成，它们不在其中。");
        say(Cli::tr("已停止：还有 %1 个网址待访问。").arg(session.pending().size()) + where);
    }
    // The order sets the priority: a failed write outranks a stop, and a stop outranks an
    // unreachable start. A script can thus rely on a zero status meaning that everything was
    // written.
    if (!written)
        return ExitFailure;
    // The shell's convention for a program ended by a signal: 130 for SIGINT (2), 143 for SIGTERM
    // (15), 129 for SIGHUP (1).
    if (stopped)
        return 128 + stoppedBy; // 130 (ExitStopped) for Ctrl-C
    return unreachable ? ExitUnreachable : ExitOk;
}

// Handles --import, --failed, --save and --export on the state file, in that order of choice. The
// state is loaded first and a damaged one ends the command. Only the import changes the state, so
// only it takes the lock and saves; the others just read.
int runStateCommand(const QCommandLineParser &parser)
{
    SystemClock clock;
    ConsolePrompter prompter;
    NoFileChooser chooser;
    Session session(clock, prompter, chooser, [] { return std::unique_ptr<PageJob>(); });
    QString damage;
    if (session.load(&damage) == StateRestore::Damaged) {
        printError(damage);
        return ExitBadInput;
    }

    if (parser.isSet(QStringLiteral("import"))) {
        StateLock lock;
        QString why;
        if (!lock.acquire(&why)) {
            printError(why + Cli::tr("；请先关闭它的窗口"));
            return ExitBadInput;
        }
        session.load(); // again, now that no window can write it meanwhile
        // The window's summary asks for a click; the command line says what to run.
        prompter.sink = [](const QString &) {
        };
        const QString path = parser.value(QStringLiteral("import"));
        if (!QFileInfo::exists(path)) {
            printError(Cli::tr("找不到文件 %1").arg(path));
            return ExitBadInput;
        }
        const ImportResult result = session.importUrlFile(path);
        if (!result.ok()) {
            printError(result.error);
            return ExitBadInput;
        }
        printError(Cli::tr("导入了 %1 个网址（重复 %2 个，不是网址的行 %3 个）")
                       .arg(result.added)
                       .arg(result.duplicate)
                       .arg(result.invalid) +
                   (session.pending().isEmpty() ? QString()
                                                : Cli::tr("；用 mailtrawl --continue 开始搜索")));
        // A file that holds no URL at all was not what was meant.
        if (result.added == 0 && result.duplicate == 0)
            return ExitBadInput;
        // Reached also when every URL was already known: 0 added and 3 duplicates is a success,
        // while 0 and 0 was refused above without saving.
        return session.save() ? ExitOk : ExitFailure;
    }
    // --failed is handled here only when it stands without --save and --export, which go on to the
    // code below.
    if (parser.isSet(QStringLiteral("failed")) && !parser.isSet(QStringLiteral("save")) &&
        !parser.isSet(QStringLiteral("export"))) {
        QString error;
        if (!writeListFile(parser.value(QStringLiteral("failed")),
                           failedPageLines(session.failedPages()), &error)) {
            printError(error);
            return ExitFailure;
        }
        return ExitOk;
    }
    const bool save = parser.isSet(QStringLiteral("save"));
    const QString path = parser.value(save ? QStringLiteral("save") : QStringLiteral("export"));
    // A reference into the session, not a copy: addresses for --save, visited URLs for --export.
    // The index used for provenance() below therefore fits the session's own order.
    const RowList &list = save ? session.addresses() : session.visited();
    if (list.isEmpty()) {
        printError(save ? Messages::tr("没有可供导出的电子邮件地址！")
                        : Messages::tr("没有可供导出的网址！"));
        return ExitBadInput;
    }
    std::optional<ExportFormat> asked;
    if (!exportFormatOption(parser, asked))
        return ExitBadInput;
    QString error;
    // Visited URLs are always written as text, whatever format was asked for; an unknown format
    // name has still been refused above.
    const ExportFormat format = save ? exportFormatFor(path, asked) : ExportFormat::Text;
    if (save) {
        if (!configureMailCheck(parser, session))
            return ExitBadInput;
        if (session.mailCheck().verify) {
            // The domains must be answered before the list is written, since the filter and the
            // marks depend on them. A wait that is broken off writes nothing.
            session.checkAllAddresses();
            if (!waitForMailCheck(session))
                return ExitStopped;
        }
    }
    // A plain list needs neither origins nor a filter, so the rows go to the file as they are.
    // Everything that passes this point is an address list, because URLs are always text and never
    // get filtered here.
    if (format == ExportFormat::Text && (!save || !session.mailCheck().filters())) {
        if (!writeListFile(path, list, &error)) {
            printError(error);
            return ExitFailure;
        }
        return ExitOk;
    }
    AddressOutput output(path, format, session.mailCheck().verify);
    writeAddresses(output, session, list.rows(),
                   [&session](qsizetype i) { return session.provenance(i); });
    if (!output.finish(error)) {
        printError(error);
        return ExitFailure;
    }
    return ExitOk;
}

// Deletes the history, or lists the addresses recorded in it. Options and the output path are
// checked before the history is read, and the rows come from the history alone: the session made
// later only serves the mail check and the writing.
int runHistoryCommand(const QCommandLineParser &parser)
{
    if (parser.isSet(QStringLiteral("forget-history"))) {
        const QString path = History::defaultPath();
        QString error;
        // An empty path means there is no history file, so there is nothing to delete and the
        // command succeeds.
        if (!path.isEmpty() && !History::forget(path, &error)) {
            printError(error);
            return ExitFailure;
        }
        printError(Cli::tr("搜索历史已删除"));
        return ExitOk;
    }
    std::optional<QDate> since;
    if (parser.isSet(QStringLiteral("since"))) {
        // fromString() returns an invalid date for a wrong format and also for a day that does not
        // exist, such as 30 February. Without --since the optional stays empty and sets no
        // starting day.
        since = QDate::fromString(parser.value(QStringLiteral("since")), Qt::ISODate);
        if (!since->isValid()) {
            printError(Cli::tr("--since 需要 YYYY-MM-DD 格式的日期"));
            return ExitBadInput;
        }
    }
    std::optional<ExportFormat> asked;
    if (!exportFormatOption(parser, asked))
        return ExitBadInput;
    const QString outputPath = parser.value(QStringLiteral("output"));
    QString why;
    if (!outputPath.isEmpty() && !checkWritable(outputPath, why)) {
        printError(Cli::tr("无法写入 --%1 %2：%3").arg(QStringLiteral("output"), outputPath, why));
        return ExitBadInput;
    }
    QList<HistoryRow> rows;
    QString error;
    if (!Session::readHistory(since, rows, &error)) {
        printError(error);
        return ExitFailure;
    }
    SystemClock clock;
    ConsolePrompter prompter;
    NoFileChooser chooser;
    Session session(clock, prompter, chooser, [] { return std::unique_ptr<PageJob>(); });
    if (!configureMailCheck(parser, session))
        return ExitBadInput;
    // Built in the order of rows, one entry for each, duplicates included. The provenance lookup
    // below uses the same index for both lists.
    QStringList addresses;
    addresses.reserve(rows.size());
    for (const HistoryRow &row : std::as_const(rows))
        addresses << row.address;
    if (session.mailCheck().verify) {
        session.checkAddresses(addresses);
        if (!waitForMailCheck(session))
            return ExitStopped;
    }
    AddressOutput output(outputPath, exportFormatFor(outputPath, asked),
                         session.mailCheck().verify);
    // The callback returns pointers into rows, so the list must stay unchanged until the addresses
    // are written.
    writeAddresses(output, session, addresses,
                   [&rows](qsizetype i) { return &rows.at(i).provenance; });
    if (!output.finish(error)) {
        printError(error);
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace trawl::cli
