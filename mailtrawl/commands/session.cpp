/*
 * Joins the search state, crawl engine, keyword search, list files, checkpoints, mail check and
 * history into one object for the front ends. What a crawl finds changes the shared state, whose
 * change signal feeds the mail check and is then passed on, while a timer moves new sightings into
 * the history under the current search id. A search is recorded once its command has been
 * accepted. Checkpoints and the final save hand the sightings over first, so that the state file
 * does not get ahead of the history. Many of the other methods just pass the call to the piece
 * that owns the data.
 */
#include "mailtrawl/commands/session.h"

#include "common/pagetransfer.h"
#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/commands/urlimport.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/engine/messages.h"
#include "mailtrawl/engine/pagepulljob.h"
#include "mailtrawl/engine/pagepulllink.h"
#include "mailtrawl/engine/pagestep.h"
#include "mailtrawl/engine/roleaccount.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/checkpoints.h"
#include "mailtrawl/results/history.h"
#include "mailtrawl/results/listactions.h"
#include "mailtrawl/results/statefile.h"
#include "mailtrawl/results/textfile.h"
#include "mailtrawl/search/bravesource.h"
#include "mailtrawl/search/keywordsearch.h"
#include "mailtrawl/search/querybuilder.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace trawl {

// Builds the pieces in order of need: the state, the engine on it, then what drives or watches the
// engine. When the caller brings its own job factory no link is made, so m_link stays null and the
// code that uses it has to test for that.
Session::Session(Clock &clock, Prompter &prompter, FileChooser &chooser, PageJobFactory newJob,
                 QObject *parent)
    : QObject(parent), m_prompter(prompter), m_chooser(chooser)
{
    if (!newJob) {
        m_link = std::make_unique<PagePullLink>();
        // The factory is copied into several pieces below, so it holds a bare pointer to the link;
        // the link must outlive the jobs made from it.
        newJob = [link = m_link.get()] {
            return std::make_unique<PagePullJob>(*link);
        };
    }
    m_newJob = newJob;
    m_state = std::make_unique<SearchState>();
    m_crawl = std::make_unique<CrawlEngine>(*m_state, clock, prompter, newJob);
    m_keyword = std::make_unique<KeywordSearch>(*m_crawl, newJob);
    if (m_link) {
        connect(m_link.get(), &PagePullLink::serverRestarted, m_crawl.get(),
                &CrawlEngine::fetchHelperRestarted);
        connect(m_link.get(), &PagePullLink::serverKeepsStopping, m_crawl.get(),
                &CrawlEngine::fetchHelperKeepsStopping);
    }
    m_keyword->setMetaSearch(MetaSearchConfig::load());
    m_keyword->setBrave(BraveConfig::load());
    m_keyword->setSources(storedSources());
    m_commands = std::make_unique<SearchCommands>(*m_crawl, prompter);
    m_commands->setKeywordSearch({[this](const QString &q) { m_keyword->start(q); },
                                  [this](const QString &q) {
                                      m_keyword->resume(q);
                                  }});
    m_listFiles = std::make_unique<ListFileCommands>(*m_state, chooser, prompter);
    m_checkpoints = std::make_unique<Checkpoints>(*m_state, *m_crawl, clock);
    m_checkpoints->setIntervalSeconds(DefaultCheckpointSeconds);
    // The history takes every sighting up to the snapshot and commits it before the file is
    // replaced, so that a crash never leaves the state ahead of the history.
    m_checkpoints->setBeforeWrite([this]() -> std::function<void()> {
        // While no history is open the function returned is an empty one, which leaves the
        // checkpoint nothing to commit.
        writeSightings();
        return m_history ? m_history->committer() : std::function<void()>();
    });
    // The sightings go to the history's own thread once a second; it commits them in batches.
    m_historyTimer = new QTimer(this);
    m_historyTimer->setInterval(History::BatchMs);
    connect(m_historyTimer, &QTimer::timeout, this, &Session::writeSightings);
    connect(m_crawl.get(), &CrawlEngine::searchEnded, this, [this] {
        // The timer stops with the search, so this last call picks up what was seen since the
        // final tick.
        m_historyTimer->stop();
        writeSightings();
    });
    // New addresses go to the mail check with each batch of changes, before the front ends
    // hear of them.
    connect(m_state.get(), &SearchState::changed, this, &Session::feedMailCheck);
    forwardSignals();
}

