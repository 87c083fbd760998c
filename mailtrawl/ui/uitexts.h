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

    // Accessible names of controls without a caption of their own.
    QString nameDragBand;
    QString nameMarker;
    QString nameBusy;
    QString nameProgress;
    QString nameScrollUp;
    QString nameScrollDown;
    QString nameStatus;

    // Messages of the window.
    QString saveFailed; // %1: the reason

    // What the last crawl left out to be polite, after the address hint and the end status.
    QString noteRobotsDisallowed; // %1: rows robots.txt kept the crawl from
    QString notePausedSites;      // %1: sites that asked the crawl to wait

    // The advanced settings.
    QString ignoreRobots;
    QString keepHistory;
    QString forgetHistory;
    QString forgetHistoryQuestion;
    QString forgetHistoryFailed; // %1: the reason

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

} // namespace trawl::ui
