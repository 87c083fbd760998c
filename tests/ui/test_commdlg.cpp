// The file-dialog object: its properties, the request an Action hands to the dialog, the
// outcome it keeps, and the window's chooser over it, against a dialog the test answers; and
// once against Qt's own dialog, typed into by the test.

#include "mailtrawl/commands/urlimport.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/messages.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/listfile.h"
#include "mailtrawl/ui/filedialog.h"
#include "mailtrawl/ui/language.h"

#include "crawl/testjobs.h"
#include "support/manualclock.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using trawl::FileChoice;
using trawl::Messages;
using trawl::ui::FileDialog;
using trawl::ui::FileDialogAnswer;
using trawl::ui::FileDialogChooser;
using trawl::ui::FileDialogRequest;
using trawl::ui::FileDialogRunner;
using trawl::ui::QtFileDialogRunner;

// Lets outcome_data() use an optional path as a table column and QFETCH read it back. The macro
// has to stand outside any namespace and ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A dialog whose user picks `answer`, or cancels when it is empty; it keeps every request.
// The user leaves the filter preselected unless `filter` names another.
class FakeRunner final : public FileDialogRunner
{
public:
    // Stands in for the user: it returns at once, so open() runs without an event loop. The
    // request is kept before the answer is looked at, so a cancelled dialog counts in `requests`
    // just as a confirmed one does.
    std::optional<FileDialogAnswer> run(const FileDialogRequest &request) override
    {
        requests.append(request);
        if (!answer)
            return std::nullopt;
        // Echoing the request's own selected filter plays a user who leaves the type box alone.
        // With a `filter` set, the answer may even name an entry the request never offered, which
        // chooserTellsTheChosenFilter() uses.
        return FileDialogAnswer{*answer, filter.isEmpty() ? request.selectedFilter : filter};
    }

    // No value means Cancel. An optional holding an empty string would be a confirmation of an
    // empty path, so tests go back to cancelling with reset(), not by assigning an empty string.
    std::optional<QString> answer;
    // Takes effect only together with an answer, since a cancelled run returns before it is read.
    QString filter;
    // In the order the dialogs were opened. A reference taken from at() holds only until the next
    // run(), because append() may move the elements.
    QList<FileDialogRequest> requests;
};

// The visible file dialog, wherever it sits among the windows.
QFileDialog *visibleFileDialog()
{
    // A dialog with an owner is still a window of its own, so the top-level widgets include it
    // with or without one. The visibility check passes over a dialog object that exists but is not
    // on screen.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Picks an entry of Qt's file dialog in its type box as the user does, with the arrow keys.
bool pickNameFilter(QFileDialog *dialog, const QString &nameFilter)
{
    // The child is found by the object name Qt gives the type box in its widget dialog; a native
    // dialog has no such child. A missing box and a missing entry both become -1 and end in false.
    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    const int target = types ? types->findText(nameFilter) : -1;
    if (target < 0)
        return false;
    // One key press moves one entry, towards the target. With the entries Text, All, CSV at 0, 1,
    // 2 and All current, CSV takes one Down and Text one Up. If the entry is already current, no
    // key is sent.
    while (types->currentIndex() != target) {
        const int before = types->currentIndex();
        QTest::keyClick(types, before < target ? Qt::Key_Down : Qt::Key_Up);
        // A key press that moves nothing would repeat forever, so the pick is given up instead.
        if (types->currentIndex() == before)
            return false;
    }
    // The box standing on the entry is not enough: the dialog itself must have taken over the
    // filter.
    return dialog->selectedNameFilter() == nameFilter;
}

// Answers Yes to every message box that shows while the dialog decides, counting them.
void answerBoxes(QObject *context, int *boxes)
{
    // The timer is armed before the dialog is accepted and fires inside the event loop of the
    // question box that accept() opens. It arms itself again only after answering a box, so the
    // chain ends at the first pass that finds none. Deleting `context` drops a pass still pending,
    // and `boxes` must stay valid until then.
    QTimer::singleShot(0, context, [context, boxes] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->isVisible()) {
                ++*boxes;
                // The click hides the box, so the next pass does not count it a second time. Boxes
                // answered here are expected to offer a Yes button.
                box->button(QMessageBox::Yes)->click();
                answerBoxes(context, boxes);
                return;
            }
        }
    });
}

} // namespace

// QTest runs the private slots in the order declared, and a slot ending in _data fills the rows
// for the slot it is named after. Tests build their own dialog and runner, so results do not carry
// over from one to the next. What they do share is application-wide: the active window and the
// native-dialog attribute, which the tests that change them put back at the end.
class TestFileDialog final : public QObject
{
    Q_OBJECT

private slots:
    // In the locale's language, as the window starts.
    void initTestCase() { trawl::ui::installWindowLanguage(); }
    void everyPropertyStartsEmptyAndReadsWhatWasSet();
    void storedOnlyMembersReturnWhatWasSet();

    void filterBecomesNameFilters_data();
    void filterBecomesNameFilters();
    void settingsReachTheDialog_data();
    void settingsReachTheDialog();

    void outcome_data();
    void outcome();
    void otherActionsShowNothing_data();
    void otherActionsShowNothing();
    void laterDialogsKeepTheirOwnOutcome();

    void ownerIsTakenOnceFromTheActiveWindow();
    void presetOwnerIsKept();
    void ownerStaysUnsetWithoutAnActiveWindow();

    void chooserCarriesChoiceAndOutcome();
    void chooserWithoutDialogOrActionShowsNothing();
    void callersSettingsReachTheDialog();
    void confirmedCallerChoicesAreUsed();

