// State files written by the release before URL rows were typed: each loads, saves back byte
// for byte and continues with the URLs and depths it held.
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/statefile.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using trawl::Counter;
using trawl::SearchState;

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(TRAWL_SAVED_STATES "/") + QLatin1StringView(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SavedStates, LoadAndSaveBackByteForByte)
{
    for (const char *name :
         {"keyword-stopped.state", "crawl-stopped.state", "finished-filtered.state"}) {
        SCOPED_TRACE(name);
        const QByteArray text = fixture(name);
        ASSERT_FALSE(text.isEmpty());
        SearchState state;
        trawl::readStateText(text, state, QStringLiteral("/nowhere"));
        EXPECT_EQ(trawl::stateFileText(state), text);
    }
}

TEST(SavedStates, ACrawlStoppedMidWayKeepsItsRowsAsUrlsWithDepths)
{
    SearchState state;
    trawl::readStateText(fixture("crawl-stopped.state"), state, {});
    EXPECT_TRUE(state.saved.directed);
    EXPECT_FALSE(state.saved.keywordSearchToResume());
    ASSERT_EQ(state.pending().size(), 33);
    // "/p/152" is /p/15 at depth 2: its last digit is the depth.
    EXPECT_EQ(state.pending().at(0), "http://127.0.0.1:18931/p/15");
    EXPECT_EQ(state.pending().depthAt(0), 2);
    EXPECT_EQ(state.pending().at(32), "http://127.0.0.1:18931/p/50");
    EXPECT_EQ(state.pending().depthAt(32), 3);
    // The start URL stands without a depth, though it ends in a digit.
    EXPECT_EQ(state.visited().at(0), "http://127.0.0.1:18931/p/0");
    EXPECT_EQ(state.visited().depthAt(0), std::nullopt);
    EXPECT_FALSE(state.isNewUrl("http://127.0.0.1:18931/p/15"));
    EXPECT_TRUE(state.isNewUrl("http://127.0.0.1:18931/p/152"));
    EXPECT_EQ(state.settings().depth(), 5);
    EXPECT_EQ(state.settings().timeoutSeconds(), 20);
    // "30" is thirty fetches in flight across all sites, as the window shows it.
    EXPECT_EQ(state.settings().parallelFetches(), 30);
    EXPECT_EQ(state.count(Counter::PendingUrls), 33);
    EXPECT_EQ(state.elapsedSeconds(), 4);
}

TEST(SavedStates, AKeywordSearchKeepsItsRowsWhole)
{
    SearchState state;
    trawl::readStateText(fixture("keyword-stopped.state"), state, {});
    EXPECT_FALSE(state.saved.directed);
    EXPECT_EQ(state.settings().keyword(), "mail");
    EXPECT_EQ(state.settings().extraKeyword(), "shop");
    // A keyword search follows no links, so none of its rows carries a depth.
    for (qsizetype i = 0; i < state.visited().size(); ++i)
        EXPECT_EQ(state.visited().depthAt(i), std::nullopt) << state.visited().at(i).toStdString();
    EXPECT_EQ(state.visited().at(1), "http://127.0.0.1:18931/p/115");
}

TEST(SavedStates, AFinishedSearchKeepsItsFiltersAndSettings)
{
    SearchState state;
    trawl::readStateText(fixture("finished-filtered.state"), state, {});
    EXPECT_EQ(state.settings().timeoutSeconds(), 30);
    EXPECT_EQ(state.settings().depth(), 1);
    EXPECT_EQ(state.settings().parallelFetches(), 40);
    EXPECT_EQ(state.settings().filterText(0), "site.example.org");
    EXPECT_EQ(state.settings().filterText(1), "spam.example.org");
    EXPECT_TRUE(state.passesFilters("n1@site.example.org"));
    EXPECT_FALSE(state.passesFilters("n9@site.example.org"));
    EXPECT_FALSE(state.passesFilters("n1@else.example.net"));
    EXPECT_EQ(state.count(Counter::Rejected), 1);
    EXPECT_TRUE(state.pending().isEmpty());
    EXPECT_EQ(state.addresses().rows(), QStringList{"n1@site.example.org"});
}

} // namespace
