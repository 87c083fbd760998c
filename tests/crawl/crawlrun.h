#pragma once

#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/engine/crawlengine.h"

#include "crawl/testjobs.h"
#include "crawl/testsite.h"
#include "support/manualclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QStringList>

#include <gtest/gtest.h>

namespace trawl::test {

/// A directed crawl run in this process against test sites: the engine with a manual clock,
/// jobs that fetch in process, four fetches at once, and a run to the search's end.
class CrawlRun : public ::testing::Test
{
protected:
    static constexpr int WaitMs = 30000;

    CrawlRun()
    {
        configureJobNetwork(jobNetwork);
        state.settings().setUrlPageShown(true);
        state.settings().setParallelFetches(4);
    }

    // Crawls from the site's /index.htm to depth; true once the search ended in time.
    bool run(const TestSite &start, int depth)
    {
        state.settings().setStartUrl(QString::fromStdString(start.origin() + "/index.htm"));
        if (!state.settings().setDepth(depth) || !commands.start())
            return false;
        QElapsedTimer timer;
        timer.start();
        while (state.running() && timer.elapsed() < WaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            20);
        return !state.running();
    }

    // The addresses found, sorted.
    QStringList addresses() const
    {
        QStringList rows = state.addresses().rows();
        rows.sort();
        return rows;
    }

    ManualClock clock;
    SearchState state;
    RecordingPrompter prompter;
    QNetworkAccessManager jobNetwork;
    CrawlEngine crawl{state, clock, prompter, [this] {
                          return std::make_unique<InProcessJob>(jobNetwork);
                      }};
    SearchCommands commands{crawl, prompter};
};

} // namespace trawl::test
