#include "crawl/testpages.h"
#include "mailtrawl/results/history.h"
#include "mailtrawl/results/statefile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace trawl {
namespace {

using test::waitFor;

// Seconds are fixed at 0 and the month at December 2026, so at(18, 13, 1, 123) is
// 2026-12-18T13:01:00.123Z.
QDateTime at(int day, int hour, int minute, int ms = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, 0, ms), Qt::UTC);
}

Sighting seen(const QString &address, const QString &page, std::optional<int> depth,
              const QDateTime &time, bool first = false)
{
    return {address, page, depth, time, first};
}

// The file as another program sees it: raw SQL on a connection of its own.
class RawFile
{
public:
    // Qt keeps connections in a registry by name, so the object's own address goes into the name
    // to keep two live objects apart. Opening a path that does not exist creates the file, which
    // the migration test relies on.
    explicit RawFile(const QString &path)
        : m_name(QStringLiteral("raw.%1").arg(reinterpret_cast<quintptr>(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawFile()
    {
        // The temporary handle is gone at the end of this statement; removeDatabase() must find no
        // handle still using the connection. The false keeps the lookup from opening it again.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // ASSERT_TRUE marks the test as failed but leaves just this method, so the caller goes on with
    // its next statement. It also needs the method to return void.
    void exec(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        ASSERT_TRUE(query.exec(sql))
            << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }

    // Gives the first column of the first row. A failed query, or one without rows, gives a text
    // starting with "failed: ", which shows up in a comparison of texts and becomes 0 through
    // toInt().
    QVariant value(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(sql) || !query.next())
            return QStringLiteral("failed: ") + query.lastError().text();
        return query.value(0);
    }

    QStringList column(const QString &sql) const
    {
        QStringList values;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.exec(sql);
        while (query.next())
            values << query.value(0).toString();
        return values;
    }

private:
    QString m_name;
};

// An unreadable file gives the same empty result as an empty one, so a caller that compares
// contents has to check for emptiness first.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HistoryTest : public ::testing::Test
{
protected:
    void openHistory(History &history)
    {
        QString error;
        ASSERT_TRUE(history.open(path, &error)) << error.toStdString();
    }

    // The label is built as keyword, space, extra keyword, for example "alpha beta", and comes
    // back as the search in provenance. The returned id is above 0 when the search was recorded; a
    // history that was refused gives 0.
    qint64 keywordSearch(History &history, const QString &keyword, const QString &extra)
    {
        SearchRecord record;
        record.keyword = keyword;
        record.extraKeyword = extra;
        record.label = keyword + u' ' + extra;
        record.startedAt = at(18, 13, 0);
        return history.beginSearch(record);
    }

    // Must stay before path, which is initialised from it: members are built in the order of their
    // declaration.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.sqlite"));
};

// Two searches: where each address was first found in each, what the earlier searches knew,
// and the whole history in the order first seen; kept when the file is opened again.
TEST_F(HistoryTest, RoundTripOfTwoSearches)
{
    // Kept outside the block because the block's end closes the first History; the ids then serve
    // to read the file through a second one.
    qint64 first = 0;
    qint64 second = 0;
    {
        History history;
        openHistory(history);
        EXPECT_TRUE(history.isOpen());
        EXPECT_EQ(history.path(), path);
        first = keywordSearch(history, QStringLiteral("alpha"), QStringLiteral("beta"));
        ASSERT_GT(first, 0);
        history.add(first, {seen("a@x.org", "http://x.org/1", 0, at(18, 13, 1, 123), true),
                            seen("b@x.org", "http://x.org/1", 0, at(18, 13, 1, 123), true)});
        history.add(first, {seen("a@x.org", "http://x.org/2", 1, at(18, 13, 2)),
                            seen("a@x.org", "http://x.org/1", 0, at(18, 13, 3)),
                            seen("b@x.org", "report.txt", std::nullopt, at(18, 13, 4))});

        SearchRecord directed;
        directed.directed = true;
        directed.startUrl = QStringLiteral("http://y.org/");
        directed.startedAt = at(20, 9, 0);
        second = history.beginSearch(directed);
        ASSERT_GT(second, first);
        history.add(second, {seen("c@y.org", "http://y.org/", 0, at(20, 9, 1), true),
                             seen("a@x.org", "http://y.org/a", 1, at(20, 9, 2))});
        history.setStateSearch(folder.filePath(QStringLiteral("imxpt.dll")), second);
        history.flush();
    }

    History history;
    openHistory(history);
    const ProvenanceMap firstFound = history.provenance(first);
    ASSERT_EQ(firstFound.size(), 2);
    // The first page wins; pages counts distinct pages, not sightings.
    EXPECT_EQ(firstFound.value("a@x.org"),
              (Provenance{"http://x.org/1", 0, at(18, 13, 1, 123), "alpha beta", 2}));
    EXPECT_EQ(firstFound.value("b@x.org"),
              (Provenance{"http://x.org/1", 0, at(18, 13, 1, 123), "alpha beta", 2}));
    const ProvenanceMap secondFound = history.provenance(second);
    ASSERT_EQ(secondFound.size(), 2);
    EXPECT_EQ(secondFound.value("a@x.org"),
              (Provenance{"http://y.org/a", 1, at(20, 9, 2), "http://y.org/", 1}));
    EXPECT_TRUE(history.provenance(second + 1).isEmpty());

    EXPECT_TRUE(history.addressesBefore(first).isEmpty());
    EXPECT_EQ(history.addressesBefore(second), (QSet<QString>{"a@x.org", "b@x.org"}));

    const QList<HistoryRow> rows = history.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].address, "a@x.org");
    EXPECT_EQ(rows[0].provenance, firstFound.value("a@x.org"));
    EXPECT_EQ(rows[0].firstSeen, at(18, 13, 1, 123));
    EXPECT_EQ(rows[0].lastSeen, at(20, 9, 2));
    EXPECT_EQ(rows[1].address, "b@x.org");
    EXPECT_EQ(rows[1].lastSeen, at(18, 13, 4));
    EXPECT_EQ(rows[2].address, "c@y.org");
    EXPECT_EQ(rows[2].provenance,
              (Provenance{"http://y.org/", 0, at(20, 9, 1), "http://y.org/", 1}));

    // since is a day: a's later sighting does not bring it back.
    const QList<HistoryRow> recent = history.rows(QDate(2026, 12, 20));
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0].address, "c@y.org");
    EXPECT_EQ(history.rows(QDate(2026, 12, 18)).size(), 3);
    EXPECT_TRUE(history.rows(QDate(2026, 12, 21)).isEmpty());

    const std::optional<SearchRecord> record = history.search(first);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->id, first);
    EXPECT_FALSE(record->directed);
    EXPECT_EQ(record->keyword, "alpha");
    EXPECT_EQ(record->extraKeyword, "beta");
    EXPECT_EQ(record->label, "alpha beta");
    EXPECT_EQ(record->startedAt, at(18, 13, 0));
    ASSERT_TRUE(history.search(second));
    EXPECT_EQ(history.search(second)->label, "http://y.org/"); // named by its start URL
    EXPECT_FALSE(history.search(second + 1));

    EXPECT_EQ(history.stateSearch(folder.filePath(QStringLiteral("imxpt.dll"))), second);
    EXPECT_FALSE(history.stateSearch(folder.filePath(QStringLiteral("other.dll"))));
    history.setStateSearch(folder.filePath(QStringLiteral("imxpt.dll")), first);
    EXPECT_EQ(history.stateSearch(folder.filePath(QStringLiteral("imxpt.dll"))), first);

    // Times are UTC text with milliseconds.
    const RawFile raw(path);
    EXPECT_EQ(raw.value("SELECT min(seen_at) FROM sightings").toString(),
              "2026-12-18T13:01:00.123Z");
    EXPECT_EQ(raw.value("SELECT count(*) FROM sightings WHERE first = 1").toInt(), 3);
}

