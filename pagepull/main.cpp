// pagepull: mailtrawl's fetch server. mailtrawl starts it as a child and talks to it over
// standard input and output (common/jobprotocol.h); diagnostics go to standard error.

#include "common/buildinfo.h"
#include "common/clock.h"
#include "common/pagetransfer.h"
#include "pagepull/jobserver.h"
#include "pagepull/stdiolink.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

enum ExitCode { Done = 0, BadUsage = 1, BadInput = 2 };

} // namespace

int main(int argc, char *argv[])
{
    // A vanished mailtrawl shows up as a failed write, not as a signal that kills us.
    std::signal(SIGPIPE, SIG_IGN);
    const int frameOutput = pagepull::StdioLink::claimFrameOutput();
    if (frameOutput < 0) {
        std::perror("pagepull: standard output");
        return BadUsage;
    }
    // mailtrawl starts us to fetch a page at once: libcurl and its TLS set-up load first, not
    // after the request has come. Here rather than on a thread beside Qt's start: the two
    // would share the dynamic loader's lock and the cores with mailtrawl's own start, and
    // measured slower together than one after the other.
    trawl::fetch::loadCurl();

    // Nothing here needs GLib's loop; Qt's own poll loop costs less per socket change.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pagepull"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(trawl::build::version));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Fetch server of mailtrawl; it is started by mailtrawl, not by hand."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption extraCa(
        QStringLiteral("extra-ca"),
        QStringLiteral("Also trust the certificate authority in <file> (PEM), such as a private "
                       "CA; may be given more than once."),
        QStringLiteral("file"));
    parser.addOption(extraCa);
    const QCommandLineOption startDelay(
        QStringLiteral("start-delay"),
        QStringLiteral("Wait <ms> milliseconds (default 100) before fetching a job's request; a "
                       "later request of the job replaces it meanwhile."),
        QStringLiteral("ms"), QString::number(pagepull::ServerJob::StartDelayMs));
    parser.addOption(startDelay);
    parser.process(app);

    bool delayRead = false;
    const int startDelayMs = parser.value(startDelay).toInt(&delayRead);
    if (!delayRead || startDelayMs < 0 || startDelayMs > 60 * 1000) {
        std::fprintf(stderr, "pagepull: --start-delay takes 0 to 60000 milliseconds\n");
        return BadUsage;
    }

    QByteArray extraCertificates;
    QString failedPath;
    if (!trawl::fetch::readCaCertificates(parser.values(extraCa), extraCertificates, &failedPath)) {
        std::fprintf(stderr, "pagepull: no certificate in %s\n", qPrintable(failedPath));
        return BadUsage;
    }
    if (!extraCertificates.isEmpty())
        trawl::fetch::setExtraCaCertificates(extraCertificates);

    trawl::SystemClock clock;
    pagepull::StdioLink link(STDIN_FILENO, frameOutput);
    pagepull::JobServer server(
        clock, [&link](const QByteArray &frame) { link.send(frame); }, startDelayMs);

    QObject::connect(&link, &pagepull::StdioLink::frameReceived, &server,
                     &pagepull::JobServer::handleFrame);
    // mailtrawl is done with us: nothing here is kept or flushed, so we leave at once and
    // spare mailtrawl's own end the wait for the libraries' clean-up.
    QObject::connect(&link, &pagepull::StdioLink::closed, &app, [] { std::_Exit(Done); });
    QObject::connect(&link, &pagepull::StdioLink::corrupted, &app,
                     [] { QCoreApplication::exit(BadInput); });
    return app.exec();
}
