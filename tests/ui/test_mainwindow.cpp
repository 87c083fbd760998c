// The main window on the offscreen platform: controls found by their object names, the
// window's timers moved by a manual clock.

#include "windowfixture.h"

#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/engine/fetchslot.h"
#include "mailtrawl/ui/skinwidgets.h"
#include "mailtrawl/ui/uitexts.h"
#include "mailtrawl/ui/windowdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>

using trawl::test::pictureOf;
using trawl::test::WindowFixture;
using trawl::ui::SkinButton;

namespace {

// Every control's enabled and visible flag, and the picture of every command button.
QStringList controlStates(QWidget *window)
{
    QStringList states;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Stop and Continue are set by the commands around the busy state, not by it.
        if (w->objectName() == u"Picture1_11" || w->objectName() == u"Picture1_13")
            continue;
        states << QStringLiteral("%1 %2 %3 %4")
                      .arg(w->objectName())
                      .arg(w->isEnabled())
                      .arg(w->isVisibleTo(window))
                      .arg(pictureOf(w));
    }
    states.sort();
    return states;
}

} // namespace

class TestMainWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void controlsSitAtTheirPlaces_data();
    void controlsSitAtTheirPlaces();
    void markerTravelsFromItem7ToItem2In23Ticks();
    void buttonLooksFollowTheMouse();
    void edgeOfAButtonIsInside();
    void scrollArrowsStopAtTheListEnds();
    void scrollArrowsOnAnEmptyList();
    void heldArrowRepeatsEvery120Ms();
    void longListPlacesRowsByNumber();
    void selectorsSetLabelsAndSlots_data();
    void selectorsSetLabelsAndSlots();
    void timeoutMarkReachesOnlySlotsUpToMaxSlot();
    void restoredSelectorsAreInEffect();
    void busyStateTwiceLeavesEveryControlAsBefore();
    void busyAnimationRunsTwelveFrames();
    void hints_data();
    void hints();
    void pageSwitchesKeepBothPagesTexts();
    void captionHotspotsFocusAndToggle();
    void listRowsShowAndOpenOnlyWebUrls();
    void clearAsksAndEmptiesIntoEmptyCounters();
    void messagesFromHandlersDoNotBlock();

private:
    QTemporaryDir m_data;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_data.isValid());
    // The state file of these windows lives here, not in the user's folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
}

void TestMainWindow::controlsSitAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::newRow("drag band") << "Image20" << QRect(0, 0, 750, 64);
    QTest::newRow("minimise") << "Picture1_0" << QRect(716, 3, 14, 14);
    QTest::newRow("close") << "Picture1_1" << QRect(733, 3, 14, 14);
    QTest::newRow("help item") << "Picture1_7" << QRect(509, 31, 71, 24);
    QTest::newRow("settings item") << "Picture1_8" << QRect(587, 31, 71, 24);
    QTest::newRow("marker") << "fuyou" << QRect(179, 58, 44, 4);
    QTest::newRow("keyword box") << "Text1" << QRect(108, 108, 220, 14);
    QTest::newRow("language frame") << "Picture10_0" << QRect(484, 106, 108, 18);
    QTest::newRow("language list") << "Combo1_0" << QRect(-2, -3, 111, 24);
    QTest::newRow("crawl page") << "Picture4" << QRect(15, 81, 585, 75);
    QTest::newRow("start url") << "Text4" << QRect(112, 27, 454, 14);
    QTest::newRow("check box") << "Check1" << QRect(10, 53, 13, 13);
    QTest::newRow("filter page") << "Picture3" << QRect(15, 169, 585, 115);
    QTest::newRow("filter box 3") << "Text3_3" << QRect(168, 91, 398, 14);
    QTest::newRow("mark 0") << "Image4_0" << QRect(122, 198, 87, 16);
    QTest::newRow("mark 4 of depth") << "Image5_4" << QRect(488, 228, 93, 16);
    QTest::newRow("start") << "Picture1_10" << QRect(645, 98, 102, 17);
    QTest::newRow("stop") << "Picture1_11" << QRect(676, 274, 71, 17);
    QTest::newRow("counter 7") << "Label1_7" << QRect(592, 458, 140, 14);
    QTest::newRow("progress") << "Picture9" << QRect(620, 321, 51, 9);
    QTest::newRow("pending list") << "List1_1" << QRect(85, 334, 160, 62);
    QTest::newRow("address list") << "List1_0" << QRect(85, 417, 342, 74);
    QTest::newRow("last arrow") << "Picture6_5" << QRect(408, 472, 18, 18);
    QTest::newRow("sort") << "Picture1_4" << QRect(408, 436, 18, 36);
    QTest::newRow("busy figure") << "Image22" << QRect(700, 452, 47, 70);
    QTest::newRow("busy frames") << "Picture5" << QRect(712, 466, 21, 20);
    QTest::newRow("free space") << "Image13" << QRect(3, 66, 744, 456);
}

