/*
 * Shows a one-column list in which all rows have the same height, so that its own work for places,
 * scrolling and hit tests does not grow with the number of rows. A row's top is its number times
 * m_rowHeight minus the scroll bar's value, and painting, selection and cursor moves rest on that
 * one rule. Several overrides call QAbstractItemView directly and pass over QListView, which would
 * lay out items one by one. Whatever changes the row height, the row count or the viewport has to
 * be followed by updateGeometries(), which renews the scroll range.
 */
#include "mailtrawl/ui/uniformlistview.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <utility>
#include <vector>

namespace trawl::ui {

UniformListView::UniformListView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    measureRows();
}

void UniformListView::measureRows()
{
    // The minimum of 8 also keeps the divisions by m_rowHeight away from zero. A font height of 14
    // gives rows of 15 pixels, and one scroll step moves by one row.
    m_rowHeight = std::max(fontMetrics().height() + 1, 8);
    verticalScrollBar()->setSingleStep(m_rowHeight);
}

int UniformListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// The rectangle is in viewport coordinates and may lie outside the visible part: with rows of 15
// and an offset of 100, row 10 starts at 50 and row 2 at -70.
QRect UniformListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    return {0, index.row() * m_rowHeight - verticalOffset(), viewport()->width(), m_rowHeight};
}

void UniformListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int top = index.row() * m_rowHeight;
    const int visible = viewport()->height();
    const int offset = verticalOffset();
    int target = offset;
    switch (hint) {
    // Moves as little as possible. With rows of 15, a viewport of 300 and an offset of 0, row 30
    // ends at 465, so the target is 165; a row already in full view leaves the offset alone.
    case EnsureVisible:
        if (top < offset)
            target = top;
        else if (top + m_rowHeight > offset + visible)
            target = top + m_rowHeight - visible;
        break;
    case PositionAtTop:
        target = top;
        break;
    case PositionAtBottom:
        target = top + m_rowHeight - visible;
        break;
    case PositionAtCenter:
        target = top - (visible - m_rowHeight) / 2;
        break;
    }
    // The scroll bar clamps the value to its range, so targets above the first row or past the end
    // need no check here.
    verticalScrollBar()->setValue(target);
}

QModelIndex UniformListView::indexAt(const QPoint &point) const
{
    // A negative y has to be refused before the division, which rounds towards zero: -5 / 15 would
    // give row 0.
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width() || !model())
        return {};
    const int row = (point.y() + verticalOffset()) / m_rowHeight;
    if (row >= rowCount())
        return {};
    return model()->index(row, modelColumn(), rootIndex());
}

// Nothing to lay out: places follow from the row numbers.
void UniformListView::doItemsLayout()
{
    // The base call still runs updateGeometries(), the override below, and that is how a delayed
    // layout renews the scroll range.
    QAbstractItemView::doItemsLayout();
}

void UniformListView::reset()
{
    // A reset can change the row count, so the range is set again at once instead of waiting for a
    // layout pass.
    QListView::reset();
    updateGeometries();
    viewport()->update();
}

void UniformListView::updateGeometries()
{
    const int content = rowCount() * m_rowHeight;
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // With 1000 rows of 15 pixels and a viewport of 300, the range is 0 to 14700, which puts the
    // last row at the bottom edge. A list shorter than the viewport gets 0 to 0.
    bar->setRange(0, std::max(0, content - viewport()->height()));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void UniformListView::scrollContentsBy(int dx, int dy)
{
    // Shifts the pixels already drawn, so that paintEvent() has to fill just the strip that comes
    // into view.
    viewport()->scroll(dx, dy);
}

void UniformListView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

void UniformListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The height comes first, because updateGeometries() computes the range from it.
        measureRows();
        updateGeometries();
    }
    QListView::changeEvent(event);
}

QModelIndex UniformListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    // An empty list leaves here, which also keeps the upper bound of the clamp at the end from
    // falling below its lower bound.
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current row the count starts at -1, so moving down lands on row 0, and moving up
    // is clamped to row 0 as well.
    const int row = current.isValid() ? current.row() : -1;
    const int page = std::max(1, viewport()->height() / m_rowHeight);
    int target = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        target = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        target = row + 1;
        break;
    case MovePageUp:
        target = row - page;
        break;
    case MovePageDown:
        target = row + page;
        break;
    case MoveHome:
        target = 0;
        break;
    case MoveEnd:
        target = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        return current;
    }
    return model()->index(std::clamp(target, 0, count - 1), modelColumn(), rootIndex());
}

int UniformListView::horizontalOffset() const
{
    return 0;
}

int UniformListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

