#pragma once

#include "ToolIcons.h"
#include "ToolTable.h"
#include "VirtualGridView.h"

#include <QAbstractTableModel>

// The tool table as a virtual grid: every cell's text, background and icon is computed from
// the table when the view asks, so there is no per-row copy.
class ToolTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ToolTableModel(const kestrix::ToolTable& tools, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The grid's row count; callers set it from the table after changing the number of rows.
    // Setting it re-creates the rows, which clears the selection.
    void setRootNodeCount(int count);
    int rootNodeCount() const { return rootNodeCount_; }

    void setStateImages(const kestrix::icons::ImageList* images) { images_ = images; }
    const kestrix::icons::ImageList* stateImages() const { return images_; }

    static QString cellText(const kestrix::ToolTable& tools, int row, int column);
    // Light red for a missing file, button face for a part switched off, or nothing.
    static QVariant cellBackground(const kestrix::ToolTable& tools, int row, int column);

private:
    const kestrix::ToolTable& tools_;
    const kestrix::icons::ImageList* images_ = nullptr;
    int rootNodeCount_ = 0;
};

// The grid's columns in index order.
inline constexpr GridColumn kToolGridColumns[] = {
    {"Number", 70},
    {"Tool Name", 140},
    {"Tool Path", 300},
    {"Run Before Tool", 200},
    {"Run After Tool", 200},
    {"Alternative Tool Icon", 200},
    {"Tool Execution Timeout", 150},
    {"Before Tool Execution Timeout", 200},
    {"Tool Handle", 70},
};
