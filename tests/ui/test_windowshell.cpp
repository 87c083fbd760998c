// The way in and out of the window: the splash, the exit question and its wait for the
// result-page jobs, Esc, one window at a time.

#include "windowfixture.h"

#include "mailtrawl/results/statefile.h"
#include "mailtrawl/search/keywordsearch.h"
#include "mailtrawl/ui/layout.h"
#include "mailtrawl/ui/splash.h"
#include "mailtrawl/ui/windowapp.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>

using trawl::test::SessionProbe;
using trawl::test::WindowFixture;

class TestWindowShell final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void splashGivesWayAfterTwoSeconds();
    void splashGivesWayAtAClick();
    void exitCancelledChangesNothing();
    void exitWithoutJobsWritesTheStateAndEnds();
    void exitWaitsForAResultPageJob();
    void exitWaitIsBounded();
    void escapeEndsAtOnce();
    void desktopCloseAsksLikeTheCloseButton();
    void oneWindowAtATime();

private:
    QString statePath() const;

    QTemporaryDir m_data;
    QString m_language;
};

void TestWindowShell::initTestCase()
{
    QVERIFY(m_data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_data.filePath(QStringLiteral("config"))));
    m_language = trawl::test::startWindowLanguage();
    // The state of the program itself, so that the command line meets the same claim.
    QCoreApplication::setOrganizationName(QStringLiteral("Trawlmark"));
    QCoreApplication::setApplicationName(QStringLiteral("mailtrawl"));
}

void TestWindowShell::init()
{
    // The result is ignored because having no file to remove is the normal case for the first
    // test.
    QFile::remove(statePath());
}

QString TestWindowShell::statePath() const
{
    return trawl::stateFilePath();
}

void TestWindowShell::splashGivesWayAfterTwoSeconds()
{
    WindowFixture f(false, false);
    trawl::ui::Splash splash(*f.window, f.clock);
    splash.loadMainWindow();
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QCOMPARE(splash.size(), trawl::ui::layout::splash.size());
    auto *version = splash.findChild<QLabel *>(QStringLiteral("versionLabel"));
    QVERIFY(version);
    QCOMPARE(version->geometry(), trawl::ui::layout::splashVersion);
    QVERIFY(version->text().startsWith(QStringLiteral("VERSION: ")));
    QVERIFY(version->text().contains(u'\n'));
    const QFontMetrics metrics(version->font());
    for (const QString &line : version->text().split(u'\n'))
        QVERIFY2(metrics.horizontalAdvance(line) <= trawl::ui::layout::splashVersion.width(),
                 qPrintable(line));
    const QString date = version->text().section(u'\n', 1);
    QVERIFY2(QDate::fromString(date, QStringLiteral("yyyy.MM.dd")).isValid(), qPrintable(date));

    const qreal dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QString shots = QStringLiteral(TRAWL_SCREENSHOT_DIR "/%1/dpr%2").arg(m_language).arg(dpr);
    QVERIFY(QDir().mkpath(shots));
    QVERIFY(splash.grab().save(shots + QStringLiteral("/splash.png")));

    // The main window is loaded behind the splash but not shown.
    QVERIFY(!f.window->isVisible());
    f.advance(1999);
    QVERIFY(!f.window->isVisible());
    QVERIFY(splash.isVisible());
    f.advance(1);
    QVERIFY(f.window->isVisible());
    QVERIFY(!splash.isVisible());
}

void TestWindowShell::splashGivesWayAtAClick()
{
    WindowFixture f(false, false);
    trawl::ui::Splash splash(*f.window, f.clock);
    QSignalSpy finished(&splash, &trawl::ui::Splash::finished);
    splash.loadMainWindow();
    splash.show();
    QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(300, 170));
    QVERIFY(f.window->isVisible());
    QVERIFY(!splash.isVisible());
    // Runs well past the 2000 ms limit to show that the timeout does not emit finished a second
    // time after the click.
    f.advance(5000);
    QCOMPARE(finished.count(), 1);
}

void TestWindowShell::exitCancelledChangesNothing()
{
    WindowFixture f;
    f.window->show();
    QSignalSpy unloaded(f.window.get(), &trawl::ui::MainWindow::unloaded);
    f.prompter.answer = false;
    QTest::mouseClick(f.find("exitItem"), Qt::LeftButton);
    QCOMPARE(f.prompter.questions, QStringList{trawl::ui::texts().exitQuestion});
    QVERIFY(f.window->isVisible());
    QCOMPARE(unloaded.count(), 0);
    QVERIFY(!QFile::exists(statePath()));
}

