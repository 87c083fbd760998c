#include "mailtrawl/results/history.h"

#include "mailtrawl/engine/messages.h"
#include "mailtrawl/results/statefile.h"
#include "mailtrawl/results/textfile.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace trawl {

namespace {

constexpr auto HistoryFileName = u"history.sqlite";
constexpr int BusyTimeoutMs = 5000;
// SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, from sqlite3.h (3.16 and later).
constexpr int SqliteNoCheckpointOnClose = 1006;

// Qt keeps connection names for the whole process, so each open() takes a new number:
// "trawl.history.1.read" and "trawl.history.1.write", then 2, and so on.
QAtomicInteger<quint64> connectionSerial;

// Fixed-width text, so that SQLite's text order is the time order (min, max, ORDER BY).
QString timeText(const QDateTime &time)
{
    // An invalid time counts as now, so there is text to compare in each row. Converting to UTC
    // first matters as well: text with mixed offsets would not sort by time.
    const QDateTime utc = time.isValid() ? time.toUTC() : QDateTime::currentDateTimeUtc();
    return utc.toString(Qt::ISODateWithMs);
}

QDateTime timeFromText(const QVariant &value)
{
    // Null or text in another form gives an invalid time; unlike timeText(), nothing is put in its
    // place.
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.toUTC();
}

QVariant depthValue(const std::optional<int> &depth)
{
    // An empty QVariant is stored as NULL, which keeps an unknown depth apart from depth 0.
    // depthFromValue() is the reverse.
    return depth ? QVariant(*depth) : QVariant();
}

std::optional<int> depthFromValue(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

QString labelOf(const SearchRecord &search)
{
    // A label that was given wins, then the start URL of a directed search, then the keywords.
    // Trimming drops the space that an empty keyword leaves: "tea" with no extra keyword gives
    // "tea".
    if (!search.label.isEmpty())
        return search.label;
    if (search.directed)
        return search.startUrl;
    return (search.keyword + u' ' + search.extraKeyword).trimmed();
}

QString queryError(const QSqlQuery &query)
{
    return query.lastError().text();
}

// Runs body in one immediate transaction: committed when body succeeds, rolled back when it
// or the commit fails (body sets the error it meets).
template<typename Body> bool inTransaction(QSqlDatabase &db, QString *error, Body body)
{
    QSqlQuery control(db);
    if (!control.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = queryError(control);
        return false;
    }
    if (!body()) {
        control.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    if (!control.exec(QStringLiteral("COMMIT"))) {
        *error = queryError(control);
        control.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

// Runs statements one after the other; false at the first that fails, with its error.
bool execAll(QSqlDatabase &db, std::initializer_list<const char *> statements, QString *error)
{
    // Statements before the failing one stay in effect unless the caller has a transaction open
    // and rolls it back, as upgradeSchema() does.
    QSqlQuery query(db);
    for (const char *statement : statements) {
        if (!query.exec(QString::fromLatin1(statement))) {
            *error = queryError(query);
            return false;
        }
    }
    return true;
}

// Settings that hold per connection: WAL with NORMAL keeps every committed transaction
// through a kill, without a sync on each commit.
bool configureConnection(QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next()) {
        *error = queryError(query);
        return false;
    }
    if (query.value(0).toString().compare(u"wal", Qt::CaseInsensitive) != 0) {
        *error = Messages::tr("不能使用预写日志");
        return false;
    }
    // SQLite leaves foreign keys off unless a connection turns them on. With them on, a sighting
    // must name a search row that exists, or its insert fails and takes the whole batch back with
    // it.
    return execAll(db, {"PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}, error);
}

// The last connection to close would copy the journal into the database and sync it, on the
// way out of every run. The journal is as safe as the database (committed is committed), and
// SQLite folds it in while it writes once it has grown, so a connection closes without that.
// libsqlite3 is the one the driver loaded; without the call everything works as before.
void skipCheckpointOnClose(QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    // The cast below holds only for a variant that carries an sqlite3 pointer, hence the test of
    // the type name.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    void *connection = *static_cast<void *const *>(handle.constData());
    // RTLD_NOLOAD gives a handle only if the library is already in the process. Loading another
    // copy would be of no use, since the connection belongs to the copy that opened it.
    void *library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!connection || !library)
        return;
    using DbConfig = int (*)(void *, int, ...);
    // The 1 turns the option on; the null pointer says that the resulting setting is not wanted
    // back.
    if (const auto config = reinterpret_cast<DbConfig>(dlsym(library, "sqlite3_db_config")))
        config(connection, SqliteNoCheckpointOnClose, 1, nullptr);
    dlclose(library); // only drops the count this call took
}

// On failure the name stays registered with Qt, so the caller has to pass it to closeConnection(),
// as History::open() and Writer::run() do.
bool openConnection(const QString &name, const QString &path, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // Must be set before open(), which reads the options. A statement that meets another
    // connection's lock then waits up to 5000 ms before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    skipCheckpointOnClose(db);
    return true;
}

void closeConnection(const QString &name)
{
    {
        // The inner block ends this handle's life before removeDatabase(), which needs all handles
        // and queries of the connection to be gone. The false keeps Qt from opening the connection
        // just to close it.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The tables of the first schema.
constexpr std::initializer_list<const char *> SchemaOne = {
    "CREATE TABLE searches(id INTEGER PRIMARY KEY, directed INTEGER, keyword TEXT, "
    "extra_keyword TEXT, start_url TEXT, label TEXT, started_at TEXT)",
    "CREATE TABLE addresses(id INTEGER PRIMARY KEY, address TEXT UNIQUE NOT NULL, "
    "first_seen TEXT, last_seen TEXT)",
    "CREATE TABLE sightings(address_id INTEGER REFERENCES addresses(id), "
    "search_id INTEGER REFERENCES searches(id), page TEXT, depth INTEGER, seen_at TEXT, "
    "first INTEGER)",
};

// From the first schema to the second: which search a state file belongs to, and the
// indexes that the readers look sightings up by.
constexpr std::initializer_list<const char *> SchemaOneToTwo = {
    "CREATE TABLE state_files(path TEXT PRIMARY KEY, search_id INTEGER REFERENCES searches(id))",
    "CREATE INDEX sightings_by_search ON sightings(search_id, address_id)",
    "CREATE INDEX sightings_by_address ON sightings(address_id)",
};

// From the second schema to the third: the pages of each search whose fetch failed for good.
constexpr std::initializer_list<const char *> SchemaTwoToThree = {
    "CREATE TABLE failed_pages(search_id INTEGER NOT NULL REFERENCES searches(id), "
    "url TEXT NOT NULL, depth INTEGER, failure INTEGER, http_status INTEGER, detail TEXT, "
    "failed_at TEXT, PRIMARY KEY(search_id, url))",
};

// From the third schema to the fourth: each domain's latest answer of the mail check.
constexpr std::initializer_list<const char *> SchemaThreeToFour = {
    "CREATE TABLE mail_domains(domain TEXT PRIMARY KEY, takes_mail INTEGER NOT NULL, "
    "checked_at TEXT NOT NULL)",
};

// SQLite reports 0 where no version was ever set, so 0 may mean a new file or another program's;
// isEmptyFile() tells the two apart. No value means the file could not be read.
std::optional<int> userVersion(QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        *error = queryError(query);
        return std::nullopt;
    }
    return query.value(0).toInt();
}

// Whether a file without a schema version holds nothing: another program's file is not
// taken over.
bool isEmptyFile(QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next()) {
        *error = queryError(query);
        return false;
    }
    if (query.value(0).toInt() != 0) {
        *error = Messages::tr("不是搜索历史文件");
        return false;
    }
    return true;
}

// Creates the schema in an empty file or brings an older one up to this build's, in one
// transaction: a kill on the way leaves the file as it was.
bool upgradeSchema(QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = queryError(query);
        return false;
    }
    const auto rollback = [&] {
        query.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    // Read again inside the transaction: another program may have upgraded it meanwhile.
    const std::optional<int> version = userVersion(db, error);
    if (!version)
        return rollback();
    if (*version == History::SchemaVersion)
        return query.exec(QStringLiteral("COMMIT")) || rollback();
    if (*version > History::SchemaVersion) {
        *error = Messages::tr("搜索历史由较新的版本写入");
        return rollback();
    }
    if (*version == 0) {
        if (!isEmptyFile(db, error) || !execAll(db, SchemaOne, error))
            return rollback();
    }
    if (*version < 2 && !execAll(db, SchemaOneToTwo, error))
        return rollback();
    if (*version < 3 && !execAll(db, SchemaTwoToThree, error))
        return rollback();
    if (*version < 4 && !execAll(db, SchemaThreeToFour, error))
        return rollback();
    if (!query.exec(QStringLiteral("PRAGMA user_version=%1").arg(History::SchemaVersion)) ||
        !query.exec(QStringLiteral("COMMIT"))) {
        *error = queryError(query);
        return rollback();
    }
    return true;
}

// Checks the file and brings its schema up to this build's. A newer file or another program's
// is left exactly as it is: nothing is set on it before these checks.
bool prepareFile(const QString &connection, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    {
        // Both looked at in one read: another program may be creating the schema meanwhile.
        QSqlQuery control(db);
        if (!control.exec(QStringLiteral("BEGIN"))) {
            *error = queryError(control);
            return false;
        }
        const std::optional<int> version = userVersion(db, error);
        const bool usable = version && *version <= History::SchemaVersion &&
                            (*version != 0 || isEmptyFile(db, error));
        if (version && *version > History::SchemaVersion)
            *error = Messages::tr("搜索历史由较新的版本写入");
        control.exec(QStringLiteral("COMMIT"));
        if (!usable)
            return false;
    }
    return configureConnection(db, error) && upgradeSchema(db, error);
}

// A new history file is the user's alone, as the state file is; SQLite gives its journal
// the same mode.
bool createPrivately(const QString &path, QString *error)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST)
        return true;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Whether a file is a search history, one this program wrote (an empty file is nothing yet).
bool isHistoryFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(16);
    if (head.isEmpty())
        return true;
    if (head != QByteArrayView("SQLite format 3\0", 16))
        return false;
    file.close();
    const QString name = QStringLiteral("trawl.history.check.%1").arg(++connectionSerial);
    bool ours = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        if (db.open()) {
            QString error;
            QSqlQuery query(db);
            const std::optional<int> version = userVersion(db, &error);
            ours = version && *version > 0 &&
                   query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' "
                                             "AND name IN ('searches', 'sightings')")) &&
                   query.next() && query.next();
        }
    }
    closeConnection(name);
    return ours;
}

} // namespace

