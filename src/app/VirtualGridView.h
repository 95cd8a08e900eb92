#pragma once

#include <QTableView>
#include <span>
#include <vector>

namespace kestrix {

// A column as designed: its header caption and its width, which is also its minimum width.
struct GridColumn {
    const char* caption;
    int width;
};

// A grid in the manner of the designed virtual trees: rows asked from the model on demand,
// full-row selection of one row or several (Shift and Ctrl as in a list), no row header, a 22-pixel
// header whose columns can be resized, fitted by a double click on a divider and dragged elsewhere,
// but never made narrower than their designed widths. The keys work as in a list: Up, Down, Home,
// End and the page keys move the selected row, and Tab leaves the grid for the next control.
class VirtualGridView : public QTableView {
    Q_OBJECT
public:
    explicit VirtualGridView(QWidget* parent = nullptr);

    // Sets the columns' designed widths (also their minimum widths); call after setModel.
    void setDesignedColumns(std::span<const GridColumn> columns);

    // The row a command on one row acts on, or -1: the focused row when it is selected, else
    // the first selected row.
    int selectedRow() const;
    // Every selected row, in order.
    std::vector<int> selectedRows() const;

signals:
    // A double-click anywhere on the grid, and the Delete key while it has the focus.
    void gridDoubleClicked();
    void deletePressed();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::vector<int> designedWidths_;
};

} // namespace kestrix
