#include "app/ConfigurationSession.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include "app/Dialogs.h"
#include "app/PopupRun.h"
#include "app/forms/KestrixDebugForm.h"
#include "core/ToolList.h"
#include "icons/ToolIcons.h"
#include "orchestration/KeepReady.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/ProjectToolsFile.h"
#include "orchestration/ToolLauncher.h"
#include "platform/Clock.h"
#include "platform/Files.h"

#include <QCloseEvent>
#include <QLockFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <vector>

namespace kestrix {

namespace {

constexpr const char* kSettingsChanged =
    "Kestrix.ini was changed by another program since it was loaded.";

constexpr const char* kCloseWithoutSaving =
    "The list of tools could not be saved. Close the window without saving it?";
constexpr const char* kNoHomeForSettings =
    "Kestrix has no folder to keep its settings in: neither HOME nor XDG_CONFIG_HOME and "
    "XDG_CACHE_HOME are set to a full path. Set HOME and configure again; or, for a portable "
    "copy that keeps everything beside the program, create an empty Kestrix.ini there.";

} // namespace

ConfigurationSession::ConfigurationSession(Parts parts, StoragePlaces places,
                                           ConfigurationWindow::Commands commands,
                                           std::function<void()> end)
    : QObject(&parts.window), window_(parts.window), tools_(parts.tools), context_(parts.context),
      debug_(parts.debug), launcher_(parts.launcher), places_(std::move(places)),
      settings_(places_), end_(std::move(end)),
      controls_(new ConfigurationWindow(window_, tools_, context_.wine(), small_, large_,
                                        std::move(commands))),
      size_(ConfigurationWindow::minimumSize()) {
    window_.installEventFilter(this);
}

ConfigurationSession::~ConfigurationSession() {
    // The grid's model follows the tool list, so it goes before the list does.
    delete controls_;
}

bool ConfigurationSession::configuring() const {
    return run_ && run_->mode() == WindowMode::Configuration;
}

void ConfigurationSession::load() {
    SettingsData data;
    data.width = size_.width();
    data.height = size_.height();
    data.left = window_.x();
    data.top = window_.y();
    static_cast<Options&>(data) = controls_->options();
    THandleGenerator handles = settings_.load(data);

    size_ = QSize(data.width, data.height);
    window_.move(data.left, data.top);
    tools_.assign(std::move(data.tools), std::move(handles));
    context_.setUserMacros(std::move(data.userMacros));
    context_.setQuestions(std::move(data.questions));
    controls_->setOptions(data);
    // Set in the file only; the debug window is where it applies.
    debug_.setDisplayNoContentString(data.displayNoContentString);
    controls_->repaintGrid();
}

SettingsData ConfigurationSession::current() const {
    SettingsData data;
    const QRect place = controls_->placeToStore(lastGeometry_);
    data.width = place.width();
    data.height = place.height();
    data.left = place.x();
    data.top = place.y();
    data.tools = tools_.rows();
    data.userMacros = context_.macros().userMacros();
    data.questions = context_.questions();
    static_cast<Options&>(data) = controls_->options();
    return data;
}

SettingsStore::SaveOutcome ConfigurationSession::save() {
    lastGeometry_ = QRect(window_.pos(), window_.size());
    return settings_.save(current(), [this] {
        // Cancel is the default: nothing is lost until the user has chosen.
        const int chosen = dialogs::choose(
            &window_,
            {fromLocal(kSettingsChanged),
             dialogs::Icon::Warning,
             {QStringLiteral("Overwrite"), QStringLiteral("Reload"), QStringLiteral("Cancel")},
             2,
             2});
        return chosen == 0   ? SettingsStore::Conflict::Overwrite
               : chosen == 1 ? SettingsStore::Conflict::Reload
                             : SettingsStore::Conflict::Cancel;
    });
}

void ConfigurationSession::saveOnRequest() {
    if (save() == SettingsStore::SaveOutcome::Reload) {
        load();
        rebuildMenu();
    }
}

bool ConfigurationSession::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        lastGeometry_ = QRect(window_.pos(), window_.size());
    return QObject::eventFilter(watched, event);
}

