#pragma once

#include "common/clock.h"
#include "common/pagetransfer.h"
#include "mailtrawl/engine/fetchslot.h"
#include "mailtrawl/engine/pagejob.h"
#include "mailtrawl/engine/prompter.h"
#include "mailtrawl/engine/searchstate.h"

#include <QObject>

#include <array>
#include <future>
#include <memory>

namespace trawl {

/// The crawl loop: hands pending rows to the six fetch slots, takes in their pages and the
/// start page of a directed crawl, ticks progress every 10 seconds and ends the search.
///
/// Owns the fetch slots (Inet2), the timers Timer4 (progress) and Timer6 (end retry) and the
/// start-page job MyUrl3; works on a SearchState it is given. Everything runs on one thread.
class CrawlEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CrawlEngine)

public:
    static constexpr int TickMs = 10000;
    static constexpr int EndRetryMs = 500;

    CrawlEngine(SearchState &state, Clock &clock, Prompter &prompter, PageJobFactory newJob,
                QObject *parent = nullptr);
    ~CrawlEngine() override;

    SearchState &state() const { return m_state; }
    Clock &clock() const { return m_clock; }
    fetch::Session &fetches() { return m_fetches; }
    FetchSlot &Inet2(int index) const { return *m_slots.at(size_t(index)); }
    Timer &Timer4() const { return *m_timer4; }
    Timer &Timer6() const { return *m_timer6; }

    // The request timeout of every slot, and of result pages, in seconds.
    void setRequestTimeout(int seconds);
    // Reads what the first page's checks need on a thread of its own, for a search about to
    // start.
    void readListsAhead();
    void setResultPageTimeout(int seconds) { m_requestTimeout = seconds; }
    // How long a result page may take to answer, in seconds (0: no bound).
    int requestTimeout() const { return m_requestTimeout; }

    // Dispatcher for one slot: gives it the first pending row or frees it.
    void mail_search(int Index);
    // A slot's request completed or failed.
    void Inet2_StateChanged(int Index, FetchSlot::Result State);
    // The start page of a directed crawl arrived.
    void MyUrl3_JobEnd(const QByteArray &page);
    // Ends the search, or, while a result-page job still works, retries every 500 ms.
    void search_End();
    void Timer4_Timer();
    void Timer6_Timer();

    // For each idle slot 0..MaxSlot: mark it busy and dispatch.
    void startIdleSlots();
    // Fetches the start page of a directed crawl through a new job.
    void fetchStartPage(const QString &url);
    // The crawl starts or continues: times reset, the progress tick runs.
    void beginTicking();
    // The program is leaving (Timer7 on): no new fetch starts.
    void setExiting(bool exiting) { m_exiting = exiting; }
    bool exiting() const { return m_exiting; }

    // Status line (Label3).
    const QString &status() const { return m_status; }
    void setStatus(const QString &text);
    // Whether the Continue command is available.
    bool continueEnabled() const { return m_continueEnabled; }
    void setContinueEnabled(bool enabled);

    // Pages of this run whose fetch failed, by class (an error status counts, though the
    // page is scanned like any other). Start page and result pages included.
    const std::array<int, FetchFailureCount> &failures() const { return m_failures; }
    void countFailure(const FetchOutcome &outcome);
    // How the start page of the last directed crawl was fetched.
    const FetchOutcome &startPageOutcome() const { return m_startPageOutcome; }
    // Tells the user of a failure that matters now (the start page, a search service):
    // emits failureReported.
    void reportFailure(const QString &text);
    // Why the search found nothing: the search could not reach what it starts from. Shown
    // at the end in place of the no-result message; empty when nothing such failed.
    const QString &endFailure() const { return m_endFailure; }
    void setEndFailure(const QString &text) { m_endFailure = text; }

    // The date-and-time text of the time counters, and reading it back.
    QString timeText(const QDateTime &time) const;
    static QDateTime parseTimeText(const QString &text);

signals:
    void statusChanged(const QString &text);
    void continueEnabledChanged(bool enabled);
    void searchEnded();
    void ticked();
    void failureReported(const QString &text);

private:
    bool slotInFlight() const;
    bool nothingLeft() const;
    void updateTimes();

    SearchState &m_state;
    Clock &m_clock;
    Prompter &m_prompter;
    PageJobFactory m_newJob;
    fetch::Session m_fetches; // before the slots, which use it until they go
    std::array<std::unique_ptr<FetchSlot>, SearchState::SlotCount> m_slots;
    std::array<bool, SearchState::SlotCount> m_inFlight{};
    std::unique_ptr<Timer> m_timer4;
    std::unique_ptr<Timer> m_timer6;
    std::future<void> m_listsRead; // the top-level domains, read while the search starts
    std::unique_ptr<PageJob> m_myUrl3;
    bool m_startPagePending = false;
    bool m_exiting = false;
    bool m_continueEnabled = false;
    int m_requestTimeout = 20;
    QString m_status;
    std::array<int, FetchFailureCount> m_failures{};
    FetchOutcome m_startPageOutcome;
    QString m_endFailure;
};

} // namespace trawl
