#include "mailtrawl/commands/session.h"

#include "common/pagetransfer.h"
#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/commands/urlimport.h"
#include "mailtrawl/engine/pagepulljob.h"
#include "mailtrawl/engine/pagepulllink.h"
#include "mailtrawl/results/listactions.h"
#include "mailtrawl/search/keywordsearch.h"

namespace trawl {

Session::Session(Clock &clock, Prompter &prompter, FileChooser &chooser, PageJobFactory newJob,
                 QObject *parent)
    : QObject(parent), m_prompter(prompter), m_chooser(chooser)
{
    if (!newJob) {
        m_link = std::make_unique<PagePullLink>();
        newJob = [link = m_link.get()] {
            return std::make_unique<PagePullJob>(*link);
        };
    }
    m_newJob = newJob;
    m_state = std::make_unique<SearchState>();
    m_crawl = std::make_unique<CrawlEngine>(*m_state, clock, prompter, newJob);
    m_keyword = std::make_unique<KeywordSearch>(*m_crawl, newJob);
    m_keyword->setMetaSearch(MetaSearchConfig::load());
    m_commands = std::make_unique<SearchCommands>(*m_crawl, prompter);
    m_commands->setKeywordSearch({[this](const QString &q) { m_keyword->start(q); },
                                  [this](const QString &q) {
                                      m_keyword->resume(q);
                                  }});
    m_listFiles = std::make_unique<ListFileCommands>(*m_state, chooser, prompter);
    connect(m_keyword.get(), &KeywordSearch::resultJobsRunningChanged, this,
            [this](bool anyRunning) {
                if (!anyRunning)
                    emit resultJobsIdle();
            });
}

// Members go in reverse order: commands and jobs before the state they use, the link last.
Session::~Session() = default;

bool Session::startFetchServer()
{
    // A search is about to start. The fetch server's start-up is on the first page's way, so
    // it goes first; what the slots' fetches and the checks need loads meanwhile.
    const bool started = m_link && m_link->start();
    fetch::preloadCurl();
    m_crawl->readListsAhead();
    return started;
}

void Session::chooseTimeout(int mark)
{
    if (mark >= 0 && mark < int(Settings::timeoutMarks().size()))
        settings().setTimeoutSeconds(Settings::timeoutMarks().at(size_t(mark)));
}

void Session::chooseDepth(int mark)
{
    if (mark >= 0 && mark < int(Settings::depthMarks().size()))
        settings().setDepth(Settings::depthMarks().at(size_t(mark)));
}

void Session::chooseParallel(int mark)
{
    if (mark >= 0 && mark < int(Settings::parallelMarks().size()))
        settings().setParallelFetches(Settings::parallelMarks().at(size_t(mark)));
}

bool Session::start()
{
    return m_commands->start();
}

void Session::stop()
{
    m_commands->stop();
}

bool Session::continueSearch()
{
    return m_commands->continueSearch();
}

bool Session::importUrls()
{
    return importUrlListCommand(*m_crawl, m_chooser, m_prompter);
}

bool Session::clear()
{
    return clearAllData(*m_crawl, m_prompter);
}

ListFileCommands::Outcome Session::saveAddresses()
{
    return m_listFiles->saveAddressList();
}

ListFileCommands::Outcome Session::exportUrls()
{
    return m_listFiles->exportUrlList();
}

void Session::sortAddresses()
{
    m_listFiles->sortAddressList();
}

bool Session::running() const
{
    return m_state->running();
}

bool Session::resultJobsRunning() const
{
    return m_state->paging.anyJobRunning();
}

StateRestore Session::load()
{
    const StateRestore outcome = loadState(*m_state);
    applyStartupState(*m_crawl);
    return outcome;
}

bool Session::save(QString *error) const
{
    return saveState(*m_state, error);
}

} // namespace trawl
