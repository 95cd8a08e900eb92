#pragma once

#include "app/VirtualGridView.h"
#include "core/ToolList.h"
#include "core/WinePaths.h"
#include "icons/IconCache.h"

#include <QAbstractTableModel>
#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrix {

// The tool table as a virtual grid: every cell's text, background and icon is computed from
// the table when the view asks, so there is no per-row copy. The model follows every change
// of the list row by row (inserts, removals, moves), so a view keeps its selection and
// scroll position across the commands.
class ToolTableModel : public QAbstractTableModel, private ToolListObserver {
    Q_OBJECT
public:
    // A tool's files are looked for as `wine` finds them.
    ToolTableModel(ToolList& tools, const WineContext& wine, QObject* parent = nullptr);
    ~ToolTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The grid's row count, always the list's.
    int rootNodeCount() const { return rowCount(); }
    // Re-creates every row (so a new row height applies); no row is selected afterwards.
    void recreateRows();

    void setStateImages(const icons::ImageList* images) { images_ = images; }
    const icons::ImageList* stateImages() const { return images_; }
    // On a screen with more device pixels than the cached bitmaps have (a ratio of 2 shows a
    // 32-pixel row with 64), each icon is drawn from its source at `devicePixels` instead, as
    // sharp as the menu's, once per source and cached bitmap; 0 shows the bitmaps as they are.
    // A row without its cache file keeps its white stand-in.
    void setSharpIcons(int devicePixels, qreal ratio);

    static QString cellText(const ToolTable& tools, int row, int column);
    // Light red for a missing file, button face for a part switched off, or nothing.
    static QVariant cellBackground(const ToolTable& tools, int row, int column,
                                   const WineContext& wine);

private:
    void aboutToInsert(std::size_t first, std::size_t last) override;
    void inserted() override;
    void aboutToRemove(std::size_t row) override;
    void removed() override;
    void aboutToMove(std::size_t from, std::size_t to) override;
    void moved() override;
    void changed(std::size_t row) override;
    void aboutToReset() override;
    void reset() override;

    // Column 0 shows the row's number, so rows that changed places show new numbers.
    void numbersChangedFrom(std::size_t row);

    ToolList& tools_;
    const WineContext& wine_;
    // The cached bitmap of a row, or its sharp drawing when one is asked for.
    QPixmap rowIcon(std::size_t row) const;

    const icons::ImageList* images_ = nullptr;
    int sharpPixels_ = 0;
    qreal sharpRatio_ = 1.0;
    // Sharp drawings by icon source and the cached bitmap's key (a new bitmap, after a
    // rebuild, draws again).
    mutable std::unordered_map<std::string, QPixmap> sharp_;
    std::size_t removedAt_ = 0;
    std::pair<std::size_t, std::size_t> movedRows_;
};

// One column of the tool grid: its designed caption and width, its text, and its background
// (light red for a missing file, button face for a part switched off; none when null).
struct ToolColumn {
    GridColumn designed;
    QString (*text)(const ToolRow& row, int rowNumber);
    QVariant (*background)(const ToolRow& row, const WineContext& wine);
};

// The grid's columns' designed captions and widths, in index order.
std::vector<GridColumn> toolGridColumns();

} // namespace kestrix