void TestMainWindow::controlsSitAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    WindowFixture f;
    QCOMPARE(f.window->size(), QSize(750, 550));
    QWidget *control = f.find(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->geometry(), place);
    QVERIFY(!control->accessibleName().isEmpty());
}

void TestMainWindow::markerTravelsFromItem7ToItem2In23Ticks()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QTest::mouseMove(f.find("Picture1_7"));
    QCOMPARE(f.window->MarkerTarget, 7860);
    for (int i = 0; i < 100 && f.window->markerLeft() != 7860; ++i)
        f.advance(50);
    QCOMPARE(f.window->markerLeft(), 7860);

    QTest::mouseMove(f.find("Picture1_2"));
    QCOMPARE(f.window->MarkerTarget, 2685);
    int ticks = 0;
    for (; ticks < 100 && f.window->markerLeft() != 2685; ++ticks)
        f.advance(50);
    QCOMPARE(ticks, 23);
    QCOMPARE(f.find("fuyou")->x(), 179);
    // Resting on its target, the marker's timer has nothing to do.
    QVERIFY(!f.window->Timer1().isActive());
}

void TestMainWindow::buttonLooksFollowTheMouse()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto *button = f.find<SkinButton>("Picture1_12");
    QCOMPARE(pictureOf(button), QStringLiteral("Image1"));
    QTest::mouseMove(button);
    QCOMPARE(pictureOf(button), QStringLiteral("Image2"));
    QTest::mousePress(button, Qt::LeftButton);
    QCOMPARE(pictureOf(button), QStringLiteral("Image7"));
    // Dragged out with the button held: the normal look at once.
    QTest::mouseMove(button, QPoint(button->width() + 5, 4));
    QCOMPARE(pictureOf(button), QStringLiteral("Image1"));
    QTest::mouseMove(button, QPoint(4, 4));
    QCOMPARE(pictureOf(button), QStringLiteral("Image7"));
    // Released outside: no command.
    QSignalSpy clicks(button, &SkinButton::clicked);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-3, 4));
    QCOMPARE(pictureOf(button), QStringLiteral("Image1"));
    QCOMPARE(clicks.count(), 0);
}

void TestMainWindow::edgeOfAButtonIsInside()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto *button = f.find<SkinButton>("Picture1_10");
    const int w = button->width();
    const int h = button->height();
    struct Case
    {
        QPoint at;
        bool inside;
    };
    const Case cases[] = {{{w, h}, true},      {{w, 0}, true},      {{0, h}, true},
                          {{w + 1, 3}, false}, {{3, h + 1}, false}, {{-1, 3}, false}};
    for (const Case &c : cases) {
        QCOMPARE(button->isInside(c.at), c.inside);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseMove(button, c.at);
        QCOMPARE(pictureOf(button), c.inside ? QStringLiteral("Image7") : QStringLiteral("Image1"));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-50, -50));
    }
    // Hovering: the mouse stays with the button up to its edge, and leaves it beyond.
    QTest::mouseMove(button, QPoint(3, 3));
    QVERIFY(button->holdsMouse());
    QTest::mouseMove(button, QPoint(w, h));
    QCOMPARE(pictureOf(button), QStringLiteral("Image2"));
    QTest::mouseMove(button, QPoint(w + 2, h + 2));
    QCOMPARE(pictureOf(button), QStringLiteral("Image1"));
    QVERIFY(!button->holdsMouse());
}

