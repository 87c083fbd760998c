#include "mailtrawl/headless/searchrun.h"

#include "mailtrawl/commands/session.h"
#include "mailtrawl/commands/urlimport.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/headless/cliutil.h"
#include "mailtrawl/results/listfile.h"
#include "mailtrawl/results/statefile.h"
#include "mailtrawl/search/querybuilder.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>

#include <algorithm>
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
    ProgressPrinter(SearchState &state, CrawlEngine &crawl)
        : m_state(state), m_terminal(::isatty(STDERR_FILENO) == 1)
    {
        if (m_terminal) {
            m_sinceShown.start();
            connect(&state, &SearchState::changed, this, [this] { show(false); });
        }
        connect(&crawl, &CrawlEngine::ticked, this, [this] { show(true); });
    }

    void finish()
    {
        if (m_terminal && m_shown)
            std::fputc('\n', stderr);
        m_shown = false;
    }

private:
    void show(bool tick)
    {
        // Repainting a terminal line a few times a second is plenty.
        if (m_terminal && !tick && m_shown && m_sinceShown.elapsed() < 100)
            return;
        const auto c = [this](int i) {
            return m_state.counter(i);
        };
        const QString line =
            QStringLiteral("URLs %1  visited %2  pending %3  addresses %4  duplicates %5  "
                           "rejected %6  %7")
                .arg(c(SearchState::AllUrls), c(SearchState::VisitedUrls),
                     c(SearchState::PendingUrls), c(SearchState::Addresses),
                     c(SearchState::Duplicates), c(SearchState::Rejected), c(SearchState::Elapsed));
        std::fprintf(stderr, "%s%s%s", m_terminal ? "\r" : "", line.toLocal8Bit().constData(),
                     m_terminal ? "\x1b[K" : "\n");
        std::fflush(stderr);
        m_shown = true;
        m_sinceShown.restart();
    }

    SearchState &m_state;
    bool m_terminal;
    bool m_shown = false;
    QElapsedTimer m_sinceShown;
};

// Turns SIGINT into an event of the loop: the first asks for Stop, the second gives up.
class InterruptWatch final : public QObject
{
public:
    InterruptWatch()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_fds) != 0)
            return;
        m_notifier.emplace(s_fds[0], QSocketNotifier::Read);
        connect(&*m_notifier, &QSocketNotifier::activated, this, [this] {
            char byte;
            if (::read(s_fds[0], &byte, 1) == 1)
                onInterrupt(++m_count);
        });
        struct sigaction action
        {
        };
        action.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const auto ignored = ::write(s_fds[1], &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &m_previous);
        ::sigaction(SIGTERM, &action, nullptr);
    }

    ~InterruptWatch() override
    {
        ::sigaction(SIGINT, &m_previous, nullptr);
        ::signal(SIGTERM, SIG_DFL);
        m_notifier.reset();
        if (s_fds[0] >= 0) {
            ::close(s_fds[0]);
            ::close(s_fds[1]);
            s_fds[0] = s_fds[1] = -1;
        }
    }

    std::function<void(int count)> onInterrupt;

private:
    static inline int s_fds[2] = {-1, -1};
    std::optional<QSocketNotifier> m_notifier;
    struct sigaction m_previous
    {
    };
    int m_count = 0;
};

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

// The parallel-fetch count a caption stands for: "10" two fetches ... "50" six.
int fetchesOfCaption(const QString &caption)
{
    const qsizetype index = Settings::parallelValues().indexOf(caption);
    return index < 0 ? 4 : int(index) + 2;
}

