#pragma once

#include "app/ConfigurationSession.h"
#include "app/ConfigurationWindow.h"
#include "app/PopupRun.h"
#include "app/ToolMenu.h"
#include "core/HostTools.h"
#include "core/IniFile.h"
#include "core/LaunchChain.h"
#include "core/Settings.h"
#include "core/StartRequest.h"
#include "core/StoragePlaces.h"
#include "core/ToolCommands.h"
#include "core/ToolList.h"
#include "handles/FuncClasses.h"
#include "icons/IconCache.h"
#include "icons/ToolIcons.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/SettingsStore.h"
#include "orchestration/ToolLauncher.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLockFile;
class QMenu;
class QPushButton;

namespace kestrix {

class VirtualGridView;
class ToolTableModel;
class TfrmKestrixDebug;
class TfrmKestrixHighlightMenu;

class Anchoring;

// The project's icon, which every window shows in task bars and window lists.
QImage readWindowIcon();
// The application's window icon, read when the first window that shows it is about to show.
void giveWindowsTheIconWhenOneShows();

// The application's main window, and the facade over the run's parts. In pop-up mode it is
// never shown: the pop-up run loads the settings, pops the tool menu up at the pointer and
// ends. "Configure Kestrix" turns it into the configuration window, which saves the
// settings when it closes. Its controls are private children named as designed
// ("vstTools", "btnAddTool", ...).
class TfrmKestrixMain : public QWidget {
    Q_OBJECT
public:
    // The run's values come from `context`, which `debug` shows; the settings file and the
    // icon cache live where `places` says.
    TfrmKestrixMain(LaunchContext& context, TfrmKestrixDebug& debug, StoragePlaces places,
                    QWidget* parent = nullptr);
    // Everything in one folder (with its trailing separator), as a portable copy keeps it.
    TfrmKestrixMain(LaunchContext& context, TfrmKestrixDebug& debug, const std::string& folder,
                    QWidget* parent = nullptr)
        : TfrmKestrixMain(context, debug, StoragePlaces{folder, folder, false, folder}, parent) {}
    ~TfrmKestrixMain() override;

    void LoadSettings();
    // The settings file as read in advance (SettingsStore::read); the first LoadSettings
    // takes it instead of reading the file again.
    void preloadSettings(std::future<StoredSettings> settings) {
        session_->settings().preload(std::move(settings));
    }
    // Asks first when the file changed since it was loaded: Overwrite, Reload (this window's
    // changes are dropped) or Cancel.
    SettingsStore::SaveOutcome SaveSettings();
    void RebuildPopupMenu();
    void ConfigureKestrix1Click();
    // A run without a menu (--again, --tool): the tool `pick` names starts, then Kestrix ends.
    void startPickedAtStart(const ToolPick& pick);
    // The configuration window's controls and its tool grid are built when it first opens:
    // the pop-up run, which is most runs, never shows them.
    void createControls() { config().createControls(); }
    void createGrid() { config().createGrid(); } // the controls first

    void LoadIconCache() { session_->loadIconCache(); }
    void RefreshToolIcon(int toolNumber);
    // The configuration commands; `sender` tells Add Tool from Add Separator.
    void btnAddToolClick(QObject* sender);
    void btnDuplicateToolClick();
    void btnEditToolClick();
    void btnRemoveToolClick();
    void btnQuestionsClick();
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnSaveListOfToolsClick();
    void btnGenerateFakeToolsClick();
    void btnTestMenuClick();
    void btnAddToolsFromZarvoCompilerClick();
    void btnSelfAddToZarvoCompilerClick();
    // "Kestrix Again" (--again before the all-macros string) into a host's list, in a slot of
    // its own.
    void addAgainToHostClicked();
    void exportSelectedToolsClicked();
    void importToolsFromFileClicked();
    // What Kestrix writes into a host's list: its executable (kestrix-client while Kestrix is
    // kept ready), every macro, its title.
    SelfEntry selfEntry() const;
    // "Keep Kestrix ready for a faster menu" clicked: the resident instance and its autostart
    // entry follow at once.
    void keepReadyChanged(bool on) { session_->keepReadyChanged(on); }
    void btnRebuildIconCacheClick();
    void btnDisplayDebugInfoClick();
    // The handler of every tool entry (see PopupRun::toolChosen).
    void GenericToolClick(int toolNumber) { run_->toolChosen(toolNumber); }
    // Launch chains still running off the GUI thread.
    int runningChains() const { return launcher_.running(); }

