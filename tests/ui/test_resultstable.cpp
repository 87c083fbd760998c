// The results table: its sort, filter, selection and copy, the per-domain chart, its size kept
// for the next window, and the failed pages of a crawl against a site on 127.0.0.1 tried again
// and crawled by Continue. Screenshots of both tabs.

#include "windowfixture.h"

#include "crawl/testsite.h"
#include "mailtrawl/ui/domainchart.h"
#include "mailtrawl/ui/resultsmodel.h"
#include "mailtrawl/ui/resultstable.h"
#include "support/dnsserver.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

using trawl::Messages;
using trawl::test::SessionProbe;
using trawl::test::TestSite;
using trawl::test::WindowFixture;
using trawl::ui::AddressTableModel;
using trawl::ui::ResultsWindow;
using trawl::ui::texts;

namespace {

const QDateTime Noon(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC);

// An address found on a page at a depth, some minutes after noon.
void found(WindowFixture &f, const QString &address, const QString &page, int depth, int minute)
{
    trawl::SearchState &state = SessionProbe::state(*f.session);
    state.scanPageForAddresses(address.toUtf8(), {}, {page, depth, Noon.addSecs(60 * minute)});
}

QStringList column(QTableView *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << table->model()->index(row, column).data().toString();
    return texts;
}

void clickHeader(QTableView *table, int section)
{
    QHeaderView *header = table->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + 8, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void clickRow(QTableView *table, int row, Qt::KeyboardModifiers modifiers = {})
{
    const QRect place = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, place.center());
}

std::string page(const std::string &addresses, const std::vector<std::string> &links)
{
    std::string body = "<html><body><p>" + addresses + "</p>";
    for (const std::string &link : links)
        body += "<a href=\"" + link + "\">" + link + "</a> ";
    return body + "</body></html>";
}

} // namespace

class TestResultsTable final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void naturalOrder();
    void sortsFiltersSelectsAndCopies();
    void mailCheckColumnsFollowTheAnswersAndFilter();
    void chartShowsTheDomainsWithMostAddresses();
    void opensFromTheAddressListAndKeepsItsLayout();
    void failedPagesAreToldTriedAgainAndCrawledByContinue();

private:
    void screenshot(QWidget *window, const QString &name);

    QTemporaryDir m_data;
    QString m_shots;
};

void TestResultsTable::initTestCase()
{
    m_shots = trawl::test::startWindowTest(m_data);
    QVERIFY(!m_shots.isEmpty());
}

void TestResultsTable::screenshot(QWidget *window, const QString &name)
{
    QCoreApplication::processEvents();
    const QPixmap shot = window->grab();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(m_shots + u'/' + name + QStringLiteral(".png")));
}

// Natural order, the same for a row's UTF-8 text and for a QString: numbers by value, letters
// without regard to case, and a total order all the same.
void TestResultsTable::naturalOrder()
{
    const struct
    {
        const char *a;
        const char *b;
        int order;
    } cases[] = {
        {"author3@x.org", "author12@x.org", -1},
        {"author12@x.org", "author3@x.org", 1},
        {"a2b10", "a2b9", 1},
        {"file007", "file7", -1}, // equal values: the code units decide
        {"file07", "file8", -1},
        {"Bob@x", "alice@x", 1},
        {"alice@x", "ALICE@x", 1}, // equal but for case: 'A' before 'a'
        {"x99999999999999999999", "x100000000000000000000", -1}, // past 64 bits
        {"same", "same", 0},
        {"", "a", -1},
        {"9", "a", -1},
    };
    const auto sign = [](int n) {
        return n < 0 ? -1 : (n > 0 ? 1 : 0);
    };
    for (const auto &c : cases) {
        const QByteArray a(c.a);
        const QByteArray b(c.b);
        QCOMPARE(sign(trawl::ui::naturalCompare(QByteArrayView(a), QByteArrayView(b))), c.order);
        QCOMPARE(sign(trawl::ui::naturalCompare(QString::fromLatin1(a), QString::fromLatin1(b))),
                 c.order);
    }
}

