/*
 * Checks the tool grid from the model's static text and colour functions up to a live view with
 * keys and mouse. Cell texts and backgrounds are asked straight from ToolTableModel with a tool
 * table, and the backgrounds also depend on which files exist at that moment. The later tests put
 * a model behind a VirtualGridView, or give it icon lists, and look at column sizes, selection,
 * signals and the pixmaps it returns. Real files in the fixture's temporary folder stand for tools
 * and pictures.
 */
#include "app/ToolGrid.h"
#include "../helpers/TempFolder.h"
#include "../helpers/ToolRows.h"
#include "app/VirtualGridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrix;

namespace {

// The colour expected where a cell names a file that is not found.
const QColor kLightRed(255, 224, 224);

class ToolGridTest : public TempFolderTest {
protected:
    // The tool is an ordinary file without an execute bit; its existence is enough for the name
    // cell to stay uncoloured.
    void SetUp() override {
        TempFolderTest::SetUp();
        tool = (dir / "tool").string();
        std::ofstream(tool) << "x";
    }

    // Values are text, as a ToolRow stores them. The three enabled flags are on, so a test that
    // wants a part switched off has to set its flag to "0".
    ToolRow row(const std::string& name, const std::string& path) const {
        return toolRow({{ToolField::ToolName, name},
                        {ToolField::ToolPath, path},
                        {ToolField::RunBeforeToolEnabled, "1"},
                        {ToolField::RunAfterToolEnabled, "1"},
                        {ToolField::AlternativeToolIconEnabled, "1"},
                        {ToolField::ToolExecutionTimeout, "10000"},
                        {ToolField::BeforeToolExecutionTimeout, "-1"},
                        {ToolField::ToolHandle, "42"}});
    }

    std::string tool;
};

// Read from the palette when called, so the expected colour follows the style the tests run under.
QColor button() {
    return QApplication::palette().color(QPalette::Button);
}

} // namespace

TEST_F(ToolGridTest, CellTexts) {
    ToolTable tools;
    ToolRow a = row("Flash", tool);
    a[ToolField::ToolArguments] = "\"%HEX_FILE_NAME\"";
    a[ToolField::RunBeforeTool] = "/bin/pre";
    a[ToolField::AlternativeToolIcon] = " icon.bmp ";
    a[ToolField::ToolExecutionTimeout] = "-2";
    tools.push_back(a);
    ToolRow separator;
    separator[ToolField::ToolName] = "-";
    for (ToolField f : {ToolField::RunBeforeToolEnabled, ToolField::RunAfterToolEnabled,
                        ToolField::AlternativeToolIconEnabled})
        separator[f] = "0";
    separator[ToolField::ToolExecutionTimeout] = "10000";
    separator[ToolField::BeforeToolExecutionTimeout] = "0";
    separator[ToolField::ToolHandle] = "7";
    tools.push_back(separator);

    // Columns 2 to 4 join a path and its arguments with one space, so an empty pair shows as " ".
    // A timeout of "-1" reads "infinite", while "-2" is printed as a plain number, "-2ms". The
    // icon text keeps its outer spaces.
    const std::vector<std::vector<QString>> expected = {
        {"0", "Flash", QString::fromStdString(tool) + " \"%HEX_FILE_NAME\"", "/bin/pre ", " ",
         " icon.bmp ", "-2ms", "infinite", "42"},
        {"1", "-", " ", " ", " ", "", "10000ms", "0ms", "7"},
    };
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(ToolTableModel::cellText(tools, r, c), expected[r][c]) << r << "," << c;
    // The table has rows 0 and 1, so row 2 is out of range and yields a fixed text instead of a
    // read past the end.
    EXPECT_EQ(ToolTableModel::cellText(tools, 2, 1), "This is a bug.");
}

TEST_F(ToolGridTest, BackgroundsFollowTheFilesOnEveryAsk) {
    ToolTable tools;
    tools.push_back(row("ok", tool));
    tools.push_back(row("quoted", "\"" + tool + "\""));
    tools.push_back(row("-", ""));
    // One row covers the other coloured columns: an empty path with its flag on, an existing path
    // with its flag off, and a picture that does not exist yet.
    ToolRow parts = row("parts", tool);
    parts[ToolField::RunBeforeTool] = "";
    parts[ToolField::RunAfterTool] = tool;
    parts[ToolField::RunAfterToolEnabled] = "0";
    parts[ToolField::AlternativeToolIcon] = (dir / "later.bmp").string();
    tools.push_back(parts);

    // The lambda holds the table by reference and asks afresh on each call, so changes to rows or
    // files between two checks show up in the second.
    const auto bg = [&](int r, int c) {
        return ToolTableModel::cellBackground(tools, r, c, WineContext{});
    };
    EXPECT_FALSE(bg(0, 1).isValid());
    EXPECT_EQ(bg(1, 1).value<QColor>(), kLightRed) << "quotes are not removed";
    EXPECT_FALSE(bg(2, 1).isValid()) << "a separator's name is never red";
    EXPECT_EQ(bg(3, 3).value<QColor>(), kLightRed) << "empty path, flag on";
    EXPECT_EQ(bg(3, 4).value<QColor>(), button()) << "flag off, file exists";
    EXPECT_EQ(bg(3, 5).value<QColor>(), kLightRed);
    std::ofstream(dir / "later.bmp") << "x";
    EXPECT_FALSE(bg(3, 5).isValid()) << "a created file shows at once";
    // Row 1 has a path that is not found, yet its number, command, timeout and handle columns stay
    // uncoloured.
    for (int c : {0, 2, 6, 7, 8})
        EXPECT_FALSE(bg(1, c).isValid()) << c;

    // A picture is a file at the path as stored: a bare name in the current folder counts, a
    // program found on PATH does not.
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so the old one is kept and put back at the
    // end for the tests that follow.
    fs::current_path(dir);
    std::ofstream(dir / "picture.png") << "x";
    tools[0][ToolField::AlternativeToolIcon] = "picture.png";
    EXPECT_FALSE(bg(0, 5).isValid()) << "a bare picture name beside the current folder";
    tools[0][ToolField::AlternativeToolIcon] = "sh";
    EXPECT_EQ(bg(0, 5).value<QColor>(), kLightRed) << "a program on PATH is no picture";
    fs::current_path(before);
}