// A file of schema version 1: it has no state_files table, and holds one address seen on two
// pages. The order matters, since the rows need the tables made before them, and the sightings
// refer to the ids of the search and the address.
constexpr auto SchemaOneSql = {
    "CREATE TABLE searches(id INTEGER PRIMARY KEY, directed INTEGER, keyword TEXT, "
    "extra_keyword TEXT, start_url TEXT, label TEXT, started_at TEXT)",
    "CREATE TABLE addresses(id INTEGER PRIMARY KEY, address TEXT UNIQUE NOT NULL, "
    "first_seen TEXT, last_seen TEXT)",
    "CREATE TABLE sightings(address_id INTEGER REFERENCES addresses(id), search_id INTEGER "
    "REFERENCES searches(id), page TEXT, depth INTEGER, seen_at TEXT, first INTEGER)",
    "INSERT INTO searches VALUES(1, 0, 'old', '', '', 'old', '2026-01-02T03:04:05.006Z')",
    "INSERT INTO addresses VALUES(1, 'old@x.org', '2026-01-02T03:05:00.000Z', "
    "'2026-01-02T03:06:00.000Z')",
    "INSERT INTO sightings VALUES(1, 1, 'http://x.org/', 2, '2026-01-02T03:05:00.000Z', 1)",
    "INSERT INTO sightings VALUES(1, 1, 'http://x.org/b', 3, '2026-01-02T03:06:00.000Z', 0)",
    "PRAGMA user_version = 1",
};