void ConfigurationSession::loadIconCache() {
    icons::LoadIconCache(places_.cacheFolder, tools_.rows(), small_, large_, iconMemo_.get());
}

bool ConfigurationSession::refreshToolIcons(std::size_t first, std::size_t count) {
    std::vector<icons::IconJob> jobs;
    for (std::size_t n = first; n < first + count && n < tools_.size(); ++n) {
        const ToolRow& row = tools_[n];
        if (iconMemo_)
            iconMemo_->forget(row[ToolField::ToolHandle]);
        jobs.push_back({icons::iconSourceOf(row), row[ToolField::ToolHandle]});
    }
    if (jobs.size() <= 1)
        return icons::SaveToolIcons(places_.cacheFolder, jobs, context_.wine());
    dialogs::Progress progress(&window_, tr("Drawing the tools' icons..."), jobs.size());
    return icons::SaveToolIcons(places_.cacheFolder, jobs, context_.wine(),
                                [&progress](std::size_t done) { return progress.advance(done); });
}

void ConfigurationSession::redrawProjectToolIcons(const ProjectTools* project) {
    if (project && project->trusted)
        icons::SaveProjectToolIcons(places_.cacheFolder, project->rows, context_.wine(), false);
    if (run_)
        run_->forgetProjectIcons();
}

void ConfigurationSession::rebuildMenu() {
    if (!run_)
        return;
    // The pop-up run paints a screenful of a long menu at most, so its icons are read when
    // painted; the configuration window's grid needs the whole image lists, which the menu
    // then shares.
    if (!iconMemo_) {
        run_->rebuildMenu(nullptr, nullptr);
        return;
    }
    loadIconCache();
    run_->rebuildMenu(&small_, &large_);
}

void ConfigurationSession::keepReadyChanged(bool on) {
    try {
        if (keepReadyAction_)
            keepReadyAction_(on);
        else
            on ? startKeepingReady(platform::executablePath()) : stopKeepingReady();
    } catch (...) {
        controls_->setOption(&Options::keepReady, !on); // the box shows what is so
        throw;
    }
}

bool ConfigurationSession::takeLock() {
    auto lock = std::make_unique<QLockFile>(fromLocal(settings_.path() + ".lock"));
    // Held as long as the window is open, however long that is; a lock whose process has
    // died is taken over all the same.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return true;
    }
    if (lock->error() != QLockFile::LockFailedError)
        return true; // no lock can be made there (a read-only folder): nothing to guard
    qint64 pid = 0;
    QString host, application;
    lock->getLockInfo(&pid, &host, &application);
    dialogs::messageBox(&window_,
                        QStringLiteral("The configuration window of Kestrix is already open for "
                                       "%1 (process %2 on %3). Use that window, or close it "
                                       "before opening another.")
                            .arg(fromLocal(settings_.path()))
                            .arg(pid)
                            .arg(host),
                        dialogs::Icon::Information);
    return false;
}

bool ConfigurationSession::open() {
    // A file saved beside the program would make this installed copy portable for good.
    if (places_.homeless) {
        dialogs::showError(&window_, fromLocal(kNoHomeForSettings));
        return false;
    }
    // Two windows on one file would each save over the other's edits.
    if (!takeLock())
        return false;
    // When the display is lost, Qt ends the process at once: the list and options are saved
    // from the process's exit. Nothing can be asked any more, so a file another program
    // changed is left to it.
    saveAtExit_ = std::make_unique<platform::ExitHook>(
        [this] { settings_.save(current(), [] { return SettingsStore::Conflict::Cancel; }); });
    // Only saves leave temporary files behind, and only this mode saves: leftovers of a
    // killed save go before the first save of the session, off the pop-up run's path.
    platform::removeLeftoverTemporariesOf(settings_.path());
    // Only this mode writes icons; an installed copy's cache folder may not exist yet.
    try {
        platform::makeFolders(places_.cacheFolder);
    } catch (const platform::FileError& error) {
        qCWarning(lcIcons, "%s", error.what());
    }
    // From now on the menu is rebuilt after every command: images read once are kept until
    // their tool's icon is rewritten. The pop-up run reads only what its menu paints.
    iconMemo_ = std::make_unique<icons::IconMemo>();
    loadIconCache(); // the grid shows image n for tool n
    window_.setWindowFlags(Qt::Window);
    controls_->open(size_);
    offerRecoveryCopy();
    if (!settings_.loadError().empty())
        dialogs::showError(&window_,
                           fromLocal(settings_.path() +
                                     " could not be loaded: " + settings_.loadError() +
                                     "\r\nBefore the list is saved, the file is kept as " +
                                     settings_.backupPath() + "."));
    return true;
}

