/*
 * Ties the parts of one Kestrix run together and passes requests on to them. The constructor
 * builds the launcher, the tool commands, the menu, the configuration session and the pop-up run,
 * in an order where each finds what it refers to. A configuration command comes back from the
 * session through runCommand to a handler here, and the tool edits go on to ToolCommands, which
 * works on the shared toolList_ and reaches the grid and the dialogs through CommandUi. Menu
 * choices go to PopupRun, except the one that calls ConfigureKestrix1Click, where the pop-up run
 * turns into the configuration window. endRun and endOnRequest both emit runEnded before they stop
 * the event loop.
 */
#include "app/KestrixMainForm.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include "app/ConfigurationWindow.h"
#include "app/DesktopNotice.h"
#include "app/Dialogs.h"
#include "app/forms/KestrixAddEditToolForm.h"
#include "app/forms/KestrixDebugForm.h"
#include "app/forms/QuestionEditorForms.h"
#include "core/ApplicationTitle.h"
#include "core/CommandLine.h"
#include "orchestration/HostCommands.h"
#include "orchestration/KeepReady.h"
#include "orchestration/ToolSetFiles.h"
#include "platform/Clock.h"
#include "platform/Files.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QImageReader>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <utility>

namespace kestrix {

// What the configuration commands see of this window.
class TfrmKestrixMain::CommandUi : public ToolCommandUi {
public:
    // Only stores the reference: the form creates this object before its session_, through which
    // config() goes, so nothing here may use the form yet.
    explicit CommandUi(TfrmKestrixMain& form) : form_(form) {}

    int selectedRow() const override { return form_.config().selectedRow(); }
    std::vector<std::size_t> selectedRows() const override { return form_.config().selectedRows(); }
    void selectRow(std::size_t row) override { form_.config().selectRow(row); }
    void selectRows(const std::vector<std::size_t>& rows) override {
        form_.config().selectRows(rows);
    }
    void focusGrid() override { form_.config().focusGrid(); }
    void repaintGrid() override { form_.config().repaintGrid(); }
    // Goes through the form's RefreshToolIcon for its row check; the range version below asks the
    // session directly and hands back its result.
    void refreshToolIcon(std::size_t row) override { form_.RefreshToolIcon(static_cast<int>(row)); }
    bool refreshToolIcons(std::size_t first, std::size_t count) override {
        return form_.session_->refreshToolIcons(first, count);
    }
    void rebuildPopupMenu() override { form_.RebuildPopupMenu(); }
    void showError(const std::string& text) override {
        dialogs::messageBox(&form_, fromLocal(text), dialogs::Icon::Error);
    }
    // Only an explicit Yes counts; whatever else the dialog answers is a refusal.
    bool confirm(const std::string& text) override {
        return dialogs::messageBox(&form_, fromLocal(text), dialogs::Icon::Question, true) ==
               dialogs::Answer::Yes;
    }
    int choose(const std::string& text, const std::vector<std::string>& buttons, int preferred,
               int escape) override {
        // The captions keep the order of `buttons`, so `preferred` and `escape` still mean the
        // same buttons in the dialog.
        QStringList captions;
        for (const std::string& caption : buttons)
            captions << fromLocal(caption);
        return dialogs::choose(
            &form_, {fromLocal(text), dialogs::Icon::Question, captions, preferred, escape});
    }
    void showInformation(const std::string& text) override {
        dialogs::messageBox(&form_, fromLocal(text), dialogs::Icon::Information);
    }
    bool executeEditToolDialog(EditToolDialogMode mode, ToolRecord& rec) override {
        return ExecuteEditToolDialog(mode, rec, form_.context_, &form_.debug_, &form_,
                                     form_.stateFile_);
    }
    std::optional<std::string> chooseFile(const std::string& title) override {
        return remember(
            dialogs::openFileName(&form_, {fromLocal(title), {}, 1, fromLocal(lastChosen_)}));
    }
    std::optional<std::string> chooseFileToSave(const std::string& title,
                                                const std::string& suggestedName) override {
        // Offers the suggested name in the folder of the last chosen file: after "/home/u/a.ini",
        // a suggested "tools.ini" is offered as "/home/u/tools.ini". Before a first choice the
        // bare name is offered.
        const std::string offered =
            lastChosen_.empty() ? suggestedName
                                : platform::folderWithSeparator(lastChosen_) + suggestedName;
        return remember(
            dialogs::saveFileName(&form_, {fromLocal(title), {}, 1, fromLocal(offered)}));
    }

private:
    // Both file dialogs pass their result through here. A cancelled dialog gives nullopt and
    // leaves lastChosen_ alone, so the next one still starts at the earlier file.
    std::optional<std::string> remember(const std::optional<QString>& chosen) {
        if (!chosen)
            return std::nullopt;
        lastChosen_ = toLocal(*chosen);
        return lastChosen_;
    }

