#include "mailtrawl/engine/rowlist.h"
#include "support/rowtexts.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace trawl;

namespace {

QString shown(const UrlRow &row)
{
    return test::shownRow(row.url, row.depth);
}

std::string str(const QString &text)
{
    // Long texts are cut: a failure names the row, not a megabyte of it.
    return (text.size() > 80 ? text.left(80) + QStringLiteral("...") : text).toStdString();
}

std::string str(const UrlRow &row)
{
    return "{" + str(row.url) + " depth " + (row.depth ? std::to_string(*row.depth) : "-") +
           " origin " + str(row.origin) + " end " + std::to_string(int(row.end)) + "}";
}

// What a view holds of a list: the rows it read at a reset and as it was told of changes
// since, under Qt's model checker.
class ViewMirror
{
public:
    explicit ViewMirror(QAbstractItemModel &model)
        : m_model(model), m_tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
        readAll();
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 rows.insert(row, read(row));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int first, int last) {
                             rows.remove(first, last - first + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { readAll(); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &first, const QModelIndex &last) {
                             for (int row = first.row(); row <= last.row(); ++row)
                                 rows[row] = read(row);
                         });
    }

    QStringList rows;

private:
    QString read(int row) const { return test::shownRow(m_model, row); }
    void readAll()
    {
        rows.clear();
        for (int row = 0; row < m_model.rowCount(); ++row)
            rows << read(row);
    }

    const QAbstractItemModel &m_model;
    QAbstractItemModelTester m_tester;
};

// The list as a plain vector of rows and walks over it, and what views must have been told:
// the rows removed from the front since the last publish, then the rows published.
class Reference
{
public:
    std::vector<UrlRow> rows;
    qint64 appended = 0;
    int waits = 0; // rowsWaiting signals

    qsizetype size() const { return qsizetype(rows.size()); }

    void append(const UrlRow &row)
    {
        if (!waiting())
            ++waits;
        rows.push_back(row);
        ++appended;
    }
    void removeFirst()
    {
        if (rows.empty())
            return;
        if (m_published > 0) {
            if (!waiting())
                ++waits;
            m_removed << shown(rows.front());
            --m_published;
        }
        rows.erase(rows.begin());
    }
    void publish()
    {
        m_removed.clear();
        m_published = size();
    }
    void reset(std::vector<UrlRow> to)
    {
        rows = std::move(to);
        publish();
    }

    QStringList told() const
    {
        QStringList view = m_removed;
        for (qsizetype i = 0; i < m_published; ++i)
            view << shown(rows[size_t(i)]);
        return view;
    }
    qsizetype lastIndexOf(const QString &text) const
    {
        for (qsizetype i = size() - 1; i >= 0; --i) {
            if (rows[size_t(i)].url == text)
                return i;
        }
        return -1;
    }

private:
    bool waiting() const { return !m_removed.isEmpty() || m_published < size(); }

    QStringList m_removed;
    qsizetype m_published = 0;
};

// The first difference between the list and the reference, or nothing.
std::string difference(const RowList &list, const Reference &ref, const QStringList &probes,
                       const QStringList &view)
{
    if (list.size() != ref.size())
        return "size " + std::to_string(list.size()) + ", expected " + std::to_string(ref.size());
    for (qsizetype i = 0; i < ref.size(); ++i) {
        const UrlRow &want = ref.rows[size_t(i)];
        if (list.rowAt(i) != want)
            return "row " + std::to_string(i) + " " + str(list.rowAt(i)) + ", expected " +
                   str(want);
    }
    for (const QString &probe : probes) {
        const qsizetype last = ref.lastIndexOf(probe);
        const QByteArray utf8 = probe.toUtf8();
        if (list.contains(probe) != (last >= 0) || list.containsUtf8(utf8) != (last >= 0))
            return "contains " + str(probe) + " should be " + (last >= 0 ? "true" : "false");
        if (list.lastIndexOf(probe) != last || list.lastIndexOfUtf8(utf8) != last)
            return "lastIndexOf " + str(probe) + " " + std::to_string(list.lastIndexOf(probe)) +
                   ", expected " + std::to_string(last);
    }
    const QStringList told = ref.told();
    QStringList answered;
    for (int row = 0; row < list.rowCount(); ++row)
        answered << test::shownRow(list, row);
    if (answered != told)
        return "rowCount/data answer " + str(answered.join(u'|')) + ", views were told " +
               str(told.join(u'|'));
    if (view != told)
        return "a view holds " + str(view.join(u'|')) + ", expected " + str(told.join(u'|'));
    if (list.appendedCount() != ref.appended)
        return "appendedCount " + std::to_string(list.appendedCount()) + ", expected " +
               std::to_string(ref.appended);
    return {};
}

// The rows of a snapshot as it should read them: UTF-8 and depth.
using SnapshotRows = std::vector<std::pair<QByteArray, std::optional<int>>>;

