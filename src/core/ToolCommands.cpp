/*
 * Carries out the configuration window's tool commands on a ToolList, talking to the user through
 * a ToolCommandUi. A command first refuses or asks, then changes the list, then has the window
 * refresh icons, grid and menu. Duplicate, remove and move branch on selection(): several rows go
 * to a method of their own, a single one goes through selectedRow(), where a negative number means
 * none. Row numbers are plain indexes that shift as the list changes, so the loops pick an order
 * that keeps the remaining ones valid.
 */
#include "core/ToolCommands.h"

#include "core/IntText.h"

#include <algorithm>

namespace kestrix {

ToolRow separatorRow() {
    ToolRow row = blankRow();
    row[ToolField::ToolName] = "-";
    return row;
}

ToolRow fakeToolRow(std::uint32_t n) {
    const std::string number = std::to_string(n);
    ToolRow row;
    row[ToolField::ToolName] = "Tool number " + number;
    row[ToolField::ToolPath] = "Path to Tool number " + number;
    row[ToolField::RunBeforeTool] = "RunBefore Tool number " + number;
    row[ToolField::RunAfterTool] = "RunAfter Tool number " + number;
    row[ToolField::ToolArguments] = "Path to Tool number args " + number;
    row[ToolField::RunBeforeToolArguments] = "RunBefore Tool number args " + number;
    row[ToolField::RunAfterToolArguments] = "RunAfter Tool number args " + number;
    row[ToolField::AlternativeToolIcon] = "Alternative Tool number " + number;
    row[ToolField::RunBeforeToolEnabled] = "1";
    row[ToolField::RunAfterToolEnabled] = "1";
    row[ToolField::AlternativeToolIconEnabled] = "1";
    row[ToolField::ToolExecutionTimeout] = std::to_string(kDefaultTimeout);
    row[ToolField::BeforeToolExecutionTimeout] = std::to_string(kDefaultTimeout);
    return row;
}

std::string ToolCommands::limitMessage() const {
    return "Can't add more tools. The upper limit of " + std::to_string(list_.limit()) +
           " was reached.";
}

// True means the error has been shown and the caller must stop. The list can be full below its row
// limit, when the handles have run out.
bool ToolCommands::refuseWhenFull() {
    if (!list_.full())
        return false;
    ui_.showError(limitMessage());
    return true;
}

// Leaves the menu alone; both callers rebuild it themselves, addTool() even after a cancelled
// dialog.
void ToolCommands::appendAndRefresh(ToolRow row) {
    const std::size_t added = list_.append(std::move(row));
    ui_.refreshToolIcon(added);
    ui_.repaintGrid();
}

void ToolCommands::addTool() {
    if (refuseWhenFull())
        return;
    ToolRecord rec;
    if (ui_.executeEditToolDialog(AddToolMode, rec))
        appendAndRefresh(rowFromRecord(rec));
    ui_.rebuildPopupMenu(); // whatever the dialog's outcome
}

void ToolCommands::addSeparator() {
    if (refuseWhenFull())
        return;
    appendAndRefresh(separatorRow());
    ui_.rebuildPopupMenu();
}

// Drops indexes past the end of the list. The order must be ascending, because removeSeveral() and
// moveSeveral() take front() as the lowest row.
std::vector<std::size_t> ToolCommands::selection() const {
    std::vector<std::size_t> rows = ui_.selectedRows();
    std::erase_if(rows, [this](std::size_t row) { return row >= list_.size(); });
    return rows;
}

std::string removeSeveralQuestion(const ToolList& list, const std::vector<std::size_t>& rows) {
    std::string text =
        "Are you sure you want to delete the " + std::to_string(rows.size()) + " selected tools: ";
    // Fifteen rows give twelve names followed by " and 3 more"; exactly twelve give the names
    // alone.
    for (std::size_t n = 0; n < rows.size() && n < kRemoveNamesShown; ++n) {
        if (n > 0)
            text += ", ";
        text += list[rows[n]][ToolField::ToolName];
    }
    if (rows.size() > kRemoveNamesShown)
        text += " and " + std::to_string(rows.size() - kRemoveNamesShown) + " more";
    return text + "?";
}

void ToolCommands::duplicateTool() {
    if (refuseWhenFull())
        return;
    if (const auto rows = selection(); rows.size() > 1) {
        duplicateSeveral(rows);
        return;
    }
    const int selected = ui_.selectedRow();
    if (selected < 0) {
        ui_.showError(kNoToolToDuplicate);
        return;
    }
    const std::size_t copy = list_.duplicate(static_cast<std::size_t>(selected));
    ui_.refreshToolIcon(copy);
    ui_.rebuildPopupMenu();
    ui_.selectRow(copy);
    ui_.repaintGrid();
    ui_.focusGrid();
}

void ToolCommands::duplicateSeveral(const std::vector<std::size_t>& rows) {
    std::vector<std::size_t> copies;
    // The caller's test guarantees room for just one copy, so room is tested again before each.
    // With 4999 rows of 5000 and three selected, one copy is made, the message appears and that
    // copy is still selected.
    for (const std::size_t row : rows) {
        if (list_.full()) {
            ui_.showError(limitMessage());
            break;
        }
        copies.push_back(list_.duplicate(row));
    }
    if (!copies.empty())
        ui_.refreshToolIcons(copies.front(), copies.size()); // appended together, in order
    ui_.rebuildPopupMenu();
    ui_.selectRows(copies);
    ui_.repaintGrid();
    ui_.focusGrid();
}

void ToolCommands::editTool() {
    const int selected = ui_.selectedRow();
    if (selected < 0) {
        ui_.showError(kNoToolToEdit);
        return;
    }
    const auto row = static_cast<std::size_t>(selected);
    if (selection().size() > 1)
        ui_.selectRow(row); // what the dialog shows is what stays selected
    // The dialog works on a copy, so cancelling leaves the list as it was.
    ToolRecord rec = recordFromRow(list_[row]);
    if (ui_.executeEditToolDialog(EditToolMode, rec)) {
        list_.replace(row, rowFromRecord(rec));
        ui_.refreshToolIcon(row);
        ui_.repaintGrid();
    }
    ui_.rebuildPopupMenu();
}

void ToolCommands::removeTool() {
    if (list_.size() == 0)
        return;
    if (const auto rows = selection(); rows.size() > 1) {
        removeSeveral(rows);
        return;
    }
    const int selected = ui_.selectedRow();
    if (selected < 0) {
        ui_.showError(kNoToolToRemove);
        return;
    }
    const auto row = static_cast<std::size_t>(selected);
    if (!ui_.confirm("Are you sure you want to delete the selected tool: " +
                     list_[row][ToolField::ToolName] + "?"))
        return;
    list_.remove(row);
    ui_.repaintGrid();
    ui_.rebuildPopupMenu();
}

void ToolCommands::removeSeveral(const std::vector<std::size_t>& rows) {
    if (!ui_.confirm(removeSeveralQuestion(list_, rows)))
        return;
    // Goes from the last row to the first: with rows 1 and 3, removing 1 first would leave the old
    // row 3 at index 2. If rows 3 and 4 of five go, three remain and min(3, 2) selects the new
    // last row.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        list_.remove(*row);
    // The row that now stands where the first one was is selected, as after one removal.
    if (list_.size() > 0)
        ui_.selectRow(std::min(rows.front(), list_.size() - 1));
    ui_.repaintGrid();
    ui_.rebuildPopupMenu();
}

void ToolCommands::moveSeveral(const std::vector<std::size_t>& rows, int by) {
    // Each selected row trades places with the unselected one beside the block; at the
    // list's end the block stays where it is.
    if ((by < 0 && rows.front() == 0) || (by > 0 && rows.back() + 1 >= list_.size()))
        return;
    std::vector<std::size_t> moved;
    if (by < 0) {
        // Upwards the lowest row goes first. In A B C D with rows 2 and 3, C moves to 1 and D to
        // 2, giving A C D B.
        for (const std::size_t row : rows)
            list_.move(row, row - 1);
        for (const std::size_t row : rows)
            moved.push_back(row - 1);
    } else {
        // Downwards the highest goes first. With rows 0 and 1, starting at row 0 would put B at
        // index 0, and the second step would move A again instead of B.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            list_.move(*row, *row + 1);
        for (const std::size_t row : rows)
            moved.push_back(row + 1);
    }
    ui_.selectRows(moved);
    ui_.repaintGrid();
    ui_.rebuildPopupMenu();
}

void ToolCommands::move(int by) {
    if (list_.size() < 2)
        return;
    if (const auto rows = selection(); rows.size() > 1) {
        moveSeveral(rows, by);
        return;
    }
    const int selected = ui_.selectedRow();
    const int target = selected + by;
    // The test of selected is needed on its own: with nothing selected, -1 moved down gives target
    // 0, which is a valid row.
    if (selected < 0 || target < 0 || static_cast<std::size_t>(target) >= list_.size())
        return;
    list_.move(static_cast<std::size_t>(selected), static_cast<std::size_t>(target));
    ui_.selectRow(static_cast<std::size_t>(target));
    ui_.repaintGrid();
    ui_.rebuildPopupMenu();
}

void ToolCommands::moveUp() {
    move(-1);
}

void ToolCommands::moveDown() {
    move(1);
}

void ToolCommands::appendTools(const std::vector<ToolRow>& rows) {
    const std::size_t first = list_.size();
    const std::size_t added = list_.appendRows(rows);
    // The new rows form one block from first. On a cancel they are removed from the back, which
    // restores the former length and frees their handles, and no limit message is shown.
    if (!ui_.refreshToolIcons(first, added)) {
        // Cancelled while their icons were drawn: nothing of the import stays.
        for (std::size_t n = added; n-- > 0;)
            list_.remove(first + n);
    } else if (added < rows.size()) {
        ui_.showError(limitMessage());
    }
    ui_.repaintGrid();
    ui_.rebuildPopupMenu();
}

// Skips refuseWhenFull(), so with every handle taken the row is still appended, carrying handle
// "0".
void ToolCommands::generateFakeTool(std::uint32_t n) {
    const std::size_t added = list_.append(fakeToolRow(n));
    ui_.refreshToolIcon(added);
    ui_.rebuildPopupMenu();
}

} // namespace kestrix
