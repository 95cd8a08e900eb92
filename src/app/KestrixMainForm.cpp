#include "app/KestrixMainForm.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include "app/Anchors.h"
#include "app/Dialogs.h"
#include "app/FilterableMenu.h"
#include "app/MoveButtons.h"
#include "app/ScrollableMenuStyle.h"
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
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <thread>

using namespace kestrix;

namespace {

// The window's designed client area; the places of its controls refer to it.
constexpr QSize kDesignedClient(931, 299);
// The designed outer size, which is also the smallest the configuration window may get.
constexpr int kMinimumWidth = 947;
constexpr int kMinimumHeight = 338;

std::string withoutQuotes(std::string path) {
    path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
    return path;
}

QIcon configureIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1.5));
    painter.setBrush(QColor(200, 200, 200));
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    return QIcon(pixmap);
}

constexpr const char* kCloseWithoutSaving =
    "The list of tools could not be saved. Close the window without saving it?";

} // namespace

// What the configuration commands see of this window.
class TfrmKestrixMain::CommandUi : public ToolCommandUi {
public:
    explicit CommandUi(TfrmKestrixMain& form) : form_(form) {}

    int selectedRow() const override { return form_.vstTools->selectedRow(); }
    void selectRow(std::size_t row) override {
        const QModelIndex index = form_.toolModel->index(static_cast<int>(row), 0);
        form_.vstTools->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void focusGrid() override { form_.vstTools->setFocus(); }
    void repaintGrid() override { form_.repaintGrid(); }
    void refreshToolIcon(std::size_t row) override { form_.RefreshToolIcon(static_cast<int>(row)); }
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
    : QWidget(parent), context_(context), debug_(debug), places_(std::move(places)) {
    setWindowTitle(fromLocal(kApplicationTitle));
    debug_.setSettingsPath(settingsPath());
    commandUi_ = std::make_unique<CommandUi>(*this);
    commands_ = std::make_unique<ToolCommands>(toolList, *commandUi_);

    tmrStartup = new QTimer(this);
    tmrStartup->setInterval(1);
    tmrStartup->setSingleShot(true);
    connect(tmrStartup, &QTimer::timeout, this, &TfrmKestrixMain::tmrStartupTimer);
    tmrClose = new QTimer(this);
    tmrClose->setInterval(100);
    connect(tmrClose, &QTimer::timeout, this, &TfrmKestrixMain::tmrCloseTimer);

    pmMain = new FilterableMenu(this);
    // The separator below "Configure Kestrix" stays also when no tool follows it, and the
    // user's separator rows show where they stand, as designed.
    pmMain->setSeparatorsCollapsible(false);
    auto* menuStyle = new ScrollableMenuStyle();
    menuStyle->setParent(pmMain);
    pmMain->setStyle(menuStyle);
    ConfigureKestrix1 = pmMain->addAction(configureIcon(), QStringLiteral("Configure Kestrix"));
    // Queued, so that the close timer is armed before any chosen entry's handler runs.
    connect(ConfigureKestrix1, &QAction::triggered, this, &TfrmKestrixMain::ConfigureKestrix1Click,
            Qt::QueuedConnection);
    N1 = pmMain->addSeparator();
    // One connection serves every tool entry, whose data is its tool number: a long menu
    // then costs no connection per entry. Queued, so that the chosen tool starts after the
    // menu has closed and the close timer has been armed.
    connect(pmMain, &QMenu::triggered, this, [this](QAction* entry) {
        const QVariant number = entry->data();
        if (entry != ConfigureKestrix1 && number.isValid())
            QMetaObject::invokeMethod(
                this, [this, toolNumber = number.toInt()] { GenericToolClick(toolNumber); },
                Qt::QueuedConnection);
    });

    popupMenu = [](QMenu* menu, QPoint at) { menu->exec(at); };
    auto starter = std::make_shared<platform::SystemProcessStarter>();
    starter->wine = context_.wine();
    starter->onFailure = [](const std::string& why) { qCWarning(lcLaunch, "%s", why.c_str()); };
    processStarter = std::move(starter);
    localNow = platform::localNow;

    FormCreate();
}

TfrmKestrixMain::~TfrmKestrixMain() {
    // The overlay is a window of its own, whose animation would otherwise go on calling a
    // form that is gone.
    delete highlight_;
    // The grid's model follows the tool list, so it goes before the list does.
    delete vstTools;
}

QPushButton* TfrmKestrixMain::addButton(const QString& caption, QRect place, int anchors,
                                        void (TfrmKestrixMain::*handler)()) {
    auto* button = new QPushButton(caption, this);
    connect(button, &QPushButton::clicked, this,
            [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    anchoring_->place(button, place, anchors);
    return button;
}

void TfrmKestrixMain::createGrid() {
    if (vstTools)
        return;
    createControls();
    vstTools = new VirtualGridView(this);
    toolModel = new ToolTableModel(toolList, vstTools);
    vstTools->setModel(toolModel);
    vstTools->setDesignedColumns(toolGridColumns());
    anchoring_->place(vstTools, QRect(8, 8, 915, 193),
                      AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);

    connect(vstTools, &VirtualGridView::gridDoubleClicked, this,
            [this] { runCommand([this] { btnEditToolClick(); }); });
    connect(vstTools, &VirtualGridView::deletePressed, this, [this] { btnRemoveTool->click(); });

    // Created after the buttons, yet first in the tab order, as designed.
    QWidget::setTabOrder(vstTools, btnAddTool);
    rdgrpItemHeightClick();
}

QCheckBox* TfrmKestrixMain::addOption(const QString& caption, bool& option) {
    auto* box = new QCheckBox(caption, this);
    box->setChecked(option);
    connect(box, &QCheckBox::toggled, this, [&option](bool on) { option = on; });
    return box;
}

void TfrmKestrixMain::createControls() {
    if (anchoring_)
        return;
    anchoring_ = new Anchoring(this, kDesignedClient);

    const int leftBottom = AnchorLeft | AnchorBottom;
    const int rightBottom = AnchorRight | AnchorBottom;
    using M = TfrmKestrixMain;
    btnAddTool = addButton(QStringLiteral("Add Tool..."), QRect(128, 207, 97, 25), leftBottom,
                           &M::addToolClicked);
    btnEditTool = addButton(QStringLiteral("Edit Tool..."), QRect(231, 207, 97, 25), leftBottom,
                            &M::btnEditToolClick);
    btnRemoveTool = addButton(QStringLiteral("Remove Tool..."), QRect(334, 207, 97, 25), leftBottom,
                              &M::btnRemoveToolClick);
    btnAddSeparator = addButton(QStringLiteral("Add Separator"), QRect(128, 266, 97, 25),
                                leftBottom, &M::addSeparatorClicked);
    btnDuplicateTool = addButton(QStringLiteral("Duplicate Tool"), QRect(231, 266, 97, 25),
                                 leftBottom, &M::btnDuplicateToolClick);
    btnMoveUp = addButton({}, QRect(334, 266, 43, 25), leftBottom, &M::btnMoveUpClick);
    showMoveArrow(btnMoveUp, true);
    btnMoveUp->setToolTip(QStringLiteral("Move Up"));
    btnMoveDown = addButton({}, QRect(388, 266, 43, 25), leftBottom, &M::btnMoveDownClick);
    showMoveArrow(btnMoveDown, false);
    btnMoveDown->setToolTip(QStringLiteral("Move Down"));
    btnRebuildIconCache = addButton(QStringLiteral("Rebuild Icon Cache"), QRect(456, 207, 123, 25),
                                    rightBottom, &M::btnRebuildIconCacheClick);
    btnTestMenu = addButton(QStringLiteral("Test Menu"), QRect(456, 266, 123, 25), rightBottom,
                            &M::btnTestMenuClick);
    btnSaveListOfTools = addButton(QStringLiteral("Save List of Tools"), QRect(585, 207, 129, 25),
                                   rightBottom, &M::btnSaveListOfToolsClick);
    btnSaveListOfTools->setToolTip(
        QStringLiteral("The list is automatically saved on closing this window."));
    btnGenerateFakeTools =
        addButton(QStringLiteral("Generate Fake Tools"), QRect(585, 238, 129, 25), rightBottom,
                  &M::btnGenerateFakeToolsClick);
    btnGenerateFakeTools->setVisible(false);
    btnDisplayDebugInfo =
        addButton(QStringLiteral("Display debug info..."), QRect(585, 266, 129, 25), rightBottom,
                  &M::btnDisplayDebugInfoClick);

    rdgrpItemHeight = new QGroupBox(QStringLiteral("Item Height"), this);
    itemHeightButtons = new QButtonGroup(this);
    const char* items[] = {"16 px", "32 px"};
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(items[i]), rdgrpItemHeight);
        radio->setGeometry(8, 18 + i * 21, 89, 17);
        itemHeightButtons->addButton(radio, i);
    }
    showItemIndex();
    // Toggled comes before clicked, so the click's handler reads the new item.
    connect(itemHeightButtons, &QButtonGroup::idToggled, this,
            [this] { itemIndex_ = itemHeightButtons->checkedId(); });
    connect(itemHeightButtons, &QButtonGroup::idClicked, this, [this] { rdgrpItemHeightClick(); });
    anchoring_->place(rdgrpItemHeight, QRect(8, 207, 105, 66), AnchorLeft | AnchorBottom);

    chkDisplayHighlighter = addOption(QStringLiteral("Display Highlighter"), displayHighlighter_);
    chkDisplayHighlighter->setToolTip(
        QStringLiteral("Displays a shrinking rectangle when poping-up the menu."));
    // The designed width fits the designed font; a wider substitute font must not clip.
    anchoring_->place(chkDisplayHighlighter,
                      QRect(8, 280, std::max(117, chkDisplayHighlighter->sizeHint().width()), 17),
                      AnchorLeft | AnchorBottom);

    btnAddToolsFromZarvoCompiler =
        addButton(QStringLiteral("Add Tools From zarvo Compiler..."), QRect(728, 207, 195, 25),
                  AnchorRight | AnchorBottom, &TfrmKestrixMain::btnAddToolsFromZarvoCompilerClick);
    btnAddToolsFromZarvoCompiler->setToolTip(QStringLiteral(
        "Automatically loads all the tools installed in a zarvo compiler. Just browse to the "
        "compiler folder and select the IDE executable or any other file from that folder."));
    btnSelfAddToZarvoCompiler =
        addButton(QStringLiteral("Self Add To zarvo Compiler..."), QRect(728, 266, 195, 25),
                  AnchorRight | AnchorBottom, &TfrmKestrixMain::btnSelfAddToZarvoCompilerClick);
    btnSelfAddToZarvoCompiler->setToolTip(
        QStringLiteral("Add this application (Kestrix) to a zarvo compiler. Just browse to the "
                       "compiler folder and select the IDE executable or any other file from "
                       "that folder."));

    chkConvertCRLFFromINI =
        addOption(QStringLiteral("Convert CRLF to LF in tools.ini"), convertCRLFFromINI_);
    chkConvertCRLFFromINI->setToolTip(
        QStringLiteral("Removes CRLF (a.k.a return characters) from tools.ini file, to keep "
                       "its original format.\r\nIt is used when adding \"Kestrix\" as a tool "
                       "to a zarvo compiler."));
    anchoring_->place(chkConvertCRLFFromINI, QRect(728, 241, 195, 17), AnchorRight | AnchorBottom);
}

void TfrmKestrixMain::FormCreate() {
    hide();
    CloseAfterMenu = true;
    ConfigWidth = kMinimumWidth;
    ConfigHeight = kMinimumHeight;
    // Pop-up mode never shows this window, so it needs no zero size to stay out of sight; a
    // zero-sized window would also keep Qt from ever mapping it on X11 later.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    move(0, 0);
    tmrStartup->start();
    QApplication::setApplicationName(fromLocal(kApplicationTitle));
}

void TfrmKestrixMain::setItemIndex(int index) {
    if (index == itemIndex())
        return;
    itemIndex_ = index;
    showItemIndex();
    // A change of the selected item counts as the user's click.
    rdgrpItemHeightClick();
}

void TfrmKestrixMain::showItemIndex() {
    if (!itemHeightButtons)
        return;
    if (itemIndex_ < 0) {
        itemHeightButtons->setExclusive(false);
        for (QAbstractButton* button : itemHeightButtons->buttons())
            button->setChecked(false);
        itemHeightButtons->setExclusive(true);
    } else {
        itemHeightButtons->button(itemIndex_)->setChecked(true);
    }
}

namespace {
// An option kept by the form, shown by its check box once the controls exist.
void setOption(bool& option, QCheckBox* box, bool on) {
    option = on;
    if (box)
        box->setChecked(on);
}
} // namespace

void TfrmKestrixMain::setDisplayHighlighter(bool on) {
    setOption(displayHighlighter_, chkDisplayHighlighter, on);
}

void TfrmKestrixMain::setConvertCRLFFromINI(bool on) {
    setOption(convertCRLFFromINI_, chkConvertCRLFFromINI, on);
}

void TfrmKestrixMain::rdgrpItemHeightClick() {
    if (!vstTools)
        return; // the grid takes the item height when it is created
    const bool large = itemIndex() == 1;
    vstTools->verticalHeader()->setDefaultSectionSize(large ? 34 : 18);
    vstTools->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    toolModel->setStateImages(large ? &imglst32px : &imglst16px);
    // Re-created rows take the new height; none is selected afterwards.
    toolModel->recreateRows();
}

void TfrmKestrixMain::repaintGrid() {
    if (vstTools) // none before the configuration window first opens
        vstTools->viewport()->update();
}

void TfrmKestrixMain::LoadIconCache() {
    icons::LoadIconCache(places_.cacheFolder, tools(), imglst16px, imglst32px, iconMemo_.get());
}

void TfrmKestrixMain::RefreshToolIcon(int toolNumber) {
    const ToolRow& row = tools().at(static_cast<std::size_t>(toolNumber));
    if (iconMemo_)
        iconMemo_->forget(row[ToolField::ToolHandle]);
    icons::SaveToolIcons(places_.cacheFolder, icons::iconSourceOf(row), row[ToolField::ToolHandle]);
}

void TfrmKestrixMain::btnRebuildIconCacheClick() {
    for (std::size_t n = 0; n < toolList.size(); ++n)
        RefreshToolIcon(static_cast<int>(n));
    LoadIconCache();
    repaintGrid();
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

StoredSettings TfrmKestrixMain::readSettingsFile(const std::string& path) {
    return readStoredSettings(platform::loadIniFile(path));
}

void TfrmKestrixMain::LoadSettings() {
    loadError_.clear();
    try {
        loadSettingsFromFile();
    } catch (const std::exception& error) {
        // Start-up goes on with what it has; the configuration window tells the user, and a
        // save keeps a copy of the file first, so tools that were not read are not lost.
        loadError_ = error.what();
        throw;
    }
}

void TfrmKestrixMain::loadSettingsFromFile() {
    // Reading may fail (unreadable file); it does so before anything has changed.
    StoredSettings stored = preloadedSettings_.valid() ? std::exchange(preloadedSettings_, {}).get()
                                                       : readSettingsFile(settingsPath());

    SettingsData data;
    data.width = ConfigWidth;
    data.height = ConfigHeight;
    data.left = x();
    data.top = y();
    data.itemHeight = itemIndex();
    loadSettings(stored, data);

    ConfigWidth = data.width;
    ConfigHeight = data.height;
    move(data.left, data.top);
    toolList.assign(std::move(data.tools), std::move(stored.handles));
    context_.setUserMacros(std::move(data.userMacros));
    setItemIndex(data.itemHeight);
    setDisplayHighlighter(data.displayHighlighter);
    debug_.setDisplayNoContentString(data.displayNoContentString);
    setConvertCRLFFromINI(data.convertCRLFFromINI);
    repaintGrid();
}

void TfrmKestrixMain::SaveSettings() {
    if (!loadError_.empty() && platform::fileExists(settingsPath())) {
        platform::copyFile(settingsPath(), settingsBackupPath());
        loadError_.clear(); // the copy is made; later saves need none
    }
    IniFile ini = platform::loadIniFile(settingsPath());

    SettingsData data;
    data.width = width();
    data.height = height();
    data.left = x();
    data.top = y();
    data.tools = tools();
    data.userMacros = context_.macros().userMacros();
    data.itemHeight = itemIndex();
    data.displayHighlighter = displayHighlighter();
    data.convertCRLFFromINI = convertCRLFFromINI();
    saveSettings(ini, data);

    platform::makeFolders(places_.settingsFolder);
    platform::updateIniFile(settingsPath(), ini);
}

void TfrmKestrixMain::RebuildPopupMenu() {
    // Entries are reused row by row and only what differs is set, so a command on a long
    // list rebuilds in a few milliseconds; the menu shows the same as if built afresh.
    // The pop-up run paints a screenful of a long menu at most, so its icons are read when
    // painted; the configuration window's grid needs the whole image lists.
    const bool lazyIcons = !iconMemo_;
    if (!lazyIcons)
        LoadIconCache();
    QList<QAction*> actions = pmMain->actions();
    const qsizetype wanted = 2 + static_cast<qsizetype>(toolList.size());
    for (qsizetype i = actions.size() - 1; i >= wanted; --i) {
        pmMain->removeAction(actions[i]);
        delete actions[i];
    }
    actions.resize(std::min(actions.size(), wanted));
    menuIconKeys_.resize(static_cast<std::size_t>(actions.size() - 2));
    QList<QAction*> added;
    for (std::size_t n = 0; n < toolList.size(); ++n) {
        const ToolRow& row = toolList[n];
        const auto position = static_cast<qsizetype>(n) + 2;
        QAction* entry = position < actions.size() ? actions[position] : nullptr;
        if (!entry) {
            entry = new QAction(pmMain);
            const int toolNumber = static_cast<int>(n);
            entry->setData(toolNumber); // the menu's one connection reads it
            added.push_back(entry);
            menuIconKeys_.push_back(0);
        }
        if (lazyIcons) {
            entry->setIcon(icons::cachedToolIcon(places_.cacheFolder, row[ToolField::ToolHandle]));
            menuIconKeys_[n] = 0;
        } else {
            const QPixmap* icon = n < imglst16px.images.size() ? &imglst16px.images[n] : nullptr;
            const qint64 iconKey = icon ? icon->cacheKey() : 0;
            if (menuIconKeys_[n] != iconKey || iconKey == 0) {
                entry->setIcon(icon ? QIcon(*icon) : QIcon());
                menuIconKeys_[n] = iconKey;
            }
        }
        // A separator's caption is only its marker; a text would be drawn beside the line.
        entry->setSeparator(row.isSeparator());
        entry->setText(row.isSeparator() ? QString() : fromLocal(row[ToolField::ToolName]));
        entry->setEnabled(row.isSeparator() ||
                          platform::programExists(withoutQuotes(row[ToolField::ToolPath])));
    }
    // Qt looks up the entry each new one goes before by scanning the menu's list; inserted
    // from the last backwards, that entry is always found among the first few, which halves
    // the scanning a long list costs.
    QAction* before = nullptr;
    for (auto entry = added.crbegin(); entry != added.crend(); ++entry) {
        pmMain->insertAction(before, *entry);
        before = *entry;
    }
}

void TfrmKestrixMain::tmrStartupTimer() {
    tmrStartup->stop();
    const QPoint at = QCursor::pos();
    try {
        LoadSettings();
        RebuildPopupMenu();
    } catch (...) {
        // The launcher shows nothing: the menu opens with what could be built.
        warnCaught(lcSettings, "Loading the settings and building the menu");
    }
    if (displayHighlighter()) {
        // The menu's first layout loads the fonts, which takes a while; done before the frame
        // shows, the menu opens the moment the frame has shrunk instead of after a pause.
        pmMain->sizeHint();
        if (!highlight_)
            highlight_ = new TfrmKestrixHighlightMenu(this);
        highlight_->move(at);
        highlight_->show();
        return;
    }
    QCursor::setPos(at + QPoint(6, 6));
    popupMenu(pmMain, at);
    tmrClose->start();
}

std::string TfrmKestrixMain::ReplaceMacros(const std::string& text) const {
    return replaceMacros(text, context_.macros().allMacros(), context_.arguments());
}

namespace {
void runChainQuietly(const ToolRow& row, const ProgramMacros& replace, ProcessStarter& starter) {
    try {
        runLaunchChain(row, replace, starter);
    } catch (...) {
        // The launcher shows nothing.
        warnCaught(lcLaunch, "Running a tool");
    }
}
} // namespace

void TfrmKestrixMain::GenericToolClick(int toolNumber) {
    const bool popupMode = ConfigureKestrix1->isEnabled();
    if (popupMode)
        CloseAfterMenu = true;
    if (toolNumber < 0 || static_cast<std::size_t>(toolNumber) >= toolList.size())
        return;
    if (popupMode) {
        // The program ends when the chain is done, so it runs here, before the close timer.
        runChainQuietly(toolList[static_cast<std::size_t>(toolNumber)], context_.programMacros(),
                        *processStarter);
        return;
    }
    // The configuration window stays responsive while a chain waits, up to forever for -1;
    // the thread works on copies, so later edits of the table cannot touch it.
    ProgramMacros replace = context_.programMacros();
    ++*runningChains_;
    try {
        std::thread([row = toolList[static_cast<std::size_t>(toolNumber)], replace,
                     starter = processStarter, running = runningChains_] {
            runChainQuietly(row, replace, *starter);
            --*running;
        }).detach();
    } catch (...) {
        --*runningChains_;
        throw;
    }
}

void TfrmKestrixMain::btnAddToolClick(QObject* sender) {
    sender == btnAddSeparator ? commands_->addSeparator() : commands_->addTool();
}

void TfrmKestrixMain::addToolClicked() {
    btnAddToolClick(btnAddTool);
}

void TfrmKestrixMain::addSeparatorClicked() {
    btnAddToolClick(btnAddSeparator);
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
    SaveSettings();
}

void TfrmKestrixMain::btnGenerateFakeToolsClick() {
    ProcessRandom::Randomize();
    commands_->generateFakeTool(ProcessRandom::Random(400));
}

void TfrmKestrixMain::btnAddToolsFromZarvoCompilerClick() {
    addToolsFromHost(*commands_, *commandUi_);
}

void TfrmKestrixMain::btnSelfAddToZarvoCompilerClick() {
    selfAddToHost(*commandUi_, convertCRLFFromINI(), selfEntry(), localNow);
}

SelfEntry TfrmKestrixMain::selfEntry() {
    return {platform::executablePath(), std::string(kAllMacrosAsArguments),
            std::string(kApplicationTitle)};
}

void TfrmKestrixMain::btnTestMenuClick() {
    popupMenu(pmMain, QCursor::pos());
}

void TfrmKestrixMain::tmrCloseTimer() {
    tmrClose->stop();
    if (CloseAfterMenu)
        close();
}

void TfrmKestrixMain::ConfigureKestrix1Click() {
    CloseAfterMenu = false;
    // Only saves leave temporary files behind, and only this mode saves: leftovers of a
    // killed save go before the first save of the session, off the pop-up run's path.
    platform::removeLeftoverTemporaries(places_.settingsFolder);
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
    createGrid();
    setWindowFlags(Qt::Window);
    ConfigureKestrix1->setEnabled(false);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(ConfigWidth, ConfigHeight);
    anchoring_->apply(); // a hidden window gets its resize event only when shown
    QRect grid = vstTools->geometry();
    grid.setHeight(rdgrpItemHeight->geometry().top() - grid.top() - 4);
    anchoring_->setGeometry(vstTools, grid);
    show();
    raise();
    activateWindow();
    vstTools->setFocus(); // the first control, though created last
    if (!loadError_.empty())
        dialogs::showError(this, fromLocal(settingsPath() + " could not be loaded: " + loadError_ +
                                           "\r\nBefore the list is saved, the file is kept as " +
                                           settingsBackupPath() + "."));
}

void TfrmKestrixMain::closeEvent(QCloseEvent* event) {
    if (!ConfigureKestrix1->isEnabled()) {
        try {
            SaveSettings();
        } catch (const std::exception& error) {
            dialogs::showError(this, fromLocal(error.what()));
            // Every later close would fail the same way, so the user may leave without saving.
            if (dialogs::messageBox(this, fromLocal(kCloseWithoutSaving), dialogs::Icon::Question,
                                    true) != dialogs::Answer::Yes) {
                event->ignore();
                return;
            }
        }
    }
    event->accept();
    QCoreApplication::quit();
}
