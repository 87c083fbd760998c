#include "common/buildinfo.h"
#include "mailtrawl/headless/headless.h"
#include "mailtrawl/ui/windowapp.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    // A write past the file size limit fails with EFBIG and is told like any failed write,
    // instead of ending the program without a word.
    ::signal(SIGXFSZ, SIG_IGN);
    // Decided before any application object exists: the command line needs no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (trawl::wantsHeadless(arguments)) {
        // No window shares the loop, so Qt's own poll loop will do: it takes a socket in and
        // out of the watch list for less than GLib's, and a crawl does that several times a page.
        qputenv("QT_NO_GLIB", "1");
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("mailtrawl"));
        QCoreApplication::setOrganizationName(QString::fromLatin1(trawl::build::product));
        QCoreApplication::setApplicationVersion(QString::fromLatin1(trawl::build::version));
        return trawl::runHeadless(QCoreApplication::arguments());
    }
    if (!trawl::ui::displayAvailable()) {
        std::fputs("mailtrawl: no display for the window (DISPLAY and WAYLAND_DISPLAY are unset); "
                   "without it use --scan, --crawl, --keyword, --continue, --import, --save or "
                   "--export (see mailtrawl --help)\n",
                   stderr);
        return 2;
    }
    return trawl::ui::runWindow(argc, argv);
}
