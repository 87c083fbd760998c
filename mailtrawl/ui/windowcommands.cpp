// What the window's buttons do, and the lists' rows and scroll arrows.

#include "mailtrawl/ui/mainwindow.h"

#include "common/buildinfo.h"
#include "common/clock.h"
#include "mailtrawl/commands/session.h"
#include "mailtrawl/ui/bravesettings.h"
#include "mailtrawl/ui/installpaths.h"
#include "mailtrawl/ui/language.h"
#include "mailtrawl/ui/resultstable.h"
#include "mailtrawl/ui/settingsdialog.h"
#include "mailtrawl/ui/uitexts.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QListView>
#include <QUrl>

namespace trawl::ui {

namespace {

// Milliseconds between two steps while an arrow is held down. The first step does not wait for it:
// arrowPressed() makes that one itself.
constexpr int ArrowRepeatMs = 120;

} // namespace

void MainWindow::runCommand(Command command)
{
    switch (command) {
    case Command::Minimize:
        showMinimized();
        break;
    case Command::Close:
    case Command::Exit:
        exitProgram(true);
        break;
    case Command::MailSearch:
        setHint(texts().defaultHint);
        break;
    case Command::ExportUrls:
        m_session.exportUrls();
        break;
    case Command::SortAddresses:
        m_session.sortAddresses();
        break;
    case Command::Website:
        openUrl(QString::fromUtf8(build::homepage));
        break;
    case Command::MailUs:
        if (!QDesktopServices::openUrl(
                QUrl(QStringLiteral("mailto:") + QString::fromUtf8(build::supportEmail))))
            setHint(texts().mailProgramFailed);
        break;
    case Command::Help: {
        // The manual is a local HTML file: the desktop's browser shows it.
        const QString manual = helpManualPath(windowSpeaksEnglish());
        if (manual.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
            setHint(texts().helpFailed);
        break;
    }
    case Command::Settings:
        showSettings();
        break;
    case Command::Start:
        m_session.start();
        break;
    case Command::Stop:
        m_session.stop();
        break;
    case Command::Save:
        m_session.saveAddresses();
        break;
    case Command::Continue:
        m_session.continueSearch();
        break;
    case Command::ImportUrls:
        m_session.importUrls();
        break;
    case Command::Clear:
        m_session.clear(); // Continue goes off through continueAvailableChanged
        break;
    }
    // A command shows its whole effect at once.
    showNow();
}

void MainWindow::commandHovered(Command command)
{
    // The marker goes under the menu item the pointer is over, and home under the page shown
    // once the pointer leaves the menu (a move onto another item sets that one after this).
    const int target = layout::markerLeftUnder(command);
    if (target >= 0) {
        const bool over = button(command)->pictureName() != u"normal";
        setMarkerTarget(over ? target : layout::markerLeftUnder(Command::MailSearch));
    }
    const QString &hint = texts().buttonHint[indexOf(command)];
    if (!hint.isEmpty())
        setHint(hint);
}

// A button that is off wears the Hover picture, as Stop does when no search runs, so the enabled
// flag and the picture have to change together.
void MainWindow::setContinueAvailable(bool enabled)
{
    SkinButton *continueButton = button(Command::Continue);
    continueButton->setEnabled(enabled);
    continueButton->setPicture(enabled ? skin::Look::Normal : skin::Look::Hover);
}

void MainWindow::openUrl(const QString &url)
{
    const QUrl target(url, QUrl::TolerantMode);
    const QString scheme = target.scheme().toLower();
    // Only web pages go to the desktop's opener: a row could name any scheme.
    if (!target.isValid() || (scheme != u"http" && scheme != u"https")) {
        setHint(texts().openUrlFailed + url);
        return;
    }
    if (!QDesktopServices::openUrl(target))
        setHint(texts().openUrlFailed + url);
}

void MainWindow::showSettings()
{
    auto *dialog = new SettingsDialog(
        m_session.metaSearch(), m_session.settings().ignoreRobots(),
        m_session.settings().keepHistory(), [this] { return m_session.newPageJob(); }, this);
    dialog->setReading(m_session.settings().readDocuments(), m_session.settings().readSitemaps());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->move(mapToGlobal(QPoint((width() - dialog->width()) / 2, 120)));
    showBraveSettings(*dialog);
    dialog->setMailCheck(m_session.mailCheck());
    dialog->setCrawlLimits(storedCrawlLimits());
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const MailCheckConfig mailCheck = dialog->mailCheck();
        mailCheck.save();
        m_session.setMailCheck(mailCheck);
        const MetaSearchConfig config = dialog->config();
        config.save();
        m_session.setMetaSearch(config);
        acceptBraveSettings(*dialog);
        storeIgnoreRobots(dialog->ignoreRobots());
        m_session.settings().setIgnoreRobots(dialog->ignoreRobots());
        storeKeepHistory(dialog->keepHistory());
        m_session.settings().setKeepHistory(dialog->keepHistory());
        storeReadDocuments(dialog->readDocuments());
        m_session.settings().setReadDocuments(dialog->readDocuments());
        storeReadSitemaps(dialog->readSitemaps());
        m_session.settings().setReadSitemaps(dialog->readSitemaps());
        storeCrawlLimits(dialog->crawlLimits());
        applyCrawlLimits(dialog->crawlLimits(), m_session.settings());
    });
    connect(dialog, &SettingsDialog::forgetHistoryClicked, this,
            [this, dialog] { forgetHistory(dialog); });
    dialog->open();
}

