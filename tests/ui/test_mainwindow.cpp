// The main window on the offscreen platform: controls found by their object names, the
// window's timers moved by a manual clock.

#include "support/rowtexts.h"
#include "windowfixture.h"

#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/ui/layout.h"
#include "mailtrawl/ui/skinwidgets.h"
#include "mailtrawl/ui/uitexts.h"
#include "mailtrawl/ui/windowdialogs.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWheelEvent>

using trawl::Messages;
using trawl::test::countHint;
using trawl::test::crawlRow;
using trawl::test::SessionProbe;

using trawl::test::pictureOf;
using trawl::test::WindowFixture;
using trawl::ui::SkinButton;

namespace {

// Every control's enabled and visible flag, and the picture of every command button.
QStringList controlStates(QWidget *window)
{
    // Each named widget gives one line: name, enabled flag, visible flag, picture. Two such lists
    // taken at different times can then be compared whole, and a difference names the control that
    // changed.
    QStringList states;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Unnamed widgets could not be told apart in the result, and names beginning with qt_
        // belong to Qt's own inner widgets, such as a scroll area's viewport.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Stop and Continue are set by the commands around the busy state, not by it.
        if (w->objectName() == u"stopButton" || w->objectName() == u"continueButton")
            continue;
        // The hidden dial keeps the frame it stopped on; the busy state starts it at frame 0.
        const QString picture = w->objectName() == u"busyDial" ? QString() : pictureOf(w);
        // isVisibleTo(window) tells whether the widget would show if the window did, so the flag
        // does not depend on the window itself being on screen.
        states << QStringLiteral("%1 %2 %3 %4")
                      .arg(w->objectName())
                      .arg(w->isEnabled())
                      .arg(w->isVisibleTo(window))
                      .arg(picture);
    }
    // findChildren follows the order of the child lists, which changes when a widget is raised.
    // Sorting takes that order out of the comparison.
    states.sort();
    return states;
}

// The session's word that a search has begun or ended, as the engine gives it.
void beginSearch(WindowFixture &f)
{
    // No search is run: the signal alone puts the window into its busy state. Callers look at the
    // controls on the next line without turning the event loop, so they count on the handlers
    // having run before the emit returns.
    emit SessionProbe::commands(*f.session).searchStarted();
}

// The end comes from the crawl engine, while the beginning comes from the session's commands. A
// test that calls beginSearch and goes on using the window calls this to unlock the controls.
void endSearch(WindowFixture &f)
{
    emit SessionProbe::crawl(*f.session).searchEnded();
}

// The frame of the busy animation that the dial shows.
int busyFrame(const WindowFixture &f)
{
    // toInt() also gives 0 for a property that does not exist, so a check for frame 0 proves
    // something only beside a check for a later frame, as both callers make.
    return f.find("busyDial")->property("picture").toInt();
}

// Fills the list of that object name with count rows; returns their texts, as the list copies
// them (addresses, or URLs as written, whatever digits they end in and however deep they were
// found).
QStringList fillList(WindowFixture &f, const QString &list, int count)
{
    // The rows go straight into the session's state, past the crawl, so that a test knows exactly
    // which texts the list holds and in which order.
    trawl::SearchState &state = SessionProbe::state(*f.session);
    QStringList shown;
    for (int i = 0; i < count; ++i) {
        if (list == u"addressList") {
            shown << QStringLiteral("n%1@example.org").arg(i);
            state.addresses().append(shown.last());
        } else {
            shown << QStringLiteral("http://site%1.example/p/%2").arg(i).arg(i * 10);
            (list == u"pendingList" ? state.pending() : state.visited())
                .append({shown.last(), i % 5 + 1, {}});
        }
    }
    // Callers click rows as soon as this returns, so the notices of the new rows have to reach the
    // list now and not at a later turn of the event loop.
    f.session->flushNotifications();
    return shown;
}

// A click on a row of a list, scrolled into view first, with the keys held.
void clickRow(QListView *list, int row, Qt::KeyboardModifiers keys = {},
              Qt::MouseButton button = Qt::LeftButton)
{
    // The index stays good while the list scrolls, but visualRect is in viewport coordinates and
    // moves with it. The rectangle is therefore asked for after scrollTo; one taken before could
    // lie outside the viewport.
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    // The click goes to the viewport because that is the widget which receives a scroll area's
    // mouse events and whose coordinates visualRect uses.
    QTest::mouseClick(list->viewport(), button, keys, list->visualRect(index).center());
}

// What Ctrl+C in the list puts on the clipboard.
QString copied(QListView *list)
{
    // The marker text tells a copy that did nothing from one that worked: if Ctrl+C leaves the
    // clipboard alone, the caller gets "before" back.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

// The pointer moves to a point of the address list.
void hoverAddresses(const WindowFixture &f, const QPoint &at)
{
    // The point is in viewport coordinates, as visualRect and indexAt use them, so the callers can
    // pass the centre of a row as it is.
    QTest::mouseMove(f.find<QListView>("addressList")->viewport(), at);
}

// Closes the settings dialog by the button of that object name and waits until the dialog is gone.
// A check that fails here ends this helper and not the test that called it, which then runs on
// with the failure recorded.
void closeSettings(const WindowFixture &f, const char *button)
{
    // The dialog must be open when this is called, since the pointer is used without a check.
    QDialog *dialog = f.find<QDialog>("SettingsDialog");
    QTest::mouseClick(dialog->findChild<QWidget *>(button), Qt::LeftButton);
    // Waits for the dialog object to leave the window's children, not merely to be hidden.
    // Otherwise the next look for a SettingsDialog could find the old one with its old values.
    QTRY_VERIFY(!f.find<QDialog>("SettingsDialog"));
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data fills the table
// for its namesake. Each test builds its own window, but all of them store their settings under
// the same temporary folder. A test that saves other settings therefore puts the start values back
// before it ends, or later tests would begin from the wrong ones.
class TestMainWindow final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name once before the first test, so the environment is ready
    // before any window is built.
    void initTestCase();

    void controlsSitAtTheirPlaces_data();
    void controlsSitAtTheirPlaces();
    void layoutKeepsButtonsApartAndMarkerUnderItems();
    void markerTravelsFromHelpToMailSearchIn23Ticks();
    void buttonLooksFollowTheMouse();
    void edgeOfAButtonIsInside();
    void scrollArrowsStopAtTheListEnds();
    void scrollArrowsOnAnEmptyList();
    void heldArrowRepeatsEvery120Ms();
    void longListPlacesRowsByNumber();
    void selectorsSetLabelsAndSlots_data();
    void selectorsSetLabelsAndSlots();
    void timeoutMarkIsTheTimeoutOfEveryFetch();
    void restoredSelectorsAreInEffect();
    void busyStateTwiceLeavesEveryControlAsBefore();
    void busyAnimationRunsTwelveFrames();
    void hints_data();
    void hints();
    void pageSwitchesKeepBothPagesTexts();
    void captionHotspotsFocusAndToggle();
    void startUrlReplacesThePrefill_data();
    void startUrlReplacesThePrefill();
    void hintsAndSelectorsReadAsMeant();
    void listRowsShowAndOpenOnlyWebUrls();
    void clearAsksAndEmptiesIntoEmptyCounters();
    void messagesFromHandlersDoNotBlock();
    void listsCopyTheirSelectedRows_data();
    void listsCopyTheirSelectedRows();
    void selectionKeepsTheListsClicks();
    void listsScrollAndShowWholeRows_data();
    void listsScrollAndShowWholeRows();
    void addressHintTellsWhereTheRowWasFound();
    void historySettingIsStoredAndApplied();
    void mailCheckSettingIsStoredAndApplied();
    void crawlLimitsAreStoredAndApplied();
    void forgetHistoryAsksFirst();
    void settingsControlsFitTheDialog();

private:
    // It lives as long as the test object, across all the windows. That is how a second window can
    // read what the first one stored, and the folder is deleted at the end of the run.
    QTemporaryDir m_data;
};

void TestMainWindow::initTestCase()
{
    // Checked first because the path of a folder that could not be made is of no use to the
    // variables set below.
    QVERIFY(m_data.isValid());
    // The state file of these windows lives here, not in the user's folder; so do the
    // advanced settings.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    // Must be set before the first QSettings object works out its path, or the tests would read
    // and write the user's real configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_data.filePath(QStringLiteral("config"))));
    trawl::test::startWindowLanguage();
}

void TestMainWindow::controlsSitAtTheirPlaces_data()
{
    // The name column is a QString although the rows pass plain literals: Qt Test turns a const
    // char * into a QString when it is streamed into a row.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    namespace layout = trawl::ui::layout;
    using layout::Selector;
    using trawl::ui::Command;
    // The expected rectangles are the layout's own constants, so changing a constant changes the
    // expectation with it. What this table catches is a control that was put somewhere other than
    // its constant says.
    QTest::newRow("drag band") << "dragBand" << layout::dragBand;
    // buttonName gives both the row's tag and the object name by which the button is found, so a
    // new command joins the table by itself.
    for (Command command : trawl::ui::allCommands)
        QTest::newRow(qPrintable(trawl::ui::buttonName(command)))
            << trawl::ui::buttonName(command) << layout::commandButton(command);
    QTest::newRow("marker") << "menuMarker" << layout::marker;
    QTest::newRow("keyword box") << "keywordEdit" << layout::keywordEdit;
    QTest::newRow("extra keyword box") << "extraKeywordEdit" << layout::extraKeywordEdit;
    QTest::newRow("language frame") << "languageFrame" << layout::languageFrame;
    QTest::newRow("country frame") << "countryFrame" << layout::countryFrame;
    QTest::newRow("language list") << "languageSelector" << layout::selectorInFrame;
    QTest::newRow("crawl page") << "crawlPage" << layout::crawlPage;
    QTest::newRow("start url") << "startUrlEdit" << layout::startUrlEdit;
    QTest::newRow("check box") << "staySiteCheck" << layout::staySiteCheck;
    QTest::newRow("filter page") << "filterPage" << layout::filterPage;
    QTest::newRow("filter box 0") << "includeDomainsEdit" << layout::filterEdit(0);
    QTest::newRow("filter box 3") << "excludeNamesEdit" << layout::filterEdit(3);
    QTest::newRow("mark 0") << "timeoutMark0" << layout::selectorMark(Selector::Timeout, 0);
    // Marks count from 0, so depth mark 4 stands for depth 5 and mark 8 for depth 9. The timeout
    // and parallel rows have marks 0 to 4.
    QTest::newRow("mark 4 of depth") << "depthMark4" << layout::selectorMark(Selector::Depth, 4);
    QTest::newRow("mark 8 of depth") << "depthMark8" << layout::selectorMark(Selector::Depth, 8);
    QTest::newRow("counter 0") << "allUrlsCounter" << layout::counter(0);
    QTest::newRow("counter 7") << "endTimeCounter" << layout::counter(7);
    QTest::newRow("counter 8") << "elapsedCounter" << layout::counter(8);
    QTest::newRow("progress") << "progressFrame" << layout::progressFrame;
    QTest::newRow("pending list") << "pendingList" << layout::pendingList;
    QTest::newRow("visited list") << "visitedList" << layout::visitedList;
    QTest::newRow("address list") << "addressList" << layout::addressList;
    QTest::newRow("first arrow") << "pendingUpArrow" << layout::pendingUpArrow;
    QTest::newRow("last arrow") << "addressDownArrow" << layout::addressDownArrow;
    QTest::newRow("busy figure") << "busyFigure" << layout::busyFigure;
    QTest::newRow("busy frames") << "busyDial" << layout::busyDial;
    QTest::newRow("free space") << "freeSpace" << layout::freeSpace;
}

void TestMainWindow::controlsSitAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    WindowFixture f;
    // The window is not shown in this test; size and places must already be right once it is
    // built.
    QCOMPARE(f.window->size(), trawl::ui::layout::windowSize);
    QWidget *control = f.find(name);
    QVERIFY2(control, qPrintable(name));
    // geometry() counts from the parent's corner, so the constant for a control inside a frame or
    // page must be relative to that parent and not to the window.
    QCOMPARE(control->geometry(), place);
    // The controls are largely drawn pictures, so a screen reader depends on this name to announce
    // them.
    QVERIFY(!control->accessibleName().isEmpty());
}

