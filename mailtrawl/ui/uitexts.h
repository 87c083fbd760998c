#pragma once

#include <QCoreApplication>
#include <QString>

#include <array>

namespace trawl::ui {

/// Every text the window shows of its own: painted captions, hints and the messages of the
/// window. One table, so another language swaps texts without touching layout code.
struct UiTexts
{
    Q_DECLARE_TR_FUNCTIONS(UiTexts)

public:
    QString appTitle;
    QString defaultHint;

    // Painted captions.
    QString tabKeyword;
    QString tabCrawl;
    QString captionKeyword;
    QString captionExtra;
    QString captionLanguage;
    QString captionCountry;
    QString captionStartUrl;
    QString captionStaySite;
    QString tabBasic;
    QString tabFilter;
    QString captionTimeout;
    QString captionDepth;
    QString captionParallel;
    std::array<QString, 4> captionFilter;
    QString listPending;
    QString listVisited;
    QString listAddresses;
    std::array<QString, 9> counterCaption;
    // Captions of the command buttons, by Command; empty for none.
    std::array<QString, 16> buttonCaption;

    // Hints in the status line.
    QString hintKeyword;
    QString hintExtra;
    QString hintCrawlTab;
    QString hintStartUrl;
    QString hintStaySiteCaption;
    QString hintStaySiteBox;
    QString hintBasicTab;
    QString hintFilterTab;
    QString hintTimeoutCaption;
    QString hintTimeoutMarks;
    QString hintDepth;
    QString hintParallelCaption;
    QString hintParallelMarks;
    std::array<QString, 4> hintFilter;
    // Hints of the command buttons, by Command; empty where a button shows none.
    std::array<QString, 16> buttonHint;
    // Tooltips of the small icon buttons by the lists, by Command: what the button does.
    std::array<QString, 16> buttonTip;

    // Accessible names of controls without a caption of their own.
    QString nameDragBand;
    QString nameMarker;
    QString nameBusy;
    QString nameProgress;
    QString nameScrollUp;
    QString nameScrollDown;
    QString nameStatus;
    // A URL row's tooltip line under the URL.
    QString rowDepth; // %1: the depth

    // Messages of the window.
    QString saveFailed; // %1: the reason

    // What the last crawl left out to be polite, after the address hint and the end status.
    QString noteRobotsDisallowed; // %1: rows robots.txt kept the crawl from
    QString notePausedSites;      // %1: sites that asked the crawl to wait

    // The results table.
    QString resultsTitle;
    QString resultsTabAddresses;
    QString resultsTabFailed;
    QString resultsTabFailedCount; // %1: failed pages
    // address, domain, source page, depth, found at, takes mail, role account
    std::array<QString, 7> resultsColumns;
    std::array<QString, 3> mailDomainWords; // yes, no, unknown (nothing while pending)
    std::array<QString, 2> roleWords;       // no, yes
    QString onlyMailDomains;
    QString noRoleAccounts;
    std::array<QString, 3> failedColumns; // URL, cause, time
    QString filterPlaceholder;
    QString filterAllColumns;
    QString resultsCountAll;      // %1: addresses
    QString resultsCountFiltered; // %1: shown, %2: all
    QString chartTitle;
    QString chartDomains; // %1: domains in all
    QString chartEmpty;
    QString menuCopyAddresses;
    QString menuCopyRows;
    QString menuOpenSource;
    QString menuExportSelected;
    QString retrySelected;
    QString retryAll;
    QString retryHint;
    QString retryWhileRunning;
    QString retried; // %1: pages queued
    QString failedNone;
    QString cannotOpenUrl; // %1: the URL

    // The advanced settings.
    QString ignoreRobots;
    QString readDocuments;
    QString readSitemaps;
    QString keepHistory;
    QString forgetHistory;
    QString forgetHistoryQuestion;
    QString forgetHistoryFailed; // %1: the reason
    QString verifyDomains;
    QString dnsServerCaption;
    QString dnsServerPlaceholder;
    QString dnsServerBad;

    // The window's own messages and hints.
    QString exitQuestion;
    QString alreadyRunning;
    QString mailProgramFailed;
    QString helpFailed;
    QString openUrlFailed;  // followed by the address
    QString listSeparator;  // between the parts of a hint or status
    QString withNote;       // %1: a status or hint, %2: what the crawl left out
    QString elapsedSeconds; // %1: seconds

    // The splash's lines under the product name.
    QString splashTagline;
    QString splashFeatures;

    // The advanced settings dialog.
    QString serviceCaption;
    QString serviceName;
    QString serviceTest;
    QString serviceNote;
    QString serviceOnly;
    QString serviceNoResults;
    QString serviceNeedsScheme;
    QString serviceNoFetcher;
    QString serviceTesting;
    QString serviceGood;     // %1: results
    QString serviceUnusable; // %1: why
    QString dialogOk;
    QString dialogCancel;
    // Its language group: the choice takes effect at the next start.
    QString languageCaption;
    QString languageSystem;
    QString languageNote;
    // The crawl's limits and URL patterns in the advanced settings.
    struct Crawl
    {
        QString perSite;
        QString pagesPerSite;
        QString noLimit;
        QString includeUrls;
        QString excludeUrls;
        QString patternExample;
    } crawl;
    // The Brave Search API's group of the advanced settings.
    struct Brave
    {
        QString keyCaption;
        QString keyName; // accessible name of the key field
        QString test;
        QString testing;
        QString noKey;
        QString note;
        QString sourcesCaption;
        QString baidu; // the other services go by their own names
        QString notKept;
    } brave;
};

const UiTexts &texts();

// A message of the engine as the window shows it: its English begins in lower case, as the
// command line's "mailtrawl: " lines want it, and a status line or message box begins a
// sentence.
QString asSentence(const QString &message);

// An entry of the language or country selector as the window names it; the engine knows the
// entry by its place in its own list.
QString selectorEntry(const QString &entry);
// The entry the window shows for entry index of a selector: an entry named as an earlier one
// (Spanish twice, the United Kingdom under two names) is listed once, at the first; the engine
// still has both, and each sends its own codes.
int shownSelectorEntry(const QStringList &entries, int index);

} // namespace trawl::ui