    void chooserTellsTheChosenFilter_data();
    void chooserTellsTheChosenFilter();
    void singleExtensionOfAFilter_data();
    void singleExtensionOfAFilter();

    void qtDialogAddsDefaultExtension_data();
    void qtDialogAddsDefaultExtension();
};

// Goes through the meta-object by name, so it checks the declared properties and not just the C++
// setters. Each is read untouched first, then written and read back on the same object, which
// would also show two properties sharing one store if the later one did not start empty.
void TestFileDialog::everyPropertyStartsEmptyAndReadsWhatWasSet()
{
    QWidget owner;
    // The names must match the declared property names exactly. Each value differs from its type's
    // default, or reading it back would prove nothing.
    const QList<std::pair<const char *, QVariant>> values = {
        {"fileName", QStringLiteral("a.txt")},
        {"fileTitle", QStringLiteral("a.txt")},
        {"owner", QVariant::fromValue(&owner)},
        {"title", QStringLiteral("Trawlmark")},
        {"filter", QStringLiteral("txtfile (*.txt)|*.txt")},
        {"initialFolder", QStringLiteral("/tmp/")},
        {"defaultSuffix", QStringLiteral(".txt")},
        {"filterIndex", 2},
        {"flags", QVariant::fromValue(quint32(0x80006))},
        {"helpFile", QStringLiteral("help.hlp")},
        {"helpKey", QStringLiteral("key")},
        {"helpCommand", 3},
        {"colour", 0xff8000},
        {"italic", true},
        {"underline", true},
        {"strikeOut", true},
        {"bold", true},
        {"fontName", QStringLiteral("SimSun")},
        {"fontSize", 12},
    };
    FileDialog dlg;
    for (const auto &[name, value] : values) {
        const QVariant initial = dlg.property(name);
        // property() gives an invalid variant for a name the class does not declare.
        QVERIFY2(initial.isValid(), name);
        // Empty, 0 or false: the default of the property's type.
        QCOMPARE(initial, QVariant(initial.metaType()));
        // The return value matters: for an undeclared name setProperty() would add a dynamic
        // property and return false, and the value would still read back correctly.
        QVERIFY2(dlg.setProperty(name, value), name);
        QCOMPARE(dlg.property(name), value);
    }
    // Kept out of the table because it is an outcome and not a setting. No dialog has been opened
    // here, so setting the other properties must have left it at 0.
    QCOMPARE(dlg.property("result"), QVariant(0));
}

// Sets the help and font members, runs a confirmed Save in between, and reads them back, so a
// dialog that reset or reused one of them would fail here.
void TestFileDialog::storedOnlyMembersReturnWhatWasSet()
{
    FakeRunner runner;
    runner.answer = QStringLiteral("/data/list.txt");
    FileDialog dlg;
    // The runner stays the test's own: it lives on the stack, and being declared before `dlg` it
    // outlives it.
    dlg.setRunner(&runner);
    dlg.setHelpFile(QStringLiteral("mail.hlp"));
    dlg.setHelpKey(QStringLiteral("save"));
    dlg.setHelpCommand(257);
    dlg.setColour(0x123456);
    dlg.setItalic(true);
    // With underline alone left false among the four style flags, a later setter that wrote into
    // it by mistake would show.
    dlg.setUnderline(false);
    dlg.setStrikeOut(true);
    dlg.setBold(true);
    dlg.setFontName(QStringLiteral("宋体"));
    dlg.setFontSize(9);
    // A dialog neither reads nor changes them.
    dlg.open(FileDialog::Save);
    // Proves a dialog did run; without it the checks below would only test plain setters.
    QCOMPARE(runner.requests.size(), 1);
    QCOMPARE(dlg.helpFile(), QStringLiteral("mail.hlp"));
    QCOMPARE(dlg.helpKey(), QStringLiteral("save"));
    QCOMPARE(dlg.helpCommand(), 257);
    QCOMPARE(dlg.colour(), 0x123456);
    QCOMPARE(dlg.italic(), true);
    QCOMPARE(dlg.underline(), false);
    QCOMPARE(dlg.strikeOut(), true);
    QCOMPARE(dlg.bold(), true);
    QCOMPARE(dlg.fontName(), QStringLiteral("宋体"));
    QCOMPARE(dlg.fontSize(), 9);
}

