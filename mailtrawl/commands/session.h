#pragma once

#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/filechooser.h"
#include "mailtrawl/engine/pagejob.h"
#include "mailtrawl/engine/prompter.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/listfile.h"
#include "mailtrawl/results/statefile.h"

#include <QObject>

#include <memory>

namespace trawl {

class KeywordSearch;
class PagePullLink;
class SearchCommands;

/// One search session: the composition of the engine that the command line and the window
/// both drive. Owns the search state, the crawl engine, the keyword search, the commands and
/// the link to pagepull; applies the selectors to the fetch slots; loads and saves the state.
///
/// The clock, the prompter and the file chooser are handed in; so is the page-job factory
/// for tests (without one, jobs go to a pagepull child that the session owns).
class Session final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Session)

public:
    Session(Clock &clock, Prompter &prompter, FileChooser &chooser, PageJobFactory newJob = {},
            QObject *parent = nullptr);
    ~Session() override;

    SearchState &state() const { return *m_state; }
    Settings &settings() const { return m_state->settings(); }
    CrawlEngine &crawl() const { return *m_crawl; }
    KeywordSearch &keyword() const { return *m_keyword; }
    SearchCommands &commands() const { return *m_commands; }
    ListFileCommands &listFiles() const { return *m_listFiles; }
    Prompter &prompter() const { return m_prompter; }
    // The pagepull link, when the session owns one.
    PagePullLink *link() const { return m_link.get(); }
    // Makes page jobs as the search does (for one-off fetches such as a service test).
    const PageJobFactory &jobFactory() const { return m_newJob; }

    // Starts pagepull now rather than at the first page job; false when it cannot run.
    bool startFetchServer();

    // The selectors: each sets its setting to the value of mark i.
    void chooseTimeout(int mark);
    void chooseDepth(int mark);
    void chooseParallel(int mark);

    // The commands of the command bar.
    bool start();
    void stop();
    bool continueSearch();
    bool importUrls();
    bool clear();
    ListFileCommands::Outcome saveAddresses();
    ListFileCommands::Outcome exportUrls();
    void sortAddresses();

    // Whether a search runs, and whether a result-page job is still fetching.
    bool running() const;
    bool resultJobsRunning() const;

    // The window's load and unload: the state file, then the state after start.
    StateRestore load();
    bool save(QString *error = nullptr) const;

signals:
    // No result-page job is fetching any more (after one was).
    void resultJobsIdle();

private:
    // Declared in the order they depend on each other; destroyed the other way round.
    std::unique_ptr<PagePullLink> m_link;
    PageJobFactory m_newJob;
    std::unique_ptr<SearchState> m_state;
    std::unique_ptr<CrawlEngine> m_crawl;
    std::unique_ptr<KeywordSearch> m_keyword;
    std::unique_ptr<SearchCommands> m_commands;
    std::unique_ptr<ListFileCommands> m_listFiles;
    Prompter &m_prompter;
    FileChooser &m_chooser;
};

} // namespace trawl