/// The writing connection and its thread: sightings and records queue here and are committed
/// in order, sightings in transactions of at most BatchRows rows.
class History::Writer
{
public:
    // A statement run on the writing connection, in the queue's order.
    using Task = std::function<bool(QSqlDatabase &db, QString *error)>;

    Writer(History *owner, QString path) : m_owner(owner), m_path(std::move(path)) {}

    ~Writer()
    {
        {
            // Set under the lock: otherwise the thread could test the flag, miss the change and go
            // to sleep after the notification had passed. The join then waits until work() has
            // emptied the queue, so rows still queued are written before the Writer goes.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Starts the thread and blocks until it reports how opening went; an empty text means success.
    // The opening happens over there because a QSqlDatabase connection may be used only in the
    // thread that created it.
    bool start(const QString &connection, QString *error)
    {
        m_connection = connection;
        std::promise<QString> opened;
        std::future<QString> result = opened.get_future();
        m_thread = std::thread([this, &opened] { run(opened); });
        *error = result.get();
        if (error->isEmpty())
            return true;
        // After a failed opening the thread runs to its end by itself. Joining it here leaves
        // nothing for the destructor to wait for.
        m_thread.join();
        return false;
    }

    void add(qint64 searchId, const QList<Sighting> &sightings)
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            // With an empty queue the thread may be asleep without a deadline, so the first item
            // has to wake it. Later items are found when its timed wait ends.
            wake = m_queue.empty();
            m_queue.push_back({searchId, sightings, {}, Clock::now()});
            m_queuedRows += sightings.size();
            // Each sighting counts as one unit and each task as one, the same units that finish()
            // adds, so the two totals can be compared in flush().
            m_enqueued += sightings.size();
            // The writer waits for the queue to fill or for its oldest row to age; between
            // those, a wake-up per add would only cost.
            wake = wake || m_queuedRows >= BatchRows;
        }
        if (wake)
            m_wake.notify_one();
    }

