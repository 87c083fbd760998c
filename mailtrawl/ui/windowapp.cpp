#include "mailtrawl/ui/windowapp.h"

#include "common/buildinfo.h"
#include "common/clock.h"
#include "mailtrawl/commands/session.h"
#include "mailtrawl/ui/filedialog.h"
#include "mailtrawl/ui/language.h"
#include "mailtrawl/ui/mainwindow.h"
#include "mailtrawl/ui/splash.h"
#include "mailtrawl/ui/uitexts.h"
#include "mailtrawl/ui/windowdialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace trawl::ui {

bool displayAvailable()
{
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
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

int runWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mailtrawl"));
    QApplication::setOrganizationName(QString::fromLatin1(build::product));
    QApplication::setApplicationVersion(QString::fromLatin1(build::version));
    QApplication::setApplicationDisplayName(QString::fromLatin1(build::product));
    QApplication::setDesktopFileName(QStringLiteral("org.example.trawlmark.Trawlmark"));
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
    Splash splash(window, clock);
    splash.loadMainWindow();
    chooser.setDialog(window.fileDialog());
    splash.show();
    return QApplication::exec();
}

} // namespace trawl::ui