TEST_F(HistoryTest, ANewFileGetsTheCurrentSchema)
{
    {
        History history;
        openHistory(history);
    }
    const RawFile raw(path);
    EXPECT_EQ(raw.value("PRAGMA user_version").toInt(), History::SchemaVersion);
    EXPECT_EQ(raw.value("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (QStringList{"addresses", "failed_pages", "mail_domains", "searches", "sightings",
                           "state_files"}));
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                         "NULL ORDER BY name"),
              (QStringList{"sightings_by_address", "sightings_by_search"}));
}

TEST_F(HistoryTest, AFileOfTheFirstSchemaIsMigratedWithItsRows)
{
    {
        const RawFile raw(path);
        for (const char *sql : SchemaOneSql)
            raw.exec(sql);
    }
    History history;
    openHistory(history);
    const ProvenanceMap found = history.provenance(1);
    EXPECT_EQ(found.value("old@x.org"),
              (Provenance{"http://x.org/", 2, QDateTime(QDate(2026, 1, 2), QTime(3, 5), Qt::UTC),
                          "old", 2}));
    // The migrated file takes new searches and state files.
    const qint64 next = keywordSearch(history, QStringLiteral("new"), {});
    EXPECT_EQ(next, 2);
    history.add(next, {seen("old@x.org", "http://z.org/", 0, at(18, 14, 0))});
    history.setStateSearch(folder.filePath(QStringLiteral("imxpt.dll")), next);
    EXPECT_EQ(history.addressesBefore(next), QSet<QString>{"old@x.org"});
    EXPECT_EQ(history.stateSearch(folder.filePath(QStringLiteral("imxpt.dll"))), next);

    const RawFile raw(path);
    EXPECT_EQ(raw.value("PRAGMA user_version").toInt(), History::SchemaVersion);
    // The new sighting moves last_seen and leaves first_seen at the migrated time. The table holds
    // a single address, so the query needs no WHERE.
    EXPECT_EQ(raw.value("SELECT last_seen FROM addresses").toString(), "2026-12-18T14:00:00.000Z");
    EXPECT_EQ(raw.value("SELECT first_seen FROM addresses").toString(), "2026-01-02T03:05:00.000Z");
}

TEST_F(HistoryTest, AFileOfTheSecondSchemaGetsTheFailedPagesTable)
{
    {
        const RawFile raw(path);
        for (const char *sql : SchemaOneSql)
            raw.exec(sql);
        raw.exec("CREATE TABLE state_files(path TEXT PRIMARY KEY, search_id INTEGER "
                 "REFERENCES searches(id))");
        raw.exec("CREATE INDEX sightings_by_search ON sightings(search_id, address_id)");
        raw.exec("CREATE INDEX sightings_by_address ON sightings(address_id)");
        raw.exec("PRAGMA user_version = 2");
    }
    History history;
    openHistory(history);
    // Its rows are kept, and the failed pages of its search start empty.
    EXPECT_EQ(history.provenance(1).value("old@x.org").page, "http://x.org/");
    EXPECT_TRUE(history.failedPages(1).isEmpty());
    const RawFile raw(path);
    EXPECT_EQ(raw.value("PRAGMA user_version").toInt(), History::SchemaVersion);
    EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 'failed_pages'").toInt(),
              1);
    // And the mail check's answers, starting empty.
    EXPECT_EQ(raw.value("SELECT count(*) FROM mail_domains").toInt(), 0);
}

