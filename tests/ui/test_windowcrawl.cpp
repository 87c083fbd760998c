// A directed crawl driven through the window's controls, against a site on 127.0.0.1, with
// the real fetch server; screenshots of the window along the way.

#include "windowfixture.h"

#include "crawl/testsite.h"
#include "headless/runmailtrawl.h"
#include "mailtrawl/search/keywordsearch.h"
#include "mailtrawl/ui/skinwidgets.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>

using trawl::test::pictureOf;
using trawl::test::TestSite;
using trawl::test::WindowFixture;

namespace {

int rows(QWidget *list)
{
    return static_cast<QListView *>(list)->model()->rowCount();
}

std::string page(const std::string &addresses, const std::vector<std::string> &links)
{
    std::string body = "<html><body><p>联系我们 " + addresses + "</p>";
    for (const std::string &link : links)
        body += "<a href=\"" + link + "\">" + link + "</a> ";
    return body + "</body></html>";
}

} // namespace

class TestWindowCrawl final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void crawlStopContinueSaveClearAndRestore();
    void startRefusesABadUrl();
    void aStartPageThatCannotBeHadIsTold();
    void settingsTestTheServiceAndAreKept();
    void selectorsChosenInTheWindowAreTheOnesContinueUses();

private:
    void screenshot(QWidget *window, const QString &name);

    QTemporaryDir m_data;
    QString m_shots;
};

void TestWindowCrawl::initTestCase()
{
    QVERIFY(m_data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_data.filePath(QStringLiteral("config"))));
    const qreal dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
    m_shots = QStringLiteral(TRAWL_SCREENSHOT_DIR "/dpr%1").arg(dpr);
    QVERIFY(QDir().mkpath(m_shots));
}

void TestWindowCrawl::screenshot(QWidget *window, const QString &name)
{
    QCoreApplication::processEvents();
    const QPixmap shot = window->grab();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(m_shots + u'/' + name + QStringLiteral(".png")));
}