void TestMainWindow::scrollArrowsStopAtTheListEnds()
{
    WindowFixture f;
    f.window->show();
    for (const char *row : {"http://a.example/1", "http://b.example/2", "http://c.example/x3"})
        f.session->state().pending().append(crawlRow(QString::fromLatin1(row)));
    f.session->state().flushNotifications();
    auto *list = f.find<QListView>("List1_1");
    QWidget *up = f.find("Picture6_0");
    QWidget *down = f.find("Picture6_1");

    // No row selected: the up arrow selects the first row, and shows the URL less its digit.
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(f.window->hintText(), QStringLiteral("http://a.example/"));
    for (int i = 0; i < 5; ++i) {
        QTest::mousePress(down, Qt::LeftButton);
        QCOMPARE(down->property("picture").toInt(), 3);
        QTest::mouseRelease(down, Qt::LeftButton);
        QCOMPARE(down->property("picture").toInt(), 2);
    }
    QCOMPARE(list->currentIndex().row(), 2);
    QCOMPARE(f.window->hintText(), QStringLiteral("http://c.example/x"));
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    QCOMPARE(list->currentIndex().row(), 1);
}

void TestMainWindow::scrollArrowsOnAnEmptyList()
{
    WindowFixture f;
    f.window->show();
    const QString before = f.window->hintText();
    for (const char *arrow : {"Picture6_4", "Picture6_5"}) {
        QTest::mousePress(f.find(arrow), Qt::LeftButton);
        f.advance(500);
        QTest::mouseRelease(f.find(arrow), Qt::LeftButton);
    }
    QVERIFY(!f.find<QListView>("List1_0")->currentIndex().isValid());
    QCOMPARE(f.window->hintText(), before);
}

void TestMainWindow::heldArrowRepeatsEvery120Ms()
{
    WindowFixture f;
    f.window->show();
    for (int i = 0; i < 30; ++i)
        f.session->state().addresses().append(QStringLiteral("n%1@example.org").arg(i),
                                              trawl::RowKind::Bare);
    f.session->state().flushNotifications();
    QWidget *down = f.find("Picture6_5");
    QTest::mousePress(down, Qt::LeftButton);
    f.advance(1000);
    QTest::mouseRelease(down, Qt::LeftButton);
    f.advance(1000);
    // One row on the press (row 0 from none), then one per 120 ms: eight ticks in a second.
    QCOMPARE(f.find<QListView>("List1_0")->currentIndex().row(), 8);
}

void TestMainWindow::longListPlacesRowsByNumber()
{
    WindowFixture f;
    f.window->show();
    trawl::RowList &addresses = f.session->state().addresses();
    for (int i = 0; i < 50000; ++i)
        addresses.append(QStringLiteral("u%1@example.org").arg(i), trawl::RowKind::Bare);
    f.session->state().flushNotifications();
    auto *list = f.find<QListView>("List1_0");
    QCOMPARE(list->model()->rowCount(), 50000);
    const int height = list->visualRect(list->model()->index(1, 0)).top() -
                       list->visualRect(list->model()->index(0, 0)).top();
    QVERIFY(height > 0);

    list->scrollToBottom();
    const QModelIndex last = list->model()->index(49999, 0);
    QVERIFY(list->viewport()->rect().contains(list->visualRect(last)));
    QCOMPARE(list->indexAt(list->visualRect(last).center()), last);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(last).center());
    QCOMPARE(list->currentIndex(), last);
    QVERIFY(list->selectionModel()->isSelected(last));

    // Rows arriving below the visible part extend the list without moving it.
    list->scrollToTop();
    addresses.append(QStringLiteral("late@example.org"), trawl::RowKind::Bare);
    f.session->state().flushNotifications();
    QCOMPARE(list->indexAt(QPoint(5, 1)).row(), 0);
    list->scrollTo(list->model()->index(50000, 0));
    QCOMPARE(list->indexAt(list->visualRect(list->model()->index(50000, 0)).center()).row(), 50000);

    // Keys move the current row; a press of End reaches the last one.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(10, 0));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 11);
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex().row(), 50000);
    QVERIFY(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
}

