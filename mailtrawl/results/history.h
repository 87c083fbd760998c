#pragma once

#include "mailtrawl/engine/failedpage.h"
#include "mailtrawl/engine/maildomain.h"
#include "mailtrawl/engine/provenance.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace trawl {

/// One search as the history keeps it.
struct SearchRecord
{
    qint64 id = 0;
    bool directed = false; // a crawl from a start URL, else a keyword search
    QString keyword;
    QString extraKeyword;
    QString startUrl;
    QString label;       // what an export names it by: "keyword extra" or the start URL
    QDateTime startedAt; // UTC
};

/// One address of the history with where it was first found in a search.
struct HistoryRow
{
    QString address;
    Provenance provenance; // search: the search's label
    QDateTime firstSeen;   // in any search, UTC
    QDateTime lastSeen;
};

/// The search history: history.sqlite beside the state file. Searches, addresses (first and
/// last seen), sightings (address, page, search, time) and each search's failed pages, in SQLite
/// with WAL, the schema versioned (PRAGMA user_version) and migrated on open. Sightings are written
/// on a thread of the history's own, in transactions of at most 1,000 rows or one a second, so that
/// the caller's thread never waits for the disk; a kill loses at most the batch not yet committed,
/// and the file stays consistent. A save of the state file waits for what was queued before it
/// (committer()), so the history never lags behind the state a crash leaves. The file is created
/// 0600 under a lock (several first runs at once), and its journal is folded into it on close.
class History final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(History)

public:
    // The schema this build writes; older files are migrated when opened.
    static constexpr int SchemaVersion = 4;
    static constexpr int BatchRows = 1000;
    static constexpr int BatchMs = 1000;

    explicit History(QObject *parent = nullptr);
    ~History() override; // commits what is queued, folds the journal in, then closes

    // history.sqlite in the data folder (the state file's).
    static QString defaultPath();
    // Opens (creating or migrating) the file; false, with a message naming it, when it
    // cannot be used.
    bool open(const QString &path, QString *error = nullptr);
    bool isOpen() const;
    QString path() const;
    // Deletes the history file (and its -wal and -shm); true when none is left. A file there
    // that is not a search history is left alone (false, with why).
    static bool forget(const QString &path, QString *error = nullptr);

    // A new search's record; its id (0 when the history is not open).
    qint64 beginSearch(const SearchRecord &search);
    // The record of a search, when the history holds it.
    std::optional<SearchRecord> search(qint64 id) const;
    // Which search a state file's rows belong to, so that Continue after a restart goes on
    // writing into that search's record.
    void setStateSearch(const QString &stateFile, qint64 searchId);
    std::optional<qint64> stateSearch(const QString &stateFile) const;

    // Queues sightings of a search for the writer thread; returns at once.
    void add(qint64 searchId, const QList<Sighting> &sightings);
    // Waits until everything queued is committed; false when a write failed since the
    // history was opened (told by writeFailed; writeError says which).
    bool flush();
    QString writeError() const;
    // What waits, on any thread, until everything queued so far is committed; empty when the
    // history is not open. The history must outlive the call.
    std::function<void()> committer();

    // A search's failed pages: added (a URL that failed before takes its latest failure),
    // taken out (tried again) and emptied (Clear). Queued for the writer thread.
    void addFailedPages(qint64 searchId, const QList<FailedPage> &pages);
    void removeFailedPages(qint64 searchId, const QStringList &urls);
    void clearFailedPages(qint64 searchId);
    // The failed pages of a search, in the order they failed (after flush()).
    QList<FailedPage> failedPages(qint64 searchId) const;

    // The mail check's answers (yes or no) of domains, each with the time it was asked:
    // queued for the writer thread, a domain's latest answer replacing the one before.
    void addMailDomainAnswers(const QList<DomainAnswer> &answers, const QDateTime &at);
    // The answers asked on or after since.
    QList<DomainAnswer> mailDomainAnswers(const QDateTime &since) const;

    // Where each address of a search was first found, with its pages count (after flush()).
    ProvenanceMap provenance(qint64 searchId) const;
    // The addresses that a search before searchId found.
    QSet<QString> addressesBefore(qint64 searchId) const;
    // Every address with where it was first found (the earliest sighting of the earliest
    // search), first seen on or after since when given, in the order first seen.
    QList<HistoryRow> rows(std::optional<QDate> since = {}) const;

signals:
    // A batch could not be written; told once until a batch is written again.
    void writeFailed(const QString &message);

private:
    void close();

    class Writer;
    std::unique_ptr<Writer> m_writer;
    QString m_path;
    QString m_connection; // the reading connection's name on the caller's thread
};

} // namespace trawl
