#include "mailtrawl/ui/resultstable.h"

#include "mailtrawl/commands/session.h"
#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/ui/domainchart.h"
#include "mailtrawl/ui/resultsmodel.h"
#include "mailtrawl/ui/uitexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace trawl::ui {

namespace {

const QString SizeKey = QStringLiteral("resultsTable/size");
const QString ColumnsKey = QStringLiteral("resultsTable/columns");
const QString FailedColumnsKey = QStringLiteral("resultsTable/failedColumns");
const QString SplitKey = QStringLiteral("resultsTable/split");

constexpr int FilterDelayMs = 150;

// The palette of the settings dialog: navy ink on a light body, one blue accent.
const char StyleSheet[] = R"(
QWidget#resultsWindow { background: #f3f6fa; }
QLabel { color: #2a3a52; }
QLabel#resultsCount, QLabel#retryNote { color: #5a6a82; }
QLineEdit { background: #ffffff; color: #0f0f0f; border: 1px solid #b5c3d5; border-radius: 4px;
            padding: 4px 8px; selection-background-color: #3d6fb6; }
QLineEdit:focus { border-color: #2f6fed; }
QComboBox { background: #ffffff; color: #1b2e4a; border: 1px solid #b5c3d5; border-radius: 4px;
            padding: 3px 8px; min-width: 80px; }
QTabWidget::pane { border: 1px solid #d5dde8; border-radius: 6px; background: #ffffff;
                   top: -1px; }
QTabBar::tab { color: #4a5a72; background: #e6ecf4; border: 1px solid #d5dde8;
               border-bottom: none; border-top-left-radius: 5px; border-top-right-radius: 5px;
               padding: 6px 16px; margin-right: 2px; }
QTabBar::tab:selected { color: #1b2e4a; background: #ffffff; font-weight: bold; }
QTabBar::tab:hover:!selected { background: #eef3fb; }
QTableView { background: #ffffff; alternate-background-color: #f6f9fd; color: #1b2e4a;
             border: 1px solid #d5dde8; border-radius: 4px; gridline-color: #edf1f6;
             selection-background-color: #3d6fb6; selection-color: #ffffff; }
QHeaderView::section { background: #edf1f6; color: #2a3a52; border: none;
                       border-right: 1px solid #d5dde8; border-bottom: 1px solid #d5dde8;
                       padding: 5px 8px; font-weight: bold; }
QPushButton { color: #1b2e4a; background: #edf1f6; border: 1px solid #cbd5e2; border-radius: 4px;
              padding: 5px 16px; }
QPushButton:hover { background: #e3ecfd; border-color: #a9c2ee; }
QPushButton:pressed { background: #c8d4e5; }
QPushButton:disabled { color: #8a98ad; }
QPushButton#retryAll { color: #ffffff; background: #2f6fed; border-color: #1e54c2; }
QPushButton#retryAll:hover { background: #5e9dff; }
QPushButton#retryAll:disabled { color: #dfe7f5; background: #9db6e6; border-color: #9db6e6; }
)";

void setUpTable(QTableView *table)
{
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->verticalHeader()->hide();
    // Rows of one height: a new row costs the view no measuring.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setStretchLastSection(true);
}

// Selected rows of a view, in the order shown.
QList<int> selectedRows(const QTableView *table)
{
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool isCopy(QEvent *event)
{
    const auto *key = static_cast<QKeyEvent *>(event);
    return key->matches(QKeySequence::Copy);
}

} // namespace

ResultsWindow::ResultsWindow(Session &session, QWidget *parent)
    : QWidget(parent, Qt::Window), m_session(session),
      m_model(new AddressTableModel(session, this)),
      m_failedModel(new FailedPagesModel(session, this)), m_filterDelay(new QTimer(this))
{
    setObjectName(QStringLiteral("resultsWindow"));
    setWindowTitle(texts().resultsTitle);
    setAccessibleName(texts().resultsTitle);
    setStyleSheet(QString::fromLatin1(StyleSheet));
    setAttribute(Qt::WA_StyledBackground);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("resultsTabs"));
    m_tabs->setDocumentMode(false);
    m_tabs->addTab(buildAddressTab(), texts().resultsTabAddresses);
    m_tabs->addTab(buildFailedTab(), QString());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_tabs);

    m_filterDelay->setSingleShot(true);
    m_filterDelay->setInterval(FilterDelayMs);
    connect(m_filterDelay, &QTimer::timeout, this, &ResultsWindow::applyFilter);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, &ResultsWindow::showCount);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ResultsWindow::showCount);
    connect(m_failedModel, &QAbstractItemModel::modelReset, this, &ResultsWindow::showFailedCount);
    connect(&session, &Session::searchStarted, this, &ResultsWindow::showFailedCount);
    connect(&session, &Session::searchEnded, this, &ResultsWindow::showFailedCount);
    showCount();
    showFailedCount();
    restoreLayout();
}

ResultsWindow::~ResultsWindow()
{
    saveLayout();
    // The views let go of the models before the models go.
    m_table->setModel(nullptr);
    m_failedTable->setModel(nullptr);
}

QWidget *ResultsWindow::buildAddressTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("addressesTab"));
    m_filter = new QLineEdit(page);
    m_filter->setObjectName(QStringLiteral("resultsFilter"));
    m_filter->setPlaceholderText(texts().filterPlaceholder);
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(texts().filterPlaceholder);
    m_filterColumn = new QComboBox(page);
    m_filterColumn->setObjectName(QStringLiteral("filterColumn"));
    m_filterColumn->addItem(texts().filterAllColumns, AddressTableModel::AllColumns);
    m_filterColumn->addItem(texts().resultsColumns[AddressTableModel::Address],
                            int(AddressTableModel::Address));
    m_filterColumn->addItem(texts().resultsColumns[AddressTableModel::Domain],
                            int(AddressTableModel::Domain));
    m_filterColumn->addItem(texts().resultsColumns[AddressTableModel::SourcePage],
                            int(AddressTableModel::SourcePage));
    // The mail check's filters: kept in the user's settings, applied to Save too.
    m_onlyMailDomains = new QCheckBox(texts().onlyMailDomains, page);
    m_onlyMailDomains->setObjectName(QStringLiteral("onlyMailDomainsBox"));
    m_onlyMailDomains->setChecked(m_session.mailCheck().onlyMailDomains);
    m_noRoleAccounts = new QCheckBox(texts().noRoleAccounts, page);
    m_noRoleAccounts->setObjectName(QStringLiteral("noRoleAccountsBox"));
    m_noRoleAccounts->setChecked(m_session.mailCheck().noRoleAccounts);
    for (QCheckBox *box : {m_onlyMailDomains, m_noRoleAccounts})
        connect(box, &QCheckBox::toggled, this, &ResultsWindow::applyMailFilters);
    m_count = new QLabel(page);
    m_count->setObjectName(QStringLiteral("resultsCount"));
    connect(m_filter, &QLineEdit::textChanged, this, [this] { m_filterDelay->start(); });
    connect(m_filter, &QLineEdit::returnPressed, this, &ResultsWindow::applyFilter);
    connect(m_filterColumn, &QComboBox::currentIndexChanged, this, &ResultsWindow::applyFilter);

    m_table = new QTableView(page);
    m_table->setObjectName(QStringLiteral("resultsTableView"));
    m_table->setAccessibleName(texts().resultsTabAddresses);
    setUpTable(m_table);
    m_table->setModel(m_model);
    // In the list's order until a column is chosen.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    const int columnWidths[] = {240, 170, 300, 60, 150, 80, 90};
    const QFontMetrics headerFont(m_table->horizontalHeader()->font());
    for (int i = 0; i < AddressTableModel::ColumnCount; ++i) {
        // Wide enough for the header's words, with room for the sort arrow.
        const int words = headerFont.horizontalAdvance(texts().resultsColumns[size_t(i)]) + 36;
        m_table->setColumnWidth(i, std::max(columnWidths[i], words));
    }
    // The mail check's columns beside the domain, where they are seen without scrolling.
    m_table->horizontalHeader()->moveSection(AddressTableModel::TakesMail, 2);
    m_table->horizontalHeader()->moveSection(AddressTableModel::RoleAccount, 3);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &ResultsWindow::showAddressMenu);
    m_table->installEventFilter(this);

    m_chart = new DomainChart(*m_model, page);
    m_split = new QSplitter(Qt::Horizontal, page);
    m_split->setObjectName(QStringLiteral("resultsSplit"));
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(10);
    m_split->addWidget(m_table);
    m_split->addWidget(m_chart);
    m_split->setStretchFactor(0, 3);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({700, 320});

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addWidget(m_filter, 1);
    bar->addWidget(m_filterColumn);
    bar->addWidget(m_onlyMailDomains);
    bar->addWidget(m_noRoleAccounts);
    bar->addSpacing(8);
    bar->addWidget(m_count);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addLayout(bar);
    layout->addWidget(m_split, 1);
    return page;
}

void ResultsWindow::applyMailFilters()
{
    MailCheckConfig config = m_session.mailCheck();
    config.onlyMailDomains = m_onlyMailDomains->isChecked();
    config.noRoleAccounts = m_noRoleAccounts->isChecked();
    config.save();
    m_session.setMailCheck(config);
    m_model->refilter();
}

QWidget *ResultsWindow::buildFailedTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("failedTab"));
    m_failedSummary = new QLabel(page);
    m_failedSummary->setObjectName(QStringLiteral("failedSummary"));
    QFont bold = m_failedSummary->font();
    bold.setBold(true);
    m_failedSummary->setFont(bold);
    m_failedTable = new QTableView(page);
    m_failedTable->setObjectName(QStringLiteral("failedTableView"));
    m_failedTable->setAccessibleName(texts().resultsTabFailed);
    setUpTable(m_failedTable);
    m_failedTable->setModel(m_failedModel);
    m_failedTable->setColumnWidth(FailedPagesModel::Url, 380);
    m_failedTable->setColumnWidth(FailedPagesModel::Cause, 280);
    m_failedTable->installEventFilter(this);
    m_retryNote = new QLabel(texts().retryHint, page);
    m_retryNote->setObjectName(QStringLiteral("retryNote"));
    m_retryNote->setWordWrap(true);
    m_retrySelected = new QPushButton(texts().retrySelected, page);
    m_retrySelected->setObjectName(QStringLiteral("retrySelected"));
    m_retryAll = new QPushButton(texts().retryAll, page);
    m_retryAll->setObjectName(QStringLiteral("retryAll"));
    connect(m_retrySelected, &QPushButton::clicked, this, &ResultsWindow::retrySelected);
    connect(m_retryAll, &QPushButton::clicked, this, &ResultsWindow::retryAll);
    connect(m_failedTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsWindow::showFailedCount);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_retryNote, 1);
    buttons->addWidget(m_retrySelected);
    buttons->addWidget(m_retryAll);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(m_failedSummary);
    layout->addWidget(m_failedTable, 1);
    layout->addLayout(buttons);
    return page;
}

