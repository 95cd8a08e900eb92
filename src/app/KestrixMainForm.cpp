#include "app/KestrixMainForm.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include "app/ConfigurationWindow.h"
#include "app/DesktopNotice.h"
#include "app/Dialogs.h"
#include "app/ToolGrid.h"
#include "app/VirtualGridView.h"
#include "app/forms/KestrixAddEditToolForm.h"
#include "app/forms/KestrixDebugForm.h"
#include "app/forms/KestrixHighlightMenuForm.h"
#include "core/ApplicationTitle.h"
#include "core/CommandLine.h"
#include "core/IniFile.h"
#include "core/MacroTable.h"
#include "core/Settings.h"
#include "orchestration/HostCommands.h"
#include "orchestration/KeepReady.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/HostToolsFile.h"
#include "platform/Process.h"
#include "platform/Wine.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QGroupBox>
#include <QHeaderView>
#include <QLockFile>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kestrix {

namespace {

// The configuration window whose edits are not saved yet, for the save at exit.
TfrmKestrixMain* unsavedWindow = nullptr;

constexpr const char* kSettingsChanged =
    "Kestrix.ini was changed by another program since it was loaded.";

constexpr const char* kCloseWithoutSaving =
    "The list of tools could not be saved. Close the window without saving it?";

} // namespace

// What the configuration commands see of this window.
class TfrmKestrixMain::CommandUi : public ToolCommandUi {
public:
    explicit CommandUi(TfrmKestrixMain& form) : form_(form) {}

    int selectedRow() const override { return form_.config_->selectedRow(); }
    void selectRow(std::size_t row) override { form_.config_->selectRow(row); }
    void focusGrid() override { form_.config_->focusGrid(); }
    void repaintGrid() override { form_.config_->repaintGrid(); }
    void refreshToolIcon(std::size_t row) override { form_.RefreshToolIcon(static_cast<int>(row)); }
    void refreshToolIcons(std::size_t first, std::size_t count) override {
        form_.refreshToolIcons(first, count);
    }
    void rebuildPopupMenu() override { form_.RebuildPopupMenu(); }
    void showError(const std::string& text) override {
        dialogs::messageBox(&form_, fromLocal(text), dialogs::Icon::Error);
    }
    bool confirm(const std::string& text) override {
        return dialogs::messageBox(&form_, fromLocal(text), dialogs::Icon::Question, true) ==
               dialogs::Answer::Yes;
    }
    void showInformation(const std::string& text) override {
        dialogs::messageBox(&form_, fromLocal(text), dialogs::Icon::Information);
    }
    bool executeEditToolDialog(EditToolDialogMode mode, ToolRecord& rec) override {
        return ExecuteEditToolDialog(mode, rec, form_.context_, &form_.debug_, &form_);
    }
    std::optional<std::string> chooseFile(const std::string& title) override {
        const auto chosen =
            dialogs::openFileName(&form_, {fromLocal(title), {}, 1, fromLocal(lastChosen_)});
        if (!chosen)
            return std::nullopt;
        lastChosen_ = toLocal(*chosen);
        return lastChosen_;
    }

private:
    TfrmKestrixMain& form_;
    // One open-file dialog serves both host commands and offers the file chosen last.
    std::string lastChosen_;
};