    TfrmKestrixMain& form_;
    // One file dialog serves the host and tool-set commands and starts at the file chosen last.
    std::string lastChosen_;
};

TfrmKestrixMain::TfrmKestrixMain(LaunchContext& context, TfrmKestrixDebug& debug,
                                 StoragePlaces places, QWidget* parent)
    : QWidget(parent),
      launcher_(context.wine(), std::make_shared<StartFailureTeller>(this),
                [](const std::string& why) { qCWarning(lcLaunch, "%s", why.c_str()); }),
      localNow_(platform::localNow), context_(context), debug_(debug) {
    setObjectName(QStringLiteral("frmKestrixMain"));
    setWindowTitle(fromLocal(kApplicationTitle));
    // Asked for at the time of use, so a command edited in the configuration window holds for
    // later starts. The lambda reaches the options through session_, which is still null here: it
    // may be stored now but not called before the session exists.
    launcher_.setOutputCommands([this] {
        const Options& options = config().options();
        return OutputCommands{options.openAtLineCommand, options.terminalCommand};
    });
    // ToolCommands is given the tool list and this object by reference. The header declares
    // commands_ after both, so it is destroyed before either; keep that order of members.
    commandUi_ = std::make_unique<CommandUi>(*this);
    commands_ = std::make_unique<ToolCommands>(toolList_, *commandUi_);

    // Turns a member function into a callback that runs under runCommand, so an exception in a
    // handler ends in a message. Both lambdas copy `handler`, since the callbacks are called long
    // after this constructor has returned.
    const auto command = [this](void (TfrmKestrixMain::*handler)()) {
        return [this, handler] { runCommand([this, handler] { (this->*handler)(); }); };
    };
    using M = TfrmKestrixMain;
    menu_ = new ToolMenu(this);
    // The state file and the cache folder are taken from `places` here because the session below
    // moves from it.
    const std::string stateFile = stateFileOf(places);
    stateFile_ = stateFile;
    const std::string cacheFolder = places.cacheFolder;
    // The callbacks are matched by position alone. Those made by command() have one type, so two
    // swapped entries would still compile and give a button another's action; a new command has to
    // go in the same place here as in the list the session declares. The keep-ready callback is
    // written out because it takes the new state of the box.
    session_ = new ConfigurationSession(
        {*this, toolList_, context_, debug_, launcher_}, std::move(places),
        {command(&M::addToolClicked), command(&M::btnEditToolClick),
         command(&M::btnRemoveToolClick), command(&M::addSeparatorClicked),
         command(&M::btnDuplicateToolClick), command(&M::btnMoveUpClick),
         command(&M::btnMoveDownClick), command(&M::btnRebuildIconCacheClick),
         command(&M::btnTestMenuClick), command(&M::btnSaveListOfToolsClick),
         command(&M::btnGenerateFakeToolsClick), command(&M::btnDisplayDebugInfoClick),
         command(&M::btnAddToolsFromZarvoCompilerClick),
         command(&M::btnSelfAddToZarvoCompilerClick),
         [this](bool on) { runCommand([this, on] { keepReadyChanged(on); }); },
         command(&M::btnQuestionsClick), command(&M::exportSelectedToolsClicked),
         command(&M::importToolsFromFileClicked), command(&M::addAgainToHostClicked)},
        [this] { endRun(); });
    // settingsPath() asks the session, so this cannot move above its creation.
    debug_.setSettingsPath(settingsPath());
    // The session and the run need each other: the run's callbacks load settings and read options
    // through the session, so the session is made first and is told of the run by setRun
    // afterwards. The options are read when a callback is called, not copied here.
    run_ = new PopupRun(this, *menu_, toolList_, context_, launcher_,
                        {[this] {
                             LoadSettings();
                             RebuildPopupMenu();
                         },
                         [this] { return displayHighlighter(); }, [this] { close(); }, stateFile,
                         cacheFolder, [this] { LoadSettings(); },
                         [this] { return config().options().recentTools; }});
    session_->setRun(*run_);
    connect(menu_, &ToolMenu::configureChosen, this, &TfrmKestrixMain::ConfigureKestrix1Click);
    connect(menu_, &ToolMenu::toolChosen, run_, &PopupRun::toolChosen);
    connect(menu_, &ToolMenu::trustChosen, run_, &PopupRun::trustChosen);

    FormCreate();
}

TfrmKestrixMain::~TfrmKestrixMain() {
    // The grid's model follows the tool list, so it goes before the list does.
    delete session_;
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
    // Pop-up mode never shows this window, so it needs no zero size to stay out of sight; a
    // zero-sized window would also keep Qt from ever mapping it on X11 later.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    move(0, 0);
    QApplication::setApplicationName(fromLocal(kApplicationTitle));
    // Every window and dialog shows the project's icon in task bars and window lists.
    giveWindowsTheIconWhenOneShows();
}

namespace {

// Sets the application's window icon as the first window that shows one (not a menu, nor the
// highlighter's frame) is about to show, and is gone after: a pop-up run that shows only its
// menu never reads it, and reading an image looks over every image format plugin first.
class WindowIconGiver : public QObject {
public:
    using QObject::QObject;
    // Installed on the application, so it sees the events of every object in the GUI thread; the
    // cheap test of the event type comes first. It returns false even when it acts, so the window
    // still gets its Show event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        const auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        if (!window->isWindow() || (type != Qt::Window && type != Qt::Dialog) ||
            window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
            return false;
        // Removed before the icon is set, so that events sent by that change do not come back in
        // here.
        qApp->removeEventFilter(this);
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(readWindowIcon())));
        // Deferred, because this object's own function is still running.
        deleteLater();
        return false;
    }
};

} // namespace

