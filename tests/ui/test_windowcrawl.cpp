// A directed crawl driven through the window's controls, against a site on 127.0.0.1, with
// the real fetch server; screenshots of the window along the way.

#include "windowfixture.h"

#include "crawl/testsite.h"
#include "headless/runmailtrawl.h"
#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/results/listfile.h"
#include "mailtrawl/search/keywordsearch.h"
#include "mailtrawl/ui/filedialog.h"
#include "mailtrawl/ui/settingsdialog.h"
#include "mailtrawl/ui/skinwidgets.h"
#include "mailtrawl/ui/uitexts.h"
#include "mailtrawl/ui/windowapp.h"
#include "support/documentfixtures.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

using trawl::Messages;
using trawl::searchStoppedText;
using trawl::test::countHint;
using trawl::test::pictureOf;
using trawl::test::TestSite;
using trawl::test::WindowFixture;
using trawl::ui::asSentence;

namespace {

int rows(QWidget *list)
{
    return static_cast<QListView *>(list)->model()->rowCount();
}

// Ticks the switch to ignore robots.txt, then answers the dialog with its OK or Cancel.
void setIgnoreRobots(const WindowFixture &f, bool ignore, bool save)
{
    QDialog *dialog = openSettings(f);
    QVERIFY(dialog);
    dialog->findChild<QCheckBox *>("ignoreRobotsBox")->setChecked(ignore);
    QTest::mouseClick(dialog->findChild<QWidget *>(save ? "saveSettings" : "cancelSettings"),
                      Qt::LeftButton);
    QTRY_VERIFY(!f.find<QDialog>("SettingsDialog"));
}

// The pointer moves over the address list (sent, so that it arrives at any pixel ratio): over
// a row, or over the empty part below the rows.
void hoverAddressList(const WindowFixture &f, std::optional<int> row = std::nullopt)
{
    auto *list = f.find<QListView>("addressList");
    QWidget *viewport = list->viewport();
    const int count = list->model()->rowCount();
    const QRect place = list->visualRect(list->model()->index(row ? *row : count - 1, 0));
    const QPointF at(20, row ? place.center().y() : place.bottom() + 4);
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// Types the start URL into the crawl page and runs the crawl to its end. A site that asks
// to wait is waited for on the window's clock.
void crawlThroughWindow(WindowFixture &f, const QString &start)
{
    QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
    auto *url = f.find<QLineEdit>("startUrlEdit");
    url->selectAll();
    QTest::keyClicks(url, start);
    QTest::mouseClick(f.find("startButton"), Qt::LeftButton);
    QVERIFY(f.session->running());
    for (int step = 0; step < 300 && f.session->running(); ++step) {
        QTest::qWait(50);
        f.advance(1000);
    }
    QVERIFY(!f.session->running());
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
    void refusedStartUrlHintSaysWhatIsMissing_data();
    void refusedStartUrlHintSaysWhatIsMissing();
    void enterInASearchBoxStarts_data();
    void enterInASearchBoxStarts();
    void elapsedCounterCountsEverySecond();
    void aStartPageThatCannotBeHadIsTold();
    void depthMarksCrawlThatDeep_data();
    void depthMarksCrawlThatDeep();
    void settingsTestTheServiceAndAreKept();
    void braveKeyIsShownAsDotsTestedAndKeptOwnerOnly();
    void selectorsChosenInTheWindowAreTheOnesContinueUses();
    void robotsTxtIsObeyedUnlessTheSettingsSayOtherwise();
    void documentsAreReadAndToldUnlessTheSettingsSayOtherwise();
    void saveDialogOffersTheCsvTable();
    void everyWayOutKeepsThePagesInFlight_data();
    void everyWayOutKeepsThePagesInFlight();

private:
    void screenshot(QWidget *window, const QString &name);
    void saveShot(const QPixmap &shot, const QString &name);

    QTemporaryDir m_data;
    QString m_shots;
};

void TestWindowCrawl::initTestCase()
{
    m_shots = trawl::test::startWindowTest(m_data);
    QVERIFY(!m_shots.isEmpty());
}

void TestWindowCrawl::screenshot(QWidget *window, const QString &name)
{
    QCoreApplication::processEvents();
    saveShot(window->grab(), name);
}

void TestWindowCrawl::saveShot(const QPixmap &shot, const QString &name)
{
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
        QTest::mouseClick(f.find("depthMark2"), Qt::LeftButton);    // depth 3
        QTest::mouseClick(f.find("parallelMark0"), Qt::LeftButton); // ten across all sites
        // One site: two at once there, as --per-site 2 would have it.
        f.session->settings().setPerSiteLimit(2);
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
        // A stopped search says so; "Search Completed." is for one that ran to its end.
        QCOMPARE(f.hint(), asSentence(searchStoppedText()));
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
        QVERIFY(f.find<QLabel>("elapsedCounter")
                    ->text()
                    .endsWith(trawl::ui::texts().elapsedSeconds.arg(QString())));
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
                 trawl::ui::layout::selectorValueAt(trawl::ui::layout::Selector::Depth, 2));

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
    QCOMPARE(f.prompter.messages, QStringList{Messages::tr("请输入真实网址以便搜索！")});
    QVERIFY(!f.session->running());
    QVERIFY(f.find("startButton")->isEnabled());
    QVERIFY(!f.find("stopButton")->isEnabled());
}

void TestWindowCrawl::refusedStartUrlHintSaysWhatIsMissing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("hint");
    using trawl::Messages;
    using trawl::ui::asSentence;
    QTest::newRow("no scheme") << "127.0.0.1:8801"
                               << asSentence(Messages::tr(
                                                 "起始网址缺少 http:// 或 https://，例如 http://%1")
                                                 .arg("127.0.0.1:8801"));
    QTest::newRow("no scheme, a name")
        << "www.example.org/contact"
        << asSentence(Messages::tr("起始网址缺少 http:// 或 https://，例如 http://%1")
                          .arg("www.example.org/contact"));
    QTest::newRow("another scheme")
        << "ftp://files.example.org/"
        << asSentence(Messages::tr("起始网址要以 http:// 或 https:// 开头"));
    QTest::newRow("no dot") << "http://localhost:8801/"
                            << asSentence(Messages::tr("起始网址里没有“.”：请写出完整的网址，"
                                                       "例如 http://www.example.com/"));
    QTest::newRow("too short") << "https://a.b"
                               << asSentence(Messages::tr("起始网址太短，不像一个真实的网址"));
    QTest::newRow("empty") << ""
                           << asSentence(Messages::tr(
                                  "起始网址是空的：请输入以 http:// 或 https:// 开头的网址"));
}

