#pragma once

#include <QTableView>
#include <vector>

// A grid in the manner of the designed virtual trees: rows asked from the model on demand,
// single full-row selection, no row header, a 22-pixel header whose columns can be resized,
// fitted by a double click on a divider and dragged elsewhere, but never made narrower than
// their designed widths.
class VirtualGridView : public QTableView {
    Q_OBJECT
public:
    explicit VirtualGridView(QWidget* parent = nullptr);

    // Sets the columns' widths, which are also their minimum widths; call after setModel.
    void setDesignedWidths(std::vector<int> widths);

    // The row of the (single) selection, or -1.
    int selectedRow() const;

signals:
    // A double-click anywhere on the grid, and the Delete key while it has the focus.
    void gridDoubleClicked();
    void deletePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::vector<int> designedWidths_;
};