void MainWindow::showBraveSettings(SettingsDialog &dialog)
{
    BraveSettingsGroup *group = dialog.braveSettings();
    // The stored key only: one from the environment is not written into the file.
    group->setKey(BraveConfig::storedKey());
    group->setSources(m_session.sources().value_or(
        Session::defaultSources(m_session.metaSearch(), m_session.brave())));
    connect(group, &BraveSettingsGroup::checkKeyClicked, &m_session, &Session::checkBraveKey);
    // The engine's words begin a sentence in the dialog.
    connect(&m_session, &Session::braveKeyChecked, group, [group](const QString &said, bool good) {
        group->showCheckResult(asSentence(said), good);
    });
}

void MainWindow::acceptBraveSettings(SettingsDialog &dialog)
{
    const BraveSettingsGroup &group = *dialog.braveSettings();
    BraveConfig stored;
    stored.key = group.key();
    if (!stored.save())
        m_session.prompter().message(texts().brave.notKept);
    // The environment's key, when there is one, stays in effect.
    m_session.setBrave(BraveConfig::load());
    // A choice that is the default is not kept, so that it follows the settings; no service
    // at all is no choice.
    const QList<Service> chosen = group.sources();
    const std::optional<QList<Service>> sources =
        chosen.isEmpty() || chosen == Session::defaultSources(dialog.config(), m_session.brave())
            ? std::nullopt
            : std::optional<QList<Service>>(chosen);
    storeSources(sources);
    m_session.setSources(sources);
}

void MainWindow::forgetHistory(SettingsDialog *dialog)
{
    Prompter &prompter = m_session.prompter();
    if (!prompter.confirm(texts().forgetHistoryQuestion))
        return;
    QString error;
    // The dialog is told only after the session has succeeded; a refusal or an error leaves it as
    // it was.
    if (!m_session.forgetHistory(&error)) {
        prompter.message(texts().forgetHistoryFailed.arg(error));
        return;
    }
    dialog->historyForgotten();
}

// --- Lists and their arrows --------------------------------------------------------------------

void MainWindow::showArrow(const ScrollArrow &arrow, bool pressed)
{
    // The arrow's pictures: 0 up, 1 up pressed, 2 down, 3 down pressed.
    const int picture = (arrow.up ? 0 : 2) + (pressed ? 1 : 0);
    arrow.box->setPainter([picture](QSize, qreal dpr) { return skin::arrow(picture, dpr); },
                          picture);
}

void MainWindow::arrowPressed(size_t slot)
{
    ScrollArrow &arrow = m_arrows[slot];
    showArrow(arrow, true);
    // One step at once, so a short click moves exactly one row; the timer then repeats
    // moveSelection() until arrowReleased() stops it.
    moveSelection(arrow);
    arrow.repeat->start(ArrowRepeatMs);
}

void MainWindow::arrowReleased(size_t slot)
{
    ScrollArrow &arrow = m_arrows[slot];
    showArrow(arrow, false);
    arrow.repeat->stop();
}

// Moves from the current row if it is selected, otherwise starts at row 0 in either direction.
// With 5 rows, down from row 3 gives 4 and down from 4 stays at 4; up from 0 stays at 0. Holding
// an arrow at the end therefore does no harm.
void MainWindow::moveSelection(const ScrollArrow &arrow)
{
    QListView *list = arrow.list;
    QAbstractItemModel *model = list->model();
    const int count = model ? model->rowCount() : 0;
    // Without this return the down branch would compute row -1 from a count of 0.
    if (count == 0)
        return; // nothing to select in an empty list
    const QModelIndex current = list->currentIndex();
    const int selected = list->selectionModel()->isSelected(current) ? current.row() : -1;
    int row = 0;
    if (arrow.up)
        row = selected >= 1 ? selected - 1 : 0;
    else
        row = selected < count - 1 ? selected + 1 : count - 1;
    const QModelIndex target = model->index(row, 0);
    list->setCurrentIndex(target);
    list->scrollTo(target);
    showRowOf(list);
}

// Which list of URLs a view shows; the address list's rows are not URLs.
std::optional<ResultList> MainWindow::urlListOf(const QListView *list) const
{
    if (list == m_pendingList)
        return ResultList::Pending;
    if (list == m_visitedList)
        return ResultList::Visited;
    return std::nullopt;
}

void MainWindow::showRowOf(QListView *list)
{
    const std::optional<ResultList> rows = urlListOf(list);
    const QModelIndex current = list->currentIndex();
    if (!rows || !current.isValid())
        return;
    setHint(m_session.displayUrl(*rows, current.row()));
}

void MainWindow::showResultsTable()
{
    if (!m_resultsWindow)
        m_resultsWindow = new ResultsWindow(m_session, this);
    m_resultsWindow->show();
    m_resultsWindow->raise();
    m_resultsWindow->activateWindow();
}

void MainWindow::openRowOf(QListView *list)
{
    // A double click on an address opens the results table.
    if (list == m_addressList) {
        showResultsTable();
        return;
    }
    const std::optional<ResultList> rows = urlListOf(list);
    const QModelIndex current = list->currentIndex();
    if (!rows || !current.isValid())
        return;
    openUrl(m_session.displayUrl(*rows, current.row()));
}

void MainWindow::focusInput(InputField field)
{
    if (field == InputField::Keyword)
        m_keywordEdit->setFocus();
    else if (field == InputField::StartUrl)
        m_startUrlEdit->setFocus();
}

} // namespace trawl::ui