// The message is the one Start has always given; the hint line beneath names what is
// missing, also when Start is clicked again with the pointer on its button.
void TestWindowCrawl::refusedStartUrlHintSaysWhatIsMissing()
{
    QFETCH(QString, typed);
    QFETCH(QString, hint);
    WindowFixture f;
    f.window->show();
    QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
    auto *url = f.find<QLineEdit>("startUrlEdit");
    url->selectAll();
    QTest::keyClick(url, Qt::Key_Delete);
    QTest::keyClicks(url, typed);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QTest::mouseMove(f.find("startButton"), QPoint(5, 5));
        QTest::mouseClick(f.find("startButton"), Qt::LeftButton);
        QCOMPARE(f.prompter.messages.size(), attempt);
        QCOMPARE(f.prompter.messages.last(),
                 trawl::ui::asSentence(trawl::Messages::tr("请输入真实网址以便搜索！")));
        QTRY_COMPARE(f.hint(), hint);
        QVERIFY(!f.session->running());
    }
    QVERIFY(!trawl::SearchCommands::isUsableStartUrl(typed));
}

void TestWindowCrawl::enterInASearchBoxStarts_data()
{
    QTest::addColumn<QString>("box");
    for (const char *box : {"keywordEdit", "extraKeywordEdit", "startUrlEdit"})
        QTest::newRow(box) << QString::fromLatin1(box);
}

