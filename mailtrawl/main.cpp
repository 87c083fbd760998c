#include "common/buildinfo.h"
#include "mailtrawl/headless/headless.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mailtrawl"));
    QCoreApplication::setOrganizationName(QString::fromLatin1(trawl::build::product));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(trawl::build::version));

    const QStringList arguments = QCoreApplication::arguments();
    if (trawl::wantsHeadless(arguments))
        return trawl::runHeadless(arguments);

    std::fputs("mailtrawl: the window is not built yet; see mailtrawl --help for what runs "
               "without it.\n",
               stderr);
    return 1;
}