void TestMainWindow::layoutKeepsButtonsApartAndMarkerUnderItems()
{
    namespace layout = trawl::ui::layout;
    using trawl::ui::Command;
    // The button rectangles are relative to the window, so the window's own rectangle is placed at
    // the origin to compare with them.
    const QRect window(QPoint(0, 0), layout::windowSize);
    for (Command a : trawl::ui::allCommands) {
        const QRect place = layout::commandButton(a);
        QVERIFY2(window.contains(place), qPrintable(trawl::ui::buttonName(a)));
        for (Command b : trawl::ui::allCommands) {
            // A rectangle intersects itself, so a button is not compared with itself. Each pair
            // comes up twice, once from either side, which changes nothing in the result.
            if (a != b)
                QVERIFY2(!place.intersects(layout::commandButton(b)),
                         qPrintable(trawl::ui::buttonName(a) + u' ' + trawl::ui::buttonName(b)));
        }
        // The marker slides only under the menu row's items, and stays within the one hovered.
        const int left = layout::markerLeftUnder(a);
        // A negative left means that the marker has no place under this command, so the menu row
        // checks below do not apply to it.
        if (left < 0)
            continue;
        // MailSearch serves as the reference for the row: each command the marker can stand under
        // must have the same top.
        QCOMPARE(place.top(), layout::commandButton(Command::MailSearch).top());
        // QRect::right() is left + width - 1, so the marker's last pixel is reckoned the same way.
        // A marker 10 wide at 100 covers 100 to 109 and fits a button whose right() is 109.
        QVERIFY(place.left() <= left && left + layout::marker.width() - 1 <= place.right());
    }
}

void TestMainWindow::markerTravelsFromHelpToMailSearchIn23Ticks()
{
    WindowFixture f;
    f.window->show();
    // Mouse moves need a window that has been exposed, so the test waits for that before it moves
    // the pointer.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    using trawl::ui::Command;
    namespace layout = trawl::ui::layout;
    QWidget *marker = f.find("menuMarker");
    const int helpLeft = layout::markerLeftUnder(Command::Help);
    const int homeLeft = layout::markerLeftUnder(Command::MailSearch);
    // Mail search is the page shown at the start, so the place under its item and the marker's
    // starting place must be one and the same.
    QCOMPARE(homeLeft, layout::marker.x());
    QTest::mouseMove(f.find("helpItem"));
    // The limit of 100 steps lets a marker that never arrives fail at the comparison below instead
    // of hanging the test.
    for (int i = 0; i < 100 && marker->x() != helpLeft; ++i)
        f.advance(50);
    QCOMPARE(marker->x(), helpLeft);
    QVERIFY(!f.timer("markerTimer")->isActive());

    QTest::mouseMove(f.find("mailSearchItem"));
    QVERIFY(f.timer("markerTimer")->isActive());
    // Counts the steps of the manual clock until the marker is home: 23 steps of 50 make 1150 on
    // that clock. A change of the marker's speed, its timer or the distance between the two items
    // alters this number.
    int ticks = 0;
    for (; ticks < 100 && marker->x() != homeLeft; ++ticks)
        f.advance(50);
    QCOMPARE(ticks, 23);
    // homeLeft was read from the layout, so this plain number is what pins the place itself.
    QCOMPARE(marker->x(), 179);
    // Resting on its target, the marker's timer has nothing to do.
    QVERIFY(!f.timer("markerTimer")->isActive());

    // The pointer leaves the menu from an item: the marker goes home, under the page shown; a
    // move onto the next item takes it there instead.
    QWidget *help = f.find("helpItem");
    // Both points are in the Help item's own coordinates. The first lies 30 below its bottom edge,
    // off the menu; the second is the centre of the Settings item less Help's position, which
    // gives the offset between the two items.
    for (const auto &[away, expected] :
         {std::pair{QPoint(help->width() / 2, help->height() + 30), homeLeft},
          std::pair{f.find("settingsItem")->geometry().center() - help->pos(),
                    layout::markerLeftUnder(Command::Settings)}}) {
        // Each round starts with the marker resting under Help, so the way to the expected place
        // is a real move in both cases.
        QTest::mouseMove(help);
        for (int i = 0; i < 100 && marker->x() != helpLeft; ++i)
            f.advance(50);
        // The move is sent to Help although the point lies outside it: a hovered button holds the
        // mouse and has to see for itself that the pointer has left.
        QTest::mouseMove(help, away);
        for (int i = 0; i < 100 && marker->x() != expected; ++i)
            f.advance(50);
        QCOMPARE(marker->x(), expected);
    }
}

void TestMainWindow::buttonLooksFollowTheMouse()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto *button = f.find<SkinButton>("saveButton");
    // pictureOf gives the name of the look being drawn, which lets the test follow the button's
    // state without comparing pixels.
    QCOMPARE(pictureOf(button), QStringLiteral("normal"));
    QTest::mouseMove(button);
    QCOMPARE(pictureOf(button), QStringLiteral("hover"));
    QTest::mousePress(button, Qt::LeftButton);
    QCOMPARE(pictureOf(button), QStringLiteral("pressed"));
    // Dragged out with the button held: the normal look at once.
    QTest::mouseMove(button, QPoint(button->width() + 5, 4));
    // Only x is beyond the edge here, by 5 pixels; y stays within the button, so crossing one side
    // must be enough.
    QCOMPARE(pictureOf(button), QStringLiteral("normal"));
    // The mouse button is still down, so coming back must give the pressed look and not the hover
    // look.
    QTest::mouseMove(button, QPoint(4, 4));
    QCOMPARE(pictureOf(button), QStringLiteral("pressed"));
    // Released outside: no command.
    QSignalSpy clicks(button, &SkinButton::clicked);
    // The spy was made after the press, so it sees what this release causes and nothing else. The
    // point is 3 pixels left of the button.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-3, 4));
    QCOMPARE(pictureOf(button), QStringLiteral("normal"));
    QCOMPARE(clicks.count(), 0);
}