// A search's failed pages: kept in the order they failed, a URL once with its latest failure,
// taken out when tried again, emptied by Clear; each search has its own.
TEST_F(HistoryTest, FailedPagesAreKeptPerSearch)
{
    History history;
    openHistory(history);
    const qint64 first = keywordSearch(history, QStringLiteral("one"), {});
    const qint64 second = keywordSearch(history, QStringLiteral("two"), {});
    const auto failed = [](const char *url, std::optional<int> depth, FetchFailure failure,
                           int status, QDateTime time) {
        return FailedPage{QString::fromLatin1(url), depth,
                          FetchOutcome{failure, status, status ? QStringLiteral("Gone") : ""},
                          time};
    };
    const FailedPage gone =
        failed("http://a.org/gone", 2, FetchFailure::Http4xx, 410, at(18, 13, 0));
    const FailedPage slow =
        failed("http://a.org/slow", std::nullopt, FetchFailure::Timeout, 0, at(18, 13, 5));
    const FailedPage goneAgain =
        failed("http://a.org/gone", 2, FetchFailure::Http5xx, 503, at(18, 13, 9));
    history.addFailedPages(first, {gone, slow});
    history.addFailedPages(second, {slow});
    EXPECT_EQ(history.failedPages(first), (QList<FailedPage>{gone, slow}));
    history.addFailedPages(first, {goneAgain});
    EXPECT_EQ(history.failedPages(first), (QList<FailedPage>{slow, goneAgain}));
    history.removeFailedPages(first, {QStringLiteral("http://a.org/slow")});
    EXPECT_EQ(history.failedPages(first), QList<FailedPage>{goneAgain});
    history.clearFailedPages(first);
    EXPECT_TRUE(history.failedPages(first).isEmpty());
    EXPECT_EQ(history.failedPages(second), QList<FailedPage>{slow});
}