void TestMainWindow::selectorsSetLabelsAndSlots_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("maxSlot");
    QTest::newRow("timeout 10") << "Image4_" << 0 << "10" << 2355 / 15 << 3;
    QTest::newRow("timeout 50") << "Image4_" << 4 << "50" << 7890 / 15 << 3;
    QTest::newRow("depth 1") << "Image5_" << 0 << "1" << 2400 / 15 << 3;
    QTest::newRow("depth 7") << "Image5_" << 3 << "7" << 6585 / 15 << 3;
    QTest::newRow("parallel 10: two slots") << "Image6_" << 0 << "10" << 2355 / 15 << 1;
    QTest::newRow("parallel 50: six slots") << "Image6_" << 4 << "50" << 7890 / 15 << 5;
}

void TestMainWindow::selectorsSetLabelsAndSlots()
{
    QFETCH(QString, prefix);
    QFETCH(int, mark);
    QFETCH(QString, caption);
    QFETCH(int, left);
    QFETCH(int, maxSlot);
    WindowFixture f;
    f.window->show();
    const int row = prefix == u"Image4_" ? 0 : (prefix == u"Image5_" ? 1 : 2);
    QTest::mouseClick(f.find(prefix + QString::number(mark)), Qt::LeftButton);
    auto *label = f.find<QLabel>(QStringLiteral("Label2_%1").arg(row));
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->x(), left);
    QCOMPARE(label->y(), (row == 0 ? 2985 : (row == 1 ? 3435 : 3885)) / 15);
    QCOMPARE(f.session->state().MaxSlot, maxSlot);
    if (row == 1)
        QCOMPARE(f.session->settings().depth(), caption.toInt());
}

void TestMainWindow::timeoutMarkReachesOnlySlotsUpToMaxSlot()
{
    WindowFixture f;
    f.window->show();
    trawl::CrawlEngine &crawl = f.session->crawl();
    for (int i = 0; i < 6; ++i)
        QCOMPARE(crawl.Inet2(i).requestTimeout(), 20);
    QCOMPARE(f.session->state().MaxSlot, 3);
    QTest::mouseClick(f.find("Image4_2"), Qt::LeftButton);
    const int afterTimeout[] = {30, 30, 30, 30, 20, 20};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(crawl.Inet2(i).requestTimeout(), afterTimeout[i]);
    // Six slots afterwards: the two new ones keep their 20 seconds.
    QTest::mouseClick(f.find("Image6_4"), Qt::LeftButton);
    QCOMPARE(f.session->state().MaxSlot, 5);
    QCOMPARE(crawl.Inet2(4).requestTimeout(), 20);
    QCOMPARE(crawl.Inet2(5).requestTimeout(), 20);
}

void TestMainWindow::restoredSelectorsAreInEffect()
{
    {
        WindowFixture f;
        QTest::mouseClick(f.find("Image6_4"), Qt::LeftButton);
        QTest::mouseClick(f.find("Image4_3"), Qt::LeftButton);
        f.window->Form_Unload();
    }
    WindowFixture f;
    QCOMPARE(f.find<QLabel>("Label2_2")->text(), QStringLiteral("50"));
    QCOMPARE(f.find("Label2_2")->x(), 7890 / 15);
    QCOMPARE(f.find<QLabel>("Label2_0")->text(), QStringLiteral("40"));
    QCOMPARE(f.session->state().MaxSlot, 5);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(f.session->crawl().Inet2(i).requestTimeout(), 40);
    // Back to the start values for the tests after this one.
    QTest::mouseClick(f.find("Image6_2"), Qt::LeftButton);
    QTest::mouseClick(f.find("Image4_1"), Qt::LeftButton);
    f.window->Form_Unload();
}