void TestMainWindow::edgeOfAButtonIsInside()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto *button = f.find<SkinButton>("startButton");
    const int w = button->width();
    const int h = button->height();
    struct Case
    {
        QPoint at;
        bool inside;
    };
    // The right and bottom edges count as inside: a button of width w takes x from 0 to w, one
    // more than a QRect of that width, which ends at w - 1. So (w, h) is in, while (w + 1, 3) and
    // (-1, 3) are out.
    const Case cases[] = {{{w, h}, true},      {{w, 0}, true},      {{0, h}, true},
                          {{w + 1, 3}, false}, {{3, h + 1}, false}, {{-1, 3}, false}};
    for (const Case &c : cases) {
        // The rule is checked first by asking the button and then through real mouse events, so
        // that the two cannot drift apart.
        QCOMPARE(button->isInside(c.at), c.inside);
        // Each case begins with a press well inside, so the look after the move depends on the
        // tested point alone.
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseMove(button, c.at);
        QCOMPARE(pictureOf(button),
                 c.inside ? QStringLiteral("pressed") : QStringLiteral("normal"));
        // Released far outside so that no click comes of it; this is the Start button, and a click
        // would run its command.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-50, -50));
    }
    // Hovering: the mouse stays with the button up to its edge, and leaves it beyond.
    QTest::mouseMove(button, QPoint(3, 3));
    // The button takes the mouse grab while hovered. Without it the move that leaves the button
    // would go to another widget, and the hover look would stay on.
    QCOMPARE(QWidget::mouseGrabber(), button);
    QTest::mouseMove(button, QPoint(w, h));
    QCOMPARE(pictureOf(button), QStringLiteral("hover"));
    QTest::mouseMove(button, QPoint(w + 2, h + 2));
    QCOMPARE(pictureOf(button), QStringLiteral("normal"));
    // The grab must be given up as soon as the pointer is beyond the edge, or the other controls
    // would get no mouse events.
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
}

void TestMainWindow::scrollArrowsStopAtTheListEnds()
{
    WindowFixture f;
    f.window->show();
    // crawlRow takes a text whose last digit is the depth. The third row, ending in x3, shows that
    // just that digit goes: its hint is expected to end in x.
    for (const char *row : {"http://a.example/1", "http://b.example/2", "http://c.example/x3"})
        SessionProbe::state(*f.session).pending().append(crawlRow(QString::fromLatin1(row)));
    f.session->flushNotifications();
    auto *list = f.find<QListView>("pendingList");
    QWidget *up = f.find("pendingUpArrow");
    QWidget *down = f.find("pendingDownArrow");

    // No row selected: the up arrow selects the first row, and shows the URL less its digit.
    QTest::mousePress(up, Qt::LeftButton);
    // The clock is not moved between press and release, so the arrow's repeat cannot add a step of
    // its own.
    QTest::mouseRelease(up, Qt::LeftButton);
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(f.hint(), QStringLiteral("http://a.example/"));
    // Two presses reach the last row, 0 to 1 to 2, and the other three must leave it there without
    // wrapping to the top.
    for (int i = 0; i < 5; ++i) {
        QTest::mousePress(down, Qt::LeftButton);
        // The arrow's picture changes with the press and again with the release, so both are read
        // in each round, also in those where the list can go no further.
        QCOMPARE(down->property("picture").toInt(), 3);
        QTest::mouseRelease(down, Qt::LeftButton);
        QCOMPARE(down->property("picture").toInt(), 2);
    }
    QCOMPARE(list->currentIndex().row(), 2);
    QCOMPARE(f.hint(), QStringLiteral("http://c.example/x"));
    // One step up from the end gives row 1 at once: the presses made past the end were not saved
    // up.
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    QCOMPARE(list->currentIndex().row(), 1);
}

void TestMainWindow::scrollArrowsOnAnEmptyList()
{
    WindowFixture f;
    f.window->show();
    const QString before = f.hint();
    for (const char *arrow : {"addressUpArrow", "addressDownArrow"}) {
        QTest::mousePress(f.find(arrow), Qt::LeftButton);
        // Holding the arrow for 500 takes in four repeats at 120 each, so the repeated step is
        // tried on the empty list as well as the first one.
        f.advance(500);
        QTest::mouseRelease(f.find(arrow), Qt::LeftButton);
    }
    QVERIFY(!f.find<QListView>("addressList")->currentIndex().isValid());
    // With no row to show, the hint line must keep its text and not turn blank.
    QCOMPARE(f.hint(), before);
}

void TestMainWindow::heldArrowRepeatsEvery120Ms()
{
    WindowFixture f;
    f.window->show();
    // Thirty rows are well beyond the nine steps expected, so the end of the list cannot hide an
    // arrow that repeats too fast.
    for (int i = 0; i < 30; ++i)
        SessionProbe::state(*f.session)
            .addresses()
            .append(QStringLiteral("n%1@example.org").arg(i));
    f.session->flushNotifications();
    QWidget *down = f.find("addressDownArrow");
    QTest::mousePress(down, Qt::LeftButton);
    // 1000 / 120 is 8.3, so the repeats fall at 120, 240 and so on up to 960.
    f.advance(1000);
    QTest::mouseRelease(down, Qt::LeftButton);
    // A second stretch of time after the release must add nothing; if the repeat went on, the row
    // below would be past 8.
    f.advance(1000);
    // One row on the press (row 0 from none), then one per 120 ms: eight ticks in a second.
    QCOMPARE(f.find<QListView>("addressList")->currentIndex().row(), 8);
}

void TestMainWindow::longListPlacesRowsByNumber()
{
    WindowFixture f;
    f.window->show();
    // A reference to the session's own list, so the append further down reaches the same rows the
    // view shows.
    trawl::RowList &addresses = SessionProbe::state(*f.session).addresses();
    for (int i = 0; i < 50000; ++i)
        addresses.append(QStringLiteral("u%1@example.org").arg(i));
    f.session->flushNotifications();
    auto *list = f.find<QListView>("addressList");
    QCOMPARE(list->model()->rowCount(), 50000);
    // The row height is taken as the distance between two tops, which includes any spacing between
    // rows.
    const int height = list->visualRect(list->model()->index(1, 0)).top() -
                       list->visualRect(list->model()->index(0, 0)).top();
    // Two rows at the same top would give 0, and the checks below could then pass for the wrong
    // row.
    QVERIFY(height > 0);

    list->scrollToBottom();
    const QModelIndex last = list->model()->index(49999, 0);
    // At the bottom the last row must be in full view, not cut off by the viewport's edge.
    QVERIFY(list->viewport()->rect().contains(list->visualRect(last)));
    // visualRect turns a row into a place and indexAt turns a place into a row. They must agree at
    // the far end too, where a small error per row would have added up 49999 times.
    QCOMPARE(list->indexAt(list->visualRect(last).center()), last);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(last).center());
    QCOMPARE(list->currentIndex(), last);
    // Current and selected are separate states in Qt's views, and a click must set both.
    QVERIFY(list->selectionModel()->isSelected(last));

    // Rows arriving below the visible part extend the list without moving it.
    list->scrollToTop();
    // The new row gets number 50000, since the first 50000 rows run from 0 to 49999.
    addresses.append(QStringLiteral("late@example.org"));
    f.session->flushNotifications();
    // The point lies in the first pixels of the viewport, so row 0 there means that the list has
    // not moved at all.
    QCOMPARE(list->indexAt(QPoint(5, 1)).row(), 0);
    list->scrollTo(list->model()->index(50000, 0));
    QCOMPARE(list->indexAt(list->visualRect(list->model()->index(50000, 0)).center()).row(), 50000);

    // Keys move the current row; a press of End reaches the last one.
    list->setFocus();
    // Starting from row 10 in the middle makes the step of the Down key plain: 11, and not the
    // first or last row.
    list->setCurrentIndex(list->model()->index(10, 0));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 11);
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex().row(), 50000);
    // intersects is content with a row partly in view, unlike the contains used after
    // scrollToBottom.
    QVERIFY(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
}

void TestMainWindow::selectorsSetLabelsAndSlots_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("left");
    // The timeout and depth rows expect 30 here, the start value, which proves that their marks
    // leave the number of fetches alone.
    QTest::addColumn<int>("fetches");
    // The value label's left: 157, 249, 340, 436, 526 over the five marks; the depth row has a
    // mark for each depth, 51 pixels apart, its digit centred on it.
    // A parallel mark's caption is the number of fetches in flight across all sites.
    QTest::newRow("timeout 10") << "timeout" << 0 << "10" << 157 << 30;
    QTest::newRow("timeout 50") << "timeout" << 4 << "50" << 526 << 30;
    // Depth labels follow 143 + 51 × mark: mark 1 gives 194, mark 6 gives 449 and mark 8 gives
    // 551. The labels of the five-mark rows are not evenly spaced, with steps of 92, 91, 96 and
    // 90, so no such formula fits them.
    QTest::newRow("depth 1") << "depth" << 0 << "1" << 143 << 30;
    QTest::newRow("depth 2") << "depth" << 1 << "2" << 194 << 30;
    QTest::newRow("depth 4") << "depth" << 3 << "4" << 296 << 30;
    QTest::newRow("depth 7") << "depth" << 6 << "7" << 449 << 30;
    QTest::newRow("depth 9") << "depth" << 8 << "9" << 551 << 30;
    QTest::newRow("parallel 10") << "parallel" << 0 << "10" << 157 << 10;
    QTest::newRow("parallel 20") << "parallel" << 1 << "20" << 249 << 20;
    QTest::newRow("parallel 30") << "parallel" << 2 << "30" << 340 << 30;
    QTest::newRow("parallel 40") << "parallel" << 3 << "40" << 436 << 40;
    QTest::newRow("parallel 50") << "parallel" << 4 << "50" << 526 << 50;
}

