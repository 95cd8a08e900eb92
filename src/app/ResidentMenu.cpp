#include "app/ResidentMenu.h"

#include "app/DesktopNotice.h"
#include "app/ToolMenu.h"
#include "core/WarmProtocol.h"
#include "orchestration/LaunchContext.h"
#include "platform/WarmChannel.h"
#include "platform/Wine.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include <QCursor>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <unistd.h>

namespace kestrix {

namespace {

// A request must arrive right after its connection: the client sends it at once.
constexpr int kRequestWaitMs = 500;
// Saves come as a burst of events (the temporary file, the rename): read once they settle.
constexpr int kReloadDelayMs = 30;

} // namespace

ResidentMenu::ResidentMenu(StoragePlaces places, std::string display, QObject* parent)
    : QObject(parent), places_(std::move(places)), display_(std::move(display)),
      owner_(std::make_unique<QWidget>()), settings_(places_) {
    menu_ = new ToolMenu(owner_.get());
    connect(menu_, &ToolMenu::toolChosen, this, &ResidentMenu::toolChosen);
    connect(menu_, &ToolMenu::configureChosen, this, [this] {
        if (client_ >= 0)
            answer({WarmReply::Kind::Configure, {}});
    });
    connect(menu_->menu(), &QMenu::aboutToHide, this, &ResidentMenu::menuHidden);
    popup_ = [](QWidget* menu, QPoint at) {
        QCursor::setPos(pointerInMenu(at));
        static_cast<QMenu*>(menu)->popup(at);
    };
    reload_ = new QTimer(this);
    reload_->setSingleShot(true);
    reload_->setInterval(kReloadDelayMs);
    connect(reload_, &QTimer::timeout, this, &ResidentMenu::reload);
}

ResidentMenu::~ResidentMenu() {
    endRequest();
    if (listener_ >= 0)
        ::close(listener_);
    if (lock_ >= 0)
        ::close(lock_);
}

bool ResidentMenu::start(std::string& why) {
    const auto folder = platform::warmFolder(true);
    if (!folder) {
        why = "no private folder in $XDG_RUNTIME_DIR for the socket";
        return false;
    }
    lock_ = platform::lockWarm(platform::warmLockPath(*folder, display_));
    if (lock_ < 0) {
        why = "another resident Kestrix serves display " + display_;
        return false;
    }
    watchSettings();
    reload();
    // Shown once off screen: the native window, the fonts, the style and the first icons are
    // ready, so the first real request costs little more than the next ones.
    QMenu* menu = menu_->menu();
    menu->winId();
    menu->setAttribute(Qt::WA_DontShowOnScreen, true);
    menu->popup(QCursor::pos());
    menu->grab();
    menu->hide();
    menu->setAttribute(Qt::WA_DontShowOnScreen, false);
    listener_ = platform::listenWarm(platform::warmSocketPath(*folder, display_));
    if (listener_ < 0) {
        why = "cannot listen at " + platform::warmSocketPath(*folder, display_);
        return false;
    }
    incoming_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(incoming_, &QSocketNotifier::activated, this, &ResidentMenu::acceptConnections);
    return true;
}

void ResidentMenu::setPopupMenu(std::function<void(QWidget*, QPoint)> popup) {
    popup_ = std::move(popup);
}

QWidget* ResidentMenu::menu() const {
    return menu_->menu();
}

void ResidentMenu::watchSettings() {
    watcher_ = new QFileSystemWatcher(this);
    // A save replaces the file by a rename, which the folder sees; the icon cache is
    // rewritten file by file.
    for (const std::string& folder : {places_.settingsFolder, places_.cacheFolder + "IconCache"})
        if (!folder.empty())
            watcher_->addPath(fromLocal(folder));
    watcher_->addPath(fromLocal(settings_.path()));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &ResidentMenu::settingsChanged);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &ResidentMenu::settingsChanged);
}

void ResidentMenu::settingsChanged() {
    stale_ = true;
    reload_->start();
}

void ResidentMenu::reload() {
    // A file that is replaced is a new file to watch; a cache folder made since is watched too.
    if (watcher_) {
        for (const QString& path :
             {fromLocal(settings_.path()), fromLocal(places_.cacheFolder + "IconCache")})
            if (!watcher_->files().contains(path) && !watcher_->directories().contains(path))
                watcher_->addPath(path);
    }
    if (client_ >= 0) {
        reload_->start(); // never under an open menu
        return;
    }
    try {
        loadedFile_ = platform::fileStatus(settings_.path());
        SettingsData data;
        settings_.load(data);
        tools_ = std::move(data.tools);
        userMacros_ = std::move(data.userMacros);
        // Enabled for the context of the last request, which the next one most likely shares.
        menu_->rebuild(tools_, nullptr, nullptr, places_.cacheFolder, wine_);
        enabledFor_ = wine_;
        stale_ = false;
    } catch (const std::exception& error) {
        // Requests go cold until the file can be read; the cold run says what is wrong.
        qCWarning(lcSettings, "Resident: %s", error.what());
        stale_ = true;
    }
}