// Can be called again, as by a second main window: an icon already set ends it, and a giver still
// waiting is kept instead of adding a second filter. The QPointer turns null when the giver
// deletes itself or goes with the application, its parent, so a later application object gets a
// new one.
void giveWindowsTheIconWhenOneShows() {
    if (!QApplication::windowIcon().isNull())
        return;
    static QPointer<WindowIconGiver> giver;
    if (!giver) {
        giver = new WindowIconGiver(qApp);
        qApp->installEventFilter(giver);
    }
}

QImage readWindowIcon() {
    // As the PNG it is: an icon made from a file name, or a reader free to guess, would load
    // every image format plugin to ask it first.
    QImageReader icon(QStringLiteral(":/kestrix.png"), "png");
    icon.setAutoDetectImageFormat(false);
    return icon.read();
}

// The cast turns a negative number into a huge one (-1 becomes the largest size_t), so the one
// bounds check refuses rows off either end.
void TfrmKestrixMain::RefreshToolIcon(int toolNumber) {
    (void)tools().at(static_cast<std::size_t>(toolNumber)); // an invalid row is refused
    session_->refreshToolIcons(static_cast<std::size_t>(toolNumber), 1);
}

void TfrmKestrixMain::btnRebuildIconCacheClick() {
    session_->refreshToolIcons(0, toolList_.size());
    session_->redrawProjectToolIcons(run_->project());
    // The menu takes its icons from the refilled cache, as the grid does.
    RebuildPopupMenu();
    config().repaintGrid();
}

void TfrmKestrixMain::btnDisplayDebugInfoClick() {
    // show() does nothing for a window that is already open behind others; raise() and
    // activateWindow() bring that one forward.
    debug_.show();
    debug_.raise();
    debug_.activateWindow();
}

// Nothing is rolled back: what the command changed before it threw stays changed. Only exceptions
// derived from std::exception are caught.
void TfrmKestrixMain::runCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        dialogs::showError(this, error);
    }
}

void TfrmKestrixMain::LoadSettings() {
    session_->load();
}

void TfrmKestrixMain::configureAtStart() {
    // Called before the event loop runs, so the menu is called off at once, while loading and
    // opening wait for the loop's first turn.
    run_->skipMenu();
    QTimer::singleShot(0, this, [this] {
        // A failed load is logged and the configuration window is still asked for, which is why
        // that call stands outside the try.
        try {
            LoadSettings();
            RebuildPopupMenu();
        } catch (...) {
            warnCaught(lcSettings, "Loading the settings");
        }
        ConfigureKestrix1Click();
    });
}

