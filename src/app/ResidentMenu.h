#pragma once

#include "core/StoragePlaces.h"
#include "core/ToolTable.h"
#include "core/WinePaths.h"
#include "orchestration/SettingsStore.h"
#include "platform/Files.h"

#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QSocketNotifier;
class QTimer;
class QWidget;

namespace kestrix {

class ToolMenu;
struct WarmRequest;
struct WarmReply;

// A resident Kestrix (`kestrix --resident`): it keeps the menu of the user's tools built and
// ready, and opens it at the pointer the moment kestrix-client asks. The chosen tool's chain
// is resolved here and run by the client, as the host's child. Whatever it cannot serve at
// once (another display, a menu already open, settings changed and not yet reloaded) it
// answers "cold", and the client starts a cold kestrix instead, so no request waits and no
// menu is stale.
class ResidentMenu : public QObject {
    Q_OBJECT
public:
    // `display`: the X display this instance serves.
    ResidentMenu(StoragePlaces places, std::string display, QObject* parent = nullptr);
    ~ResidentMenu() override;

    // Takes the lock for this user and display, listens, builds the menu and shows it once
    // off screen; false with the reason when another instance serves or no socket can be
    // made.
    bool start(std::string& why);

    // Tests: how the menu pops up (by default at the pointer, without waiting).
    void setPopupMenu(std::function<void(QWidget* menu, QPoint at)> popup);
    QWidget* menu() const;
    // Whether a settings change waits to be read into the menu.
    bool stale() const { return stale_; }

signals:
    void quitRequested();

private:
    void reload();
    void settingsChanged();
    void watchSettings();
    void acceptConnections();
    void serve(const WarmRequest& request);
    void answer(const WarmReply& reply);
    void clientActivity();
    void menuHidden();
    void toolChosen(int toolNumber);
    void endRequest();
    // The entries' enabled state follows the programs as the request's Wine context finds them.
    void enableFor(const WineContext& wine);

    StoragePlaces places_;
    std::string display_;
    // The menu's owner: a window that is never shown.
    std::unique_ptr<QWidget> owner_;
    SettingsStore settings_;
    ToolTable tools_;
    std::vector<std::string> userMacros_;
    ToolMenu* menu_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* reload_ = nullptr;
    bool stale_ = true;
    // The settings file as the menu was built from it: a request finding it otherwise goes
    // cold, even before the change has been reported.
    std::optional<platform::FileStatus> loadedFile_;
    std::optional<WineContext> enabledFor_;

    int lock_ = -1;
    int listener_ = -1;
    QSocketNotifier* incoming_ = nullptr;
    // The one request being served, if any.
    int client_ = -1;
    QSocketNotifier* clientWatch_ = nullptr;
    std::vector<std::string> arguments_;
    WineContext wine_;
    bool answered_ = false;
    // Requests served so far; a hidden menu answers only for the request it was shown for.
    unsigned served_ = 0;
    std::function<void(QWidget*, QPoint)> popup_;
};

} // namespace kestrix
