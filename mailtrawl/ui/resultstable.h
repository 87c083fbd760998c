#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimer;

namespace trawl {
class Session;
}

namespace trawl::ui {

class AddressTableModel;
class DomainChart;
class FailedPagesModel;

/// The results table: a second, resizable window over the session's addresses and failed
/// pages. The addresses in a sortable, filterable table with their sources, and beside it the
/// domains with the most addresses; the failed pages with "try again". Live while a search
/// runs: rows arrive in the address list's batches and take their places in the order shown.
/// Keeps its size, column widths and split in the user's settings.
class ResultsWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultsWindow)

public:
    explicit ResultsWindow(Session &session, QWidget *parent = nullptr);
    ~ResultsWindow() override;

    // The tabs.
    void showAddresses();
    void showFailedPages();

    // The selected rows of the address table, in the order shown: every column separated
    // by tabs, a line each (what Ctrl+C copies), or the addresses alone.
    QString selectedRowsText() const;
    QStringList selectedAddresses() const;
    // The commands of the address table's menu.
    void copySelectedRows();
    void copySelectedAddresses();
    void openSourcePage();
    void exportSelected();
    // Try again, for the selected failed pages, or all of them.
    void retrySelected();
    void retryAll();

    // Remembers the size, the column widths and the split (also when the window closes).
    void saveLayout() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildAddressTab();
    QWidget *buildFailedTab();
    void restoreLayout();
    void applyFilter();
    void applyMailFilters();
    void showCount();
    void showFailedCount();
    void showAddressMenu(const QPoint &at);
    void retry(const QList<qsizetype> &positions);

    Session &m_session;
    AddressTableModel *m_model;
    FailedPagesModel *m_failedModel;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_filter = nullptr;
    QComboBox *m_filterColumn = nullptr;
    QCheckBox *m_onlyMailDomains = nullptr;
    QCheckBox *m_noRoleAccounts = nullptr;
    QLabel *m_count = nullptr;
    QSplitter *m_split = nullptr;
    QTableView *m_table = nullptr;
    DomainChart *m_chart = nullptr;
    QTableView *m_failedTable = nullptr;
    QLabel *m_failedSummary = nullptr;
    QLabel *m_retryNote = nullptr;
    QPushButton *m_retrySelected = nullptr;
    QPushButton *m_retryAll = nullptr;
    QTimer *m_filterDelay = nullptr;
};

} // namespace trawl::ui