// A filter is a list of text and pattern pairs split by |, and filterIndex counts those pairs from
// 1. The last two columns are the Qt name filters expected from it and the one to be preselected.
void TestFileDialog::filterBecomesNameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QStringList>("nameFilters");
    QTest::addColumn<QString>("selected");

    // The pattern *.* turns into * in Qt's form, both in the brackets and in what it matches: as a
    // wildcard, *.* would leave out names without a dot.
    const QString two = QStringLiteral("Text (*.txt)|*.txt|All (*.*)|*.*");
    const QStringList twoFilters = {QStringLiteral("Text (*.txt)"), QStringLiteral("All (*)")};
    QTest::newRow("callers' filter")
        << QStringLiteral("txtfile (*.txt)|*.txt") << 0
        << QStringList{QStringLiteral("txtfile (*.txt)")} << QStringLiteral("txtfile (*.txt)");
    // Counted from 1, so index 2 is twoFilters.at(1). The next rows show that 0, a number past the
    // end (3 of 2) and a negative one fall back to the first entry.
    QTest::newRow("two entries, second") << two << 2 << twoFilters << twoFilters.at(1);
    QTest::newRow("two entries, first") << two << 1 << twoFilters << twoFilters.at(0);
    QTest::newRow("index 0 is the first") << two << 0 << twoFilters << twoFilters.at(0);
    QTest::newRow("index past the end") << two << 3 << twoFilters << twoFilters.at(0);
    QTest::newRow("negative index") << two << -1 << twoFilters << twoFilters.at(0);
    // Qt reads the patterns from the brackets, so a text without them gets them appended, and the
    // ; between patterns becomes a space.
    QTest::newRow("patterns not in the text")
        << QStringLiteral("Text files|*.txt;*.text") << 0
        << QStringList{QStringLiteral("Text files (*.txt *.text)")}
        << QStringLiteral("Text files (*.txt *.text)");
    QTest::newRow("text lists the patterns with ;")
        << QStringLiteral("Text (*.txt;*.text)|*.txt;*.text") << 0
        << QStringList{QStringLiteral("Text (*.txt *.text)")}
        << QStringLiteral("Text (*.txt *.text)");
    // The text already ends in its own patterns, so nothing is added, not even the missing space.
    // The full-width brackets before them are plain text.
    QTest::newRow("text ends in its patterns without a space")
        << QStringLiteral("CSV 表格（含来源网页）(*.csv)|*.csv") << 0
        << QStringList{QStringLiteral("CSV 表格（含来源网页）(*.csv)")}
        << QStringLiteral("CSV 表格（含来源网页）(*.csv)");
    // Qt takes the last parentheses for the patterns.
    QTest::newRow("other parentheses in the text")
        << QStringLiteral("Text (UTF-8)|*.txt") << 0
        << QStringList{QStringLiteral("Text (UTF-8) (*.txt)")}
        << QStringLiteral("Text (UTF-8) (*.txt)");
    // The separator at the end opens no further, empty entry.
    QTest::newRow("trailing separator")
        << QStringLiteral("Text (*.txt)|*.txt|") << 0 << QStringList{QStringLiteral("Text (*.txt)")}
        << QStringLiteral("Text (*.txt)");
    // Split at |, the third piece is empty and ends the list there, so the B pair behind it is not
    // read. One entry is left, and index 2 falls back to it.
    QTest::newRow("an empty string ends the list")
        << QStringLiteral("A|*.a||*.b|B|*.b") << 2 << QStringList{QStringLiteral("A (*.a)")}
        << QStringLiteral("A (*.a)");
    // B has no pattern piece after it and is dropped, so index 2 is past the end here as well.
    QTest::newRow("text without patterns")
        << QStringLiteral("A|*.a|B") << 2 << QStringList{QStringLiteral("A (*.a)")}
        << QStringLiteral("A (*.a)");
    // Without entries there is nothing to preselect, whatever the index says.
    QTest::newRow("no filter") << QString() << 1 << QStringList() << QString();
}

void TestFileDialog::filterBecomesNameFilters()
{
    QFETCH(QString, filter);
    QFETCH(int, filterIndex);
    QFETCH(QStringList, nameFilters);
    QFETCH(QString, selected);

    // The conversion is checked alone first, then again in the request that open() builds from the
    // same filter. A failure in the second part only points at open() and not at the conversion.
    QCOMPARE(FileDialog::qtNameFilters(filter), nameFilters);
    // Without an answer the runner cancels, which the last check depends on: a confirmed dialog
    // may write a new filterIndex.
    FakeRunner runner;
    FileDialog dlg;
    dlg.setRunner(&runner);
    dlg.setFilter(filter);
    dlg.setFilterIndex(filterIndex);
    dlg.open(FileDialog::Open);
    QCOMPARE(runner.requests.size(), 1);
    QCOMPARE(runner.requests.at(0).nameFilters, nameFilters);
    QCOMPARE(runner.requests.at(0).selectedFilter, selected);
    QCOMPARE(dlg.filterIndex(), filterIndex); // a cancelled dialog leaves it as it was
}

// The suffix loses its leading dot on the way to the request, and bit 0x2 of the flags alone
// decides confirmOverwrite: 0x80006 and 0x2 have it, 0x80004 and 0 do not.
void TestFileDialog::settingsReachTheDialog_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("defaultExt");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("confirmOverwrite");

    // The modes travel as int, since that is the column's type, and the test casts the request's
    // mode the same way.
    const auto open = int(FileDialogRequest::Mode::Open);
    const auto save = int(FileDialogRequest::Mode::Save);
    QTest::newRow("save, callers' flags")
        << 2 << ".txt" << quint32(0x80006) << save << "txt" << true;
    // The overwrite bit is passed on for an Open too; the request repeats the flag without regard
    // to the mode.
    QTest::newRow("open, callers' flags")
        << 1 << ".txt" << quint32(0x80006) << open << "txt" << true;
    QTest::newRow("no overwrite prompt")
        << 2 << ".txt" << quint32(0x80004) << save << "txt" << false;
    QTest::newRow("prompt bit alone") << 2 << "txt" << quint32(0x2) << save << "txt" << true;
    QTest::newRow("no default extension") << 2 << "" << quint32(0) << save << "" << false;
}

void TestFileDialog::settingsReachTheDialog()
{
    QFETCH(int, action);
    QFETCH(QString, defaultExt);
    QFETCH(quint32, flags);
    QFETCH(int, mode);
    QFETCH(QString, suffix);
    QFETCH(bool, confirmOverwrite);

    FakeRunner runner;
    FileDialog dlg;
    dlg.setRunner(&runner);
    dlg.setTitle(QStringLiteral("Trawlmark"));
    dlg.setInitialFolder(QStringLiteral("/data/"));
    dlg.setFileName(QStringLiteral("邮件列表.txt"));
    dlg.setDefaultSuffix(defaultExt);
    dlg.setFlags(flags);
    dlg.open(action);
    QCOMPARE(runner.requests.size(), 1);
    const FileDialogRequest &request = runner.requests.at(0);
    QCOMPARE(int(request.mode), mode);
    QCOMPARE(request.title, QStringLiteral("Trawlmark"));
    QCOMPARE(request.folder, QStringLiteral("/data/"));
    QCOMPARE(request.proposedName, QStringLiteral("邮件列表.txt"));
    QCOMPARE(request.defaultSuffix, suffix);
    QCOMPARE(request.confirmOverwrite, confirmOverwrite);
    // The conversion happens in the request only: the property still reads ".txt" with its dot,
    // and the flags come back whole.
    QCOMPARE(dlg.defaultSuffix(), defaultExt);
    QCOMPARE(dlg.flags(), flags);
}