void ConfigurationSession::endWithoutAsking() {
    if (ending_ || !configuring())
        return;
    ending_ = true;
    saveAtExit_.reset(); // done here, once
    const SettingsData data = current();
    std::string why;
    try {
        if (settings_.save(data, [] { return SettingsStore::Conflict::Cancel; }) ==
            SettingsStore::SaveOutcome::Saved)
            return;
        why = settings_.path() + " was changed by another program";
    } catch (const std::exception& error) {
        why = error.what();
    }
    try {
        const std::string copy = settings_.saveRecoveryCopy(data, platform::localNow());
        qCWarning(lcSettings, "Ending on request: %s; the list and options are kept in %s",
                  why.c_str(), copy.c_str());
    } catch (const std::exception& error) {
        qCWarning(lcSettings, "Ending on request: %s; no recovery copy either: %s", why.c_str(),
                  error.what());
    }
}

void ConfigurationSession::offerRecoveryCopy() {
    const std::vector<std::string> copies = settings_.recoveryCopies();
    if (copies.empty())
        return;
    const std::string& copy = copies.front();
    const std::string kept = SettingsStore::declinedCopyName(copy);
    // Keeping the settings as they are is the default: a reflexive Enter changes nothing.
    const int chosen = dialogs::choose(
        &window_,
        {fromLocal("Kestrix was ended before it could save the list of tools and the "
                   "options, and kept them in\r\n" +
                   copy + "\r\nUse them now in place of " + settings_.path() +
                   ", or keep the settings as they are (the copy stays, as " + kept + ")?"),
         dialogs::Icon::Question,
         {QStringLiteral("Use the Copy"), QStringLiteral("Keep the Settings")},
         1,
         1});
    try {
        if (chosen == 0) {
            platform::copyFile(copy, settings_.path());
            std::remove(copy.c_str());
            load();
            rebuildMenu();
        } else {
            platform::renameFile(copy, kept);
        }
    } catch (const std::exception& error) {
        dialogs::showError(&window_, error);
    }
}

bool ConfigurationSession::close() {
    if (configuring()) {
        try {
            // Reload at closing leaves the file as the other program wrote it.
            if (save() == SettingsStore::SaveOutcome::Cancelled)
                return false;
        } catch (const std::exception& error) {
            dialogs::showError(&window_, error);
            // Every later close would fail the same way, so the user may leave without saving.
            // No is the default: a reflexive Enter must not throw the edits away.
            if (dialogs::messageBox(&window_, fromLocal(kCloseWithoutSaving),
                                    dialogs::Icon::Question, true,
                                    dialogs::Answer::No) != dialogs::Answer::Yes)
                return false;
        }
    }
    const bool waitForChains =
        configuring() && launcher_.running() > 0 &&
        dialogs::choose(&window_, {QStringLiteral("%1 tool chain(s) started by Test Menu are still "
                                                  "running. Wait for them to end (a run-after tool "
                                                  "still starts), or quit now?")
                                       .arg(launcher_.running()),
                                   dialogs::Icon::Question,
                                   {QStringLiteral("Wait for them"), QStringLiteral("Quit now")},
                                   0,
                                   0}) == 0;
    saveAtExit_.reset();
    lock_.reset();
    if (!waitForChains) {
        end_();
        return true;
    }
    // No window is left; the program ends when the last chain has.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (launcher_.running() == 0) {
            poll->stop();
            end_();
        }
    });
    poll->start(50);
    return true;
}

} // namespace kestrix
