#pragma once

#include "mailtrawl/ui/skinwidgets.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;

namespace trawl {
class Clock;
class Session;
class Timer;
enum class InputField;
} // namespace trawl

namespace trawl::ui {

class CommDlg;

/// The main window Form1: a fixed 750 x 550 skinned window over a Session. The controls keep
/// the system's names as arrays and object names ("Picture1_10", "List1_0", "Text1"); the
/// session holds every value, the window shows it and hands clicks to it.
///
/// Rows and counters reach the window at most once per frame; commands and the end of a
/// search bring everything up to date at once.
class MainWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr int Twips = 15;
    static constexpr int MarkerStart = 2685;
    static constexpr int FrameMs = 16;
    static constexpr int ExitTickMs = 500;
    // How long the program waits, hidden, for result-page jobs to end before it goes anyway.
    static constexpr int ExitWaitMs = 10000;

    MainWindow(Session &session, Clock &clock, QWidget *parent = nullptr);
    ~MainWindow() override;

    Session &session() const { return m_session; }

    // The window's load: restores the state file and sets the window up from it.
    void Form_Load();
    // The window's unload: writes the state file. Runs once, whichever way the window goes.
    void Form_Unload();
    // The exit commands: the question (when asked), then the unload, after the result-page
    // jobs have ended.
    void exitProgram(bool ask);

    // The command bar.
    void Picture1_Click(int Index);

    // Busy state.
    void key_Unenable1();
    void key_Unenable2();
    void all_unEnable();
    void all_Enable();
    void key_Enable1();
    void key_Enable2();

    // Timers' handlers, public so that their effect can be followed step by step.
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer(int Index);

    // The marker's Left and target, in twips.
    int markerLeft() const;
    int MarkerTarget = MarkerStart;
    int BusyFrame = 0;
    bool timer1Enabled() const { return m_timer1Enabled; }

    // Puts the cursor into the input a message sends the user back to.
    void focusInput(InputField field);
    // The hint line.
    QString hintText() const;

    // The one file dialog of the save, export and import commands.
    CommDlg *MyDlg = nullptr;

    // Controls, named as the system names them.
    std::array<SkinButton *, 16> Picture1{};
    std::array<QListView *, 3> List1{};
    std::array<QLabel *, 9> Label1{};
    std::array<QLabel *, 3> Label2{};
    QLabel *Label3 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QLineEdit *Text4 = nullptr;
    std::array<QLineEdit *, 4> Text3{};
    QCheckBox *Check1 = nullptr;
    std::array<QComboBox *, 2> Combo1{};
    std::array<QWidget *, 2> Picture10{};
    PictureBox *Picture3 = nullptr;
    PictureBox *Picture4 = nullptr;
    PictureBox *Picture5 = nullptr;
    PictureBox *Picture8 = nullptr;
    PictureBox *Picture9 = nullptr;
    PictureBox *Image22 = nullptr;
    PictureBox *fuyou = nullptr;
    std::array<PictureBox *, 6> Picture6{};
    std::array<PictureBox *, 3> Picture7{};
    std::array<Hotspot *, 5> Image4{};
    std::array<Hotspot *, 5> Image5{};
    std::array<Hotspot *, 5> Image6{};
    std::array<Hotspot *, 4> Image21{};
    Hotspot *Image8 = nullptr;
    Hotspot *Image9 = nullptr;
    Hotspot *Image10 = nullptr;
    Hotspot *Image11 = nullptr;
    Hotspot *Image12 = nullptr;
    Hotspot *Image13 = nullptr;
    Hotspot *Image14 = nullptr;
    Hotspot *Image15 = nullptr;
    Hotspot *Image16 = nullptr;
    Hotspot *Image17 = nullptr;
    Hotspot *Image18 = nullptr;
    Hotspot *Image19 = nullptr;
    Hotspot *Image20 = nullptr;

    Timer &Timer1() const { return *m_timer1; }
    Timer &Timer2() const { return *m_timer2; }
    Timer &Timer3(int index) const { return *m_timer3.at(size_t(index)); }
    Timer &Timer7() const { return *m_timer7; }
    // Waits for the result-page jobs to end before the program goes (500 ms steps).
    void Timer7_Timer();

signals:
    // The window's unload has written the state file.
    void unloaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildSearchArea();
    void buildOptionsArea();
    void buildCommandColumn();
    void buildStatistics();
    void buildLists();
    void connectSession();

    // Window side of the commands.
    void Picture1_MouseMove(int Index);
    void Image4_Click(int Index);
    void Image5_Click(int Index);
    void Image6_Click(int Index);
    void Picture6_MouseDown(int Index);
    void Picture6_MouseUp(int Index);
    void List1_Click(int Index);
    void List1_DblClick(int Index);
    void moveSelection(int arrow);

    void searchStarted();
    void searchEnded();
    void setHint(const QString &text);
    void showStatus(const QString &text);
    void applySettings();
    void placeSelectorLabel(int row);
    void showCounters();
    void setContinueButton(bool enabled);
    void setMarkerLeft(int twips);
    void updateMarkerTimer();
    void setTimer1Enabled(bool enabled);
    void showProgress(int widthTwips, bool visible);
    void scheduleFrame();
    void paintFrame();
    // Everything the engine changed, on the screen now rather than at the next frame.
    void showNow();
    void showArrow(int Index, bool pressed);
    void openUrl(const QString &url);
    // The advanced settings: window-modal, answered without an event loop of its own.
    void showSettings();
    void unloadWindow();

    Session &m_session;
    Clock &m_clock;
    std::unique_ptr<Timer> m_timer1;
    std::unique_ptr<Timer> m_timer2;
    std::array<std::unique_ptr<Timer>, 6> m_timer3;
    std::unique_ptr<Timer> m_timer7;
    bool m_timer1Enabled = true;
    int m_markerLeft = MarkerStart;
    bool m_unloaded = false;
    bool m_closingAllowed = false;
    bool m_jobsEnded = false;
    int m_exitWaited = 0;
    bool m_loading = false;

    // Once per frame: the counters and the status line of a running search.
    QElapsedTimer m_sinceFrame;
    bool m_frameScheduled = false;
    bool m_countersDirty = false;
    QString m_pendingStatus;
    bool m_statusDirty = false;
};

} // namespace trawl::ui