// Rows are placed by number alone, so a hidden row would still take up its space; no row is
// reported as hidden.
bool UniformListView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void UniformListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int count = rowCount();
    if (!selectionModel() || count == 0)
        return;
    // Dragging upwards gives a rectangle with negative height, so it is normalized first. With an
    // offset of 100 and rows of 15, a span from 20 to 70 selects rows 8 to 11 as a single range,
    // and a drag past either end stops at the first or last row.
    const QRect normal = rect.normalized();
    const int first = std::clamp((normal.top() + verticalOffset()) / m_rowHeight, 0, count - 1);
    const int last = std::clamp((normal.bottom() + verticalOffset()) / m_rowHeight, 0, count - 1);
    const QItemSelection selection(model()->index(first, modelColumn(), rootIndex()),
                                   model()->index(last, modelColumn(), rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const QRect visible = viewport()->rect();
    for (const QItemSelectionRange &range : selection) {
        // One rectangle covers a whole range, so selecting a million rows costs no more than
        // selecting two; clipping keeps the region within the viewport.
        const QRect span(0, range.top() * m_rowHeight - verticalOffset(), viewport()->width(),
                         (range.bottom() - range.top() + 1) * m_rowHeight);
        region += span.intersected(visible);
    }
    return region;
}

QSize UniformListView::viewportSizeHint() const
{
    return QAbstractItemView::viewportSizeHint();
}

void UniformListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // The model already counts the new rows when this runs, so the range can be renewed at once,
    // unlike in rowsAboutToBeRemoved().
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    // Rows below the visible part change nothing on the screen.
    if (start * m_rowHeight < verticalOffset() + viewport()->height())
        viewport()->update();
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // rowCount() still includes the rows at this point, so calling updateGeometries() now would
    // keep the old range.
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // The scroll range and the rows shown follow once the model has removed them.
    scheduleDelayedItemsLayout();
}

QString UniformListView::selectedText() const
{
    const QItemSelectionModel *selection = selectionModel();
    if (!model() || !selection)
        return {};
    // The ranges in list order with overlaps joined: Ctrl-clicks leave them in any order.
    std::vector<std::pair<int, int>> spans;
    // Ranges under another parent or without the shown column are left out.
    for (const QItemSelectionRange &range : selection->selection()) {
        if (range.parent() == rootIndex() && range.left() <= modelColumn() &&
            modelColumn() <= range.right())
            spans.emplace_back(range.top(), range.bottom());
    }
    std::sort(spans.begin(), spans.end());
    QString text;
    int next = 0; // the first row not yet copied
    bool first = true;
    for (const auto &[top, bottom] : spans) {
        // Starting at next skips rows already copied. Spans 2-6 and 5-8 give rows 2 to 6, then 7
        // and 8.
        for (int row = std::max(top, next); row <= bottom; ++row) {
            if (!first)
                text += u'\n';
            // A flag rather than a test for empty text, so that a first row with an empty string
            // still gets its line break.
            first = false;
            text += model()->data(model()->index(row, modelColumn(), rootIndex())).toString();
        }
        // A span inside an earlier one must not move next back: after 2-6, the span 3-4 leaves it
        // at 7.
        next = std::max(next, bottom + 1);
    }
    return text;
}

void UniformListView::copySelection()
{
    // Without a selection the clipboard keeps what it holds.
    if (!selectionModel() || !selectionModel()->hasSelection())
        return;
    QGuiApplication::clipboard()->setText(selectedText());
}

void UniformListView::keyPressEvent(QKeyEvent *event)
{
    // QAbstractItemView copies the current row alone.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void UniformListView::selectionChanged(const QItemSelection &selected,
                                       const QItemSelection &deselected)
{
    // QListView's own lists every index of the change for accessibility, a million of them
    // after Ctrl+A; the first row of the change tells a screen reader as much.
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        for (const auto &[ranges, kind] : {std::pair{&selected, QAccessible::SelectionAdd},
                                           std::pair{&deselected, QAccessible::SelectionRemove}}) {
            // constFirst() needs at least one range, and a change often has just one of the two
            // sides.
            if (ranges->isEmpty())
                continue;
            QAccessibleEvent accessible(this, kind);
            accessible.setChild(ranges->constFirst().top());
            QAccessible::updateAccessibility(&accessible);
        }
    }
#endif
    // The base class repaints the changed rows through visualRegionForSelection().
    QAbstractItemView::selectionChanged(selected, deselected);
}

void UniformListView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const int count = rowCount();
    const int offset = verticalOffset();
    const QRect area = event->rect();
    // Limits the work to the rows that touch the area to repaint: with an offset of 50 and rows of
    // 15, an area from 100 to 129 needs rows 10 and 11. In an empty model last is -1 and the loop
    // does not run.
    const int first = std::max(0, (area.top() + offset) / m_rowHeight);
    const int last = std::min(count - 1, (area.bottom() + offset) / m_rowHeight);
    const QModelIndex current = currentIndex();
    const QItemSelectionModel *selection = selectionModel();
    const bool focused = hasFocus();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        // A fresh copy per row, so the selected and focus states set below do not carry over to
        // the next one.
        QStyleOptionViewItem option = base;
        option.rect = QRect(0, row * m_rowHeight - offset, viewport()->width(), m_rowHeight);
        if (selection && selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

} // namespace trawl::ui
