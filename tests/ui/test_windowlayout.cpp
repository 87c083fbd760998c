// Nothing the window paints is clipped, reaches past its frame or lies over another control,
// in each of its states, at this run's pixel ratio; the window opens wholly on the screen,
// also on one too small for it at the scale the desktop asks for.
//
// The program chooses its scale before its application object exists, so this test has a main
// of its own that does the same; ctest runs it on offscreen screens of its own size.

#include "paintcheck.h"
#include "windowfixture.h"

#include "mailtrawl/engine/counter.h"
#include "mailtrawl/ui/splash.h"
#include "mailtrawl/ui/uitexts.h"
#include "mailtrawl/ui/windowapp.h"

#include <QDir>
#include <QScreen>

using trawl::test::PaintRules;
using trawl::test::SessionProbe;
using trawl::test::WindowFixture;
namespace layout = trawl::ui::layout;

namespace {

// The scale asked for before the program chose its own (QT_SCALE_FACTOR on the platform's).
qreal g_askedFactor = 1;

// What the window draws one on another by design.
PaintRules windowRules()
{
    PaintRules rules;
    rules.pages = {QStringLiteral("crawlPage"), QStringLiteral("filterPage")};
    rules.layered = {{QStringLiteral("busyDial"), QStringLiteral("busyFigure")}};
    for (const char *button : {"importUrlsButton", "exportUrlsButton", "sortAddressesButton"}) {
        const QString name = QString::fromLatin1(button);
        rules.layered.emplace_back(name, name + QStringLiteral("Strip"));
    }
    return rules;
}

} // namespace

class TestWindowLayout final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingClippedOrCovered_data();
    void nothingClippedOrCovered();
    void commandColumnStaysInItsPanel();
    void theCheckFindsWhatItLooksFor();
    void scaleAndPlaceFitTheScreen_data();
    void scaleAndPlaceFitTheScreen();
    void windowOpensOnTheScreen();

private:
    QTemporaryDir m_data;
    QString m_shots;
};

void TestWindowLayout::initTestCase()
{
    m_shots = trawl::test::startWindowTest(m_data);
    QVERIFY(!m_shots.isEmpty());
}

void TestWindowLayout::nothingClippedOrCovered_data()
{
    QTest::addColumn<bool>("crawlPage");
    QTest::addColumn<bool>("filterPage");
    QTest::addColumn<bool>("busy");
    QTest::newRow("keyword and basic pages") << false << false << false;
    QTest::newRow("crawl and filter pages") << true << true << false;
    QTest::newRow("searching, keyword page") << false << false << true;
    QTest::newRow("searching, crawl page") << true << false << true;
}

// With the counters and the hint line as long as a search makes them.
void TestWindowLayout::nothingClippedOrCovered()
{
    QFETCH(bool, crawlPage);
    QFETCH(bool, filterPage);
    QFETCH(bool, busy);
    WindowFixture f;
    f.session->settings().setUrlPageShown(crawlPage);
    f.session->settings().setFilterPageShown(filterPage);
    trawl::SearchState &state = SessionProbe::state(*f.session);
    for (trawl::Counter counter :
         {trawl::Counter::AllUrls, trawl::Counter::VisitedUrls, trawl::Counter::PendingUrls,
          trawl::Counter::Addresses, trawl::Counter::Duplicates, trawl::Counter::Rejected})
        state.setCount(counter, 32767999);
    state.setStartTime(QDateTime(QDate(2027, 12, 28), QTime(23, 58, 58)));
    state.setTickTime(QDateTime(QDate(2027, 12, 29), QTime(20, 48, 48)));
    state.setElapsedSeconds(888888888);
    for (int i = 0; i < 3; ++i)
        state.addresses().append(QStringLiteral("someone%1@example.org").arg(i));
    if (busy) {
        emit SessionProbe::commands(*f.session).searchStarted();
        emit f.session->progressChanged(765, true);
    }
    // A status longer than the line.
    SessionProbe::crawl(*f.session)
        .setStatus(QStringLiteral("正在搜索 http://www.example.org/") + QString(200, u'x'));
    f.session->flushNotifications();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.advance(100);
    // The counters and the status reach the window with its next frame.
    QTRY_COMPARE(f.find<QLabel>("allUrlsCounter")->text(), QStringLiteral("32767999"));
    QTRY_VERIFY(f.hint().startsWith(QStringLiteral("正在搜索")));
    QCOMPARE(f.find<QLabel>("elapsedCounter")->text(),
             trawl::ui::texts().elapsedSeconds.arg(888888888));
    QVERIFY(f.find("busyFigure")->isVisible() == busy);

    const QStringList faults = trawl::test::paintFaults(f.window.get(), windowRules());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    if (busy && !crawlPage)
        QVERIFY(f.window->grab().save(m_shots + QStringLiteral("/busy-long-counters.png")));
}

// The five buttons' artwork, caption and all, lies within the panel behind them; their click
// areas are where the layout puts them.
void TestWindowLayout::commandColumnStaysInItsPanel()
{
    using trawl::ui::Command;
    const QRectF panel = QRectF(layout::commandPanel).adjusted(1, 1, -1, -1);
    for (Command command :
         {Command::Start, Command::Continue, Command::Clear, Command::Save, Command::Stop}) {
        const QRect place = layout::commandButton(command);
        const auto regions = trawl::ui::skin::buttonRegions(command, place.size());
        QCOMPARE(regions.size(), 2); // the pill and its caption
        for (const trawl::ui::skin::PaintedRegion &region : regions) {
            const QRectF at = region.rect.translated(place.topLeft());
            QVERIFY2(panel.contains(at), qPrintable(trawl::ui::buttonName(command) + u' ' +
                                                    trawl::test::paintcheck::describe(at)));
        }
        QCOMPARE(regions[1].text, trawl::ui::texts().buttonCaption[trawl::ui::indexOf(command)]);
    }
}

