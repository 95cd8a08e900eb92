#include "app/ResidentMenu.h"

#include "app/DesktopNotice.h"
#include "app/Dialogs.h"
#include "app/OutputFeed.h"
#include "app/ToolMenu.h"
#include "app/forms/QuestionsDialog.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include <QCursor>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <utility>

namespace kestrix {

namespace {

// Saves come as a burst of events (the temporary file, the rename): read once they settle.
constexpr int kReloadDelayMs = 30;

} // namespace

ResidentMenu::ResidentMenu(StoragePlaces places, std::string display, WineContext expected,
                           QObject* parent)
    : QObject(parent), places_(places), owner_(std::make_unique<QWidget>()),
      server_(std::move(places), std::move(display), std::move(expected), *this) {
    menu_ = new ToolMenu(owner_.get());
    // One menu per project kept, and one without a project's entries.
    menu_->keepMenus(WarmServer::kProjectsKept + 1);
    connect(menu_, &ToolMenu::toolChosen, this,
            [this](int toolNumber) { server_.toolChosen(toolNumber); });
    connect(menu_, &ToolMenu::configureChosen, this, [this] { server_.configureChosen(); });
    connect(menu_, &ToolMenu::trustChosen, this, [this] { server_.trustChosen(); });
    connect(menu_, &ToolMenu::menuHidden, this, &ResidentMenu::menuHidden);
    popup_ = [](QWidget* menu, QPoint at) {
        QCursor::setPos(pointerInMenu(at));
        static_cast<QMenu*>(menu)->popup(at);
    };
    reload_ = new QTimer(this);
    reload_->setSingleShot(true);
    reload_->setInterval(kReloadDelayMs);
    connect(reload_, &QTimer::timeout, this, &ResidentMenu::reload);
}

ResidentMenu::~ResidentMenu() = default;

bool ResidentMenu::start(std::string& why) {
    if (!server_.start(why))
        return false;
    watchSettings();
    reload(); // and warmUp()
    incoming_ = new QSocketNotifier(server_.listener(), QSocketNotifier::Read, this);
    connect(incoming_, &QSocketNotifier::activated, this, [this] { server_.acceptConnections(); });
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
    watcher_->addPath(fromLocal(server_.settingsPath()));
    const auto changed = [this] { server_.settingsChanged(); };
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
        if (folder == fromLocal(places_.settingsFolder))
            server_.checkSettingsFile(); // remembered answers and trust are written there
        else
            server_.settingsChanged();
    });
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
}

void ResidentMenu::reload() {
    // A file that is replaced is a new file to watch; a cache folder made since is watched too.
    if (watcher_) {
        for (const QString& path :
             {fromLocal(server_.settingsPath()), fromLocal(places_.cacheFolder + "IconCache")})
            if (!watcher_->files().contains(path) && !watcher_->directories().contains(path))
                watcher_->addPath(path);
    }
    if (const std::string why = server_.reload(); !why.empty())
        qCWarning(lcSettings, "Resident: %s", why.c_str());
}

void ResidentMenu::reloadSoon() {
    reload_->start();
}

void ResidentMenu::rebuild(const ToolTable& tools, const std::vector<Question>& questions,
                           const WineContext& wine) {
    menu_->setQuestions(questions);
    menu_->rebuild(tools, nullptr, nullptr, places_.cacheFolder, wine);
    warmUp();
}

void ResidentMenu::warmUp() {
    // Each menu shown once off screen: the native window, the fonts, the style, the layout of
    // the entries and the first icons are ready, so the first request after a start or a
    // settings change costs little more than the next ones, for each project kept.
    for (QMenu* menu : menu_->menus()) {
        menu->winId();
        menu->setAttribute(Qt::WA_DontShowOnScreen, true);
        menu->popup(QCursor::pos());
        menu->grab();
        menu->hide();
        menu->setAttribute(Qt::WA_DontShowOnScreen, false);
    }
}

void ResidentMenu::prepareMenus() {
    // One a turn and none under an open menu, so that neither a request that arrives
    // meanwhile nor the user's keys wait for more than one.
    if (std::exchange(preparing_, true))
        return;
    QTimer::singleShot(0, this, [this] {
        preparing_ = false;
        // Under an open menu, again once it has closed.
        if (!menu_->menu()->isVisible() && menu_->prepareMenu())
            prepareMenus();
    });
}

void ResidentMenu::enableFor(const ToolTable& tools, const WineContext& wine) {
    menu_->enableEntries(tools, wine);
}

void ResidentMenu::offerFor(const ToolTable& tools, const std::vector<std::string>& macros,
                            const std::vector<std::string>& arguments) {
    menu_->showFor(tools, macros, arguments);
}

void ResidentMenu::showMenu() {
    popup_(menu_->menu(), QCursor::pos());
}

void ResidentMenu::hideMenu() {
    menu_->menu()->hide();
}

void ResidentMenu::watchClient(int fd) {
    clientWatch_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(clientWatch_, &QSocketNotifier::activated, this, [this] { server_.clientActivity(); });
}

void ResidentMenu::unwatchClient() {
    if (!clientWatch_)
        return;
    clientWatch_->setEnabled(false);
    clientWatch_->deleteLater();
    clientWatch_ = nullptr;
}

void ResidentMenu::tellStartFailure(const StartFailure& failure) {
    notifyDesktop(startFailureNotice(failure));
}

void ResidentMenu::tellNotice(const std::string& summary, const std::string& body,
                              const std::string& picture) {
    std::fprintf(stderr, "kestrix: %s: %s\n", summary.c_str(), body.c_str());
    notifyDesktop({fromLocal(summary), fromLocal(body), picture});
}

bool ResidentMenu::shiftHeld() const {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void ResidentMenu::showOutput(platform::Descriptor channel) {
    // The feed owns the channel from here and deletes itself once its window is closed.
    new OutputFeed(channel.release(), stateFileOf(places_), {});
}

void ResidentMenu::offerProject(const ProjectTools* project, const WineContext& wine,
                                const std::vector<std::string>& macros,
                                const std::vector<std::string>& arguments) {
    menu_->setProjectTools(project, wine, places_.cacheFolder, macros, arguments);
    // Someone who works with projects will most likely name another.
    if (project && !std::exchange(projectNamed_, true))
        prepareMenus();
}

void ResidentMenu::offerRecent(const std::vector<int>& toolNumbers) {
    menu_->setRecent(toolNumbers);
}

bool ResidentMenu::askStartAnyway(const std::string& why) {
    return dialogs::confirmInUse(nullptr, fromLocal(why));
}

bool ResidentMenu::askTrust(const TrustQuestion& question) {
    return dialogs::confirmTrust(nullptr, fromLocal(question.summary), fromLocal(question.details));
}

std::optional<std::vector<std::string>> ResidentMenu::askToStart(const ToolStart& start) {
    return kestrix::askToStart(nullptr, start);
}

void ResidentMenu::quit() {
    emit quitRequested();
}

void ResidentMenu::menuHidden() {
    if (projectNamed_)
        prepareMenus();
    // A chosen entry is told after the menu hid (queued, twice over here, so that its
    // answer comes first); without one, the user closed the menu.
    // Only the menu of the request being served counts (not the off-screen show at start).
    QMetaObject::invokeMethod(
        this,
        [this, request = server_.served()] {
            QMetaObject::invokeMethod(
                this, [this, request] { server_.menuClosed(request); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace kestrix