// `answer` is what the user does, no value being Cancel; the other columns are the result and the
// two names expected afterwards. Confirming stores the full path as fileName and its last part as
// fileTitle; cancelling leaves both as they were.
void TestFileDialog::outcome_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<int>("dialogResult");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("fileTitle");

    const QString proposed = QStringLiteral("邮件列表.txt");
    const QString earlierTitle = QStringLiteral("earlier.txt");
    QTest::newRow("save cancelled")
        << 2 << std::optional<QString>() << 0 << proposed << earlierTitle;
    QTest::newRow("open cancelled")
        << 1 << std::optional<QString>() << 0 << proposed << earlierTitle;
    QTest::newRow("save confirmed")
        << 2 << std::optional<QString>(QStringLiteral("/data/list.txt")) << 1
        << QStringLiteral("/data/list.txt") << QStringLiteral("list.txt");
    // Cutting the title from the path must cope with spaces and non-ASCII letters.
    QTest::newRow("open confirmed")
        << 1 << std::optional<QString>(QStringLiteral("/home/u/网址 列表.txt")) << 1
        << QStringLiteral("/home/u/网址 列表.txt") << QStringLiteral("网址 列表.txt");
}

void TestFileDialog::outcome()
{
    QFETCH(int, action);
    QFETCH(std::optional<QString>, answer);
    QFETCH(int, dialogResult);
    QFETCH(QString, fileName);
    QFETCH(QString, fileTitle);

    FakeRunner runner;
    runner.answer = answer;
    FileDialog dlg;
    dlg.setRunner(&runner);
    dlg.setFileName(QStringLiteral("邮件列表.txt"));
    // A title set beforehand lets the cancelled rows tell "left alone" from "cleared", which an
    // empty title could not.
    dlg.setFileTitle(QStringLiteral("earlier.txt"));
    dlg.open(action);
    QCOMPARE(runner.requests.size(), 1);
    QCOMPARE(dlg.result(), dialogResult);
    QCOMPARE(dlg.fileName(), fileName);
    QCOMPARE(dlg.fileTitle(), fileTitle);
}

void TestFileDialog::otherActionsShowNothing_data()
{
    QTest::addColumn<int>("action");
    // 1 and 2 are the actions that open a dialog. 0x10002 is 65536 + 2, so it would pass for Save
    // if the action were cut to 16 bits; it has to be compared whole.
    for (const int action : {0, 3, -1, 4, 0x10002})
        QTest::addRow("%d", action) << action;
}

void TestFileDialog::otherActionsShowNothing()
{
    QFETCH(int, action);

    FakeRunner runner;
    runner.answer = QStringLiteral("/data/list.txt");
    FileDialog dlg;
    dlg.setRunner(&runner);
    // A confirmed Save first, so that there is an outcome to lose: result 1 and title list.txt.
    // The new name and the new answer set next would both show if the second open() reached the
    // runner.
    dlg.open(FileDialog::Save);
    dlg.setFileName(QStringLiteral("next.txt"));
    runner.answer = QStringLiteral("/data/other.txt");
    dlg.open(action);
    // Still the one request of the Save above.
    QCOMPARE(runner.requests.size(), 1);
    // Nothing happens: the last dialog's outcome and the names stay.
    QCOMPARE(dlg.result(), 1);
    QCOMPARE(dlg.fileName(), QStringLiteral("next.txt"));
    QCOMPARE(dlg.fileTitle(), QStringLiteral("list.txt"));
    QVERIFY(!dlg.owner());
}

// Runs a confirmed and then a cancelled dialog on one object, and then a confirmed one on a second
// object that shares the runner.
void TestFileDialog::laterDialogsKeepTheirOwnOutcome()
{
    FakeRunner runner;
    FileDialog dlg;
    dlg.setRunner(&runner);
    runner.answer = QStringLiteral("/data/list.txt");
    dlg.open(FileDialog::Save);
    QCOMPARE(dlg.result(), 1);
    // The confirmed path is what the next dialog proposes; cancelled, it is left as it was.
    runner.answer.reset();
    dlg.open(FileDialog::Save);
    QCOMPARE(runner.requests.at(1).proposedName, QStringLiteral("/data/list.txt"));
    // The result describes the latest dialog and falls back from 1 to 0, while the names from the
    // confirmed one stay.
    QCOMPARE(dlg.result(), 0);
    QCOMPARE(dlg.fileName(), QStringLiteral("/data/list.txt"));
    QCOMPARE(dlg.fileTitle(), QStringLiteral("list.txt"));
    // Each object keeps its own outcome.
    FileDialog other;
    QCOMPARE(other.result(), 0);
    runner.answer = QStringLiteral("/x/y.txt");
    other.setRunner(&runner);
    other.open(FileDialog::Open);
    QCOMPARE(other.result(), 1);
    QCOMPARE(dlg.result(), 0);
}

