// Where the window finds its manual: the installed copy relative to the program's folder, which
// wins, else the source tree's copy for runs from the build tree; in English the English
// manual beside the one found.

#include "mailtrawl/ui/installpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class TestInstallPaths : public QObject
{
    Q_OBJECT

private slots:
    void buildTreeRunFindsTheSourceManual()
    {
        const QString path = trawl::ui::helpManualPath();
        QVERIFY(!path.isEmpty());
        QCOMPARE(QFileInfo(path).canonicalFilePath(),
                 QFileInfo(QStringLiteral(TRAWL_SOURCE_MANUAL)).canonicalFilePath());
    }

    void englishFindsTheEnglishManualBeside()
    {
        const QString english = trawl::ui::helpManualPath(true);
        QCOMPARE(QFileInfo(english).canonicalFilePath(),
                 QFileInfo(QFileInfo(QStringLiteral(TRAWL_SOURCE_MANUAL))
                               .dir()
                               .filePath(QStringLiteral("index.en.html")))
                     .canonicalFilePath());
    }

    void installedManualWins()
    {
        const QString installed =
            QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral(TRAWL_HELP_MANUAL_RELATIVE)));
        QVERIFY2(!QFileInfo::exists(installed), qPrintable(installed));
        // Remove afterwards only the folders this test made.
        QString topMade;
        for (QFileInfo dir(QFileInfo(installed).absolutePath()); !dir.exists();
             dir.setFile(dir.absolutePath()))
            topMade = dir.absoluteFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(installed).absolutePath()));
        QFile file(installed);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const QString found = trawl::ui::helpManualPath();
        // Without an installed English manual English readers get the installed Chinese one,
        // not the source tree's English.
        const QString foundInEnglish = trawl::ui::helpManualPath(true);
        QFile::remove(installed);
        if (!topMade.isEmpty())
            QDir(topMade).removeRecursively();
        QCOMPARE(found, installed);
        QCOMPARE(foundInEnglish, installed);
    }
};

QTEST_GUILESS_MAIN(TestInstallPaths)
#include "test_installpaths.moc"
