#pragma once

#include "core/Settings.h"
#include "core/ToolList.h"
#include "core/WinePaths.h"
#include "icons/IconCache.h"

#include <QObject>
#include <QSize>
#include <cstddef>
#include <functional>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QMenu;
class QPushButton;
class QWidget;

namespace kestrix {

class Anchoring;
class ToolTableModel;
class VirtualGridView;

// The configuration window's controls on the main window: the tool grid, the command
// buttons, the item-height choice and the two option check boxes, at their designed places.
// They are built when the window first opens (the pop-up run never shows them); until then
// the options are kept here, and the controls built later show them and write back to them.
class ConfigurationWindow : public QObject {
    Q_OBJECT
public:
    // What each button does; the window runs them as the user clicks.
    struct Commands {
        std::function<void()> addTool, editTool, removeTool, addSeparator, duplicateTool, moveUp,
            moveDown, rebuildIconCache, testMenu, saveListOfTools, generateFakeTools,
            displayDebugInfo, addToolsFromHost, selfAddToHost;
        // The user turned "Keep Kestrix ready for a faster menu" on or off.
        std::function<void(bool)> keepReadyChanged;
        // The questions a tool may ask when it starts.
        std::function<void()> editQuestions;
        // Tool sets as files: the selected rows written out, a file's rows appended.
        std::function<void()> exportSelectedTools, importToolsFromFile;
        // "Kestrix Again" installed into a host's list beside Kestrix's own entry.
        std::function<void()> addAgainToHost{};
    };

    // The grid marks a tool's missing files as `wine` finds them.
    ConfigurationWindow(QWidget& window, ToolList& tools, const WineContext& wine,
                        const icons::ImageList& small, const icons::ImageList& large,
                        Commands commands);
    // The grid's model follows the tool list, so it goes first.
    ~ConfigurationWindow() override;

    void createControls();
    void createGrid(); // the controls first

    // The window at `size` (no smaller than designed), shown with the grid focused.
    void open(QSize size);
    // The window's designed client area, which the designed places of its controls refer to.
    static constexpr QSize kDesignedClient{931, 299};
    // The designed outer size, which is also the smallest the window may get.
    static constexpr QSize kMinimumSize{947, 338};
    static QSize minimumSize();
    // Where a control designed at `designed` stands in a client area of `client`: it keeps its
    // distance to the bottom edge, and where `anchoredRight`, to the right edge too.
    static QRect placeFor(QRect designed, QSize client, bool anchoredRight);
    // The place and size to store for a window now at `current`: where the window was only
    // fitted to a smaller screen, and not moved or resized since, the place it was opened
    // from, so a larger screen gets its size back; otherwise `current`.
    QRect placeToStore(QRect current) const;

    // The grid's row for commands on one row (-1 for none), every selected row, its focus and
    // its repaint; harmless before the grid exists.
    int selectedRow() const;
    std::vector<std::size_t> selectedRows() const;
    void selectRow(std::size_t row);
    // Exactly these rows, the focus on the first.
    void selectRows(const std::vector<std::size_t>& rows);
    void focusGrid();
    void repaintGrid();

    // The options as the controls show them (kept here until the controls exist).
    const Options& options() const { return options_; }
    void setOptions(const Options& options);
    // One flag option, its check box following.
    void setOption(bool Options::*option, bool on);
    // -1 when no item is selected, 0 "16 px", 1 "32 px".
    int itemIndex() const { return options_.itemHeight; }
    void setItemIndex(int index);
    void applyItemHeight();

protected:
    // Fits the window's frame to the screen once the window manager has framed it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the window's frame (title bar and borders, known only once the window manager
    // has framed the window) at the place it was given reaches beyond the screen's available
    // area, the window is moved and shrunk the same way its stored place was; a frame that
    // fits is left where it is. True once the frame was seen.
    bool fitFrameToScreen();

    QPushButton* addButton(const char* name, const QString& caption, QRect place, int anchors,
                           const std::function<void()>& command);
    // "Tool Sets", whose menu exports the selected tools or imports a file of them.
    void addToolSetsButton(QRect place, int anchors);
    // A check box per flag option, which shows it and changes it when toggled.
    void addOptionBoxes();
    // The item-height choice shows itemIndex_ (nothing before the controls exist).
    void showItemIndex();

    QWidget& window_;
    ToolList& tools_;
    const WineContext& wine_;
    const icons::ImageList& small_;
    const icons::ImageList& large_;
    Commands commands_;
    Options options_;
    // Set when the window opens, until its frame has been fitted once.
    bool fitFramePending_ = false;
    // The designed minimum, or the screen's size where that is smaller (the contents then
    // scroll).
    QSize minimum_ = kMinimumSize;
    // The place (frame top-left) and client size the window was opened from, and those it
    // was given after fitting; equal where nothing had to be fitted.
    QRect stored_;
    QRect placed_;

    Anchoring* anchoring_ = nullptr;
    QGroupBox* rdgrpItemHeight = nullptr;
    QButtonGroup* itemHeightButtons = nullptr;
    VirtualGridView* vstTools = nullptr;
    ToolTableModel* toolModel = nullptr;
    QPushButton* btnAddTool = nullptr;
    QPushButton* btnRemoveTool = nullptr;
    QMenu* toolSetsMenu_ = nullptr;
    QAction* recentTools_ = nullptr; // the option, checkable in that menu
};

} // namespace kestrix