    void post(Task task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({0, {}, std::move(task), Clock::now()});
            ++m_queuedTasks;
            ++m_enqueued;
        }
        // A task wakes the thread every time: sightings queued ahead of it are then written
        // without waiting for a full batch, and the task follows.
        m_wake.notify_one();
    }

    // Runs the task after everything queued before it; its success.
    bool call(Task task)
    {
        bool ok = false;
        // Capturing locals by reference is sound only because flush() returns after the task has
        // run. The caller gets just the success; the error text goes to finish(). Calling this
        // from within a task would deadlock, as the writer thread would wait for itself.
        post([&ok, &task](QSqlDatabase &db, QString *error) { return ok = task(db, error); });
        flush();
        return ok;
    }

    // Waits for everything queued; false when a write failed since the history was opened.
    bool flush()
    {
        waitFor(mark());
        std::lock_guard lock(m_mutex);
        return m_lastError.isEmpty();
    }

    QString lastError()
    {
        std::lock_guard lock(m_mutex);
        return m_lastError;
    }

    // What is queued so far; waitFor(mark) returns once all of it is committed (or failed).
    quint64 mark()
    {
        std::lock_guard lock(m_mutex);
        return m_enqueued;
    }

    void waitFor(quint64 target)
    {
        std::unique_lock lock(m_mutex);
        if (m_finished >= target)
            return;
        ++m_flushing;
        m_wake.notify_one();
        m_done.wait(lock, [&] { return m_finished >= target; });
        --m_flushing;
    }

