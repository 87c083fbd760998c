#include "mailtrawl/engine/searchstate.h"

#include <gtest/gtest.h>

using namespace trawl;

namespace {

// A state as a search start leaves it: counters 0 to 5 at "0".
class SearchStateTest : public ::testing::Test
{
protected:
    SearchStateTest()
    {
        for (int i = SearchState::AllUrls; i <= SearchState::Rejected; ++i)
            state.setCounterNumber(i, 0);
    }

    QStringList addressRows() const { return state.addresses().rows(); }
    QString counter(int i) const { return state.counter(i); }

    SearchState state;
};

} // namespace

TEST_F(SearchStateTest, AddressesJoinOnceAndCountDuplicates)
{
    state.sea_Mail("a@b.com a@b.com A@b.com <p>x</p>");
    state.sea_Mail("a@b.com c@d.org");
    EXPECT_EQ(addressRows(), (QStringList{"a@b.com", "A@b.com", "c@d.org"}));
    EXPECT_EQ(counter(SearchState::Addresses), "3");
    EXPECT_EQ(counter(SearchState::Duplicates), "2");
    EXPECT_EQ(counter(SearchState::Rejected), "0");
}

TEST_F(SearchStateTest, FilteredAddressesAreCountedNotListed)
{
    state.settings().setFilterText(AddressFilter::ExcludeDomains, "spam.com");
    state.settings().setFilterText(AddressFilter::OnlyNames, "info");
    state.sea_Mail("info@x.com info@spam.com bob@x.com Info@y.com");
    EXPECT_EQ(addressRows(), (QStringList{"info@x.com", "Info@y.com"}));
    EXPECT_EQ(counter(SearchState::Rejected), "2");
    EXPECT_TRUE(state.Fil_Mail("info@x.com"));
    EXPECT_FALSE(state.Fil_Mail("bob@x.com"));
}

TEST_F(SearchStateTest, PageWithoutAtChangesNothing)
{
    int changes = 0;
    QObject::connect(&state, &SearchState::changed, [&] { ++changes; });
    state.sea_Mail("no address here");
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(addressRows().isEmpty());
}

// Clear empties the counters and a restored counter may hold any text: such a counter counts
// as 0, so a page scan goes on past its first duplicate or rejected address.
TEST(SearchStateCounters, CounterWithoutNumberCountsFromZero)
{
    const struct
    {
        const char *text;
        const char *plusOne;
    } cases[] = {{"", "1"}, {"n/a", "1"}, {"12abc", "1"}, {" 4 ", "5"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("counters = [") + c.text + "]");
        SearchState state;
        state.settings().setFilterText(AddressFilter::ExcludeDomains, "spam.example");
        for (int i = SearchState::AllUrls; i <= SearchState::Rejected; ++i)
            state.setCounter(i, QString::fromUtf8(c.text));

        state.sea_Mail("a@b.org a@b.org c@d.org x@spam.example e@f.org");
        EXPECT_EQ(state.addresses().rows(), (QStringList{"a@b.org", "c@d.org", "e@f.org"}));
        EXPECT_EQ(state.counter(SearchState::Addresses), "3");
        EXPECT_EQ(state.counter(SearchState::Duplicates), c.plusOne);
        EXPECT_EQ(state.counter(SearchState::Rejected), c.plusOne);

        state.queueRow("http://a.example/x.htm1", RowKind::Crawl);
        EXPECT_EQ(state.counter(SearchState::PendingUrls), "1");
        EXPECT_EQ(state.counter(SearchState::AllUrls), c.plusOne);
        // A counter nothing has set yet shows its text as it was.
        EXPECT_EQ(state.counter(SearchState::VisitedUrls), c.text);
    }
}

TEST_F(SearchStateTest, CountersAndListsPassSixteenBits)
{
    state.setCounterNumber(SearchState::Duplicates, 32767);
    QByteArray page;
    for (int i = 0; i < 40000; ++i)
        page += "user" + QByteArray::number(i) + "@example.com\n";
    page += "user1@example.com";
    state.sea_Mail(page);
    EXPECT_EQ(state.addresses().size(), 40000);
    EXPECT_EQ(counter(SearchState::Addresses), "40000");
    EXPECT_EQ(counter(SearchState::Duplicates), "32768");
}