void ResultsWindow::showAddresses()
{
    m_tabs->setCurrentIndex(0);
}

void ResultsWindow::showFailedPages()
{
    m_tabs->setCurrentIndex(1);
}

void ResultsWindow::applyFilter()
{
    m_filterDelay->stop();
    m_model->setFilter(m_filter->text(), m_filterColumn->currentData().toInt());
    showCount();
}

void ResultsWindow::showCount()
{
    const int all = m_model->totalRows();
    const int shown = m_model->rowCount();
    m_count->setText(shown == all ? texts().resultsCountAll.arg(all)
                                  : texts().resultsCountFiltered.arg(shown).arg(all));
}

void ResultsWindow::showFailedCount()
{
    const qsizetype failed = m_session.failedPages().size();
    m_tabs->setTabText(1, texts().resultsTabFailedCount.arg(failed));
    m_failedSummary->setText(failed == 0
                                 ? texts().failedNone
                                 : failedPagesSummary(countByFailure(m_session.failedPages())));
    const bool idle = !m_session.running();
    m_retryAll->setEnabled(idle && failed > 0);
    m_retrySelected->setEnabled(idle && m_failedTable->selectionModel()->hasSelection());
}

QString ResultsWindow::selectedRowsText() const
{
    QStringList lines;
    for (const int row : selectedRows(m_table)) {
        QStringList fields;
        // The mail check's columns only when it runs.
        const int columns = m_session.mailCheck().verify ? int(AddressTableModel::ColumnCount)
                                                         : int(AddressTableModel::FoundAt) + 1;
        for (int column = 0; column < columns; ++column)
            fields << m_model->index(row, column).data().toString();
        lines << fields.join(u'\t');
    }
    return lines.join(u'\n');
}

