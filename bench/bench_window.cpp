// The main window under load: a directed crawl with the window shown, and an address list of a
// million rows added, scrolled, selected and copied, and sorted. A 10 ms timer on the window's
// thread measures how long that thread is kept from its event loop (the longest gap between two
// ticks).
//
// usage: bench_window [--crawl URL] [--rows N] [--batch N] [--json FILE] [--pagepull PATH]
//                     [--limit S] [--profile]
//   --crawl URL      time a directed crawl from URL (depth 5, six fetches at once)
//   --rows N         time an address list of N rows (default 1000000; run when --crawl is
//                    not given, or when --rows is given with it)
//   --batch N        rows added between two turns of the event loop (default 1000)
//   --json FILE      also write the figures as JSON
//   --pagepull PATH  the fetch server (default: the one built beside mailtrawl)
//   --limit S        give up on a crawl after S seconds (default 600)
//   --save-every S   save the state along the way every S seconds (default 1, so that a
//                    crawl of seconds has some; the window saves every minute)
//   --no-history     keep no search history (it is kept by default, as in the window)
//   --profile        time spent handling events during the crawl and while rows are added,
//                    by receiver class and event type

#include "bench/addresses.h"
#include "common/clock.h"
#include "mailtrawl/commands/session.h"
#include "mailtrawl/engine/pagepulljob.h"
#include "mailtrawl/engine/pagepulllink.h"
#include "mailtrawl/ui/mainwindow.h"
#include "mailtrawl/ui/resultstable.h"
#include "tests/ui/sessionprobe.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QListView>
#include <QMetaEnum>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using trawl::SearchState;
using trawl::Session;
using trawl::bench::makeAddresses;
using trawl::ui::MainWindow;

class BenchPrompter final : public trawl::Prompter
{
public:
    bool confirm(const QString &) override { return true; }
    void message(const QString &, trawl::InputField) override {}
};

class NoFiles final : public trawl::FileChooser
{
public:
    bool show(trawl::FileChoice &choice) override
    {
        choice.confirmed = false;
        return false;
    }
};

// With --profile: the time the window's thread spends handling events, by receiver class and
// event type, outermost events only.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_on || m_depth > 0)
            return QApplication::notify(receiver, event);
        const char *className = receiver->metaObject()->className();
        const int type = event->type();
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const bool done = QApplication::notify(receiver, event);
        Entry &entry = m_entries[qMakePair(QByteArray(className), type)];
        entry.ns += clock.nsecsElapsed();
        ++entry.count;
        --m_depth;
        return done;
    }

    void setProfiling(bool on)
    {
        m_on = on;
        if (on)
            m_entries.clear();
    }

    void printProfile(double wallMs) const
    {
        std::vector<std::pair<qint64, QString>> lines;
        qint64 total = 0;
        const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            total += it->ns;
            const char *typeName = types.valueToKey(it.key().second);
            lines.emplace_back(it->ns, QStringLiteral("%1 %2 (%3x)")
                                           .arg(QString::fromLatin1(it.key().first),
                                                typeName ? QString::fromLatin1(typeName)
                                                         : QString::number(it.key().second))
                                           .arg(it->count));
        }
        std::sort(lines.begin(), lines.end(), std::greater<>());
        std::printf("events handled on the window's thread: %.1f ms of %.1f ms wall\n",
                    double(total) / 1e6, wallMs);
        for (size_t i = 0; i < lines.size() && i < 15; ++i)
            std::printf("  %9.1f ms  %s\n", double(lines[i].first) / 1e6,
                        qPrintable(lines[i].second));
    }

private:
    struct Entry
    {
        qint64 ns = 0;
        qint64 count = 0;
    };
    bool m_on = false;
    int m_depth = 0;
    QHash<QPair<QByteArray, int>, Entry> m_entries;
};

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Stall
{
    double longestMs = 0;
    double p99Ms = 0;
    qsizetype ticks = 0;
};

// Ticks every 10 ms on the window's thread; a gap much longer than 10 ms is time the thread
// spent away from its event loop.
class TickWatch
{
public:
    TickWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_gaps.clear();
        m_ticked = false;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }

    // Lets the event loop run until one tick after now, so a stall at the very end of a phase
    // counts too, then stops.
    Stall stop()
    {
        m_ticked = false;
        QEventLoop loop;
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, &loop, [&loop, this] {
            if (m_ticked)
                loop.quit();
        });
        guard.start(1);
        loop.exec();
        m_timer.stop();
        Stall stall;
        stall.ticks = m_gaps.size();
        if (m_gaps.empty())
            return stall;
        std::vector<double> sorted = m_gaps;
        std::sort(sorted.begin(), sorted.end());
        stall.longestMs = sorted.back();
        const auto rank = size_t(std::ceil(0.99 * double(sorted.size())));
        stall.p99Ms = sorted[std::max<size_t>(rank, 1) - 1];
        return stall;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_gaps.push_back(double(now - m_last) / 1e6);
        m_last = now;
        m_ticked = true;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    bool m_ticked = false;
    std::vector<double> m_gaps;
};

