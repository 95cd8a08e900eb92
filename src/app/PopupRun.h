#pragma once

#include "core/ToolTableFwd.h"
#include "icons/IconCache.h"
#include "orchestration/MenuSession.h"

#include <QObject>
#include <QPoint>
#include <functional>
#include <optional>
#include <string>

class QMenu;
class QTimer;

namespace kestrix {

class LaunchContext;
class TfrmKestrixHighlightMenu;
class ToolLauncher;
class ToolList;
class ToolMenu;

// What a run of Kestrix is: the pop-up run that the host starts (a menu, a chosen tool, the
// end), or the configuration window that "Configure Kestrix" turns it into.
enum class WindowMode { Popup, Configuration };

// The pop-up run from start to end: the start-up timer loads what the menu shows, the
// optional shrinking frame marks the pointer, the menu pops up there, the chosen entry runs,
// and the close timer ends the program, unless the run became the configuration window.
// The way from a chosen entry to its start is the menu session's, as in the warm resident;
// this is its front, which asks in dialogs and starts the tool.
class PopupRun : public QObject, private MenuFront {
    Q_OBJECT
public:
    struct Steps {
        // Loads the settings and builds the menu; a failure is logged and the menu opens
        // with what could be built.
        std::function<void()> prepare;
        // Whether the shrinking frame shows first.
        std::function<bool()> displayHighlighter;
        // Ends the program (the main window closes).
        std::function<void()> end;
        // Where the answers to questions and trusted project files are remembered ("" nowhere).
        std::string stateFile{};
        // Where a project's tools' icons are cached.
        std::string cacheFolder{};
        // Loads the settings alone, for a run without a menu.
        std::function<void()> load{};
        // Whether the menu offers the tools chosen last first (nothing: it does not).
        std::function<bool()> recentTools{};
    };

    // The timers are children named "tmrStartup" and "tmrClose"; the start-up timer is armed.
    // A chosen tool of `tools` runs through `launcher` with the values of `context`.
    PopupRun(QObject* parent, ToolMenu& menu, const ToolList& tools, const LaunchContext& context,
             ToolLauncher& launcher, Steps steps);
    ~PopupRun() override;

    WindowMode mode() const { return mode_; }
    // From now on the close timer leaves the program running, and the menu (Test Menu) no
    // longer offers to configure.
    void enterConfiguration();
    // No menu this run: the start-up timer is stopped.
    void skipMenu();
    // The close timer leaves the program running; the mode stays.
    void holdClose() { closeAfterMenu_ = false; }
    bool closeAfterMenu() const { return closeAfterMenu_; }

    // Pops a menu up at a screen point and returns when it has closed. Tests replace it so
    // that no real modal menu runs.
    void setPopupMenu(std::function<void(QMenu*, QPoint)> popup) { popupMenu_ = std::move(popup); }
    void popup(QPoint at);

    // The menu built again: the user's tools with the whole image lists when given (the
    // configuration window has them read), else each entry reading its cached icon as it is
    // painted; then the project tool file of the run's values, read afresh (a file changed
    // since is trusted again only when asked) and offered after the user's tools.
    void rebuildMenu(const icons::ImageList* small, const icons::ImageList* large);
    // The project one the menu offers, if any.
    const ProjectTools* project() const { return session_.project(); }
    // The project's entries drawn afresh at the next rebuild: their icons were redrawn.
    void forgetProjectIcons();

    // A tool entry was chosen; a number that names no tool starts nothing. In the pop-up run
    // the chain runs here, before the close timer fires, and the program ends after it. In
    // the configuration window (Test Menu) it runs on a thread of its own, so that its waits,
    // up to forever, never freeze the window.
    void toolChosen(int toolNumber);

    // No menu this run (--again, --tool): the settings are loaded, the project file of the
    // values read, and the tool `pick` names started (or why not told); then the program ends.
    // Shift held asks the tool's questions again.
    void startPicked(const ToolPick& pick);

    // The entry that asks to trust a project's tool file was chosen: its tools are shown with
    // Trust and Cancel (the default); trusted, the menu opens again with them.
    void trustChosen();

    void tmrStartupTimer();
    void tmrCloseTimer();
    TfrmKestrixHighlightMenu* highlightMenu() const { return highlight_; }

private:
    void showMenuAt(QPoint corner);
    // Runs `ask` with the close timer held, so the pop-up run never ends under a question.
    template <typename Ask> auto holdingClose(Ask ask);

    void offerProject(const ProjectTools* project, const LaunchContext& context) override;
    void showMenuAgain() override;
    bool askTrust(const TrustQuestion& question) override;
    std::optional<std::vector<std::string>> askToStart(const ToolStart& start) override;
    bool askStartAnyway(const std::string& why) override;
    void report(const std::string& failure) override;
    void tellUnstarted(const std::string& why) override;
    void startTool(const ToolRow& row, const ProgramMacros& macros,
                   const std::string& picture) override;
    void startNothing() override {}

    QPoint lastCorner_;
    ToolMenu& toolMenu_;
    QMenu& menu_;
    const ToolList& tools_;
    const LaunchContext& context_;
    ToolLauncher& launcher_;
    Steps steps_;
    QTimer* tmrStartup_;
    QTimer* tmrClose_;
    TfrmKestrixHighlightMenu* highlight_ = nullptr;
    std::function<void(QMenu*, QPoint)> popupMenu_;
    WindowMode mode_ = WindowMode::Popup;
    bool closeAfterMenu_ = true;
    MenuSession session_;
};

} // namespace kestrix