TEST_F(ToolGridTest, ColumnsSelectionAndKeys) {
    ToolList tools;
    tools.assign({row("a", tool), row("b", tool)});
    const WineContext noWine;
    ToolTableModel model(tools, noWine);
    VirtualGridView grid;
    grid.setModel(&model);
    grid.setDesignedColumns(toolGridColumns());
    EXPECT_EQ(model.headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(),
              "Before Tool Execution Timeout");
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(2), 300);
    grid.horizontalHeader()->resizeSection(2, 40);
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(2), 300) << "not below its minimum";
    grid.horizontalHeader()->resizeSection(2, 420);
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(2), 420);
    EXPECT_TRUE(grid.horizontalHeader()->sectionsMovable());
    EXPECT_EQ(grid.horizontalHeader()->height(), 22);
    EXPECT_EQ(grid.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(grid.isSortingEnabled());

    // A dragged column keeps its content: texts are chosen by the logical index.
    grid.horizontalHeader()->moveSection(2, 0);
    // moveSection counts visual positions: the column shown third is now shown first, while its
    // logical index is still 2.
    EXPECT_EQ(grid.horizontalHeader()->logicalIndexAt(0), 2);
    // The row has no arguments, so the joining space is left at the end of the path.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(),
              QString::fromStdString(tool) + " ");

    EXPECT_EQ(grid.selectedRow(), -1);
    grid.selectRow(1);
    EXPECT_EQ(grid.selectedRow(), 1);
    // Shift extends the selection as in a list; a command on one row takes the focused row,
    // and a plain key selects one row again.
    QTest::keyClick(&grid, Qt::Key_Up, Qt::ShiftModifier);
    // The selection started at row 1 and the focus moved up to row 0, so both rows are selected
    // and selectedRow() gives the focused one.
    EXPECT_EQ(grid.selectedRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(grid.selectedRow(), 0);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.selectedRows(), std::vector<int>{1});
    model.recreateRows();
    EXPECT_EQ(model.rootNodeCount(), 2);
    EXPECT_EQ(grid.selectedRow(), -1) << "re-created rows are not selected";

    QSignalSpy deletes(&grid, &VirtualGridView::deletePressed);
    QSignalSpy doubles(&grid, &VirtualGridView::gridDoubleClicked);
    // Two keys are pressed and one deletion is expected, so the keys are not interchangeable.
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Backspace);
    EXPECT_EQ(deletes.count(), 1);
    grid.resize(600, 300);
    // Two rows do not reach down to y = 250, so this double click lands on empty space.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(500, 250));
    EXPECT_EQ(doubles.count(), 1) << "anywhere on the grid, also below the rows";
}

// At a device pixel ratio of 2 a 32-pixel row shows 64 device pixels: the icon is drawn from
// its source at 64, not the 32-pixel bitmap stretched (every other pixel lost).
TEST_F(ToolGridTest, SharpIconsAreDrawnFromTheSourceAtTheDevicesSize) {
    QImage checkers(64, 64, QImage::Format_RGB32);
    // Neighbouring pixels differ everywhere: (10, 10) has an even sum and is yellow, (11, 10) an
    // odd one and is blue. A doubled 32-pixel bitmap would show equal pairs instead.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checkers.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 160) : qRgb(255, 200, 0));
    const std::string picture = (dir / "checkers.png").string();
    ASSERT_TRUE(checkers.save(QString::fromStdString(picture)));
    ToolRow a = row("Flash", tool);
    a[ToolField::AlternativeToolIcon] = picture;
    ToolList tools;
    tools.assign({a, a}, {});
    const WineContext wine;
    ToolTableModel model(tools, wine);
    // The first row's bitmap is in the cache; the second's is not (its white stand-in).
    icons::ImageList small, large;
    icons::LoadIconCache((dir / "none").string() + "/", {a}, small, large);
    QPixmap cached(32, 32);
    cached.fill(Qt::red);
    large.images.insert(large.images.begin(), cached);
    model.setStateImages(&large);
    const auto icon = [&](int r) { return model.data(model.index(r, 0), Qt::DecorationRole); };

    // Equal cache keys mean the same pixmap, not merely one that looks alike.
    EXPECT_EQ(icon(0).value<QPixmap>().cacheKey(), cached.cacheKey()) << "as cached by default";
    model.setSharpIcons(64, 2.0);
    const QPixmap sharp = icon(0).value<QPixmap>();
    // 64 device pixels at a ratio of 2 take up 32 logical pixels, so the row keeps its height.
    ASSERT_EQ(sharp.size(), QSize(64, 64));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    const QImage pixels = sharp.toImage();
    EXPECT_NE(pixels.pixel(10, 10), pixels.pixel(11, 10)) << "every source pixel kept";
    EXPECT_EQ(icon(0).value<QPixmap>().cacheKey(), sharp.cacheKey()) << "drawn once";
    EXPECT_TRUE(icons::isStandIn(icon(1).value<QPixmap>())) << "no cache file: still white";
}
