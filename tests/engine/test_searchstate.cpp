#include "mailtrawl/engine/searchstate.h"
#include "support/rowtexts.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <random>
#include <utility>

using trawl::test::bareRow;
using trawl::test::crawlRow;
using trawl::test::shownRow;
using trawl::test::shownRows;

using namespace trawl;

namespace {

// A state as a search start leaves it: the six counts at 0.
class SearchStateTest : public ::testing::Test
{
protected:
    SearchStateTest()
    {
        state.zeroCounts();
        state.flushNotifications();
    }

    QStringList addressRows() const { return state.addresses().rows(); }
    QString counter(Counter c) const { return state.counterText(c); }

    SearchState state;
};

// What a view holds of a list: the rows it read through data() when it was set on the model
// and as the model announced changes since.
class ViewMirror
{
public:
    explicit ViewMirror(QAbstractItemModel &model) : m_model(model), m_tester(&model)
    {
        readAll();
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this, &model](const QModelIndex &, int first, int last) {
                             ++insertions;
                             for (int row = first; row <= last; ++row)
                                 rows.insert(row, shownRow(model, row));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int first, int last) {
                             ++removals;
                             rows.remove(first, last - first + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] {
            ++resets;
            readAll();
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this, &model](const QModelIndex &first, const QModelIndex &last) {
                             ++dataChanges;
                             for (int row = first.row(); row <= last.row(); ++row)
                                 rows[row] = shownRow(model, row);
                         });
    }

    QStringList rows;
    int insertions = 0;
    int removals = 0;
    int resets = 0;
    int dataChanges = 0;

private:
    void readAll()
    {
        rows.clear();
        for (int row = 0; row < m_model.rowCount(); ++row)
            rows << shownRow(m_model, row);
    }

    const QAbstractItemModel &m_model;
    QAbstractItemModelTester m_tester;
};

// One pass of the event loop, as the window's loop makes between two events.
void nextPass()
{
    QCoreApplication::processEvents();
}

// The counterChanged signals a spy caught, in order.
QList<std::pair<Counter, QString>> announced(const QSignalSpy &spy)
{
    QList<std::pair<Counter, QString>> counters;
    for (const QList<QVariant> &args : spy)
        counters.append({args.at(0).value<Counter>(), args.at(1).toString()});
    return counters;
}

} // namespace

TEST_F(SearchStateTest, AddressesJoinOnceAndCountDuplicates)
{
    state.scanPageForAddresses("a@b.com a@b.com A@b.com <p>x</p>");
    state.scanPageForAddresses("a@b.com c@d.org");
    EXPECT_EQ(addressRows(), (QStringList{"a@b.com", "A@b.com", "c@d.org"}));
    EXPECT_EQ(counter(Counter::Addresses), "3");
    EXPECT_EQ(counter(Counter::Duplicates), "2");
    EXPECT_EQ(counter(Counter::Rejected), "0");
}