void TestResultsTable::sortsFiltersSelectsAndCopies()
{
    WindowFixture f;
    f.window->show();
    found(f, QStringLiteral("author12@b.org"), QStringLiteral("http://b.org/team"), 2, 4);
    found(f, QStringLiteral("author3@a.org"), QStringLiteral("http://a.org/p3"), 1, 1);
    found(f, QStringLiteral("Author1@a.org"), QStringLiteral("http://a.org/p1"), 3, 2);
    found(f, QStringLiteral("zed@c.org"), QStringLiteral("http://c.org/"), 1, 9);
    found(f, QStringLiteral("author20@A.org"), QStringLiteral("http://a.org/p20"), 2, 3);
    f.session->flushNotifications();
    f.window->showResultsTable();
    ResultsWindow *results = f.window->resultsWindow();
    QVERIFY(results && results->isVisible());
    auto *table = results->findChild<QTableView *>("resultsTableView");
    QVERIFY(table);
    QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);

    // In the list's order until a column is clicked; then in natural order, either way.
    const QStringList listOrder{"author12@b.org", "author3@a.org", "Author1@a.org", "zed@c.org",
                                "author20@A.org"};
    QCOMPARE(column(table, AddressTableModel::Address), listOrder);
    QCOMPARE(column(table, AddressTableModel::Domain),
             (QStringList{"b.org", "a.org", "a.org", "c.org", "a.org"}));
    const QStringList natural{"Author1@a.org", "author3@a.org", "author12@b.org", "author20@A.org",
                              "zed@c.org"};
    clickHeader(table, AddressTableModel::Address);
    QCOMPARE(column(table, AddressTableModel::Address), natural);
    clickHeader(table, AddressTableModel::Address);
    QStringList reversed = natural;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(column(table, AddressTableModel::Address), reversed);
    // Numbers by their value, times by time, pages in natural order.
    const struct
    {
        int column;
        QStringList addresses;
    } sorts[] = {
        {AddressTableModel::Depth,
         {"author3@a.org", "zed@c.org", "author12@b.org", "author20@A.org", "Author1@a.org"}},
        {AddressTableModel::FoundAt,
         {"author3@a.org", "Author1@a.org", "author20@A.org", "author12@b.org", "zed@c.org"}},
        {AddressTableModel::SourcePage,
         {"Author1@a.org", "author3@a.org", "author20@A.org", "author12@b.org", "zed@c.org"}},
    };
    for (const auto &s : sorts) {
        table->sortByColumn(s.column, Qt::AscendingOrder);
        QCOMPARE(column(table, AddressTableModel::Address), s.addresses);
    }

    // A row that arrives while the table is sorted takes its place in the order; the selected
    // row stays selected where it moves to.
    table->sortByColumn(AddressTableModel::Address, Qt::AscendingOrder);
    clickRow(table, 2);
    QCOMPARE(results->selectedAddresses(), QStringList{"author12@b.org"});
    found(f, QStringLiteral("author7@a.org"), QStringLiteral("http://a.org/p7"), 2, 10);
    f.session->flushNotifications();
    QTRY_COMPARE(column(table, AddressTableModel::Address),
                 (QStringList{"Author1@a.org", "author3@a.org", "author7@a.org", "author12@b.org",
                              "author20@A.org", "zed@c.org"}));
    QCOMPARE(results->selectedAddresses(), QStringList{"author12@b.org"});
    QCOMPARE(table->currentIndex().row(), 3);
    auto *count = results->findChild<QLabel *>("resultsCount");
    QCOMPARE(count->text(), texts().resultsCountAll.arg(6));

    // The filter: any text of address or page, or one column.
    auto *filter = results->findChild<QLineEdit *>("resultsFilter");
    auto *filterColumn = results->findChild<QComboBox *>("filterColumn");
    const struct
    {
        QString text;
        int column;
        QStringList addresses;
    } filters[] = {
        {"a.org", 0, {"Author1@a.org", "author3@a.org", "author7@a.org", "author20@A.org"}},
        {"TEAM", 0, {"author12@b.org"}},
        {"c.org", 2, {"zed@c.org"}},
        {"author",
         1,
         {"Author1@a.org", "author3@a.org", "author7@a.org", "author12@b.org", "author20@A.org"}},
        {"p2", 3, {"author20@A.org"}},
    };
    for (const auto &c : filters) {
        filterColumn->setCurrentIndex(c.column);
        filter->selectAll();
        QTest::keyClicks(filter, c.text);
        QTRY_COMPARE(column(table, AddressTableModel::Address), c.addresses);
    }
    QCOMPARE(count->text(), texts().resultsCountFiltered.arg(1).arg(6));
    filter->clear();
    filterColumn->setCurrentIndex(0);
    QTRY_COMPARE(table->model()->rowCount(), 6);

    // Several rows selected by click and Ctrl+click; Ctrl+C copies them, tab-separated.
    clickRow(table, 1);
    clickRow(table, 3, Qt::ControlModifier);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 2);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QString time3 = trawl::ui::tableTime(Noon.addSecs(60));
    const QString time12 = trawl::ui::tableTime(Noon.addSecs(240));
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("author3@a.org\ta.org\thttp://a.org/p3\t1\t") + time3 +
                 QStringLiteral("\nauthor12@b.org\tb.org\thttp://b.org/team\t2\t") + time12);
    results->copySelectedAddresses();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("author3@a.org\nauthor12@b.org"));
    // Shift+click extends; Ctrl+A takes every row.
    clickRow(table, 0);
    clickRow(table, 2, Qt::ShiftModifier);
    QCOMPARE(results->selectedAddresses(),
             (QStringList{"Author1@a.org", "author3@a.org", "author7@a.org"}));
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text().count(u'\n'), 5);

    // Export selected: the chosen rows alone, with their sources in the CSV table.
    QTemporaryDir files;
    clickRow(table, 4);
    clickRow(table, 5, Qt::ControlModifier);
    f.chooser.chosen = files.filePath(QStringLiteral("chosen.csv"));
    results->exportSelected();
    QFile csv(*f.chooser.chosen);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[1].startsWith("author20@A.org,http://a.org/p20,2,"));
    QVERIFY(lines[2].startsWith("zed@c.org,http://c.org/,1,"));
}