SnapshotRows snapshotRowsOf(const std::vector<UrlRow> &rows)
{
    SnapshotRows expected;
    for (const UrlRow &row : rows)
        expected.emplace_back(row.url.toUtf8(), row.depth);
    return expected;
}

std::string snapshotDifference(const RowSnapshot &snapshot, const SnapshotRows &expected)
{
    if (snapshot.size() != qsizetype(expected.size()))
        return "snapshot size " + std::to_string(snapshot.size()) + ", expected " +
               std::to_string(expected.size());
    for (qsizetype i = 0; i < snapshot.size(); ++i) {
        const auto &[utf8, depth] = expected[size_t(i)];
        if (snapshot.utf8At(i) != QByteArrayView(utf8))
            return "snapshot row " + std::to_string(i) + " reads " +
                   str(QString::fromUtf8(snapshot.utf8At(i))) + ", expected " +
                   str(QString::fromUtf8(utf8));
        if (snapshot.depthAt(i) != depth)
            return "snapshot row " + std::to_string(i) + " has another depth";
    }
    return {};
}

// Rows of a random walk: texts from a small pool so that many are equal, some non-ASCII, some
// empty, some ending in a digit; now and then a text of its own, some of kilobytes; origins
// from a small pool and of their own.
class RowMaker
{
public:
    explicit RowMaker(unsigned seed) : m_random(seed) {}

    size_t pick(size_t n) { return n == 0 ? 0 : size_t(m_random() % n); }
    bool chance(int percent) { return int(m_random() % 100) < percent; }

    QString text()
    {
        if (chance(5)) {
            const QString text = QStringLiteral("http://long.example/%1/").arg(m_unique++) +
                                 QString(qsizetype(500 + pick(4000)), chance(50) ? u'é' : u'x');
            return remember(m_long, text, 3);
        }
        if (chance(10))
            return remember(m_recent, QStringLiteral("http://u.example/ü%1").arg(m_unique++), 10);
        return pool().at(qsizetype(pick(size_t(pool().size()))));
    }
    // Hundreds of kilobytes: a few of these fill a block.
    QString bigText()
    {
        return QStringLiteral("http://big.example/%1/").arg(m_unique++) +
               QString(qsizetype(200'000 + pick(700'000)), chance(50) ? u'ы' : u'y');
    }
    std::optional<int> depth() { return chance(25) ? std::nullopt : std::optional(int(pick(10))); }
    QString origin()
    {
        static const QStringList origins{
            {}, "http://a.example/", "http://ö.example/seite", "file list"};
        if (chance(20))
            return QStringLiteral("http://o.example/%1").arg(m_unique++);
        return origins.at(qsizetype(pick(size_t(origins.size()))));
    }
    VisitEnd end() { return VisitEnd(pick(4)); }
    UrlRow row() { return {text(), depth(), origin(), end()}; }

    // Texts to look up: the pool, texts near it that no row holds, and the latest texts of
    // their own, present or gone.
    QStringList probes() const
    {
        QStringList probes = pool();
        probes << "http://never.example/"
               << "http://a.example/x2"
               << "http://a.example"
               << "\xc3\xa9";
        for (const QString &text : m_recent)
            probes << text;
        for (const QString &text : m_long)
            probes << text << text.chopped(1);
        return probes;
    }

private:
    // The latest texts of their own, to be looked up while present and after they are gone.
    static QString remember(std::deque<QString> &texts, const QString &text, size_t kept)
    {
        texts.push_back(text);
        if (texts.size() > kept)
            texts.pop_front();
        return text;
    }
    static const QStringList &pool()
    {
        static const QStringList texts{
            "",
            "http://a.example/",
            "http://a.example/x",
            "http://a.example/x1",
            "http://a.example/X",
            "mailto:jörg@bücher.example",
            "http://例え.jp/パス",
            "http://b.example/😀",
            "http://b.example/😀/",
            "a",
            "A",
            "http://c.example/?q=1&r=2",
        };
        return texts;
    }

    std::mt19937 m_random;
    int m_unique = 0;
    std::deque<QString> m_recent;
    std::deque<QString> m_long;
};

} // namespace