void TestMainWindow::busyStateTwiceLeavesEveryControlAsBefore()
{
    WindowFixture f;
    f.window->show();
    const QStringList before = controlStates(f.window.get());
    for (int round = 0; round < 2; ++round) {
        f.window->key_Unenable1();
        f.window->key_Unenable2();
        f.window->all_unEnable();
        for (const char *locked : {"Picture1_1", "Picture1_9", "Picture1_10", "Picture1_3",
                                   "Picture1_14", "Picture1_15", "Image4_0", "Image6_4", "Text1",
                                   "Combo1_1", "Picture3", "Picture4", "Image13", "Image17"})
            QVERIFY2(!f.find(locked)->isEnabled(), locked);
        for (const char *open :
             {"Picture1_0", "List1_0", "List1_1", "List1_2", "Picture6_0", "Picture6_5"})
            QVERIFY2(f.find(open)->isEnabled(), open);
        QVERIFY(f.find("Image22")->isVisible());
        QVERIFY(f.find("Picture5")->isVisible());
        QCOMPARE(pictureOf(f.find("Picture1_15")), QStringLiteral("Image2"));
        QCOMPARE(f.window->BusyFrame, 1);
        f.advance(750 * 5);
        QCOMPARE(f.window->BusyFrame, 6);
        f.window->all_Enable();
        f.window->key_Enable1();
        f.window->key_Enable2();
    }
    QCOMPARE(controlStates(f.window.get()), before);
}

void TestMainWindow::busyAnimationRunsTwelveFrames()
{
    WindowFixture f;
    f.window->all_unEnable();
    QCOMPARE(f.window->BusyFrame, 1); // frame 0 shows at once
    f.advance(750);
    QCOMPARE(f.window->BusyFrame, 2);
    f.advance(750 * 11);
    QCOMPARE(f.window->BusyFrame, 1); // frame 0 again after nine seconds
    f.advance(750 * 4);
    f.window->all_Enable();
    QVERIFY(!f.window->Timer2().isActive());
    f.window->all_unEnable();
    QCOMPARE(f.window->BusyFrame, 1);
    f.window->all_Enable();
}

void TestMainWindow::hints_data()
{
    const trawl::ui::UiTexts &t = trawl::ui::texts();
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("page"); // the page that must show first
    QTest::addColumn<QPoint>("at");
    QTest::newRow("free space") << "Image13" << t.defaultHint << "" << QPoint(2, 2);
    QTest::newRow("keyword box") << "Text1" << t.hintKeyword << "" << QPoint(2, 2);
    QTest::newRow("keyword caption") << "Image9" << t.hintKeyword << "" << QPoint(2, 2);
    QTest::newRow("extra caption") << "Image8" << t.hintExtra << "" << QPoint(2, 2);
    QTest::newRow("extra box") << "Text2" << t.hintExtra << "" << QPoint(2, 2);
    QTest::newRow("crawl tab") << "Image17" << t.hintCrawlTab << "" << QPoint(2, 2);
    QTest::newRow("keyword tab") << "Image16" << t.hintKeyword << "Picture4" << QPoint(2, 2);
    QTest::newRow("start url") << "Text4" << t.hintStartUrl << "Picture4" << QPoint(2, 2);
    QTest::newRow("start url caption") << "Image18" << t.hintStartUrl << "Picture4" << QPoint(2, 2);
    QTest::newRow("stay caption") << "Image19" << t.hintStaySiteCaption << "Picture4"
                                  << QPoint(2, 2);
    QTest::newRow("stay box") << "Check1" << t.hintStaySiteBox << "Picture4" << QPoint(2, 2);
    QTest::newRow("crawl page") << "Picture4" << t.defaultHint << "Picture4" << QPoint(580, 70);
    QTest::newRow("basic tab") << "Image14" << t.hintBasicTab << "Picture3" << QPoint(2, 2);
    QTest::newRow("filter tab") << "Image15" << t.hintFilterTab << "" << QPoint(2, 2);
    QTest::newRow("timeout caption") << "Image10" << t.hintTimeoutCaption << "" << QPoint(2, 2);
    QTest::newRow("timeout mark") << "Image4_3" << t.hintTimeoutMarks << "" << QPoint(2, 2);
    QTest::newRow("depth caption") << "Image11" << t.hintDepth << "" << QPoint(2, 2);
    QTest::newRow("depth mark") << "Image5_1" << t.hintDepth << "" << QPoint(2, 2);
    QTest::newRow("parallel caption") << "Image12" << t.hintParallelCaption << "" << QPoint(2, 2);
    QTest::newRow("parallel mark") << "Image6_0" << t.hintParallelMarks << "" << QPoint(2, 2);
    QTest::newRow("filter 0") << "Text3_0" << t.hintFilter[0] << "Picture3" << QPoint(2, 2);
    QTest::newRow("filter 3 caption")
        << "Image21_3" << t.hintFilter[3] << "Picture3" << QPoint(2, 2);
    QTest::newRow("filter page") << "Picture3" << t.defaultHint << "Picture3" << QPoint(580, 110);
    QTest::newRow("export") << "Picture1_3" << t.buttonHint[3] << "" << QPoint(2, 2);
    QTest::newRow("sort") << "Picture1_4" << t.buttonHint[4] << "" << QPoint(2, 2);
    QTest::newRow("start") << "Picture1_10" << t.buttonHint[10] << "" << QPoint(2, 2);
    QTest::newRow("save") << "Picture1_12" << t.buttonHint[12] << "" << QPoint(2, 2);
    QTest::newRow("import") << "Picture1_14" << t.buttonHint[14] << "" << QPoint(2, 2);
    QTest::newRow("clear") << "Picture1_15" << t.buttonHint[15] << "" << QPoint(2, 2);
}

