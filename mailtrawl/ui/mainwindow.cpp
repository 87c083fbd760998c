#include "mailtrawl/ui/mainwindow.h"

#include "common/clock.h"
#include "mailtrawl/commands/session.h"
#include "mailtrawl/ui/filedialog.h"
#include "mailtrawl/ui/settingsdialog.h"
#include "mailtrawl/ui/skin.h"
#include "mailtrawl/ui/uitexts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

namespace trawl::ui {

MainWindow::MainWindow(Session &session, Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_session(session), m_clock(clock),
      m_markerTimer(clock.createTimer(this)), m_busyTimer(clock.createTimer(this)),
      m_exitTimer(clock.createTimer(this))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(texts().appTitle);
    setAccessibleName(texts().appTitle);
    setFixedSize(layout::windowSize);
    m_markerTimer->setObjectName(QStringLiteral("markerTimer"));
    connect(m_markerTimer.get(), &Timer::timeout, this, &MainWindow::slideMarker);
    m_busyTimer->setObjectName(QStringLiteral("busyTimer"));
    connect(m_busyTimer.get(), &Timer::timeout, this, &MainWindow::turnBusyDial);
    m_exitTimer->setObjectName(QStringLiteral("exitTimer"));
    connect(m_exitTimer.get(), &Timer::timeout, this, &MainWindow::waitForResultJobs);
    // Only an exit waits for this; the exit timer acts on it at its next tick.
    connect(&m_session, &Session::resultJobsIdle, this, [this] { m_jobsEnded = true; });
    buildControls();
    bindSession();
    auto *resultsShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(resultsShortcut, &QShortcut::activated, this, &MainWindow::showResultsTable);
    m_sinceFrame.start();
}

MainWindow::~MainWindow()
{
    // Views must not outlive the models they show.
    for (QListView *list : {m_addressList, m_pendingList, m_visitedList})
        list->setModel(nullptr);
}

// --- Load and unload -------------------------------------------------------------------------

void MainWindow::load()
{
    if (!m_fileDialog) {
        m_fileDialog = new FileDialog(this);
        m_fileDialog->setObjectName(QStringLiteral("fileDialog"));
    }
    QString damage;
    const bool damaged = m_session.load(&damage) == StateRestore::Damaged;
    m_session.flushNotifications();
    // The switch is the user's, kept with the advanced settings rather than with the search.
    m_session.settings().setIgnoreRobots(storedIgnoreRobots());
    m_session.settings().setKeepHistory(storedKeepHistory());
    m_session.setMailCheck(MailCheckConfig::load());
    m_session.settings().setReadDocuments(storedReadDocuments());
    m_session.settings().setReadSitemaps(storedReadSitemaps());
    applyCrawlLimits(storedCrawlLimits(), m_session.settings());
    // The window keeps its state file: along the way too, so that a crash loses little.
    m_session.keepCheckpoints();

    // Stop and Continue start disabled, in their disabled look.
    for (SkinButton *each : m_buttons)
        each->setPicture(skin::Look::Normal);
    button(Command::Stop)->setEnabled(false);
    button(Command::Stop)->setPicture(skin::Look::Hover);
    setContinueAvailable(m_session.continueAvailable());

    applySettings();
    showCounters();
    // Told once the window is up: it starts clean, the damaged file kept aside.
    if (damaged)
        QTimer::singleShot(0, this, [this, damage] { m_session.prompter().message(damage); });

    m_markerTarget = m_markerLeft;
    updateMarkerTimer();
}

void MainWindow::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    QString error;
    if (!m_session.save(&error))
        qWarning().noquote() << error;
    emit unloaded();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closed by the desktop (its shortcut, the task bar, a log-out): as the close button.
    if (!m_closingAllowed) {
        event->ignore();
        QTimer::singleShot(0, this, [this] { exitProgram(true); });
        return;
    }
    unload();
    event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        unloadWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::unloadWindow()
{
    m_exitTimer->stop();
    unload();
    m_closingAllowed = true;
    close();
}

void MainWindow::exitProgram(bool ask)
{
    if (m_exitTimer->isActive())
        return; // already on its way out
    if (ask && !m_session.prompter().confirm(texts().exitQuestion))
        return;
    if (!m_session.resultJobsRunning()) {
        unloadWindow();
        return;
    }
    // A result-page job still fetches: the window goes at once, the program at the next tick
    // after the job has ended (or after ExitWaitMs, should it never say so).
    hide();
    m_session.setExiting(true);
    m_exitWaited = 0;
    m_jobsEnded = false;
    m_exitTimer->start(ExitTickMs);
}

void MainWindow::waitForResultJobs()
{
    m_exitWaited += ExitTickMs;
    if (m_jobsEnded || !m_session.resultJobsRunning() || m_exitWaited >= ExitWaitMs)
        unloadWindow();
}

// --- Events ---------------------------------------------------------------------------------

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        if (watched == m_addressList->viewport()) {
            setHint(addressHintAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
        } else if (watched == m_keywordEdit) {
            setHint(texts().hintKeyword);
        } else if (watched == m_extraKeywordEdit) {
            setHint(texts().hintExtra);
        } else if (watched == m_startUrlEdit) {
            setHint(texts().hintStartUrl);
        } else if (watched == m_staySiteCheck) {
            setHint(texts().hintStaySiteBox);
            // The box ignores moves; passed on, the page beneath would show its own hint.
            return true;
        } else {
            for (size_t i = 0; i < m_filterEdits.size(); ++i) {
                if (watched == m_filterEdits[i])
                    setHint(texts().hintFilter[i]);
            }
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched == m_addressList->viewport()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && button(Command::Save)->isEnabled()) {
            runCommand(Command::Save);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, skin::windowBackground(devicePixelRatioF()));
}

} // namespace trawl::ui
