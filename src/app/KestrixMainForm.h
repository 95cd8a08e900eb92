#pragma once

#include "core/HostTools.h"
#include "core/IniFile.h"
#include "core/LaunchChain.h"
#include "core/Settings.h"
#include "core/StoragePlaces.h"
#include "core/ToolCommands.h"
#include "core/ToolList.h"
#include "handles/FuncClasses.h"
#include "icons/IconCache.h"
#include "icons/ToolIcons.h"
#include "orchestration/LaunchContext.h"

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QMenu;
class QPushButton;
class VirtualGridView;
class ToolTableModel;
class QTimer;
class TfrmKestrixDebug;
class TfrmKestrixHighlightMenu;

namespace kestrix {
class Anchoring;
}

// The application's main window. In pop-up mode it is never shown: it loads the settings,
// pops its menu up at the pointer and ends. "Configure Kestrix" turns it into the
// configuration window, which saves the settings when it closes.
class TfrmKestrixMain : public QWidget {
    Q_OBJECT
public:
    // The run's values come from `context`, which `debug` shows; the settings file and the
    // icon cache live where `places` says.
    TfrmKestrixMain(kestrix::LaunchContext& context, TfrmKestrixDebug& debug,
                    kestrix::StoragePlaces places, QWidget* parent = nullptr);
    // Everything in one folder (with its trailing separator), as a portable copy keeps it.
    TfrmKestrixMain(kestrix::LaunchContext& context, TfrmKestrixDebug& debug,
                    const std::string& folder, QWidget* parent = nullptr)
        : TfrmKestrixMain(context, debug, kestrix::StoragePlaces{folder, folder}, parent) {}
    ~TfrmKestrixMain() override;

    void LoadSettings();
    // What LoadSettings reads from the settings file before it applies it; main() runs it
    // on a thread while Qt connects to the display.
    static kestrix::StoredSettings readSettingsFile(const std::string& path);
    // The settings file as read in advance; the first LoadSettings takes it (with the error
    // reading it raised, if any) instead of reading the file again.
    void preloadSettings(std::future<kestrix::StoredSettings> settings) {
        preloadedSettings_ = std::move(settings);
    }
    void SaveSettings();
    void RebuildPopupMenu();
    void ConfigureKestrix1Click();
    void rdgrpItemHeightClick();
    // The configuration window's controls and its tool grid are built when it first opens:
    // the pop-up run, which is most runs, never shows them. Until then the control and grid
    // pointers below are null, and the options are kept by the members behind them.
    void createControls();
    void createGrid(); // the controls first

    void LoadIconCache();
    void RefreshToolIcon(int toolNumber);
    // The configuration commands; `sender` tells Add Tool from Add Separator.
    void btnAddToolClick(QObject* sender);
    void btnDuplicateToolClick();
    void btnEditToolClick();
    void btnRemoveToolClick();
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnSaveListOfToolsClick();
    void btnGenerateFakeToolsClick();
    void btnTestMenuClick();
    void btnAddToolsFromZarvoCompilerClick();
    void btnSelfAddToZarvoCompilerClick();
    // What Kestrix writes into a host's list: its executable, every macro, its title.
    static kestrix::SelfEntry selfEntry();
    void btnRebuildIconCacheClick();
    void btnDisplayDebugInfoClick();
    // The handler of every tool entry; a negative tool number starts nothing. In the
    // configuration window the chain runs on a thread of its own, so that its waits never
    // freeze the window.
    void GenericToolClick(int toolNumber);
    // Launch chains still running off the GUI thread.
    int runningChains() const { return *runningChains_; }
    std::string ReplaceMacros(const std::string& text) const;

    // -1 when no item is selected, 0 "16 px", 1 "32 px".
    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    bool displayHighlighter() const { return displayHighlighter_; }
    void setDisplayHighlighter(bool on);
    bool convertCRLFFromINI() const { return convertCRLFFromINI_; }
    void setConvertCRLFFromINI(bool on);

    std::string settingsPath() const { return kestrix::settingsFileOf(places_); }
    // Where a settings file that could not be loaded is kept before it is saved over.
    std::string settingsBackupPath() const { return settingsPath() + ".bak"; }
    // Why the settings could not be loaded at start-up; empty when they were.
    const std::string& loadError() const { return loadError_; }

