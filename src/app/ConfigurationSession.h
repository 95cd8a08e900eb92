#pragma once

#include "app/ConfigurationWindow.h"
#include "icons/IconCache.h"
#include "orchestration/SettingsStore.h"
#include "platform/ExitHook.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <functional>
#include <future>
#include <memory>
#include <string>

class QCloseEvent;
class QLockFile;
class QWidget;

namespace kestrix {

class LaunchContext;
class PopupRun;
class TfrmKestrixDebug;
class ToolLauncher;
class ToolList;
struct ProjectTools;

// The settings this run loaded, and the configuration window's life. A pop-up run only loads
// the file and builds the menu. Opening the window takes the lock beside the settings file
// (one window per file), fits the stored place to the screen and reads the whole icon cache;
// from then on the window saves when it closes, on request (Save List of Tools, the session
// manager), and from the process's exit when the display is lost; a close while Test Menu
// chains run asks whether to wait for them. It also carries out "Keep Kestrix ready".
class ConfigurationSession : public QObject {
    Q_OBJECT
public:
    // What the session works with; all outlive it.
    struct Parts {
        QWidget& window;
        ToolList& tools;
        LaunchContext& context;
        TfrmKestrixDebug& debug;
        ToolLauncher& launcher;
    };
    // `places` says where the settings file and the icon cache live; `end` ends the program.
    ConfigurationSession(Parts parts, StoragePlaces places, ConfigurationWindow::Commands commands,
                         std::function<void()> end);
    ~ConfigurationSession() override;

    // Set once, before the first load: the run that knows whether this is the pop-up run.
    void setRun(PopupRun& run) { run_ = &run; }

    ConfigurationWindow& controls() { return *controls_; }
    const ConfigurationWindow& controls() const { return *controls_; }
    SettingsStore& settings() { return settings_; }
    const SettingsStore& settings() const { return settings_; }

    // The file's list and options in place of this window's.
    void load();
    // Asks first when the file changed since it was loaded: Overwrite, Reload (this window's
    // changes are dropped) or Cancel.
    SettingsStore::SaveOutcome save();
    // Save List of Tools: a save whose answer was Reload loads the file and rebuilds the menu.
    void saveOnRequest();

    // Opens the configuration window; false (the user told where the other one is) when
    // another window holds this settings file.
    bool open();
    // The window's close box (or a request to end): saves first; false keeps the window
    // open. The program then ends, at once or after the Test Menu chains still running.
    bool close();

    // A session's request to end (SIGTERM, SIGHUP, SIGINT, as at logout): nothing waits for a
    // person, since the session would soon kill the program. The list is saved if that needs
    // no answer; else (the file changed elsewhere, a full or read-only disk) it is written to
    // a recovery copy, named in the log and offered at the next configuration. The caller
    // then ends the program.
    void endWithoutAsking();

    // The pop-up menu rebuilt by the run: with the whole image lists, read afresh from the
    // cache, once the window is open; before, its entries read their icons as painted.
    void rebuildMenu();
    void loadIconCache();
    // The cached icons of `count` rows from `first`, written together; a long run shows its
    // progress over the window, which repaints meanwhile. False when the user cancelled it.
    bool refreshToolIcons(std::size_t first, std::size_t count);
    // Draws the icons of a trusted project's tools again, as a rebuild of the cache does for
    // the user's; the menu shows them once rebuilt.
    void redrawProjectToolIcons(const ProjectTools* project);
    const icons::ImageList& smallIcons() const { return small_; }
    const icons::ImageList& largeIcons() const { return large_; }

    // The window's size as loaded, which it opens with.
    QSize configSize() const { return size_; }

    // "Keep Kestrix ready" turned on or off: the resident instance and its autostart entry
    // follow at once; a failure turns the box back and is thrown.
    void keepReadyChanged(bool on);
    void setKeepReadyAction(std::function<void(bool on)> action) {
        keepReadyAction_ = std::move(action);
    }

protected:
    // Keeps the window's place and size as last moved or resized, for the save at exit.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takeLock();
    // Offers the newest recovery copy left by an end that could not save: used, it replaces
    // the settings file and is loaded; declined, it stays, renamed, and is not offered again.
    void offerRecoveryCopy();
    // The settings as they stand, without asking a widget anything: what a save writes.
    SettingsData current() const;
    bool configuring() const;

    QWidget& window_;
    ToolList& tools_;
    LaunchContext& context_;
    TfrmKestrixDebug& debug_;
    ToolLauncher& launcher_;
    PopupRun* run_ = nullptr;
    StoragePlaces places_;
    SettingsStore settings_;
    std::function<void()> end_;
    std::function<void(bool)> keepReadyAction_;

    icons::ImageList small_;
    icons::ImageList large_;
    std::unique_ptr<icons::IconMemo> iconMemo_;
    ConfigurationWindow* controls_;

    std::unique_ptr<QLockFile> lock_;
    // While the window is open and its edits unsaved: the save at the process's exit.
    std::unique_ptr<platform::ExitHook> saveAtExit_;
    bool ending_ = false;
    QRect lastGeometry_;
    QSize size_;
};

} // namespace kestrix