// Calls step from the event loop until it returns false, so that ticks and paints run in
// between; returns the wall time in ms.
double runSteps(const std::function<bool()> &step)
{
    QEventLoop loop;
    QTimer next;
    next.setInterval(0);
    QObject::connect(&next, &QTimer::timeout, &loop, [&] {
        if (!step())
            loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    next.start();
    loop.exec();
    return msSince(clock);
}

struct Row
{
    QString name;
    double ms = 0;
    Stall stall;
    // Shows where time goes; no goal applies.
    bool diagnostic = false;
};

void printRows(const std::vector<Row> &rows)
{
    std::printf("%-28s %10s %12s %10s %7s\n", "phase", "time_ms", "longest_gap", "p99_gap",
                "ticks");
    for (const Row &row : rows) {
        std::printf("%-28s %10.1f %12.1f %10.1f %7lld\n", qPrintable(row.name), row.ms,
                    row.stall.longestMs, row.stall.p99Ms, static_cast<long long>(row.stall.ticks));
    }
}

QJsonObject toJson(const Row &row)
{
    return {{QStringLiteral("phase"), row.name},
            {QStringLiteral("ms"), row.ms},
            {QStringLiteral("longest_gap_ms"), row.stall.longestMs},
            {QStringLiteral("p99_gap_ms"), row.stall.p99Ms},
            {QStringLiteral("ticks"), row.stall.ticks},
            {QStringLiteral("diagnostic"), row.diagnostic}};
}

struct CrawlFigures
{
    bool ended = false;
    double ms = 0;
    Stall stall;
    qsizetype visited = 0;
    qsizetype addresses = 0;
    int checkpoints = 0; // state saves along the way
};

CrawlFigures benchCrawl(Session &session, MainWindow &window, const QString &url, int limitS)
{
    session.settings().setUrlPageShown(true);
    session.settings().setStartUrl(url);
    session.settings().setDepth(5);
    session.chooseParallel(4);

    CrawlFigures figures;
    QObject::connect(&session, &Session::checkpointSaved, &session,
                     [&figures] { ++figures.checkpoints; });
    QEventLoop loop;
    QObject::connect(&session, &Session::searchEnded, &loop, [&] {
        figures.ended = true;
        loop.quit();
    });
    QTimer::singleShot(limitS * 1000, &loop, &QEventLoop::quit);
    TickWatch watch;
    QElapsedTimer clock;
    watch.start();
    clock.start();
    window.runCommand(trawl::ui::Command::Start);
    if (session.running())
        loop.exec();
    else
        figures.ended = true;
    figures.ms = msSince(clock);
    figures.stall = watch.stop();
    session.flushNotifications();
    figures.visited = session.visited().size();
    figures.addresses = session.addresses().size();
    return figures;
}

std::vector<Row> benchRows(Session &session, MainWindow &window, qsizetype n, qsizetype batch,
                           TimedApplication *profiler)
{
    // The engine's part: rows go into the state the window shows.
    SearchState &state = trawl::test::SessionProbe::state(session);
    auto *view = window.findChild<QListView *>(QStringLiteral("addressList"));
    std::vector<Row> rows;
    TickWatch watch;

    std::fprintf(stderr, "making %lld addresses\n", static_cast<long long>(n));
    const QStringList addresses = makeAddresses(n);

    // As a crawl adds them: a batch, the counter, then the event loop.
    const auto addAll = [&](SearchState &to, const QString &name) {
        Row add;
        add.name = name;
        qsizetype next = 0;
        watch.start();
        add.ms = runSteps([&] {
            const qsizetype first = next;
            const qsizetype end = std::min(n, next + batch);
            for (; next < end; ++next)
                to.addresses().append(addresses.at(next));
            to.addToCount(trawl::Counter::Addresses, end - first);
            to.flushNotifications();
            return next < n;
        });
        add.stall = watch.stop();
        return add;
    };
    // The same into a state no view shows: what of the time is the engine's own.
    {
        SearchState alone;
        alone.setNotifyInterval(MainWindow::FrameMs);
        Row add = addAll(alone, QStringLiteral("add %1 rows, no view").arg(n));
        add.diagnostic = true;
        rows.push_back(add);
    }
    if (profiler)
        profiler->setProfiling(true);
    rows.push_back(addAll(state, QStringLiteral("add %1 rows").arg(n)));
    if (profiler) {
        profiler->setProfiling(false);
        profiler->printProfile(rows.back().ms);
    }
    if (view->model()->rowCount() != n)
        std::fprintf(stderr, "warning: the view shows %d rows, not %lld\n",
                     view->model()->rowCount(), static_cast<long long>(n));

    // Jumps to either end, each followed by a paint.
    Row jump;
    jump.name = QStringLiteral("scroll to bottom and top");
    int phase = 0;
    watch.start();
    jump.ms = runSteps([&] {
        if (phase == 0)
            view->scrollToBottom();
        else
            view->scrollToTop();
        view->viewport()->repaint();
        return ++phase < 2;
    });
    jump.stall = watch.stop();
    rows.push_back(jump);

    // Page by page through the list and back, a paint at each of 200 stops.
    constexpr int Stops = 200;
    QScrollBar *bar = view->verticalScrollBar();
    Row page;
    page.name = QStringLiteral("step %1 stops down and up").arg(Stops);
    int stop = 0;
    watch.start();
    page.ms = runSteps([&] {
        const int k = stop < Stops ? stop : 2 * Stops - 1 - stop;
        bar->setValue(int(qint64(bar->maximum()) * k / (Stops - 1)));
        view->viewport()->repaint();
        return ++stop < 2 * Stops;
    });
    page.stall = watch.stop();
    rows.push_back(page);

    // Ctrl+A, then Ctrl+C: every row selected, then all of them on the clipboard.
    for (const auto &[name, key] :
         {std::pair{"select all (Ctrl+A)", Qt::Key_A}, std::pair{"copy all (Ctrl+C)", Qt::Key_C}}) {
        Row press;
        press.name = QString::fromLatin1(name);
        watch.start();
        press.ms = runSteps([&, key = key] {
            QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
            QApplication::sendEvent(view, &event);
            view->viewport()->repaint();
            return false;
        });
        press.stall = watch.stop();
        rows.push_back(press);
    }
    if (QGuiApplication::clipboard()->text().count(u'\n') != n - 1)
        std::fprintf(stderr, "warning: the clipboard does not hold %lld rows\n",
                     static_cast<long long>(n));

    Row sort;
    sort.name = QStringLiteral("sort");
    bool sorted = false;
    watch.start();
    sort.ms = runSteps([&] {
        session.sortAddresses();
        state.flushNotifications();
        view->viewport()->repaint();
        sorted = true;
        return false;
    });
    sort.stall = watch.stop();
    rows.push_back(sort);
    if (sorted && state.addresses().size() > 1 && state.addresses().at(0) > state.addresses().at(1))
        std::fprintf(stderr, "warning: the list does not look sorted\n");
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's load and unload read and write the state file: keep them off the user's.
    QTemporaryDir data;
    if (!data.isValid()) {
        std::fprintf(stderr, "bench_window: no temporary folder\n");
        return 1;
    }
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());

    TimedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mailtrawl"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("crawl"), QStringLiteral("Start URL of a directed crawl."),
                      QStringLiteral("URL")});
    parser.addOption({QStringLiteral("rows"), QStringLiteral("Rows of the address list."),
                      QStringLiteral("N"), QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("batch"), QStringLiteral("Rows added per event-loop turn."),
                      QStringLiteral("N"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("Write the figures as JSON."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("pagepull"), QStringLiteral("The fetch server."),
                      QStringLiteral("PATH"), QStringLiteral(TRAWL_PAGEPULL_BIN)});
    parser.addOption(
        {QStringLiteral("no-history"), QStringLiteral("Keep no search history during the crawl.")});
    parser.addOption({QStringLiteral("results-table"),
                      QStringLiteral("Keep the results table open during the crawl, sorted by "
                                     "address (each new row takes its place in that order).")});
    parser.addOption({QStringLiteral("profile"),
                      QStringLiteral("Time the events of the crawl and of adding rows by receiver "
                                     "and type.")});
    parser.addOption({QStringLiteral("limit"), QStringLiteral("Crawl time limit in seconds."),
                      QStringLiteral("S"), QStringLiteral("600")});
    parser.addOption({QStringLiteral("save-every"),
                      QStringLiteral("Save the state along the way every S seconds (as the window "
                                     "does every minute)."),
                      QStringLiteral("S"), QStringLiteral("1")});
    parser.process(app);
    bool ok = true;
    const qsizetype rowCount = parser.value(QStringLiteral("rows")).toLongLong(&ok);
    bool batchOk = true;
    const qsizetype batch = parser.value(QStringLiteral("batch")).toLongLong(&batchOk);
    bool limitOk = true;
    const int limitS = parser.value(QStringLiteral("limit")).toInt(&limitOk);
    if (!ok || rowCount < 1 || rowCount > 100'000'000 || !batchOk || batch < 1 || !limitOk ||
        limitS < 1) {
        std::fprintf(stderr, "bench_window: --rows, --batch and --limit take positive numbers\n");
        return 2;
    }
    const bool crawl = parser.isSet(QStringLiteral("crawl"));
    const bool rowsWanted = !crawl || parser.isSet(QStringLiteral("rows"));

    // The composition of the program, with a prompter that says yes and this fetch server.
    trawl::PagePullLink::Options options;
    options.executable = parser.value(QStringLiteral("pagepull"));
    trawl::PagePullLink link(options);
    if (crawl && !link.start()) {
        std::fprintf(stderr, "bench_window: cannot start %s\n",
                     qPrintable(parser.value(QStringLiteral("pagepull"))));
        return 1;
    }
    trawl::SystemClock clock;
    BenchPrompter prompter;
    NoFiles chooser;
    Session session(clock, prompter, chooser,
                    [&link] { return std::make_unique<trawl::PagePullJob>(link); });
    int status = 0;
    {
        MainWindow window(session, clock);
        session.setNotifyInterval(MainWindow::FrameMs);
        window.load();
        session.setCheckpointInterval(parser.value(QStringLiteral("save-every")).toInt());
        session.settings().setKeepHistory(!parser.isSet(QStringLiteral("no-history")));
        window.show();
        if (parser.isSet(QStringLiteral("results-table"))) {
            window.showResultsTable();
            if (auto *table = window.resultsWindow()->findChild<QTableView *>(
                    QStringLiteral("resultsTableView")))
                table->sortByColumn(0, Qt::AscendingOrder);
        }
        runSteps([] { return false; });

        QJsonObject json;
        json[QStringLiteral("platform")] = QGuiApplication::platformName();
        if (crawl) {
            app.setProfiling(parser.isSet(QStringLiteral("profile")));
            const CrawlFigures figures =
                benchCrawl(session, window, parser.value(QStringLiteral("crawl")), limitS);
            app.setProfiling(false);
            std::printf("crawl of %s\n", qPrintable(parser.value(QStringLiteral("crawl"))));
            std::printf("  %-24s %10.1f\n", "wall_ms", figures.ms);
            std::printf("  %-24s %10.1f\n", "longest_tick_gap_ms", figures.stall.longestMs);
            std::printf("  %-24s %10.1f\n", "p99_tick_gap_ms", figures.stall.p99Ms);
            std::printf("  %-24s %10lld\n", "ticks", static_cast<long long>(figures.stall.ticks));
            std::printf("  %-24s %10lld\n", "pages_visited",
                        static_cast<long long>(figures.visited));
            std::printf("  %-24s %10lld\n", "addresses", static_cast<long long>(figures.addresses));
            std::printf("  %-24s %10d\n", "checkpoints", figures.checkpoints);
            if (parser.isSet(QStringLiteral("profile")))
                app.printProfile(figures.ms);
            if (!figures.ended) {
                std::printf("  the crawl did not end within %d s\n", limitS);
                status = 1;
            }
            json[QStringLiteral("crawl")] = QJsonObject{
                {QStringLiteral("url"), parser.value(QStringLiteral("crawl"))},
                {QStringLiteral("ended"), figures.ended},
                {QStringLiteral("results_table"), parser.isSet(QStringLiteral("results-table"))},
                {QStringLiteral("wall_ms"), figures.ms},
                {QStringLiteral("longest_gap_ms"), figures.stall.longestMs},
                {QStringLiteral("p99_gap_ms"), figures.stall.p99Ms},
                {QStringLiteral("ticks"), figures.stall.ticks},
                {QStringLiteral("pages_visited"), figures.visited},
                {QStringLiteral("addresses"), figures.addresses},
                {QStringLiteral("checkpoints"), figures.checkpoints}};
        }
        if (rowsWanted) {
            const std::vector<Row> rows =
                benchRows(session, window, rowCount, batch,
                          parser.isSet(QStringLiteral("profile")) ? &app : nullptr);
            printRows(rows);
            QJsonArray phases;
            for (const Row &row : rows)
                phases.append(toJson(row));
            json[QStringLiteral("rows")] = QJsonObject{{QStringLiteral("count"), rowCount},
                                                       {QStringLiteral("batch"), batch},
                                                       {QStringLiteral("phases"), phases}};
        }
        if (parser.isSet(QStringLiteral("json"))) {
            QFile file(parser.value(QStringLiteral("json")));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(QJsonDocument(json).toJson()) < 0) {
                std::fprintf(stderr, "bench_window: cannot write %s\n",
                             qPrintable(file.fileName()));
                status = 1;
            }
        }
        // Stop a crawl cut short before the window and the session go.
        if (session.running())
            session.stop();
        window.hide();
    }
    return status;
}