QStringList ResultsWindow::selectedAddresses() const
{
    QStringList addresses;
    for (const int row : selectedRows(m_table))
        addresses << m_model->index(row, AddressTableModel::Address).data().toString();
    return addresses;
}

void ResultsWindow::copySelectedRows()
{
    const QString text = selectedRowsText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void ResultsWindow::copySelectedAddresses()
{
    const QStringList addresses = selectedAddresses();
    if (!addresses.isEmpty())
        QGuiApplication::clipboard()->setText(addresses.join(u'\n'));
}

void ResultsWindow::openSourcePage()
{
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid())
        return;
    const QString page =
        m_model->index(current.row(), AddressTableModel::SourcePage).data().toString();
    const QUrl target(page, QUrl::TolerantMode);
    const QString scheme = target.scheme().toLower();
    // Only web pages go to the desktop's opener: a source may be a scanned file's name.
    if (page.isEmpty() || !target.isValid() || (scheme != u"http" && scheme != u"https") ||
        !QDesktopServices::openUrl(target))
        m_count->setText(texts().cannotOpenUrl.arg(page));
}

void ResultsWindow::exportSelected()
{
    m_session.saveAddresses(selectedAddresses());
}

void ResultsWindow::retrySelected()
{
    QList<qsizetype> positions;
    for (const int row : selectedRows(m_failedTable))
        positions << row;
    if (!positions.isEmpty())
        retry(positions);
}