private:
    using Clock = std::chrono::steady_clock;

    // Holds either a task or sightings; work() tells them apart by whether task is set, and
    // searchId has a meaning only for sightings.
    struct Item
    {
        qint64 searchId = 0;
        QList<Sighting> sightings;
        Task task;
        Clock::time_point queuedAt;
    };

    // Prepared once and reused for all batches. The tables must exist by then, which is why open()
    // prepares the file before it starts the writer.
    struct Statements
    {
        explicit Statements(QSqlDatabase &db) : address(db), sighting(db), control(db)
        {
            // RETURNING gives the id for a new address and for a known one alike. The times only
            // widen: a row at 10:00 to 12:00 that gets a sighting from 09:00 becomes 09:00 to
            // 12:00.
            address.prepare(QStringLiteral(
                "INSERT INTO addresses(address, first_seen, last_seen) VALUES(?, ?, ?) "
                "ON CONFLICT(address) DO UPDATE SET "
                "first_seen = min(first_seen, excluded.first_seen), "
                "last_seen = max(last_seen, excluded.last_seen) RETURNING id"));
            sighting.prepare(QStringLiteral(
                "INSERT INTO sightings(address_id, search_id, page, depth, seen_at, first) "
                "VALUES(?, ?, ?, ?, ?, ?)"));
        }
        QSqlQuery address;
        QSqlQuery sighting;
        QSqlQuery control;
    };

    void run(std::promise<QString> &opened)
    {
        QString error;
        if (!openConnection(m_connection, m_path, &error)) {
            closeConnection(m_connection);
            opened.set_value(error);
            return;
        }
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            if (!configureConnection(db, &error)) {
                db = {};
                closeConnection(m_connection);
                opened.set_value(error);
                return;
            }
            opened.set_value({});
            {
                Statements statements(db);
                work(db, statements);
            }
            fold(db);
        }
        closeConnection(m_connection);
    }

    // The journal folded into the database file, so that the file alone is whole (a copy,
    // a backup). Another process reading it keeps its journal: that one is not waited for.
    static void fold(QSqlDatabase &db)
    {
        QSqlQuery query(db);
        query.exec(QStringLiteral("PRAGMA busy_timeout=200"));
        query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }

    // The writer's loop. It holds the lock while it looks at the queue and counters and lets go of
    // it while SQL runs, so add() and post() do not wait for the disk.
    void work(QSqlDatabase &db, Statements &statements)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping with nothing left
            // A task at the front runs alone, outside any batch transaction. Everything queued
            // before it has already been committed or has failed.
            if (m_queue.front().task) {
                Task task = std::move(m_queue.front().task);
                m_queue.pop_front();
                --m_queuedTasks;
                lock.unlock();
                QString error;
                const bool ok = task(db, &error);
                lock.lock();
                finish(ok, error, 1);
                continue;
            }
            // Sightings: wait for a full batch or for the oldest to have waited long enough,
            // unless someone waits for them.
            const auto deadline = m_queue.front().queuedAt + std::chrono::milliseconds(BatchMs);
            // The deadline runs from the time the front item was queued, so rows that aged during
            // the previous write go out at once. A queued task also ends the wait, since it cannot
            // run before the sightings ahead of it.
            m_wake.wait_until(lock, deadline, [&] {
                return m_stopping || m_flushing > 0 || m_queuedTasks > 0 ||
                       m_queuedRows >= BatchRows;
            });
            // Whole adds are moved out, so that add() never waits long for the lock; only
            // one that does not fit is split.
            std::vector<Item> batch;
            qsizetype rows = 0;
            // Stops at a task even if the batch has room: taking sightings from behind it would
            // change the order in which things reach the database.
            while (!m_queue.empty() && !m_queue.front().task && rows < BatchRows) {
                Item &item = m_queue.front();
                const qsizetype room = BatchRows - rows;
                if (item.sightings.size() <= room) {
                    rows += item.sightings.size();
                    batch.push_back(std::move(item));
                    m_queue.pop_front();
                } else {
                    // With room for 300 rows and an add of 500, the first 300 go into this batch
                    // and 200 stay at the front for the next one. The remainder keeps its queuing
                    // time.
                    batch.push_back({item.searchId, item.sightings.first(room), {}, {}});
                    item.sightings.remove(0, room);
                    rows += room;
                }
            }
            // Reduced before the lock is released, so that m_queuedRows matches what the queue
            // holds whenever another thread looks.
            m_queuedRows -= rows;
            lock.unlock();
            QString error;
            const bool ok = writeBatch(statements, batch, &error);
            batch.clear(); // the sightings' strings are freed outside the lock
            lock.lock();
            finish(ok, error, rows);
        }
    }

    // Counts the work done and tells of a failure once until a write succeeds again.
    void finish(bool ok, const QString &error, qsizetype units)
    {
        if (ok) {
            m_failing = false;
        } else if (!m_failing) {
            m_failing = true;
            const QString message = writeFailureText(m_path, error);
            m_lastError = message;
            History *owner = m_owner;
            QMetaObject::invokeMethod(
                owner, [owner, message] { emit owner->writeFailed(message); },
                Qt::QueuedConnection);
        }
        m_finished += units;
        m_done.notify_all();
    }

    // Writes the whole batch in one transaction: either all its rows are in the file afterwards
    // or, on false, none. Runs without the lock, so it must not touch the Writer's members; being
    // static it cannot by accident.
    static bool writeBatch(Statements &statements, const std::vector<Item> &batch, QString *error)
    {
        QSqlQuery &control = statements.control;
        if (!control.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            *error = queryError(control);
            return false;
        }
        // The error is read before the ROLLBACK because the failing query may be control itself,
        // when COMMIT fails, and its next exec() would replace the error.
        const auto fail = [&](const QSqlQuery &query) {
            *error = queryError(query);
            control.exec(QStringLiteral("ROLLBACK"));
            return false;
        };
        QSqlQuery &address = statements.address;
        QSqlQuery &sighting = statements.sighting;
        for (const Item &item : batch) {
            for (const Sighting &seen : item.sightings) {
                // One text for both tables, so that first_seen and last_seen equal the seen_at of
                // a stored sighting. With an invalid time, two calls could give two different
                // moments.
                const QString time = timeText(seen.time);
                address.bindValue(0, seen.address);
                address.bindValue(1, time);
                address.bindValue(2, time);
                if (!address.exec() || !address.next())
                    return fail(address);
                const qint64 addressId = address.value(0).toLongLong();
                // Ends the statement once its one returned row has been read. Left active, it
                // would stand in the way of the COMMIT.
                address.finish();
                sighting.bindValue(0, addressId);
                sighting.bindValue(1, item.searchId);
                sighting.bindValue(2, seen.page);
                sighting.bindValue(3, depthValue(seen.depth));
                sighting.bindValue(4, time);
                sighting.bindValue(5, seen.first ? 1 : 0);
                if (!sighting.exec())
                    return fail(sighting);
            }
        }
        if (!control.exec(QStringLiteral("COMMIT")))
            return fail(control);
        return true;
    }

    History *const m_owner;
    const QString m_path;
    QString m_connection;
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_wake; // the writer: work, a flush or the stop
    std::condition_variable m_done; // flush(): work finished
    std::deque<Item> m_queue;
    qsizetype m_queuedRows = 0;
    qsizetype m_queuedTasks = 0;
    quint64 m_enqueued = 0; // sightings and tasks, as they are counted done
    quint64 m_finished = 0;
    int m_flushing = 0;
    bool m_stopping = false;
    bool m_failing = false;
    QString m_lastError; // of the first write that failed
};