// Reads the options into the settings; false, with a message, when one is out of range. With
// a restored state, options not given keep the restored values.
bool configure(const QCommandLineParser &parser, SearchState &state, int &timeout, bool restored)
{
    Settings &settings = state.settings();
    const QString depth = parser.value(QStringLiteral("depth"));
    if (!depth.isEmpty() && !Settings::depthValues().contains(depth)) {
        printError(QStringLiteral("--depth must be one of 1, 3, 5, 7, 9"));
        return false;
    }
    const int savedFetches = restored ? fetchesOfCaption(settings.parallelCaption()) : 4;
    const auto fetches = boundedNumber(parser, "slots", savedFetches, 2, 6);
    if (!fetches) {
        printError(QStringLiteral("--slots must be a number from 2 to 6"));
        return false;
    }
    const int savedSeconds = std::clamp(settings.timeoutCaption().toInt(), 10, 50);
    const auto seconds = boundedNumber(parser, "timeout", restored ? savedSeconds : 20, 10, 50);
    if (!seconds) {
        printError(QStringLiteral("--timeout must be a number of seconds from 10 to 50"));
        return false;
    }
    const QString language = parser.value(QStringLiteral("language"));
    const qsizetype languageIndex = languageEntries().indexOf(language);
    if (!language.isEmpty() && languageIndex < 0) {
        printError(QStringLiteral("unknown --language %1; one of: %2")
                       .arg(language, languageEntries().join(u' ')));
        return false;
    }
    const QString country = parser.value(QStringLiteral("country"));
    const qsizetype countryIndex = countryEntries().indexOf(country);
    if (!country.isEmpty() && countryIndex < 0) {
        printError(QStringLiteral("unknown --country %1; one of: %2")
                       .arg(country, countryEntries().join(QStringLiteral(", "))));
        return false;
    }

    if (!depth.isEmpty())
        settings.setDepthCaption(depth);
    settings.setParallelCaption(Settings::parallelValues().at(*fetches - 2));
    settings.setTimeoutCaption(QString::number(*seconds));
    if (!language.isEmpty() || !restored)
        settings.setLanguageIndex(int(std::max<qsizetype>(languageIndex, 0)));
    if (!country.isEmpty() || !restored)
        settings.setCountryIndex(int(std::max<qsizetype>(countryIndex, 0)));
    for (const FilterOption &option : filterOptions) {
        const QString name = QString::fromLatin1(option.name);
        if (parser.isSet(name) || !restored)
            settings.setFilterText(option.box, parser.value(name));
    }
    state.MaxSlot = *fetches - 1;
    timeout = *seconds;

    if (parser.isSet(QStringLiteral("crawl"))) {
        settings.setUrlPageShown(true);
        settings.setStartUrl(parser.value(QStringLiteral("crawl")));
        settings.setStaySite(parser.isSet(QStringLiteral("stay")) ? 1 : 0);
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

bool writeResults(const QCommandLineParser &parser, const SearchState &state)
{
    bool ok = true;
    const QString outputPath = parser.value(QStringLiteral("output"));
    AddressOutput output(outputPath);
    for (const QString &row : state.addresses().rows())
        output.add(row);
    QString error;
    if (!output.finish(error)) {
        printError(error);
        ok = false;
    }
    const QString visitedPath = parser.value(QStringLiteral("visited"));
    // The visited rows as the export writes them.
    if (!visitedPath.isEmpty() && !writeListFile(visitedPath, state.visited().rows(), &error)) {
        printError(error);
        ok = false;
    }
    return ok;
}

} // namespace

int runSearch(const QCommandLineParser &parser)
{
    const bool resume = parser.isSet(QStringLiteral("continue"));
    const bool keepState = resume || parser.isSet(QStringLiteral("state"));
    QString why;
    SystemClock clock;
    ConsolePrompter prompter;
    NoFileChooser chooser;
    StateLock lock;
    if (keepState && !lock.acquire(&why)) {
        printError(why + QStringLiteral("; close its window first"));
        return ExitBadInput;
    }
    Session session(clock, prompter, chooser);
    SearchState &state = session.state();
    CrawlEngine &crawl = session.crawl();
    if (keepState)
        session.load();
    int timeout = 20;
    if (!configure(parser, state, timeout, keepState))
        return ExitBadInput;
    if (resume && !crawl.continueEnabled()) {
        printError(QStringLiteral("the saved search has nothing left to continue"));
        return ExitBadInput;
    }

    if (!session.startFetchServer())
        printError(QStringLiteral("cannot start the fetch server pagepull; start pages and "
                                  "result pages will come back empty"));
    crawl.setRequestTimeout(timeout);

    QEventLoop loop;
    QObject::connect(&crawl, &CrawlEngine::searchEnded, &loop, &QEventLoop::quit);
    ProgressPrinter progress(state, crawl);
    InterruptWatch interrupts;
    interrupts.onInterrupt = [&](int count) {
        if (count == 1) {
            std::fputs("\nmailtrawl: stopping; press Ctrl-C again to quit at once\n", stderr);
            session.stop();
        } else {
            loop.quit();
        }
    };

    if (!(resume ? session.continueSearch() : session.start()))
        return ExitBadInput;
    if (state.running())
        loop.exec();
    progress.finish();

    bool written = writeResults(parser, state);
    if (keepState)
        written = session.save() && written;
    std::fprintf(stderr,
                 "%s %s URLs visited, %s pending, %s addresses, %s duplicates, "
                 "%s rejected, %s\n",
                 qPrintable(crawl.status()), qPrintable(state.counter(SearchState::VisitedUrls)),
                 qPrintable(state.counter(SearchState::PendingUrls)),
                 qPrintable(state.counter(SearchState::Addresses)),
                 qPrintable(state.counter(SearchState::Duplicates)),
                 qPrintable(state.counter(SearchState::Rejected)),
                 qPrintable(state.counter(SearchState::Elapsed)));
    return written ? ExitOk : ExitFailure;
}

int runStateCommand(const QCommandLineParser &parser)
{
    SystemClock clock;
    ConsolePrompter prompter;
    NoFileChooser chooser;
    Session session(clock, prompter, chooser, [] { return std::unique_ptr<PageJob>(); });
    SearchState &state = session.state();
    CrawlEngine &crawl = session.crawl();
    session.load();

    if (parser.isSet(QStringLiteral("import"))) {
        StateLock lock;
        QString why;
        if (!lock.acquire(&why)) {
            printError(why + QStringLiteral("; close its window first"));
            return ExitBadInput;
        }
        session.load(); // again, now that no window can write it meanwhile
        const ImportResult result =
            importUrlFile(parser.value(QStringLiteral("import")), crawl, prompter);
        if (!result.ok())
            return ExitBadInput;
        return session.save() ? ExitOk : ExitFailure;
    }
    const bool save = parser.isSet(QStringLiteral("save"));
    const QString path = parser.value(save ? QStringLiteral("save") : QStringLiteral("export"));
    const RowList &list = save ? state.addresses() : state.visited();
    if (list.isEmpty()) {
        printError(save ? QStringLiteral("没有可供导出的电子邮件地址！")
                        : QStringLiteral("没有可供导出的网址！"));
        return ExitBadInput;
    }
    QString error;
    if (!writeListFile(path, list.rows(), &error)) {
        printError(error);
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace trawl::cli