// The front ends hear of the pieces through the session alone. Connected after the pieces'
// own connections, so a front end hears of a change after the engine has acted on it.
void Session::forwardSignals()
{
    connect(m_state.get(), &SearchState::counterChanged, this, &Session::counterChanged);
    connect(m_state.get(), &SearchState::failedPagesChanged, this, &Session::failedPagesChanged);
    connect(m_state.get(), &SearchState::changed, this, &Session::changesTold);
    connect(m_crawl.get(), &CrawlEngine::statusChanged, this, &Session::statusChanged);
    connect(m_crawl.get(), &CrawlEngine::failureReported, this, &Session::failureReported);
    connect(m_crawl.get(), &CrawlEngine::continueEnabledChanged, this,
            &Session::continueAvailableChanged);
    connect(m_crawl.get(), &CrawlEngine::searchEnded, this, &Session::searchEnded);
    connect(m_crawl.get(), &CrawlEngine::ticked, this, &Session::ticked);
    connect(m_commands.get(), &SearchCommands::searchStarted, this, &Session::searchStarted);
    connect(m_keyword.get(), &KeywordSearch::progressChanged, this, &Session::progressChanged);
    connect(m_listFiles.get(), &ListFileCommands::writeFailed, this, &Session::writeFailed);
    connect(m_checkpoints.get(), &Checkpoints::saved, this, [this] {
        m_checkpointFailing = false;
        emit checkpointSaved();
    });
    // Told once, not every minute while the disk stays full.
    connect(m_checkpoints.get(), &Checkpoints::saveFailed, this, [this](const QString &error) {
        // std::exchange returns the old value: the first failure finds false and is told, the next
        // ones find true and are not. The saved handler above sets the flag back, so a failure
        // after a good save is told again.
        if (!std::exchange(m_checkpointFailing, true))
            emit failureReported(error);
    });
    connect(m_keyword.get(), &KeywordSearch::resultJobsRunningChanged, this,
            [this](bool anyRunning) {
                // The signal comes with either value; only the change to no running job is passed
                // on.
                if (!anyRunning)
                    emit resultJobsIdle();
            });
}

// Members go in reverse order: commands and jobs before the state they use, the link last.
Session::~Session()
{
    // A write along the way may still wait for the history, which goes first.
    m_checkpoints->waitForWrite();
    // The last sightings are handed over here because the members, the state and the history among
    // them, are destroyed only after this body has run.
    writeSightings();
    // A search that ended at once may leave the load of libcurl it began still running.
    fetch::waitForCurlLoad();
}

// Returns whether the link's server was started, and so false when the session runs on a factory
// from outside. The loading below goes ahead in either case.
bool Session::startFetchServer()
{
    // A search is about to start. The fetch server's start-up is on the first page's way, so
    // it goes first; what the slots' fetches and the checks need loads meanwhile.
    const bool started = m_link && m_link->start();
    // A crawl of the start page alone fetches nothing here: loading libcurl would only take
    // a core from pagepull, which loads its own.
    const bool startPageOnly = m_state->directedCrawl() && m_state->settings().depth() == 1 &&
                               m_state->pending().isEmpty();
    // A keyword search, a depth other than 1 or a single pending row is enough to make fetches
    // from this process likely, and then libcurl is loaded ahead.
    if (!startPageOnly)
        fetch::preloadCurl();
    m_crawl->readListsAhead();
    return started;
}

// All or nothing: one bad file returns before anything is set, leaving the certificates of this
// process and the arguments of the fetch server as they were. On success both get them, since
// pages are fetched in both places.
bool Session::trustCertificateAuthorities(const QStringList &files, QString *error)
{
    QByteArray pem;
    QString failed;
    if (!fetch::readCaCertificates(files, pem, &failed)) {
        // Read once more for the reason: a file that cannot be read, or one without a
        // certificate.
        QByteArray text;
        QString why;
        if (error)
            *error = readWholeFile(failed, text, &why)
                         ? Messages::tr("%1 中没有 PEM 格式的证书").arg(failed)
                         : why;
        return false;
    }
    QStringList arguments;
    // The paths are made absolute because another process reads them, and a relative one would
    // depend on that process's working directory.
    for (const QString &file : files)
        arguments << QStringLiteral("--extra-ca") << QFileInfo(file).absoluteFilePath();
    fetch::setExtraCaCertificates(pem);
    if (m_link)
        m_link->setArguments(arguments);
    return true;
}

