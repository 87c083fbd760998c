#pragma once

#include <QListView>

namespace trawl::ui {

/// A list view for long lists of one-line rows of equal height. A new row costs the view no
/// layout at all: a row's place is its number times the row height, so adding rows only
/// extends the scroll range, and painting touches the visible rows alone. Behaves as a
/// QListView for everything else (selection, current row, clicks, keys), except that Ctrl+C
/// copies every selected row rather than the current one.
class UniformListView : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UniformListView)

public:
    explicit UniformListView(QWidget *parent = nullptr);

    int rowHeight() const { return m_rowHeight; }

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;
    void reset() override;

    // The texts of the selected rows in list order, one a line ("\n" between them): each
    // selected row read once, however the selection was made.
    QString selectedText() const;
    // Puts selectedText() on the clipboard (Ctrl+C); nothing when no row is selected.
    void copySelection();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    QSize viewportSizeHint() const override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    int rowCount() const;
    void measureRows();

    int m_rowHeight = 14;
};

} // namespace trawl::ui
