#include "mailtrawl/ui/windowapp.h"

#include "common/buildinfo.h"
#include "common/clock.h"
#include "mailtrawl/commands/session.h"
#include "mailtrawl/ui/mainwindow.h"
#include "mailtrawl/ui/windowdialogs.h"

#include <QApplication>
#include <QScreen>

namespace trawl::ui {

bool displayAvailable()
{
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}

int runWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mailtrawl"));
    QApplication::setOrganizationName(QString::fromLatin1(build::product));
    QApplication::setApplicationVersion(QString::fromLatin1(build::version));
    QApplication::setApplicationDisplayName(QString::fromLatin1(build::product));

    SystemClock clock;
    WindowPrompter prompter;
    WindowFileChooser chooser;
    Session session(clock, prompter, chooser);
    // Fetch server first, so the first start page need not wait for it.
    session.startFetchServer();
    MainWindow window(session, clock);
    prompter.setWindow(&window);
    prompter.setFocusInput([&window](InputField field) { window.focusInput(field); });
    chooser.setWindow(&window);
    session.state().setNotifyInterval(MainWindow::FrameMs);
    window.Form_Load();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    // The window may hide while result-page jobs end; the program ends with its unload.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &MainWindow::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return QApplication::exec();
}

} // namespace trawl::ui