// The owner is looked up when a dialog opens, not when the object is made, and is then kept: the
// second dialog still belongs to `first` although `second` is active by then.
void TestFileDialog::ownerIsTakenOnceFromTheActiveWindow()
{
    QWidget first;
    QWidget second;
    first.show();
    second.show();
    QApplication::setActiveWindow(&first);
    // A check of the setup: without an active window the owner would stay unset and the rest would
    // fail for the wrong reason.
    QCOMPARE(QApplication::activeWindow(), &first);

    FakeRunner runner;
    FileDialog dlg;
    dlg.setRunner(&runner);
    QVERIFY(!dlg.owner());
    dlg.open(FileDialog::Save);
    QCOMPARE(dlg.owner(), &first);
    QCOMPARE(runner.requests.at(0).owner, &first);

    QApplication::setActiveWindow(&second);
    dlg.open(FileDialog::Open);
    QCOMPARE(dlg.owner(), &first);
    QCOMPARE(runner.requests.at(1).owner, &first);
    // The active window is application-wide, so it is cleared before these widgets go out of scope
    // and the next test starts.
    QApplication::setActiveWindow(nullptr);
}

// An owner set by the caller wins over the active window, for the first dialog and for the
// following one.
void TestFileDialog::presetOwnerIsKept()
{
    QWidget active;
    QWidget preset;
    active.show();
    QApplication::setActiveWindow(&active);

    FakeRunner runner;
    FileDialog dlg;
    dlg.setRunner(&runner);
    dlg.setOwner(&preset);
    dlg.open(FileDialog::Save);
    dlg.open(FileDialog::Open);
    QCOMPARE(dlg.owner(), &preset);
    QCOMPARE(runner.requests.size(), 2);
    QCOMPARE(runner.requests.at(0).owner, &preset);
    QCOMPARE(runner.requests.at(1).owner, &preset);
    QApplication::setActiveWindow(nullptr);
}

void TestFileDialog::ownerStaysUnsetWithoutAnActiveWindow()
{
    // Cleared explicitly, so the test does not depend on what ran before it.
    QApplication::setActiveWindow(nullptr);
    QVERIFY(!QApplication::activeWindow());
    FakeRunner runner;
    FileDialog dlg;
    dlg.setRunner(&runner);
    dlg.open(FileDialog::Save);
    QVERIFY(!dlg.owner());
    QVERIFY(!runner.requests.at(0).owner);

    // Still unset, so the next dialog takes the window active then.
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    // Finding no window must not be remembered as a decision: the lookup is repeated for as long
    // as the owner is unset.
    dlg.open(FileDialog::Save);
    QCOMPARE(dlg.owner(), &window);
    QApplication::setActiveWindow(nullptr);
}

// One show() copies the choice's settings onto the dialog object, opens it, and writes the outcome
// back into the choice. Both directions are checked here, first for a confirmed dialog and then
// for a cancelled one on the same objects.
void TestFileDialog::chooserCarriesChoiceAndOutcome()
{
    FakeRunner runner;
    FileDialog fileDialog;
    fileDialog.setRunner(&runner);
    FileDialogChooser chooser(&fileDialog);

    FileChoice choice;
    choice.action = FileChoice::Save;
    choice.title = QStringLiteral("Title");
    choice.initialFolder = QStringLiteral("/data/");
    choice.filter = QStringLiteral("Text (*.txt)|*.txt|All (*.*)|*.*");
    choice.filterIndex = 2;
    choice.fileName = QStringLiteral("list.txt");
    choice.defaultSuffix = QStringLiteral(".txt");
    choice.flags = FileChoice::AskBeforeReplacing;
    runner.answer = QStringLiteral("/data/chosen.txt");
    QVERIFY(chooser.show(choice));
    QVERIFY(choice.confirmed);
    QCOMPARE(choice.fileName, QStringLiteral("/data/chosen.txt"));
    QCOMPARE(choice.fileTitle, QStringLiteral("chosen.txt"));
    // Valid only up to the next show(), which appends to the list; it is not used after that.
    const FileDialogRequest &request = runner.requests.at(0);
    QCOMPARE(request.mode, FileDialogRequest::Mode::Save);
    QCOMPARE(request.title, QStringLiteral("Title"));
    QCOMPARE(request.folder, QStringLiteral("/data/"));
    QCOMPARE(request.selectedFilter, QStringLiteral("All (*)"));
    QCOMPARE(request.proposedName, QStringLiteral("list.txt"));
    QCOMPARE(request.defaultSuffix, QStringLiteral("txt"));
    QVERIFY(request.confirmOverwrite);
    // The dialog object now holds a path and a title of its own, which the cancelled choice below
    // must not pick up.
    QCOMPARE(fileDialog.fileName(), QStringLiteral("/data/chosen.txt"));

    // Cancelled: the choice keeps its names, not the title fileDialog holds from before.
    FileChoice cancelled;
    cancelled.action = FileChoice::Open;
    cancelled.fileTitle = QStringLiteral("mine.txt");
    runner.answer.reset();
    QVERIFY(!chooser.show(cancelled));
    QVERIFY(!cancelled.confirmed);
    // This choice named no file, so its own empty name comes back and not /data/chosen.txt.
    QCOMPARE(cancelled.fileName, QString());
    QCOMPARE(cancelled.fileTitle, QStringLiteral("mine.txt"));
    QCOMPARE(runner.requests.at(1).mode, FileDialogRequest::Mode::Open);
    QCOMPARE(fileDialog.result(), 0);
}