// Enter is Start: refused as Start refuses (no keyword, no usable URL), a search once the
// box holds what Start needs; during the search it starts nothing more.
void TestWindowCrawl::enterInASearchBoxStarts()
{
    QFETCH(QString, box);
    TestSite site;
    site.add("/index.html", page("enter@example.com", {}));
    WindowFixture f(true);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const bool crawl = box == u"startUrlEdit";
    // Whatever an earlier window left in the state file: the page of the box, no keyword.
    f.session->settings().setUrlPageShown(crawl);
    f.find<QLineEdit>("keywordEdit")->clear();
    f.find<QLineEdit>("extraKeywordEdit")->clear();
    auto *edit = f.find<QLineEdit>(box);
    edit->setFocus();
    if (crawl) {
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("127.0.0.1"));
    }
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(f.prompter.messages, QStringList{trawl::ui::asSentence(
                                      crawl ? trawl::Messages::tr("请输入真实网址以便搜索！")
                                            : trawl::Messages::tr("请输入关键字以便搜索！"))});
    QVERIFY(!f.session->running());

    if (crawl) {
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(site.origin() + "/index.html"));
    } else {
        // The keyword goes in its own box; Enter in either box starts.
        QTest::keyClicks(f.find<QLineEdit>("keywordEdit"), QStringLiteral("contact"));
        edit->setFocus();
    }
    QTest::keyClick(edit, Qt::Key_Enter);
    QVERIFY(f.session->running());
    QVERIFY(f.find("busyFigure")->isVisible());
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(f.session->running());
    if (crawl)
        QTRY_VERIFY_WITH_TIMEOUT(rows(f.find("addressList")) == 1, 15000);
    QTest::mouseClick(f.find("stopButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.session->running(), 15000);
    // The keyword search was stopped before it found anything: the no-result message.
    QCOMPARE(f.prompter.messages.size(), crawl ? 1 : 2);
}

// The end time and the elapsed time move every second of a search; the end test keeps its
// 10-second tick.
void TestWindowCrawl::elapsedCounterCountsEverySecond()
{
    TestSite site;
    site.add("/index.html", page("tick@example.com", {"/slow.html"}));
    site.add("/slow.html", TestSite::Page::slow(page("slow@example.com", {}), 3000));
    WindowFixture f(true);
    f.window->show();
    QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
    auto *url = f.find<QLineEdit>("startUrlEdit");
    url->selectAll();
    QTest::keyClicks(url, QString::fromStdString(site.origin() + "/index.html"));
    QTest::mouseClick(f.find("startButton"), Qt::LeftButton);
    QVERIFY(f.session->running());
    auto *elapsed = f.find<QLabel>("elapsedCounter");
    auto *endTime = f.find<QLabel>("endTimeCounter");
    QCOMPARE(elapsed->text(), trawl::ui::texts().elapsedSeconds.arg(0));
    QStringList endTimes{endTime->text()};
    for (int second = 1; second <= 3; ++second) {
        f.advance(1000);
        QTRY_COMPARE(elapsed->text(), trawl::ui::texts().elapsedSeconds.arg(second));
        QVERIFY(f.session->running());
        endTimes << endTime->text();
    }
    endTimes.removeDuplicates();
    QCOMPARE(endTimes.size(), 4);
    QTest::mouseClick(f.find("stopButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.session->running(), 15000);
    QCOMPARE(elapsed->text(), trawl::ui::texts().elapsedSeconds.arg(3));
    // Stopped, the counters stand still.
    f.advance(5000);
    QCOMPARE(elapsed->text(), trawl::ui::texts().elapsedSeconds.arg(3));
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
    const QString told = Messages::tr("无法打开起始网址 %1：%2")
                             .arg(start, Messages::tr("服务器回答 %1").arg("HTTP 404 Not Found"));
    // The end message takes the place of the no-result message, and the hint line keeps it.
    QCOMPARE(f.prompter.messages, QStringList{told});
    QTRY_COMPARE(f.find<QLabel>("hintLine")->text(), trawl::ui::asSentence(told));
    screenshot(f.window.get(), QStringLiteral("start-page-failed"));
}

void TestWindowCrawl::depthMarksCrawlThatDeep_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("pages");
    // Depth 2 is the start page and the pages it links to.
    QTest::newRow("depth 2") << 2 << 2;
    QTest::newRow("depth 4") << 4 << 4;
}

// A chain of pages, each linking to the next: the depth chosen by its mark is how far the
// crawl follows it.
void TestWindowCrawl::depthMarksCrawlThatDeep()
{
    QFETCH(int, depth);
    QFETCH(int, pages);
    TestSite site;
    for (int i = 1; i <= 6; ++i) {
        const std::string next = "/p" + std::to_string(i + 1) + ".html";
        site.add("/p" + std::to_string(i) + ".html",
                 page("a" + std::to_string(i) + "@example.com", {next}));
    }
    const QString start = QString::fromStdString(site.origin() + "/p1.html");
    WindowFixture f(true);
    f.window->show();
    QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
    auto *url = f.find<QLineEdit>("startUrlEdit");
    url->selectAll();
    QTest::keyClicks(url, start);
    QTest::mouseClick(f.find(QStringLiteral("depthMark%1").arg(depth - 1)), Qt::LeftButton);
    QCOMPARE(f.find<QLabel>("depthValue")->text(), QString::number(depth));
    QCOMPARE(f.session->settings().depth(), depth);
    QTest::mouseClick(f.find("startButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.session->running(), 15000);
    QCOMPARE(f.session->addresses().size(), pages);
    QCOMPARE(f.hint(), QStringLiteral("Search Completed."));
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
    QTRY_VERIFY(f.find<QLabel>("hintLine")->text() ==
                trawl::ui::texts().buttonHint[trawl::ui::indexOf(trawl::ui::Command::Settings)]);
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
        {service + "off/",
         trawl::ui::texts().serviceUnusable.arg(Messages::tr("它没有开启 JSON 输出（HTTP 403）"))},
        {QStringLiteral("searx.local"), trawl::ui::texts().serviceNeedsScheme},
        {service, trawl::ui::texts().serviceGood.arg(2)},
    };
    for (const auto &c : cases) {
        url->selectAll();
        QTest::keyClicks(url, c.typed);
        QTest::mouseClick(dialog->findChild<QWidget *>("testService"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(result->text(), c.said, 15000);
    }
    dialog->findChild<QCheckBox *>("searxOnly")->setChecked(true);
    // The boxes of the services asked follow the switch.
    QVERIFY(!dialog->findChild<QCheckBox *>("source_google")->isChecked());
    QVERIFY(!dialog->findChild<QCheckBox *>("source_baidu")->isChecked());
    QVERIFY(dialog->findChild<QCheckBox *>("source_searx")->isChecked());
    screenshot(dialog, QStringLiteral("settings"));
    QTest::mouseClick(dialog->findChild<QWidget *>("saveSettings"), Qt::LeftButton);
    QTRY_VERIFY(!f.find<QDialog>("SettingsDialog"));
    QCOMPARE(f.session->metaSearch().serviceUrl, service);
    QVERIFY(f.session->metaSearch().only);
    // That is the default for these settings, so no choice of services is kept.
    QCOMPARE(f.session->sources(), std::nullopt);
    // Kept in the configuration folder: the next window starts with them.
    WindowFixture again;
    QCOMPARE(again.session->metaSearch().serviceUrl, service);
    QVERIFY(again.session->metaSearch().only);
}

// The Brave key is typed into a password field, tested with one request that carries it, and
// kept in the settings file that only its owner can read, with the services chosen beside it.
void TestWindowCrawl::braveKeyIsShownAsDotsTestedAndKeptOwnerOnly()
{
    const QString key = QStringLiteral("BSA-window-key-5521");
    TestSite brave;
    brave.addTarget(
        "/res/v1/web/search?q=email&count=20&offset=0",
        std::vector<TestSite::Page>{
            TestSite::Page::withStatus(R"({"type":"ErrorResponse"})", 401),
            TestSite::Page::withStatus(R"({"web":{"results":[{"url":"http://127.0.0.1/a"},)"
                                       R"({"url":"http://127.0.0.1/b"}]}})",
                                       200)});
    qputenv("TRAWLMARK_BRAVE_URL",
            QByteArray::fromStdString(brave.origin() + "/res/v1/web/search"));
    {
        // The key's one request goes through the fetch server, as every request does.
        WindowFixture f(true);
        f.window->show();
        QTest::mouseClick(f.find("settingsItem"), Qt::LeftButton);
        auto *dialog = f.find<QDialog>("SettingsDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        auto *field = dialog->findChild<QLineEdit *>("braveKey");
        QVERIFY(field);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        auto *result = dialog->findChild<QLabel *>("braveTestResult");
        QTest::mouseClick(dialog->findChild<QWidget *>("testBraveKey"), Qt::LeftButton);
        QCOMPARE(result->text(), trawl::ui::texts().brave.noKey);
        QTest::keyClicks(field, key);
        QVERIFY(field->displayText() != key);
        QVERIFY(!field->displayText().contains(QStringLiteral("BSA")));
        const struct
        {
            QString said;
        } answers[] = {
            {trawl::ui::asSentence(trawl::Messages::tr("不能使用：%1")
                                       .arg(trawl::Messages::tr("Brave Search API 拒绝了密钥")))},
            {trawl::ui::asSentence(
                trawl::Messages::tr("密钥可以使用，Brave Search API 回答了 %1 条结果").arg(2))},
        };
        for (const auto &answer : answers) {
            QTest::mouseClick(dialog->findChild<QWidget *>("testBraveKey"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(result->text(), answer.said, 15000);
        }
        QCOMPARE(brave.requestHeaders("X-Subscription-Token"),
                 std::vector<std::string>(2, key.toStdString()));
        // Brave alone: the other services' boxes cleared.
        for (const char *name : {"source_google", "source_baidu", "source_searx"})
            dialog->findChild<QCheckBox *>(name)->setChecked(false);
        dialog->findChild<QCheckBox *>("source_brave")->setChecked(true);
        screenshot(dialog, QStringLiteral("settings-brave"));
        QTest::mouseClick(dialog->findChild<QWidget *>("saveSettings"), Qt::LeftButton);
        QTRY_VERIFY(!f.find<QDialog>("SettingsDialog"));
        QCOMPARE(f.session->brave().key, key);
        QCOMPARE(f.session->sources(),
                 std::optional<QList<trawl::Service>>({trawl::Service::Brave}));
    }
    const QString settings =
        m_data.filePath(QStringLiteral("config/io.github.trawlmark.Trawlmark/mailtrawl.ini"));
    QCOMPARE(QFile::permissions(settings),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QVERIFY(trawl::test::readBytes(settings).contains(key.toUtf8()));
    {
        WindowFixture again;
        QCOMPARE(again.session->brave().key, key);
        QCOMPARE(again.session->sources(),
                 std::optional<QList<trawl::Service>>({trawl::Service::Brave}));
    }
    // The state file the windows wrote holds no key.
    const QByteArray state = trawl::test::readBytes(
        m_data.filePath(QStringLiteral("io.github.trawlmark.Trawlmark/imxpt.dll")));
    QVERIFY(!state.contains(key.toUtf8()));
    qunsetenv("TRAWLMARK_BRAVE_URL");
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
        QTest::mouseClick(f.find("depthMark2"), Qt::LeftButton);    // depth 3
        QTest::mouseClick(f.find("timeoutMark3"), Qt::LeftButton);  // 40 seconds
        QTest::mouseClick(f.find("parallelMark0"), Qt::LeftButton); // ten fetches at once
        QCOMPARE(f.session->settings().depth(), 3);
        QCOMPARE(f.session->settings().timeoutSeconds(), 40);
        QCOMPARE(f.session->settings().parallelFetches(), 10);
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

// robots.txt is obeyed until the advanced settings say the sites are the user's to crawl; the
// switch is kept for the next window. What robots.txt kept out, and the sites that asked the
// crawl to wait, follow the end status and the address list's hint.
void TestWindowCrawl::documentsAreReadAndToldUnlessTheSettingsSayOtherwise()
{
    TestSite site;
    site.add("/index.html", page("boss@example.com", {"/prices.pdf", "/staff.docx"}));
    TestSite::Page pdf;
    pdf.body = trawl::test::makePdf({{"pdf@example.com", {}}}).toStdString();
    pdf.contentType = "application/pdf";
    site.add("/prices.pdf", pdf);
    TestSite::Page locked;
    locked.body = trawl::test::makePdf({{"x", {}}}, {false, 0, 1, true, {}}).toStdString();
    locked.contentType = "application/octet-stream";
    site.add("/staff.docx", locked); // a locked PDF under an office name: the bytes tell
    const QString start = QString::fromStdString(site.origin() + "/index.html");

    WindowFixture f(true);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    crawlThroughWindow(f, start);
    QStringList found = f.session->addresses().rows();
    found.sort();
    QCOMPARE(found, (QStringList{"boss@example.com", "pdf@example.com"}));
    trawl::DocumentTally tally;
    tally.pdf = 1;
    tally.unreadable = 1;
    QTRY_VERIFY2(f.hint().contains(trawl::documentsText(tally)), qPrintable(f.hint()));
    screenshot(f.window.get(), QStringLiteral("documents-note"));

    // Both boxes ticked at first; unticked and saved, they hold for the session and are kept.
    QDialog *dialog = openSettings(f);
    QVERIFY(dialog);
    for (const char *name : {"readDocumentsBox", "readSitemapsBox"}) {
        auto *box = dialog->findChild<QCheckBox *>(name);
        QVERIFY(box && box->isChecked() && box->isVisible());
        QVERIFY(dialog->rect().contains(box->geometry()));
        box->setChecked(false);
    }
    QTest::mouseClick(dialog->findChild<QWidget *>("saveSettings"), Qt::LeftButton);
    QTRY_VERIFY(!f.find<QDialog>("SettingsDialog"));
    QVERIFY(!f.session->settings().readDocuments());
    QVERIFY(!f.session->settings().readSitemaps());
    QVERIFY(!trawl::ui::storedReadDocuments());
    QVERIFY(!trawl::ui::storedReadSitemaps());
    dialog = openSettings(f);
    QVERIFY(!dialog->findChild<QCheckBox *>("readDocumentsBox")->isChecked());
    QTest::mouseClick(dialog->findChild<QWidget *>("cancelSettings"), Qt::LeftButton);
    QTRY_VERIFY(!f.find<QDialog>("SettingsDialog"));
    trawl::ui::storeReadDocuments(true);
    trawl::ui::storeReadSitemaps(true);
}

void TestWindowCrawl::robotsTxtIsObeyedUnlessTheSettingsSayOtherwise()
{
    // The start site links to a page of its own that asks the crawl to wait, and to a page of
    // a site whose robots.txt cannot be read (so nothing of that site may be fetched).
    TestSite site;
    TestSite other;
    other.add("/robots.txt", TestSite::Page::withStatus("<html>busy</html>", 503));
    other.add("/private.html", page("secret@example.com", {}));
    site.add("/index.html",
             page("boss@example.com", {"/busy.html", other.origin() + "/private.html"}));
    // Too many requests once (the site waits five seconds), then the page.
    site.addTarget("/busy.html", {TestSite::Page::withStatus("<html>slow down</html>", 429),
                                  TestSite::Page::withStatus(page("busy@example.com", {}), 200)});
    const QString start = QString::fromStdString(site.origin() + "/index.html");

    WindowFixture f(true);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QDialog *dialog = openSettings(f);
    QVERIFY(dialog);
    auto *box = dialog->findChild<QCheckBox *>("ignoreRobotsBox");
    QVERIFY(box);
    QCOMPARE(box->text(), trawl::ui::texts().ignoreRobots);
    QVERIFY(!box->isChecked());
    QVERIFY(box->isVisible());
    // Inside the dialog, clear of the buttons beneath it.
    QVERIFY(dialog->rect().contains(box->geometry()));
    QVERIFY(box->geometry().bottom() < dialog->findChild<QWidget *>("saveSettings")->y());
    QTest::mouseClick(dialog->findChild<QWidget *>("cancelSettings"), Qt::LeftButton);
    QTRY_VERIFY(!f.find<QDialog>("SettingsDialog"));
    QVERIFY(!f.session->settings().ignoreRobots());

    crawlThroughWindow(f, start);
    QCOMPARE(other.hits("/private.html"), 0);
    QCOMPARE(site.hits("/busy.html"), 2);
    QStringList found = f.session->addresses().rows();
    found.sort();
    QCOMPARE(found, (QStringList{"boss@example.com", "busy@example.com"}));
    const trawl::ui::UiTexts &t = trawl::ui::texts();
    const QString note = t.noteRobotsDisallowed.arg(1) + t.listSeparator + t.notePausedSites.arg(1);
    QTRY_COMPARE(f.hint(), t.withNote.arg(QStringLiteral("Search Completed."), note));
    screenshot(f.window.get(), QStringLiteral("robots-notes"));
    // The hint line stays clear of the busy figure's corner.
    QVERIFY(trawl::ui::layout::statusBar.contains(f.find("hintLine")->geometry()));
    QVERIFY(!f.find("hintLine")->geometry().intersects(trawl::ui::layout::busyFigure));
    hoverAddressList(f);
    QCOMPARE(f.hint(), t.withNote.arg(countHint(2), note));
    // Over a row: the page its address was found on.
    const qsizetype boss = f.session->addresses().rows().indexOf("boss@example.com");
    hoverAddressList(f, int(boss));
    QCOMPARE(f.hint(), Messages::tr("来源网页：%1").arg(start));
    QCOMPARE(f.hint(), f.session->addressSourceHint(boss));
    screenshot(f.window.get(), QStringLiteral("address-source"));

    // Ticked and saved: in effect at once, and the next window starts with it.
    setIgnoreRobots(f, true, true);
    QVERIFY(f.session->settings().ignoreRobots());
    {
        WindowFixture again;
        QVERIFY(again.session->settings().ignoreRobots());
        QDialog *shown = openSettings(again);
        QVERIFY(shown);
        QVERIFY(shown->findChild<QCheckBox *>("ignoreRobotsBox")->isChecked());
        shown->reject();
    }
    crawlThroughWindow(f, start);
    QCOMPARE(other.hits("/private.html"), 1);
    QVERIFY(f.session->addresses().rows().contains(QStringLiteral("secret@example.com")));
    QTRY_COMPARE(f.hint(), QStringLiteral("Search Completed."));
    hoverAddressList(f);
    QCOMPARE(f.hint(), countHint(3));

    // Cancel keeps what was there; OK takes it back, for this window and the next.
    setIgnoreRobots(f, false, false);
    QVERIFY(f.session->settings().ignoreRobots());
    setIgnoreRobots(f, false, true);
    QVERIFY(!f.session->settings().ignoreRobots());
    WindowFixture later;
    QVERIFY(!later.session->settings().ignoreRobots());
}

// The address list's save dialog as the window shows it, Qt's own: both entries in the type
// box (pictured open), the CSV table picked, the name ending in .csv and the entry told back.
void TestWindowCrawl::saveDialogOffersTheCsvTable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    const auto nativeAgain =
        qScopeGuard([] { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); });
    trawl::ui::FileDialogChooser chooser(f.window->fileDialog());
    trawl::FileChoice choice =
        trawl::addressFileChoice(Messages::tr("邮件列表.txt"), dir.path() + u'/');

    QStringList entries;
    QPixmap shot;
    QObject context; // ends the timer with the test
    QTimer::singleShot(0, &context, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *types = dialog ? dialog->findChild<QComboBox *>("fileTypeCombo") : nullptr;
        auto *name = dialog ? dialog->findChild<QLineEdit *>("fileNameEdit") : nullptr;
        if (!types || !name) {
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                modal->reject();
            return;
        }
        for (int i = 0; i < types->count(); ++i)
            entries << types->itemText(i);
        // The dialog with its type box open: the list is a window of its own, drawn over it.
        types->showPopup();
        QWidget *popup = types->view()->window();
        if (!QTest::qWaitForWindowExposed(popup)) {
            dialog->reject();
            return;
        }
        QCoreApplication::processEvents();
        // The list as the style opens it, over the box with the current entry on it: where the
        // screen's edge would push it offscreen says nothing of a desktop.
        const QRect dialogPlace(QPoint(), dialog->size());
        const QRect popupPlace(types->mapTo(dialog, QPoint()), popup->size());
        const QRect both = dialogPlace.united(popupPlace);
        const qreal dpr = dialog->devicePixelRatioF();
        shot = QPixmap((QSizeF(both.size()) * dpr).toSize());
        shot.setDevicePixelRatio(dpr);
        shot.fill(Qt::transparent);
        {
            QPainter painter(&shot);
            painter.drawPixmap(dialogPlace.topLeft() - both.topLeft(), dialog->grab());
            painter.drawPixmap(popupPlace.topLeft() - both.topLeft(), popup->grab());
        }
        types->hidePopup();
        // The CSV entry, picked as the user does.
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        name->setText(QStringLiteral("来源"));
        static_cast<QDialog *>(dialog)->accept();
    });
    QVERIFY(chooser.show(choice));
    QCOMPARE(entries, (QStringList{QStringLiteral("txtfile (*.txt)"),
                                   Messages::tr("CSV 表格（含来源网页）(*.csv)")}));
    saveShot(shot, QStringLiteral("save-dialog-filters"));
    QCOMPARE(choice.filterIndex, trawl::CsvFilterIndex);
    QCOMPARE(choice.fileName, QDir(dir.path()).absoluteFilePath(QStringLiteral("来源.csv")));
}

QTEST_MAIN(TestWindowCrawl)
void TestWindowCrawl::everyWayOutKeepsThePagesInFlight_data()
{
    QTest::addColumn<int>("signal"); // 0: Esc
    QTest::newRow("Esc") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// Esc, or a signal to end the program (a log-out, kill) while a page is being fetched: the
// window goes as Exit does, and the page waits in the saved search, so that a new window's
// Continue finds its address.
void TestWindowCrawl::everyWayOutKeepsThePagesInFlight()
{
    QFETCH(int, signal);
    QFile::remove(trawl::stateFilePath());
    TestSite site;
    site.add("/index.html", page("boss@example.com", {"/slow.html"}));
    site.add("/slow.html", TestSite::Page::slow(page("slow@example.com", {}), 1500));
    const QString start = QString::fromStdString(site.origin() + "/index.html");
    {
        WindowFixture f(true);
        const std::unique_ptr<QObject> watch =
            trawl::ui::leaveOnExitSignals([&f] { f.window->leave(); });
        QSignalSpy unloaded(f.window.get(), &trawl::ui::MainWindow::unloaded);
        f.window->show();
        QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
        auto *url = f.find<QLineEdit>("startUrlEdit");
        url->selectAll();
        QTest::keyClicks(url, start);
        QTest::mouseClick(f.find("startButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(site.hits("/slow.html") == 1, 15000);
        if (signal == 0)
            QTest::keyClick(f.window.get(), Qt::Key_Escape);
        else
            ::raise(signal);
        QTRY_COMPARE(unloaded.count(), 1);
        QVERIFY(f.prompter.questions.isEmpty());
    }
    WindowFixture f(true);
    f.window->show();
    QCOMPARE(f.session->pending().rows(),
             QStringList{QString::fromStdString(site.origin() + "/slow.html")});
    QVERIFY(f.find("continueButton")->isEnabled());
    QTest::mouseClick(f.find("continueButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.session->running(), 15000);
    QStringList found = f.session->addresses().rows();
    found.sort();
    QCOMPARE(found, (QStringList{"boss@example.com", "slow@example.com"}));
    f.window->unload();
}

#include "test_windowcrawl.moc"
