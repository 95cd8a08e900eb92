#pragma once

#include "core/ToolList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// The add/edit dialog's two modes.
enum EditToolDialogMode : std::uint8_t { AddToolMode = 0, EditToolMode = 1 };

ToolRow separatorRow();
// "Tool number n" and its siblings, every part switched on.
ToolRow fakeToolRow(std::uint32_t n);

// What the configuration commands need from the window around them: the grid's selection,
// the repaints, the icon cache and the menu, the prompts and the add/edit dialog. The
// window implements it; tests answer it without a display.
class ToolCommandUi {
public:
    virtual ~ToolCommandUi() = default;
    // The row the row commands act on, or -1: of several selected rows, the one with the
    // focus.
    virtual int selectedRow() const = 0;
    // Every selected row, in the list's order; by default the one above.
    virtual std::vector<std::size_t> selectedRows() const {
        const int row = selectedRow();
        if (row < 0)
            return {};
        return {static_cast<std::size_t>(row)};
    }
    // Selects exactly this row.
    virtual void selectRow(std::size_t row) = 0;
    // Selects exactly these rows (in the list's order), the focus on the first; by default
    // only the first.
    virtual void selectRows(const std::vector<std::size_t>& rows) {
        if (!rows.empty())
            selectRow(rows.front());
    }
    virtual void focusGrid() = 0;
    virtual void repaintGrid() = 0;
    // Rewrites the cached icons of one row.
    virtual void refreshToolIcon(std::size_t row) = 0;
    // The same for `count` rows from `first`; a window may write them all at once, showing
    // progress. False when the user cancelled part way (the rest keep their old icons).
    virtual bool refreshToolIcons(std::size_t first, std::size_t count) {
        for (std::size_t row = first; row < first + count; ++row)
            refreshToolIcon(row);
        return true;
    }
    virtual void rebuildPopupMenu() = 0;
    // An error box with OK.
    virtual void showError(const std::string& text) = 0;
    // An information box with OK.
    virtual void showInformation(const std::string& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool confirm(const std::string& text) = 0;
    // A question with these buttons; the number of the one pressed (`escape` for Escape or
    // the close box). Return presses `preferred`.
    virtual int choose(const std::string& text, const std::vector<std::string>& buttons,
                       int preferred, int escape) = 0;
    // The modal add/edit dialog; true only when it closed through OK.
    virtual bool executeEditToolDialog(EditToolDialogMode mode, ToolRecord& rec) = 0;
    // The window's open-file dialog, which offers the file chosen last time; nothing when
    // the user cancels.
    virtual std::optional<std::string> chooseFile(const std::string& title) = 0;
    // The window's save-file dialog, offering `suggestedName` in the folder of the file chosen
    // last (replacing a file is confirmed there); nothing when the user cancels.
    virtual std::optional<std::string> chooseFileToSave(const std::string& title,
                                                        const std::string& suggestedName) = 0;
};

// The configuration commands. Each decides what to refuse, which rows to act on and what to
// bring up to date; the list itself tells its views about the rows it changed. With one row
// selected each acts on it as it always has; with several, Remove, Duplicate and the moves
// act on them all, and Edit on the one with the focus, to which the selection collapses.
class ToolCommands {
public:
    ToolCommands(ToolList& list, ToolCommandUi& ui) : list_(list), ui_(ui) {}

    void addTool();
    void addSeparator();
    void duplicateTool();
    void editTool();
    void removeTool();
    void moveUp();
    void moveDown();
    // One fake row per call, `n` the number written into its texts; no limit test.
    void generateFakeTool(std::uint32_t n);
    // Appends rows that came from elsewhere (a host's tool list) in order, each with its own
    // handle and icon; stops with the limit message when the handles run out, keeping what
    // was added. The grid and the menu are brought up to date once, at the end.
    void appendTools(const std::vector<ToolRow>& rows);

    std::string limitMessage() const;

private:
    bool refuseWhenFull();
    void appendAndRefresh(ToolRow row);
    void move(int by);
    // The selected rows that exist, in the list's order.
    std::vector<std::size_t> selection() const;
    void removeSeveral(const std::vector<std::size_t>& rows);
    void duplicateSeveral(const std::vector<std::size_t>& rows);
    void moveSeveral(const std::vector<std::size_t>& rows, int by);

    ToolList& list_;
    ToolCommandUi& ui_;
};

// The prompts, character for character.
inline constexpr const char* kNoToolToDuplicate =
    "No tool was selected to be duplicated. Please select a tool.";
inline constexpr const char* kNoToolToEdit =
    "No tool was selected to be edited. Please select a tool.";
inline constexpr const char* kNoToolToRemove =
    "No tool is selected to be removed. Please select a tool.";
// Several rows to remove: how many, and their names, at most this many of them.
inline constexpr std::size_t kRemoveNamesShown = 12;
std::string removeSeveralQuestion(const ToolList& list, const std::vector<std::size_t>& rows);

} // namespace kestrix