void ResultsWindow::retryAll()
{
    if (!m_session.failedPages().isEmpty())
        retry({});
}

void ResultsWindow::retry(const QList<qsizetype> &positions)
{
    if (m_session.running()) {
        m_retryNote->setText(texts().retryWhileRunning);
        return;
    }
    const qsizetype queued = m_session.retryFailedPages(positions);
    m_session.flushNotifications();
    m_retryNote->setText(texts().retried.arg(queued));
    showFailedCount();
}

void ResultsWindow::showAddressMenu(const QPoint &at)
{
    const bool any = m_table->selectionModel()->hasSelection();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("resultsMenu"));
    QAction *copyAddresses = menu.addAction(texts().menuCopyAddresses);
    copyAddresses->setObjectName(QStringLiteral("copyAddresses"));
    QAction *copyRows = menu.addAction(texts().menuCopyRows);
    copyRows->setShortcut(QKeySequence::Copy);
    QAction *open = menu.addAction(texts().menuOpenSource);
    open->setObjectName(QStringLiteral("openSourcePage"));
    menu.addSeparator();
    QAction *save = menu.addAction(texts().menuExportSelected);
    save->setObjectName(QStringLiteral("exportSelected"));
    for (QAction *action : {copyAddresses, copyRows, save})
        action->setEnabled(any);
    open->setEnabled(m_table->currentIndex().isValid());
    connect(copyAddresses, &QAction::triggered, this, &ResultsWindow::copySelectedAddresses);
    connect(copyRows, &QAction::triggered, this, &ResultsWindow::copySelectedRows);
    connect(open, &QAction::triggered, this, &ResultsWindow::openSourcePage);
    connect(save, &QAction::triggered, this, &ResultsWindow::exportSelected);
    menu.exec(m_table->viewport()->mapToGlobal(at));
}

bool ResultsWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+C copies every selected row, not the current cell as the view would.
    const bool table = watched == m_table || watched == m_failedTable;
    if (table && event->type() == QEvent::ShortcutOverride && isCopy(event)) {
        event->accept();
        return true;
    }
    if (table && event->type() == QEvent::KeyPress && isCopy(event)) {
        if (watched == m_table) {
            copySelectedRows();
        } else {
            QStringList lines;
            for (const int row : selectedRows(m_failedTable)) {
                QStringList fields;
                for (int column = 0; column < FailedPagesModel::ColumnCount; ++column)
                    fields << m_failedModel->index(row, column).data().toString();
                lines << fields.join(u'\t');
            }
            if (!lines.isEmpty())
                QGuiApplication::clipboard()->setText(lines.join(u'\n'));
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ResultsWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ResultsWindow::hideEvent(QHideEvent *event)
{
    saveLayout();
    QWidget::hideEvent(event);
}

void ResultsWindow::saveLayout() const
{
    QSettings settings = userSettings();
    settings.setValue(SizeKey, size());
    settings.setValue(ColumnsKey, m_table->horizontalHeader()->saveState());
    settings.setValue(FailedColumnsKey, m_failedTable->horizontalHeader()->saveState());
    settings.setValue(SplitKey, m_split->saveState());
}

void ResultsWindow::restoreLayout()
{
    const QSettings settings = userSettings();
    resize(settings.value(SizeKey, QSize(1040, 620)).toSize().expandedTo(QSize(560, 360)));
    m_table->horizontalHeader()->restoreState(settings.value(ColumnsKey).toByteArray());
    m_failedTable->horizontalHeader()->restoreState(settings.value(FailedColumnsKey).toByteArray());
    m_split->restoreState(settings.value(SplitKey).toByteArray());
    // Opened in the list's order, whatever order the last one was sorted in.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->sort(-1);
}

} // namespace trawl::ui
