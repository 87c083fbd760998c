#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/results/listactions.h"
#include "results/resultfakes.h"
#include "support/rowtexts.h"

#include <gtest/gtest.h>

using trawl::test::crawlRow;

using namespace trawl;
using namespace trawl::test;

namespace {

// In English: the program will clear all data, are you sure you want to continue? The tests
// compare the whole text.
const QString ClearQuestion = QStringLiteral("程序将清空所有数据，您确定继续吗？");

class ClearTest : public CrawlFixture
{
protected:
    // Results of a stopped keyword search, and settings Clear must not touch.
    void fillResults()
    {
        state.addresses().append("a@b.com");
        state.pending().append(crawlRow("http://a.example/x.htm2"));
        state.visited().append("http://a.example/");
        // Gives each counter in the range a value of its own, its index plus one, so that a mix-up
        // would show; Rejected ends up with 6, which the cancel test checks.
        for (int i = int(Counter::AllUrls); i <= int(Counter::Rejected); ++i)
            state.setCount(Counter(i), i + 1);
        const QDateTime start(QDate(2024, 5, 1), QTime(8, 0));
        state.setStartTime(start);
        state.setTickTime(start.addSecs(9));
        state.setElapsedSeconds(9);
        state.saved.mainPosition = 300;
        crawl.setContinueEnabled(true);
    }
};

} // namespace

TEST_F(ClearTest, AsksOnlyWhenThereIsSomethingToClear)
{
    // A question is due when one of the three lists has a row or the first counter has a value. A
    // value of 0 is enough, but a text that is no number does not count, and neither does a value
    // in the other counters tried here.
    const struct
    {
        const char *name;
        void (*setUp)(SearchState &);
        bool asks;
    } cases[] = {
        {"nothing", [](SearchState &) {}, false},
        {"other counters only", [](SearchState &s) { s.setElapsedSeconds(5); }, false},
        {"another count only", [](SearchState &s) { s.setCount(Counter::Addresses, 3); }, false},
        {"first counter", [](SearchState &s) { s.setCount(Counter::AllUrls, 0); }, true},
        {"first counter read from a file",
         [](SearchState &s) { s.setCounterText(Counter::AllUrls, "7"); }, true},
        {"first counter read as no number",
         [](SearchState &s) { s.setCounterText(Counter::AllUrls, "n/a"); }, false},
        {"an address", [](SearchState &s) { s.addresses().append("a@b.com"); }, true},
        {"a pending row", [](SearchState &s) { s.pending().append("http://a.example/"); }, true},
        {"a visited row", [](SearchState &s) { s.visited().append("http://a.example/"); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the rows and questions of the case before must go first.
        clearResults(state);
        prompter.questions.clear();
        c.setUp(state);
        prompter.answer = true;
        // The result is false both when there was nothing to clear and when the user declines, so
        // a caller cannot tell these two apart by it.
        EXPECT_EQ(clearAllData(crawl, prompter), c.asks);
        EXPECT_EQ(prompter.questions, c.asks ? QStringList{ClearQuestion} : QStringList{});
    }
}

TEST_F(ClearTest, OkEmptiesTheResultsAndEndsContinue)
{
    fillResults();
    Settings &settings = state.settings();
    settings.setKeyword("kw");
    settings.setLastFolder("/lists/");
    state.saved.directed = true;
    crawl.setStatus("status");

    EXPECT_TRUE(clearAllData(crawl, prompter));
    EXPECT_TRUE(state.addresses().isEmpty());
    EXPECT_TRUE(state.pending().isEmpty());
    EXPECT_TRUE(state.visited().isEmpty());
    for (int i = 0; i < CounterCount; ++i) {
        EXPECT_FALSE(state.hasValue(Counter(i))) << i;
        EXPECT_EQ(state.counterText(Counter(i)), "") << i;
    }
    EXPECT_EQ(state.saved.mainPosition, 0);
    EXPECT_FALSE(crawl.continueEnabled());
    // Nothing else changes.
    EXPECT_EQ(settings.keyword(), "kw");
    EXPECT_EQ(settings.lastFolder(), "/lists/");
    EXPECT_TRUE(state.saved.directed);
    EXPECT_EQ(crawl.status(), "status");
}

TEST_F(ClearTest, CancelChangesNothing)
{
    fillResults();
    prompter.answer = false;
    EXPECT_FALSE(clearAllData(crawl, prompter));
    EXPECT_EQ(prompter.questions, QStringList{ClearQuestion});
    EXPECT_EQ(state.addresses().size(), 1);
    EXPECT_EQ(state.pending().size(), 1);
    EXPECT_EQ(state.visited().size(), 1);
    EXPECT_EQ(state.counterText(Counter::Elapsed), "9 秒");
    EXPECT_EQ(state.count(Counter::Rejected), 6);
    EXPECT_EQ(state.saved.mainPosition, 300);
    EXPECT_TRUE(crawl.continueEnabled());
}

// The URL of a row is the URL alone, whatever its depth and whatever digits the URL ends in:
// an imported /item/123 opens as /item/123, a crawl row /p/1 at depth 1 as /p/1.
TEST(DisplayUrl, IsTheRowsUrlWithoutItsDepth)
{
    RowList list;
    const struct
    {
        const char *url;
        std::optional<int> depth;
    } cases[] = {
        {"http://a.example/x.htm", 3},
        {"http://a.example/x.htm", 8},
        {"http://a.example/page5", std::nullopt},    // a result link
        {"http://a.example/", std::nullopt},         // the start URL
        {"http://a.example/item/123", std::nullopt}, // imported
        {"http://a.example/p/1", 1},
        {"http://a.example/２", std::nullopt},
    };
    for (const auto &c : cases)
        list.append(QString::fromUtf8(c.url), c.depth);
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        EXPECT_EQ(displayUrl(list, i), QString::fromUtf8(cases[i].url)) << cases[i].url;
    // The list shows the URL and its depth apart; the status line and the browser get the URL.
    list.publish();
    EXPECT_EQ(list.data(list.index(5)).toString(), "http://a.example/p/1");
    EXPECT_EQ(list.data(list.index(5), RowList::DepthRole), QVariant(1));
    EXPECT_EQ(displayUrl(list, 5), "http://a.example/p/1");
    EXPECT_EQ(displayUrl(list, -1), "");
    EXPECT_EQ(displayUrl(list, list.size()), "");
}

TEST(AddressCountHint, CountFollowsTheTextDirectly)
{
    SearchState state;
    // In English: addresses found so far, current count 0. The number follows the text with no
    // space, and an empty state shows 0 rather than no number.
    EXPECT_EQ(addressCountHint(state), QStringLiteral("已经找到的邮件地址，当前数量为0"));
    for (int i = 0; i < 12; ++i)
        state.addresses().append(QStringLiteral("u%1@x.com").arg(i));
    EXPECT_EQ(addressCountHint(state), QStringLiteral("已经找到的邮件地址，当前数量为12"));
}