void TfrmKestrixMain::startPickedAtStart(const ToolPick& pick) {
    run_->skipMenu();
    // `pick` is copied into the lambda: the caller's object is gone by the time the timer fires.
    QTimer::singleShot(0, this, [this, pick] { run_->startPicked(pick); });
}

void TfrmKestrixMain::endOnRequest() {
    if (run_->mode() == WindowMode::Configuration)
        session_->endWithoutAsking();
    emit runEnded();
    // Every event loop ends, a question's too, and none starts again: quit() would first
    // try to close the windows, which asks before it saves.
    QCoreApplication::exit(0);
}

// The pop-up run has no edits to keep. A failed save is logged here because an exception must not
// escape into Qt, which calls this through a signal.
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
    return session_->save();
}

void TfrmKestrixMain::RebuildPopupMenu() {
    session_->rebuildMenu();
}

void TfrmKestrixMain::tmrStartupTimer() {
    run_->tmrStartupTimer();
}

// Only a sender named "btnAddSeparator" adds a separator; any other sender, or null, adds a tool.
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

void TfrmKestrixMain::btnQuestionsClick() {
    editQuestions(context_, this);
}

void TfrmKestrixMain::btnMoveUpClick() {
    commands_->moveUp();
}

void TfrmKestrixMain::btnMoveDownClick() {
    commands_->moveDown();
}

void TfrmKestrixMain::btnSaveListOfToolsClick() {
    session_->saveOnRequest();
}

void TfrmKestrixMain::btnGenerateFakeToolsClick() {
    ProcessRandom::Randomize();
    commands_->generateFakeTool(ProcessRandom::Random(400));
}

void TfrmKestrixMain::btnAddToolsFromZarvoCompilerClick() {
    addToolsFromHost(*commands_, *commandUi_);
}

void TfrmKestrixMain::exportSelectedToolsClicked() {
    exportSelectedTools(toolList_.rows(), context_.questions(), *commandUi_);
}

void TfrmKestrixMain::importToolsFromFileClicked() {
    importToolsFromFile(toolList_.rows(), *commands_, *commandUi_);
}

// Differs from btnSelfAddToZarvoCompilerClick only in the entry, derived from the same
// selfEntry(). The line-break option and the clock are looked up at each click, so a clock set by
// setClock counts from the next one.
void TfrmKestrixMain::addAgainToHostClicked() {
    selfAddToHost(*commandUi_, convertCRLFFromINI(), againEntryOf(selfEntry()), localNow_);
}

void TfrmKestrixMain::btnSelfAddToZarvoCompilerClick() {
    selfAddToHost(*commandUi_, convertCRLFFromINI(), selfEntry(), localNow_);
}

// Built anew for each call, so the program written to the host follows the current state of the
// keep-ready option.
SelfEntry TfrmKestrixMain::selfEntry() const {
    const std::string executable = platform::executablePath();
    return {programForHost(executable, config().options().keepReady),
            std::string(kAllMacrosAsArguments), std::string(kApplicationTitle),
            programsForHost(executable)};
}

void TfrmKestrixMain::btnTestMenuClick() {
    run_->popup(QCursor::pos());
}

void TfrmKestrixMain::tmrCloseTimer() {
    run_->tmrCloseTimer();
}

void TfrmKestrixMain::ConfigureKestrix1Click() {
    run_->holdClose(); // the close timer must not end the run under the message
    // The run enters configuration mode only after open() succeeds. Until then mode() still
    // reports the pop-up run, so an endOnRequest or commitData arriving meanwhile does not try to
    // save.
    if (!session_->open()) {
        close(); // still the pop-up run: nothing to save
        return;
    }
    run_->enterConfiguration();
}

// The session decides whether the window may close; when it says no, the event is ignored and the
// window stays open with its edits.
void TfrmKestrixMain::closeEvent(QCloseEvent* event) {
    if (session_->close())
        event->accept();
    else
        event->ignore();
}

// Handed to the session as its way to end the program. The signal goes out first, so directly
// connected listeners have done their work before the loop is told to quit.
void TfrmKestrixMain::endRun() {
    emit runEnded();
    QCoreApplication::quit();
}

} // namespace kestrix
