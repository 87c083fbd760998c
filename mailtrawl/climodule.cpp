// The command-line half of mailtrawl, loaded by main() when arguments are given.

#include "common/buildinfo.h"
#include "mailtrawl/engine/pagepulllink.h"
#include "mailtrawl/engine/startedserver.h"
#include "mailtrawl/headless/headless.h"

#include <QCoreApplication>

extern "C" __attribute__((visibility("default"))) int
trawl_cli_main(int argc, char *argv[], const trawl::StartedServer *server)
{
    // No window shares the loop, so Qt's own poll loop will do: it takes a socket in and
    // out of the watch list for less than GLib's, and a crawl does that several times a page.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mailtrawl"));
    QCoreApplication::setOrganizationName(QString::fromLatin1(trawl::build::product));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(trawl::build::version));
    if (server && server->pid > 0)
        trawl::PagePullLink::offerStartedServer(*server);
    const int status = trawl::runHeadless(QCoreApplication::arguments());
    // A search that never started its fetch server leaves it here; it ends on its closed input.
    trawl::PagePullLink::dropStartedServer();
    return status;
}