History::History(QObject *parent) : QObject(parent) {}

History::~History()
{
    close();
}

QString History::defaultPath()
{
    const QString stateFile = stateFilePath();
    if (stateFile.isEmpty())
        return {};
    // The history lies in the same directory as the default state file; without a state file path
    // there is no default here either.
    return QFileInfo(stateFile).absolutePath() + u'/' + QString::fromUtf16(HistoryFileName);
}

bool History::open(const QString &path, QString *error)
{
    close();
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = readFailureText(path, reason);
        closeConnection(m_connection);
        m_connection.clear();
        return false;
    };
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        if (error)
            *error = readFailureText(path, Messages::tr("缺少 SQLite 驱动"));
        return false;
    }
    const QString name = QStringLiteral("trawl.history.%1").arg(++connectionSerial);
    m_connection = name + QStringLiteral(".read");
    QString reason;
    {
        // Several first runs at once: one creates the schema, the others wait for it.
        QLockFile creating(path + QStringLiteral(".lock"));
        creating.setStaleLockTime(30'000);
        if (!creating.tryLock(BusyTimeoutMs * 2))
            return fail(Messages::tr("另一个程序正在创建它"));
        if (!createPrivately(path, &reason) || !openConnection(m_connection, path, &reason) ||
            !prepareFile(m_connection, &reason))
            return fail(reason);
    }
    auto writer = std::make_unique<Writer>(this, path);
    if (!writer->start(name + QStringLiteral(".write"), &reason))
        return fail(reason);
    m_writer = std::move(writer);
    m_path = path;
    return true;
}

