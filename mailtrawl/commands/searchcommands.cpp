/*
 * Turns the commands of a front end into searches on the crawl engine, from a start URL or,
 * through callbacks, from a keyword. A start asks before it discards old lists, empties them,
 * checks the input, zeroes the counts, enters the running state and only then hands out work.
 * Continuing keeps the lists and counts, and goes on in the mode of the saved search. Both work on
 * the engine's own state object, so what is set here is what the engine reads.
 */
#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/engine/messages.h"

#include <algorithm>
#include <cctype>

namespace trawl {

namespace {

QString clearQuestion()
{
    return Messages::tr("程序将清空所有信息，您确定继续吗？");
}
QString needKeyword()
{
    return Messages::tr("请输入关键字以便搜索！");
}
QString needUrl()
{
    return Messages::tr("请输入真实网址以便搜索！");
}
QString searchingPrefix()
{
    return Messages::tr("正在搜索 ");
}

} // namespace

SearchCommands::SearchCommands(CrawlEngine &crawl, Prompter &prompter, QObject *parent)
    : QObject(parent), m_crawl(crawl), m_state(crawl.state()), m_prompter(prompter)
{}

namespace {

enum class UrlProblem { None, Empty, OtherScheme, NoScheme, NoDot, TooShort };

UrlProblem problemOf(const QString &url)
{
    if (url.isEmpty())
        return UrlProblem::Empty;
    for (QLatin1StringView scheme : {QLatin1StringView("http://"), QLatin1StringView("https://")}) {
        // ASCII letters only: "ſ" folds to "s" in Unicode, but no server speaks "httpſ".
        const bool matches =
            url.size() >= scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), url.begin(), [](char s, QChar c) {
                const char16_t u = c.unicode();
                // std::tolower is defined only for unsigned char values and EOF, so the u < 128
                // test must come first.
                return u < 128 && std::tolower(int(u)) == s;
            });
        if (!matches)
            continue;
        if (!url.contains(u'.'))
            return UrlProblem::NoDot;
        return url.size() >= scheme.size() + 5 ? UrlProblem::None : UrlProblem::TooShort;
    }
    return url.contains(QLatin1StringView("://")) ? UrlProblem::OtherScheme : UrlProblem::NoScheme;
}

} // namespace

bool SearchCommands::isUsableStartUrl(const QString &url)
{
    return problemOf(url) == UrlProblem::None;
}

QString SearchCommands::startUrlProblem(const QString &url)
{
    switch (problemOf(url)) {
    case UrlProblem::None:
        return {};
    case UrlProblem::Empty:
        return Messages::tr("起始网址是空的：请输入以 http:// 或 https:// 开头的网址");
    case UrlProblem::OtherScheme:
        return Messages::tr("起始网址要以 http:// 或 https:// 开头");
    case UrlProblem::NoScheme:
        return Messages::tr("起始网址缺少 http:// 或 https://，例如 http://%1").arg(url.trimmed());
    case UrlProblem::NoDot:
        return Messages::tr("起始网址里没有“.”：请写出完整的网址，例如 http://www.example.com/");
    case UrlProblem::TooShort:
        return Messages::tr("起始网址太短，不像一个真实的网址");
    }
    // Each enumerator returns above; this line only keeps the function from running off its end
    // without a value.
    return {};
}

QString SearchCommands::composeQuery(const QString &keyword, const QString &extra)
{
    return extra.isEmpty() ? keyword : keyword + u'+' + extra;
}

// The search runs from here: the clock counters start over and the progress tick runs.
void SearchCommands::enterRunning()
{
    m_state.noResultShown = false;
    m_state.setRunning(true);
    // One clock reading serves as both the start and the last tick, so the two times cannot
    // differ.
    const QDateTime now = m_crawl.clock().now();
    m_state.setStartTime(now);
    m_state.setTickTime(now);
    m_state.setElapsedSeconds(0);
    m_crawl.beginTicking();
    emit searchStarted();
}

bool SearchCommands::start()
{
    // Any one list with rows is enough to ask; a refusal returns before anything has changed.
    if (!m_state.pending().isEmpty() || !m_state.addresses().isEmpty() ||
        !m_state.visited().isEmpty()) {
        if (!m_prompter.confirm(clearQuestion()))
            return false;
    }
    m_state.addresses().clear();
    m_state.pending().clear();
    m_state.visited().clear();

    const bool directed = m_state.directedCrawl();
    if (!directed && m_state.settings().keyword().isEmpty()) {
        m_prompter.message(needKeyword(), InputField::Keyword);
        return false;
    }
    if (const QString problem = startUrlProblem(m_state.settings().startUrl());
        directed && !problem.isEmpty()) {
        m_prompter.message(needUrl(), InputField::StartUrl);
        // The message says that the URL is not one; the hint line says what it lacks, each
        // time it is refused.
        m_crawl.reportFailure(problem);
        return false;
    }

    m_state.zeroCounts();
    m_state.beginSearchRecord(SearchState::labelFor(m_state.settings()));
    // The start page is one of its site's pages.
    if (directed)
        m_state.roomAtSite(m_state.settings().startUrl());
    enterRunning();

    if (!directed) {
        m_crawl.setStatus(Messages::tr("搜索开始..."));
        // Calling an empty std::function throws, so an unset callback is passed over; the search
        // still counts as started.
        if (m_keyword.start)
            m_keyword.start(
                composeQuery(m_state.settings().keyword(), m_state.settings().extraKeyword()));
        return true;
    }
    m_state.paging.nextPage.fill(std::nullopt);
    m_crawl.setStatus(searchingPrefix() + m_state.settings().startUrl());
    m_crawl.fetchStartPage(m_state.settings().startUrl());
    return true;
}

void SearchCommands::stop()
{
    m_crawl.stopSearch();
}

bool SearchCommands::continueSearch()
{
    // The mode is put back from the saved search before directedCrawl() is asked, since the user
    // may have turned to the other input page in the meantime.
    m_state.settings().setUrlPageShown(m_state.saved.directed);
    const bool directed = m_state.directedCrawl();
    if (!directed && m_state.settings().keyword().isEmpty()) {
        m_prompter.message(needKeyword(), InputField::Keyword);
        return false;
    }

    // The search goes on under its own name: after a restart it is known from the settings.
    if (m_state.searchLabel().isEmpty())
        m_state.setSearchLabel(SearchState::labelFor(m_state.settings()));
    enterRunning();

    if (!directed) {
        m_crawl.setStatus(Messages::tr("搜索开始..."));
        if (m_keyword.resume)
            m_keyword.resume(
                composeQuery(m_state.settings().keyword(), m_state.settings().extraKeyword()));
        return true;
    }
    m_state.paging.nextPage.fill(std::nullopt);
    m_crawl.setStatus(searchingPrefix() + m_state.settings().startUrl());
    // Unlike start(), no start page is asked for here: the slots take up what is already queued.
    m_crawl.startIdleSlots();
    return true;
}

} // namespace trawl