// The mail check's two columns, answered by dnsmasq on 127.0.0.1 while the table is shown,
// sorted, and its two filters.
void TestResultsTable::mailCheckColumnsFollowTheAnswersAndFilter()
{
    trawl::test::LocalDnsServer dns(trawl::test::mailTestRecords());
    QVERIFY2(dns.running(), dns.output().constData());
    WindowFixture f;
    f.window->show();
    trawl::MailCheckConfig config;
    config.verify = true;
    config.dnsServer = dns.address();
    f.session->setMailCheck(config);
    found(f, QStringLiteral("info@mx.example.net"), QStringLiteral("http://a.org/"), 1, 1);
    found(f, QStringLiteral("joe@aonly.example.net"), QStringLiteral("http://a.org/"), 1, 2);
    found(f, QStringLiteral("ann@missing.example.net"), QStringLiteral("http://a.org/"), 1, 3);
    f.session->flushNotifications();
    f.window->showResultsTable();
    ResultsWindow *results = f.window->resultsWindow();
    auto *table = results->findChild<QTableView *>("resultsTableView");
    QVERIFY(table);
    // Nothing shown before the answers; then each row its answer.
    QCOMPARE(column(table, AddressTableModel::TakesMail), (QStringList{"", "", ""}));
    const QString &yes = texts().mailDomainWords[0];
    const QString &no = texts().mailDomainWords[1];
    QCOMPARE(column(table, AddressTableModel::RoleAccount),
             (QStringList{texts().roleWords[1], texts().roleWords[0], texts().roleWords[0]}));
    f.session->checkAllAddresses();
    QTRY_COMPARE(column(table, AddressTableModel::TakesMail), (QStringList{yes, yes, no}));
    screenshot(results, QStringLiteral("results-mailcheck"));

    table->sortByColumn(AddressTableModel::TakesMail, Qt::DescendingOrder);
    QCOMPARE(column(table, AddressTableModel::Address).first(),
             QStringLiteral("ann@missing.example.net"));
    table->sortByColumn(-1, Qt::AscendingOrder);

    auto *onlyMail = results->findChild<QCheckBox *>("onlyMailDomainsBox");
    auto *noRole = results->findChild<QCheckBox *>("noRoleAccountsBox");
    QVERIFY(onlyMail && noRole);
    onlyMail->setChecked(true);
    QCOMPARE(column(table, AddressTableModel::Address),
             (QStringList{"info@mx.example.net", "joe@aonly.example.net"}));
    noRole->setChecked(true);
    QCOMPARE(column(table, AddressTableModel::Address), QStringList{"joe@aonly.example.net"});
    QCOMPARE(results->findChild<QLabel *>("resultsCount")->text(),
             texts().resultsCountFiltered.arg(1).arg(3));
    // The address list keeps every address.
    QCOMPARE(f.session->addresses().size(), 3);
    QVERIFY(f.session->mailCheck().onlyMailDomains && f.session->mailCheck().noRoleAccounts);
    onlyMail->setChecked(false);
    noRole->setChecked(false);
    QCOMPARE(table->model()->rowCount(), 3);

    // The advanced settings show the check on, with its server.
    results->close();
    QDialog *dialog = trawl::test::openSettings(f);
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<QCheckBox *>("verifyBox")->isChecked());
    QCOMPARE(dialog->findChild<QLineEdit *>("dnsServer")->text(), dns.address());
    screenshot(dialog, QStringLiteral("settings-mailcheck"));
    dialog->reject();
}