// The mark is a position in the table of choices, not a number of seconds. With a table of three,
// marks 0 to 2 are taken, while -1 or 3 leaves the setting as it is. Depth and parallel fetches
// work the same way.
void Session::chooseTimeout(int mark)
{
    if (mark >= 0 && mark < int(Settings::timeoutMarks().size()))
        m_state->settings().setTimeoutSeconds(Settings::timeoutMarks().at(size_t(mark)));
}

void Session::chooseDepth(int mark)
{
    if (mark >= 0 && mark < int(Settings::depthMarks().size()))
        m_state->settings().setDepth(Settings::depthMarks().at(size_t(mark)));
}

void Session::chooseParallel(int mark)
{
    if (mark >= 0 && mark < int(Settings::parallelMarks().size()))
        m_state->settings().setParallelFetches(Settings::parallelMarks().at(size_t(mark)));
}

// The command goes first: when it refuses, the record and the mail check of the last search stay
// in place. Once it accepts, the search gets a record of its own before a new mail check is made.
bool Session::start()
{
    if (!m_commands->start())
        return false;
    recordSearch(false);
    // A new search asks again what the last one asked (answers of the day come from the
    // history).
    m_mailCheck.reset();
    m_mailFed = 0;
    if (m_mailConfig.verify)
        newMailCheck();
    // Saved once at once, while it is small: a search killed in its first seconds can still
    // be continued.
    if (m_state->running())
        m_checkpoints->saveNow();
    return true;
}

void Session::stop()
{
    m_commands->stop();
}

// Keeps a mail check that already exists, and with it the answers it holds, where start() throws
// it away. The feed then goes on from the first row not handed over yet; after a restart the check
// is new and that is row 0.
bool Session::continueSearch()
{
    if (!m_commands->continueSearch())
        return false;
    recordSearch(true);
    if (m_mailConfig.verify && !m_mailCheck)
        newMailCheck();
    feedMailCheck();
    return true;
}

const MailCheckConfig &Session::mailCheck() const
{
    return m_mailConfig;
}

// Can be called in the middle of a search. The marking callbacks are made anew from the given
// settings, and one whose option is off stays unset. A running check is dropped only for a change
// of DNS server; its replacement starts at row 0 and is handed the whole list again.
void Session::setMailCheck(const MailCheckConfig &config)
{
    // Has to be compared before the next line overwrites the old settings.
    const bool serverChanged = config.dnsServer != m_mailConfig.dnsServer;
    m_mailConfig = config;
    AddressMarking marking;
    if (config.filters())
        marking.shown = [this](const QString &address) {
            return addressShown(address);
        };
    if (config.verify)
        marking.marks = [this](const QString &address) {
            return addressMarks(address);
        };
    m_listFiles->setAddressMarking(marking);
    if (m_mailCheck && serverChanged)
        m_mailCheck.reset();
    if (!m_mailCheck && config.verify && running())
        newMailCheck();
    if (m_mailCheck)
        feedMailCheck();
}

// Replaces the current check, if there is one. The new one is given a bare pointer to the history,
// or null when history is off or cannot be opened, so the check must go before the history does. A
// setup error is reported, but the check is kept.
void Session::newMailCheck()
{
    History *history = m_state->settings().keepHistory() ? openHistory() : nullptr;
    m_mailCheck = std::make_unique<MailCheck>(m_mailConfig, history);
    m_mailFed = 0;
    connect(m_mailCheck.get(), &MailCheck::answered, this, &Session::mailCheckAnswered);
    connect(m_mailCheck.get(), &MailCheck::idle, this, &Session::mailCheckIdle);
    if (!m_mailCheck->setupError().isEmpty())
        emit failureReported(Messages::tr("无法查询 DNS：%1").arg(m_mailCheck->setupError()));
}

// m_mailFed counts the leading rows already handed over. With 10 rows and m_mailFed at 7, rows 7,
// 8 and 9 go to the check and it ends at 10, so a call without new rows does nothing. If the list
// is cleared and grows to 4 rows, 10 is more than 4 and feeding starts from the top.
void Session::feedMailCheck()
{
    if (!m_mailCheck || !m_mailConfig.verify)
        return;
    const RowList &rows = m_state->addresses();
    if (m_mailFed > rows.size()) // cleared
        m_mailFed = 0;
    for (; m_mailFed < rows.size(); ++m_mailFed)
        m_mailCheck->checkAddress(rows.at(m_mailFed));
}