TfrmKestrixMain::TfrmKestrixMain(LaunchContext& context, TfrmKestrixDebug& debug,
                                 StoragePlaces places, QWidget* parent)
    : QWidget(parent),
      launcher_(std::make_shared<platform::SystemProcessStarter>(),
                [](const std::string& why) { qCWarning(lcLaunch, "%s", why.c_str()); }),
      localNow_(platform::localNow), context_(context), debug_(debug), places_(std::move(places)),
      settings_(places_) {
    setObjectName(QStringLiteral("frmKestrixMain"));
    setWindowTitle(fromLocal(kApplicationTitle));
    debug_.setSettingsPath(settingsPath());
    commandUi_ = std::make_unique<CommandUi>(*this);
    commands_ = std::make_unique<ToolCommands>(toolList_, *commandUi_);
    auto starter = std::static_pointer_cast<platform::SystemProcessStarter>(launcher_.starter());
    starter->wine = context_.wine();
    // Logged always, and told where the user can see it, on the GUI thread (a Test Menu chain
    // runs on a thread of its own): in the configuration window an error box; in a pop-up run,
    // where no window is left, a desktop notification, which is never waited for.
    starter->onFailure = [window = QPointer<TfrmKestrixMain>(this)](const std::string& path,
                                                                    const std::string& why) {
        qCWarning(lcLaunch, "%s", platform::startFailureText(path, why).c_str());
        QMetaObject::invokeMethod(
            qApp,
            [window, path, why] {
                if (!window)
                    return;
                if (window->mode() == WindowMode::Configuration)
                    dialogs::showError(window, fromLocal(platform::startFailureText(path, why)));
                else
                    notifyDesktop(startFailureNotice(fromLocal(path), fromLocal(why)));
            },
            Qt::QueuedConnection);
    };

    const auto command = [this](void (TfrmKestrixMain::*handler)()) {
        return [this, handler] { runCommand([this, handler] { (this->*handler)(); }); };
    };
    using M = TfrmKestrixMain;
    config_ = new ConfigurationWindow(
        *this, toolList_, context_.wine(), imglst16px_, imglst32px_,
        {command(&M::addToolClicked), command(&M::btnEditToolClick),
         command(&M::btnRemoveToolClick), command(&M::addSeparatorClicked),
         command(&M::btnDuplicateToolClick), command(&M::btnMoveUpClick),
         command(&M::btnMoveDownClick), command(&M::btnRebuildIconCacheClick),
         command(&M::btnTestMenuClick), command(&M::btnSaveListOfToolsClick),
         command(&M::btnGenerateFakeToolsClick), command(&M::btnDisplayDebugInfoClick),
         command(&M::btnAddToolsFromZarvoCompilerClick),
         command(&M::btnSelfAddToZarvoCompilerClick),
         [this](bool on) { runCommand([this, on] { keepReadyChanged(on); }); }});
    menu_ = new ToolMenu(this);
    connect(menu_, &ToolMenu::configureChosen, this, &TfrmKestrixMain::ConfigureKestrix1Click);
    connect(menu_, &ToolMenu::toolChosen, this, &TfrmKestrixMain::GenericToolClick);
    run_ = new PopupRun(this, *menu_->menu(),
                        {[this] {
                             LoadSettings();
                             RebuildPopupMenu();
                         },
                         [this] { return displayHighlighter(); }, [this] { close(); }});

    FormCreate();
}

TfrmKestrixMain::~TfrmKestrixMain() {
    if (unsavedWindow == this)
        unsavedWindow = nullptr;
    // The grid's model follows the tool list, so it goes before the list does.
    delete config_;
}

void TfrmKestrixMain::setPopupMenu(std::function<void(QMenu*, QPoint)> popup) {
    run_->setPopupMenu(std::move(popup));
}

void TfrmKestrixMain::setProcessStarter(std::shared_ptr<ProcessStarter> starter) {
    launcher_.setStarter(std::move(starter));
}

TfrmKestrixHighlightMenu* TfrmKestrixMain::highlightMenu() const {
    return run_->highlightMenu();
}

void TfrmKestrixMain::FormCreate() {
    hide();
    ConfigWidth_ = ConfigurationWindow::minimumSize().width();
    ConfigHeight_ = ConfigurationWindow::minimumSize().height();
    // Pop-up mode never shows this window, so it needs no zero size to stay out of sight; a
    // zero-sized window would also keep Qt from ever mapping it on X11 later.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    move(0, 0);
    QApplication::setApplicationName(fromLocal(kApplicationTitle));
    // Every window and dialog shows the project's icon in task bars and window lists.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kestrix.png")));
}

void TfrmKestrixMain::LoadIconCache() {
    icons::LoadIconCache(places_.cacheFolder, tools(), imglst16px_, imglst32px_, iconMemo_.get());
}

void TfrmKestrixMain::RefreshToolIcon(int toolNumber) {
    (void)tools().at(static_cast<std::size_t>(toolNumber)); // an invalid row is refused
    refreshToolIcons(static_cast<std::size_t>(toolNumber), 1);
}