    // The tool table; every change goes through it, and the grid follows.
    kestrix::ToolList toolList;
    const kestrix::ToolTable& tools() const { return toolList.rows(); }
    THandleGenerator& HandleGenerator1 = toolList.handles();
    bool CloseAfterMenu = true;
    int ConfigWidth = 0;
    int ConfigHeight = 0;

    QTimer* tmrStartup = nullptr;
    QTimer* tmrClose = nullptr;
    QMenu* pmMain = nullptr;
    QAction* ConfigureKestrix1 = nullptr;
    QAction* N1 = nullptr;
    QGroupBox* rdgrpItemHeight = nullptr;
    QButtonGroup* itemHeightButtons = nullptr;
    QCheckBox* chkDisplayHighlighter = nullptr;
    QCheckBox* chkConvertCRLFFromINI = nullptr;
    VirtualGridView* vstTools = nullptr;
    ToolTableModel* toolModel = nullptr;
    QPushButton* btnAddTool = nullptr;
    QPushButton* btnEditTool = nullptr;
    QPushButton* btnRemoveTool = nullptr;
    QPushButton* btnAddSeparator = nullptr;
    QPushButton* btnDuplicateTool = nullptr;
    QPushButton* btnMoveUp = nullptr;
    QPushButton* btnMoveDown = nullptr;
    QPushButton* btnRebuildIconCache = nullptr;
    QPushButton* btnTestMenu = nullptr;
    QPushButton* btnSaveListOfTools = nullptr;
    QPushButton* btnGenerateFakeTools = nullptr;
    QPushButton* btnDisplayDebugInfo = nullptr;
    QPushButton* btnAddToolsFromZarvoCompiler = nullptr;
    QPushButton* btnSelfAddToZarvoCompiler = nullptr;
    kestrix::icons::ImageList imglst16px;
    kestrix::icons::ImageList imglst32px;

    // Pops a menu up at a screen point and returns when it has closed. Tests replace it so
    // that no real modal menu runs.
    std::function<void(QMenu*, QPoint)> popupMenu;

    // Starts the programs of a launch chain; tests may record instead. Shared with the
    // chains still running on their own threads.
    std::shared_ptr<kestrix::ProcessStarter> processStarter;

    // The clock that names a host file's backup; tests set a fixed one.
    std::function<kestrix::LocalDateTime()> localNow;

    TfrmKestrixHighlightMenu* highlightMenu() const { return highlight_; }

    void tmrStartupTimer();
    void tmrCloseTimer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a configuration command; a failure ends it at that step and shows the system's
    // message, instead of escaping into the event loop.
    void runCommand(const std::function<void()>& command);
    void FormCreate();
    void repaintGrid();
    void loadSettingsFromFile();
    QPushButton* addButton(const QString& caption, QRect place, int anchors,
                           void (TfrmKestrixMain::*handler)());
    // A check box that shows `option` and changes it when toggled.
    QCheckBox* addOption(const QString& caption, bool& option);
    // The item-height choice shows itemIndex_ (nothing before the controls exist).
    void showItemIndex();
    // The two buttons that share btnAddToolClick, each passing itself as the sender.
    void addToolClicked();
    void addSeparatorClicked();

    std::unique_ptr<kestrix::icons::IconMemo> iconMemo_;
    // The cache key of the image each tool entry shows, by tool number.
    std::vector<qint64> menuIconKeys_;

    class CommandUi;
    std::unique_ptr<CommandUi> commandUi_;
    std::unique_ptr<kestrix::ToolCommands> commands_;
    std::shared_ptr<std::atomic<int>> runningChains_ = std::make_shared<std::atomic<int>>(0);

    kestrix::LaunchContext& context_;
    TfrmKestrixDebug& debug_;
    kestrix::StoragePlaces places_;
    std::future<kestrix::StoredSettings> preloadedSettings_;
    std::string loadError_;
    int itemIndex_ = 0;
    bool displayHighlighter_ = true;
    bool convertCRLFFromINI_ = true;
    kestrix::Anchoring* anchoring_ = nullptr;
    TfrmKestrixHighlightMenu* highlight_ = nullptr;
};