// Checks just the given addresses, even with the verify setting off, and makes a check if there is
// none. m_mailFed is not moved on, so the feed may hand the same addresses over again later.
void Session::checkAddresses(const QStringList &addresses)
{
    if (!m_mailCheck)
        newMailCheck();
    for (const QString &address : addresses)
        m_mailCheck->checkAddress(address);
}

void Session::checkAllAddresses()
{
    if (!m_mailCheck)
        newMailCheck();
    // The feed position is itself the loop counter. It ends at the size of the list, so the next
    // feedMailCheck() takes only rows added after this call.
    const RowList &rows = m_state->addresses();
    for (m_mailFed = 0; m_mailFed < rows.size(); ++m_mailFed)
        m_mailCheck->checkAddress(rows.at(m_mailFed));
}

bool Session::mailCheckBusy() const
{
    return m_mailCheck && m_mailCheck->busy();
}

// Without a check the domain stays Pending, but a role account can still be told from the address
// alone.
AddressMarks Session::addressMarks(const QString &address) const
{
    if (!m_mailCheck)
        return {MailDomain::Pending, isRoleAccount(address)};
    return m_mailCheck->marks(address);
}

// An address has to pass both filters. With the domain filter and verify on, one whose domain is
// still Pending stays hidden until the answer is Yes; with verify off the domain filter lets it
// through.
bool Session::addressShown(const QString &address) const
{
    if (!m_mailConfig.filters())
        return true;
    if (m_mailConfig.noRoleAccounts && isRoleAccount(address))
        return false;
    // Without the check no domain is known to take mail: the filter waits for it.
    return !m_mailConfig.onlyMailDomains || !m_mailConfig.verify ||
           addressMarks(address).mailDomain == MailDomain::Yes;
}

// Opens the history at first need and returns the same object while it stays open; the session
// keeps ownership. A new History is stored only after open() succeeds, so a failure gives null,
// leaves m_history as it was, and a later call tries again.
History *Session::openHistory(QString *error)
{
    if (m_history && m_history->isOpen())
        return m_history.get();
    const QString path = History::defaultPath();
    if (path.isEmpty()) {
        if (error)
            *error = Messages::tr("没有存放搜索历史的文件夹");
        return nullptr;
    }
    auto history = std::make_unique<History>();
    if (!history->open(path, error))
        return nullptr;
    // Told once, not every second while the disk stays full.
    connect(history.get(), &History::writeFailed, this, [this](const QString &message) {
        // A later write that succeeds does not reset this flag as it does for checkpoints;
        // forgetHistory() does.
        if (!std::exchange(m_historyFailing, true))
            emit failureReported(message);
    });
    m_history = std::move(history);
    return m_history.get();
}

// Settles which history record the sightings go to, with m_searchId 0 meaning none. A new search
// begins a record, while a continued one keeps its own. If history is off or cannot be opened, the
// state is told not to collect sightings, and the search itself goes on.
void Session::recordSearch(bool continuing)
{
    if (!m_state->settings().keepHistory()) {
        m_state->setRecordSightings(false);
        return;
    }
    QString error;
    History *history = openHistory(&error);
    if (!history) {
        m_state->setRecordSightings(false);
        // The text is kept as well as reported, so that flushHistory() can still give it as the
        // reason later.
        m_historyError = Messages::tr("这次搜索没有记入搜索历史：%1").arg(error);
        emit failureReported(m_historyError);
        return;
    }
    const QString stateFile = stateFilePath();
    // After a restart the id is not in memory, so it is looked up by the state file; value_or(0)
    // turns an unknown file into "no record".
    if (continuing && m_searchId == 0)
        m_searchId = history->stateSearch(stateFile).value_or(0);
    // An id can be known and yet have no record left in the history. Continuing with id 12 keeps
    // 12 if search(12) finds it; otherwise a new record is begun from the current settings.
    if (!continuing || m_searchId == 0 || !history->search(m_searchId)) {
        const Settings &settings = m_state->settings();
        SearchRecord record;
        record.directed = settings.urlPageShown();
        record.keyword = settings.keyword();
        record.extraKeyword = settings.extraKeyword();
        record.startUrl = settings.startUrl();
        record.label = m_state->searchLabel();
        record.startedAt = QDateTime::currentDateTimeUtc();
        m_searchId = history->beginSearch(record);
    }
    // Ties the state file to this record, which is how load() and a continued search find it after
    // a restart.
    if (!stateFile.isEmpty())
        history->setStateSearch(stateFile, m_searchId);
    // Sightings need a record to belong to, so none are collected if no id could be had.
    m_state->setRecordSightings(m_searchId != 0);
    m_historyTimer->start();
}

