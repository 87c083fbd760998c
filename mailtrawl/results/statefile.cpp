#include "mailtrawl/results/statefile.h"
#include "mailtrawl/engine/messages.h"

#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/engine/userfolders.h"
#include "mailtrawl/results/textfile.h"
#include "mailtrawl/search/querybuilder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace trawl {

namespace {

constexpr QByteArrayView EndOfListBytes = "end";

// A text's bytes as one line: line breaks inside it would shift every later line.
QByteArray oneLineBytes(QByteArrayView utf8)
{
    QByteArray line = utf8.toByteArray();
    line.replace('\r', ' ').replace('\n', ' ');
    return line;
}

// Value forms as written: integers with a blank before a value of zero or more and a blank
// after every value; Booleans as words; strings as they stand. The text goes to write in
// pieces of about a megabyte when there is one, else it is kept whole.
class StateWriter
{
public:
    explicit StateWriter(const PieceWriter *write = nullptr) : m_write(write) {}

    void integer(qint64 value)
    {
        if (value >= 0)
            m_text += ' ';
        m_text += QByteArray::number(value);
        m_text += ' ';
        endLine();
    }
    void boolean(bool value)
    {
        m_text += value ? "True" : "False";
        endLine();
    }
    void string(const QString &value) { line(QByteArrayView(value.toUtf8())); }
    void line(QByteArrayView utf8)
    {
        if (utf8.contains('\n') || utf8.contains('\r'))
            m_text += oneLineBytes(utf8);
        else
            m_text += utf8;
        endLine();
    }
    void raw(QByteArrayView bytes) { m_text += bytes; }
    void lines(const RowSnapshot &rows)
    {
        for (qsizetype i = 0; i < rows.size() && m_good; ++i)
            line(rows.utf8At(i));
        line(EndOfListBytes);
    }
    // URL rows as the file keeps them: the URL followed by its depth digit, or the URL alone.
    // A directed crawl crawls a URL without a depth as the first level below the start page, so
    // there such a URL that ends in a digit is kept with depth 1, which it stands for: read
    // back, its last digit would otherwise be taken for a depth. The start URL is kept as typed.
    void urlRows(const RowSnapshot &rows, bool directed, QByteArrayView startUrl)
    {
        for (qsizetype i = 0; i < rows.size() && m_good; ++i) {
            const QByteArrayView url = rows.utf8At(i);
            if (url.contains('\n') || url.contains('\r'))
                m_text += oneLineBytes(url);
            else
                m_text += url;
            if (const std::optional<int> depth = rows.depthAt(i))
                m_text += char('0' + *depth);
            else if (directed && !url.isEmpty() && isAsciiDigit(url.back()) && url != startUrl)
                m_text += '1';
            endLine();
        }
        line(EndOfListBytes);
    }
    // False once a piece could not be written.
    bool finish()
    {
        if (m_write && m_good && !m_text.isEmpty())
            m_good = (*m_write)(m_text);
        m_text.clear();
        return m_good;
    }
    QByteArray take() { return std::move(m_text); }

private:
    static constexpr qsizetype PieceBytes = 1 << 20;
    static bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
    void endLine()
    {
        m_text += "\r\n";
        if (m_write && m_text.size() >= PieceBytes && m_good) {
            m_good = (*m_write)(m_text);
            m_text.resize(0); // keeps its room for the next piece
        }
    }