void TestResultsTable::chartShowsTheDomainsWithMostAddresses()
{
    WindowFixture f;
    f.window->show();
    // 25 domains; domain k has k addresses.
    for (int k = 1; k <= 25; ++k) {
        for (int j = 1; j <= k; ++j)
            found(f, QStringLiteral("user%1@d%2.com").arg(j).arg(k),
                  QStringLiteral("http://d%1.com/contact").arg(k), 1 + j % 3, j);
    }
    f.session->flushNotifications();
    f.window->showResultsTable();
    ResultsWindow *results = f.window->resultsWindow();
    auto *chart = results->findChild<trawl::ui::DomainChart *>("domainChart");
    QVERIFY(chart);
    QCOMPARE(chart->bars().size(), 20);
    QCOMPARE(chart->bars().first(), qMakePair(QStringLiteral("d25.com"), 25));
    QCOMPARE(chart->bars().last(), qMakePair(QStringLiteral("d6.com"), 6));
    // Live: the counts follow new rows (within a quarter of a second), domains in any case.
    for (int j = 1; j <= 30; ++j)
        found(f, QStringLiteral("late%1@D3.com").arg(j), QStringLiteral("http://d3.com/"), 2, 40);
    f.session->flushNotifications();
    QTRY_COMPARE(chart->bars().first(), qMakePair(QStringLiteral("d3.com"), 33));
    QCOMPARE(chart->bars().size(), 20);
    QCOMPARE(chart->bars().last(), qMakePair(QStringLiteral("d7.com"), 7));
    // Clear empties it.
    f.window->runCommand(trawl::ui::Command::Clear);
    QTRY_VERIFY(chart->bars().isEmpty());
}

