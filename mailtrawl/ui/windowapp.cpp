#include "mailtrawl/ui/windowapp.h"

#include "common/buildinfo.h"
#include "common/clock.h"
#include "mailtrawl/commands/session.h"
#include "mailtrawl/ui/filedialog.h"
#include "mailtrawl/ui/language.h"
#include "mailtrawl/ui/layout.h"
#include "mailtrawl/ui/mainwindow.h"
#include "mailtrawl/ui/splash.h"
#include "mailtrawl/ui/uitexts.h"
#include "mailtrawl/ui/windowdialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace trawl::ui {

bool displayAvailable()
{
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        // A variable that is set but empty counts as absent.
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}

QString alreadyRunningText()
{
    return texts().alreadyRunning;
}

bool claimSingleWindow(StateLock &lock, const std::function<void(const QString &)> &tell)
{
    if (lock.acquire())
        return true;
    tell(alreadyRunningText());
    return false;
}

qreal fittingScale(QSize window, QSize availablePixels, qreal asked)
{
    const auto fits = [&](qreal scale) {
        return window.width() * scale <= availablePixels.width() &&
               window.height() * scale <= availablePixels.height();
    };
    if (fits(asked) || asked <= 1)
        return asked;
    // Whole scales keep the artwork's lines on whole pixels.
    for (qreal scale = std::ceil(asked) - 1; scale > 1; --scale) {
        if (fits(scale))
            return scale;
    }
    return 1;
}

QPoint placeOnScreen(QSize window, const QRect &available)
{
    const QPoint centred = available.center() - QRect(QPoint(0, 0), window).center();
    // Within the area where it fits; otherwise its top and right edges on the area's.
    const int x =
        std::min(std::max(centred.x(), available.left()), available.right() - window.width() + 1);
    const int y =
        std::max(std::min(centred.y(), available.bottom() - window.height() + 1), available.top());
    return {x, y};
}

void fitScaleToScreen(int argc, char *argv[])
{
    qreal asked = 0;
    QSize pixels;
    {
        // A look at the screen alone: the application proper starts afterwards, at the scale
        // chosen here. Its own copy of the arguments, from which it takes its options.
        int probeArgc = argc;
        std::vector<char *> probeArgv(argv, argv + argc + 1);
        QGuiApplication probe(probeArgc, probeArgv.data());
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        asked = screen->devicePixelRatio();
        pixels = (QSizeF(screen->availableGeometry().size()) * asked).toSize();
    }
    const qreal scale = fittingScale(layout::windowSize, pixels, asked);
    if (qFuzzyCompare(scale, asked))
        return;
    bool given = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
    const double base = given && factor > 0 ? factor : 1.0;
    qputenv("QT_SCALE_FACTOR", QByteArray::number(base * scale / asked, 'g', 6));
}

namespace {

// The handler only writes the signal's number down a socket; the event loop reads it.
class ExitSignals final : public QObject
{
public:
    explicit ExitSignals(std::function<void()> leave) : m_leave(std::move(leave))
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_fds) != 0)
            return;
        m_notifier = new QSocketNotifier(s_fds[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char byte;
            if (::read(s_fds[0], &byte, 1) == 1 && !std::exchange(m_left, true))
                m_leave();
        });
        struct sigaction action
        {
        };
        action.sa_handler = [](int signal) {
            const char byte = char(signal);
            [[maybe_unused]] const auto ignored = ::write(s_fds[1], &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        // The second signal finds the default again: it ends the program at once.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        for (size_t i = 0; i < Watched.size(); ++i) {
            ::sigaction(Watched[i], nullptr, &m_previous[i]);
            if (m_previous[i].sa_handler != SIG_IGN)
                ::sigaction(Watched[i], &action, nullptr);
        }
    }

    ~ExitSignals() override
    {
        for (size_t i = 0; i < Watched.size(); ++i)
            ::sigaction(Watched[i], &m_previous[i], nullptr);
        delete m_notifier;
        if (s_fds[0] >= 0) {
            ::close(s_fds[0]);
            ::close(s_fds[1]);
            s_fds[0] = s_fds[1] = -1;
        }
    }

private:
    static constexpr std::array<int, 3> Watched = {SIGTERM, SIGHUP, SIGINT};
    static inline int s_fds[2] = {-1, -1};
    std::function<void()> m_leave;
    QSocketNotifier *m_notifier = nullptr;
    std::array<struct sigaction, 3> m_previous{};
    bool m_left = false;
};

} // namespace

std::unique_ptr<QObject> leaveOnExitSignals(std::function<void()> leave)
{
    return std::make_unique<ExitSignals>(std::move(leave));
}

int runWindow(int argc, char *argv[])
{
    fitScaleToScreen(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mailtrawl"));
    QApplication::setOrganizationName(QString::fromLatin1(build::product));
    QApplication::setApplicationVersion(QString::fromLatin1(build::version));
    QApplication::setApplicationDisplayName(QString::fromLatin1(build::product));
    QApplication::setDesktopFileName(QString::fromLatin1(build::appId));
    // Before the first window text is read.
    installWindowLanguage();

    StateLock lock;
    const auto tell = [](const QString &text) {
        QMessageBox::information(nullptr, QString::fromLatin1(build::product), text);
    };
    if (!claimSingleWindow(lock, tell))
        return 1;

    WindowPrompter prompter;
    SystemClock clock;
    FileDialogChooser chooser; // over the window's file dialog once the window has loaded
    Session session(clock, prompter, chooser);
    // The fetch server starts at once, so the first page need not wait for it.
    session.startFetchServer();
    session.setNotifyInterval(MainWindow::FrameMs);
    MainWindow window(session, clock);
    prompter.setWindow(&window);
    prompter.setFocusInput([&window](InputField field) { window.focusInput(field); });

    // The window may hide while result-page jobs end; the program ends with its unload.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &MainWindow::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const std::unique_ptr<QObject> signalWatch = leaveOnExitSignals([&window] { window.leave(); });
    Splash splash(window, clock);
    splash.loadMainWindow();
    chooser.setDialog(window.fileDialog());
    splash.show();
    return QApplication::exec();
}

} // namespace trawl::ui