void TestFileDialog::chooserWithoutDialogOrActionShowsNothing()
{
    FakeRunner runner;
    runner.answer = QStringLiteral("/data/chosen.txt");
    FileDialog fileDialog;
    fileDialog.setRunner(&runner);
    FileDialogChooser chooser(&fileDialog);
    FileChoice confirmed;
    confirmed.action = FileChoice::Save;
    // Leaves the dialog object with result 1, which a chooser that merely read the result
    // afterwards would take for a fresh confirmation.
    QVERIFY(chooser.show(confirmed));

    // fileDialog still holds a confirmed outcome; a choice that shows nothing is no confirmation.
    for (const int action : {0, 3}) {
        FileChoice choice;
        choice.action = action;
        // Set to true on purpose: show() has to clear it, not just leave it unset.
        choice.confirmed = true;
        QVERIFY(!chooser.show(choice));
        QVERIFY(!choice.confirmed);
        QCOMPARE(choice.fileName, QString());
    }
    // The one request is from the confirmed Save; actions 0 and 3 never reached the runner.
    QCOMPARE(runner.requests.size(), 1);

    FileDialogChooser unbound;
    FileChoice choice;
    choice.action = FileChoice::Save;
    QVERIFY(!unbound.show(choice));
    // The chooser does not own the dialog and may outlive it. After the delete, show() has to find
    // the dialog gone and return false, so the chooser needs a pointer that notices the deletion.
    auto *gone = new FileDialog;
    unbound.setDialog(gone);
    delete gone;
    QVERIFY(!unbound.show(choice));
}

// Checks the settings the three real commands (save addresses, export URLs, import URLs) bring
// along, by running them against a dialog that cancels each time and then reading the kept
// requests.
void TestFileDialog::callersSettingsReachTheDialog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lastFolder = dir.path() + u'/';
    trawl::ManualClock clock;
    trawl::SearchState state;
    state.settings().setLastFolder(lastFolder);
    // One row in each list, so that both the save and the export have something to write.
    state.addresses().append(QStringLiteral("a@b.com"));
    state.visited().append(QStringLiteral("http://a.example/"));
    trawl::test::RecordingPrompter prompter;
    // The import needs an engine to hand its URLs to. Its job factory gives null, as no page is to
    // be fetched in this test.
    trawl::CrawlEngine crawl{state, clock, prompter, [] {
                                 return std::unique_ptr<trawl::PageJob>();
                             }};
    FakeRunner runner; // cancels every dialog
    FileDialog fileDialog;
    fileDialog.setRunner(&runner);
    FileDialogChooser chooser(&fileDialog);
    trawl::ListFileCommands commands(state, chooser, prompter);

    using Outcome = trawl::ListFileCommands::Outcome;
    QCOMPARE(commands.saveAddressList(), Outcome::Cancelled);
    QCOMPARE(commands.exportUrlList(), Outcome::Cancelled);
    QVERIFY(!trawl::importUrlListCommand(crawl, chooser, prompter));

    struct Expected
    {
        FileDialogRequest::Mode mode;
        QString proposedName;
        QStringList nameFilters;
    };
    const QStringList text{QStringLiteral("txtfile (*.txt)")};
    // Save also offers the table with each address's source page.
    const QList<Expected> expected = {
        {FileDialogRequest::Mode::Save, Messages::tr("邮件列表.txt"),
         text + QStringList{Messages::tr("CSV 表格（含来源网页）(*.csv)")}},
        {FileDialogRequest::Mode::Save, Messages::tr("网址列表.txt"), text},
        {FileDialogRequest::Mode::Open, QString(), text},
    };
    QCOMPARE(runner.requests.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const FileDialogRequest &request = runner.requests.at(i);
        QCOMPARE(request.mode, expected.at(i).mode);
        QCOMPARE(request.title, QStringLiteral("Trawlmark"));
        QCOMPARE(request.folder, lastFolder);
        QCOMPARE(request.nameFilters, expected.at(i).nameFilters);
        // The text entry is preselected in all three, also where the address list offers CSV as a
        // second one.
        QCOMPARE(request.selectedFilter, QStringLiteral("txtfile (*.txt)"));
        QCOMPARE(request.proposedName, expected.at(i).proposedName);
        QCOMPARE(request.defaultSuffix, QStringLiteral("txt"));
        // Holds for the import as well: the overwrite flag is passed on for an Open too.
        QVERIFY(request.confirmOverwrite);
    }
    QVERIFY(prompter.messages.isEmpty()); // a cancelled dialog says nothing
}

// Follows a confirmed choice to its effect: the file written or read, and the last folder
// remembered. The two temporary folders make a change of that folder visible in both directions.
void TestFileDialog::confirmedCallerChoicesAreUsed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QTemporaryDir chosenDir;
    QVERIFY(chosenDir.isValid());
    trawl::ManualClock clock;
    trawl::SearchState state;
    state.settings().setLastFolder(dir.path() + u'/');
    state.addresses().append(QStringLiteral("a@b.com"));
    trawl::test::RecordingPrompter prompter;
    trawl::CrawlEngine crawl{state, clock, prompter, [] {
                                 return std::unique_ptr<trawl::PageJob>();
                             }};
    FakeRunner runner;
    FileDialog fileDialog;
    fileDialog.setRunner(&runner);
    FileDialogChooser chooser(&fileDialog);
    trawl::ListFileCommands commands(state, chooser, prompter);

    const QString saved = chosenDir.filePath(QStringLiteral("list.txt"));
    runner.answer = saved;
    QCOMPARE(commands.saveAddressList(), trawl::ListFileCommands::Outcome::Written);
    QVERIFY(QFile::exists(saved));
    QCOMPARE(fileDialog.fileTitle(), QStringLiteral("list.txt"));
    // Moved from `dir` to the folder of the chosen file, stored with a slash at the end.
    QCOMPARE(state.settings().lastFolder(), chosenDir.path() + u'/');

    const QString urls = dir.filePath(QStringLiteral("urls.txt"));
    QFile file(urls);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("http://b.example/\r\n");
    // Closed so that the line is on disk before the import opens the file by its path.
    file.close();
    runner.answer = urls;
    QVERIFY(trawl::importUrlListCommand(crawl, chooser, prompter));
    // The import moves the folder back to `dir`, so reading a list updates it just as writing one
    // does.
    QCOMPARE(state.settings().lastFolder(), dir.path() + u'/');
    QCOMPARE(prompter.messages.size(), 1); // the import's summary
}