bool History::isOpen() const
{
    return m_writer != nullptr;
}

QString History::path() const
{
    return m_path;
}

bool History::forget(const QString &path, QString *error)
{
    if (QFileInfo::exists(path) && !isHistoryFile(path)) {
        if (error)
            *error = writeFailureText(path, Messages::tr("不是搜索历史文件，没有删除它"));
        return false;
    }
    for (const QString &name :
         {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        QFile file(name);
        if (!file.exists())
            continue;
        if (!file.remove()) {
            if (error)
                *error = writeFailureText(name, file.errorString());
            return false;
        }
    }
    return true;
}

// Adds a search and returns its id, or 0 when no history is open or the insert failed. It waits
// for the writer, so what was queued earlier has been dealt with on return. Ids start at 1, so 0
// does not clash with a real one.
qint64 History::beginSearch(const SearchRecord &search)
{
    if (!m_writer)
        return 0;
    qint64 id = 0;
    const QString label = labelOf(search);
    m_writer->call([&](QSqlDatabase &db, QString *error) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO searches(directed, keyword, extra_keyword, "
                                     "start_url, label, started_at) VALUES(?, ?, ?, ?, ?, ?)"));
        query.addBindValue(search.directed ? 1 : 0);
        query.addBindValue(search.keyword);
        query.addBindValue(search.extraKeyword);
        query.addBindValue(search.startUrl);
        query.addBindValue(label);
        query.addBindValue(timeText(search.startedAt));
        if (!query.exec()) {
            *error = queryError(query);
            return false;
        }
        id = query.lastInsertId().toLongLong();
        return true;
    });
    return id;
}

namespace {

// A forward-only query of sql on the reading connection, once the writer (the history's own)
// has written all it holds, so that reads see every write queued before them; none without a
// history.
template<typename Writer>
std::optional<QSqlQuery> readQuery(Writer *writer, const QString &connection, const QString &sql)
{
    if (!writer)
        return std::nullopt;
    writer->flush();
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.setForwardOnly(true);
    query.prepare(sql);
    return query;
}

} // namespace

std::optional<SearchRecord> History::search(qint64 id) const
{
    std::optional<QSqlQuery> read =
        readQuery(m_writer.get(), m_connection,
                  QStringLiteral("SELECT directed, keyword, extra_keyword, start_url, label, "
                                 "started_at FROM searches WHERE id = ?"));
    if (!read)
        return std::nullopt;
    QSqlQuery &query = *read;
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return std::nullopt;
    SearchRecord record;
    record.id = id;
    record.directed = query.value(0).toInt() != 0;
    record.keyword = query.value(1).toString();
    record.extraKeyword = query.value(2).toString();
    record.startUrl = query.value(3).toString();
    record.label = query.value(4).toString();
    record.startedAt = timeFromText(query.value(5));
    return record;
}

void History::setStateSearch(const QString &stateFile, qint64 searchId)
{
    if (!m_writer)
        return;
    // Absolute, as in stateSearch(), so that a relative and a full name of the file find the same
    // row. Symbolic links are not resolved: a file reached through a link counts as another one.
    const QString path = QFileInfo(stateFile).absoluteFilePath();
    // Captures copies because post() does not wait, and the task may run after this method has
    // returned. A failure therefore shows only through writeFailed().
    m_writer->post([path, searchId](QSqlDatabase &db, QString *error) {
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("INSERT INTO state_files(path, search_id) VALUES(?, ?) "
                           "ON CONFLICT(path) DO UPDATE SET search_id = excluded.search_id"));
        query.addBindValue(path);
        query.addBindValue(searchId);
        if (!query.exec()) {
            *error = queryError(query);
            return false;
        }
        return true;
    });
}

