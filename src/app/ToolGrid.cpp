/*
 * Presents the tool list as a Qt table model. One table of columns holds each column's caption,
 * width, text function and optional background function, and both the headers and the cells are
 * read from it by index. The model observes the tool list: the list announces a change before and
 * after making it, and the model passes that on as Qt's begin and end calls. Icons come from a
 * shared image list, with sharper versions drawn and cached when a cell needs more pixels than the
 * list has.
 */
#include "app/ToolGrid.h"
#include "core/OutputRun.h"
#include "icons/ToolIcons.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include "app/Colours.h"

#include "platform/Wine.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>

namespace kestrix {

namespace {

QString withBlank(const std::string& path, const std::string& arguments) {
    return fromLocal(path) + QLatin1Char(' ') + fromLocal(arguments);
}

// The stored text "-1" means no limit; other values are shown as they are, so "500" reads 500ms.
QString timeoutText(const std::string& timeout) {
    return timeout == "-1" ? QStringLiteral("infinite") : fromLocal(timeout) + QStringLiteral("ms");
}

// Tested on every paint, so a file created or deleted shows at the next repaint. A step's
// program is found as a launch finds it; a picture is a file at the path as stored.
QVariant missingOrOff(const ToolRow& row, ToolField flag, ToolField path, const WineContext& wine) {
    // A step or picture that is switched off gets the button colour whether or not its file
    // exists. Only the exact text "0" counts as off.
    if (row[flag] == "0")
        return QApplication::palette().color(QPalette::Button);
    const bool there = path == ToolField::AlternativeToolIcon
                           ? platform::pictureExists(row[path], wine)
                           : platform::programExists(row[path], wine);
    return there ? QVariant() : QVariant(kLightRed);
}

// The grid's columns in index order.
const auto kToolColumns = std::to_array<ToolColumn>({
    {{"Number", 70}, [](const ToolRow&, int n) { return QString::number(n); }, nullptr},
    {{"Tool Name", 140},
     [](const ToolRow& r, int) { return fromLocal(r[ToolField::ToolName]); },
     [](const ToolRow& r, const WineContext& wine) -> QVariant {
         // A separator has no program to find, so it is never marked as missing. An invalid
         // QVariant leaves the cell its normal background.
         if (!r.isSeparator() && !platform::programExists(r[ToolField::ToolPath], wine))
             return kLightRed;
         return {};
     }},
    {{"Tool Path", 300},
     [](const ToolRow& r, int) {
         return withBlank(r[ToolField::ToolPath], r[ToolField::ToolArguments]);
     },
     nullptr},
    {{"Run Before Tool", 200},
     [](const ToolRow& r, int) {
         return withBlank(r[ToolField::RunBeforeTool], r[ToolField::RunBeforeToolArguments]);
     },
     [](const ToolRow& r, const WineContext& wine) {
         return missingOrOff(r, ToolField::RunBeforeToolEnabled, ToolField::RunBeforeTool, wine);
     }},
    {{"Run After Tool", 200},
     [](const ToolRow& r, int) {
         return withBlank(r[ToolField::RunAfterTool], r[ToolField::RunAfterToolArguments]);
     },
     [](const ToolRow& r, const WineContext& wine) {
         return missingOrOff(r, ToolField::RunAfterToolEnabled, ToolField::RunAfterTool, wine);
     }},
    {{"Alternative Tool Icon", 200},
     [](const ToolRow& r, int) { return fromLocal(r[ToolField::AlternativeToolIcon]); },
     [](const ToolRow& r, const WineContext& wine) {
         return missingOrOff(r, ToolField::AlternativeToolIconEnabled,
                             ToolField::AlternativeToolIcon, wine);
     }},
    {{"Tool Execution Timeout", 150},
     [](const ToolRow& r, int) { return timeoutText(r[ToolField::ToolExecutionTimeout]); },
     nullptr},
    {{"Before Tool Execution Timeout", 200},
     [](const ToolRow& r, int) { return timeoutText(r[ToolField::BeforeToolExecutionTimeout]); },
     nullptr},
    {{"Tool Handle", 70},
     [](const ToolRow& r, int) { return fromLocal(r[ToolField::ToolHandle]); },
     nullptr},
    {{"Output", 170},
     [](const ToolRow& r, int) {
         if (r.isSeparator())
             return QString();
         // A string_view need not end in a null character, so the length is passed along with the
         // data.
         const std::string_view caption = toolOutputCaption(toolOutputOf(r[ToolField::ToolOutput]));
         return QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size()));
     },
     nullptr},
    {{"Ask Before Starting", 130},
     [](const ToolRow& r, int) {
         return r[ToolField::AskBeforeStart] == "1" ? QStringLiteral("Yes") : QString();
     },
     nullptr},
    {{"Show When", 200},
     [](const ToolRow& r, int) { return fromLocal(r[ToolField::ShowWhen]); },
     nullptr},
    {{"Working Folder", 200},
     [](const ToolRow& r, int) { return fromLocal(r[ToolField::WorkingFolder]); },
     nullptr},
    {{"Environment", 200},
     [](const ToolRow& r, int) { return fromLocal(r[ToolField::Environment]); },
     nullptr},
    {{"Stop On Failure", 110},
     [](const ToolRow& r, int) {
         return r[ToolField::StopOnFailure] == "1" ? QStringLiteral("Yes") : QString();
     },
     nullptr},
});

} // namespace