void Session::writeFailedPages() const
{
    QList<FailedPage> pages = m_state->takeNewFailedPages();
    if (!pages.isEmpty() && m_history && m_searchId != 0)
        m_history->addFailedPages(m_searchId, pages);
}

void Session::writeSightings() const
{
    // Failed pages go first and separately, because the return below for an empty list of
    // sightings must not hold them back.
    writeFailedPages();
    // The sightings are taken from the state before the history is tested, so without a history
    // they are dropped and do not pile up. The method can be const because it changes only what
    // its member pointers lead to, which lets save() call it.
    QList<Sighting> sightings = m_state->takeSightings();
    if (sightings.isEmpty() || !m_history || m_searchId == 0)
        return;
    m_history->add(m_searchId, sightings);
}

bool Session::flushHistory(QString *error)
{
    writeSightings();
    QString why = m_historyError;
    // flush() stands before why.isEmpty() in the condition, so it runs even when an earlier error
    // is already known. That earlier error is the one returned, because it means the search was
    // not recorded at all.
    if (m_history && !m_history->flush() && why.isEmpty())
        why = m_history->writeError();
    if (error)
        *error = why;
    return why.isEmpty();
}

QSet<QString> Session::addressesFoundBefore()
{
    writeSightings();
    History *history = openHistory();
    if (!history)
        return {};
    // Without a record of this search, every search the history holds came before it.
    return history->addressesBefore(m_searchId != 0 ? m_searchId
                                                    : std::numeric_limits<qint64>::max());
}

// Reads through a History of its own that is gone when the call ends, so m_history is not opened
// for a mere look. On failure rows is left as it was; without a history file it is emptied and the
// call succeeds.
bool Session::readHistory(std::optional<QDate> since, QList<HistoryRow> &rows, QString *error)
{
    const QString path = History::defaultPath();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        rows.clear();
        return true; // no history yet: nothing in it
    }
    History history;
    if (!history.open(path, error))
        return false;
    rows = history.rows(since);
    return true;
}

bool Session::importUrls()
{
    return importUrlListCommand(*m_crawl, m_chooser, m_prompter);
}

bool Session::clear()
{
    if (!clearAllData(*m_crawl, m_prompter))
        return false;
    // The failed pages go with the lists, in the history too.
    if (m_history && m_searchId != 0)
        m_history->clearFailedPages(m_searchId);
    return true;
}

ListFileCommands::Outcome Session::saveAddresses()
{
    return m_listFiles->saveAddressList();
}

ListFileCommands::Outcome Session::saveAddresses(const QStringList &addresses)
{
    return m_listFiles->saveAddressList(addresses);
}

ListFileCommands::Outcome Session::exportUrls()
{
    return m_listFiles->exportUrlList();
}

void Session::sortAddresses()
{
    m_listFiles->sortAddressList();
}

ImportResult Session::importUrlFile(const QString &path)
{
    // The qualified name is needed: inside the class, importUrlFile alone finds this method, which
    // hides the free function. The same holds for the other trawl:: calls in this class that share
    // a method's name.
    return trawl::importUrlFile(path, *m_crawl, m_prompter);
}

void Session::startScan()
{
    m_state->zeroCounts();
    // Scanned files have a tally apart from the crawl's, and documentsNote() adds the two
    // together.
    m_scanDocuments = {};
}

void Session::scanPage(QByteArrayView page, QByteArrayView contentType, const QString &source)
{
    // A file's links lead nowhere to crawl.
    // The source's extension is a hint to the kind, as a URL's is.
    m_scanDocuments.add(readPage(*m_state,
                                 {QUrl(source, QUrl::TolerantMode), {}, contentType, page},
                                 {{source, std::nullopt, {}}, {}, false}));
}

const MetaSearchConfig &Session::metaSearch() const
{
    return m_keyword->metaSearch();
}

void Session::setMetaSearch(const MetaSearchConfig &config)
{
    m_keyword->setMetaSearch(config);
}