std::optional<qint64> History::stateSearch(const QString &stateFile) const
{
    std::optional<QSqlQuery> read =
        readQuery(m_writer.get(), m_connection,
                  QStringLiteral("SELECT search_id FROM state_files WHERE path = ?"));
    if (!read)
        return std::nullopt;
    QSqlQuery &query = *read;
    query.addBindValue(QFileInfo(stateFile).absoluteFilePath());
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

void History::add(qint64 searchId, const QList<Sighting> &sightings)
{
    // An empty list is dropped here, as it would only wake the writer for a transaction without
    // rows.
    if (m_writer && !sightings.isEmpty())
        m_writer->add(searchId, sightings);
}

bool History::flush()
{
    return !m_writer || m_writer->flush();
}

QString History::writeError() const
{
    return m_writer ? m_writer->lastError() : QString();
}

std::function<void()> History::committer()
{
    if (!m_writer)
        return {};
    Writer *writer = m_writer.get();
    return [writer, target = writer->mark()] {
        writer->waitFor(target);
    };
}

void History::addFailedPages(qint64 searchId, const QList<FailedPage> &pages)
{
    if (!m_writer || pages.isEmpty())
        return;
    m_writer->post([searchId, pages](QSqlDatabase &db, QString *error) {
        return inTransaction(db, error, [&] {
            // Failed again: the latest failure, and its place at the end of the order.
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT OR REPLACE INTO failed_pages(search_id, url, "
                                          "depth, failure, http_status, detail, failed_at) "
                                          "VALUES(?, ?, ?, ?, ?, ?, ?)"));
            for (const FailedPage &page : pages) {
                insert.bindValue(0, searchId);
                insert.bindValue(1, page.url);
                insert.bindValue(2, depthValue(page.depth));
                insert.bindValue(3, int(page.outcome.failure));
                insert.bindValue(4, page.outcome.httpStatus);
                insert.bindValue(5, page.outcome.detail);
                insert.bindValue(6, timeText(page.time));
                if (!insert.exec()) {
                    *error = queryError(insert);
                    return false;
                }
            }
            return true;
        });
    });
}

void History::removeFailedPages(qint64 searchId, const QStringList &urls)
{
    if (!m_writer || urls.isEmpty())
        return;
    m_writer->post([searchId, urls](QSqlDatabase &db, QString *error) {
        return inTransaction(db, error, [&] {
            QSqlQuery remove(db);
            remove.prepare(
                QStringLiteral("DELETE FROM failed_pages WHERE search_id = ? AND url = ?"));
            for (const QString &url : urls) {
                remove.bindValue(0, searchId);
                remove.bindValue(1, url);
                if (!remove.exec()) {
                    *error = queryError(remove);
                    return false;
                }
            }
            return true;
        });
    });
}

void History::clearFailedPages(qint64 searchId)
{
    if (!m_writer)
        return;
    m_writer->post([searchId](QSqlDatabase &db, QString *error) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM failed_pages WHERE search_id = ?"));
        query.addBindValue(searchId);
        if (!query.exec()) {
            *error = queryError(query);
            return false;
        }
        return true;
    });
}

void History::addMailDomainAnswers(const QList<DomainAnswer> &answers, const QDateTime &at)
{
    if (!m_writer || answers.isEmpty())
        return;
    const QString time = timeText(at);
    m_writer->post([answers, time](QSqlDatabase &db, QString *error) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "INSERT INTO mail_domains(domain, takes_mail, checked_at) VALUES(?, ?, ?) "
            "ON CONFLICT(domain) DO UPDATE SET takes_mail = excluded.takes_mail, "
            "checked_at = excluded.checked_at"));
        for (const DomainAnswer &answer : answers) {
            if (answer.answer != MailDomain::Yes && answer.answer != MailDomain::No)
                continue;
            query.addBindValue(answer.domain);
            query.addBindValue(answer.answer == MailDomain::Yes ? 1 : 0);
            query.addBindValue(time);
            if (!query.exec()) {
                *error = queryError(query);
                return false;
            }
        }
        return true;
    });
}

QList<DomainAnswer> History::mailDomainAnswers(const QDateTime &since) const
{
    QList<DomainAnswer> result;
    std::optional<QSqlQuery> read = readQuery(
        m_writer.get(), m_connection,
        QStringLiteral("SELECT domain, takes_mail FROM mail_domains WHERE checked_at >= ?"));
    if (!read)
        return result;
    QSqlQuery &query = *read;
    query.addBindValue(timeText(since));
    if (!query.exec())
        return result;
    while (query.next())
        result.append({query.value(0).toString(),
                       query.value(1).toInt() != 0 ? MailDomain::Yes : MailDomain::No});
    return result;
}

QList<FailedPage> History::failedPages(qint64 searchId) const
{
    QList<FailedPage> result;
    std::optional<QSqlQuery> read =
        readQuery(m_writer.get(), m_connection,
                  QStringLiteral("SELECT url, depth, failure, http_status, detail, failed_at "
                                 "FROM failed_pages WHERE search_id = ? ORDER BY rowid"));
    if (!read)
        return result;
    QSqlQuery &query = *read;
    query.addBindValue(searchId);
    if (!query.exec())
        return result;
    while (query.next()) {
        FailedPage page;
        page.url = query.value(0).toString();
        page.depth = depthFromValue(query.value(1));
        const int failure = query.value(2).toInt();
        page.outcome.failure = failure > 0 && failure < FetchFailureCount ? FetchFailure(failure)
                                                                          : FetchFailure::Other;
        page.outcome.httpStatus = query.value(3).toInt();
        page.outcome.detail = query.value(4).toString();
        page.time = timeFromText(query.value(5));
        result.append(page);
    }
    return result;
}