void TestResultsTable::opensFromTheAddressListAndKeepsItsLayout()
{
    // The screenshot's search: a few sites with a plausible spread of addresses.
    const struct
    {
        const char *domain;
        int count;
    } sites[] = {{"northwind-trading.com", 14},
                 {"contoso.com", 11},
                 {"fabrikam.com", 9},
                 {"adventure-works.com", 7},
                 {"tailspin-toys.com", 6},
                 {"wingtip.com", 5},
                 {"litware.com", 4},
                 {"proseware.com", 3},
                 {"lucerne-publishing.com", 2},
                 {"margie-travel.com", 1}};
    const char *names[] = {"info",   "sales",   "support", "press", "jobs", "office",   "hello",
                           "orders", "billing", "events",  "media", "team", "partners", "help"};
    const QSize size(980, 560);
    {
        WindowFixture f;
        f.window->show();
        int minute = 0;
        for (const auto &site : sites) {
            for (int i = 0; i < site.count; ++i)
                found(f,
                      QStringLiteral("%1@%2").arg(QLatin1String(names[i]),
                                                  QLatin1String(site.domain)),
                      QStringLiteral("https://www.%1/%2")
                          .arg(QLatin1String(site.domain), i % 2 ? "contact" : "about/team"),
                      1 + i % 3, minute++);
        }
        f.session->flushNotifications();
        QVERIFY(!f.window->resultsWindow());
        // A double click on an address opens the table.
        auto *list = f.find<QListView>("addressList");
        const QRect row = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
        ResultsWindow *results = f.window->resultsWindow();
        QVERIFY(results);
        QTRY_VERIFY(results->isVisible());
        results->resize(size);
        auto *table = results->findChild<QTableView *>("resultsTableView");
        table->setColumnWidth(AddressTableModel::Address, 250);
        table->setColumnWidth(AddressTableModel::SourcePage, 260);
        table->sortByColumn(AddressTableModel::Domain, Qt::AscendingOrder);
        table->selectRow(2);
        QVERIFY(QTest::qWaitForWindowExposed(results));
        screenshot(results, QStringLiteral("results-table"));
        results->close();
        QVERIFY(!results->isVisible());
        // Ctrl+T shows it again.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTest::keyClick(f.window.get(), Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY(results->isVisible());
        results->close();
    }
    {
        // The next window opens the table at that size, with those widths.
        WindowFixture f;
        f.window->show();
        f.window->showResultsTable();
        ResultsWindow *results = f.window->resultsWindow();
        QCOMPARE(results->size(), size);
        auto *table = results->findChild<QTableView *>("resultsTableView");
        QCOMPARE(table->columnWidth(AddressTableModel::Address), 250);
        QCOMPARE(table->columnWidth(AddressTableModel::SourcePage), 260);
        // In the list's order again.
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), -1);
    }
}