void TfrmKestrixMain::refreshToolIcons(std::size_t first, std::size_t count) {
    std::vector<icons::IconJob> jobs;
    for (std::size_t n = first; n < first + count && n < toolList_.size(); ++n) {
        const ToolRow& row = toolList_[n];
        if (iconMemo_)
            iconMemo_->forget(row[ToolField::ToolHandle]);
        jobs.push_back({icons::iconSourceOf(row), row[ToolField::ToolHandle]});
    }
    icons::SaveToolIcons(places_.cacheFolder, jobs, context_.wine());
}

void TfrmKestrixMain::btnRebuildIconCacheClick() {
    refreshToolIcons(0, toolList_.size());
    // The menu takes its icons from the refilled cache, as the grid does.
    RebuildPopupMenu();
    config_->repaintGrid();
}

void TfrmKestrixMain::btnDisplayDebugInfoClick() {
    debug_.show();
    debug_.raise();
    debug_.activateWindow();
}

void TfrmKestrixMain::runCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        dialogs::showError(this, fromLocal(error.what()));
    }
}

void TfrmKestrixMain::LoadSettings() {
    SettingsData data;
    data.width = ConfigWidth_;
    data.height = ConfigHeight_;
    data.left = x();
    data.top = y();
    data.itemHeight = itemIndex();
    THandleGenerator handles = settings_.load(data);

    ConfigWidth_ = data.width;
    ConfigHeight_ = data.height;
    move(data.left, data.top);
    toolList_.assign(std::move(data.tools), std::move(handles));
    context_.setUserMacros(std::move(data.userMacros));
    setItemIndex(data.itemHeight);
    setDisplayHighlighter(data.displayHighlighter);
    debug_.setDisplayNoContentString(data.displayNoContentString);
    setConvertCRLFFromINI(data.convertCRLFFromINI);
    config_->setKeepReady(data.keepReady);
    config_->repaintGrid();
}

SettingsData TfrmKestrixMain::currentSettings() const {
    SettingsData data;
    data.width = lastGeometry_.width();
    data.height = lastGeometry_.height();
    data.left = lastGeometry_.x();
    data.top = lastGeometry_.y();
    data.tools = tools();
    data.userMacros = context_.macros().userMacros();
    data.itemHeight = itemIndex();
    data.displayHighlighter = displayHighlighter();
    data.convertCRLFFromINI = convertCRLFFromINI();
    data.keepReady = config_->keepReady();
    return data;
}

void TfrmKestrixMain::saveAtExit() {
    TfrmKestrixMain* window = std::exchange(unsavedWindow, nullptr);
    if (!window)
        return;
    try {
        // Nothing can be asked any more: a file another program changed is left to it.
        window->settings_.save(window->currentSettings(),
                               [] { return SettingsStore::Conflict::Cancel; });
    } catch (...) {
        // The process is ending; there is no one left to tell.
    }
}

void TfrmKestrixMain::moveEvent(QMoveEvent* event) {
    lastGeometry_ = QRect(pos(), size());
    QWidget::moveEvent(event);
}

void TfrmKestrixMain::resizeEvent(QResizeEvent* event) {
    lastGeometry_ = QRect(pos(), size());
    QWidget::resizeEvent(event);
}

void TfrmKestrixMain::configureAtStart() {
    run_->skipMenu();
    QTimer::singleShot(0, this, [this] {
        try {
            LoadSettings();
            RebuildPopupMenu();
        } catch (...) {
            warnCaught(lcSettings, "Loading the settings");
        }
        ConfigureKestrix1Click();
    });
}

void TfrmKestrixMain::endOnRequest() {
    if (run_->mode() == WindowMode::Configuration)
        close();
    else
        endRun();
}

void TfrmKestrixMain::commitData() {
    if (run_->mode() != WindowMode::Configuration)
        return;
    try {
        SaveSettings();
    } catch (const std::exception& error) {
        qCWarning(lcSettings, "Saving for the session manager: %s", error.what());
    }
}

