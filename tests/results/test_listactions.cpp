#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/results/listactions.h"
#include "results/resultfakes.h"

#include <gtest/gtest.h>
#include "support/rowtexts.h"

using trawl::test::bareRow;
using trawl::test::crawlRow;
using trawl::test::shownRows;

using namespace trawl;
using namespace trawl::test;

namespace {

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
        for (int i = 0; i < CounterCount; ++i)
            state.setCounter(i, QString::number(i + 1));
        state.SavedPage = 300;
        crawl.setContinueEnabled(true);
    }
};

} // namespace

TEST_F(ClearTest, AsksOnlyWhenThereIsSomethingToClear)
{
    const struct
    {
        const char *name;
        void (*setUp)(SearchState &);
        bool asks;
    } cases[] = {
        {"nothing", [](SearchState &) {}, false},
        {"other counters only", [](SearchState &s) { s.setCounter(Counter::Elapsed, "5 秒"); },
         false},
        {"first counter", [](SearchState &s) { s.setCounter(Counter::AllUrls, "0"); }, true},
        {"an address", [](SearchState &s) { s.addresses().append("a@b.com"); }, true},
        {"a pending row", [](SearchState &s) { s.pending().append("http://a.example/"); }, true},
        {"a visited row", [](SearchState &s) { s.visited().append("http://a.example/"); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clearResults(state);
        prompter.questions.clear();
        c.setUp(state);
        prompter.answer = true;
        EXPECT_EQ(clearAllData(crawl, prompter), c.asks);
        EXPECT_EQ(prompter.questions, c.asks ? QStringList{ClearQuestion} : QStringList{});
    }
}

TEST_F(ClearTest, OkEmptiesTheResultsAndEndsContinue)
{
    fillResults();
    Settings &settings = state.settings();
    settings.setKeyword("kw");
    settings.setLastDir("/lists/");
    state.SavedUrlMode = true;
    crawl.setStatus("status");

    EXPECT_TRUE(clearAllData(crawl, prompter));
    EXPECT_TRUE(state.addresses().isEmpty());
    EXPECT_TRUE(state.pending().isEmpty());
    EXPECT_TRUE(state.visited().isEmpty());
    for (int i = 0; i < CounterCount; ++i)
        EXPECT_EQ(state.counter(i), "") << i;
    EXPECT_EQ(state.SavedPage, 0);
    EXPECT_FALSE(crawl.continueEnabled());
    // Nothing else changes.
    EXPECT_EQ(settings.keyword(), "kw");
    EXPECT_EQ(settings.lastDir(), "/lists/");
    EXPECT_TRUE(state.SavedUrlMode);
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
    EXPECT_EQ(state.counterText(Counter::Elapsed), "9");
    EXPECT_EQ(state.SavedPage, 300);
    EXPECT_TRUE(crawl.continueEnabled());
}

TEST(DisplayUrl, DropsTheDepthDigitOnlyWhereTheRowCarriesOne)
{
    RowList list(RowList::Index::WholeAndUrlPart);
    const struct
    {
        const char *row;
        RowKind kind;
        const char *shown;
    } cases[] = {
        {"http://a.example/x.htm3", RowKind::Crawl, "http://a.example/x.htm"},
        {"http://a.example/x.htm7", RowKind::Crawl, "http://a.example/x.htm"}, // depth 6 to 8 too
        {"http://a.example/page5", RowKind::Bare, "http://a.example/page5"},   // a result link
        {"http://a.example/", RowKind::Bare, "http://a.example/"},
        {"http://a.example/x.htm8", RowKind::Unknown, "http://a.example/x.htm"}, // from the file
        {"http://a.example/x.htm", RowKind::Unknown, "http://a.example/x.htm"},
        {"http://a.example/２", RowKind::Unknown, "http://a.example/２"}, // not an ASCII digit
    };
    for (const auto &c : cases)
        list.append(QString::fromUtf8(c.row), c.kind);
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        EXPECT_EQ(displayUrl(list, i), QString::fromUtf8(cases[i].shown)) << cases[i].row;
    EXPECT_EQ(displayUrl(list, -1), "");
    EXPECT_EQ(displayUrl(list, list.size()), "");
}

TEST(AddressCountHint, CountFollowsTheTextDirectly)
{
    SearchState state;
    EXPECT_EQ(addressCountHint(state), QStringLiteral("已经找到的邮件地址，当前数量为0"));
    for (int i = 0; i < 12; ++i)
        state.addresses().append(QStringLiteral("u%1@x.com").arg(i));
    EXPECT_EQ(addressCountHint(state), QStringLiteral("已经找到的邮件地址，当前数量为12"));
}