void TestMainWindow::selectorsSetLabelsAndSlots()
{
    QFETCH(QString, prefix);
    QFETCH(int, mark);
    QFETCH(QString, caption);
    QFETCH(int, left);
    QFETCH(int, fetches);
    WindowFixture f;
    f.window->show();
    // The number is cast to Selector below, so it relies on the order Timeout, Depth, Parallel in
    // that enum.
    const int row = prefix == u"timeout" ? 0 : (prefix == u"depth" ? 1 : 2);
    // Prefix and mark make the object name, so "depth" and 3 click depthMark3.
    QTest::mouseClick(f.find(prefix + QStringLiteral("Mark") + QString::number(mark)),
                      Qt::LeftButton);
    auto *label = f.find<QLabel>(prefix + QStringLiteral("Value"));
    QCOMPARE(label->text(), caption);
    // The place is checked twice: here against the layout's function, and then against the number
    // in the table, which catches a change in the function itself.
    QCOMPARE(label->pos(),
             trawl::ui::layout::selectorValueAt(trawl::ui::layout::Selector(row), mark));
    QCOMPARE(label->x(), left);
    // Just below the top of the row's marks.
    QCOMPARE(label->y(),
             trawl::ui::layout::selectorMark(trawl::ui::layout::Selector(row), 0).y() + 1);
    QCOMPARE(f.session->settings().parallelFetches(), fetches);
    // The setting must be the number on the label and not the mark's index: depth mark 3 shows 4
    // and sets 4.
    if (row == 1)
        QCOMPARE(f.session->settings().depth(), caption.toInt());
}

void TestMainWindow::timeoutMarkIsTheTimeoutOfEveryFetch()
{
    // The value a mark shows is the value every fetch uses, whatever the number of slots.
    WindowFixture f;
    f.window->show();
    trawl::CrawlEngine &crawl = SessionProbe::crawl(*f.session);
    // Twenty seconds and thirty fetches are the start values, so this test relies on no earlier
    // one having stored others.
    QCOMPARE(crawl.requestTimeout(), 20);
    QCOMPARE(f.session->settings().parallelFetches(), 30);
    QTest::mouseClick(f.find("timeoutMark2"), Qt::LeftButton);
    QCOMPARE(crawl.requestTimeout(), 30);
    QCOMPARE(f.find<QLabel>("timeoutValue")->text(), QStringLiteral("30"));
    // Changes the other selector, so that a timeout worked out from the number of fetches would
    // show itself in the last check.
    QTest::mouseClick(f.find("parallelMark4"), Qt::LeftButton);
    QCOMPARE(f.session->settings().parallelFetches(), 50);
    QCOMPARE(crawl.requestTimeout(), 30);
}

void TestMainWindow::restoredSelectorsAreInEffect()
{
    {
        WindowFixture f;
        // The first window changes two selectors and is unloaded and destroyed at the end of this
        // block. The second one, on the same data folder, must then start with the changed values.
        QTest::mouseClick(f.find("parallelMark4"), Qt::LeftButton);
        QTest::mouseClick(f.find("timeoutMark3"), Qt::LeftButton);
        f.window->unload();
    }
    WindowFixture f;
    QCOMPARE(f.find<QLabel>("parallelValue")->text(), QStringLiteral("50"));
    // 526 is the label's place for mark 4, so the label must stand at the restored mark and not
    // just carry its text.
    QCOMPARE(f.find("parallelValue")->x(), 526);
    QCOMPARE(f.find<QLabel>("timeoutValue")->text(), QStringLiteral("40"));
    QCOMPARE(f.session->settings().parallelFetches(), 50);
    // The engine is asked as well as the label, since a restored label with the old timeout behind
    // it would mislead the user.
    QCOMPARE(SessionProbe::crawl(*f.session).requestTimeout(), 40);
    // Back to the start values for the tests after this one.
    QTest::mouseClick(f.find("parallelMark2"), Qt::LeftButton);
    // Parallel mark 2 is 30 and timeout mark 1 is 20, the values a fresh window starts with.
    QTest::mouseClick(f.find("timeoutMark1"), Qt::LeftButton);
    f.window->unload();
}

void TestMainWindow::busyStateTwiceLeavesEveryControlAsBefore()
{
    WindowFixture f;
    f.window->show();
    // Taken after show(), so that anything showing the window changes is already part of the
    // picture to return to.
    const QStringList before = controlStates(f.window.get());
    // The second round catches what the first left behind, such as a control whose state was
    // remembered while it was already locked.
    for (int round = 0; round < 2; ++round) {
        beginSearch(f);
        // These must be locked while a search runs: they would end the program, change the
        // settings in use, or alter the lists being filled.
        for (const char *locked :
             {"closeButton", "exitItem", "startButton", "exportUrlsButton", "importUrlsButton",
              "clearButton", "timeoutMark0", "parallelMark4", "keywordEdit", "countrySelector",
              "filterPage", "crawlPage", "freeSpace", "crawlTab"})
            QVERIFY2(!f.find(locked)->isEnabled(), locked);
        // Looking through the results and minimizing the window must still work during a search.
        for (const char *open : {"minimizeButton", "addressList", "pendingList", "visitedList",
                                 "pendingUpArrow", "addressDownArrow"})
            QVERIFY2(f.find(open)->isEnabled(), open);
        QVERIFY(f.find("busyFigure")->isVisible());
        QVERIFY(f.find("busyDial")->isVisible());
        // A locked command button is drawn with the hover picture, as the Continue button is after
        // a clear.
        QCOMPARE(pictureOf(f.find("clearButton")), QStringLiteral("hover"));
        QCOMPARE(busyFrame(f), 0);
        // One frame lasts 750, so five of them bring the dial from frame 0 to frame 5.
        f.advance(750 * 5);
        QCOMPARE(busyFrame(f), 5);
        endSearch(f);
    }
    // Names, flags and pictures must all match, so even a button left with the wrong look fails
    // here.
    QCOMPARE(controlStates(f.window.get()), before);
}

void TestMainWindow::busyAnimationRunsTwelveFrames()
{
    WindowFixture f;
    beginSearch(f);
    QCOMPARE(busyFrame(f), 0); // frame 0 shows at once
    f.advance(750);
    QCOMPARE(busyFrame(f), 1);
    // Ten more frames after frame 1 reach 11, the last of the twelve; the next step has to wrap to
    // 0.
    f.advance(750 * 10);
    QCOMPARE(busyFrame(f), 11);
    f.advance(750);
    QCOMPARE(busyFrame(f), 0); // frame 0 again after nine seconds
    // Stops the animation on frame 4, so that the 0 after the next start proves a restart and not
    // a dial that happened to stand there.
    f.advance(750 * 4);
    endSearch(f);
    // A timer left running after the search would keep turning a dial that nobody sees.
    QVERIFY(!f.timer("busyTimer")->isActive());
    beginSearch(f);
    QCOMPARE(busyFrame(f), 0);
    endSearch(f);
}

void TestMainWindow::hints_data()
{
    // The expected texts come from the same table as the window's, so the rows check which control
    // shows which hint, in any language, and not the wording.
    const trawl::ui::UiTexts &t = trawl::ui::texts();
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("page"); // the page that must show first
    QTest::addColumn<QPoint>("at");
    QTest::newRow("free space") << "freeSpace" << t.defaultHint << "" << QPoint(2, 2);
    QTest::newRow("keyword box") << "keywordEdit" << t.hintKeyword << "" << QPoint(2, 2);
    QTest::newRow("keyword caption") << "keywordCaption" << t.hintKeyword << "" << QPoint(2, 2);
    QTest::newRow("extra caption") << "extraKeywordCaption" << t.hintExtra << "" << QPoint(2, 2);
    QTest::newRow("extra box") << "extraKeywordEdit" << t.hintExtra << "" << QPoint(2, 2);
    QTest::newRow("crawl tab") << "crawlTab" << t.hintCrawlTab << "" << QPoint(2, 2);
    // The page column opens the right page first: the test insists that the control be visible
    // before it moves the pointer there.
    QTest::newRow("keyword tab") << "keywordTab" << t.hintKeyword << "crawlPage" << QPoint(2, 2);
    QTest::newRow("start url") << "startUrlEdit" << t.hintStartUrl << "crawlPage" << QPoint(2, 2);
    QTest::newRow("start url caption")
        << "startUrlCaption" << t.hintStartUrl << "crawlPage" << QPoint(2, 2);
    QTest::newRow("stay caption") << "staySiteCaption" << t.hintStaySiteCaption << "crawlPage"
                                  << QPoint(2, 2);
    QTest::newRow("stay box") << "staySiteCheck" << t.hintStaySiteBox << "crawlPage"
                              << QPoint(2, 2);
    // The page itself has no hint of its own, so a point on it must bring back the default text
    // and not keep the last control's hint.
    QTest::newRow("crawl page") << "crawlPage" << t.defaultHint << "crawlPage" << QPoint(580, 70);
    QTest::newRow("basic tab") << "basicTab" << t.hintBasicTab << "filterPage" << QPoint(2, 2);
    QTest::newRow("filter tab") << "filterTab" << t.hintFilterTab << "" << QPoint(2, 2);
    QTest::newRow("timeout caption")
        << "timeoutCaption" << t.hintTimeoutCaption << "" << QPoint(2, 2);
    QTest::newRow("timeout mark") << "timeoutMark3" << t.hintTimeoutMarks << "" << QPoint(2, 2);
    QTest::newRow("depth caption") << "depthCaption" << t.hintDepth << "" << QPoint(2, 2);
    QTest::newRow("depth mark") << "depthMark1" << t.hintDepth << "" << QPoint(2, 2);
    QTest::newRow("parallel caption")
        << "parallelCaption" << t.hintParallelCaption << "" << QPoint(2, 2);
    QTest::newRow("parallel mark") << "parallelMark0" << t.hintParallelMarks << "" << QPoint(2, 2);
    QTest::newRow("filter 0") << "includeDomainsEdit" << t.hintFilter[0] << "filterPage"
                              << QPoint(2, 2);
    // A filter's caption and its box share one text, numbered as the filters are: 0 is the domains
    // to include, 3 the names to exclude.
    QTest::newRow("filter 3 caption")
        << "excludeNamesCaption" << t.hintFilter[3] << "filterPage" << QPoint(2, 2);
    QTest::newRow("filter page") << "filterPage" << t.defaultHint << "filterPage"
                                 << QPoint(580, 110);
    using trawl::ui::Command;
    // buttonHint is ordered by command, and indexOf turns the command into its place there; a cast
    // of the enum would tie the test to its numbering.
    for (Command command : {Command::ExportUrls, Command::SortAddresses, Command::Start,
                            Command::Save, Command::ImportUrls, Command::Clear})
        QTest::newRow(qPrintable(trawl::ui::buttonName(command)))
            << trawl::ui::buttonName(command) << t.buttonHint[trawl::ui::indexOf(command)] << ""
            << QPoint(2, 2);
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
    if (page == u"crawlPage")
        QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
    if (page == u"filterPage")
        QTest::mouseClick(f.find("filterTab"), Qt::LeftButton);
    QWidget *w = f.find(control);
    QVERIFY2(w, qPrintable(control));
    QVERIFY(w->isVisible());
    // Some other text first, so that the move has something to replace.
    QTest::mouseClick(f.find("mailSearchItem"), Qt::LeftButton);
    // With a known wrong text in the line, a move that does nothing cannot pass because the right
    // hint was already there.
    f.find<QLabel>("hintLine")->setText(QStringLiteral("x"));
    QTest::mouseMove(w, at);
    QCOMPARE(f.find<QLabel>("hintLine")->text(), hint);
    // Only the corner is compared, which leaves the label free to have a size that suits its text.
    QCOMPARE(f.find<QLabel>("hintLine")->geometry().topLeft(),
             trawl::ui::layout::hintLine.topLeft());
}