void TestWindowShell::exitWithoutJobsWritesTheStateAndEnds()
{
    WindowFixture f;
    f.window->show();
    f.session->settings().setKeyword(QStringLiteral("机械"));
    QSignalSpy unloaded(f.window.get(), &trawl::ui::MainWindow::unloaded);
    // No answer is set in this test, so it relies on the prompter's default letting the exit go
    // ahead.
    QTest::mouseClick(f.find("closeButton"), Qt::LeftButton);
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(!f.window->isVisible());
    QFile state(statePath());
    QVERIFY(state.open(QIODevice::ReadOnly));
    // Compares raw bytes, so the keyword must stand in the file unescaped.
    QVERIFY(state.readAll().contains("机械"));
}

void TestWindowShell::exitWaitsForAResultPageJob()
{
    WindowFixture f;
    f.window->show();
    QSignalSpy unloaded(f.window.get(), &trawl::ui::MainWindow::unloaded);
    // Only reports a job as running; the fixture's job factory returns null, so no real fetch
    // takes place.
    SessionProbe::keyword(*f.session).onJobRunning(trawl::Service::Google, true);
    QTest::mouseClick(f.find("exitItem"), Qt::LeftButton);
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.timer("exitTimer")->isActive());
    QVERIFY(SessionProbe::crawl(*f.session).exiting());
    f.advance(1500);
    QCOMPARE(unloaded.count(), 0);
    // The job ends between two ticks: the program goes at the next one.
    f.advance(200);
    // The clock stands at 1700 ms here. The end of the job alone must not unload the window; 299
    // ms more reach 1999, and the last one reaches the tick at 2000.
    SessionProbe::keyword(*f.session).onJobRunning(trawl::Service::Google, false);
    QCOMPARE(unloaded.count(), 0);
    f.advance(299);
    QCOMPARE(unloaded.count(), 0);
    f.advance(1);
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(QFile::exists(statePath()));
}

void TestWindowShell::exitWaitIsBounded()
{
    WindowFixture f;
    f.window->show();
    QSignalSpy unloaded(f.window.get(), &trawl::ui::MainWindow::unloaded);
    SessionProbe::keyword(*f.session)
        .onJobRunning(trawl::Service::Baidu, true); // and it never says it ended
    QTest::mouseClick(f.find("closeButton"), Qt::LeftButton);
    // The wait still holds at 9500 ms and gives up at 10000, with the job still marked as running.
    f.advance(9500);
    QCOMPARE(unloaded.count(), 0);
    f.advance(500);
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(QFile::exists(statePath()));
}

void TestWindowShell::escapeEndsAtOnce()
{
    WindowFixture f;
    f.window->show();
    QSignalSpy unloaded(f.window.get(), &trawl::ui::MainWindow::unloaded);
    // With a job running, the exit item would wait; Esc must unload without the clock moving at
    // all.
    SessionProbe::keyword(*f.session).onJobRunning(trawl::Service::Google, true);
    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(f.prompter.questions.isEmpty());
    QVERIFY(QFile::exists(statePath()));
}

void TestWindowShell::desktopCloseAsksLikeTheCloseButton()
{
    WindowFixture f;
    f.window->show();
    QSignalSpy unloaded(f.window.get(), &trawl::ui::MainWindow::unloaded);
    f.prompter.answer = false;
    f.window->close();
    // Runs the event loop until the question is recorded, as it may come after close() returns.
    // The answer may change to true only after that, or the first close could be accepted.
    QTRY_COMPARE(f.prompter.questions.size(), 1);
    QVERIFY(f.window->isVisible());
    f.prompter.answer = true;
    f.window->close();
    QTRY_COMPARE(unloaded.count(), 1);
    QVERIFY(!f.window->isVisible());
}

void TestWindowShell::oneWindowAtATime()
{
    trawl::StateLock first;
    QVERIFY(first.acquire());
    trawl::StateLock second;
    QStringList told;
    QVERIFY(!trawl::ui::claimSingleWindow(second, [&told](const QString &text) { told << text; }));
    QCOMPARE(told, QStringList{trawl::ui::alreadyRunningText()});
    QVERIFY(!second.held());

    // The command line that writes the state refuses while the window runs.
    QProcess cli;
    // In English whatever the window's language, as under the C locale.
    QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
    english.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    english.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    cli.setProcessEnvironment(english);
    cli.start(QStringLiteral(TRAWL_MAILTRAWL_BIN), {QStringLiteral("--continue")});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 2);
    QVERIFY(cli.readAllStandardError().contains("close its window first"));
}

// Supplies main() with the application object; the moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestWindowShell)
#include "test_windowshell.moc"