ProvenanceMap History::provenance(qint64 searchId) const
{
    ProvenanceMap result;
    // Per address the search's earliest sighting; equal times go by the order written.
    std::optional<QSqlQuery> read = readQuery(
        m_writer.get(), m_connection,
        QStringLiteral(
            "SELECT a.address, s.page, s.depth, s.seen_at, g.pages, "
            "(SELECT label FROM searches WHERE id = :label) "
            "FROM (SELECT address_id, count(DISTINCT page) AS pages, "
            "  (SELECT rowid FROM sightings x WHERE x.search_id = :first "
            "   AND x.address_id = y.address_id ORDER BY seen_at, rowid LIMIT 1) AS first_row "
            "  FROM sightings y WHERE search_id = :search GROUP BY address_id) g "
            "JOIN sightings s ON s.rowid = g.first_row JOIN addresses a ON a.id = g.address_id"));
    if (!read)
        return result;
    QSqlQuery &query = *read;
    query.bindValue(QStringLiteral(":label"), searchId);
    query.bindValue(QStringLiteral(":first"), searchId);
    query.bindValue(QStringLiteral(":search"), searchId);
    if (!query.exec())
        return result;
    while (query.next()) {
        Provenance &p = result[query.value(0).toString()];
        p.page = query.value(1).toString();
        p.depth = depthFromValue(query.value(2));
        p.foundAt = timeFromText(query.value(3));
        p.pages = query.value(4).toInt();
        p.search = query.value(5).toString();
    }
    return result;
}

QSet<QString> History::addressesBefore(qint64 searchId) const
{
    QSet<QString> result;
    std::optional<QSqlQuery> read =
        readQuery(m_writer.get(), m_connection,
                  QStringLiteral("SELECT address FROM addresses a WHERE EXISTS "
                                 "(SELECT 1 FROM sightings WHERE address_id = a.id "
                                 "AND search_id < ?)"));
    if (!read)
        return result;
    QSqlQuery &query = *read;
    query.addBindValue(searchId);
    if (!query.exec())
        return result;
    while (query.next())
        result.insert(query.value(0).toString());
    return result;
}

QList<HistoryRow> History::rows(std::optional<QDate> since) const
{
    QList<HistoryRow> result;
    // The first sighting overall: the earliest time, then the earlier search, then the order
    // written.
    std::optional<QSqlQuery> read = readQuery(
        m_writer.get(), m_connection,
        QStringLiteral("SELECT a.address, a.first_seen, a.last_seen, s.page, s.depth, s.seen_at, "
                       "(SELECT label FROM searches WHERE id = s.search_id), "
                       "(SELECT count(DISTINCT page) FROM sightings p "
                       " WHERE p.search_id = s.search_id AND p.address_id = a.id) "
                       "FROM addresses a JOIN sightings s ON s.rowid = "
                       " (SELECT rowid FROM sightings f WHERE f.address_id = a.id "
                       "  ORDER BY seen_at, search_id, rowid LIMIT 1) "
                       "%1 ORDER BY a.first_seen, a.id")
            .arg(since ? QStringLiteral("WHERE a.first_seen >= ?") : QString()));
    if (!read)
        return result;
    QSqlQuery &query = *read;
    if (since)
        query.addBindValue(timeText(QDateTime(*since, QTime(0, 0), Qt::UTC)));
    if (!query.exec())
        return result;
    while (query.next()) {
        HistoryRow row;
        row.address = query.value(0).toString();
        row.firstSeen = timeFromText(query.value(1));
        row.lastSeen = timeFromText(query.value(2));
        row.provenance.page = query.value(3).toString();
        row.provenance.depth = depthFromValue(query.value(4));
        row.provenance.foundAt = timeFromText(query.value(5));
        row.provenance.search = query.value(6).toString();
        row.provenance.pages = query.value(7).toInt();
        result.append(row);
    }
    return result;
}

void History::close()
{
    // Must come before the members are cleared. A writeFailed() queued by the last writes can
    // still reach the owner after close() has returned.
    m_writer.reset(); // commits what is queued
    // An empty name means that nothing is open, which lets close() be called before any open() and
    // more than once.
    if (!m_connection.isEmpty())
        closeConnection(m_connection);
    m_connection.clear();
    m_path.clear();
}

} // namespace trawl