void TestMainWindow::pageSwitchesKeepBothPagesTexts()
{
    WindowFixture f;
    f.window->show();
    auto *keyword = f.find<QLineEdit>("keywordEdit");
    auto *url = f.find<QLineEdit>("startUrlEdit");
    // keyClicks sends single key presses and cannot make these characters, so the text is put in
    // directly.
    keyword->insert(QStringLiteral("机械")); // typed through an input method
    QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
    QVERIFY(f.find("crawlPage")->isVisible());
    // The tabs do more than change the view: the page shown decides whether the session crawls
    // from the start URL or searches by keyword.
    QVERIFY(f.session->directedCrawl());
    url->selectAll();
    QTest::keyClicks(url, QStringLiteral("http://example.org/"));
    QTest::mouseClick(f.find("keywordTab"), Qt::LeftButton);
    QVERIFY(!f.find("crawlPage")->isVisible());
    QVERIFY(!f.session->directedCrawl());
    QCOMPARE(keyword->text(), QStringLiteral("机械"));
    QCOMPARE(url->text(), QStringLiteral("http://example.org/"));
    // The settings hold both texts although one of the two pages is hidden, so hiding a page
    // neither clears its box nor its setting.
    QCOMPARE(f.session->settings().keyword(), QStringLiteral("机械"));
    QCOMPARE(f.session->settings().startUrl(), QStringLiteral("http://example.org/"));

    QTest::mouseClick(f.find("filterTab"), Qt::LeftButton);
    QVERIFY(f.find("filterPage")->isVisible());
    QTest::keyClicks(f.find("excludeDomainsEdit"), QStringLiteral("spam.example"));
    QTest::mouseClick(f.find("basicTab"), Qt::LeftButton);
    QVERIFY(!f.find("filterPage")->isVisible());
    // Filter 1 is the domains to exclude; the text arrives in the settings as typed, with no save
    // step.
    QCOMPARE(f.session->settings().filterText(1), QStringLiteral("spam.example"));
}

void TestMainWindow::startUrlReplacesThePrefill_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("pasted");
    QTest::newRow("typed http") << "http://a.example/"
                                << "http://a.example/" << false;
    QTest::newRow("typed https") << "https://a.example/"
                                 << "https://a.example/" << false;
    // A paste brings the whole URL in one change, while typing brings it a character at a time, so
    // both ways are tried.
    QTest::newRow("pasted https") << "https://a.example/x"
                                  << "https://a.example/x" << true;
    QTest::newRow("a host alone") << "a.example/p"
                                  << "http://a.example/p" << false;
    // Only a scheme before "://" is one: a path that holds "://" stays as typed.
    QTest::newRow("a path with ://") << "a.example/?u=http://b"
                                     << "http://a.example/?u=http://b" << false;
}

// The start URL box begins with "http://": a whole URL typed or pasted after it takes its place.
void TestMainWindow::startUrlReplacesThePrefill()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, pasted);
    WindowFixture f;
    f.window->show();
    QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
    auto *url = f.find<QLineEdit>("startUrlEdit");
    QCOMPARE(url->text(), QStringLiteral("http://"));
    url->setFocus();
    url->end(false);
    if (pasted) {
        QGuiApplication::clipboard()->setText(typed);
        url->paste();
    } else {
        QTest::keyClicks(url, typed);
    }
    QCOMPARE(url->text(), kept);
    // Replacing the text can move the cursor; it must end up behind the last character, or further
    // typing would land inside the URL.
    QCOMPARE(url->cursorPosition(), int(kept.size()));
    // The session must get the mended URL and not the text as it stood before the prefill was
    // taken out.
    QCOMPARE(f.session->settings().startUrl(), kept);
}

// The hints' old typos are mended; a language or country the services know under two entries
// is listed once; the results table's title leaves the product's name to the desktop.
void TestMainWindow::hintsAndSelectorsReadAsMeant()
{
    const trawl::ui::UiTexts &t = trawl::ui::texts();
    QStringList hints{t.hintParallelMarks, t.hintParallelCaption, t.hintTimeoutMarks};
    hints << QStringList(t.hintFilter.begin(), t.hintFilter.end());
    // as_const keeps the loop from detaching the list, which a range loop over a non-const Qt
    // container may do.
    for (const QString &hint : std::as_const(hints)) {
        for (const char *typo : {"你得", "足够块", "页是", "dowm"})
            QVERIFY2(!hint.contains(QString::fromUtf8(typo)), qPrintable(hint));
    }
    QVERIFY(!t.resultsTitle.contains(QStringLiteral("Trawlmark")));

    WindowFixture f;
    // The icon buttons by the lists say in words what each does.
    QStringList tips;
    for (const char *name : {"importUrlsButton", "exportUrlsButton", "sortAddressesButton"}) {
        QWidget *button = f.find(name);
        QVERIFY2(button, name);
        QVERIFY(!button->toolTip().isEmpty());
        tips << button->toolTip();
    }
    // removeDuplicates returns how many entries it took out, so 0 means that the three tips all
    // differ.
    QCOMPARE(tips.removeDuplicates(), 0);
    for (const char *name : {"languageSelector", "countrySelector"}) {
        auto *selector = f.find<QComboBox>(name);
        QStringList shown;
        for (int i = 0; i < selector->count(); ++i)
            shown << selector->itemText(i);
        QCOMPARE(shown.removeDuplicates(), 0);
    }
    // Both Spanish entries show as the one kept; each still sends its own codes.
    const QStringList &languages = trawl::Session::languageEntries();
    // The same name stands twice in the entries, so searching from either end gives two different
    // indexes. If the name were gone, both would be -1 and the check below would fail.
    const int second = int(languages.lastIndexOf(QStringLiteral("西班牙文")));
    const int first = int(languages.indexOf(QStringLiteral("西班牙文")));
    QVERIFY(first < second);
    f.session->settings().setLanguageIndex(second);
    auto *languageSelector = f.find<QComboBox>("languageSelector");
    // Each item carries an entry index as its data. Choosing the second entry selects the item
    // that stands for the first, since one item serves both.
    QCOMPARE(languageSelector->currentData().toInt(), first);
    // Moving the selector must not write the first index back into the settings, or the second
    // entry's codes would be lost.
    QCOMPARE(f.session->settings().languageIndex(), second);
    const QStringList &countries = trawl::Session::countryEntries();
    f.session->settings().setCountryIndex(int(countries.indexOf(QStringLiteral("United Kingdom"))));
    auto *countrySelector = f.find<QComboBox>("countrySelector");
    QCOMPARE(countrySelector->currentText(), trawl::ui::UiTexts::tr("United Kingdom"));
    // findText gives -1 when no item has the text, so the doubled country is not in the list under
    // its other name.
    QCOMPARE(countrySelector->findText(QStringLiteral("Great Britain")), -1);
}