// A domain is the same whatever its letter case: the list keeps the spelling first found and
// counts the others as duplicates, also across pages; the local part keeps its case.
TEST_F(SearchStateTest, DomainCaseMakesNoSecondAddress)
{
    state.beginSearchRecord(QStringLiteral("acme"));
    state.setRecordSightings(true);
    state.scanPageForAddresses("Support@AcmeTools.co.uk Support@acmetools.co.uk", "text/html",
                               {"https://acme.example/1", 1, {}});
    state.scanPageForAddresses("Support@ACMETOOLS.CO.UK support@acmetools.co.uk", "text/html",
                               {"https://acme.example/2", 2, {}});
    EXPECT_EQ(addressRows(), (QStringList{"Support@AcmeTools.co.uk", "support@acmetools.co.uk"}));
    EXPECT_EQ(counter(Counter::Addresses), "2");
    EXPECT_EQ(counter(Counter::Duplicates), "2");
    const Provenance *first = state.provenance(QStringLiteral("Support@AcmeTools.co.uk"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pages, 2);
    // The history hears of the listed spelling.
    for (const Sighting &seen : state.takeSightings())
        EXPECT_TRUE(seen.address == u"Support@AcmeTools.co.uk" ||
                    seen.address == u"support@acmetools.co.uk")
            << seen.address.toStdString();

    // A saved list that holds both spellings loads as it is, and later pages find them there.
    state.addresses().setRows(QStringList{"a@X.org", "a@x.org"});
    EXPECT_EQ(state.addresses().size(), 2);
    state.scanPageForAddresses("a@x.ORG");
    EXPECT_EQ(state.addresses().size(), 2);
}

// Filters and the top-level-domain check count what they turn away in the rejected counter.
TEST_F(SearchStateTest, EveryDroppedCandidateIsRejected)
{
    state.settings().setFilterText(AddressFilter::OnlyDomains, "fine.org");
    state.scanPageForAddresses("a@b.example logo@2x.png ok@fine.org OK@FINE.ORG no@other.org");
    EXPECT_EQ(addressRows(), (QStringList{"ok@fine.org", "OK@FINE.ORG"}));
    EXPECT_EQ(counter(Counter::Rejected), "3");
}

TEST_F(SearchStateTest, FilteredAddressesAreCountedNotListed)
{
    state.settings().setFilterText(AddressFilter::ExcludeDomains, "spam.com");
    state.settings().setFilterText(AddressFilter::OnlyNames, "info");
    state.scanPageForAddresses("info@x.com info@spam.com bob@x.com Info@y.com");
    EXPECT_EQ(addressRows(), (QStringList{"info@x.com", "Info@y.com"}));
    EXPECT_EQ(counter(Counter::Rejected), "2");
    EXPECT_TRUE(state.passesFilters("info@x.com"));
    EXPECT_FALSE(state.passesFilters("bob@x.com"));
}

TEST_F(SearchStateTest, PageWithoutAtChangesNothing)
{
    int changes = 0;
    QObject::connect(&state, &SearchState::changed, [&] { ++changes; });
    state.scanPageForAddresses("no address here");
    state.flushNotifications();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(addressRows().isEmpty());
}

// Clear empties the counters and a restored counter may hold any text: one that reads as no
// number holds no value and counts as 0, so a page scan goes on past its first duplicate or
// rejected address.
TEST(SearchStateCounters, CounterWithoutNumberCountsFromZero)
{
    const struct
    {
        const char *text;
        const char *shown; // what the counter shows once read
        const char *plusOne;
    } cases[] = {{"", "", "1"}, {"n/a", "", "1"}, {"12abc", "", "1"}, {" 4 ", "4", "5"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("counters = [") + c.text + "]");
        SearchState state;
        state.settings().setFilterText(AddressFilter::ExcludeDomains, "spam.example.org");
        for (int i = int(Counter::AllUrls); i <= int(Counter::Rejected); ++i)
            state.setCounterText(Counter(i), QString::fromUtf8(c.text));
        EXPECT_EQ(state.hasValue(Counter::Addresses), *c.shown != 0);

        state.scanPageForAddresses("a@b.org a@b.org c@d.org x@spam.example.org e@f.org");
        EXPECT_EQ(state.addresses().rows(), (QStringList{"a@b.org", "c@d.org", "e@f.org"}));
        EXPECT_EQ(state.counterText(Counter::Addresses), "3");
        EXPECT_EQ(state.counterText(Counter::Duplicates), c.plusOne);
        EXPECT_EQ(state.counterText(Counter::Rejected), c.plusOne);

        state.queueRow(crawlRow("http://a.example/x.htm1"));
        EXPECT_EQ(state.counterText(Counter::PendingUrls), "1");
        EXPECT_EQ(state.counterText(Counter::AllUrls), c.plusOne);
        // A counter nothing has set yet shows what it read.
        EXPECT_EQ(state.counterText(Counter::VisitedUrls), c.shown);
    }
}

TEST_F(SearchStateTest, CountersAndListsPassSixteenBits)
{
    state.setCount(Counter::Duplicates, 32767);
    QByteArray page;
    for (int i = 0; i < 40000; ++i)
        page += "user" + QByteArray::number(i) + "@example.com\n";
    page += "user1@example.com";
    state.scanPageForAddresses(page);
    EXPECT_EQ(state.addresses().size(), 40000);
    EXPECT_EQ(counter(Counter::Addresses), "40000");
    EXPECT_EQ(counter(Counter::Duplicates), "32768");
}

TEST_F(SearchStateTest, QueueAndVisitKeepCountersInStep)
{
    state.queueRow(crawlRow("http://a.example/x.htm1"));
    state.queueRow(bareRow("http://a.example/y.htm"));
    EXPECT_EQ(counter(Counter::PendingUrls), "2");
    EXPECT_EQ(counter(Counter::AllUrls), "2");
    EXPECT_EQ(state.recordVisit(), 0);
    EXPECT_EQ(state.visited().rows(), QStringList{"http://a.example/x.htm"});
    EXPECT_EQ(shownRows(state.visited()), QStringList{"http://a.example/x.htm1"});
    EXPECT_EQ(state.visited().depthAt(0), 1);
    EXPECT_EQ(state.visited().endAt(0), VisitEnd::InFlight);
    EXPECT_EQ(shownRows(state.pending()), QStringList{"http://a.example/y.htm"});
    EXPECT_EQ(state.pending().depthAt(0), std::nullopt);
    EXPECT_EQ(counter(Counter::VisitedUrls), "1");
    EXPECT_EQ(counter(Counter::PendingUrls), "1");
    EXPECT_EQ(counter(Counter::AllUrls), "2");
    EXPECT_EQ(state.count(Counter::AllUrls), 2);
    EXPECT_EQ(state.recordVisit(), 1);
    EXPECT_EQ(state.visited().depthAt(1), std::nullopt);
    EXPECT_EQ(state.recordVisit(), -1); // nothing pending
    EXPECT_EQ(state.visited().size(), 2);
}

// The nine counters hold numbers and times; their texts are what the window shows and the
// state file keeps, and a text read back gives the same value.
TEST(SearchStateCounters, CounterTextsAndValues)
{
    SearchState state;
    for (int i = 0; i < CounterCount; ++i) {
        EXPECT_FALSE(state.hasValue(Counter(i))) << i;
        EXPECT_EQ(state.counterText(Counter(i)), "") << i;
    }
    const QDateTime start(QDate(2024, 3, 9), QTime(7, 5, 2));
    state.setStartTime(start);
    state.setTickTime(start.addSecs(75));
    state.setElapsedSeconds(75);
    state.setCount(Counter::Addresses, 12);
    state.addToCount(Counter::Addresses, 3);
    EXPECT_EQ(state.count(Counter::Addresses), 15);
    EXPECT_EQ(state.counterText(Counter::Addresses), "15");
    EXPECT_EQ(state.counterText(Counter::StartTime), "2024-03-09 07:05:02");
    EXPECT_EQ(state.counterText(Counter::TickTime), "2024-03-09 07:06:17");
    EXPECT_EQ(state.counterText(Counter::Elapsed), "75 秒");
    EXPECT_EQ(state.count(Counter::Elapsed), 75);

    const struct
    {
        Counter counter;
        const char *text;
        const char *shown; // "" when the text reads as no value
    } cases[] = {
        {Counter::Duplicates, "0", "0"},
        {Counter::Duplicates, "70000", "70000"},
        {Counter::Duplicates, "-3", "-3"},
        {Counter::Duplicates, "3.5", ""},
        {Counter::StartTime, "2023-12-31 23:59:59", "2023-12-31 23:59:59"},
        {Counter::StartTime, " 2023-12-31 23:59:59 ", "2023-12-31 23:59:59"},
        {Counter::StartTime, "2023-02-30 10:00:00", ""},
        {Counter::StartTime, "yesterday", ""},
        {Counter::Elapsed, "12 秒", "12 秒"},
        {Counter::Elapsed, "12秒", "12 秒"},
        {Counter::Elapsed, "12", "12 秒"},
        {Counter::Elapsed, "秒", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        state.setCounterText(c.counter, QString::fromUtf8(c.text));
        EXPECT_EQ(state.counterText(c.counter), QString::fromUtf8(c.shown));
        EXPECT_EQ(state.hasValue(c.counter), *c.shown != 0);
    }

    state.zeroCounts(); // the six counts; the times stay empty as they were read
    EXPECT_EQ(state.counterText(Counter::Rejected), "0");
    EXPECT_FALSE(state.hasValue(Counter::StartTime));
    state.clearCounters();
    for (int i = 0; i < CounterCount; ++i)
        EXPECT_FALSE(state.hasValue(Counter(i))) << i;
    EXPECT_EQ(state.count(Counter::Addresses), 0);
}

TEST_F(SearchStateTest, DuplicateRulesForUrls)
{
    state.queueRow(crawlRow("http://h.example/p.htm2"));
    state.queueRow(bareRow("http://h.example/bare.htm"));
    state.queueRow(crawlRow("http://h.example/v.htm1"));
    state.queueRow(bareRow("http://h.example/start"));
    state.recordVisit();
    state.recordVisit(); // visited: p.htm at 2, bare.htm
    state.queueRow(crawlRow("http://h.example/q.htm3"));
    state.queueRow(crawlRow("http://h.example/p/11"));

    // URLs are compared with URLs: a depth is never part of one, and a URL one character
    // longer or shorter than a row's is another URL.
    const struct
    {
        const char *url;
        bool isNew;
    } cases[] = {
        {"http://h.example/p.htm", false},    // visited at depth 2
        {"http://h.example/bare.htm", false}, // visited without a depth
        {"http://h.example/bare.ht", true},
        {"http://h.example/v.htm", false}, // pending at depth 1
        {"http://h.example/q.htm", false},
        {"http://h.example/start", false}, // pending without a depth
        {"http://h.example/star", true},
        {"http://h.example/P.htm", true}, // case matters
        {"http://h.example/v.htm1", true},
        {"http://h.example/p.htm2", true},
        {"http://h.example/p/1", false}, // pending at depth 1: shown as p/11
        {"http://h.example/p/11", true},
        {"http://h.example/p/", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(state.isNewUrl(c.url), c.isNew) << c.url;
}

// A page fetched under a spelling other than its row's (the start URL as typed, a redirect's
// target) counts as visited under its normal spelling, until the visited list is emptied.
TEST_F(SearchStateTest, VisitedAliasesCountUntilTheVisitedListIsCleared)
{
    state.addVisitedAlias(QStringLiteral("http://H.example/start"));
    EXPECT_FALSE(state.isNewUrl("http://h.example/start"));
    EXPECT_TRUE(state.isNewUrl("http://h.example/star"));
    state.visited().clear();
    EXPECT_TRUE(state.isNewUrl("http://h.example/start"));
}

TEST(RowList, IndexFollowsTheRows)
{
    RowList list;
    int inserted = 0;
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    list.append("http://x/a", 1);
    list.append("http://x/a", 1);
    list.append("http://x/b", 2, "http://x/");
    // The rows count at once; views hear of them at publish.
    EXPECT_EQ(list.size(), 3);
    EXPECT_TRUE(list.contains("http://x/b"));
    EXPECT_FALSE(list.contains("http://x/b2")); // the depth is no part of the text
    EXPECT_EQ(inserted, 0);
    EXPECT_TRUE(list.publish());
    EXPECT_FALSE(list.publish());
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.data(list.index(2)).toString(), "http://x/b");
    EXPECT_EQ(list.data(list.index(2), RowList::DepthRole), QVariant(2));
    EXPECT_EQ(list.rowAt(2), (UrlRow{"http://x/b", 2, "http://x/", VisitEnd::Unknown}));

    list.removeFirst(); // one of the two equal rows goes; the other still counts
    EXPECT_TRUE(list.contains("http://x/a"));
    EXPECT_EQ(list.lastIndexOf("http://x/a"), 0);
    list.removeFirst();
    EXPECT_FALSE(list.contains("http://x/a"));
    EXPECT_EQ(list.lastIndexOf("http://x/a"), -1);

    list.append("http://x/c");
    list.reorder({1, 0}); // texts, depths and origins move together; the index holds the same
    EXPECT_EQ(list.rows(), (QStringList{"http://x/c", "http://x/b"}));
    EXPECT_EQ(list.depthAt(0), std::nullopt);
    EXPECT_EQ(list.depthAt(1), 2);
    EXPECT_EQ(list.originAt(1), "http://x/");
    EXPECT_TRUE(list.contains("http://x/c"));
    EXPECT_EQ(list.lastIndexOf("http://x/b"), 1);

    // Texts alone are rows without a depth, a final digit and all.
    list.setRows(QStringList{"http://y/c3"});
    EXPECT_FALSE(list.contains("http://x/b"));
    EXPECT_TRUE(list.contains("http://y/c3"));
    EXPECT_FALSE(list.contains("http://y/c"));
    EXPECT_EQ(list.depthAt(0), std::nullopt);
    list.setRows(QList<UrlRow>{{"http://y/d", 4, {}, VisitEnd::Fetched}, {"http://y/e", {}, {}}});
    EXPECT_EQ(shownRows(list), (QStringList{"http://y/d4", "http://y/e"}));
    EXPECT_EQ(list.endAt(0), VisitEnd::Fetched);
    EXPECT_FALSE(list.contains("http://y/c3"));
    EXPECT_TRUE(list.contains("http://y/d"));
    list.clear();
    EXPECT_FALSE(list.contains("http://y/d"));
    EXPECT_EQ(list.size(), 0);
}

// Rows taken out keep their depths and ends and come back in order; rows put at the front
// come before the rows there, and the index follows both.
TEST(RowList, RowsTakenOutAndPutAtTheFront)
{
    RowList list;
    ViewMirror view(list);
    list.setRows(QList<UrlRow>{crawlRow("http://x/a1"), crawlRow("http://x/b2"),
                               bareRow("http://x/c"), crawlRow("http://x/d3")});
    list.setEnd(1, VisitEnd::InFlight);
    const QList<UrlRow> taken = list.takeRows({1, 3});
    EXPECT_EQ(taken,
              (QList<UrlRow>{{"http://x/b", 2, {}, VisitEnd::InFlight}, crawlRow("http://x/d3")}));
    EXPECT_EQ(shownRows(list), (QStringList{"http://x/a1", "http://x/c"}));
    EXPECT_FALSE(list.contains("http://x/b"));
    EXPECT_EQ(view.rows, shownRows(list));
    EXPECT_TRUE(list.takeRows({}).isEmpty());

    list.prependRows(taken);
    EXPECT_EQ(shownRows(list),
              (QStringList{"http://x/b2", "http://x/d3", "http://x/a1", "http://x/c"}));
    EXPECT_EQ(list.lastIndexOf("http://x/a"), 2);
    EXPECT_EQ(list.lastIndexOf("http://x/b"), 0);
    EXPECT_EQ(view.rows, shownRows(list));
}

// Enough rows to fill every shard of the index and make it grow several times, with equal
// rows, an empty row and rows one character apart, appended and removed from the front: the
// index answers as a walk over the rows would, for rows present, gone and never there.
TEST(RowList, IndexAnswersAsAWalkOverTheRows)
{
    RowList list;
    std::mt19937 random(7);
    const auto randomRow = [&random] {
        return QStringLiteral("http://h%1.example/p%2").arg(random() % 50).arg(random() % 400);
    };
    QStringList probes{"", "h", "http://h1.example/p"};
    for (int i = 0; i < 20000; ++i) {
        const QString row = i % 1000 == 0 ? QString() : randomRow();
        list.append(row, int(i % 10));
        if (i % 3 == 0)
            list.removeFirst();
        if (i % 97 == 0)
            probes << row << row + u'x' << row.chopped(qMin(row.size(), 2));
    }
    for (int i = 0; i < 200; ++i)
        probes << randomRow();
    for (const QString &probe : probes) {
        EXPECT_EQ(list.contains(probe), list.rows().contains(probe)) << probe.toStdString();
        EXPECT_EQ(list.lastIndexOf(probe), list.rows().lastIndexOf(probe)) << probe.toStdString();
    }
    while (!list.isEmpty())
        list.removeFirst();
    for (const QString &probe : probes) {
        EXPECT_FALSE(list.contains(probe)) << probe.toStdString();
        EXPECT_EQ(list.lastIndexOf(probe), -1) << probe.toStdString();
    }
}

// Rows appended, removed from the front, published and reset in every order: a view holds
// exactly the rows it was told of (removed rows stay until a publish), and after a publish all
// rows, each publish costing it at most one removal and one insertion.
TEST(RowList, ViewSeesThePublishedRowsInOneInsertion)
{
    const struct
    {
        const char *name;
        const char *steps; // a: append the next row, r: removeFirst, p: publish, c: clear,
                           // s: set two rows, o: reorder last to first
        QStringList shown; // after the steps and a final publish
        int insertions, removals, resets;
        int waits; // rowsWaiting signals
    } cases[] = {
        {"appended rows", "aaap", {"r0", "r1", "r2"}, 1, 0, 0, 1},
        {"first row removed unpublished", "aarp", {"r1"}, 1, 0, 0, 1},
        {"every row removed unpublished", "aarrp", {}, 0, 0, 0, 1},
        {"published row removed", "aprp", {}, 1, 1, 0, 2},
        {"removal past the end", "aprrrp", {}, 1, 1, 0, 2},
        {"published row removed, others waiting", "apaarp", {"r1", "r2"}, 2, 1, 0, 2},
        {"published rows removed down to waiting ones", "aapaarrp", {"r2", "r3"}, 2, 1, 0, 2},
        {"published and unpublished rows removed", "apaarrrp", {}, 1, 1, 0, 2},
        {"removals and appends interleaved", "aparapraap", {"r2", "r3", "r4"}, 3, 2, 0, 3},
        {"everything removed, then appended", "aaprrap", {"r2"}, 2, 1, 0, 2},
        {"everything removed and published, then appended", "aaprrpap", {"r2"}, 2, 1, 0, 3},
        {"clear with removals waiting", "aaprcap", {"r2"}, 2, 0, 1, 3},
        {"set rows with removals waiting", "aaprsp", {"s0", "s1"}, 1, 0, 1, 2},
        {"clear with rows waiting", "apacap", {"r2"}, 2, 0, 1, 3},
        {"set rows with rows waiting", "apasap", {"s0", "s1", "r2"}, 2, 0, 1, 3},
        {"reorder with removals and rows waiting", "aapraao", {"r3", "r2", "r1"}, 1, 0, 1, 2},
        {"reorder, then append", "aapoap", {"r1", "r0", "r2"}, 2, 0, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RowList list;
        ViewMirror view(list);
        int waits = 0;
        QObject::connect(&list, &RowList::rowsWaiting, [&waits] { ++waits; });
        QStringList told; // what views were told: the rows at the last publish or reset
        int next = 0;
        for (const char *step = c.steps; *step; ++step) {
            switch (*step) {
            case 'a':
                list.append(QStringLiteral("r%1").arg(next++));
                break;
            case 'r':
                list.removeFirst();
                break;
            case 'p':
                list.publish();
                told = list.rows();
                break;
            case 'c':
                list.clear();
                told = list.rows();
                break;
            case 's':
                list.setRows(QStringList{"s0", "s1"});
                told = list.rows();
                break;
            case 'o': {
                QList<qsizetype> order;
                for (qsizetype i = list.size() - 1; i >= 0; --i)
                    order << i;
                list.reorder(order);
                told = list.rows();
                break;
            }
            }
            EXPECT_EQ(view.rows, told) << "after " << *step;
            QStringList answered;
            for (int row = 0; row < list.rowCount(); ++row)
                answered << list.data(list.index(row)).toString();
            EXPECT_EQ(answered, told) << "after " << *step;
        }
        EXPECT_EQ(waits, c.waits);
        list.publish();
        EXPECT_FALSE(list.publish());
        EXPECT_EQ(view.rows, c.shown);
        EXPECT_EQ(list.rows(), c.shown);
        EXPECT_EQ(view.insertions, c.insertions);
        EXPECT_EQ(view.removals, c.removals);
        EXPECT_EQ(view.resets, c.resets);
    }
}

// A row replaced in place keeps its place, the index follows its URL, and a view hears of it
// only if it shows the row already.
TEST(RowList, ReplacedRowKeepsItsPlace)
{
    RowList list;
    ViewMirror view(list);
    for (const char *row : {"http://x/a3", "http://x/b3", "http://x/a3", "http://x/c3"})
        list.append(crawlRow(row));
    list.publish();
    list.removeFirst(); // positions count from the new front
    EXPECT_EQ(list.lastIndexOf("http://x/a"), 1);
    EXPECT_EQ(list.lastIndexOf("http://x/b"), 0);
    EXPECT_EQ(list.lastIndexOf("http://x/d"), -1);

    // The same URL at another depth: the text and the index stay, the view shows the digit.
    list.replaceRow(0, crawlRow("http://x/b2"));
    EXPECT_EQ(list.rows(), (QStringList{"http://x/b", "http://x/a", "http://x/c"}));
    EXPECT_EQ(shownRows(list), (QStringList{"http://x/b2", "http://x/a3", "http://x/c3"}));
    EXPECT_TRUE(list.contains("http://x/b"));
    EXPECT_EQ(list.lastIndexOf("http://x/b"), 0);
    EXPECT_EQ(view.dataChanges, 1);
    EXPECT_EQ(view.rows, (QStringList{"http://x/a3", "http://x/b2", "http://x/a3", "http://x/c3"}));
    list.replaceRow(0, crawlRow("http://x/b2")); // the same row: nothing to tell
    EXPECT_EQ(view.dataChanges, 1);
    list.setDepth(0, 1);
    EXPECT_EQ(view.dataChanges, 2);
    EXPECT_EQ(view.rows.at(1), "http://x/b1");
    list.setDepth(0, std::nullopt);
    EXPECT_EQ(view.rows.at(1), "http://x/b");

    // A row views have not seen yet reaches them with its new text.
    list.append(crawlRow("http://x/d3"));
    list.replaceRow(3, crawlRow("http://x/d1"));
    EXPECT_EQ(view.dataChanges, 3);
    list.publish();
    EXPECT_EQ(view.rows, shownRows(list));

    // The last row of a URL replaced by another URL: the one before it answers.
    list.append(crawlRow("http://x/a1"));
    list.replaceRow(4, crawlRow("http://x/e1"));
    EXPECT_EQ(list.lastIndexOf("http://x/a"), 1);
    EXPECT_EQ(list.lastIndexOf("http://x/e"), 4);
    list.replaceRow(1, crawlRow("http://x/f1"));
    EXPECT_EQ(list.lastIndexOf("http://x/a"), -1);
    EXPECT_FALSE(list.contains("http://x/a"));

    list.reorder({4, 3, 2, 1, 0});
    EXPECT_EQ(list.lastIndexOf("http://x/e"), 0);
    EXPECT_EQ(list.lastIndexOf("http://x/b"), 4);
    list.replaceRow(9, crawlRow("http://x/g1")); // past the end: nothing
    EXPECT_EQ(list.size(), 5);
}

// A link found again at a smaller depth: a pending row with a depth takes the smaller one in
// its place; a page fetched where its links were not followed (depth 4 of 5) is queued again
// once per improvement when its links are followed now, and keeps one visited row. Rows
// without a depth (result links, imported URLs, the start URL) stay as they are.
TEST(SearchStateRows, LinkFoundAgainAtASmallerDepth)
{
    struct Row
    {
        const char *url; // after http://h.example/
        std::optional<int> depth;
    };
    const struct
    {
        const char *name;
        bool directed;
        std::vector<Row> visited, pending; // before
        std::vector<int> foundAt;          // depths of pages that link to t.htm, in turn
        QStringList pendingAfter;
        QStringList visitedAfter; // once every pending row is visited
    } cases[] = {
        {"pending row lowered in its place",
         true,
         {},
         {{"x.htm", 3}, {"t.htm", 3}, {"y.htm", 3}},
         {2},
         {"x.htm3", "t.htm2", "y.htm3"},
         {"x.htm3", "t.htm2", "y.htm3"}},
        {"pending row at a smaller depth stays",
         true,
         {},
         {{"t.htm", 2}},
         {3, 2},
         {"t.htm2"},
         {"t.htm2"}},
        {"pending row without a depth stays",
         true,
         {},
         {{"t.htm", std::nullopt}},
         {1},
         {"t.htm"},
         {"t.htm"}},
        {"lowered in a keyword search too", false, {}, {{"t.htm", 5}}, {2}, {"t.htm2"}, {"t.htm2"}},
        {"fetched where links were not followed",
         true,
         {{"x.htm", 1}, {"t.htm", 4}, {"y.htm", 4}},
         {{"z.htm", 3}},
         {2},
         {"z.htm3", "t.htm2"},
         {"x.htm1", "t.htm2", "y.htm4", "z.htm3"}},
        {"queued again once, then lowered",
         true,
         {{"t.htm", 4}},
         {},
         {3, 3, 2, 4, 1},
         {"t.htm1"},
         {"t.htm1"}},
        {"fetched where links were followed", true, {{"t.htm", 3}}, {}, {2, 1}, {}, {"t.htm3"}},
        {"found at the same depth", true, {{"t.htm", 4}}, {}, {4}, {}, {"t.htm4"}},
        {"keyword search follows no links", false, {{"t.htm", 5}}, {}, {2}, {}, {"t.htm5"}},
        {"visited without a depth", true, {{"t.htm", std::nullopt}}, {}, {2}, {}, {"t.htm"}},
        {"last visit without a depth",
         true,
         {{"t.htm", 4}, {"t.htm", std::nullopt}},
         {},
         {2},
         {},
         {"t.htm4", "t.htm"}},
        {"last visit with a depth",
         true,
         {{"t.htm", std::nullopt}, {"t.htm", 4}},
         {},
         {2},
         {"t.htm2"},
         {"t.htm", "t.htm2"}},
    };
    const QString origin = QStringLiteral("http://h.example/");
    const auto withOrigin = [&origin](const QStringList &rows) {
        QStringList full;
        for (const QString &row : rows)
            full << origin + row;
        return full;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SearchState state;
        state.settings().setUrlPageShown(c.directed);
        ASSERT_TRUE(state.settings().setDepth(5));
        for (const Row &row : c.visited) {
            state.queueRow({origin + row.url, row.depth, {}});
            state.recordVisit();
        }
        for (const Row &row : c.pending)
            state.queueRow({origin + row.url, row.depth, {}});
        for (const int depth : c.foundAt)
            ASSERT_TRUE(state.queueLinks("<a href=\"t.htm\">t</a>", QUrl(origin + "p.htm"), depth));
        EXPECT_EQ(shownRows(state.pending()), withOrigin(c.pendingAfter));
        EXPECT_EQ(state.counterText(Counter::PendingUrls), QString::number(c.pendingAfter.size()));

        while (state.recordVisit() >= 0) {
        }
        EXPECT_EQ(shownRows(state.visited()), withOrigin(c.visitedAfter));
        EXPECT_EQ(state.counterText(Counter::VisitedUrls), QString::number(c.visitedAfter.size()));
        EXPECT_EQ(state.counterText(Counter::AllUrls), QString::number(c.visitedAfter.size()));
    }
}

// A crawl handler receives a page, queues its new links and hands the first pending row to the
// slot: whatever the handlers of one pass do, the pending list's view gets at most one removal
// and one insertion, and until then still shows the rows it had.
TEST(SearchStateNotifications, PageOfLinksReachesAViewAsOneInsertion)
{
    SearchState state;
    state.queueRow(crawlRow("http://h.example/first.htm1"));
    state.queueRow(crawlRow("http://h.example/second.htm1"));
    state.flushNotifications();
    ViewMirror pending(state.pending());
    ViewMirror visited(state.visited());
    QSignalSpy changes(&state, &SearchState::changed);

    const auto linkPage = [](const char *name, int from, int count) {
        QByteArray page;
        for (int i = from; i < from + count; ++i)
            page += "<a href=\"" + QByteArray(name) + QByteArray::number(i) + ".htm\">x</a>\n";
        return page;
    };
    const struct
    {
        const char *name;
        QList<QByteArray> pages; // one handler each, all in one pass
        int removals, insertions;
    } passes[] = {
        {"a page of 500 new links", {linkPage("l", 0, 500)}, 1, 1},
        {"two handlers in one pass", {linkPage("m", 0, 300), linkPage("n", 0, 20)}, 1, 1},
        {"no new link", {linkPage("l", 0, 50)}, 1, 0},
    };
    for (const auto &pass : passes) {
        SCOPED_TRACE(pass.name);
        const QStringList before = pending.rows;
        const int removals = pending.removals;
        const int insertions = pending.insertions;
        const int changed = int(changes.count());
        for (const QByteArray &page : pass.pages) {
            ASSERT_TRUE(state.queueLinks(page, QUrl("http://h.example/index.htm"), 2));
            ASSERT_GE(state.recordVisit(), 0);
        }
        EXPECT_EQ(state.counterText(Counter::PendingUrls), QString::number(state.pending().size()));
        EXPECT_EQ(pending.rows, before); // the visited rows are still shown
        EXPECT_EQ(changes.count(), changed);

        nextPass();
        EXPECT_EQ(pending.removals - removals, pass.removals);
        EXPECT_EQ(pending.insertions - insertions, pass.insertions);
        EXPECT_EQ(pending.rows, shownRows(state.pending()));
        EXPECT_EQ(visited.rows, shownRows(state.visited()));
        EXPECT_EQ(changes.count(), changed + 1);
    }
    EXPECT_EQ(shownRows(state.visited()).first(), "http://h.example/first.htm1");
    EXPECT_EQ(shownRows(state.pending()).first(), "http://h.example/l2.htm2");
    nextPass();
    EXPECT_EQ(changes.count(), 3);
}

TEST(SearchStateNotifications, CountersAreAnnouncedOncePerPassWithTheirLastText)
{
    SearchState state;
    state.zeroCounts();
    state.settings().setFilterText(AddressFilter::ExcludeDomains, "spam.example.org");
    state.flushNotifications();
    ViewMirror addresses(state.addresses());
    QSignalSpy counters(&state, &SearchState::counterChanged);
    QSignalSpy changes(&state, &SearchState::changed);

    QByteArray page;
    for (int i = 0; i < 1000; ++i)
        page += "user" + QByteArray::number(i) +
                "@x.example.org user0@x.example.org u@spam.example.org\n";
    state.scanPageForAddresses(page);
    EXPECT_EQ(state.counterText(Counter::Addresses), "1000"); // at once for the engine
    EXPECT_EQ(counters.count(), 0);

    nextPass();
    const QList<std::pair<Counter, QString>> expected{
        {Counter::Addresses, "1000"}, {Counter::Duplicates, "1000"}, {Counter::Rejected, "1000"}};
    EXPECT_EQ(announced(counters), expected);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(addresses.insertions, 1);
    EXPECT_EQ(addresses.rows.size(), 1000);

    // The next pass carries the next page; a counter set back to what was announced is quiet.
    counters.clear();
    state.scanPageForAddresses("late@x.example.org");
    state.setCount(Counter::Rejected, 999);
    state.setCount(Counter::Rejected, 1000);
    nextPass();
    EXPECT_EQ(announced(counters),
              (QList<std::pair<Counter, QString>>{{Counter::Addresses, "1001"}}));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(addresses.insertions, 2);
    EXPECT_EQ(addresses.rows, state.addresses().rows());
}

TEST(SearchStateNotifications, IntervalGathersChangesAndFlushAnnouncesThemAtOnce)
{
    SearchState state;
    state.setNotifyInterval(60'000); // longer than the test
    QSignalSpy counters(&state, &SearchState::counterChanged);
    QSignalSpy changes(&state, &SearchState::changed);
    state.queueRow(crawlRow("http://h.example/a.htm1"));
    nextPass();
    EXPECT_EQ(counters.count(), 0);
    EXPECT_EQ(state.pending().rowCount(), 0);

    state.flushNotifications();
    EXPECT_EQ(counters.count(), 2); // pending and all URLs
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(state.pending().rowCount(), 1);
    state.flushNotifications(); // nothing new
    EXPECT_EQ(changes.count(), 1);
}

// A row keeps its URL and its depth apart: the list's text and what a view shows and copies are
// the URL alone, whatever digits it ends in; the depth is a role of its own.
TEST(SearchStateRows, UrlAndDepthOfARow)
{
    const struct
    {
        const char *url;
        std::optional<int> depth;
        const char *shown;
    } cases[] = {
        {"http://h/a.htm", 3, "http://h/a.htm3"},
        {"http://h/a.htm?id=12", std::nullopt, "http://h/a.htm?id=12"},
        {"http://h/a.htm?id=12", 0, "http://h/a.htm?id=120"},
        {"http://h/p/1", 1, "http://h/p/11"},
        {"http://h/p/11", std::nullopt, "http://h/p/11"},
        {"", std::nullopt, ""},
    };
    RowList list;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(shownRow(c.url, c.depth), c.shown);
        list.append(c.url, c.depth);
        const qsizetype i = list.size() - 1;
        EXPECT_EQ(list.at(i), c.url);
        EXPECT_EQ(list.depthAt(i), c.depth);
        list.publish();
        const QModelIndex index = list.index(int(i));
        EXPECT_EQ(list.data(index).toString(), c.url);
        EXPECT_EQ(list.data(index, Qt::ToolTipRole).toString(), c.url);
        EXPECT_EQ(list.data(index, RowList::DepthRole), c.depth ? QVariant(*c.depth) : QVariant());
    }
    // Two rows that look alike in a view are two URLs.
    EXPECT_EQ(list.lastIndexOf("http://h/p/1"), 3);
    EXPECT_EQ(list.lastIndexOf("http://h/p/11"), 4);
}

TEST(SearchStateStart, MembersAfterProgramStart)
{
    SearchState state;
    EXPECT_FALSE(state.paging.pageToCome());
    EXPECT_FALSE(state.paging.anyJobRunning());
    EXPECT_FALSE(state.saved.directed);
    EXPECT_FALSE(state.running());
    EXPECT_EQ(state.settings().startUrl(), "http://");
    EXPECT_EQ(state.settings().parallelFetches(), 30);
    EXPECT_EQ(Settings::parallelCaption(state.settings().parallelFetches()), "30");
    EXPECT_EQ(state.settings().timeoutSeconds(), 20);
    EXPECT_EQ(state.settings().depth(), 5);
    EXPECT_EQ(state.settings().languageIndex(), 0);
    EXPECT_EQ(&state.list(trawl::ResultList::Addresses), &state.addresses());
    EXPECT_EQ(&state.list(trawl::ResultList::Pending), &state.pending());
    EXPECT_EQ(&state.list(trawl::ResultList::Visited), &state.visited());
}

// Each setting holds only the values it may: a setter refuses any other and keeps what it
// had, and the captions the selectors show read back as the values they stand for.
TEST(SearchStateStart, SettingsHoldValidValuesAndTheirCaptions)
{
    Settings settings;
    const struct
    {
        const char *name;
        bool (Settings::*set)(int);
        int (Settings::*get)() const;
        int first, last;
    } ranges[] = {
        {"timeout", &Settings::setTimeoutSeconds, &Settings::timeoutSeconds, 10, 50},
        {"depth", &Settings::setDepth, &Settings::depth, 1, 9},
        {"parallel", &Settings::setParallelFetches, &Settings::parallelFetches, 1, 64},
    };
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.name);
        const int before = (settings.*r.get)();
        EXPECT_FALSE((settings.*r.set)(r.first - 1));
        EXPECT_FALSE((settings.*r.set)(r.last + 1));
        EXPECT_EQ((settings.*r.get)(), before);
        EXPECT_TRUE((settings.*r.set)(r.first));
        EXPECT_EQ((settings.*r.get)(), r.first);
        EXPECT_TRUE((settings.*r.set)(r.last));
        EXPECT_EQ((settings.*r.get)(), r.last);
    }

    EXPECT_EQ(Settings::timeoutMarkCaptions(), (QStringList{"10", "20", "30", "40", "50"}));
    EXPECT_EQ(Settings::depthMarkCaptions(),
              (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(Settings::parallelMarkCaptions(), (QStringList{"10", "20", "30", "40", "50"}));
    const struct
    {
        const char *caption;
        std::optional<int> timeout, depth, parallel;
    } captions[] = {
        // The parallel caption is the number of fetches in flight.
        {"10", 10, std::nullopt, 10},
        {"50", 50, std::nullopt, 50},
        {"5", std::nullopt, 5, 5},
        {"25", 25, std::nullopt, 25},
        {"60", std::nullopt, std::nullopt, 60},
        {"65", std::nullopt, std::nullopt, std::nullopt},
        {"0", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : captions) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(Settings::timeoutOfCaption(c.caption), c.timeout);
        EXPECT_EQ(Settings::depthOfCaption(c.caption), c.depth);
        EXPECT_EQ(Settings::parallelOfCaption(c.caption), c.parallel);
    }
    for (int fetches = Settings::MinParallel; fetches <= Settings::MaxParallel; ++fetches)
        EXPECT_EQ(Settings::parallelOfCaption(Settings::parallelCaption(fetches)), fetches);
}

// Where each address was first found: the first page wins, every further page counts once,
// a page that shows an address twice counts once; a new search starts its sources afresh.
TEST(Provenance, FirstPageWinsAndLaterPagesCountOnce)
{
    SearchState state;
    state.beginSearchRecord(QStringLiteral("shop"));
    state.setRecordSightings(true);
    const QDateTime early = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    const QDateTime late = early.addSecs(60);
    state.scanPageForAddresses("a@b.com a@b.com c@d.com", "text/html",
                               {"https://b.com/1", 2, early});
    state.scanPageForAddresses("a@b.com", "text/html", {"https://b.com/2", 3, late});
    state.scanPageForAddresses("a@b.com", "text/html", {"https://b.com/3", std::nullopt, late});

    const Provenance *a = state.provenance(QStringLiteral("a@b.com"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*a, (Provenance{"https://b.com/1", 2, early, "shop", 3}));
    ASSERT_NE(state.provenance(QStringLiteral("c@d.com")), nullptr);
    EXPECT_EQ(state.provenance(QStringLiteral("c@d.com"))->pages, 1);
    EXPECT_EQ(state.count(Counter::Duplicates), 3); // the counter still counts every sighting

    // The history hears of each address once per page, the first sighting marked.
    const QList<Sighting> seen = state.takeSightings();
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0], (Sighting{"a@b.com", "https://b.com/1", 2, early, true}));
    EXPECT_EQ(seen[1].address, "c@d.com");
    EXPECT_EQ(seen[2], (Sighting{"a@b.com", "https://b.com/2", 3, late, false}));
    EXPECT_TRUE(state.takeSightings().isEmpty());

    state.beginSearchRecord(QStringLiteral("next"));
    EXPECT_EQ(state.provenance(QStringLiteral("a@b.com")), nullptr);
    EXPECT_EQ(SearchState::labelFor(state.settings()), QString());
    state.settings().setKeyword(QStringLiteral("  acme "));
    state.settings().setExtraKeyword(QStringLiteral("tools"));
    EXPECT_EQ(SearchState::labelFor(state.settings()), "acme tools");
    state.settings().setUrlPageShown(true);
    state.settings().setStartUrl(QStringLiteral("https://acme.example/"));
    EXPECT_EQ(SearchState::labelFor(state.settings()), "https://acme.example/");
}

namespace {

FailedPage failedAt(const char *url, int status)
{
    return {QString::fromLatin1(url), 1, {failureOfStatus(status), status, {}}, {}};
}

QStringList urlsOf(const QList<FailedPage> &pages)
{
    QStringList urls;
    for (const FailedPage &page : pages)
        urls << page.url;
    return urls;
}

} // namespace

// The failed pages: a URL once, at its latest failure; taken out by position or all at once;
// views hear of them once a batch; the history hears of new ones only while it records.
TEST_F(SearchStateTest, FailedPagesKeepEachUrlOnce)
{
    QSignalSpy told(&state, &SearchState::failedPagesChanged);
    state.setRecordSightings(true);
    state.addFailedPage(failedAt("http://a/1", 404));
    state.addFailedPage(failedAt("http://a/2", 500));
    state.addFailedPage(failedAt("http://a/3", 404));
    state.addFailedPage(failedAt("http://a/1", 503));
    EXPECT_EQ(urlsOf(state.failedPages()), (QStringList{"http://a/2", "http://a/3", "http://a/1"}));
    EXPECT_EQ(state.failedPages().last().outcome.httpStatus, 503);
    EXPECT_EQ(told.size(), 0);
    state.flushNotifications();
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(urlsOf(state.takeNewFailedPages()), urlsOf(state.failedPages()));
    EXPECT_TRUE(state.takeNewFailedPages().isEmpty());

    const struct
    {
        QList<qsizetype> positions;
        QStringList taken;
        QStringList left;
    } cases[] = {
        {{2, 0, 2}, {"http://a/2", "http://a/1"}, {"http://a/3"}},
        {{7}, {}, {"http://a/2", "http://a/3", "http://a/1"}},
        {{}, {"http://a/2", "http://a/3", "http://a/1"}, {}},
    };
    for (const auto &c : cases) {
        state.setFailedPages({failedAt("http://a/2", 500), failedAt("http://a/3", 404),
                              failedAt("http://a/1", 503)});
        EXPECT_EQ(urlsOf(state.takeFailedPages(c.positions)), c.taken);
        EXPECT_EQ(urlsOf(state.failedPages()), c.left);
    }
    // A page taken out and failing again is back, once.
    state.addFailedPage(failedAt("http://a/2", 500));
    state.addFailedPage(failedAt("http://a/2", 500));
    EXPECT_EQ(urlsOf(state.failedPages()), QStringList{"http://a/2"});
}