const BraveConfig &Session::brave() const
{
    return m_keyword->brave();
}

void Session::setBrave(const BraveConfig &config)
{
    m_keyword->setBrave(config);
}

const std::optional<QList<Service>> &Session::sources() const
{
    return m_keyword->sources();
}

void Session::setSources(const std::optional<QList<Service>> &sources)
{
    m_keyword->setSources(sources);
}

QList<Service> Session::defaultSources(const MetaSearchConfig &metaSearch, const BraveConfig &brave)
{
    return KeywordSearch::defaultServices(metaSearch, brave);
}

// Tries the key on a copy of the settings, so those in use do not change whatever the answer. The
// verdict comes later through braveKeyChecked, or at once if no job can be made. A second call
// replaces the job, and a check still under way then ends without a verdict.
void Session::checkBraveKey(const QString &key)
{
    BraveConfig config = brave();
    config.key = key;
    const BraveSource source(config);
    m_keyCheck = newPageJob();
    if (!m_keyCheck) {
        emit braveKeyChecked(
            Messages::tr("不能使用：%1").arg(failureReason({FetchFailure::Other, 0, {}})), false);
        return;
    }
    // The handler is connected before start() is called, so that a job finishing at once is heard
    // too.
    PageJob *job = m_keyCheck.get();
    connect(job, &PageJob::finished, this, [this, job](const QByteArray &page) {
        const QString bad = BraveSource::verdict(job->outcome(), page);
        if (bad.isEmpty())
            emit braveKeyChecked(Messages::tr("密钥可以使用，Brave Search API 回答了 %1 条结果")
                                     .arg(readBraveAnswer(page).results),
                                 true);
        else
            emit braveKeyChecked(Messages::tr("不能使用：%1").arg(bad), false);
        // Let go after the handler: the job is the sender.
        m_keyCheck.release()->deleteLater();
    });
    fetch::Request request = source.request({QStringLiteral("email"), {}, {}}, 0);
    request.timeoutSeconds = m_crawl->requestTimeout();
    job->start(request);
}

void Session::setExiting(bool exiting)
{
    m_crawl->setExiting(exiting);
}

void Session::setNotifyInterval(int ms)
{
    m_state->setNotifyInterval(ms);
}

void Session::flushNotifications()
{
    m_state->flushNotifications();
}

std::unique_ptr<PageJob> Session::newPageJob() const
{
    return m_newJob ? m_newJob() : nullptr;
}

Settings &Session::settings()
{
    return m_state->settings();
}

const Settings &Session::settings() const
{
    return m_state->settings();
}

const RowList &Session::list(ResultList which) const
{
    return m_state->list(which);
}

// The list is itself the model, so a view sees the live rows. It still belongs to the state and
// must not be deleted by the caller.
QAbstractItemModel *Session::model(ResultList which) const
{
    return &m_state->list(which);
}

Counters Session::counters() const
{
    Counters now;
    // Relies on the Counter values running from 0 to CounterCount - 1, as i serves both as the
    // enumerator and as the index.
    for (int i = 0; i < CounterCount; ++i) {
        now.values[size_t(i)] = m_state->count(Counter(i));
        now.texts[size_t(i)] = m_state->counterText(Counter(i));
    }
    return now;
}

const QString &Session::status() const
{
    return m_crawl->status();
}

const QString &Session::endFailure() const
{
    return m_crawl->endFailure();
}

bool Session::stoppedByUser() const
{
    return m_crawl->stoppedByUser();
}

const std::array<int, FetchFailureCount> &Session::failures() const
{
    return m_crawl->failures();
}

const QList<FailedPage> &Session::failedPages() const
{
    return m_state->failedPages();
}

QString Session::failedPagesSummary() const
{
    return trawl::failedPagesSummary(m_crawl->failures());
}