void TestMainWindow::hints()
{
    QFETCH(QString, control);
    QFETCH(QString, hint);
    QFETCH(QString, page);
    QFETCH(QPoint, at);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    if (page == u"Picture4")
        QTest::mouseClick(f.find("Image17"), Qt::LeftButton);
    if (page == u"Picture3")
        QTest::mouseClick(f.find("Image15"), Qt::LeftButton);
    QWidget *w = f.find(control);
    QVERIFY2(w, qPrintable(control));
    QVERIFY(w->isVisible());
    // Some other text first, so that the move has something to replace.
    QTest::mouseClick(f.find("Picture1_2"), Qt::LeftButton);
    f.find<QLabel>("Label3")->setText(QStringLiteral("x"));
    QTest::mouseMove(w, at);
    QCOMPARE(f.find<QLabel>("Label3")->text(), hint);
    QCOMPARE(f.find<QLabel>("Label3")->geometry().topLeft(), QPoint(8, 526));
}

void TestMainWindow::pageSwitchesKeepBothPagesTexts()
{
    WindowFixture f;
    f.window->show();
    auto *keyword = f.find<QLineEdit>("Text1");
    auto *url = f.find<QLineEdit>("Text4");
    keyword->insert(QStringLiteral("机械")); // typed through an input method
    QTest::mouseClick(f.find("Image17"), Qt::LeftButton);
    QVERIFY(f.find("Picture4")->isVisible());
    QVERIFY(f.session->state().directedCrawl());
    url->selectAll();
    QTest::keyClicks(url, QStringLiteral("http://example.org/"));
    QTest::mouseClick(f.find("Image16"), Qt::LeftButton);
    QVERIFY(!f.find("Picture4")->isVisible());
    QVERIFY(!f.session->state().directedCrawl());
    QCOMPARE(keyword->text(), QStringLiteral("机械"));
    QCOMPARE(url->text(), QStringLiteral("http://example.org/"));
    QCOMPARE(f.session->settings().keyword(), QStringLiteral("机械"));
    QCOMPARE(f.session->settings().startUrl(), QStringLiteral("http://example.org/"));

    QTest::mouseClick(f.find("Image15"), Qt::LeftButton);
    QVERIFY(f.find("Picture3")->isVisible());
    QTest::keyClicks(f.find("Text3_1"), QStringLiteral("spam.example"));
    QTest::mouseClick(f.find("Image14"), Qt::LeftButton);
    QVERIFY(!f.find("Picture3")->isVisible());
    QCOMPARE(f.session->settings().filterText(1), QStringLiteral("spam.example"));
}

void TestMainWindow::captionHotspotsFocusAndToggle()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTest::mouseClick(f.find("Image8"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), f.find("Text2"));
    QTest::mouseClick(f.find("Image9"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), f.find("Text1"));
    QTest::mouseClick(f.find("Image17"), Qt::LeftButton);
    QTest::mouseClick(f.find("Image19"), Qt::LeftButton);
    QVERIFY(f.find<QCheckBox>("Check1")->isChecked());
    QCOMPARE(f.session->settings().staySite(), 1);
    QTest::mouseClick(f.find("Image19"), Qt::LeftButton);
    QCOMPARE(f.session->settings().staySite(), 0);
}

