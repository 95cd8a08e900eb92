#pragma once

#include "core/StoragePlaces.h"
#include "orchestration/WarmServer.h"

#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>
#include <string>

class QFileSystemWatcher;
class QSocketNotifier;
class QTimer;
class QWidget;

namespace kestrix {

class ToolMenu;

// A resident Kestrix (`kestrix --resident`): it keeps the menu of the user's tools built and
// ready, and opens it at the pointer the moment kestrix-client asks. What is served, and how,
// the WarmServer decides; this is its menu, its event loop's watchers and its notices. The
// chosen tool's chain is resolved there and run by the client, as the host's child.
class ResidentMenu : public QObject, private WarmFront {
    Q_OBJECT
public:
    // `display`: the X display this instance serves; `expected`: the Wine context requests
    // most likely come with (the instance's own).
    ResidentMenu(StoragePlaces places, std::string display, WineContext expected,
                 QObject* parent = nullptr);
    ~ResidentMenu() override;

    // Takes the lock for this user and display, listens, builds the menu and shows it once
    // off screen; false with the reason when another instance serves or no socket can be
    // made.
    bool start(std::string& why);

    // Tests: how the menu pops up (by default at the pointer, without waiting).
    void setPopupMenu(std::function<void(QWidget* menu, QPoint at)> popup);
    QWidget* menu() const;
    // Whether a settings change waits to be read into the menu.
    bool stale() const { return server_.stale(); }

signals:
    void quitRequested();

private:
    void rebuild(const ToolTable& tools, const std::vector<Question>& questions,
                 const WineContext& wine) override;
    void enableFor(const ToolTable& tools, const WineContext& wine) override;
    void offerFor(const ToolTable& tools, const std::vector<std::string>& macros,
                  const std::vector<std::string>& arguments) override;
    void showMenu() override;
    void hideMenu() override;
    void watchClient(int fd) override;
    void unwatchClient() override;
    void reloadSoon() override;
    void tellStartFailure(const StartFailure& failure) override;
    void tellNotice(const std::string& summary, const std::string& body,
                    const std::string& picture) override;
    bool shiftHeld() const override;
    void quit() override;
    void showOutput(platform::Descriptor channel) override;
    std::optional<std::vector<std::string>> askToStart(const ToolStart& start) override;
    void offerProject(const ProjectTools* project, const WineContext& wine,
                      const std::vector<std::string>& macros,
                      const std::vector<std::string>& arguments) override;
    void offerRecent(const std::vector<int>& toolNumbers) override;
    bool askTrust(const TrustQuestion& question) override;
    bool askStartAnyway(const std::string& why) override;

    void reload();
    // Shows the menus once off screen, after each rebuild.
    void warmUp();
    // Makes the menus that projects named later will take, from the event loop, once a
    // project has been offered.
    void prepareMenus();
    void watchSettings();
    void menuHidden();

    StoragePlaces places_;
    // The menu's owner: a window that is never shown.
    std::unique_ptr<QWidget> owner_;
    ToolMenu* menu_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* reload_ = nullptr;
    QSocketNotifier* incoming_ = nullptr;
    QSocketNotifier* clientWatch_ = nullptr;
    std::function<void(QWidget*, QPoint)> popup_;
    bool projectNamed_ = false; // since the start
    bool preparing_ = false;
    WarmServer server_;
};

} // namespace kestrix