// Moves the chosen failed pages back to the pending list and returns how many were added to it. Of
// three pages with one already pending, all three leave the failed list and the result is 2. It
// does nothing while a search runs, and fetches nothing itself: the search has to be continued for
// that.
qsizetype Session::retryFailedPages(const QList<qsizetype> &positions)
{
    if (m_state->running())
        return 0;
    const QList<FailedPage> pages = m_state->takeFailedPages(positions);
    if (pages.isEmpty())
        return 0;
    // Each page leaves the visited list, where its failed visit stands, so that it is
    // visited once; then it waits as it was queued.
    RowList &visited = m_state->visited();
    QList<qsizetype> visitedRows;
    QStringList urls;
    for (const FailedPage &page : pages) {
        urls << page.url;
        // The last row with this URL stands for its latest visit. It is removed only if that visit
        // failed or its end is unknown, so a page read successfully stays in the list.
        const qsizetype row = visited.lastIndexOf(page.url);
        // A row read back from the state file does not know how its visit ended.
        if (row >= 0 &&
            (visited.endAt(row) == VisitEnd::Failed || visited.endAt(row) == VisitEnd::Unknown))
            visitedRows << row;
    }
    // Two failed pages with one URL lead to the same row. std::unique drops only neighbours, hence
    // the sort: rows 7, 3, 7 become 3, 7 and each is removed once.
    std::sort(visitedRows.begin(), visitedRows.end());
    visitedRows.erase(std::unique(visitedRows.begin(), visitedRows.end()), visitedRows.end());
    if (!visitedRows.isEmpty())
        visited.takeRows(visitedRows);
    m_state->setCount(Counter::VisitedUrls, visited.size());
    qsizetype queued = 0;
    for (const FailedPage &page : pages) {
        if (m_state->pending().contains(page.url))
            continue;
        m_state->queueRow({page.url, page.depth, QString(), VisitEnd::Unknown});
        ++queued;
    }
    m_state->recomputeAllUrls();
    if (m_history && m_searchId != 0)
        m_history->removeFailedPages(m_searchId, urls);
    // The whole pending list is tested and not just the number queued, since a chosen page that
    // was already waiting can be continued as well.
    if (!m_state->pending().isEmpty())
        m_crawl->setContinueEnabled(true);
    return queued;
}

// A line is added only where there is something to tell, so an empty list means there is nothing
// to report.
QStringList Session::politenessReport() const
{
    QStringList lines;
    if (const qint64 rows = m_crawl->robotsDisallowed(); rows > 0)
        lines << robotsDisallowedText(rows);
    if (const qint64 pages = m_crawl->pagesReadInPart(); pages > 0)
        lines << pagesReadInPartText(pages, m_state->settings().pageLimitMiB());
    if (const QString documents = documentsNote(); !documents.isEmpty())
        lines << documents;
    if (const QString sitemaps = sitemapsNote(); !sitemaps.isEmpty())
        lines << sitemaps;
    // QMap goes through its keys in sorted order, so the sites are listed the same way on each
    // call.
    const QMap<QByteArray, qint64> &pauses = m_crawl->sitePauses();
    for (auto it = pauses.cbegin(); it != pauses.cend(); ++it)
        lines << sitePauseText(QString::fromLatin1(it.key()), it.value());
    return lines;
}

qint64 Session::robotsDisallowed() const
{
    return m_crawl->robotsDisallowed();
}

QString Session::pagesReadInPartNote() const
{
    const qint64 pages = m_crawl->pagesReadInPart();
    return pages > 0 ? pagesReadInPartText(pages, m_state->settings().pageLimitMiB()) : QString();
}

QString Session::documentsNote() const
{
    // The sum is made in a local copy, so repeated calls do not add the scanned files twice. It
    // goes field by field: a field added to DocumentTally has to be added here too, or the scanned
    // files' share of it is missing.
    DocumentTally tally = m_crawl->documentTally();
    const DocumentTally &scanned = m_scanDocuments;
    tally.pdf += scanned.pdf;
    tally.office += scanned.office;
    tally.unreadable += scanned.unreadable;
    tally.pdfPageLimit += scanned.pdfPageLimit;
    tally.pdfTimeLimit += scanned.pdfTimeLimit;
    tally.memberSizeLimit += scanned.memberSizeLimit;
    tally.memberCountLimit += scanned.memberCountLimit;
    return documentsText(tally);
}

QString Session::sitemapsNote() const
{
    return sitemapsText(m_crawl->sitemapsRead(), m_crawl->sitemapPages(),
                        m_crawl->sitemapsUnreadable());
}

qsizetype Session::pausedSites() const
{
    return m_crawl->sitePauses().size();
}

QStringList Session::sourceReport() const
{
    return m_keyword->sourceReport();
}

bool Session::continueAvailable() const
{
    return m_crawl->continueEnabled();
}

bool Session::directedCrawl() const
{
    return m_state->directedCrawl();
}