// Entries count from 1: text is 1, CSV is 2. A confirmed dialog reports the entry in use, so 0 and
// 7, which both preselect the first entry, come back as 1. A filter that matches neither entry
// leaves the preselected number, here 2.
void TestFileDialog::chooserTellsTheChosenFilter_data()
{
    QTest::addColumn<int>("preselected");
    QTest::addColumn<QString>("picked"); // empty: the user leaves the preselected entry
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("told");

    const QString csv = Messages::tr("CSV 表格（含来源网页）(*.csv)");
    QTest::newRow("first, left") << 0 << "" << true << 1;
    QTest::newRow("text, left") << 1 << "" << true << 1;
    QTest::newRow("csv, left") << 2 << "" << true << 2;
    QTest::newRow("csv picked") << 1 << csv << true << 2;
    QTest::newRow("text picked") << 2 << "txtfile (*.txt)" << true << 1;
    QTest::newRow("out of range, left") << 7 << "" << true << 1;
    QTest::newRow("an entry of the dialog's own") << 2 << "All (*)" << true << 2;
    // CSV is picked before cancelling, yet the number stays 1.
    QTest::newRow("cancelled") << 1 << csv << false << 1;
}

void TestFileDialog::chooserTellsTheChosenFilter()
{
    QFETCH(int, preselected);
    QFETCH(QString, picked);
    QFETCH(bool, confirmed);
    QFETCH(int, told);

    FakeRunner runner;
    FileDialog fileDialog;
    fileDialog.setRunner(&runner);
    FileDialogChooser chooser(&fileDialog);
    // The same choice that saving the address list offers; only the preselected entry is replaced
    // below.
    FileChoice choice = trawl::addressFileChoice(QStringLiteral("邮件列表.txt"), QString());
    choice.filterIndex = preselected;
    if (confirmed)
        runner.answer = QStringLiteral("/data/list");
    runner.filter = picked;
    QCOMPARE(chooser.show(choice), confirmed);
    QCOMPARE(runner.requests.at(0).nameFilters,
             (QStringList{QStringLiteral("txtfile (*.txt)"),
                          Messages::tr("CSV 表格（含来源网页）(*.csv)")}));
    // Cancelled, the caller's own number is left as it was; confirmed, the dialog object and the
    // choice must agree on the entry.
    QCOMPARE(choice.filterIndex, confirmed ? told : preselected);
    if (confirmed)
        QCOMPARE(fileDialog.filterIndex(), told);
}

// An extension comes out only when the filter has exactly one pattern and that pattern is *.
// followed by a plain extension. In the other rows the result is empty, which means there is no
// single extension to add.
void TestFileDialog::singleExtensionOfAFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("extension");
    QTest::newRow("text") << "txtfile (*.txt)"
                          << "txt";
    QTest::newRow("text in parentheses") << "CSV 表格（含来源网页）(*.csv)"
                                         << "csv";
    // Brackets are not required: a bare pattern is read as it stands.
    QTest::newRow("patterns only") << "*.csv"
                                   << "csv";
    QTest::newRow("two patterns") << "Text (*.txt *.text)"
                                  << "";
    QTest::newRow("everything") << "All (*)"
                                << "";
    // The extension itself holds a wildcard, so there is no fixed text to append to a name.
    QTest::newRow("wildcard extension") << "Logs (*.log*)"
                                        << "";
    QTest::newRow("two dots") << "Archives (*.tar.gz)"
                              << "";
    QTest::newRow("no dot") << "Makefiles (Makefile)"
                            << "";
}

void TestFileDialog::singleExtensionOfAFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, extension);
    QCOMPARE(QtFileDialogRunner::singleExtension(filter), extension);
}

// The dialog offers Text, All and CSV as entries 1 to 3, with All preselected. All has no single
// extension, so the default .txt applies; an entry picked with one extension replaces that
// default; an extension the user typed stays untouched in either case.
void TestFileDialog::qtDialogAddsDefaultExtension_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen"); // empty: cancelled
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("picked"); // the entry the user picks; empty: none
    QTest::addColumn<int>("told");       // the entry filterIndex tells afterwards

    const quint32 callers = trawl::ListFileFlags;
    QTest::newRow("new name") << 2 << "" << callers << "notes"
                              << "notes.txt" << 0 << "" << 2;
    QTest::newRow("name with an extension") << 2 << "" << callers << "notes.csv"
                                            << "notes.csv" << 0 << "" << 2;
    // The question must be about the completed name notes.txt, not the typed notes, which does not
    // exist. One box is expected, so the name must not be checked twice.
    QTest::newRow("replace, asked once") << 2 << "notes.txt" << callers << "notes"
                                         << "notes.txt" << 1 << "" << 2;
    // The same file is there, but the flags lack the overwrite bit, so it is chosen without a
    // question.
    QTest::newRow("replace, not asked")
        << 2 << "notes.txt" << quint32(FileChoice::ExplorerStyle) << "notes"
        << "notes.txt" << 0 << "" << 2;
    QTest::newRow("open") << 1 << "urls.txt" << callers << "urls"
                          << "urls.txt" << 0 << "" << 2;
    // CSV is picked first and the dialog then rejected: entry 2 stays, not 3.
    QTest::newRow("cancelled") << 2 << "" << callers << ""
                               << "" << 0 << "CSV (*.csv)" << 2;
    // A name typed under an entry of one extension gets that extension.
    QTest::newRow("csv picked") << 2 << "" << callers << "notes"
                                << "notes.csv" << 0 << "CSV (*.csv)" << 3;
    // The typed .txt wins over the picked CSV entry, but filterIndex still tells 3, so name and
    // entry may disagree.
    QTest::newRow("csv picked, name with an extension") << 2 << "" << callers << "notes.txt"
                                                        << "notes.txt" << 0 << "CSV (*.csv)" << 3;
    QTest::newRow("text picked") << 2 << "" << callers << "notes"
                                 << "notes.txt" << 0 << "Text (*.txt)" << 1;
}