void TestMainWindow::captionHotspotsFocusAndToggle()
{
    WindowFixture f;
    f.window->show();
    // The application has a focus widget only while one of its windows is active, so the test
    // waits for that and not merely for the window to appear.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTest::mouseClick(f.find("extraKeywordCaption"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), f.find("extraKeywordEdit"));
    QTest::mouseClick(f.find("keywordCaption"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), f.find("keywordEdit"));
    // The stay-on-site box and its caption are on the crawl page, which has to be opened first.
    QTest::mouseClick(f.find("crawlTab"), Qt::LeftButton);
    QTest::mouseClick(f.find("staySiteCaption"), Qt::LeftButton);
    QVERIFY(f.find<QCheckBox>("staySiteCheck")->isChecked());
    // The setting is a number, 1 for on and 0 for off, and must follow the box when its caption is
    // what was clicked.
    QCOMPARE(f.session->settings().staySite(), 1);
    QTest::mouseClick(f.find("staySiteCaption"), Qt::LeftButton);
    QCOMPARE(f.session->settings().staySite(), 0);
}

void TestMainWindow::listRowsShowAndOpenOnlyWebUrls()
{
    WindowFixture f;
    f.window->show();
    trawl::SearchState &state = SessionProbe::state(*f.session);
    // The depth digit follows the extension directly: "a.html3" is the page a.html at depth 3, and
    // the click must show the URL without it.
    state.visited().append(crawlRow(QStringLiteral("http://example.org/a.html3")));
    state.addresses().append(QStringLiteral("a@example.org"));
    state.flushNotifications();
    auto *visited = f.find<QListView>("visitedList");
    const QRect row = visited->visualRect(visited->model()->index(0, 0));
    QTest::mouseClick(visited->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(f.hint(), QStringLiteral("http://example.org/a.html"));

    auto *addresses = f.find<QListView>("addressList");
    QTest::mouseMove(addresses->viewport(), QPoint(20, 5));
    // The address was put in directly and has no known source page, so hovering falls back to the
    // count of addresses.
    QCOMPARE(f.hint(), countHint(1));
    // A right click saves the addresses through the dialog.
    QTemporaryDir dir;
    // The fixture's chooser answers the save dialog with this path, so no real dialog opens.
    f.chooser.chosen = dir.filePath(QStringLiteral("mail.txt"));
    QTest::mouseClick(addresses->viewport(), Qt::RightButton, {}, QPoint(20, 5));
    QCOMPARE(f.chooser.shown.size(), 1);
    QFile saved(dir.filePath(QStringLiteral("mail.txt")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Each address is followed by CR LF, the last one too.
    QCOMPARE(saved.readAll(), QByteArray("a@example.org\r\n"));

    // A pending row naming another scheme is shown but never handed to the desktop.
    state.pending().append(QStringLiteral("file:///etc/passwd"));
    state.flushNotifications();
    auto *pending = f.find<QListView>("pendingList");
    const QPoint first = pending->visualRect(pending->model()->index(0, 0)).center();
    QTest::mouseClick(pending->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(pending->viewport(), Qt::LeftButton, {}, first);
    QVERIFY(f.hint().endsWith(QStringLiteral("file:///etc/passwd")));
}

void TestMainWindow::clearAsksAndEmptiesIntoEmptyCounters()
{
    WindowFixture f;
    f.window->show();
    trawl::SearchState &state = SessionProbe::state(*f.session);
    // Nothing to clear: no question.
    QTest::mouseClick(f.find("clearButton"), Qt::LeftButton);
    QCOMPARE(f.prompter.questions.size(), 0);

    // A count alone is enough for the window to hold something worth asking about, even with the
    // lists empty.
    state.setCount(trawl::Counter::AllUrls, 7);
    state.flushNotifications();
    // The counter's label may follow a little later than the state, so this check waits for it.
    QTRY_COMPARE(f.find<QLabel>("allUrlsCounter")->text(), QStringLiteral("7"));
    f.prompter.answer = false;
    QTest::mouseClick(f.find("clearButton"), Qt::LeftButton);
    QCOMPARE(f.prompter.questions.size(), 1);
    // After a no, the data must still be there, and the counter shows that it is.
    QCOMPARE(f.find<QLabel>("allUrlsCounter")->text(), QStringLiteral("7"));
    f.prompter.answer = true;
    QTest::mouseClick(f.find("clearButton"), Qt::LeftButton);
    // Two questions have been asked by now, so the last one belongs to the click just made.
    QCOMPARE(f.prompter.questions.last(), Messages::tr("程序将清空所有数据，您确定继续吗？"));
    // A cleared counter is blank; a "0" would read as the result of a search.
    QCOMPARE(f.find<QLabel>("allUrlsCounter")->text(), QString());
    // With the data gone there is no search to continue, so the button is locked and takes the
    // locked look.
    QVERIFY(!f.find("continueButton")->isEnabled());
    QCOMPARE(pictureOf(f.find("continueButton")), QStringLiteral("hover"));
}

void TestMainWindow::messagesFromHandlersDoNotBlock()
{
    WindowFixture f;
    // The real prompter is used here in place of the fixture's, since the point is how its message
    // box behaves.
    trawl::ui::WindowPrompter prompter;
    prompter.setWindow(f.window.get());
    f.window->show();
    // Returns at once; the box waits on its own.
    prompter.message(QStringLiteral("十分抱歉，没有找到任何相关邮件地址，请再试试其它关键字吧！"));
    // The box is a child of the window and must exist as soon as message() has returned; it may
    // take until a later event to appear.
    QMessageBox *box = f.window->findChild<QMessageBox *>();
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("Trawlmark"));
    box->accept();
}

void TestMainWindow::listsCopyTheirSelectedRows_data()
{
    QTest::addColumn<QString>("list");
    for (const char *list : {"addressList", "pendingList", "visitedList"})
        QTest::newRow(list) << QString::fromLatin1(list);
}

void TestMainWindow::listsCopyTheirSelectedRows()
{
    QFETCH(QString, list);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QStringList rows = fillList(f, list, 9);
    auto *view = f.find<QListView>(list);
    view->setFocus();
    const auto join = [](const QStringList &part) {
        return part.join(u'\n');
    };

    // Nothing selected: the clipboard keeps what it had.
    QCOMPARE(copied(view), QStringLiteral("before"));
    // Ctrl+A also sets up the comparison with the whole list: rows joined by a line feed, with
    // none after the last.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(copied(view), join(rows));

    // A click, then a Shift-click above it: the range between, in list order.
    clickRow(view, 5);
    // Row 5 stays the anchor and row 2 becomes the free end, so rows 2 to 5 are selected; mid(2,
    // 4) is those four.
    clickRow(view, 2, Qt::ShiftModifier);
    QCOMPARE(copied(view), join(rows.mid(2, 4)));
    // Shift+arrows move the range's free end.
    QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    // The free end goes from 2 to 1 while the anchor stays at 5, so five rows from 1 on are
    // copied.
    QCOMPARE(copied(view), join(rows.mid(1, 5)));
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    // Two steps down take the free end from 1 to 3 and leave rows 3, 4 and 5.
    QCOMPARE(copied(view), join(rows.mid(3, 3)));

    // Ctrl-clicks add a row out of the range and take one from it; the copy stays in list
    // order whatever order the rows were picked in.
    clickRow(view, 8, Qt::ControlModifier);
    // Rows 8 and 0 join 3 to 5, and the click on 4 takes it out again. What remains is 0, 3, 5 and
    // 8, and 0 comes first in the copy although it was added after 8.
    clickRow(view, 0, Qt::ControlModifier);
    clickRow(view, 4, Qt::ControlModifier);
    QCOMPARE(copied(view), join({rows[0], rows[3], rows[5], rows[8]}));

    // A plain click starts over with one row.
    clickRow(view, 7);
    QCOMPARE(copied(view), rows[7]);
}

void TestMainWindow::selectionKeepsTheListsClicks()
{
    WindowFixture f;
    f.window->show();
    const QStringList addresses = fillList(f, QStringLiteral("addressList"), 4);
    const QStringList pending = fillList(f, QStringLiteral("pendingList"), 4);

    // A click on a URL row after Ctrl+A shows that row's URL, and selects it alone.
    auto *pendingList = f.find<QListView>("pendingList");
    QTest::keyClick(pendingList, Qt::Key_A, Qt::ControlModifier);
    clickRow(pendingList, 2);
    QCOMPARE(f.hint(), pending[2]);
    // The size of a QItemSelection counts ranges and not rows, so one range alone could still be
    // several rows; the next check names the row expected in it.
    QCOMPARE(pendingList->selectionModel()->selection().size(), 1);
    QVERIFY(pendingList->selectionModel()->isSelected(pendingList->model()->index(2, 0)));
    // A Shift-click shows the row clicked.
    clickRow(pendingList, 0, Qt::ShiftModifier);
    QCOMPARE(f.hint(), pending[0]);

    // A right click on the address list still saves every address, whatever is selected, and
    // leaves the selection as it was.
    auto *addressList = f.find<QListView>("addressList");
    clickRow(addressList, 1);
    QTemporaryDir dir;
    f.chooser.chosen = dir.filePath(QStringLiteral("mail.txt"));
    // The right click falls on a row that is not selected, where a view would by default move the
    // selection.
    clickRow(addressList, 3, {}, Qt::RightButton);
    QCOMPARE(f.chooser.shown.size(), 1);
    QFile saved(dir.filePath(QStringLiteral("mail.txt")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // join puts CR LF between the addresses; the last one is added by hand because the file ends
    // with it.
    QCOMPARE(saved.readAll(), addresses.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    // Row 1 is still what Ctrl+C copies, so the right click on row 3 changed nothing.
    QCOMPARE(copied(addressList), addresses[1]);
}

void TestMainWindow::listsScrollAndShowWholeRows_data()
{
    QTest::addColumn<QString>("list");
    for (const char *list : {"addressList", "pendingList", "visitedList"})
        QTest::newRow(list) << QString::fromLatin1(list);
}

// Forty rows, far more than a list shows: the wheel and the keys scroll them, Shift with the
// keys selects ranges to either end, and a row's tooltip is the whole row, however narrow
// the list.
void TestMainWindow::listsScrollAndShowWholeRows()
{
    QFETCH(QString, list);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    trawl::SearchState &state = SessionProbe::state(*f.session);
    QStringList rows;
    for (int i = 0; i < 40; ++i) {
        // The long tail makes the rows wider than the list, which the tooltip check near the end
        // depends on.
        const QString tail = QStringLiteral("/a-rather-long-path/to/page-%1.html").arg(i);
        if (list == u"addressList") {
            rows << QStringLiteral("someone.with.a.rather.long.name.number%1@a-subdomain.of-a-"
                                   "long-domain.example.org")
                        .arg(i);
            state.addresses().append(rows.last());
        } else {
            rows << QStringLiteral("http://www.site-%1.example").arg(i) + tail;
            (list == u"pendingList" ? state.pending() : state.visited())
                .append({rows.last(), 2, {}});
        }
    }
    f.session->flushNotifications();
    auto *view = f.find<QListView>(list);
    // Reads the row at the top edge of the viewport, which tells how far the list has scrolled
    // without asking the scroll bar for its units.
    const auto topRow = [view] {
        return view->indexAt(QPoint(2, 1)).row();
    };
    QCOMPARE(topRow(), 0);

    // The wheel: a notch down scrolls, a notch up comes back; the selection stays as it was.
    const QPoint inside = view->viewport()->rect().center();
    // Qt counts wheel turns in eighths of a degree, so 120 is one usual notch of 15 degrees, and a
    // negative value turns towards the user and scrolls down.
    QWheelEvent down(inside, view->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &down);
    const int afterNotch = topRow();
    // At least two rows per notch: the exact number depends on the row height and the wheel
    // settings, so it is left open.
    QVERIFY2(afterNotch >= 2, qPrintable(QString::number(afterNotch)));
    QVERIFY(!view->selectionModel()->hasSelection());
    QWheelEvent up(inside, view->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &up);
    QCOMPARE(topRow(), 0);

    // The keys: Page Down moves a list's height and scrolls with it; Shift+End takes the rest
    // of the list, Shift+Home everything above the anchor.
    view->setFocus();
    clickRow(view, 0);
    QTest::keyClick(view, Qt::Key_PageDown);
    const int paged = view->currentIndex().row();
    // The height of a page depends on the font, so the test asks for a jump clearly bigger than a
    // single step and not for an exact row.
    QVERIFY2(paged >= 3, qPrintable(QString::number(paged)));
    QVERIFY(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));
    clickRow(view, 30);
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
    // The click made row 30 the anchor, so Shift+End selects rows 30 to 39, the last ten.
    QCOMPARE(copied(view), rows.mid(30).join(u'\n'));
    QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->model()->index(39, 0))));
    clickRow(view, 3);
    QTest::keyClick(view, Qt::Key_Home, Qt::ShiftModifier);
    // Rows 0 to 3, the anchor among them. The earlier range at the other end must be gone from the
    // copy.
    QCOMPARE(copied(view), rows.mid(0, 4).join(u'\n'));
    QCOMPARE(topRow(), 0);

    // The tooltip over a row is that row, whole, and a URL's depth under it; over the empty
    // part below, none.
    view->scrollToTop();
    const QRect second = view->visualRect(view->model()->index(1, 0));
    // Makes sure that the row really is too wide to be read in the list; otherwise the tooltip
    // would prove little.
    QVERIFY(view->fontMetrics().horizontalAdvance(rows[1]) > view->viewport()->width());
    // The tooltip event is built by hand, which spares the test the wait for the pointer to rest
    // over the row.
    QHelpEvent tip(QEvent::ToolTip, second.center(),
                   view->viewport()->mapToGlobal(second.center()));
    QApplication::sendEvent(view->viewport(), &tip);
    // Each URL was added with depth 2, so that is the number in the second line. An address has no
    // depth and so no second line.
    const QString depthLine =
        list == u"addressList" ? QString() : u'\n' + trawl::ui::texts().rowDepth.arg(2);
    // QToolTip may take a moment to show its text, so the check waits for it.
    QTRY_COMPARE(QToolTip::text(), rows[1] + depthLine);
    // Hidden so that the tooltip of this list cannot be mistaken for that of the next one in the
    // table.
    QToolTip::hideText();
}

void TestMainWindow::addressHintTellsWhereTheRowWasFound()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // 20 characters of start, 300 of filling and 16 of ending make a URL of 336 characters, far
    // too long for the hint line, with an end that is easy to recognize.
    const QString longPage = QStringLiteral("https://example.org/") + QString(300, u'x') +
                             QStringLiteral("/contact-end.htm");
    // The scan has to be started before pages are handed to it; the URL given with each page is
    // what the session later names as the source of its addresses.
    f.session->startScan();
    f.session->scanPage("<p>a@example.org</p>", "text/html",
                        QStringLiteral("https://example.org/contact.htm"));
    f.session->scanPage("<p>b@example.org</p>", "text/html", longPage);
    // Found nowhere the session knows of.
    SessionProbe::state(*f.session).addresses().append(QStringLiteral("c@example.org"));
    f.session->flushNotifications();
    auto *list = f.find<QListView>("addressList");
    // The rows are in the order found: a from the short page, b from the long one and c with no
    // page.
    QCOMPARE(list->model()->rowCount(), 3);
    const auto rowCentre = [list](int row) {
        return list->visualRect(list->model()->index(row, 0)).center();
    };
    const QString count = countHint(3);

    // Guards the comparison that follows, which two empty hints would also pass.
    QVERIFY(!f.session->addressSourceHint(0).isEmpty());
    hoverAddresses(f, rowCentre(0));
    QCOMPARE(f.hint(), f.session->addressSourceHint(0));
    // The same hint is compared with its full text, so the session and the window cannot be wrong
    // together.
    QCOMPARE(f.hint(), Messages::tr("来源网页：%1").arg("https://example.org/contact.htm"));
    hoverAddresses(f, rowCentre(2));
    QCOMPARE(f.hint(), count);
    // The empty part below the rows.
    hoverAddresses(f, rowCentre(2) +
                          QPoint(0, list->visualRect(list->model()->index(0, 0)).height() * 2));
    // Two row heights below the centre of the last row there is no row at all, and the count must
    // show there too.
    QCOMPARE(f.hint(), count);

    // A page too long for the line keeps its start and its end, clear of the busy corner.
    hoverAddresses(f, rowCentre(1));
    // The two x after the host show that the cut falls inside the filling and not in the address
    // of the site.
    QVERIFY(f.hint().startsWith(Messages::tr("来源网页：%1").arg("https://example.org/xx")));
    QVERIFY(f.hint().endsWith(QStringLiteral("/contact-end.htm")));
    // Shorter than the session's full hint, so the line was really cut for the window.
    QVERIFY(f.hint().size() < f.session->addressSourceHint(1).size());
    QVERIFY(trawl::ui::layout::statusBar.contains(f.find("hintLine")->geometry()));
    QVERIFY(!f.find("hintLine")->geometry().intersects(trawl::ui::layout::busyFigure));
}

// The per-site limits and the URL patterns of the advanced settings reach the crawl and the
// next window; a pattern that is none is told and keeps the dialog open.
void TestMainWindow::crawlLimitsAreStoredAndApplied()
{
    {
        // The inner block destroys the first window before the second is built, so what the second
        // one knows can only come from the stored settings.
        WindowFixture f;
        f.window->show();
        QDialog *dialog = openSettings(f);
        QVERIFY(dialog);
        auto *perSite = dialog->findChild<QSpinBox *>("perSiteBox");
        auto *pages = dialog->findChild<QSpinBox *>("pagesPerSiteBox");
        auto *include = dialog->findChild<QLineEdit *>("includeUrlsEdit");
        auto *exclude = dialog->findChild<QLineEdit *>("excludeUrlsEdit");
        QVERIFY(perSite && pages && include && exclude);
        QCOMPARE(perSite->value(), 6);
        // The box holds 0 at this point, which it shows as words and not as a number; setting it
        // to 0 at the end of the test brings that back.
        QCOMPARE(pages->text(), trawl::ui::texts().crawl.noLimit);
        perSite->setValue(2);
        pages->setValue(50);
        // Two patterns divided by a space. The second has a bracket that is never closed, which
        // makes it no valid pattern.
        QTest::keyClicks(include, QStringLiteral("*/contact* *[x"));
        QTest::keyClicks(exclude, QStringLiteral("*.pdf"));
        QTest::mouseClick(dialog->findChild<QWidget *>("saveSettings"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->findChild<QLabel *>("patternProblem")->text().isEmpty());
        // The good patterns are held back too: one bad pattern keeps all of them out of the
        // settings.
        QVERIFY(f.session->settings().urlPatterns().isEmpty());
        include->clear();
        // Two spaces lie between the patterns, yet two patterns must come out and no empty one
        // between them.
        QTest::keyClicks(include, QStringLiteral("*/contact*  */about*"));
        closeSettings(f, "saveSettings");
        const trawl::Settings &settings = f.session->settings();
        QCOMPARE(settings.perSiteLimit(), 2);
        QCOMPARE(settings.maxPagesPerSite(), 50);
        // The extra parentheses keep the macro from taking the comma inside the braces as the
        // start of another argument.
        QCOMPARE(settings.urlPatterns().includeTexts(), (QStringList{"*/contact*", "*/about*"}));
        QVERIFY(settings.urlPatterns().allows(u"http://a.example/contact.html"));
        QVERIFY(!settings.urlPatterns().allows(u"http://a.example/contact.pdf"));
        QVERIFY(!settings.urlPatterns().allows(u"http://a.example/index.html"));
    }
    WindowFixture again;
    QCOMPARE(again.session->settings().perSiteLimit(), 2);
    QCOMPARE(again.session->settings().maxPagesPerSite(), 50);
    QCOMPARE(again.session->settings().urlPatterns().excludeTexts(), QStringList{"*.pdf"});
    QDialog *dialog = openSettings(again);
    // The box is filled from the stored patterns joined by single spaces, so the doubled space
    // typed before is gone.
    QCOMPARE(dialog->findChild<QLineEdit *>("includeUrlsEdit")->text(),
             QStringLiteral("*/contact* */about*"));
    // Back to no rules, for the tests after this one.
    dialog->findChild<QLineEdit *>("includeUrlsEdit")->clear();
    dialog->findChild<QLineEdit *>("excludeUrlsEdit")->clear();
    dialog->findChild<QSpinBox *>("perSiteBox")->setValue(6);
    dialog->findChild<QSpinBox *>("pagesPerSiteBox")->setValue(0);
    // The cleared boxes have to be saved, since clearing them changes nothing outside the dialog.
    closeSettings(again, "saveSettings");
    QVERIFY(again.session->settings().urlPatterns().isEmpty());
}

void TestMainWindow::historySettingIsStoredAndApplied()
{
    {
        WindowFixture f;
        f.window->show();
        // Kept until the user says otherwise.
        QVERIFY(f.session->settings().keepHistory());
        QDialog *dialog = openSettings(f);
        QVERIFY(dialog);
        auto *box = dialog->findChild<QCheckBox *>("keepHistoryBox");
        QVERIFY(box);
        QCOMPARE(box->text(), trawl::ui::texts().keepHistory);
        QVERIFY(box->isChecked());
        box->setChecked(false);
        // Cancel must drop the change: the setting stays on, and the dialog opened next shows the
        // box ticked again.
        closeSettings(f, "cancelSettings");
        QVERIFY(f.session->settings().keepHistory());

        dialog = openSettings(f);
        // The first dialog is gone, so its box has to be looked up anew; the old pointer must not
        // be used.
        box = dialog->findChild<QCheckBox *>("keepHistoryBox");
        QVERIFY(box->isChecked());
        // Clicked on its tick box, as the user does.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        closeSettings(f, "saveSettings");
        QVERIFY(!f.session->settings().keepHistory());
    }
    // In the user's configuration, beside the robots.txt switch: the next window starts so.
    QSettings stored(QSettings::IniFormat, QSettings::UserScope,
                     QStringLiteral("io.github.trawlmark.Trawlmark"), QStringLiteral("mailtrawl"));
    // Read through a separate QSettings object, which shows that the choice reached the
    // configuration and not just the session.
    QCOMPARE(stored.value(QStringLiteral("history/keep")), QVariant(false));
    WindowFixture again;
    QVERIFY(!again.session->settings().keepHistory());
    QDialog *dialog = openSettings(again);
    auto *box = dialog->findChild<QCheckBox *>("keepHistoryBox");
    QVERIFY(!box->isChecked());
    box->setChecked(true);
    closeSettings(again, "saveSettings");
    QVERIFY(again.session->settings().keepHistory());
    // sync() takes in what was written through other QSettings objects since the last read, so the
    // comparison is with the present value.
    stored.sync();
    QCOMPARE(stored.value(QStringLiteral("history/keep")), QVariant(true));
}

// The mail check's box and DNS server: a server that is no IP address keeps the dialog open;
// a good one is stored and handed to the session, and the next window starts with it.
void TestMainWindow::mailCheckSettingIsStoredAndApplied()
{
    {
        WindowFixture f;
        f.window->show();
        QVERIFY(!f.session->mailCheck().verify);
        QDialog *dialog = openSettings(f);
        QVERIFY(dialog);
        auto *box = dialog->findChild<QCheckBox *>("verifyBox");
        auto *server = dialog->findChild<QLineEdit *>("dnsServer");
        QVERIFY(box && server);
        QVERIFY(!box->isChecked());
        QVERIFY(server->text().isEmpty());
        // The box is wider than its tick and text, so the click is aimed at the tick near the left
        // edge and not at the centre.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        // A host name is refused because the field takes an IP address, with a port if wanted, as
        // the good value below has.
        QTest::keyClicks(server, QStringLiteral("dns.example.org"));
        QTest::mouseClick(dialog->findChild<QPushButton *>("saveSettings"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>("testResult")->text(),
                 trawl::ui::texts().dnsServerBad);
        // The ticked box waits for a good server as well: nothing from a refused dialog reaches
        // the session.
        QVERIFY(!f.session->mailCheck().verify);
        server->clear();
        QTest::keyClicks(server, QStringLiteral("127.0.0.1:5353"));
        closeSettings(f, "saveSettings");
        QVERIFY(f.session->mailCheck().verify);
        QCOMPARE(f.session->mailCheck().dnsServer, QStringLiteral("127.0.0.1:5353"));
    }
    WindowFixture again;
    // The second window asks the session before opening the dialog, so the stored choice is in
    // effect without the user visiting the settings.
    QVERIFY(again.session->mailCheck().verify);
    QCOMPARE(again.session->mailCheck().dnsServer, QStringLiteral("127.0.0.1:5353"));
    QDialog *dialog = openSettings(again);
    auto *box = dialog->findChild<QCheckBox *>("verifyBox");
    QVERIFY(box->isChecked());
    box->setChecked(false);
    // Both fields go back to their start values, so the windows of later tests run without the
    // mail check.
    dialog->findChild<QLineEdit *>("dnsServer")->clear();
    closeSettings(again, "saveSettings");
    QVERIFY(!again.session->mailCheck().verify);
    QVERIFY(again.session->mailCheck().dnsServer.isEmpty());
}

void TestMainWindow::forgetHistoryAsksFirst()
{
    WindowFixture f;
    f.window->show();
    QDialog *dialog = openSettings(f);
    QVERIFY(dialog);
    auto *forget = dialog->findChild<QPushButton *>("forgetHistoryButton");
    QVERIFY(forget);
    QCOMPARE(forget->text(), trawl::ui::texts().forgetHistory);
    const QString question = trawl::ui::texts().forgetHistoryQuestion;

    // No: nothing happens, and the dialog stays.
    f.prompter.answer = false;
    QTest::mouseClick(forget, Qt::LeftButton);
    // Exactly one question has been asked so far, and its text is the one about the history.
    QCOMPARE(f.prompter.questions, QStringList{question});
    QVERIFY(forget->isEnabled());
    QVERIFY(dialog->isVisible());

    // Yes: the history is deleted; nothing is left for the button, and nothing to tell.
    f.prompter.answer = true;
    QTest::mouseClick(forget, Qt::LeftButton);
    QCOMPARE(f.prompter.questions, (QStringList{question, question}));
    // The greyed button is the sign to the user that it is done, which is why no message is
    // expected either.
    QVERIFY(!forget->isEnabled());
    QVERIFY(f.prompter.messages.isEmpty());
    QVERIFY(dialog->isVisible());
    // Closed with Cancel on purpose: forgetting takes effect at once and does not wait for the
    // settings to be saved.
    closeSettings(f, "cancelSettings");
}

void TestMainWindow::settingsControlsFitTheDialog()
{
    WindowFixture f;
    f.window->show();
    QDialog *dialog = openSettings(f);
    QVERIFY(dialog);
    // Every control inside the dialog, none over another, each wide enough for its text.
    const QList<QWidget *> controls =
        dialog->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Guards the loops below, which would pass without checking anything if the list were empty.
    // Only direct children are in it, since the inner line edit of a spin box would count as lying
    // over its parent.
    QVERIFY(controls.size() >= 10);
    for (QWidget *control : controls) {
        const QString name = control->objectName() + u' ' + control->metaObject()->className();
        QVERIFY2(dialog->rect().contains(control->geometry()), qPrintable(name));
        // sizeHint covers the caption of check boxes and push buttons, so a translation too long
        // for its place fails here, in whichever language the window runs.
        if (qobject_cast<QCheckBox *>(control) || qobject_cast<QPushButton *>(control))
            QVERIFY2(control->sizeHint().width() <= control->width(), qPrintable(name));
        for (QWidget *other : controls) {
            if (other != control)
                QVERIFY2(!control->geometry().intersects(other->geometry()),
                         qPrintable(name + u'/' + other->objectName()));
        }
    }
    // Closed without saving, so that this look at the dialog leaves the stored settings alone.
    closeSettings(f, "cancelSettings");
}

// Makes the main function with a full QApplication, which widgets need. The moc file is included
// after it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
