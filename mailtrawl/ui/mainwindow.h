#pragma once

#include "mailtrawl/ui/command.h"
#include "mailtrawl/ui/layout.h"
#include "mailtrawl/ui/skinwidgets.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;

namespace trawl {
class Clock;
enum class ResultList;
class Session;
class Timer;
enum class InputField;
} // namespace trawl

namespace trawl::ui {

class FileDialog;
class ResultsWindow;
class SettingsDialog;

/// The main window: a fixed 750 x 550 skinned window over a Session. The session holds every
/// value; the window shows it and hands clicks to it. Controls sit where layout.h says.
///
/// Rows and counters reach the window at most once per frame; commands and the end of a
/// search bring everything up to date at once.
///
/// The class's bodies are split by job: mainwindow.cpp (load, unload, exit, events),
/// windowcontrols.cpp (building the controls), windowbinding.cpp (settings, counters and
/// search state from the session), windowcommands.cpp (the buttons' commands and the lists),
/// windowanimations.cpp (the sliding marker and the busy figure).
class MainWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr int FrameMs = 16;
    static constexpr int ExitTickMs = 500;
    // How long the program waits, hidden, for result-page jobs to end before it goes anyway.
    static constexpr int ExitWaitMs = 10000;

    MainWindow(Session &session, Clock &clock, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Restores the state file and sets the window up from it.
    void load();
    // Goes as Exit does, without its question (a signal to end the program).
    void leave() { exitProgram(false); }
    // Writes the state file. Runs once, whichever way the window goes.
    void unload();
    // What a click on the command's button does.
    void runCommand(Command command);

    // Puts the cursor into the input a message sends the user back to.
    void focusInput(InputField field);

    // The results table (Ctrl+T, or a double click on the address list): shown, raised and
    // made the first time.
    void showResultsTable();
    ResultsWindow *resultsWindow() const { return m_resultsWindow; }

    // The one file dialog of the save, export and import commands; made by load().
    FileDialog *fileDialog() const { return m_fileDialog; }

signals:
    // The window's unload has written the state file.
    void unloaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A scroll arrow at the top or bottom of a list's right column; held, it repeats.
    struct ScrollArrow
    {
        SkinPicture *box = nullptr;
        QListView *list = nullptr;
        bool up = true;
        std::unique_ptr<Timer> repeat;
    };

    // windowcontrols.cpp
    void buildControls();
    void buildSearchCard();
    void buildOptionsCard();
    void buildStatistics();
    void buildLists();
    void buildCommandButtons();
    void addScrollArrow(size_t slot, const char *name, const QRect &place, QListView *list,
                        bool up);

    // windowbinding.cpp
    void bindSession();
    void applySettings();
    void placeSelectorValue(layout::Selector row);
    void chooseMark(layout::Selector row, int mark);
    void showCounters();
    void setHint(const QString &text);
    // Parts told apart in one line (a status and each source's outcome): a line too short for
    // them all shortens each part, so none is lost to the others.
    void setHintParts(const QStringList &parts);
    void showStatus(const QString &text);
    void showStatusParts(const QStringList &parts);
    // What the last crawl left out to be polite, in short ("robots.txt 不允许 3 个网址；
    // 2 个站点要求暂停"), then the pages that failed by cause; empty when nothing was. A few
    // numbers, cheap enough for a hover.
    QString politenessNote() const;
    QStringList politenessNotes() const;
    // The hint over the address list: its count, then that note.
    QString addressHint() const;
    // The hint at a point of the address list: the page of the row there when it is known,
    // otherwise addressHint().
    QString addressHintAt(const QPoint &point) const;
    void scheduleFrame();
    void paintFrame();
    // Everything the engine changed, on the screen now rather than at the next frame.
    void showNow();
    void searchStarted();
    void searchEnded();
    // While a search runs only Minimize, the lists and their arrows answer (the search's start
    // then lets Stop go); the busy figure turns.
    void enterBusyState();
    void leaveBusyState();
    void showProgress(int widthTwips, bool visible);
    void setInputsEnabled(bool enabled);

    // windowcommands.cpp
    SkinButton *button(Command command) const { return m_buttons[indexOf(command)]; }
    void commandHovered(Command command);
    void setContinueAvailable(bool enabled);
    void openUrl(const QString &url);
    // The advanced settings: window-modal, answered without an event loop of its own.
    void showSettings();
    // The settings' forget button: asks, then deletes the search history.
    void forgetHistory(SettingsDialog *dialog);
    // The Brave group of the advanced settings: filled from the session, and taken back.
    void showBraveSettings(SettingsDialog &dialog);
    void acceptBraveSettings(SettingsDialog &dialog);
    void showArrow(const ScrollArrow &arrow, bool pressed);
    void arrowPressed(size_t slot);
    void arrowReleased(size_t slot);
    void moveSelection(const ScrollArrow &arrow);
    std::optional<ResultList> urlListOf(const QListView *list) const;
    void showRowOf(QListView *list);
    void openRowOf(QListView *list);

    // windowanimations.cpp
    void setMarkerTarget(int left);
    void setMarkerLeft(int left);
    void setMarkerFollows(bool follows);
    void updateMarkerTimer();
    void slideMarker();
    void startBusyFigure();
    void stopBusyFigure();
    void showBusyFrame(int frame);
    void turnBusyDial();

    // mainwindow.cpp
    // The exit commands: the question (when asked), then the unload, after the result-page
    // jobs have ended.
    void exitProgram(bool ask);
    void unloadWindow();
    void waitForResultJobs();

    Session &m_session;
    Clock &m_clock;
    FileDialog *m_fileDialog = nullptr;
    ResultsWindow *m_resultsWindow = nullptr;

    // The band and the status line.
    std::array<SkinButton *, CommandCount> m_buttons{};
    Hotspot *m_freeSpace = nullptr;
    Hotspot *m_dragBand = nullptr;
    SkinPicture *m_marker = nullptr;
    QLabel *m_hintLine = nullptr;

    // The search card.
    Hotspot *m_crawlTab = nullptr;
    Hotspot *m_keywordCaption = nullptr;
    QLineEdit *m_keywordEdit = nullptr;
    Hotspot *m_extraKeywordCaption = nullptr;
    QLineEdit *m_extraKeywordEdit = nullptr;
    QComboBox *m_languageSelector = nullptr;
    QComboBox *m_countrySelector = nullptr;
    SkinPicture *m_crawlPage = nullptr;
    Hotspot *m_keywordTab = nullptr;
    QLineEdit *m_startUrlEdit = nullptr;
    QCheckBox *m_staySiteCheck = nullptr;

    // The options card.
    Hotspot *m_filterTab = nullptr;
    std::array<Hotspot *, layout::SelectorCount> m_selectorCaptions{};
    std::array<std::array<Hotspot *, layout::MaxMarkCount>, layout::SelectorCount>
        m_selectorMarks{};
    std::array<QLabel *, layout::SelectorCount> m_selectorValues{};
    SkinPicture *m_filterPage = nullptr;
    std::array<QLineEdit *, layout::FilterCount> m_filterEdits{};

    // The results and statistics cards.
    QListView *m_addressList = nullptr;
    QListView *m_pendingList = nullptr;
    QListView *m_visitedList = nullptr;
    std::array<ScrollArrow, 6> m_arrows;
    std::array<QLabel *, layout::CounterCount> m_counters{};
    SkinPicture *m_progressFrame = nullptr;
    SkinPicture *m_progressFill = nullptr;
    SkinPicture *m_busyFigure = nullptr;
    SkinPicture *m_busyDial = nullptr;

    // The marker follows the hovered menu item while no search runs.
    std::unique_ptr<Timer> m_markerTimer;
    bool m_markerFollows = true;
    int m_markerLeft = layout::marker.x();
    int m_markerTarget = layout::marker.x();

    std::unique_ptr<Timer> m_busyTimer;
    int m_nextBusyFrame = 0;

    // Waits for the result-page jobs to end before the program goes (500 ms steps).
    std::unique_ptr<Timer> m_exitTimer;
    bool m_unloaded = false;
    bool m_closingAllowed = false;
    bool m_jobsEnded = false;
    int m_exitWaited = 0;
    // Set while the window itself fills its inputs, so that they do not write back.
    bool m_loading = false;

    // Once per frame: the counters and the status line of a running search.
    QElapsedTimer m_sinceFrame;
    bool m_frameScheduled = false;
    bool m_countersDirty = false;
    QStringList m_pendingStatus;
    bool m_statusDirty = false;
};

} // namespace trawl::ui