void TestFileDialog::qtDialogAddsDefaultExtension()
{
    QFETCH(int, action);
    QFETCH(QString, existing);
    QFETCH(quint32, flags);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(int, questions);
    QFETCH(QString, picked);
    QFETCH(int, told);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!existing.isEmpty()) {
        // Opening for writing creates an empty file, and leaving the block closes it before the
        // dialog looks at the folder.
        QFile file(dir.filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Qt's widget dialog even where the desktop has its own: the test types into it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    // The attribute belongs to the whole application. The guard puts it back on early returns too,
    // since a failed QCOMPARE or QVERIFY leaves the function at once.
    const auto nativeAgain =
        qScopeGuard([] { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); });
    QtFileDialogRunner runner;
    FileDialog dlg;
    dlg.setRunner(&runner);
    dlg.setTitle(QStringLiteral("Trawlmark"));
    dlg.setInitialFolder(dir.path());
    dlg.setFilter(QStringLiteral("Text (*.txt)|*.txt|All (*.*)|*.*|CSV (*.csv)|*.csv"));
    dlg.setFilterIndex(2);
    dlg.setFileName(QStringLiteral("邮件列表.txt"));
    dlg.setDefaultSuffix(QStringLiteral(".txt"));
    dlg.setFlags(flags);

    // What the callback below sees is noted here and checked only after open() has returned. A
    // failed QVERIFY inside the callback would merely leave the callback, with the dialog still
    // open and the test waiting on it.
    struct Seen
    {
        bool found = false;
        QString title;
        QString folder;
        QString proposed;
        QString selectedFilter;
        int boxes = 0;
    } seen;
    // Declared after `seen`, so it is destroyed first, and no pending timer can write into `seen`
    // once that is gone.
    QObject context; // ends the test's timers with the test
    // open() does not return until the dialog closes, so the user's part is queued beforehand and
    // runs in the dialog's own event loop.
    QTimer::singleShot(0, &context, [&] {
        QFileDialog *dialog = visibleFileDialog();
        if (!dialog) {
            // Some other dialog came up. Closing it lets open() return, and `found` is still
            // false, so the test fails instead of hanging.
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                modal->reject();
            return;
        }
        seen.found = true;
        seen.title = dialog->windowTitle();
        seen.folder = dialog->directory().absolutePath();
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        seen.proposed = edit ? edit->text() : QString();
        seen.selectedFilter = dialog->selectedNameFilter();
        // The entry is picked before the name is typed, so the name box holds exactly `typed` when
        // the dialog is accepted, whatever the change of type did to it.
        if (!picked.isEmpty() && !pickNameFilter(dialog, picked)) {
            dialog->reject();
            return;
        }
        // An empty `typed` plays the user's Cancel. A missing name box ends the same way, so that
        // open() returns.
        if (typed.isEmpty() || !edit) {
            dialog->reject();
            return;
        }
        edit->setText(typed);
        // Armed before accept(), which does not return while an overwrite question is on screen.
        answerBoxes(&context, &seen.boxes);
        static_cast<QDialog *>(dialog)->accept(); // public there, QFileDialog's own checks run
    });
    dlg.open(action);

    QVERIFY(seen.found);
    QCOMPARE(seen.title, QStringLiteral("Trawlmark"));
    QCOMPARE(seen.folder, QDir(dir.path()).absolutePath());
    // The proposed name is compared for a Save only; an Open makes no claim about what the name
    // box shows.
    if (action == FileDialog::Save)
        QCOMPARE(seen.proposed, QStringLiteral("邮件列表.txt"));
    QCOMPARE(seen.selectedFilter, QStringLiteral("All (*)"));
    QCOMPARE(seen.boxes, questions);
    if (chosen.isEmpty()) {
        QCOMPARE(dlg.result(), 0);
        QCOMPARE(dlg.fileName(), QStringLiteral("邮件列表.txt"));
        // No title was set and no dialog confirmed, so it is still empty.
        QCOMPARE(dlg.fileTitle(), QString());
    } else {
        QCOMPARE(dlg.result(), 1);
        // Stored as a full path although only a bare name was typed.
        QCOMPARE(dlg.fileName(), QDir(dir.path()).absoluteFilePath(chosen));
        QCOMPARE(dlg.fileTitle(), chosen);
    }
    QCOMPARE(dlg.filterIndex(), told);
}

// Supplies main() with the application object the widgets need. Because the Q_OBJECT class is
// defined in this source file and not in a header, its moc output has to be included below it.
QTEST_MAIN(TestFileDialog)
#include "test_commdlg.moc"
