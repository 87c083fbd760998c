#include "crawl/testjobs.h"
#include "crawl/testpages.h"
#include "crawl/testsite.h"
#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/checkpoints.h"
#include "mailtrawl/results/statefile.h"
#include "support/manualclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace trawl {
namespace {

using test::waitFor;

std::string page(const std::string &address, const std::vector<std::string> &links = {})
{
    return test::sitePage(address, links);
}

using test::InProcessJob;
using test::RecordingPrompter;
using test::TestSite;

class CheckpointTest : public ::testing::Test
{
protected:
    CheckpointTest()
    {
        test::configureJobNetwork(jobNetwork);
        state.settings().setUrlPageShown(true);
        state.settings().setParallelFetches(2);
        state.settings().setTimeoutSeconds(50);
        checkpoints.setIntervalSeconds(10);
    }

    // A start page that links to count slow pages.
    void addSite(int count)
    {
        std::vector<std::string> links;
        for (int i = 0; i < count; ++i) {
            links.push_back("p" + std::to_string(i) + ".htm");
            site.add("/" + links.back(),
                     TestSite::Page::slow(page("p" + std::to_string(i) + "@site.example.org"), 40));
        }
        site.add("/index.htm", page("start@site.example.org", links));
    }

    void startCrawl()
    {
        state.settings().setStartUrl(QString::fromStdString(site.origin() + "/index.htm"));
        ASSERT_TRUE(state.settings().setDepth(3));
        ASSERT_TRUE(commands.start());
    }

    // The state file as a new session would read it.
    void restore(SearchState &into) const
    {
        QString error;
        ASSERT_EQ(restoreStateFile(path, into, {}, &error), StateRestore::Restored)
            << error.toStdString();
    }

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("imxpt.dll"));
    TestSite site;
    ManualClock clock;
    SearchState state;
    RecordingPrompter prompter;
    QNetworkAccessManager jobNetwork;
    CrawlEngine crawl{state, clock, prompter, [this] {
                          return std::make_unique<InProcessJob>(jobNetwork);
                      }};
    SearchCommands commands{crawl, prompter};
    Checkpoints checkpoints{state, crawl, clock};
};

// A save along the way holds what a stop would leave: the rows still being fetched wait again
// at the front of the pending list, and the search itself goes on untouched.
TEST_F(CheckpointTest, ASaveAlongTheWayHoldsWhatAStopWouldLeave)
{
    addSite(30);
    checkpoints.setPath(path);
    QSignalSpy saved(&checkpoints, &Checkpoints::saved);
    startCrawl();
    ASSERT_TRUE(waitFor([&] { return state.visited().size() >= 6; }));
    EXPECT_FALSE(QFile::exists(path)); // not before the interval

    QStringList inFlight;
    QStringList done;
    for (qsizetype i = 0; i < state.visited().size(); ++i)
        (state.visited().endAt(i) == VisitEnd::InFlight ? inFlight : done) << state.visited().at(i);
    ASSERT_FALSE(inFlight.isEmpty());
    const QStringList pending = state.pending().rows();
    const QStringList addresses = state.addresses().rows();
    const qsizetype visitedRows = state.visited().size();
    // The snapshot is taken here, the write goes on meanwhile. A search this small is saved
    // sooner than the interval: a save costs little.
    EXPECT_LT(checkpoints.currentIntervalMs(), 10'000);
    clock.advance(checkpoints.currentIntervalMs());
    EXPECT_EQ(state.visited().size(), visitedRows);
    ASSERT_TRUE(waitFor([&] { return saved.size() == 1; }));

    SearchState restored;
    restore(restored);
    EXPECT_EQ(restored.pending().rows(), inFlight + pending);
    EXPECT_EQ(restored.visited().rows(), done);
    EXPECT_EQ(restored.addresses().rows(), addresses);
    EXPECT_EQ(restored.count(Counter::PendingUrls), restored.pending().size());
    EXPECT_EQ(restored.count(Counter::VisitedUrls), restored.visited().size());
    EXPECT_TRUE(restored.saved.directed);
    EXPECT_TRUE(continueAvailableAtStart(restored));

    // The crawl goes on to its end as if nothing had been saved.
    ASSERT_TRUE(waitFor([&] { return !state.running(); }, 30000));
    EXPECT_EQ(state.addresses().size(), 31);
    EXPECT_EQ(state.visited().size(), 31);
}

// 10,000 new rows bring a save before the minute is up; fewer do not, and nothing is saved
// while no search runs or without a place for the file.
TEST_F(CheckpointTest, TenThousandNewRowsBringASaveBeforeTheInterval)
{
    QSignalSpy saved(&checkpoints, &Checkpoints::saved);
    state.setRunning(true);
    checkpoints.setPath(QString()); // off
    for (int i = 0; i < 10'000; ++i)
        state.queueRow({QStringLiteral("https://example.org/off/%1").arg(i), 2, {}});
    state.flushNotifications();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path));

    checkpoints.setPath(path);
    for (int i = 0; i < 9'999; ++i)
        state.queueRow({QStringLiteral("https://example.org/a/%1").arg(i), 2, {}});
    state.flushNotifications();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path));
    state.queueRow({QStringLiteral("https://example.org/the-last-one"), 2, {}});
    state.flushNotifications();
    ASSERT_TRUE(waitFor([&] { return saved.size() == 1; }));
    SearchState restored;
    restore(restored);
    EXPECT_EQ(restored.pending().size(), 20'000);

    // A search that ended saves nothing more along the way.
    state.setRunning(false);
    for (int i = 0; i < 10'000; ++i)
        state.queueRow({QStringLiteral("https://example.org/b/%1").arg(i), 2, {}});
    state.flushNotifications();
    clock.advance(60'000);
    QCoreApplication::processEvents();
    EXPECT_EQ(saved.size(), 1);
}

// A save that fails says why and leaves the file as it was; the next one is tried again.
TEST_F(CheckpointTest, AFailedSaveSaysWhyAndTheNextOneIsTried)
{
    const QString missing = folder.filePath(QStringLiteral("gone/imxpt.dll"));
    QSignalSpy failed(&checkpoints, &Checkpoints::saveFailed);
    QSignalSpy saved(&checkpoints, &Checkpoints::saved);
    checkpoints.setPath(missing);
    state.setRunning(true);
    // While saves cost little they come sooner than the interval.
    clock.advance(checkpoints.currentIntervalMs());
    ASSERT_TRUE(waitFor([&] { return failed.size() == 1; }));
    EXPECT_TRUE(failed.first().first().toString().contains(QStringLiteral("gone")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("gone")));
    clock.advance(checkpoints.currentIntervalMs());
    ASSERT_TRUE(waitFor([&] { return saved.size() == 1; }));
    EXPECT_TRUE(QFile::exists(missing));
}

} // namespace
} // namespace trawl