void TestWindowCrawl::crawlStopContinueSaveClearAndRestore()
{
    TestSite site;
    // The start page leads to five pages; two of them answer slowly, so that the crawl can be
    // stopped while rows are still pending, and one leads one level deeper.
    site.add("/index.html", page("boss@example.com sales@example.com",
                                 {"/a.html", "/b.html", "/c.html", "/d.html", "/e.html"}));
    site.add("/a.html", page("a1@example.com a2@example.com boss@example.com", {"/deep.html"}));
    site.add("/b.html", TestSite::Page::slow(page("b@example.com", {}), 600));
    site.add("/c.html", TestSite::Page::slow(page("c@example.com", {}), 600));
    site.add("/d.html", page("d@example.com", {}));
    site.add("/e.html", page("e@example.com x@@bad", {}));
    site.add("/deep.html", page("deep@example.com", {}));
    const QString start = QString::fromStdString(site.origin() + "/index.html");

    QTemporaryDir files;
    {
        WindowFixture f(true);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        screenshot(f.window.get(), QStringLiteral("keyword-page"));
        QTest::mouseClick(f.find("filterTab"), Qt::LeftButton);
        screenshot(f.window.get(), QStringLiteral("filter-page"));
        QTest::mouseClick(f.find("basicTab"), Qt::LeftButton);

        QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
        auto *url = f.find<QLineEdit>("startUrlEdit");
        url->selectAll();
        QTest::keyClicks(url, start);
        QTest::mouseClick(f.find("depthMark1"), Qt::LeftButton);    // depth 3
        QTest::mouseClick(f.find("parallelMark0"), Qt::LeftButton); // two fetches at once
        screenshot(f.window.get(), QStringLiteral("crawl-page"));

        QTest::mouseClick(f.find("startButton"), Qt::LeftButton);
        QVERIFY(f.session->running());
        QVERIFY(f.find("busyFigure")->isVisible());
        QVERIFY(f.find("stopButton")->isEnabled());
        QVERIFY(!f.find("startButton")->isEnabled());
        QCOMPARE(pictureOf(f.find("startButton")), QStringLiteral("hover"));
        QVERIFY(!f.find("crawlPage")->isEnabled());
        QVERIFY(f.find("addressList")->isEnabled());

        // Stop once the two slow pages hold both slots (a.html came back before c.html could
        // be handed out) and rows still wait.
        QTRY_VERIFY_WITH_TIMEOUT(
            rows(f.find("visitedList")) >= 4 && rows(f.find("pendingList")) > 0, 15000);
        f.advance(750 * 3);
        screenshot(f.window.get(), QStringLiteral("search-running"));
        QTest::mouseClick(f.find("stopButton"), Qt::LeftButton);
        QVERIFY(!f.session->running());
        QVERIFY(f.find("continueButton")->isEnabled());
        QVERIFY(f.find("crawlPage")->isEnabled());
        QVERIFY(!f.find("busyFigure")->isVisible());
        QCOMPARE(f.hint(), QStringLiteral("Search Completed."));
        const int visitedAtStop = rows(f.find("visitedList"));

        // Continue crawls what was pending, keeping what was found. The pages in flight at the
        // stop wait again at the front, so Continue fetches them too.
        QTest::mouseClick(f.find("continueButton"), Qt::LeftButton);
        QVERIFY(f.session->running());
        QTRY_VERIFY_WITH_TIMEOUT(!f.session->running(), 20000);
        QVERIFY(rows(f.find("visitedList")) > visitedAtStop);
        const QStringList expected{"boss@example.com", "sales@example.com", "a1@example.com",
                                   "a2@example.com",   "b@example.com",     "c@example.com",
                                   "d@example.com",    "e@example.com",     "deep@example.com"};
        QStringList found = f.session->addresses().rows();
        found.sort();
        QStringList sortedExpected = expected;
        sortedExpected.sort();
        QCOMPARE(found, sortedExpected);
        QCOMPARE(rows(f.find("addressList")), 9);
        QTRY_COMPARE(f.find<QLabel>("addressCounter")->text(), QStringLiteral("9"));
        QCOMPARE(f.find<QLabel>("duplicateCounter")->text(), QStringLiteral("1")); // boss twice
        QCOMPARE(f.find<QLabel>("visitedCounter")->text(),
                 QString::number(rows(f.find("visitedList"))));
        QCOMPARE(f.find<QLabel>("pendingCounter")->text(), QStringLiteral("0"));
        QVERIFY(f.find<QLabel>("elapsedCounter")->text().endsWith(QStringLiteral(" 秒")));
        QVERIFY(!f.find("continueButton")->isEnabled());
        screenshot(f.window.get(), QStringLiteral("search-ended"));

        // Save through the chosen file.
        f.chooser.chosen = files.filePath(QStringLiteral("found"));
        QTest::mouseClick(f.find("saveButton"), Qt::LeftButton);
        QFile saved(files.filePath(QStringLiteral("found.txt")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll().count("\r\n"), 9);
        QCOMPARE(f.session->settings().lastFolder(), files.path() + u'/');

        f.window->unload();
    }
    {
        // A second window restores what the first one wrote.
        WindowFixture f(false);
        f.window->show();
        QCOMPARE(rows(f.find("addressList")), 9);
        QCOMPARE(rows(f.find("visitedList")), 7);
        QCOMPARE(f.find<QLabel>("addressCounter")->text(), QStringLiteral("9"));
        QCOMPARE(f.find<QLineEdit>("startUrlEdit")->text(), start);
        QVERIFY(f.find("crawlPage")->isVisible());
        QCOMPARE(f.find<QLabel>("depthValue")->text(), QStringLiteral("3"));
        QCOMPARE(f.find("depthValue")->pos(),
                 trawl::ui::layout::selectorValueAt(trawl::ui::layout::Selector::Depth, 1));

        // Clear asks, then empties lists and counters.
        QTest::mouseClick(f.find("clearButton"), Qt::LeftButton);
        QCOMPARE(f.prompter.questions.size(), 1);
        QCOMPARE(rows(f.find("addressList")), 0);
        QCOMPARE(rows(f.find("visitedList")), 0);
        QCOMPARE(f.find<QLabel>("addressCounter")->text(), QString());
    }
}

void TestWindowCrawl::startRefusesABadUrl()
{
    WindowFixture f;
    f.window->show();
    QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
    auto *url = f.find<QLineEdit>("startUrlEdit");
    url->selectAll();
    QTest::keyClicks(url, QStringLiteral("http://x"));
    QTest::mouseClick(f.find("startButton"), Qt::LeftButton);
    QCOMPARE(f.prompter.messages, QStringList{QStringLiteral("请输入真实网址以便搜索！")});
    QVERIFY(!f.session->running());
    QVERIFY(f.find("startButton")->isEnabled());
    QVERIFY(!f.find("stopButton")->isEnabled());
}

void TestWindowCrawl::aStartPageThatCannotBeHadIsTold()
{
    TestSite site;
    site.add("/gone.html", TestSite::Page::withStatus("<html>gone</html>", 404));
    const QString start = QString::fromStdString(site.origin() + "/gone.html");
    WindowFixture f(true);
    f.window->show();
    QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
    auto *url = f.find<QLineEdit>("startUrlEdit");
    url->selectAll();
    QTest::keyClicks(url, start);
    QTest::mouseClick(f.find("startButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.session->running(), 15000);
    const QString told =
        QStringLiteral("无法打开起始网址 %1：服务器回答 HTTP 404 Not Found").arg(start);
    // The end message takes the place of the no-result message, and the hint line keeps it.
    QCOMPARE(f.prompter.messages, QStringList{told});
    QTRY_COMPARE(f.find<QLabel>("hintLine")->text(), told);
    screenshot(f.window.get(), QStringLiteral("start-page-failed"));
}

void TestWindowCrawl::settingsTestTheServiceAndAreKept()
{
    TestSite searx;
    searx.addTarget(
        "/search?q=email&format=json&pageno=1",
        "{\"results\":[{\"url\":\"http://127.0.0.1/a\"},{\"url\":\"http://127.0.0.1/b\"}]}");
    searx.addTarget("/off/search?q=email&format=json&pageno=1",
                    TestSite::Page::withStatus("<html>Forbidden</html>", 403));
    const QString service = QString::fromStdString(searx.origin() + "/");
    WindowFixture f(true);
    f.window->show();
    // The item's hint, as the pointer moves over it.
    QWidget *item = f.find("settingsItem");
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), item->mapToGlobal(QPointF(10, 10)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(item, &move);
    QTRY_VERIFY(f.find<QLabel>("hintLine")->text().contains(QStringLiteral("元搜索服务")));
    QTest::mouseClick(f.find("settingsItem"), Qt::LeftButton);
    auto *dialog = f.find<QDialog>("SettingsDialog");
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal() || dialog->windowModality() != Qt::NonModal);

    auto *url = dialog->findChild<QLineEdit *>("searxUrl");
    auto *result = dialog->findChild<QLabel *>("testResult");
    const struct
    {
        QString typed;
        QString said;
    } cases[] = {
        {service + "off/", QStringLiteral("服务不能用：它没有开启 JSON 输出（HTTP 403）")},
        {QStringLiteral("searx.local"), QStringLiteral("请输入以 http:// 或 https:// 开头的网址")},
        {service, QStringLiteral("服务回答了 JSON，有 2 条结果")},
    };
    for (const auto &c : cases) {
        url->selectAll();
        QTest::keyClicks(url, c.typed);
        QTest::mouseClick(dialog->findChild<QWidget *>("testService"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(result->text(), c.said, 15000);
    }
    dialog->findChild<QCheckBox *>("searxOnly")->setChecked(true);
    screenshot(dialog, QStringLiteral("settings"));
    QTest::mouseClick(dialog->findChild<QWidget *>("saveSettings"), Qt::LeftButton);
    QTRY_VERIFY(!f.find<QDialog>("SettingsDialog"));
    QCOMPARE(f.session->metaSearch().serviceUrl, service);
    QVERIFY(f.session->metaSearch().only);
    // Kept in the configuration folder: the next window starts with them.
    WindowFixture again;
    QCOMPARE(again.session->metaSearch().serviceUrl, service);
    QVERIFY(again.session->metaSearch().only);
}

// The marks chosen in the window are what the state file keeps and what a later --continue on
// the command line crawls with.
void TestWindowCrawl::selectorsChosenInTheWindowAreTheOnesContinueUses()
{
    TestSite site;
    site.add("/list.html", page("list@example.com", {"/one.html"}));
    site.add("/one.html", page("one@example.com", {"/two.html"}));
    site.add("/two.html", page("two@example.com", {}));
    // A data folder of its own, for the window and the command line alike.
    QTemporaryDir data;
    const QByteArray sharedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // The window keeps its state where the program does, so that the command line finds it.
    const QString application = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    QCoreApplication::setApplicationName(QStringLiteral("mailtrawl"));
    QCoreApplication::setOrganizationName(QStringLiteral("Trawlmark"));
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_DATA_HOME", sharedData);
        QCoreApplication::setApplicationName(application);
        QCoreApplication::setOrganizationName(organization);
    });
    {
        WindowFixture f;
        QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
        QTest::mouseClick(f.find("depthMark1"), Qt::LeftButton);    // depth 3
        QTest::mouseClick(f.find("timeoutMark3"), Qt::LeftButton);  // 40 seconds
        QTest::mouseClick(f.find("parallelMark0"), Qt::LeftButton); // two fetches at once
        QCOMPARE(f.session->settings().depth(), 3);
        QCOMPARE(f.session->settings().timeoutSeconds(), 40);
        QCOMPARE(f.session->settings().parallelFetches(), 2);
        f.window->unload();
    }
    const QString stateFile = trawl::stateFilePath();
    QFile saved(stateFile);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    QVERIFY(lines.size() > 12);
    QCOMPARE(lines.mid(9, 3), (QList<QByteArray>{"40\r", "3\r", "10\r"}));
    saved.close();

    QTemporaryDir files;
    QFile list(files.filePath(QStringLiteral("list.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(QByteArray::fromStdString(site.origin() + "/list.html\n"));
    list.close();
    QCOMPARE(trawl::test::runMailtrawl({QStringLiteral("--import"), list.fileName()}).status, 0);
    const trawl::test::ProcessResult resumed =
        trawl::test::runMailtrawl({QStringLiteral("--continue"), QStringLiteral("-q")});
    QCOMPARE(resumed.status, 0);
    // Depth 3: the imported page is the first level below the start, its links the second,
    // and the links found there are not followed.
    QCOMPARE(resumed.out, QByteArray("list@example.com\none@example.com\n"));
    QCOMPARE(site.hits("/two.html"), 0);
    // What the window chose is still what the state file keeps.
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll().split('\n').mid(9, 3), (QList<QByteArray>{"40\r", "3\r", "10\r"}));
}

QTEST_MAIN(TestWindowCrawl)
#include "test_windowcrawl.moc"
