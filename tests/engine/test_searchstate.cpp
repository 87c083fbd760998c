#include "mailtrawl/engine/searchstate.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>
#include "support/rowtexts.h"

using trawl::test::bareRow;
using trawl::test::crawlRow;
using trawl::test::shownRows;

using namespace trawl;

namespace {

// A state as a search start leaves it: counters 0 to 5 at "0".
class SearchStateTest : public ::testing::Test
{
protected:
    SearchStateTest()
    {
        state.zeroCounts();
        state.flushNotifications();
    }

    QStringList addressRows() const { return state.addresses().rows(); }
    QString counter(int i) const { return state.counter(i); }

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
                                 rows.insert(row, model.data(model.index(row, 0)).toString());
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
                                 rows[row] = model.data(model.index(row, 0)).toString();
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
            rows << m_model.data(m_model.index(row, 0)).toString();
    }

    const QAbstractItemModel &m_model;
    QAbstractItemModelTester m_tester;
};

// One pass of the event loop, as the window's loop makes between two events.
void nextPass()
{
    QCoreApplication::processEvents();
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
        state.settings().setFilterText(AddressFilter::ExcludeDomains, "spam.example.org");
        for (int i = Counter::AllUrls; i <= Counter::Rejected; ++i)
            state.setCounter(i, QString::fromUtf8(c.text));

        state.scanPageForAddresses("a@b.org a@b.org c@d.org x@spam.example.org e@f.org");
        EXPECT_EQ(state.addresses().rows(), (QStringList{"a@b.org", "c@d.org", "e@f.org"}));
        EXPECT_EQ(state.counterText(Counter::Addresses), "3");
        EXPECT_EQ(state.counterText(Counter::Duplicates), c.plusOne);
        EXPECT_EQ(state.counterText(Counter::Rejected), c.plusOne);

        state.queueRow(crawlRow("http://a.example/x.htm1"));
        EXPECT_EQ(state.counterText(Counter::PendingUrls), "1");
        EXPECT_EQ(state.counterText(Counter::AllUrls), c.plusOne);
        // A counter nothing has set yet shows its text as it was.
        EXPECT_EQ(state.counterText(Counter::VisitedUrls), c.text);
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
    EXPECT_TRUE(state.recordVisit());
    EXPECT_EQ(shownRows(state.visited()), QStringList{"http://a.example/x.htm1"});
    EXPECT_EQ(state.visited().kindAt(0), RowKind::Crawl);
    EXPECT_EQ(shownRows(state.pending()), QStringList{"http://a.example/y.htm"});
    EXPECT_EQ(counter(Counter::VisitedUrls), "1");
    EXPECT_EQ(counter(Counter::PendingUrls), "1");
    EXPECT_EQ(counter(Counter::AllUrls), "2");
    state.recordVisit();
    EXPECT_FALSE(state.recordVisit()); // nothing pending
}

TEST_F(SearchStateTest, DuplicateRulesForUrls)
{
    state.queueRow(crawlRow("http://h.example/p.htm2"));
    state.queueRow(bareRow("http://h.example/bare.htm"));
    state.queueRow(crawlRow("http://h.example/v.htm1"));
    state.queueRow(bareRow("http://h.example/start"));
    state.recordVisit();
    state.recordVisit(); // visited: p.htm2, bare.htm
    state.queueRow(crawlRow("http://h.example/q.htm3"));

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
    // The rows count at once; views hear of them at publish.
    EXPECT_EQ(list.size(), 3);
    EXPECT_TRUE(list.containsUrlPart("http://x/b"));
    EXPECT_EQ(inserted, 0);
    EXPECT_TRUE(list.publish());
    EXPECT_FALSE(list.publish());
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.data(list.index(2)).toString(), "http://x/b2");

    list.removeFirst(); // one of the two equal rows goes; the other still counts
    EXPECT_TRUE(list.contains("http://x/a1"));
    EXPECT_TRUE(list.containsUrlPart("http://x/a"));
    list.removeFirst();
    EXPECT_FALSE(list.contains("http://x/a1"));
    EXPECT_FALSE(list.containsUrlPart("http://x/a"));

    list.append("http://x/c", RowKind::Bare);
    list.reorder({1, 0}); // rows and kinds move together; the indexes hold the same rows
    EXPECT_EQ(list.rows(), (QStringList{"http://x/c", "http://x/b2"}));
    EXPECT_EQ(list.kindAt(0), RowKind::Bare);
    EXPECT_EQ(list.kindAt(1), RowKind::Crawl);
    EXPECT_TRUE(list.contains("http://x/c"));
    EXPECT_TRUE(list.containsUrlPart("http://x/b"));

    list.setRows({"http://y/c3"});
    EXPECT_FALSE(list.contains("http://x/b2"));
    EXPECT_TRUE(list.containsUrlPart("http://y/c"));
    list.clear();
    EXPECT_FALSE(list.contains("http://y/c3"));
    EXPECT_EQ(list.size(), 0);
}