// The check itself, on a window put wrong on purpose: a figure over a counter, a list past
// the frame, a label too narrow for its text.
void TestWindowLayout::theCheckFindsWhatItLooksFor()
{
    WindowFixture f;
    f.window->show();
    QWidget *figure = f.find("busyFigure");
    figure->show();
    figure->move(700, 452);
    f.find("addressList")->move(500, 417);
    auto *counter = f.find<QLabel>("allUrlsCounter");
    counter->setText(QStringLiteral("1234567890123456789"));
    const QString faults = trawl::test::paintFaults(f.window.get(), windowRules()).join(u'\n');
    QVERIFY2(faults.contains(QStringLiteral("busyFigure")) &&
                 faults.contains(QStringLiteral("endTimeCounter")),
             qPrintable(faults));
    QVERIFY2(faults.contains(QStringLiteral("addressList reaches past the window")),
             qPrintable(faults));
    QVERIFY2(faults.contains(QStringLiteral("allUrlsCounter: \"1234567890123456789\"")),
             qPrintable(faults));
}

void TestWindowLayout::scaleAndPlaceFitTheScreen_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<qreal>("asked");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("place");
    // Available areas in logical pixels at the chosen scale.
    QTest::newRow("large screen, scale 2")
        << QSize(3840, 2100) << 2.0 << 2.0 << QRect(0, 0, 1920, 1050) << QPoint(585, 250);
    QTest::newRow("1280x800 at scale 2")
        << QSize(1280, 800) << 2.0 << 1.0 << QRect(0, 0, 1280, 800) << QPoint(265, 125);
    QTest::newRow("1280x800 at scale 2, a panel at the top")
        << QSize(1280, 768) << 2.0 << 1.0 << QRect(0, 32, 1280, 768) << QPoint(265, 141);
    QTest::newRow("4K laptop at scale 3")
        << QSize(3200, 1800) << 3.0 << 3.0 << QRect(0, 0, 1066, 600) << QPoint(158, 25);
    QTest::newRow("2560x1440 at scale 3")
        << QSize(2560, 1440) << 3.0 << 2.0 << QRect(0, 0, 1280, 720) << QPoint(265, 85);
    QTest::newRow("scale 1.5 that fits")
        << QSize(1920, 1050) << 1.5 << 1.5 << QRect(0, 0, 1280, 700) << QPoint(265, 75);
    QTest::newRow("1366x768 at scale 1.5")
        << QSize(1366, 738) << 1.5 << 1.0 << QRect(0, 0, 1366, 738) << QPoint(308, 94);
    // Too small at any scale: the top right corner, with the close button, stays on it.
    QTest::newRow("800x480 at scale 1")
        << QSize(800, 480) << 1.0 << 1.0 << QRect(0, 0, 800, 480) << QPoint(25, 0);
    QTest::newRow("640x480, second screen")
        << QSize(640, 480) << 1.0 << 1.0 << QRect(1920, 0, 640, 480) << QPoint(1810, 0);
}

void TestWindowLayout::scaleAndPlaceFitTheScreen()
{
    QFETCH(QSize, pixels);
    QFETCH(qreal, asked);
    QFETCH(qreal, scale);
    QFETCH(QRect, available);
    QFETCH(QPoint, place);
    QCOMPARE(trawl::ui::fittingScale(layout::windowSize, pixels, asked), scale);
    const QPoint at = trawl::ui::placeOnScreen(layout::windowSize, available);
    QCOMPARE(at, place);
    const QRect window(at, layout::windowSize);
    if (window.width() <= available.width() && window.height() <= available.height())
        QVERIFY(available.contains(window));
    else
        QVERIFY(available.contains(window.topRight()));
}

// This run's screen: the scale the program chose and where the splash puts the window.
void TestWindowLayout::windowOpensOnTheScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    const qreal dpr = screen->devicePixelRatio();
    const QSize pixels = (QSizeF(available.size()) * dpr).toSize();
    // The scale asked for, where the window fits at it, or the one the program chose instead.
    const qreal asked = dpr * g_askedFactor;
    QCOMPARE(dpr, trawl::ui::fittingScale(layout::windowSize, pixels, asked));
    if (qEnvironmentVariableIsSet("TRAWL_SMALL_SCREEN")) {
        QCOMPARE(asked, 2.0);
        QCOMPARE(dpr, 1.0);
    }

    WindowFixture f(false, false);
    trawl::ui::Splash splash(*f.window, f.clock);
    splash.loadMainWindow();
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    f.advance(trawl::ui::Splash::ShowMs);
    QVERIFY(f.window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QVERIFY2(available.contains(f.window->frameGeometry()),
             qPrintable(trawl::test::paintcheck::describe(f.window->frameGeometry())));
    QCOMPARE(f.window->pos(), trawl::ui::placeOnScreen(layout::windowSize, available));
    QVERIFY(available.contains(splash.frameGeometry()));
}

int main(int argc, char *argv[])
{
    // As the program does: the scale is chosen before the application object exists.
    const qreal before = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                             ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                             : 1.0;
    trawl::ui::fitScaleToScreen(argc, argv);
    const qreal after = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                            ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                            : 1.0;
    g_askedFactor = before / after;
    QApplication app(argc, argv);
    TestWindowLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_windowlayout.moc"