    // -1 when no item is selected, 0 "16 px", 1 "32 px".
    int itemIndex() const { return config().itemIndex(); }
    void setItemIndex(int index) { config().setItemIndex(index); }
    bool displayHighlighter() const { return config().options().displayHighlighter; }
    void setDisplayHighlighter(bool on) { config().setOption(&Options::displayHighlighter, on); }
    bool convertCRLFFromINI() const { return config().options().convertCRLFFromINI; }

    std::string settingsPath() const { return session_->settings().path(); }
    // Why the settings could not be loaded at start-up; empty when they were.
    const std::string& loadError() const { return session_->settings().loadError(); }

    // The tool table; every change goes through it, and the grid and the menu follow.
    ToolList& toolList() { return toolList_; }
    const ToolTable& tools() const { return toolList_.rows(); }
    THandleGenerator& HandleGenerator1() { return toolList_.handles(); }
    WindowMode mode() const { return run_->mode(); }
    bool closeAfterMenu() const { return run_->closeAfterMenu(); }
    // The configuration window's size as loaded, which it opens with.
    QSize configSize() const { return session_->configSize(); }
    const icons::ImageList& imglst16px() const { return session_->smallIcons(); }
    const icons::ImageList& imglst32px() const { return session_->largeIcons(); }

    // Test seams: how a menu pops up, what starts a chain's programs, the clock that names a
    // host file's backup, what turning "Keep Kestrix ready" on or off does.
    void setPopupMenu(std::function<void(QMenu*, QPoint)> popup);
    void setProcessStarter(std::shared_ptr<ProcessStarter> starter);
    void setClock(std::function<LocalDateTime()> now) { localNow_ = std::move(now); }
    void setKeepReadyAction(std::function<void(bool on)> action) {
        session_->setKeepReadyAction(std::move(action));
    }

    TfrmKestrixHighlightMenu* highlightMenu() const;

    void tmrStartupTimer();
    void tmrCloseTimer();
    // `kestrix --configure`: the configuration window instead of the menu, as "Configure
    // Kestrix" opens it.
    void configureAtStart();

    // A request from outside to end (SIGTERM, SIGHUP, SIGINT): the configuration window closes
    // as if the user closed it, saving first; the pop-up run just ends.
    void endOnRequest();
    // The session manager's request to save: the configuration window saves, as Save List of
    // Tools does.
    void commitData();

signals:
    // The program is about to end (the event loop is told to quit).
    void runEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a configuration command; a failure ends it at that step and shows the system's
    // message, instead of escaping into the event loop.
    void runCommand(const std::function<void()>& command);
    void FormCreate();
    void endRun();
    // The two buttons that share btnAddToolClick, each passing itself as the sender.
    void addToolClicked();
    void addSeparatorClicked();
    ConfigurationWindow& config() { return session_->controls(); }
    const ConfigurationWindow& config() const { return session_->controls(); }

    ToolList toolList_;

    class CommandUi;
    std::unique_ptr<CommandUi> commandUi_;
    std::unique_ptr<ToolCommands> commands_;
    ToolLauncher launcher_;
    std::function<LocalDateTime()> localNow_;

    LaunchContext& context_;
    TfrmKestrixDebug& debug_;
    std::string stateFile_; // where output windows keep the first lines patterns are tried on

    ToolMenu* menu_ = nullptr;
    ConfigurationSession* session_ = nullptr;
    PopupRun* run_ = nullptr;
};

} // namespace kestrix