// A seeded random walk over every change a list has, each step checked against a plain vector
// of rows: the rows, the lookups of texts present, gone and never there, what views were told,
// and snapshots taken along the way, which must read their rows as they were.
TEST(RowList, RandomWalkAnswersAsAPlainList)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RowMaker make(seed);
        RowList list;
        ViewMirror view(list);
        int waits = 0;
        QObject::connect(&list, &RowList::rowsWaiting, [&waits] { ++waits; });
        Reference ref;
        QList<UrlRow> lastTaken;
        std::deque<std::pair<std::unique_ptr<RowSnapshot>, SnapshotRows>> snapshots;

        for (int step = 0; step < 2500; ++step) {
            const size_t dice = make.pick(100);
            std::string did;
            if (dice < 32 && ref.size() < 300) {
                const UrlRow row = make.row();
                did = "append " + str(row);
                list.append(row);
                ref.append(row);
            } else if (dice < 50) {
                did = "removeFirst";
                list.removeFirst();
                ref.removeFirst();
            } else if (dice < 58) {
                did = "publish";
                list.publish();
                ref.publish();
            } else if (dice < 63) {
                // Positions ascending from a random first one, each later one taken or not.
                QList<qsizetype> positions;
                if (ref.size() > 0) {
                    for (qsizetype i = qsizetype(make.pick(size_t(ref.size()))); i < ref.size();
                         ++i) {
                        if (positions.isEmpty() || make.chance(40))
                            positions << i;
                    }
                }
                did = "takeRows from " + (positions.isEmpty() ? std::string("nothing")
                                                              : std::to_string(positions.first()));
                const QList<UrlRow> taken = list.takeRows(positions);
                QList<UrlRow> expected;
                std::vector<UrlRow> kept;
                for (qsizetype i = 0; i < ref.size(); ++i) {
                    if (positions.contains(i))
                        expected << ref.rows[size_t(i)];
                    else
                        kept.push_back(ref.rows[size_t(i)]);
                }
                ASSERT_EQ(taken, expected) << "step " << step;
                if (!positions.isEmpty())
                    ref.reset(std::move(kept));
                lastTaken = taken;
            } else if (dice < 68) {
                // The rows taken last, as a stop puts them back, or new ones.
                QList<UrlRow> rows = lastTaken;
                if (make.chance(50)) {
                    rows.clear();
                    for (size_t n = make.pick(4); n > 0; --n)
                        rows << make.row();
                }
                lastTaken.clear();
                did = "prependRows " + std::to_string(rows.size());
                list.prependRows(rows);
                if (!rows.isEmpty()) {
                    std::vector<UrlRow> to(rows.begin(), rows.end());
                    to.insert(to.end(), ref.rows.begin(), ref.rows.end());
                    ref.reset(std::move(to));
                }
            } else if (dice < 77) {
                // Now and then a position past either end, which changes nothing.
                const auto i = qsizetype(make.pick(size_t(ref.size() + 2))) - 1;
                UrlRow row = make.row();
                if (i >= 0 && i < ref.size() && make.chance(50)) {
                    // The same URL, another depth, origin or end; or the row as it is.
                    const UrlRow &old = ref.rows[size_t(i)];
                    row.url = old.url;
                    if (make.chance(30))
                        row = old;
                }
                did = "replaceRow " + std::to_string(i) + " " + str(row);
                list.replaceRow(i, row);
                if (i >= 0 && i < ref.size())
                    ref.rows[size_t(i)] = row;
            } else if (dice < 84) {
                const auto i = qsizetype(make.pick(size_t(ref.size() + 2))) - 1;
                const std::optional<int> depth = make.depth();
                did = "setDepth " + std::to_string(i);
                list.setDepth(i, depth);
                if (i >= 0 && i < ref.size())
                    ref.rows[size_t(i)].depth = depth;
            } else if (dice < 87) {
                if (ref.size() > 0) {
                    const auto i = qsizetype(make.pick(size_t(ref.size())));
                    const VisitEnd end = make.end();
                    did = "setEnd " + std::to_string(i);
                    list.setEnd(i, end);
                    ref.rows[size_t(i)].end = end;
                }
            } else if (dice < 91) {
                QList<qsizetype> order(ref.size());
                std::iota(order.begin(), order.end(), 0);
                for (qsizetype i = order.size() - 1; i > 0; --i)
                    std::swap(order[i], order[qsizetype(make.pick(size_t(i + 1)))]);
                did = "reorder";
                list.reorder(order);
                std::vector<UrlRow> to;
                for (const qsizetype from : order)
                    to.push_back(ref.rows[size_t(from)]);
                ref.reset(std::move(to));
            } else if (dice < 94) {
                did = "snapshot";
                auto snapshot = std::make_unique<RowSnapshot>();
                snapshot->appendAll(list.store());
                snapshots.emplace_back(std::move(snapshot), snapshotRowsOf(ref.rows));
                if (snapshots.size() > 3)
                    snapshots.pop_front();
            } else if (dice < 95) {
                did = "clear";
                list.clear();
                ref.reset({});
            } else if (dice < 97) {
                // A row that fills most of a block passes through at the end, so that the
                // rows appended after it start further blocks.
                const QString big = make.bigText();
                did = "a big row appended and taken out";
                list.append(big, 1);
                ref.append({big, 1, {}});
                ASSERT_EQ(list.at(list.size() - 1), big);
                ASSERT_EQ(list.takeRows({list.size() - 1}), (QList<UrlRow>{{big, 1, {}}}));
                ref.reset(std::vector<UrlRow>(ref.rows.begin(), ref.rows.end() - 1));
                ASSERT_FALSE(list.contains(big));
            } else if (dice < 99) {
                std::vector<UrlRow> rows;
                for (size_t n = make.pick(20); n > 0; --n)
                    rows.push_back(make.row());
                switch (make.pick(3)) {
                case 0:
                    did = "setRows of rows";
                    list.setRows(QList<UrlRow>(rows.begin(), rows.end()));
                    break;
                case 1: {
                    did = "setRows of texts";
                    QStringList texts;
                    for (UrlRow &row : rows) {
                        texts << row.url;
                        row = {row.url, std::nullopt, {}, VisitEnd::Unknown};
                    }
                    list.setRows(texts);
                    break;
                }
                default: {
                    did = "setRows of a store";
                    RowStore store;
                    for (const UrlRow &row : rows)
                        store.append(row.url, row.depth, row.origin, row.end);
                    list.setRows(std::move(store));
                }
                }
                ref.reset(std::move(rows));
            } else {
                // Enough rows that no block holds them all.
                did = "many appends";
                for (int n = 0; n < 50; ++n) {
                    const UrlRow row = make.row();
                    list.append(row);
                    ref.append(row);
                }
            }

            const std::string wrong = difference(list, ref, make.probes(), view.rows);
            ASSERT_EQ(wrong, "") << "step " << step << " after " << did;
            ASSERT_EQ(waits, ref.waits) << "step " << step << " after " << did;
            for (const auto &[snapshot, rows] : snapshots)
                ASSERT_EQ(snapshotDifference(*snapshot, rows), "") << "step " << step;
        }
    }
}

