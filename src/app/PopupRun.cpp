/*
 * Runs the tool menu from start to end: a startup timer prepares the settings and shows the menu,
 * directly or after a highlight overlay, and a close timer then decides whether the run ends.
 * Picks are handed to the session, which is given this object, and tools are started through the
 * launcher. The flag closeAfterMenu_ links the paths: whatever sets it lets the next tick of the
 * close timer call the end step. Questions that must not be cut short stop that timer while they
 * are open.
 */
#include "app/PopupRun.h"
#include "qtsupport/Logging.h"

#include "app/DesktopNotice.h"
#include "app/Dialogs.h"
#include "app/ToolMenu.h"
#include "app/forms/KestrixHighlightMenuForm.h"
#include "app/forms/QuestionsDialog.h"
#include "core/ToolList.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/ProjectToolsFile.h"
#include "orchestration/ToolLauncher.h"
#include "orchestration/ToolStart.h"
#include "qtsupport/LocalText.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <cstdio>
#include <utility>

namespace kestrix {

PopupRun::PopupRun(QObject* parent, ToolMenu& menu, const ToolList& tools,
                   const LaunchContext& context, ToolLauncher& launcher, Steps steps)
    : QObject(parent), toolMenu_(menu), menu_(*menu.menu()), tools_(tools), context_(context),
      launcher_(launcher), steps_(std::move(steps)),
      popupMenu_([](QMenu* shown, QPoint at) { shown->exec(at); }),
      session_(*this, steps_.stateFile, steps_.cacheFolder) {
    // Single-shot with 1 ms, so the menu is built only once the event loop runs; until then
    // skipMenu() or startPicked() can still cancel it.
    tmrStartup_ = new QTimer(this);
    tmrStartup_->setObjectName(QStringLiteral("tmrStartup"));
    tmrStartup_->setInterval(1);
    tmrStartup_->setSingleShot(true);
    connect(tmrStartup_, &QTimer::timeout, this, &PopupRun::tmrStartupTimer);
    tmrClose_ = new QTimer(this);
    tmrClose_->setObjectName(QStringLiteral("tmrClose"));
    tmrClose_->setInterval(100);
    // This timer repeats, so its slot has to stop it, and each start gives one decision about 100
    // ms later.
    connect(tmrClose_, &QTimer::timeout, this, &PopupRun::tmrCloseTimer);
    tmrStartup_->start();
}

PopupRun::~PopupRun() {
    // The overlay is a window of its own, whose animation would otherwise go on calling a
    // run that is gone.
    delete highlight_;
}

void PopupRun::skipMenu() {
    tmrStartup_->stop();
}

// Clearing the flag keeps a later tick of the close timer from ending the run while tools are
// being configured.
void PopupRun::enterConfiguration() {
    closeAfterMenu_ = false;
    mode_ = WindowMode::Configuration;
    toolMenu_.configureEntry()->setEnabled(false);
}

void PopupRun::tmrStartupTimer() {
    tmrStartup_->stop();
    // Read before the preparation, which can take time: the menu opens where the pointer was at
    // the start, even if it has moved since.
    const QPoint at = QCursor::pos();
    try {
        steps_.prepare();
    } catch (...) {
        // The launcher shows nothing: the menu opens with what could be built.
        warnCaught(lcSettings, "Loading the settings and building the menu");
    }
    // Wayland places windows itself: the overlay cannot be put at the pointer nor shaped, and
    // the pointer cannot be moved; the menu still pops up where the compositor allows.
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (wayland) {
        static bool told = false;
        if (!std::exchange(told, true))
            qCInfo(lcLaunch, "Wayland: no highlight overlay and no pointer warp; run with "
                             "DISPLAY set (Xwayland) for a menu at the pointer");
        // Kept so that showMenuAgain() can reopen the menu at the same place.
        lastCorner_ = at;
        popupMenu_(&menu_, at);
        tmrClose_->start();
        return;
    }
    if (steps_.displayHighlighter()) {
        // The menu's first layout loads the fonts, which takes a while; done before the frame
        // shows, the menu opens the moment the frame has shrunk instead of after a pause.
        menu_.sizeHint();
        // Created and connected once, then reused: a second connection would open the menu twice
        // for one finished animation.
        if (!highlight_) {
            highlight_ = new TfrmKestrixHighlightMenu();
            connect(highlight_, &TfrmKestrixHighlightMenu::finished, this, &PopupRun::showMenuAt);
        }
        highlight_->move(at);
        highlight_->show();
        // The menu is not opened here; the overlay's finished signal calls showMenuAt() with the
        // corner.
        return;
    }
    showMenuAt(at);
}

void PopupRun::showMenuAt(QPoint corner) {
    lastCorner_ = corner;
    // The pointer is moved first because the default popupMenu_ runs QMenu::exec(), which returns
    // only when the menu has closed. For the same reason the close timer below starts counting
    // after the menu is gone, not while it is open.
    QCursor::setPos(pointerInMenu(corner));
    popupMenu_(&menu_, corner);
    tmrClose_->start();
}

// Unlike showMenuAt(), this neither moves the pointer nor starts the close timer.
void PopupRun::popup(QPoint at) {
    lastCorner_ = at;
    popupMenu_(&menu_, at);
}

void PopupRun::rebuildMenu(const icons::ImageList* small, const icons::ImageList* large) {
    toolMenu_.setQuestions(context_.questions());
    toolMenu_.rebuild(tools_.rows(), small, large, steps_.cacheFolder, context_.wine());
    toolMenu_.showFor(tools_.rows(), context_.macros().allMacros(), context_.arguments());
    session_.readProject(context_);
    if (steps_.recentTools && steps_.recentTools())
        toolMenu_.setRecent(session_.recentTools(tools_.rows()));
}

void PopupRun::forgetProjectIcons() {
    // Entries kept would show the pictures they already read.
    toolMenu_.setProjectTools(nullptr, context_.wine());
}

// Runs a question with the close timer stopped, since a dialog's own event loop would still
// deliver its tick and could end the run under the open question. The timer is started again only
// if it was active before, with its full 100 ms.
template <typename Ask> auto PopupRun::holdingClose(Ask ask) {
    const bool closing = tmrClose_->isActive();
    tmrClose_->stop();
    auto answer = ask();
    if (closing)
        tmrClose_->start();
    return answer;
}

void PopupRun::offerProject(const ProjectTools* project, const LaunchContext& context) {
    toolMenu_.setProjectTools(project, context.wine(), steps_.cacheFolder,
                              context.macros().allMacros(), context.arguments());
}

void PopupRun::showMenuAgain() {
    popupMenu_(&menu_, lastCorner_);
}

bool PopupRun::askTrust(const TrustQuestion& question) {
    return dialogs::confirmTrust(nullptr, fromLocal(question.summary), fromLocal(question.details));
}

std::optional<std::vector<std::string>> PopupRun::askToStart(const ToolStart& start) {
    return holdingClose([&start] { return kestrix::askToStart(nullptr, start); });
}

bool PopupRun::askStartAnyway(const std::string& why) {
    return holdingClose([&why] { return dialogs::confirmInUse(nullptr, fromLocal(why)); });
}

void PopupRun::report(const std::string& failure) {
    dialogs::showError(nullptr, fromLocal(failure));
}

// Uses stderr and a desktop notice instead of a dialog, so nothing waits for the user to answer.
void PopupRun::tellUnstarted(const std::string& why) {
    std::fprintf(stderr, "kestrix: %s\n", why.c_str());
    notifyDesktop(unstartedNotice(why));
}

// Starts a tool without showing the menu, so the startup timer is cancelled first. If loading
// fails, the start still goes on with the settings as they are.
void PopupRun::startPicked(const ToolPick& pick) {
    tmrStartup_->stop();
    try {
        if (steps_.load)
            steps_.load();
    } catch (...) {
        warnCaught(lcSettings, "Loading the settings");
    }
    closeAfterMenu_ = true;
    // Shift is read at this moment, after loading, and passed on as the request to ask.
    const bool ask = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    session_.readProject(context_);
    session_.startPicked(pick, tools_.rows(), context_, ask);
    // No menu closes on this path, so the close timer is started by hand.
    tmrClose_->start();
}

void PopupRun::startTool(const ToolRow& row, const ProgramMacros& macros,
                         const std::string& picture) {
    if (mode_ == WindowMode::Popup)
        launcher_.run(row, macros, picture);
    else
        launcher_.runDetached(row, macros, picture);
}

void PopupRun::trustChosen() {
    const bool closing = tmrClose_->isActive();
    tmrClose_->stop();
    session_.trustChosen(context_);
    // In Popup mode the timer is started even if it was idle; in configuration mode only if it was
    // already running.
    if (closing || mode_ == WindowMode::Popup)
        tmrClose_->start();
}

void PopupRun::toolChosen(int toolNumber) {
    // Set before the session acts, so a close tick that comes during or after the start finds it.
    // In configuration mode the flag is left alone and the window stays.
    if (mode_ == WindowMode::Popup)
        closeAfterMenu_ = true;
    session_.toolChosen(toolNumber, tools_.rows(), context_);
}

void PopupRun::tmrCloseTimer() {
    tmrClose_->stop();
    // With the flag unset, as after a menu dismissed in configuration mode, the tick only stops
    // the timer and the run goes on.
    if (closeAfterMenu_)
        steps_.end();
}

} // namespace kestrix