// Files this build must not take over are refused, named in the message and left unchanged.
TEST_F(HistoryTest, FilesItCannotUseAreRefusedAndLeftAlone)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> make;
    };
    const Case cases[] = {
        {"newer schema",
         [](const QString &file) {
             const RawFile raw(file);
             for (const char *sql : SchemaOneSql)
                 raw.exec(sql);
             raw.exec("PRAGMA user_version = 99");
         }},
        {"another program's database",
         [](const QString &file) {
             // A new SQLite file has user_version 0, so here the foreign table is what tells this
             // file from an empty one. The temporary object closes its connection at the end of
             // the statement.
             RawFile(file).exec("CREATE TABLE notes(text TEXT)");
         }},
        {"not a database",
         [](const QString &file) {
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
             out.write(QByteArray(4096, 'x'));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder.filePath(QString::fromLatin1(c.name) + ".sqlite");
        c.make(file);
        const QByteArray before = fileBytes(file);
        ASSERT_FALSE(before.isEmpty());
        {
            History history;
            QString error;
            EXPECT_FALSE(history.open(file, &error));
            EXPECT_FALSE(history.isOpen());
            EXPECT_TRUE(error.contains(QFileInfo(file).fileName())) << error.toStdString();
            // After a refused open the object can still be called: beginSearch() gives 0, add()
            // and flush() leave the file as it was, and rows() is empty.
            EXPECT_EQ(history.beginSearch({}), 0);
            history.add(1, {seen("a@x.org", "p", 0, at(18, 1, 0))});
            history.flush();
            EXPECT_TRUE(history.rows().isEmpty());
        }
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_FALSE(QFile::exists(file + "-wal"));
    }
}

// Sightings added in a burst are all written after flush(), in bounded transactions; an add
// larger than a transaction is split without losing or mixing up its rows.
TEST_F(HistoryTest, ABurstOfSightingsIsAllWritten)
{
    History history;
    openHistory(history);
    const qint64 id = keywordSearch(history, QStringLiteral("burst"), {});
    const qint64 large = keywordSearch(history, QStringLiteral("large"), {});
    constexpr int Count = 5000;
    // Two full transactions and 500 rows more, so this one add() needs at least three.
    constexpr int LargeCount = History::BatchRows * 2 + 500;
    for (int i = 0; i < Count; ++i) {
        // 5000 is 3 times 1500 plus 500: a0 to a499 are seen on four pages, 0 to 3, and a500 to
        // a1499 on three. Hence 4 for a0 and 3 for a1499 below.
        history.add(id, {seen(QStringLiteral("a%1@x.org").arg(i % 1500),
                              QStringLiteral("http://x.org/%1").arg(i / 1500), i / 1500,
                              at(18, 13, 0, i % 1000))});
        // Halfway, at i = 2500, the large add goes in between the small ones, so that sightings of
        // two searches are added in turn.
        if (i == Count / 2) {
            QList<Sighting> many;
            for (int j = 0; j < LargeCount; ++j)
                many << seen(QStringLiteral("b%1@x.org").arg(j), "http://y.org/", 0, at(18, 14, 0));
            history.add(large, many);
        }
    }
    history.flush();
    const RawFile raw(path);
    EXPECT_EQ(raw.value("SELECT count(*) FROM sightings").toInt(), Count + LargeCount);
    EXPECT_EQ(raw.value("SELECT count(*) FROM addresses").toInt(), 1500 + LargeCount);
    const ProvenanceMap found = history.provenance(id);
    ASSERT_EQ(found.size(), 1500);
    EXPECT_EQ(found.value("a0@x.org").pages, 4);
    EXPECT_EQ(found.value("a1499@x.org").pages, 3);
    EXPECT_EQ(history.provenance(large).size(), LargeCount);
}

// Without a flush, what waits is committed within the batch interval.
TEST_F(HistoryTest, QueuedSightingsAreCommittedWithoutAFlush)
{
    History history;
    openHistory(history);
    const qint64 id = keywordSearch(history, QStringLiteral("slow"), {});
    history.add(id, {seen("a@x.org", "p", 0, at(18, 1, 0)), seen("b@x.org", "p", 0, at(18, 1, 0))});
    const RawFile raw(path);
    // The raw connection sees committed rows alone. Ten batch intervals leave room for a slow
    // machine, and a read that fails counts as 0 and is tried again.
    EXPECT_TRUE(waitFor([&] { return raw.value("SELECT count(*) FROM sightings").toInt() == 2; },
                        History::BatchMs * 10));
}

// A batch that cannot be written is told once, until a batch is written again; the history
// goes on.
TEST_F(HistoryTest, AFailedBatchIsToldOnce)
{
    History history;
    openHistory(history);
    QSignalSpy failed(&history, &History::writeFailed);
    const qint64 id = keywordSearch(history, QStringLiteral("k"), {});
    // Flushing at once makes a batch of each call; processEvents() then delivers a signal that is
    // queued for this thread to the spy.
    const auto addTo = [&](qint64 search, const char *address) {
        history.add(search, {seen(address, "p", 0, at(18, 1, 0))});
        history.flush();
        QCoreApplication::processEvents();
    };
    addTo(id + 100, "bad1@x.org"); // no such search
    ASSERT_TRUE(waitFor([&] { return failed.size() == 1; }));
    EXPECT_TRUE(failed[0][0].toString().contains("history.sqlite"));
    addTo(id + 100, "bad2@x.org");
    // This success ends the run of failures. bad1 and bad3 are told and bad2 is not, which makes
    // two signals for three failed batches.
    addTo(id, "good@x.org");
    addTo(id + 100, "bad3@x.org");
    ASSERT_TRUE(waitFor([&] { return failed.size() == 2; }));
    EXPECT_EQ(history.provenance(id).keys(), QList<QString>{"good@x.org"});
}

TEST_F(HistoryTest, ForgetRemovesTheFileAndItsJournal)
{
    const QStringList suffixes[] = {{}, {""}, {"", "-wal", "-shm"}, {"-shm"}};
    for (const QStringList &present : suffixes) {
        SCOPED_TRACE(present.join(u',').toStdString());
        for (const QString &suffix : present) {
            QFile file(path + suffix);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        QString error;
        EXPECT_TRUE(History::forget(path, &error)) << error.toStdString();
        for (const char *suffix : {"", "-wal", "-shm"})
            EXPECT_FALSE(QFile::exists(path + suffix)) << suffix;
    }
    // A history that was written and closed.
    {
        History history;
        openHistory(history);
        history.add(keywordSearch(history, "k", {}), {seen("a@x.org", "p", 0, at(18, 1, 0))});
    }
    EXPECT_TRUE(History::forget(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(HistoryTest, TheDefaultPathIsBesideTheStateFile)
{
    // The variable belongs to the whole process, so it is put back at the end, or unset again if
    // it was unset; later tests would otherwise get a folder that is gone. The checks use EXPECT,
    // which does not return early and skip that step.
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path()));
    const QString historyPath = History::defaultPath();
    EXPECT_EQ(QFileInfo(historyPath).dir(), QFileInfo(stateFilePath()).dir());
    EXPECT_EQ(QFileInfo(historyPath).fileName(), "history.sqlite");
    EXPECT_TRUE(historyPath.startsWith(folder.path()));
    if (data.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", data);
}

// The child of the kill test: writes batches of BatchSize sightings to the history named by
// the environment, saying after each flush how many are committed, until it is killed.
constexpr char ChildVariable[] = "TRAWL_HISTORY_KILL_CHILD";
// Shared by the child that writes and the parent that counts. It has to stay within
// History::BatchRows: a larger add is split over transactions, and a kill could then leave part of
// a batch in the file.
constexpr int BatchSize = 300;

TEST(HistoryKillChild, WritesUntilKilled)
{
    const QString file = qEnvironmentVariable(ChildVariable);
    if (file.isEmpty())
        GTEST_SKIP() << "run by the kill test";
    History history;
    ASSERT_TRUE(history.open(file));
    SearchRecord record;
    record.keyword = QStringLiteral("kill");
    const qint64 id = history.beginSearch(record);
    QElapsedTimer timer;
    timer.start();
    for (int batch = 1; batch < 100'000 && timer.elapsed() < 60'000; ++batch) {
        QList<Sighting> sightings;
        // The same 300 addresses come in each batch and just the page changes, so the addresses
        // table stays at 300 rows while the sightings of one page name make up one batch.
        for (int i = 0; i < BatchSize; ++i)
            sightings << seen(QStringLiteral("a%1@x.org").arg(i),
                              QStringLiteral("batch-%1").arg(batch), 0,
                              QDateTime::currentDateTimeUtc());
        history.add(id, sightings);
        history.flush();
        std::printf("committed %d\n", batch);
        // Output to a pipe is held in a buffer that a kill would lose. Printing after flush()
        // means that a line does not promise a batch before it is committed.
        std::fflush(stdout);
    }
}

// A kill while batches are written: the file stays consistent and keeps every batch that was
// committed, and the batch being written is there whole or not at all.
TEST_F(HistoryTest, AKillKeepsTheFileConsistentAndCommittedBatches)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildVariable, path);
    environment.remove(QStringLiteral("GTEST_OUTPUT")); // the report is the parent's
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HistoryKillChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    int committed = 0;
    QElapsedTimer timer;
    timer.start();
    while (committed < 20 && timer.elapsed() < 30'000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        // Waiting for a whole line keeps half of one from being read as a smaller number.
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("committed "))
                committed = line.mid(10).toInt();
        }
    }
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10'000));
    ASSERT_GE(committed, 20) << child.readAllStandardError().toStdString();
    // Lines read after the kill tell of later commits still.
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("committed "))
            committed = line.mid(10).toInt();
    }

    // The first connection after the kill makes SQLite recover the journal the child left behind.
    const RawFile raw(path);
    EXPECT_EQ(raw.value("PRAGMA integrity_check").toString(), "ok");
    // Gives texts such as "300 batch-7" in the order the batches were first written, so batch n
    // stands at index n - 1.
    const QStringList counts = raw.column(
        "SELECT count(*) || ' ' || page FROM sightings GROUP BY page ORDER BY min(rowid)");
    ASSERT_GE(counts.size(), committed);
    for (int batch = 1; batch <= committed; ++batch)
        EXPECT_EQ(counts[batch - 1], QStringLiteral("%1 batch-%2").arg(BatchSize).arg(batch));
    // One batch more than reported may be there, because the child can be killed between the
    // commit and its line. That batch must then have its 300 rows too.
    ASSERT_LE(counts.size(), committed + 1);
    if (counts.size() == committed + 1) {
        EXPECT_EQ(counts.back(), QStringLiteral("%1 batch-%2").arg(BatchSize).arg(committed + 1));
    }
    EXPECT_EQ(raw.value("SELECT count(*) FROM addresses").toInt(), BatchSize);

    History history;
    openHistory(history);
    EXPECT_EQ(history.rows().size(), BatchSize);
}

} // namespace
} // namespace trawl