bool Session::running() const
{
    return m_state->running();
}

bool Session::resultJobsRunning() const
{
    return m_state->paging.anyJobRunning();
}

// The state file comes first, because the lists it restores decide whether the history is
// consulted at all. The result speaks for the state file alone: a history that cannot be opened
// leaves the restored lists without their sources but does not change it.
StateRestore Session::load(QString *error)
{
    const StateRestore outcome = loadState(*m_state, error);
    applyStartupState(*m_crawl);
    // The restored addresses' sources and the search's failed pages, from the record of the
    // search they belong to.
    if (m_state->settings().keepHistory() &&
        (!m_state->addresses().isEmpty() || !m_state->visited().isEmpty()) &&
        QFileInfo::exists(History::defaultPath())) {
        if (History *history = openHistory()) {
            if (const auto id = history->stateSearch(stateFilePath())) {
                // With the id set here, a search continued after a restart goes on in its old
                // record.
                m_searchId = *id;
                if (const auto record = history->search(*id))
                    m_state->setSearchLabel(record->label);
                if (!m_state->addresses().isEmpty())
                    m_state->restoreProvenance(history->provenance(*id));
                m_state->setFailedPages(history->failedPages(*id));
            }
        }
    }
    return outcome;
}

bool Session::save(QString *error) const
{
    // The save at the end comes after any checkpoint, never before one, and after the
    // history holds what it saves.
    m_checkpoints->waitForWrite();
    writeSightings();
    if (m_history)
        m_history->flush();
    // Left while it runs (Esc, a signal): the pages in flight wait again, as after Stop.
    if (m_state->running())
        return saveState(takeStateSnapshot(*m_state, m_crawl->unfinishedRows(), m_crawl->savedNow(),
                                           m_crawl->unreadStartPage()),
                         error);
    // With no search running there are no pages in flight to put back, so the state is saved as it
    // stands.
    return saveState(*m_state, error);
}

// False means that there is no place for the state file, with the reason in error. The path is
// handed on even then.
bool Session::keepCheckpoints(QString *error)
{
    const QString path = stateFilePath(error);
    m_checkpoints->setPath(path);
    return !path.isEmpty();
}

void Session::setCheckpointInterval(int seconds)
{
    m_checkpoints->setIntervalSeconds(seconds);
}

QString Session::displayUrl(ResultList which, qsizetype row) const
{
    // These rows hold mail addresses and not URLs, so there is nothing to show.
    if (which == ResultList::Addresses)
        return {};
    return trawl::displayUrl(list(which), row);
}

QString Session::addressCountHint() const
{
    return trawl::addressCountHint(*m_state);
}

// Null for a row outside the list, so callers must test the result. The source is looked up by the
// address's text and not by its row, so sorting the list does not part an address from its source.
const Provenance *Session::provenance(qsizetype addressRow) const
{
    const RowList &rows = m_state->addresses();
    if (addressRow < 0 || addressRow >= rows.size())
        return nullptr;
    return m_state->provenance(rows.at(addressRow));
}

QString Session::addressSourceHint(qsizetype addressRow) const
{
    const Provenance *source = provenance(addressRow);
    if (!source || source->page.isEmpty())
        return {};
    return Messages::tr("来源网页：%1").arg(source->page);
}

// The order matters. A checkpoint still being written may need the history, the timer must bring
// no more sightings, and the mail check must let go of the history before that is destroyed. Only
// then is the file removed. A running search goes on, but unrecorded until recordSearch() is
// called again.
bool Session::forgetHistory(QString *error)
{
    // What this search saw so far goes with the rest.
    m_checkpoints->waitForWrite();
    m_historyTimer->stop();
    m_state->setRecordSightings(false);
    m_mailCheck.reset(); // it writes into the history
    m_mailFed = 0;
    m_history.reset();
    m_searchId = 0;
    m_historyFailing = false;
    m_historyError.clear();
    const QString path = History::defaultPath();
    // Having no path counts as success, because there is then nothing to forget.
    return path.isEmpty() || History::forget(path, error);
}

const QStringList &Session::languageEntries()
{
    return trawl::languageEntries();
}

const QStringList &Session::countryEntries()
{
    return trawl::countryEntries();
}

bool Session::isUsableStartUrl(const QString &url)
{
    return SearchCommands::isUsableStartUrl(url);
}

} // namespace trawl