// The list keeps a pointer to this model until the destructor clears it, so the list must outlive
// the model.
ToolTableModel::ToolTableModel(ToolList& tools, const WineContext& wine, QObject* parent)
    : QAbstractTableModel(parent), tools_(tools), wine_(wine) {
    tools_.setObserver(this);
}

ToolTableModel::~ToolTableModel() {
    tools_.setObserver(nullptr);
}

int ToolTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(tools_.size());
}

int ToolTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kToolColumns.size());
}

// The cache key does not include the size or ratio, so pixmaps drawn for the earlier values have
// to be dropped here.
void ToolTableModel::setSharpIcons(int devicePixels, qreal ratio) {
    sharpPixels_ = devicePixels;
    sharpRatio_ = ratio;
    sharp_.clear();
}

// The caller must have checked that images_ is set and that row lies within its images, as data
// does.
QPixmap ToolTableModel::rowIcon(std::size_t row) const {
    const QPixmap& cached = images_->images[row];
    if (sharpPixels_ <= cached.width() || icons::isStandIn(cached) || row >= tools_.size())
        return cached;
    const std::string& source = icons::iconSourceOf(tools_[row]);
    // The image's cacheKey is part of the key, so an icon replaced in the list is drawn sharply
    // again even when its source text is the same.
    const std::string key = std::to_string(cached.cacheKey()) + '|' + source;
    if (const auto it = sharp_.find(key); it != sharp_.end())
        return it->second;
    // Only painted rows are drawn; a long scroll is not kept whole.
    constexpr std::size_t kMostKept = 512;
    // The whole cache is emptied at the limit instead of tracking which icons were used last; rows
    // still in view are drawn again at their next paint.
    if (sharp_.size() >= kMostKept)
        sharp_.clear();
    QPixmap drawn;
    try {
        drawn = QPixmap::fromImage(icons::drawToolIcon(source, wine_, sharpPixels_));
        // The ratio turns device pixels into layout size: 48 pixels at a ratio of 2 take up 24 in
        // the cell.
        drawn.setDevicePixelRatio(sharpRatio_);
    } catch (...) {
        warnCaught(lcGrid, "Drawing a tool's icon for the grid");
        // The fallback is cached under the same key, so a source that cannot be drawn is not tried
        // again on every paint.
        drawn = cached;
    }
    return sharp_.emplace(key, drawn).first->second;
}

// An empty reset makes the views discard what they hold and read each row again, though the list
// itself has not changed.
void ToolTableModel::recreateRows() {
    beginResetModel();
    endResetModel();
}

// Qt must hear of the rows before the list changes, and inserted must follow once it has. Both
// first and last are included.
void ToolTableModel::aboutToInsert(std::size_t first, std::size_t last) {
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
}

void ToolTableModel::inserted() {
    endInsertRows();
}

// A row's number is its index, so a change of position alters the first column of the rows after
// it. When the last row was removed, nothing follows and no signal is sent: with 4 rows left, row
// 4 is past the end.
void ToolTableModel::numbersChangedFrom(std::size_t row) {
    const int first = static_cast<int>(row);
    if (first < rowCount())
        emit dataChanged(index(first, 0), index(rowCount() - 1, 0), {Qt::DisplayRole});
}

