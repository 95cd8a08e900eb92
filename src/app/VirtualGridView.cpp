/*
 * Sets up a table view that behaves like a list of whole rows, and reports Delete and
 * double-clicks as signals instead of acting on them. The designed column widths serve twice: as
 * starting widths and as the lower limit that the header's resize handler enforces. Selection
 * queries read the selection model afresh each time, so no copy of it can go stale.
 */
#include "app/VirtualGridView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

namespace kestrix {

VirtualGridView::VirtualGridView(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Lowers the style's own minimum, which could otherwise keep rows taller than a small height
    // asks for.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    setIconSize(QSize(16, 16));

    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setMinimumHeight(20);
    header->setFixedHeight(22);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont headerFont(QStringLiteral("Tahoma"));
    headerFont.setPixelSize(11);
    header->setFont(headerFont);
    // A column never gets narrower than its designed width, also when a double-click on a
    // divider fits it to its content.
    connect(header, &QHeaderView::sectionResized, this, [this, header](int logical, int, int size) {
        // Resizing here emits the signal again, but the second call ends it: with a designed width
        // of 80, a drag to 50 sets 80, and 80 < 80 is false.
        if (logical >= 0 && static_cast<std::size_t>(logical) < designedWidths_.size() &&
            size < designedWidths_[static_cast<std::size_t>(logical)])
            header->resizeSection(logical, designedWidths_[static_cast<std::size_t>(logical)]);
    });
}

void VirtualGridView::setDesignedColumns(std::span<const GridColumn> columns) {
    designedWidths_.clear();
    for (const GridColumn& column : columns)
        designedWidths_.push_back(column.width);
    // The new widths must be recorded first, or the resize handler would push a column going from
    // 100 to 60 back to 100. The header ignores sections it does not have yet, so the model's
    // columns must exist by now.
    for (std::size_t column = 0; column < designedWidths_.size(); ++column)
        horizontalHeader()->resizeSection(static_cast<int>(column), designedWidths_[column]);
}

// The current row wins only while it is selected, since a Ctrl+click can deselect it and leave it
// current. With rows 2 and 5 selected and 7 current, the result is 2; with none selected, -1.
int VirtualGridView::selectedRow() const {
    if (!selectionModel())
        return -1;
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent()))
        return current.row();
    const std::vector<int> rows = selectedRows();
    return rows.empty() ? -1 : rows.front();
}

std::vector<int> VirtualGridView::selectedRows() const {
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model promises no row order, and selectedRow() takes the front as the topmost.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QModelIndex VirtualGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // A table's Home and End go to the first or last cell of the row; a list's to the first
    // or last row.
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

void VirtualGridView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        emit deletePressed();
        return;
    }
    QTableView::keyPressEvent(event);
}

void VirtualGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class goes first, so its own handling is done before a slot runs.
    QTableView::mouseDoubleClickEvent(event);
    emit gridDoubleClicked();
}

} // namespace kestrix