// Rows of one text: the last one answers, and removing one keeps the others found.
TEST(RowList, RowsOfOneText)
{
    const QString dup = QStringLiteral("http://d.example/ä");
    const struct
    {
        const char *name;
        QStringList rows;
        std::function<void(RowList &)> change;
        qsizetype last; // of dup afterwards
    } cases[] = {
        {"last of two", {"a", dup, "b", dup}, [](RowList &) {}, 3},
        {"later one taken out", {"a", dup, "b", dup}, [](RowList &l) { l.takeRows({3}); }, 1},
        {"earlier one taken out", {"a", dup, "b", dup}, [](RowList &l) { l.takeRows({1}); }, 2},
        {"earlier one removed from the front",
         {dup, "b", dup},
         [](RowList &l) { l.removeFirst(); },
         1},
        {"both removed from the front",
         {dup, dup, "b"},
         [](RowList &l) {
             l.removeFirst();
             l.removeFirst();
         },
         -1},
        {"middle of three taken out", {dup, dup, "b", dup}, [](RowList &l) { l.takeRows({1}); }, 2},
        {"last of three replaced",
         {dup, dup, "b", dup},
         [](RowList &l) {
             l.replaceRow(3, {"c", 1, {}});
         },
         1},
        {"last of two replaced, then the other",
         {dup, "b", dup},
         [](RowList &l) {
             l.replaceRow(2, {"c", 1, {}});
             l.replaceRow(0, {"c", 1, {}});
         },
         -1},
        {"replaced by itself at another depth",
         {dup, "b", dup},
         [&dup](RowList &l) {
             l.replaceRow(2, {dup, 4, {}});
             l.takeRows({0});
         },
         1},
        {"another row replaced by it",
         {dup, "b"},
         [&dup](RowList &l) {
             l.replaceRow(1, {dup, 0, {}});
         },
         1},
        {"one put at the front",
         {"b"},
         [&dup](RowList &l) {
             l.prependRows({{dup, 1, {}}});
         },
         0},
        {"two put at the front, the later one found",
         {"b", "c"},
         [&dup](RowList &l) {
             l.prependRows({{dup, 1, {}}, {"x", 1, {}}, {dup, 2, {}}});
         },
         2},
        {"put at the front before a later one",
         {"b", dup},
         [&dup](RowList &l) {
             l.prependRows({{dup, 1, {}}});
             l.takeRows({2});
         },
         0},
        {"reordered",
         {dup, "b", dup, "c"},
         [](RowList &l) {
             l.reorder({2, 3, 0, 1});
         },
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RowList list;
        list.setRows(c.rows);
        c.change(list);
        EXPECT_EQ(list.lastIndexOf(dup), c.last);
        EXPECT_EQ(list.contains(dup), c.last >= 0);
        EXPECT_EQ(list.lastIndexOf(dup), list.rows().lastIndexOf(dup));
        // The other texts still answer as the rows stand.
        for (const char *text : {"a", "b", "c", "x"})
            EXPECT_EQ(list.lastIndexOf(text), list.rows().lastIndexOf(text)) << text;
    }
}

// An empty text is a row like any other: counted, found and removed, first in a fresh list
// and between other rows, with a depth and without.
TEST(RowList, EmptyTextRows)
{
    RowList list;
    list.append(QString(), 3);
    EXPECT_TRUE(list.contains(QString()));
    EXPECT_TRUE(list.containsUtf8(QByteArrayView("")));
    EXPECT_EQ(list.lastIndexOf(QString()), 0);
    list.append("http://e.example/");
    list.append(QString());
    EXPECT_EQ(list.lastIndexOf(QString()), 2);
    EXPECT_EQ(list.rowAt(0), (UrlRow{QString(), 3, {}, VisitEnd::Unknown}));
    EXPECT_EQ(list.utf8At(2).size(), 0);
    list.publish();
    EXPECT_EQ(list.data(list.index(0)).toString(), "");
    EXPECT_EQ(list.data(list.index(0), RowList::DepthRole), QVariant(3));
    EXPECT_EQ(list.data(list.index(2)).toString(), "");

    RowSnapshot snapshot;
    snapshot.appendAll(list.store());
    list.takeRows({2});
    EXPECT_EQ(list.lastIndexOf(QString()), 0);
    list.removeFirst();
    EXPECT_FALSE(list.contains(QString()));
    EXPECT_EQ(list.lastIndexOf(QString()), -1);
    list.replaceRow(0, {QString(), std::nullopt, {}});
    EXPECT_EQ(list.lastIndexOf(QString()), 0);
    EXPECT_FALSE(list.contains("http://e.example/"));
    list.removeFirst();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(list.contains(QString()));

    ASSERT_EQ(snapshot.size(), 3);
    EXPECT_EQ(snapshot.utf8At(0).size(), 0);
    EXPECT_EQ(snapshot.depthAt(0), 3);
    EXPECT_EQ(snapshot.utf8At(1), QByteArrayView("http://e.example/"));
    EXPECT_EQ(snapshot.utf8At(2).size(), 0);
}

// A text longer than a block gets a block of its own, between rows in ordinary blocks.
// A text that starts with U+FEFF reads back with it: it is a character of the row, not a byte
// order mark to drop.
TEST(RowList, ALeadingZeroWidthNoBreakSpaceStays)
{
    RowList list;
    const QString text = QChar(0xFEFF) + QStringLiteral("http://a.example/");
    list.append(text, 2, text);
    EXPECT_EQ(list.at(0), text);
    EXPECT_EQ(list.rowAt(0), (UrlRow{text, 2, text, VisitEnd::Unknown}));
    EXPECT_TRUE(list.contains(text));
    EXPECT_FALSE(list.contains(QStringLiteral("http://a.example/")));
    EXPECT_EQ(list.rows(), QStringList{text});
}

TEST(RowList, TextLongerThanABlock)
{
    const QString huge = QStringLiteral("http://h.example/") + QString(700'000, u'ß'); // 1.4 MB
    RowList list;
    list.append("http://before.example/", 1);
    list.append(huge, 2, "http://o.example/");
    list.append("http://after.example/", 3);
    list.append(huge.chopped(1));
    EXPECT_EQ(list.at(1), huge);
    EXPECT_EQ(list.utf8At(1).size(), huge.toUtf8().size());
    EXPECT_EQ(list.at(2), "http://after.example/");
    EXPECT_EQ(list.at(3), huge.chopped(1));
    EXPECT_EQ(list.lastIndexOf(huge), 1);
    EXPECT_EQ(list.lastIndexOf(huge.chopped(1)), 3);
    EXPECT_FALSE(list.contains(huge + u'x'));

    RowSnapshot snapshot;
    snapshot.appendAll(list.store());
    list.removeFirst();
    list.removeFirst();
    EXPECT_FALSE(list.contains(huge));
    EXPECT_EQ(list.rows(), (QStringList{"http://after.example/", huge.chopped(1)}));
    list.clear();
    EXPECT_EQ(snapshot.utf8At(1), QByteArrayView(huge.toUtf8()));
    EXPECT_EQ(snapshot.utf8At(3), QByteArrayView(huge.chopped(1).toUtf8()));
}

// Megabytes of rows of many sizes leave from the front one by one: every row still reads as
// written across the block boundaries, and the rows gone are found no more.
TEST(RowList, RowsAcrossBlocksLeaveFromTheFront)
{
    std::mt19937 random(11);
    QStringList texts;
    qsizetype bytes = 0;
    while (bytes < 3'500'000) {
        // Some rows fill most of a block, so the next one does not fit in its rest.
        const qsizetype length = random() % 20 == 0 ? 900'000 : qsizetype(random() % 40'000);
        texts << QStringLiteral("http://m.example/%1/").arg(texts.size()) +
                     QString(length, QChar(char16_t(u'a' + texts.size() % 26)));
        bytes += texts.back().size();
    }
    RowList list;
    for (qsizetype i = 0; i < texts.size(); ++i)
        list.append(texts.at(i), int(i % 10));
    ASSERT_EQ(list.size(), texts.size());
    for (qsizetype gone = 0; gone < texts.size(); ++gone) {
        SCOPED_TRACE(gone);
        ASSERT_EQ(list.utf8At(0), QByteArrayView(texts.at(gone).toUtf8()));
        ASSERT_EQ(list.at(list.size() - 1), texts.back());
        ASSERT_EQ(list.lastIndexOf(texts.at(gone)), 0);
        list.removeFirst();
        ASSERT_FALSE(list.contains(texts.at(gone)));
        if (gone % 16 == 0) {
            for (qsizetype i = 0; i < list.size(); ++i)
                ASSERT_EQ(list.at(i), texts.at(gone + 1 + i));
        }
    }
    EXPECT_TRUE(list.isEmpty());
    list.append("http://m.example/again");
    EXPECT_EQ(list.at(0), "http://m.example/again");
}

namespace {

// The blocks a TextBlocks still holds memory for.
int blocksHeld(const TextBlocks &texts)
{
    const TextBlocks::Shared shared = texts.share();
    return int(std::count_if(shared.blocks.begin(), shared.blocks.end(),
                             [](const auto &block) { return block != nullptr; }));
}

} // namespace

// A block is given back once no row holds text in it, the last block excepted, and a reader
// that shared the blocks still reads texts whose blocks were given back.
TEST(TextBlocks, BlocksAreGivenBackWhenNoRowHoldsThem)
{
    const QByteArray third(340'000, 'q'); // three to a block
    TextBlocks texts;
    std::vector<TextBlocks::Span> spans;
    for (int i = 0; i < 10; ++i)
        spans.push_back(texts.add(QByteArray::number(i) + third));
    EXPECT_EQ(blocksHeld(texts), 4);
    const TextBlocks::Shared reader = texts.share();

    const struct
    {
        int released; // texts released from the front so far
        int held;
    } steps[] = {{1, 4}, {2, 4}, {3, 3}, {6, 2}, {8, 2}, {9, 1}, {10, 1}};
    int released = 0;
    for (const auto &step : steps) {
        while (released < step.released)
            texts.release(spans[size_t(released++)]);
        EXPECT_EQ(blocksHeld(texts), step.held) << step.released << " released";
        for (int i = released; i < 10; ++i)
            EXPECT_EQ(texts.view(spans[size_t(i)]), QByteArrayView(QByteArray::number(i) + third));
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(reader.view(spans[size_t(i)]), QByteArrayView(QByteArray::number(i) + third));

    // The last block, kept while empty, is reused by the next text.
    const TextBlocks::Span next = texts.add("next");
    EXPECT_EQ(blocksHeld(texts), 1);
    EXPECT_EQ(texts.view(next), QByteArrayView("next"));
}

// The last block lost its rows and was kept only for being the last; a text that does not fit
// in its rest starts another block, and the empty one must go then, not stay until a clear.
TEST(TextBlocks, EmptiedLastBlockGoesWhenAnotherStarts)
{
    const QByteArray large(700'000, 'l');
    TextBlocks texts;
    const TextBlocks::Span first = texts.add(large);  // block 0
    const TextBlocks::Span second = texts.add(large); // block 1
    texts.release(second);                            // block 1 empty but last
    EXPECT_EQ(blocksHeld(texts), 2);
    const TextBlocks::Span third = texts.add(large); // block 2
    EXPECT_EQ(blocksHeld(texts), 2);
    texts.release(first);
    EXPECT_EQ(blocksHeld(texts), 1);
    EXPECT_EQ(texts.view(third), QByteArrayView(large));

    // The same when the emptied block is the only one besides the new.
    TextBlocks alone;
    alone.release(alone.add(large));
    const TextBlocks::Span kept = alone.add(large);
    EXPECT_EQ(blocksHeld(alone), 1);
    EXPECT_EQ(alone.view(kept), QByteArrayView(large));
}

// A snapshot reads its rows as they were whatever happens to the list afterwards: the blocks
// it reads stay alive (under ASan a block freed beneath it shows at once).
TEST(RowSnapshot, ReadsTheRowsAsTheyWereAfterTheListChanges)
{
    const QString big = QStringLiteral("http://big.example/") + QString(600'000, u'ы');
    const std::vector<UrlRow> rows{{"http://s.example/a", 1, "o"},
                                   {big, 2, {}},
                                   {"http://s.example/ä", std::nullopt, {}},
                                   {big + u'2', 3, "p"}, // beyond the first block
                                   {QString(), 0, {}}};
    const struct
    {
        const char *name;
        std::function<void(RowList &)> change;
    } cases[] = {
        {"cleared",
         [](RowList &l) {
             l.clear();
         }},
        {"every row removed from the front",
         [](RowList &l) {
             while (!l.isEmpty())
                 l.removeFirst();
         }},
        {"rows removed from both ends",
         [](RowList &l) {
             l.removeFirst();
             l.removeFirst();
             l.takeRows({1, 2});
         }},
        {"rows appended past a block",
         [](RowList &l) {
             for (int i = 0; i < 5; ++i)
                 l.append(QString(300'000, u'n'), 9);
             while (l.size() > 1)
                 l.removeFirst();
         }},
        {"rows replaced and depths changed",
         [](RowList &l) {
             for (qsizetype i = 0; i < l.size(); ++i) {
                 l.replaceRow(i, {QStringLiteral("http://r.example/%1").arg(i), 7, "q"});
                 l.setDepth(i, std::nullopt);
             }
             l.removeFirst();
         }},
        {"reordered",
         [](RowList &l) {
             l.reorder({4, 3, 2, 1, 0});
         }},
        {"rows put at the front, then all removed",
         [&big](RowList &l) {
             l.prependRows({{big + u'3', 1, {}}});
             while (!l.isEmpty())
                 l.removeFirst();
         }},
        {"rows set",
         [](RowList &l) {
             l.setRows(QStringList{"http://t.example/"});
         }},
        {"list gone",
         [](RowList &) {
         }}, // the list is destroyed below in every case
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto list = std::make_unique<RowList>();
        list->setRows(QList<UrlRow>(rows.begin(), rows.end()));
        RowSnapshot snapshot;
        snapshot.appendAll(list->store());
        c.change(*list);
        EXPECT_EQ(snapshotDifference(snapshot, snapshotRowsOf(rows)), "");
        list.reset();
        EXPECT_EQ(snapshotDifference(snapshot, snapshotRowsOf(rows)), "");
    }
}

// One snapshot of rows of two lists and of rows with their own texts, in any order, and
// copies of it: each row reads as it was after both lists are emptied.
TEST(RowSnapshot, RowsOfTwoListsAndOwnTexts)
{
    RowList first;
    RowList second;
    first.setRows(QList<UrlRow>{{"http://1.example/a", 1, {}}, {"http://1.example/b", 2, {}}});
    second.setRows(
        QList<UrlRow>{{"http://2.example/ä", std::nullopt, {}}, {QString(1'200'000, u'z'), 5, {}}});

    auto snapshot = std::make_unique<RowSnapshot>();
    snapshot->append(first.store(), 1);
    snapshot->append(QStringLiteral("http://own.example/ü"), 4);
    snapshot->appendAll(second.store());
    snapshot->append(first.store(), 0);
    snapshot->append(QString(), std::nullopt);
    const SnapshotRows expected{{"http://1.example/b", 2},
                                {"http://own.example/\xc3\xbc", 4},
                                {"http://2.example/\xc3\xa4", std::nullopt},
                                {QByteArray(1'200'000, 'z'), 5},
                                {"http://1.example/a", 1},
                                {"", std::nullopt}};
    first.clear();
    second.removeFirst();
    second.removeFirst();
    second.append("http://2.example/later");
    EXPECT_EQ(snapshotDifference(*snapshot, expected), "");

    const RowSnapshot copy = *snapshot;
    RowSnapshot moved = std::move(*snapshot);
    snapshot.reset();
    EXPECT_EQ(snapshotDifference(copy, expected), "");
    EXPECT_EQ(snapshotDifference(moved, expected), "");
}

// A snapshot takes rows of a list, the list changes, and the snapshot takes more of its rows:
// the later rows' blocks must be held as well as the earlier ones'.
TEST(RowSnapshot, RowsTakenAfterTheListChanged)
{
    const struct
    {
        const char *name;
        std::function<void(RowList &)> change; // before the second row is taken
    } cases[] = {
        {"rows set anew",
         [](RowList &l) {
             l.setRows(QStringList{"http://new.example/"});
         }},
        {"rows appended in a new block",
         [](RowList &l) {
             l.append(QString(1'100'000, u'w'));
             l.append("http://new.example/");
             l.removeFirst();
             l.removeFirst();
         }},
        {"cleared and appended",
         [](RowList &l) {
             l.clear();
             l.append("http://new.example/");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RowList list;
        list.append("http://old.example/", 1);
        RowSnapshot snapshot;
        snapshot.append(list.store(), 0);
        c.change(list);
        const QByteArray later = list.utf8At(list.size() - 1).toByteArray();
        snapshot.append(list.store(), list.size() - 1);
        list.clear();
        // Something else takes the freed memory, as a running program would.
        std::vector<QByteArray> others;
        for (int i = 0; i < 4; ++i)
            others.emplace_back(1 << 20, '#');
        EXPECT_EQ(snapshotDifference(snapshot, {{"http://old.example/", 1}, {later, std::nullopt}}),
                  "");
    }
}

// Origins are held once per text and their ids used again once no row names them: every row
// keeps reading its own origin.
TEST(RowStore, OriginsKeptOnceAndTheirIdsReused)
{
    const auto origins = [](const RowStore &rows) {
        QStringList texts;
        for (qsizetype i = 0; i < rows.size(); ++i)
            texts << rows.originAt(i);
        return texts;
    };
    RowStore rows;
    rows.append(QStringLiteral("http://x/1"), 1, QStringLiteral("http://o/a"));
    rows.append(QStringLiteral("http://x/2"), 1, QStringLiteral("http://o/b"));
    rows.append(QStringLiteral("http://x/3"), 1, QStringLiteral("http://o/a"));
    rows.append(QStringLiteral("http://x/4"), 1, QString());
    rows.removeFirst(); // "a" still held by row 3
    EXPECT_EQ(origins(rows), (QStringList{"http://o/b", "http://o/a", ""}));
    rows.removeFirst(); // "b" released; its id goes to the next new origin
    rows.append(QStringLiteral("http://x/5"), 2, QStringLiteral("http://o/ç"));
    rows.append(QStringLiteral("http://x/6"), 2, QStringLiteral("http://o/b"));
    EXPECT_EQ(origins(rows), (QStringList{"http://o/a", "", "http://o/ç", "http://o/b"}));

    // Replaced: the row's own origin kept (its only holder), or exchanged for another.
    rows.replace(2, {QStringLiteral("http://x/5b"), 3, QStringLiteral("http://o/ç")});
    rows.replace(0, {QStringLiteral("http://x/3"), 1, QStringLiteral("http://o/d")});
    rows.replace(1, {QStringLiteral("http://x/4"), 1, QStringLiteral("http://o/a")});
    rows.append(QStringLiteral("http://x/7"), 2, QStringLiteral("http://o/e"));
    EXPECT_EQ(origins(rows),
              (QStringList{"http://o/d", "http://o/a", "http://o/ç", "http://o/b", "http://o/e"}));
    rows.prepend({{QStringLiteral("http://x/0"), 0, QStringLiteral("http://o/e")}});
    rows.removeLast();
    rows.removeLast();
    rows.append(QStringLiteral("http://x/8"), 2, QStringLiteral("http://o/f"));
    rows.append(QStringLiteral("http://x/9"), 2, QStringLiteral("http://o/g"));
    EXPECT_EQ(origins(rows), (QStringList{"http://o/e", "http://o/d", "http://o/a", "http://o/ç",
                                          "http://o/f", "http://o/g"}));
    EXPECT_EQ(rows.rowAt(3), (UrlRow{"http://x/5b", 3, "http://o/ç", VisitEnd::Unknown}));
}

TEST(OriginTable, IdsOfReleasedTextsAreReused)
{
    OriginTable table;
    EXPECT_EQ(table.hold(QString()), 0u);
    EXPECT_EQ(table.text(0), QString());
    const quint32 a = table.hold(QStringLiteral("a"));
    const quint32 b = table.hold(QStringLiteral("b"));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(table.hold(QStringLiteral("a")), a);
    table.hold(b);
    table.release(a);
    table.release(b);
    EXPECT_EQ(table.text(a), "a"); // still held once
    EXPECT_EQ(table.text(b), "b");
    table.release(a);
    const quint32 c = table.hold(QStringLiteral("c"));
    EXPECT_EQ(c, a);
    EXPECT_EQ(table.text(c), "c");
    EXPECT_EQ(table.text(b), "b");
    const quint32 again = table.hold(QStringLiteral("a")); // a new id: its old one is c's
    EXPECT_NE(again, c);
    EXPECT_EQ(table.text(again), "a");
    EXPECT_EQ(table.text(c), "c");
    table.release(0); // the empty text is never counted
    EXPECT_EQ(table.text(0), QString());
}

// The index by hash alone, where two rows of one hash are a duplicate or a collision alike:
// the serials under a hash follow adds and removes, in shards picked by the top bits.
TEST(RowIndex, SerialsUnderAHashFollowAddsAndRemoves)
{
    const auto serials = [](const RowIndex &index, quint64 hash) {
        std::vector<qint64> found;
        index.forEachSerial(hash, [&found](qint64 serial) {
            found.push_back(serial);
            return true;
        });
        std::sort(found.begin(), found.end());
        return found;
    };
    constexpr quint64 h = 0x8000'0000'0000'0001;
    constexpr quint64 sameLowBits = 0x0000'0000'0000'0001; // another shard
    const struct
    {
        const char *name;
        std::vector<std::pair<char, qint64>> steps; // '+' add, '-' remove under h
        std::vector<qint64> under;
    } cases[] = {
        {"one", {{'+', 4}}, {4}},
        {"one removed", {{'+', 4}, {'-', 4}}, {}},
        {"another serial removed", {{'+', 4}, {'-', 5}}, {4}},
        {"two", {{'+', 4}, {'+', -2}}, {-2, 4}},
        {"two, first removed", {{'+', 4}, {'+', 9}, {'-', 4}}, {9}},
        {"two, both removed", {{'+', 4}, {'+', 9}, {'-', 9}, {'-', 4}}, {}},
        {"three, middle removed", {{'+', 1}, {'+', 2}, {'+', 3}, {'-', 2}}, {1, 3}},
        {"back to one, then two again", {{'+', 1}, {'+', 2}, {'-', 1}, {'+', 7}}, {2, 7}},
        {"absent serial removed from two", {{'+', 1}, {'+', 2}, {'-', 3}}, {1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RowIndex index;
        index.add(sameLowBits, 100);
        for (const auto &[op, serial] : c.steps) {
            if (op == '+')
                index.add(h, serial);
            else
                index.remove(h, serial);
        }
        EXPECT_EQ(serials(index, h), c.under);
        EXPECT_EQ(serials(index, sameLowBits), std::vector<qint64>{100});
    }

    // A walk stops when told to.
    RowIndex index;
    for (qint64 serial = 0; serial < 5; ++serial)
        index.add(h, serial);
    int calls = 0;
    index.forEachSerial(h, [&calls](qint64) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
    index.clear();
    EXPECT_TRUE(serials(index, h).empty());
}