void ToolTableModel::aboutToRemove(std::size_t row) {
    // removed is called without a row, so the place is kept here for renumbering the rows that
    // moved up.
    removedAt_ = row;
    beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
}

void ToolTableModel::removed() {
    endRemoveRows();
    numbersChangedFrom(removedAt_);
}

void ToolTableModel::aboutToMove(std::size_t from, std::size_t to) {
    movedRows_ = {std::min(from, to), std::max(from, to)};
    // Qt names the row the moved one is put in front of, before the move.
    const int destination = static_cast<int>(to > from ? to + 1 : to);
    // Moving row 2 to 5 gives destination 6, because the row still occupies its old place when Qt
    // counts; moving row 5 to 2 gives 2.
    beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, destination);
}

void ToolTableModel::moved() {
    endMoveRows();
    // Only rows between the two places have new numbers, ends included: after a move from 2 to 5,
    // or from 5 to 2, those are rows 2 to 5.
    emit dataChanged(index(static_cast<int>(movedRows_.first), 0),
                     index(static_cast<int>(movedRows_.second), 0), {Qt::DisplayRole});
}

void ToolTableModel::changed(std::size_t row) {
    const int r = static_cast<int>(row);
    // No roles are named, so views read the text, colour and icon afresh; one edited field can
    // affect several columns.
    emit dataChanged(index(r, 0), index(r, columnCount() - 1));
}

void ToolTableModel::aboutToReset() {
    beginResetModel();
}

void ToolTableModel::reset() {
    endResetModel();
}

std::vector<GridColumn> toolGridColumns() {
    std::vector<GridColumn> columns;
    for (const ToolColumn& column : kToolColumns)
        columns.push_back(column.designed);
    return columns;
}

// Takes the table as an argument, so text can be had without a model. The row is checked before
// the column: a bad row gives the message, a bad column an empty text.
QString ToolTableModel::cellText(const ToolTable& tools, int row, int column) {
    if (row < 0 || static_cast<std::size_t>(row) >= tools.size())
        return QStringLiteral("This is a bug.");
    if (column < 0 || static_cast<std::size_t>(column) >= kToolColumns.size())
        return {};
    return kToolColumns[static_cast<std::size_t>(column)].text(tools[static_cast<std::size_t>(row)],
                                                               row);
}

QVariant ToolTableModel::cellBackground(const ToolTable& tools, int row, int column,
                                        const WineContext& wine) {
    if (row < 0 || static_cast<std::size_t>(row) >= tools.size() || column < 0 ||
        static_cast<std::size_t>(column) >= kToolColumns.size())
        return {};
    // Columns without a background function hold a null pointer here and keep the normal colour.
    const auto background = kToolColumns[static_cast<std::size_t>(column)].background;
    return background ? background(tools[static_cast<std::size_t>(row)], wine) : QVariant();
}

QVariant ToolTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    try {
        switch (role) {
        case Qt::DisplayRole:
            return cellText(tools_.rows(), index.row(), index.column());
        case Qt::BackgroundRole: {
            const QVariant colour =
                cellBackground(tools_.rows(), index.row(), index.column(), wine_);
            // The column functions return a plain colour, while views expect a brush for this
            // role. An invalid value stays invalid, so no brush is painted.
            return colour.isValid() ? QVariant(QBrush(colour.value<QColor>())) : QVariant();
        }
        case Qt::DecorationRole:
            // Only the number column has icons. The image list may be unset or shorter than the
            // tool list, and such rows simply show none.
            if (index.column() == 0 && images_ &&
                static_cast<std::size_t>(index.row()) < images_->images.size())
                return rowIcon(static_cast<std::size_t>(index.row()));
            return {};
        default:
            return {};
        }
    } catch (...) {
        // A cell that cannot be built must not stop the grid painting.
        warnCaught(lcGrid, "Building a tool cell");
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("This is a bug.")) : QVariant();
    }
}

QVariant ToolTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < columnCount())
        return QString::fromLatin1(
            kToolColumns[static_cast<std::size_t>(section)].designed.caption);
    // Vertical headers, other roles and sections out of range get Qt's default answer.
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace kestrix