SettingsStore::SaveOutcome TfrmKestrixMain::SaveSettings() {
    lastGeometry_ = QRect(pos(), size());
    return settings_.save(currentSettings(), [this] {
        // Cancel is the default: nothing is lost until the user has chosen.
        const int chosen = dialogs::choose(
            this,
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

void TfrmKestrixMain::reloadSettings() {
    LoadSettings();
    RebuildPopupMenu();
}

void TfrmKestrixMain::RebuildPopupMenu() {
    // The pop-up run paints a screenful of a long menu at most, so its icons are read when
    // painted; the configuration window's grid needs the whole image lists, which the menu
    // then shares.
    const bool lazyIcons = !iconMemo_;
    if (!lazyIcons)
        LoadIconCache();
    menu_->RebuildPopupMenu(tools(), lazyIcons ? nullptr : &imglst16px_,
                            lazyIcons ? nullptr : &imglst32px_, places_.cacheFolder,
                            context_.wine());
}

void TfrmKestrixMain::tmrStartupTimer() {
    run_->tmrStartupTimer();
}

std::string TfrmKestrixMain::ReplaceMacros(const std::string& text) const {
    return replaceMacros(text, context_.macros().allMacros(), context_.arguments());
}

void TfrmKestrixMain::GenericToolClick(int toolNumber) {
    const auto valid = [this, toolNumber] {
        return toolNumber >= 0 && static_cast<std::size_t>(toolNumber) < toolList_.size();
    };
    if (run_->mode() == WindowMode::Popup) {
        // The program ends when the chain is done, so it runs here, before the close timer.
        run_->toolChosen([&] {
            if (valid())
                launcher_.run(toolList_[static_cast<std::size_t>(toolNumber)],
                              context_.programMacros());
        });
        return;
    }
    // The configuration window stays responsive while a chain waits, up to forever for -1.
    if (valid())
        launcher_.runDetached(toolList_[static_cast<std::size_t>(toolNumber)],
                              context_.programMacros());
}

void TfrmKestrixMain::btnAddToolClick(QObject* sender) {
    sender && sender->objectName() == QLatin1String("btnAddSeparator") ? commands_->addSeparator()
                                                                       : commands_->addTool();
}

void TfrmKestrixMain::addToolClicked() {
    btnAddToolClick(findChild<QPushButton*>(QStringLiteral("btnAddTool")));
}

void TfrmKestrixMain::addSeparatorClicked() {
    btnAddToolClick(findChild<QPushButton*>(QStringLiteral("btnAddSeparator")));
}

void TfrmKestrixMain::btnDuplicateToolClick() {
    commands_->duplicateTool();
}

void TfrmKestrixMain::btnEditToolClick() {
    commands_->editTool();
}

void TfrmKestrixMain::btnRemoveToolClick() {
    commands_->removeTool();
}

void TfrmKestrixMain::btnMoveUpClick() {
    commands_->moveUp();
}

void TfrmKestrixMain::btnMoveDownClick() {
    commands_->moveDown();
}

void TfrmKestrixMain::btnSaveListOfToolsClick() {
    if (SaveSettings() == SettingsStore::SaveOutcome::Reload)
        reloadSettings();
}

void TfrmKestrixMain::btnGenerateFakeToolsClick() {
    ProcessRandom::Randomize();
    commands_->generateFakeTool(ProcessRandom::Random(400));
}

void TfrmKestrixMain::btnAddToolsFromZarvoCompilerClick() {
    addToolsFromHost(*commands_, *commandUi_);
}

void TfrmKestrixMain::btnSelfAddToZarvoCompilerClick() {
    selfAddToHost(*commandUi_, convertCRLFFromINI(), selfEntry(), localNow_);
}

SelfEntry TfrmKestrixMain::selfEntry() const {
    return {programForHost(platform::executablePath(), config_->keepReady()),
            std::string(kAllMacrosAsArguments), std::string(kApplicationTitle)};
}

void TfrmKestrixMain::keepReadyChanged(bool on) {
    try {
        if (keepReadyAction_)
            keepReadyAction_(on);
        else
            on ? startKeepingReady(platform::executablePath()) : stopKeepingReady();
    } catch (...) {
        config_->setKeepReady(!on); // the box shows what is so
        throw;
    }
}

void TfrmKestrixMain::btnTestMenuClick() {
    run_->popup(QCursor::pos());
}

void TfrmKestrixMain::tmrCloseTimer() {
    run_->tmrCloseTimer();
}

bool TfrmKestrixMain::takeConfigurationLock() {
    auto lock = std::make_unique<QLockFile>(fromLocal(settingsPath() + ".lock"));
    // Held as long as the window is open, however long that is; a lock whose process has
    // died is taken over all the same.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        configLock_ = std::move(lock);
        return true;
    }
    if (lock->error() != QLockFile::LockFailedError)
        return true; // no lock can be made there (a read-only folder): nothing to guard
    qint64 pid = 0;
    QString host, application;
    lock->getLockInfo(&pid, &host, &application);
    dialogs::messageBox(this,
                        QStringLiteral("The configuration window of Kestrix is already open for "
                                       "%1 (process %2 on %3). Use that window, or close it "
                                       "before opening another.")
                            .arg(fromLocal(settingsPath()))
                            .arg(pid)
                            .arg(host),
                        dialogs::Icon::Information);
    return false;
}

void TfrmKestrixMain::ConfigureKestrix1Click() {
    // Two windows on one file would each save over the other's edits.
    run_->holdClose(); // the close timer must not end the run under the message
    if (!takeConfigurationLock()) {
        close(); // still the pop-up run: nothing to save
        return;
    }
    run_->enterConfiguration();
    unsavedWindow = this;
    static const bool registered = std::atexit(&TfrmKestrixMain::saveAtExit) == 0;
    (void)registered;
    // Only saves leave temporary files behind, and only this mode saves: leftovers of a
    // killed save go before the first save of the session, off the pop-up run's path.
    platform::removeLeftoverTemporariesOf(settingsPath());
    // Only this mode writes icons; an installed copy's cache folder may not exist yet.
    try {
        platform::makeFolders(places_.cacheFolder);
    } catch (const platform::FileError& error) {
        qCWarning(lcIcons, "%s", error.what());
    }
    // From now on the menu is rebuilt after every command: images read once are kept until
    // their tool's icon is rewritten. The pop-up run reads only what its menu paints.
    iconMemo_ = std::make_unique<icons::IconMemo>();
    LoadIconCache(); // the grid shows image n for tool n
    setWindowFlags(Qt::Window);
    menu_->configureEntry()->setEnabled(false);
    config_->open(QSize(ConfigWidth_, ConfigHeight_));
    if (!loadError().empty())
        dialogs::showError(this, fromLocal(settingsPath() + " could not be loaded: " + loadError() +
                                           "\r\nBefore the list is saved, the file is kept as " +
                                           settingsBackupPath() + "."));
}

void TfrmKestrixMain::closeEvent(QCloseEvent* event) {
    if (run_->mode() == WindowMode::Configuration) {
        try {
            // Reload at closing leaves the file as the other program wrote it.
            if (SaveSettings() == SettingsStore::SaveOutcome::Cancelled) {
                event->ignore();
                return;
            }
        } catch (const std::exception& error) {
            dialogs::showError(this, fromLocal(error.what()));
            // Every later close would fail the same way, so the user may leave without saving.
            // No is the default: a reflexive Enter must not throw the edits away.
            if (dialogs::messageBox(this, fromLocal(kCloseWithoutSaving), dialogs::Icon::Question,
                                    true, dialogs::Answer::No) != dialogs::Answer::Yes) {
                event->ignore();
                return;
            }
        }
    }
    const bool waitForChains =
        run_->mode() == WindowMode::Configuration && launcher_.running() > 0 &&
        dialogs::choose(this, {QStringLiteral("%1 tool chain(s) started by Test Menu are still "
                                              "running. Wait for them to end (a run-after tool "
                                              "still starts), or quit now?")
                                   .arg(launcher_.running()),
                               dialogs::Icon::Question,
                               {QStringLiteral("Wait for them"), QStringLiteral("Quit now")},
                               0,
                               0}) == 0;
    event->accept();
    if (unsavedWindow == this)
        unsavedWindow = nullptr;
    configLock_.reset();
    if (!waitForChains) {
        endRun();
        return;
    }
    // No window is left; the program ends when the last chain has.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (launcher_.running() == 0) {
            poll->stop();
            endRun();
        }
    });
    poll->start(50);
}

void TfrmKestrixMain::endRun() {
    emit runEnded();
    QCoreApplication::quit();
}

} // namespace kestrix