TEST_F(SearchStateTest, QueueAndVisitKeepCountersInStep)
{
    state.queueRow("http://a.example/x.htm1", RowKind::Crawl);
    state.queueRow("http://a.example/y.htm", RowKind::Bare);
    EXPECT_EQ(counter(SearchState::PendingUrls), "2");
    EXPECT_EQ(counter(SearchState::AllUrls), "2");
    EXPECT_TRUE(state.recordVisit());
    EXPECT_EQ(state.visited().rows(), QStringList{"http://a.example/x.htm1"});
    EXPECT_EQ(state.visited().kindAt(0), RowKind::Crawl);
    EXPECT_EQ(state.pending().rows(), QStringList{"http://a.example/y.htm"});
    EXPECT_EQ(counter(SearchState::VisitedUrls), "1");
    EXPECT_EQ(counter(SearchState::PendingUrls), "1");
    EXPECT_EQ(counter(SearchState::AllUrls), "2");
    state.recordVisit();
    EXPECT_FALSE(state.recordVisit()); // nothing pending
}

TEST_F(SearchStateTest, DuplicateRulesForUrls)
{
    state.queueRow("http://h.example/p.htm2", RowKind::Crawl);
    state.queueRow("http://h.example/bare.htm", RowKind::Bare);
    state.queueRow("http://h.example/v.htm1", RowKind::Crawl);
    state.queueRow("http://h.example/start", RowKind::Bare);
    state.recordVisit();
    state.recordVisit(); // visited: p.htm2, bare.htm
    state.queueRow("http://h.example/q.htm3", RowKind::Crawl);

    const struct
    {
        const char *url;
        bool isNew;
    } cases[] = {
        {"http://h.example/p.htm", false},    // visited row less its digit
        {"http://h.example/bare.htm", false}, // whole visited row
        {"http://h.example/bare.ht", false},  // visited row less its last character
        {"http://h.example/v.htm", false},    // pending row less its digit
        {"http://h.example/q.htm", false},
        {"http://h.example/star", false}, // pending bare row less its last character
        {"http://h.example/start", true}, // pending rows count only less their last one
        {"http://h.example/P.htm", true}, // case matters
        {"http://h.example/v.htm1", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(state.isNewUrl(c.url), c.isNew) << c.url;

    EXPECT_FALSE(state.isNewRow("http://h.example/v.htm1"));
    EXPECT_FALSE(state.isNewRow("http://h.example/bare.htm"));
    EXPECT_TRUE(state.isNewRow("http://h.example/v.htm"));
}

TEST(RowList, IndexesFollowTheRows)
{
    RowList list(RowList::Index::WholeAndUrlPart);
    int inserted = 0;
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    list.append("http://x/a1", RowKind::Crawl);
    list.append("http://x/a1", RowKind::Crawl);
    list.append("http://x/b2", RowKind::Crawl);
    EXPECT_EQ(inserted, 3);
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.data(list.index(2)).toString(), "http://x/b2");

    list.removeFirst(); // one of the two equal rows goes; the other still counts
    EXPECT_TRUE(list.containsRow("http://x/a1"));
    EXPECT_TRUE(list.containsUrlPart("http://x/a"));
    list.removeFirst();
    EXPECT_FALSE(list.containsRow("http://x/a1"));
    EXPECT_FALSE(list.containsUrlPart("http://x/a"));

    list.setRows({"http://y/c3"});
    EXPECT_FALSE(list.containsRow("http://x/b2"));
    EXPECT_TRUE(list.containsUrlPart("http://y/c"));
    list.clear();
    EXPECT_FALSE(list.containsRow("http://y/c3"));
    EXPECT_EQ(list.size(), 0);
}

TEST(SearchStateRows, UrlAndDepthOfARow)
{
    const struct
    {
        const char *row;
        RowKind kind;
        const char *url;
        int depth;
    } cases[] = {
        {"http://h/a.htm3", RowKind::Crawl, "http://h/a.htm", 3},
        {"http://h/a.htm?id=12", RowKind::Bare, "http://h/a.htm?id=12", 1},
        {"http://h/a.htm5", RowKind::Unknown, "http://h/a.htm", 5},
        {"http://h/a.htm", RowKind::Unknown, "http://h/a.htm", 1},
        {"", RowKind::Unknown, "", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SearchState::rowUrl(c.row, c.kind), c.url) << c.row;
        EXPECT_EQ(SearchState::rowDepth(c.row, c.kind), c.depth) << c.row;
    }
}

TEST(SearchStateStart, MembersAfterProgramStart)
{
    SearchState state;
    EXPECT_EQ(state.MaxSlot, 3);
    EXPECT_EQ(state.ResultPage, -50);
    EXPECT_FALSE(state.UrlJobRunning);
    EXPECT_FALSE(state.NewsJobRunning);
    EXPECT_FALSE(state.running());
    for (bool busy : state.SlotBusy)
        EXPECT_FALSE(busy);
    EXPECT_EQ(state.settings().startUrl(), "http://");
    EXPECT_EQ(state.settings().parallelCaption(), "30");
    EXPECT_EQ(state.settings().languageIndex(), 0);
}