    const PieceWriter *m_write;
    QByteArray m_text;
    bool m_good = true;
};

std::optional<qint64> integerValue(const QString &line)
{
    bool ok = false;
    const qint64 value = line.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<bool> booleanValue(const QString &line)
{
    const QString word = line.trimmed();
    if (word.compare(QLatin1StringView("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1StringView("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

// A selector index it has: one of its entries, or -1 for none.
std::optional<int> selectorIndex(const QString &line, qsizetype entries)
{
    const auto value = integerValue(line);
    if (!value || *value < -1 || *value >= entries)
        return std::nullopt;
    return int(*value);
}

// The rows of the pending, visited and address lists, in the order the file holds them.
using FileLists = std::array<RowStore, 3>;

bool isAscii(QByteArrayView bytes)
{
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// A line of the file as a list keeps it: a URL's last digit is its depth in a directed crawl,
// whose start URL is kept as typed; a keyword search queues result links, which carry no
// depth. Bytes that are not UTF-8 are read as the replacement character, as the rest of the
// file is.
void appendRowOfFile(RowStore &rows, QByteArrayView line, bool directed, QByteArrayView startUrl)
{
    // Decoded once: the valid UTF-8 it gives is no more ASCII than the line, so it must not
    // come back here.
    QByteArray utf8;
    if (!isAscii(line)) {
        utf8 = utf8Text(line).toUtf8();
        line = utf8;
    }
    const bool depthDigit =
        directed && line != startUrl && !line.isEmpty() && line.back() >= '0' && line.back() <= '9';
    if (depthDigit)
        rows.append(line.chopped(1), line.back() - '0', {});
    else
        rows.append(line, std::nullopt, {});
}

// The file keeps the main source's position as a number, below 0 when its paging was over:
// -20 after a directed crawl, -50 after a keyword search, as the values it always held.
qint64 savedPositionValue(const SearchState::Saved &saved)
{
    if (saved.mainPosition)
        return *saved.mainPosition;
    return saved.directed ? -20 : -50;
}

// Each list is replaced once, so that a view sees one reset of it.
void setLists(SearchState &state, FileLists lists)
{
    state.pending().setRows(std::move(lists[0]));
    state.visited().setRows(std::move(lists[1]));
    state.addresses().setRows(std::move(lists[2]));
}

// The values the window is created with, the lists aside. The selectors start without an
// entry; only a missing state file puts them on their first one.
void resetValuesToDesign(SearchState &state, int selectorIndex)
{
    Settings &settings = state.settings();
    settings.resetToDefaults();
    settings.setLanguageIndex(selectorIndex);
    settings.setCountryIndex(selectorIndex);
    state.saved = {false, 0};
    state.clearCounters();
}

void resetToDesign(SearchState &state, int selectorIndex)
{
    resetValuesToDesign(state, selectorIndex);
    setLists(state, {});
}

QString programFolder(const QString &programDir)
{
    return programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
}

// Takes the values in file order, the lists' rows into lists. Reading stops at the end of the
// file: what follows keeps the value it has. Returns false when the file ended before the
// folder line (listsEnded tells whether the lists were whole); shapeless is set when a line that
// this program always writes as a number or a truth value holds something else (the file is not a
// state file, or not one any more).
bool readValues(TextLines &lines, SearchState &state, FileLists &lists, bool &shapeless,
                bool &listsEnded)
{
    Settings &settings = state.settings();
    using Apply = std::function<void(const QString &line)>;
    const auto text = [&settings](void (Settings::*set)(const QString &)) -> Apply {
        return [&settings, set](const QString &line) {
            (settings.*set)(line);
        };
    };

    // Lines 1 to 25, in their order.
    std::vector<Apply> values{
        [&](const QString &line) {
            if (const auto index = selectorIndex(line, languageEntries().size()))
                settings.setLanguageIndex(*index);
        },
        [&](const QString &line) {
            if (const auto index = selectorIndex(line, countryEntries().size()))
                settings.setCountryIndex(*index);
        },
        [&](const QString &line) {
            // Below 0: the main source's paging was over.
            if (const auto value = integerValue(line))
                state.saved.mainPosition =
                    *value >= 0 ? std::optional<qint64>(*value) : std::nullopt;
            else
                shapeless = true;
        },
        [&](const QString &line) {
            if (const auto value = booleanValue(line)) {
                state.saved.directed = *value;
                settings.setUrlPageShown(*value);
            } else {
                shapeless = true;
            }
        },
        [&](const QString &line) {
            if (const auto value = booleanValue(line))
                settings.setFilterPageShown(*value);
            else
                shapeless = true;
        },
        text(&Settings::setKeyword),
        text(&Settings::setExtraKeyword),
        text(&Settings::setStartUrl),
        [&](const QString &line) {
            const auto value = integerValue(line);
            if (value && (*value == 0 || *value == 1))
                settings.setStaySite(*value == 1);
            else
                shapeless = true;
        },
        // A caption that stands for no value the setting may hold leaves the setting as it is.
        [&](const QString &line) {
            if (const auto seconds = Settings::timeoutOfCaption(line))
                settings.setTimeoutSeconds(*seconds);
        },
        [&](const QString &line) {
            if (const auto depth = Settings::depthOfCaption(line))
                settings.setDepth(*depth);
        },
        [&](const QString &line) {
            if (const auto fetches = Settings::parallelOfCaption(line))
                settings.setParallelFetches(*fetches);
        },
    };
    for (int box = 0; box < 4; ++box)
        values.push_back(
            [&settings, box](const QString &line) { settings.setFilterText(box, line); });
    for (int i = 0; i < CounterCount; ++i)
        values.push_back(
            [&state, i](const QString &line) { state.setCounterText(Counter(i), line); });

    for (const Apply &apply : values) {
        if (lines.atEnd())
            return false;
        apply(lines.next());
    }

    const QByteArray startUrl = settings.startUrl().toUtf8();
    for (size_t which = 0; which < lists.size(); ++which) {
        RowStore &rows = lists[which];
        const bool urls = which < 2;
        bool ended = false;
        while (!lines.atEnd()) {
            const QByteArrayView line = lines.nextBytes();
            if (line == EndOfListBytes) {
                ended = true;
                break;
            }
            if (urls)
                appendRowOfFile(rows, line, state.saved.directed, startUrl);
            else
                appendRowOfFile(rows, line, false, {});
        }
        if (!ended)
            return false;
    }
    // The folder line may be empty, which ends the text: what came before is whole.
    listsEnded = true;

    if (lines.atEnd())
        return false;
    const QString lastFolder = lines.next();
    if (lastFolder.isEmpty())
        return false;
    settings.setLastFolder(lastFolder);
    return true;
}

} // namespace

QString stateFilePath(QString *error)
{
    const QString folder = userDataFolder();
    if (folder.isEmpty()) {
        if (error)
            *error = Messages::tr("没有用户数据文件夹，无法保存状态");
        return {};
    }
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = writeFailureText(folder, Messages::tr("无法创建文件夹"));
        return {};
    }
    return folder + u'/' + QString::fromUtf16(StateFileName);
}

struct StateLock::Lock
{
    explicit Lock(const QString &path) : file(path) {}
    QLockFile file;
};

StateLock::StateLock() = default;

StateLock::~StateLock()
{
    if (m_lock)
        m_lock->file.unlock();
}

bool StateLock::acquire(QString *error)
{
    if (held())
        return true;
    QString why;
    const QString statePath = stateFilePath(&why);
    if (statePath.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    m_lock = std::make_unique<Lock>(statePath + QStringLiteral(".lock"));
    // Never stale while its owner lives: a claim is dropped only when its process is gone.
    m_lock->file.setStaleLockTime(0);
    if (m_lock->file.tryLock(0))
        return true;
    qint64 pid = 0;
    QString host;
    QString application;
    const bool held = m_lock->file.error() == QLockFile::LockFailedError &&
                      m_lock->file.getLockInfo(&pid, &host, &application) && pid > 0;
    m_lock.reset();
    if (error) {
        // No claim could be made at all (a read-only folder): no other program is to blame.
        *error = held ? Messages::tr("另一个 Trawlmark（进程 %1）正在使用保存的状态").arg(pid)
                      : writeFailureText(QFileInfo(statePath).absolutePath(),
                                         Messages::tr("无法在这个文件夹中写入"));
    }
    return false;
}

bool StateLock::held() const
{
    return m_lock && m_lock->file.isLocked();
}

StateSnapshot takeStateSnapshot(const SearchState &state,
                                const QList<SearchState::Unfinished> &unfinished,
                                const std::optional<SearchState::Saved> &saved,
                                const QString &unreadStartPage)
{
    const Settings &settings = state.settings();
    const SearchState::Saved values = saved.value_or(state.saved);
    StateSnapshot snapshot;
    snapshot.directed = values.directed;
    snapshot.startUrl = settings.startUrl().toUtf8();
    snapshot.lastFolder = settings.lastFolder().toUtf8();

    // Rows whose fetch never ended wait again at the front, as a stop would leave them; a
    // visited row that took the place of an earlier visit gives it back.
    const RowStore &pending = state.pending().store();
    const RowStore &visited = state.visited().store();
    if (!unreadStartPage.isEmpty())
        snapshot.pending.append(unreadStartPage, 0);
    QHash<qsizetype, const SearchState::Unfinished *> cut;
    for (const SearchState::Unfinished &row : unfinished) {
        if (row.visitedRow >= 0 && row.visitedRow < visited.size() &&
            !cut.contains(row.visitedRow)) {
            cut.insert(row.visitedRow, &row);
            snapshot.pending.append(visited, row.visitedRow);
        }
    }
    snapshot.pending.appendAll(pending);
    if (cut.isEmpty()) {
        snapshot.visited.appendAll(visited);
    } else {
        for (qsizetype i = 0; i < visited.size(); ++i) {
            const auto it = cut.constFind(i);
            if (it == cut.cend())
                snapshot.visited.append(visited, i);
            else if (const std::optional<UrlRow> &replaced = it.value()->replaced)
                snapshot.visited.append(replaced->url, replaced->depth);
        }
    }
    snapshot.addresses.appendAll(state.addresses().store());

    StateWriter out;
    out.integer(settings.languageIndex());
    out.integer(settings.countryIndex());
    out.integer(savedPositionValue(values));
    out.boolean(values.directed);
    out.boolean(settings.filterPageShown());
    out.string(settings.keyword());
    out.string(settings.extraKeyword());
    out.string(settings.startUrl());
    out.integer(settings.staySite() ? 1 : 0);
    out.string(Settings::timeoutCaption(settings.timeoutSeconds()));
    out.string(Settings::depthCaption(settings.depth()));
    out.string(Settings::parallelCaption(settings.parallelFetches()));
    for (int box = 0; box < 4; ++box)
        out.string(settings.filterText(box));
    for (int i = 0; i < CounterCount; ++i) {
        const auto counter = Counter(i);
        QString text = state.counterText(counter);
        // The counts as the lists written stand.
        if (!cut.isEmpty() && !text.isEmpty() && counter == Counter::PendingUrls)
            text = QString::number(snapshot.pending.size());
        else if (!cut.isEmpty() && !text.isEmpty() && counter == Counter::VisitedUrls)
            text = QString::number(snapshot.visited.size());
        out.string(text);
    }
    snapshot.head = out.take();
    return snapshot;
}

namespace {

void writeState(const StateSnapshot &snapshot, StateWriter &out)
{
    out.raw(snapshot.head);
    out.urlRows(snapshot.pending, snapshot.directed, snapshot.startUrl);
    out.urlRows(snapshot.visited, snapshot.directed, snapshot.startUrl);
    out.lines(snapshot.addresses);
    out.line(snapshot.lastFolder);
}

} // namespace

QByteArray stateFileText(const StateSnapshot &snapshot)
{
    StateWriter out;
    writeState(snapshot, out);
    return out.take();
}

QByteArray stateFileText(const SearchState &state)
{
    return stateFileText(takeStateSnapshot(state));
}

bool writeStateFile(const QString &path, const StateSnapshot &snapshot, QString *error)
{
    return replaceFileWith(
        path,
        [&snapshot](const PieceWriter &write) {
            StateWriter out(&write);
            writeState(snapshot, out);
            out.finish();
        },
        FileAccess::OwnerOnly, error);
}

bool writeStateFile(const QString &path, const SearchState &state, QString *error)
{
    return writeStateFile(path, takeStateSnapshot(state), error);
}

StateShape readStateText(QByteArrayView text, SearchState &state, const QString &programDir)
{
    resetValuesToDesign(state, -1);
    TextLines lines(text);
    FileLists lists;
    bool shapeless = false;
    bool whole = false;
    if (!readValues(lines, state, lists, shapeless, whole))
        state.settings().setLastFolder(programFolder(programDir));
    setLists(state, std::move(lists));
    return shapeless ? StateShape::Shapeless : !whole ? StateShape::Cut : StateShape::Whole;
}

QString keepDamagedAside(const QString &path, QString *error)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    if (!QFile::rename(path, aside)) {
        if (error)
            *error = writeFailureText(aside, Messages::tr("无法移动损坏的状态文件"));
        return {};
    }
    return aside;
}

StateRestore restoreStateFile(const QString &path, SearchState &state, const QString &programDir,
                              QString *error)
{
    if (!QFile::exists(path)) {
        resetToDesign(state, 0);
        return StateRestore::Missing;
    }
    QByteArray text;
    if (!readWholeFile(path, text, error)) {
        resetToDesign(state, 0);
        return StateRestore::Unreadable;
    }
    const StateShape shape = readStateText(text, state, programDir);
    if (shape == StateShape::Whole)
        return StateRestore::Restored;
    // Continued over, a damaged file would lose for good what it still holds: it is kept
    // aside and the search starts clean.
    resetToDesign(state, 0);
    QString why;
    const QString aside = keepDamagedAside(path, &why);
    if (error) {
        const QString damage = shape == StateShape::Cut ? Messages::tr("它在结尾之前就断了")
                                                        : Messages::tr("它不是状态文件的样子");
        *error =
            aside.isEmpty()
                ? Messages::tr("状态文件 %1 已损坏（%2），也无法移开：%3")
                      .arg(QDir::toNativeSeparators(path), damage, why)
                : Messages::tr("状态文件 %1 已损坏（%2）；它已保存为 %3，搜索从头开始")
                      .arg(QDir::toNativeSeparators(path), damage, QDir::toNativeSeparators(aside));
    }
    return StateRestore::Damaged;
}

StateRestore loadState(SearchState &state, QString *error)
{
    QString why;
    const QString path = stateFilePath(&why);
    StateRestore outcome = StateRestore::Unreadable;
    if (path.isEmpty())
        resetToDesign(state, 0);
    else
        outcome = restoreStateFile(path, state, {}, &why);
    if (outcome == StateRestore::Unreadable || outcome == StateRestore::Damaged) {
        qWarning().noquote() << why;
        if (error)
            *error = why;
    }
    return outcome;
}

bool saveState(const SearchState &state, QString *error)
{
    return saveState(takeStateSnapshot(state), error);
}

bool saveState(const StateSnapshot &snapshot, QString *error)
{
    QString why;
    const QString path = stateFilePath(&why);
    const bool saved = !path.isEmpty() && writeStateFile(path, snapshot, &why);
    if (!saved) {
        qWarning().noquote() << why;
        if (error)
            *error = why;
    }
    return saved;
}

bool continueAvailableAtStart(const SearchState &state)
{
    return !state.pending().isEmpty() || state.saved.keywordSearchToResume();
}

void applyStartupState(CrawlEngine &crawl)
{
    SearchState &state = crawl.state();
    state.paging = {};
    state.setRunning(false);
    crawl.setContinueEnabled(continueAvailableAtStart(state));
}

} // namespace trawl
