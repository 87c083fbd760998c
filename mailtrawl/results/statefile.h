#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "mailtrawl/engine/rowlist.h"
#include "mailtrawl/engine/searchstate.h"

#include <QList>

#include <memory>
#include <optional>

namespace trawl {

class CrawlEngine;

// The state file imxpt.dll keeps the user's settings, the three lists and the counters
// between runs: one value per line, its meaning given by its position alone, UTF-8 text with
// CR LF after every line. It lives in the user's own data folder.

// The name of the state file.
inline constexpr char16_t StateFileName[] = u"imxpt.dll";

// imxpt.dll in the user's data folder (userfolders.h), creating the folder
// when it is missing. Empty, with error set, when there is no such folder.
QString stateFilePath(QString *error = nullptr);

/// Who may write the state file: the window holds this for its whole run, and a command-line
/// run that reads and writes the state holds it while it works, so that two of them never
/// replace each other's state. A holder that died leaves no stale claim.
class StateLock
{
public:
    StateLock();
    ~StateLock();
    StateLock(const StateLock &) = delete;
    StateLock &operator=(const StateLock &) = delete;

    // Takes the claim; false when another running program holds it (or its folder is
    // missing), with error saying why.
    bool acquire(QString *error = nullptr);
    bool held() const;

private:
    struct Lock;
    std::unique_ptr<Lock> m_lock;
};

/// What the state file holds, taken at one moment on the state's thread and written on any
/// thread: the values as text, the lists as snapshots of their rows.
struct StateSnapshot
{
    QByteArray head; // the values before the lists
    RowSnapshot pending;
    RowSnapshot visited;
    RowSnapshot addresses;
    bool directed = false;
    QByteArray startUrl;
    QByteArray lastFolder;
};

// The state as it stands. While a search runs, the rows of fetches not yet ended are given as
// unfinished and saved as its paging stands: the snapshot then holds what a stop would leave.
// A start page not read yet waits first, at depth 0, the start page's own level.
StateSnapshot takeStateSnapshot(const SearchState &state,
                                const QList<SearchState::Unfinished> &unfinished = {},
                                const std::optional<SearchState::Saved> &saved = {},
                                const QString &unreadStartPage = {});

// The state as the file holds it.
QByteArray stateFileText(const StateSnapshot &snapshot);
QByteArray stateFileText(const SearchState &state);

// Writes the state file, readable by its owner only. The old file is replaced only by a
// complete new one; on failure it stays as it was, and error says why.
bool writeStateFile(const QString &path, const StateSnapshot &snapshot, QString *error = nullptr);
bool writeStateFile(const QString &path, const SearchState &state, QString *error = nullptr);

enum class StateRestore {
    Missing,    // no file: the defaults, both selectors at their first entry
    Restored,   // read; values that could not be read or applied kept their defaults
    Unreadable, // a file that could not be read: the defaults, as for Missing
    Damaged,    // cut short or not what this program writes: kept aside, the defaults
};

// Sets the state to the values the window is created with, then restores what the file
// holds. programDir is the folder the last folder falls back to when the file has none; empty means
// the folder of the program's executable.
StateRestore restoreStateFile(const QString &path, SearchState &state,
                              const QString &programDir = {}, QString *error = nullptr);

enum class StateShape {
    Whole,
    Cut,       // ends before its last line
    Shapeless, // a line holds what this program never writes there
};
// Restores from the text of a state file (the state is first set to the values the window is
// created with, selectors without entry), and says whether the text was whole.
StateShape readStateText(QByteArrayView text, SearchState &state, const QString &programDir);

// The load and unload halves for the window and the command line: the state file at its
// place, a failure to save reported on standard error.
StateRestore loadState(SearchState &state, QString *error = nullptr);
bool saveState(const SearchState &state, QString *error = nullptr);
// The same for a snapshot taken while a search runs (its pages in flight wait again).
bool saveState(const StateSnapshot &snapshot, QString *error = nullptr);

// Whether Continue is available right after start: a pending row, or a stopped keyword
// search whose result paging can go on.
bool continueAvailableAtStart(const SearchState &state);

// The state after start, whatever was restored: no result paging; no search and no result-page job
// running; Continue as continueAvailableAtStart.
void applyStartupState(CrawlEngine &crawl);

} // namespace trawl
