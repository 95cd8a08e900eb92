#include "app/PopupRun.h"
#include "qtsupport/Logging.h"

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
#include <utility>

namespace kestrix {

PopupRun::PopupRun(QObject* parent, QMenu& menu, const ToolList& tools,
                   const LaunchContext& context, ToolLauncher& launcher, Steps steps)
    : QObject(parent), menu_(menu), tools_(tools), context_(context), launcher_(launcher),
      steps_(std::move(steps)), popupMenu_([](QMenu* shown, QPoint at) { shown->exec(at); }) {
    tmrStartup_ = new QTimer(this);
    tmrStartup_->setObjectName(QStringLiteral("tmrStartup"));
    tmrStartup_->setInterval(1);
    tmrStartup_->setSingleShot(true);
    connect(tmrStartup_, &QTimer::timeout, this, &PopupRun::tmrStartupTimer);
    tmrClose_ = new QTimer(this);
    tmrClose_->setObjectName(QStringLiteral("tmrClose"));
    tmrClose_->setInterval(100);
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

void PopupRun::enterConfiguration() {
    closeAfterMenu_ = false;
    mode_ = WindowMode::Configuration;
}

void PopupRun::tmrStartupTimer() {
    tmrStartup_->stop();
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
        lastCorner_ = at;
        popupMenu_(&menu_, at);
        tmrClose_->start();
        return;
    }
    if (steps_.displayHighlighter()) {
        // The menu's first layout loads the fonts, which takes a while; done before the frame
        // shows, the menu opens the moment the frame has shrunk instead of after a pause.
        menu_.sizeHint();
        if (!highlight_) {
            highlight_ = new TfrmKestrixHighlightMenu();
            connect(highlight_, &TfrmKestrixHighlightMenu::finished, this, &PopupRun::showMenuAt);
        }
        highlight_->move(at);
        highlight_->show();
        return;
    }
    showMenuAt(at);
}

void PopupRun::showMenuAt(QPoint corner) {
    lastCorner_ = corner;
    QCursor::setPos(pointerInMenu(corner));
    popupMenu_(&menu_, corner);
    tmrClose_->start();
}

struct PopupRun::Answered {
    ToolRow row;
    ProgramMacros macros;
};

std::optional<PopupRun::Answered> PopupRun::answered(const ToolRow& row) {
    ToolStart start(row, context_.programMacros(), context_.questions(), steps_.stateFile);
    if (!start.asks())
        return Answered{row, context_.programMacros()};
    // The pop-up run must not end under the question.
    const bool closing = tmrClose_->isActive();
    tmrClose_->stop();
    const auto answers = askToStart(nullptr, start);
    if (closing)
        tmrClose_->start();
    if (!answers)
        return std::nullopt;
    try {
        start.remember(*answers);
    } catch (const std::exception& error) {
        qCWarning(lcLaunch, "The answers were not remembered: %s", error.what());
    }
    return Answered{start.answeredRow(*answers), start.answeredMacros(*answers)};
}

void PopupRun::trustChosen() {
    ProjectTools* project = steps_.project ? steps_.project() : nullptr;
    if (!project || project->trusted)
        return;
    const bool closing = tmrClose_->isActive();
    tmrClose_->stop();
    const bool trust = dialogs::confirmTrust(
        nullptr, fromLocal(trustQuestion(*project, context_.macros().allMacros(),
                                         context_.unixArguments())));
    if (trust) {
        try {
            trustProject(*project, steps_.stateFile);
        } catch (const std::exception& error) {
            dialogs::showError(nullptr, error);
        }
    }
    if (project->trusted) {
        // Read again, so the menu offers what the file holds now (changed since: asked again).
        steps_.rebuildMenu();
        popupMenu_(&menu_, lastCorner_);
    }
    if (closing || mode_ == WindowMode::Popup)
        tmrClose_->start();
}

void PopupRun::toolChosen(int toolNumber) {
    const ToolRow* row =
        chosenRow(toolNumber, tools_.rows(), steps_.project ? steps_.project() : nullptr);
    // On a copy: the list may change while the questions are open.
    const auto chosen = row ? answered(*row) : std::nullopt;
    if (mode_ == WindowMode::Popup) {
        closeAfterMenu_ = true;
        if (chosen)
            launcher_.run(chosen->row, chosen->macros);
        return;
    }
    if (chosen)
        launcher_.runDetached(chosen->row, chosen->macros);
}

void PopupRun::tmrCloseTimer() {
    tmrClose_->stop();
    if (closeAfterMenu_)
        steps_.end();
}

} // namespace kestrix