void ResidentMenu::acceptConnections() {
    for (;;) {
        const int fd = platform::acceptWarm(listener_, ::getuid());
        if (fd < 0)
            return;
        const auto bytes = platform::readWarmMessage(fd, kRequestWaitMs);
        const auto request = bytes ? decodeWarmRequest(*bytes) : std::nullopt;
        if (request && request->kind == WarmRequest::Kind::Notice) {
            // The client has no window and no bus of its own: told here, never waited for.
            if (request->arguments.size() == 2)
                notifyDesktop(startFailureNotice(fromLocal(request->arguments[0]),
                                                 fromLocal(request->arguments[1])));
            platform::writeWarmMessage(fd, encodeWarmReply({WarmReply::Kind::Nothing, {}}));
            ::close(fd);
            continue;
        }
        if (request && request->kind == WarmRequest::Kind::Quit) {
            platform::writeWarmMessage(fd, encodeWarmReply({WarmReply::Kind::Nothing, {}}));
            ::close(fd);
            emit quitRequested();
            return;
        }
        const char* display = request ? request->variable("DISPLAY") : nullptr;
        const auto file = platform::fileStatus(settings_.path());
        if (!stale_ && (file.has_value() != loadedFile_.has_value() ||
                        (file && (file->size != loadedFile_->size ||
                                  file->modifiedNs != loadedFile_->modifiedNs))))
            settingsChanged();
        // One menu at a time, for this display, from settings as they are now.
        if (!request || client_ >= 0 || stale_ || !display || display_ != display) {
            platform::writeWarmMessage(fd, encodeWarmReply({WarmReply::Kind::Cold, {}}));
            ::close(fd);
            continue;
        }
        client_ = fd;
        serve(*request);
    }
}

void ResidentMenu::serve(const WarmRequest& request) {
    answered_ = false;
    ++served_;
    arguments_ = request.arguments;
    // Item 0 is the client's path; no macro reads it.
    if (arguments_.empty())
        arguments_.emplace_back();
    wine_ = wineContextFrom([&request](const char* name) -> const char* {
        for (const std::string_view carried : kWarmVariables)
            if (carried == name)
                return request.variable(name);
        return std::getenv(name);
    });
    if (enabledFor_ != wine_) {
        menu_->enableEntries(tools_, wine_);
        enabledFor_ = wine_;
    }
    clientWatch_ = new QSocketNotifier(client_, QSocketNotifier::Read, this);
    connect(clientWatch_, &QSocketNotifier::activated, this, &ResidentMenu::clientActivity);
    popup_(menu_->menu(), QCursor::pos());
}

void ResidentMenu::clientActivity() {
    // The client sends nothing more: this is its end. Its menu goes with it.
    if (client_ >= 0 && platform::warmPeerGone(client_)) {
        answered_ = true;
        menu_->menu()->hide();
        endRequest();
    }
}

void ResidentMenu::menuHidden() {
    // A chosen entry is told after the menu hid (queued, twice over here, so that its
    // answer comes first); without one, the user closed the menu.
    // Only the menu of the request being served counts (not the off-screen show at start).
    QMetaObject::invokeMethod(
        this,
        [this, request = served_] {
            QMetaObject::invokeMethod(
                this,
                [this, request] {
                    if (client_ >= 0 && !answered_ && request == served_)
                        answer({WarmReply::Kind::Nothing, {}});
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ResidentMenu::toolChosen(int toolNumber) {
    if (client_ < 0 || toolNumber < 0 || static_cast<std::size_t>(toolNumber) >= tools_.size())
        return;
    LaunchContext context = LaunchContext::forValues(arguments_, wine_);
    context.setUserMacros(userMacros_);
    answer({WarmReply::Kind::Run, resolveLaunchChain(tools_[static_cast<std::size_t>(toolNumber)],
                                                     context.programMacros())});
}

void ResidentMenu::answer(const WarmReply& reply) {
    answered_ = true;
    if (client_ >= 0)
        platform::writeWarmMessage(client_, encodeWarmReply(reply));
    endRequest();
    menu_->menu()->hide();
}

void ResidentMenu::endRequest() {
    if (clientWatch_) {
        clientWatch_->setEnabled(false);
        clientWatch_->deleteLater();
        clientWatch_ = nullptr;
    }
    if (client_ >= 0)
        ::close(client_);
    client_ = -1;
}

} // namespace kestrix