void TestMainWindow::listRowsShowAndOpenOnlyWebUrls()
{
    WindowFixture f;
    f.window->show();
    trawl::SearchState &state = f.session->state();
    state.visited().append(crawlRow(QStringLiteral("http://example.org/a.html3")));
    state.addresses().append(QStringLiteral("a@example.org"));
    state.flushNotifications();
    auto *visited = f.find<QListView>("List1_2");
    const QRect row = visited->visualRect(visited->model()->index(0, 0));
    QTest::mouseClick(visited->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(f.window->hintText(), QStringLiteral("http://example.org/a.html"));

    auto *addresses = f.find<QListView>("List1_0");
    QTest::mouseMove(addresses->viewport(), QPoint(20, 5));
    QCOMPARE(f.window->hintText(), QStringLiteral("已经找到的邮件地址，当前数量为1"));
    // A right click saves the addresses through the dialog.
    QTemporaryDir dir;
    f.chooser.chosen = dir.filePath(QStringLiteral("mail.txt"));
    QTest::mouseClick(addresses->viewport(), Qt::RightButton, {}, QPoint(20, 5));
    QCOMPARE(f.chooser.shown.size(), 1);
    QFile saved(dir.filePath(QStringLiteral("mail.txt")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("a@example.org\r\n"));

    // A pending row naming another scheme is shown but never handed to the desktop.
    state.pending().append(QStringLiteral("file:///etc/passwd"));
    state.flushNotifications();
    auto *pending = f.find<QListView>("List1_1");
    const QPoint first = pending->visualRect(pending->model()->index(0, 0)).center();
    QTest::mouseClick(pending->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(pending->viewport(), Qt::LeftButton, {}, first);
    QVERIFY(f.window->hintText().endsWith(QStringLiteral("file:///etc/passwd")));
}

void TestMainWindow::clearAsksAndEmptiesIntoEmptyCounters()
{
    WindowFixture f;
    f.window->show();
    trawl::SearchState &state = f.session->state();
    // Nothing to clear: no question.
    QTest::mouseClick(f.find("Picture1_15"), Qt::LeftButton);
    QCOMPARE(f.prompter.questions.size(), 0);

    state.setCounter(trawl::Counter::AllUrls, QStringLiteral("7"));
    state.flushNotifications();
    QTRY_COMPARE(f.find<QLabel>("Label1_0")->text(), QStringLiteral("7"));
    f.prompter.answer = false;
    QTest::mouseClick(f.find("Picture1_15"), Qt::LeftButton);
    QCOMPARE(f.prompter.questions.size(), 1);
    QCOMPARE(f.find<QLabel>("Label1_0")->text(), QStringLiteral("7"));
    f.prompter.answer = true;
    QTest::mouseClick(f.find("Picture1_15"), Qt::LeftButton);
    QCOMPARE(f.prompter.questions.last(), QStringLiteral("程序将清空所有数据，您确定继续吗？"));
    QCOMPARE(f.find<QLabel>("Label1_0")->text(), QString());
    QVERIFY(!f.find("Picture1_13")->isEnabled());
    QCOMPARE(pictureOf(f.find("Picture1_13")), QStringLiteral("Image2"));
}

void TestMainWindow::messagesFromHandlersDoNotBlock()
{
    WindowFixture f;
    trawl::ui::WindowPrompter prompter;
    prompter.setWindow(f.window.get());
    f.window->show();
    // Returns at once; the box waits on its own.
    prompter.message(QStringLiteral("十分抱歉，没有找到任何相关邮件地址，请再试试其它关键字吧！"));
    QMessageBox *box = f.window->findChild<QMessageBox *>();
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("Trawlmark"));
    box->accept();
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
#include "support/rowtexts.h"

using trawl::test::bareRow;
using trawl::test::crawlRow;
using trawl::test::shownRows;