// Enough rows to fill every part of the indexes and make them grow several times, with equal
// rows, an empty row and rows one character apart, appended and removed from the front: the
// indexes answer as a walk over the rows would, for rows present, gone and never there.
TEST(RowList, IndexesAnswerAsAWalkOverTheRows)
{
    RowList list(RowList::Index::WholeAndUrlPart);
    std::mt19937 random(7);
    const auto randomRow = [&random] {
        return QStringLiteral("http://h%1.example/p%2").arg(random() % 50).arg(random() % 400);
    };
    QStringList probes{"", "h", "http://h1.example/p"};
    for (int i = 0; i < 20000; ++i) {
        const QString row = i % 1000 == 0 ? QString() : randomRow();
        list.append(row, RowKind::Crawl);
        if (i % 3 == 0)
            list.removeFirst();
        if (i % 97 == 0)
            probes << row << row + u'x' << row.chopped(qMin(row.size(), 2));
    }
    for (int i = 0; i < 200; ++i)
        probes << randomRow();
    QStringList urlParts;
    for (const QString &row : list.rows())
        urlParts << row.chopped(row.isEmpty() ? 0 : 1);
    for (const QString &probe : probes) {
        EXPECT_EQ(list.contains(probe), list.rows().contains(probe)) << probe.toStdString();
        EXPECT_EQ(list.containsUrlPart(probe), urlParts.contains(probe)) << probe.toStdString();
    }
    while (!list.isEmpty())
        list.removeFirst();
    for (const QString &probe : probes) {
        EXPECT_FALSE(list.contains(probe)) << probe.toStdString();
        EXPECT_FALSE(list.containsUrlPart(probe)) << probe.toStdString();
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
        RowList list(RowList::Index::WholeAndUrlPart);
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
                list.setRows({"s0", "s1"});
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

// A row replaced in place keeps its place and kind, the indexes follow its text, and a view
// hears of it only if it shows the row already.
TEST(RowList, ReplacedRowKeepsItsPlace)
{
    RowList list(RowList::Index::WholeAndUrlPart);
    ViewMirror view(list);
    for (const char *row : {"http://x/a3", "http://x/b3", "http://x/a3", "http://x/c3"})
        list.append(row, RowKind::Crawl);
    list.publish();
    list.removeFirst(); // positions count from the new front
    EXPECT_EQ(list.lastIndexOf("http://x/a"), 1);
    EXPECT_EQ(list.lastIndexOf("http://x/b"), 0);
    EXPECT_EQ(list.lastIndexOf("http://x/d"), -1);

    list.replaceRow(0, "http://x/b2");
    EXPECT_EQ(list.rows(), (QStringList{"http://x/b2", "http://x/a3", "http://x/c3"}));
    EXPECT_EQ(list.kindAt(0), RowKind::Crawl);
    EXPECT_TRUE(list.contains("http://x/b2"));
    EXPECT_FALSE(list.contains("http://x/b3"));
    EXPECT_EQ(list.lastIndexOf("http://x/b"), 0);
    EXPECT_EQ(view.dataChanges, 1);
    EXPECT_EQ(view.rows, (QStringList{"http://x/a3", "http://x/b2", "http://x/a3", "http://x/c3"}));

    // A row views have not seen yet reaches them with its new text.
    list.append("http://x/d3", RowKind::Crawl);
    list.replaceRow(3, "http://x/d1");
    EXPECT_EQ(view.dataChanges, 1);
    list.publish();
    EXPECT_EQ(view.rows, list.rows());

    // The last row of a URL replaced by another URL: the one before it answers.
    list.append("http://x/a1", RowKind::Crawl);
    list.replaceRow(4, "http://x/e1");
    EXPECT_EQ(list.lastIndexOf("http://x/a"), 1);
    EXPECT_EQ(list.lastIndexOf("http://x/e"), 4);
    list.replaceRow(1, "http://x/f1");
    EXPECT_EQ(list.lastIndexOf("http://x/a"), -1);
    EXPECT_FALSE(list.containsUrlPart("http://x/a"));

    list.reorder({4, 3, 2, 1, 0});
    EXPECT_EQ(list.lastIndexOf("http://x/e"), 0);
    EXPECT_EQ(list.lastIndexOf("http://x/b"), 4);
    list.replaceRow(9, "http://x/g1"); // past the end: nothing
    EXPECT_EQ(list.size(), 5);
}

// A link found again at a smaller depth: a pending crawl row takes the smaller digit in its
// place; a page fetched where its links were not followed (depth 4 of 5) is queued again once
// per improvement when its links are followed now, and keeps one visited row.
TEST(SearchStateRows, LinkFoundAgainAtASmallerDepth)
{
    struct Row
    {
        const char *text; // after http://h.example/
        RowKind kind;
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
         {{"x.htm3", RowKind::Crawl}, {"t.htm3", RowKind::Crawl}, {"y.htm3", RowKind::Crawl}},
         {2},
         {"x.htm3", "t.htm2", "y.htm3"},
         {"x.htm3", "t.htm2", "y.htm3"}},
        {"pending row at a smaller depth stays",
         true,
         {},
         {{"t.htm2", RowKind::Crawl}},
         {3, 2},
         {"t.htm2"},
         {"t.htm2"}},
        {"pending row read from a file stays",
         true,
         {},
         {{"t.htm3", RowKind::Unknown}},
         {1},
         {"t.htm3"},
         {"t.htm3"}},
        {"lowered in a keyword search too",
         false,
         {},
         {{"t.htm5", RowKind::Crawl}},
         {2},
         {"t.htm2"},
         {"t.htm2"}},
        {"fetched where links were not followed",
         true,
         {{"x.htm1", RowKind::Crawl}, {"t.htm4", RowKind::Crawl}, {"y.htm4", RowKind::Crawl}},
         {{"z.htm3", RowKind::Crawl}},
         {2},
         {"z.htm3", "t.htm2"},
         {"x.htm1", "t.htm2", "y.htm4", "z.htm3"}},
        {"queued again once, then lowered",
         true,
         {{"t.htm4", RowKind::Crawl}},
         {},
         {3, 3, 2, 4, 1},
         {"t.htm1"},
         {"t.htm1"}},
        {"fetched where links were followed",
         true,
         {{"t.htm3", RowKind::Crawl}},
         {},
         {2, 1},
         {},
         {"t.htm3"}},
        {"found at the same depth", true, {{"t.htm4", RowKind::Crawl}}, {}, {4}, {}, {"t.htm4"}},
        {"keyword search follows no links",
         false,
         {{"t.htm5", RowKind::Crawl}},
         {},
         {2},
         {},
         {"t.htm5"}},
        {"visited row read from a file",
         true,
         {{"t.htm4", RowKind::Unknown}},
         {},
         {2},
         {},
         {"t.htm4"}},
        {"visited bare",
         true,
         {{"t.htm", RowKind::Bare}, {"t.htm4", RowKind::Crawl}},
         {},
         {2},
         {},
         {"t.htm", "t.htm4"}},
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
        state.settings().setDepthCaption("5");
        for (const Row &row : c.visited) {
            state.queueRow(origin + row.text, row.kind);
            state.recordVisit();
        }
        for (const Row &row : c.pending)
            state.queueRow(origin + row.text, row.kind);
        for (const int depth : c.foundAt)
            ASSERT_TRUE(state.queueLinks("<a href=\"t.htm\">t</a>", QUrl(origin + "p.htm"), depth));
        EXPECT_EQ(shownRows(state.pending()), withOrigin(c.pendingAfter));
        EXPECT_EQ(state.counterText(Counter::PendingUrls), QString::number(c.pendingAfter.size()));

        while (state.recordVisit()) {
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
            ASSERT_TRUE(state.recordVisit());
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
    const QList<QList<QVariant>> expected{{Counter::Addresses, "1000"},
                                          {Counter::Duplicates, "1000"},
                                          {Counter::Rejected, "1000"}};
    EXPECT_EQ(QList<QList<QVariant>>(counters), expected);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(addresses.insertions, 1);
    EXPECT_EQ(addresses.rows.size(), 1000);

    // The next pass carries the next page; a counter set back to what was announced is quiet.
    counters.clear();
    state.scanPageForAddresses("late@x.example.org");
    state.setCounter(Counter::Rejected, "999");
    state.setCounter(Counter::Rejected, "1000");
    nextPass();
    EXPECT_EQ(QList<QList<QVariant>>(counters),
              (QList<QList<QVariant>>{{Counter::Addresses, "1001"}}));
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
