#pragma once

#include "mailtrawl/engine/crawlengine.h"

#include <QObject>

#include <functional>

namespace trawl {

/// The Start, Stop and Continue commands of the command bar, on the engine.
///
/// The keyword branch (querying the search services) is handed in as two callbacks, so that
/// this layer needs nothing of the harvesting code; without them a keyword search only
/// crawls what is pending.
class SearchCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchCommands)

public:
    struct KeywordSearch
    {
        // Start: both services from their first page. Continue: the first service only.
        std::function<void(const QString &query)> start;
        std::function<void(const QString &query)> resume;
    };

    SearchCommands(CrawlEngine &crawl, Prompter &prompter, QObject *parent = nullptr);

    void setKeywordSearch(KeywordSearch keyword) { m_keyword = std::move(keyword); }

    // Each returns true when a search was set off.
    bool start();
    void stop();
    bool continueSearch();

    // The start URL is usable: "http://" or "https://" (any letter case) and at least five
    // characters more, with a "." somewhere.
    static bool isUsableStartUrl(const QString &url);
    // What keeps a start URL from being usable, in a line for the hint line ("起始网址缺少
    // http:// 或 https://…"); empty for a usable one. A missing scheme is named first.
    static QString startUrlProblem(const QString &url);
    // The keyword, or keyword "+" additional keyword.
    static QString composeQuery(const QString &keyword, const QString &extra);

signals:
    // The window enters or leaves its busy state with these.
    void searchStarted();

private:
    void enterRunning();

    CrawlEngine &m_crawl;
    SearchState &m_state;
    Prompter &m_prompter;
    KeywordSearch m_keyword;
};

} // namespace trawl