void TestResultsTable::failedPagesAreToldTriedAgainAndCrawledByContinue()
{
    TestSite site;
    site.add("/index.html",
             page("boss@shop.com", {"/ok.html", "/gone.html", "/broken.html", "/private.html"}));
    site.add("/ok.html", page("ok@shop.com", {}));
    site.add("/gone.html", TestSite::Page::withStatus("<html>gone</html>", 404));
    site.add("/broken.html", TestSite::Page::withStatus("<html>oops</html>", 500));
    site.add("/private.html", TestSite::Page::withStatus("<html>no</html>", 403));
    const QString start = QString::fromStdString(site.origin() + "/index.html");
    {
        WindowFixture f(true);
        f.window->show();
        QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
        auto *url = f.find<QLineEdit>("startUrlEdit");
        url->selectAll();
        QTest::keyClicks(url, start);
        QTest::mouseClick(f.find("depthMark2"), Qt::LeftButton); // depth 3
        QTest::mouseClick(f.find("startButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.session->running(), 20000);
        QCOMPARE(f.session->failedPages().size(), 3);
        // The end status says how many failed, and by which causes.
        const QString causes = QStringList{Messages::tr("%1 %2").arg("HTTP 4xx").arg(2),
                                           Messages::tr("%1 %2").arg("HTTP 5xx").arg(1)}
                                   .join(Messages::tr("，"));
        QTRY_VERIFY(f.hint().contains(Messages::tr("%n 个网页失败（%1）", nullptr, 3).arg(causes)));
        screenshot(f.window.get(), QStringLiteral("failed-pages-told"));
        f.window->unload();
    }
    {
        // The failed pages come back with the search after a restart.
        WindowFixture f(true);
        f.window->show();
        QCOMPARE(f.session->failedPages().size(), 3);
        f.window->showResultsTable();
        ResultsWindow *results = f.window->resultsWindow();
        results->resize(900, 420);
        results->showFailedPages();
        auto *tabs = results->findChild<QTabWidget *>("resultsTabs");
        QCOMPARE(tabs->tabText(1), texts().resultsTabFailedCount.arg(3));
        auto *failed = results->findChild<QTableView *>("failedTableView");
        QCOMPARE(failed->model()->rowCount(), 3);
        QStringList urls = column(failed, 0);
        urls.sort();
        QCOMPARE(urls, (QStringList{QString::fromStdString(site.origin() + "/broken.html"),
                                    QString::fromStdString(site.origin() + "/gone.html"),
                                    QString::fromStdString(site.origin() + "/private.html")}));
        QVERIFY(
            column(failed, 1).contains(Messages::tr("服务器回答 %1").arg("HTTP 404 Not Found")));
        QVERIFY(!f.find("continueButton")->isEnabled());
        QVERIFY(QTest::qWaitForWindowExposed(results));
        failed->selectRow(0);
        screenshot(results, QStringLiteral("results-failed"));

        // The site works again. One page is tried again, then the rest.
        site.add("/gone.html", page("back@shop.com", {}));
        site.add("/broken.html", page("fixed@shop.com", {}));
        site.add("/private.html", page("open@shop.com", {}));
        const int visitedBefore = int(f.session->visited().size());
        auto *retrySelected = results->findChild<QPushButton *>("retrySelected");
        QVERIFY(retrySelected->isEnabled());
        QTest::mouseClick(retrySelected, Qt::LeftButton);
        QCOMPARE(f.session->failedPages().size(), 2);
        QCOMPARE(f.session->pending().size(), 1);
        QCOMPARE(f.session->visited().size(), visitedBefore - 1);
        QTest::mouseClick(results->findChild<QPushButton *>("retryAll"), Qt::LeftButton);
        QCOMPARE(f.session->failedPages().size(), 0);
        QCOMPARE(f.session->pending().size(), 3);
        QCOMPARE(tabs->tabText(1), texts().resultsTabFailedCount.arg(0));
        QVERIFY(results->findChild<QLabel *>("retryNote")->text().contains(u'2'));
        QTRY_VERIFY(f.find("continueButton")->isEnabled());

        // Continue crawls them, each once.
        QTest::mouseClick(f.find("continueButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.session->running(), 20000);
        QVERIFY(f.session->addresses().contains(QStringLiteral("back@shop.com")));
        QVERIFY(f.session->addresses().contains(QStringLiteral("fixed@shop.com")));
        QVERIFY(f.session->addresses().contains(QStringLiteral("open@shop.com")));
        QCOMPARE(f.session->failedPages().size(), 0);
        QCOMPARE(f.session->visited().size(), visitedBefore);
        QCOMPARE(site.hits("/gone.html"), 2);
        QVERIFY(!f.hint().contains(QStringLiteral("HTTP 4xx")));

        // A page that fails again is back in the list; Clear empties it.
        site.add("/index.html", page("boss@shop.com", {"/gone-again.html"}));
        site.add("/gone-again.html", TestSite::Page::withStatus("<html>gone</html>", 410));
        QTest::mouseClick(f.find("startButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.session->running(), 20000);
        QCOMPARE(f.session->failedPages().size(), 1);
        QCOMPARE(failed->model()->rowCount(), 1);
        f.window->runCommand(trawl::ui::Command::Clear);
        QCOMPARE(f.session->failedPages().size(), 0);
        f.window->unload();
    }
    {
        WindowFixture f(false);
        QCOMPARE(f.session->failedPages().size(), 0);
    }
}

QTEST_MAIN(TestResultsTable)
#include "test_resultstable.moc"
