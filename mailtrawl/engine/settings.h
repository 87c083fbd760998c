#pragma once

#include "common/fetchrequest.h"
#include "mailtrawl/engine/urlpatterns.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace trawl {

/// The user's settings: the inputs of the search form, the selectors and the folder the file
/// dialogs open in, as typed values checked in one place. The window and the command line set
/// them through the session, the crawl reads a value when a step needs it, and the state file
/// keeps them between runs (as the captions the selectors show).
class Settings final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Settings)

public:
    enum class Key {
        Language,
        Country,
        FilterPage,
        UrlPage, // the start-URL page is shown: a directed crawl
        Keyword,
        ExtraKeyword,
        StartUrl,
        StaySite,
        Timeout,
        Depth,
        Parallel,
        Filter,
        LastFolder,
    };

    // What each setting may hold.
    static constexpr int MinTimeout = 10;
    static constexpr int MaxTimeout = 50;
    static constexpr int MinDepth = 1;
    static constexpr int MaxDepth = 9;
    static constexpr int MaxPagesPerSite = 1000000;
    static constexpr int MinParallel = 1;
    static constexpr int MaxParallel = 64;
    static constexpr int MinPerSite = 1;
    static constexpr int MaxPerSite = 64;
    static constexpr int MinPageLimitMiB = fetch::MinPageLimitMiB;
    static constexpr int MaxPageLimitMiB = fetch::MaxPageLimitMiB;
    static bool validTimeout(int seconds) { return seconds >= MinTimeout && seconds <= MaxTimeout; }
    static bool validDepth(int depth) { return depth >= MinDepth && depth <= MaxDepth; }
    static bool validParallel(int fetches)
    {
        return fetches >= MinParallel && fetches <= MaxParallel;
    }

    // The five marks of each selector.
    static const std::array<int, 5> &timeoutMarks();  // seconds
    static const std::array<int, 9> &depthMarks();    // every depth, 1 to 9
    static const std::array<int, 5> &parallelMarks(); // fetches at once

    // The captions the selectors show and the state file keeps, and their readings (none for
    // a caption that stands for no valid value). A parallel-fetch caption is the number of
    // fetches in flight across all sites.
    static QString timeoutCaption(int seconds);
    static QString depthCaption(int depth);
    static QString parallelCaption(int fetches);
    static std::optional<int> timeoutOfCaption(const QString &caption);
    static std::optional<int> depthOfCaption(const QString &caption);
    static std::optional<int> parallelOfCaption(const QString &caption);

    // The captions of the five marks of each selector.
    static QStringList timeoutMarkCaptions();
    static QStringList depthMarkCaptions();
    static QStringList parallelMarkCaptions();

    explicit Settings(QObject *parent = nullptr);

    int languageIndex() const { return m_language; } // -1: none selected
    int countryIndex() const { return m_country; }
    bool filterPageShown() const { return m_filterPage; }
    bool urlPageShown() const { return m_urlPage; }
    const QString &keyword() const { return m_keyword; }
    const QString &extraKeyword() const { return m_extraKeyword; }
    const QString &startUrl() const { return m_startUrl; }
    bool staySite() const { return m_staySite; }
    int timeoutSeconds() const { return m_timeout; }
    int depth() const { return m_depth; }
    int parallelFetches() const { return m_parallel; }
    // Fetches in flight at one site (scheme, host and port) at most.
    int perSiteLimit() const { return m_perSite; }
    // How much of a page is read, in MiB; the rest is not (the page counts as read in part).
    int pageLimitMiB() const { return m_pageLimitMiB; }
    qsizetype pageLimitBytes() const { return qsizetype(m_pageLimitMiB) * fetch::MiB; }
    // Which URLs a crawl queues (all, unless patterns are set).
    const UrlPatterns &urlPatterns() const { return m_urlPatterns; }
    // Pages queued of one site (scheme, host and port) in one search at most; 0 for no limit.
    int maxPagesPerSite() const { return m_maxPagesPerSite; }
    // robots.txt is obeyed unless the user says the sites are theirs to crawl.
    bool ignoreRobots() const { return m_ignoreRobots; }
    // Whether PDF and office documents are read for addresses and links.
    bool readDocuments() const { return m_readDocuments; }
    // Whether a crawl reads the sitemaps of the sites it visits.
    bool readSitemaps() const { return m_readSitemaps; }
    // Whether searches are written into the search history.
    bool keepHistory() const { return m_keepHistory; }
    const QString &filterText(int box) const { return m_filters.at(size_t(box)); }
    const QString &lastFolder() const { return m_lastFolder; }

    void setLanguageIndex(int index);
    void setCountryIndex(int index);
    void setFilterPageShown(bool shown);
    void setUrlPageShown(bool shown);
    void setKeyword(const QString &text);
    void setExtraKeyword(const QString &text);
    void setStartUrl(const QString &text);
    void setStaySite(bool stay);
    // False, with the setting unchanged, for a value it may not hold.
    bool setTimeoutSeconds(int seconds);
    bool setDepth(int depth);
    bool setParallelFetches(int fetches);
    // These are not kept in the state file: they are the program's, not the search's.
    bool setPerSiteLimit(int fetches);
    bool setPageLimitMiB(int mib);
    void setUrlPatterns(UrlPatterns patterns) { m_urlPatterns = std::move(patterns); }
    bool setMaxPagesPerSite(int pages);
    void setIgnoreRobots(bool ignore) { m_ignoreRobots = ignore; }
    void setKeepHistory(bool keep) { m_keepHistory = keep; }
    void setReadDocuments(bool read) { m_readDocuments = read; }
    void setReadSitemaps(bool read) { m_readSitemaps = read; }
    void setFilterText(int box, const QString &text);
    void setLastFolder(const QString &dir);

    // Every value back to what a new window starts with.
    void resetToDefaults();

signals:
    void changed(trawl::Settings::Key key);

private:
    template<typename T> void assign(T &field, const T &value, Key key);

    int m_language = 0;
    int m_country = 0;
    bool m_filterPage = false;
    bool m_urlPage = false;
    QString m_keyword;
    QString m_extraKeyword;
    QString m_startUrl = QStringLiteral("http://");
    bool m_staySite = false;
    int m_timeout = 20;
    int m_depth = 5;
    int m_parallel = 30;
    int m_perSite = 6;
    int m_pageLimitMiB = fetch::DefaultPageLimitMiB;
    UrlPatterns m_urlPatterns;
    int m_maxPagesPerSite = 0;
    bool m_ignoreRobots = false;
    bool m_keepHistory = true;
    bool m_readDocuments = true;
    bool m_readSitemaps = true;
    std::array<QString, 4> m_filters;
    QString m_lastFolder;
};

} // namespace trawl
