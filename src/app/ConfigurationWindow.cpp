#include "app/ConfigurationWindow.h"

#include "app/Anchors.h"
#include "app/MoveButtons.h"
#include "app/ScreenFit.h"
#include "app/ToolGrid.h"
#include "app/VirtualGridView.h"
#include "app/forms/OutputCommandsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace kestrix {

namespace {

// The check box of each flag option: its name, caption, tip, designed place and anchors.
// A box whose text may outgrow its designed width (a wider substitute font) grows instead
// of clipping, up to `roomRight` (where the next control to its right starts, 0 for no
// bound), its caption's font made a little smaller where even that is not enough. `clicked`
// is the command a user's click also runs.
struct OptionBox {
    const char* name;
    bool Options::*option;
    const char* caption;
    const char* toolTip;
    QRect place;
    int anchors;
    bool growsWithText;
    int roomRight = 0;
    std::function<void(bool)> ConfigurationWindow::Commands::*clicked = nullptr;
};

// The smallest a caption's font is made to keep a box within its room, against its own size.
constexpr double kSmallestCaptionScale = 0.8;
// The gap kept before the next control.
constexpr int kCaptionGap = 4;

const OptionBox kOptionBoxes[] = {
    {"chkDisplayHighlighter", &Options::displayHighlighter, "Display Highlighter",
     "Displays a shrinking rectangle when poping-up the menu.", QRect(8, 280, 117, 17),
     AnchorLeft | AnchorBottom, true, 128},
    {"chkConvertCRLFFromINI", &Options::convertCRLFFromINI, "Convert CRLF to LF in tools.ini",
     "Removes CRLF (a.k.a return characters) from tools.ini file, to keep its original "
     "format.\r\nIt is used when adding \"Kestrix\" as a tool to a zarvo compiler.",
     QRect(728, 241, 195, 17), AnchorRight | AnchorBottom, false},
    {"chkKeepReady", &Options::keepReady, "Keep Kestrix ready for a faster menu",
     "Keeps a Kestrix running in the background (started at login), so that kestrix-client "
     "opens the menu at once.\nSelf Add To zarvo Compiler then installs kestrix-client.",
     QRect(456, 241, 262, 17), AnchorRight | AnchorBottom, true, 728,
     &ConfigurationWindow::Commands::keepReadyChanged},
};

} // namespace

ConfigurationWindow::ConfigurationWindow(QWidget& window, ToolList& tools, const WineContext& wine,
                                         const icons::ImageList& small,
                                         const icons::ImageList& large, Commands commands)
    : QObject(&window), window_(window), tools_(tools), wine_(wine), small_(small), large_(large),
      commands_(std::move(commands)) {}

ConfigurationWindow::~ConfigurationWindow() {
    delete vstTools;
}

QSize ConfigurationWindow::minimumSize() {
    return kMinimumSize;
}

QRect ConfigurationWindow::placeFor(QRect designed, QSize client, bool anchoredRight) {
    const QSize grown = client - kDesignedClient;
    return designed.translated(anchoredRight ? grown.width() : 0, grown.height());
}

QPushButton* ConfigurationWindow::addButton(const char* name, const QString& caption, QRect place,
                                            int anchors, const std::function<void()>& command) {
    auto* button = new QPushButton(caption, &window_);
    button->setObjectName(QLatin1String(name));
    connect(button, &QPushButton::clicked, this, command);
    anchoring_->place(button, place, anchors);
    return button;
}

void ConfigurationWindow::addToolSetsButton(QRect place, int anchors) {
    // The button's menu and the grid's context menu hold the same two commands.
    toolSetsMenu_ = new QMenu(&window_);
    toolSetsMenu_->setObjectName(QStringLiteral("pmToolSets"));
    const auto addCommand = [this](const char* name, const QString& caption,
                                   const std::function<void()>& command) {
        QAction* action = toolSetsMenu_->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, command);
    };
    addCommand("actExportSelectedTools", QStringLiteral("Export Selected Tools..."),
               commands_.exportSelectedTools);
    addCommand("actImportToolsFromFile", QStringLiteral("Import Tools From File..."),
               commands_.importToolsFromFile);
    toolSetsMenu_->addSeparator();
    // Beside "Self Add", which keeps what it writes: one key in the IDE for the last tool again.
    addCommand("actAddAgainToZarvoCompiler",
               QStringLiteral("Add \"Kestrix Again\" To zarvo Compiler..."),
               commands_.addAgainToHost);
    toolSetsMenu_->addSeparator();
    // An option, kept here: the row of boxes below the grid has no room left.
    recentTools_ = toolSetsMenu_->addAction(QStringLiteral("Recent Tools First in the Menu"));
    recentTools_->setObjectName(QStringLiteral("actRecentTools"));
    recentTools_->setCheckable(true);
    recentTools_->setChecked(options_.recentTools);
    connect(recentTools_, &QAction::toggled, this, [this](bool on) { options_.recentTools = on; });
    auto* button = new QPushButton(QStringLiteral("Tool Sets"), &window_);
    button->setObjectName(QStringLiteral("btnToolSets"));
    button->setMenu(toolSetsMenu_);
    button->setToolTip(QStringLiteral("Write the selected tools to a file, or add the tools of "
                                      "such a file, to take them to another computer or share "
                                      "them with a team."));
    anchoring_->place(button, place, anchors);
}

void ConfigurationWindow::createGrid() {
    if (vstTools)
        return;
    createControls();
    vstTools = new VirtualGridView(&window_);
    vstTools->setObjectName(QStringLiteral("vstTools"));
    toolModel = new ToolTableModel(tools_, wine_, vstTools);
    toolModel->setObjectName(QStringLiteral("toolModel"));
    vstTools->setModel(toolModel);
    vstTools->setDesignedColumns(toolGridColumns());
    anchoring_->place(vstTools, QRect(8, 8, 915, 193),
                      AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);

    connect(vstTools, &VirtualGridView::gridDoubleClicked, this, [this] { commands_.editTool(); });
    connect(vstTools, &VirtualGridView::deletePressed, this, [this] { btnRemoveTool->click(); });
    vstTools->setContextMenuPolicy(Qt::ActionsContextMenu);
    vstTools->addActions(toolSetsMenu_->actions());

    // Created after the buttons, yet first in the tab order, as designed.
    QWidget::setTabOrder(vstTools, btnAddTool);
    applyItemHeight();
}

void ConfigurationWindow::addOptionBoxes() {
    for (const OptionBox& designed : kOptionBoxes) {
        auto* box = new QCheckBox(QString::fromLatin1(designed.caption), &window_);
        box->setObjectName(QLatin1String(designed.name));
        box->setToolTip(QString::fromLatin1(designed.toolTip));
        box->setChecked(options_.*designed.option);
        connect(box, &QCheckBox::toggled, this,
                [this, option = designed.option](bool on) { options_.*option = on; });
        // Only the user's clicks act; a load only shows the stored state.
        if (designed.clicked)
            connect(box, &QCheckBox::clicked, this, [this, clicked = designed.clicked](bool on) {
                if (commands_.*clicked)
                    (commands_.*clicked)(on);
            });
        QRect place = designed.place;
        if (designed.growsWithText) {
            const int room = designed.roomRight > 0
                                 ? designed.roomRight - kCaptionGap - place.left()
                                 : std::numeric_limits<int>::max();
            // The indicator and its spacing, besides the caption.
            const int beside =
                box->sizeHint().width() - box->fontMetrics().horizontalAdvance(box->text());
            QFont font = box->font();
            const QFont designedFont = font;
            const auto needed = [&] {
                return beside + QFontMetrics(font).horizontalAdvance(box->text());
            };
            for (int step = 1; needed() > room && step <= 10; ++step) {
                const double scale = 1.0 - step * (1.0 - kSmallestCaptionScale) / 10;
                if (designedFont.pixelSize() > 0)
                    font.setPixelSize(std::max(1, qRound(designedFont.pixelSize() * scale)));
                else
                    font.setPointSizeF(designedFont.pointSizeF() * scale);
            }
            if (font != designedFont)
                box->setFont(font);
            place.setWidth(std::min(std::max(place.width(), needed()), room));
        }
        anchoring_->place(box, place, designed.anchors);
    }
}

void ConfigurationWindow::setOption(bool Options::*option, bool on) {
    options_.*option = on;
    for (const OptionBox& designed : kOptionBoxes)
        if (designed.option == option)
            if (auto* box = window_.findChild<QCheckBox*>(QLatin1String(designed.name)))
                box->setChecked(on);
}

void ConfigurationWindow::setOptions(const Options& options) {
    setItemIndex(options.itemHeight);
    for (const OptionBox& designed : kOptionBoxes)
        setOption(designed.option, options.*designed.option);
    if (recentTools_)
        recentTools_->setChecked(options.recentTools);
    options_ = options;
}

void ConfigurationWindow::createControls() {
    if (anchoring_)
        return;
    anchoring_ = new Anchoring(&window_, kDesignedClient);

    const int leftBottom = AnchorLeft | AnchorBottom;
    const int rightBottom = AnchorRight | AnchorBottom;
    btnAddTool = addButton("btnAddTool", QStringLiteral("Add Tool..."), QRect(128, 207, 97, 25),
                           leftBottom, commands_.addTool);
    addButton("btnEditTool", QStringLiteral("Edit Tool..."), QRect(231, 207, 97, 25), leftBottom,
              commands_.editTool);
    btnRemoveTool = addButton("btnRemoveTool", QStringLiteral("Remove Tool..."),
                              QRect(334, 207, 97, 25), leftBottom, commands_.removeTool);
    addButton("btnAddSeparator", QStringLiteral("Add Separator"), QRect(128, 266, 97, 25),
              leftBottom, commands_.addSeparator);
    addButton("btnDuplicateTool", QStringLiteral("Duplicate Tool"), QRect(231, 266, 97, 25),
              leftBottom, commands_.duplicateTool);
    auto* btnMoveUp =
        addButton("btnMoveUp", {}, QRect(334, 266, 43, 25), leftBottom, commands_.moveUp);
    showMoveArrow(btnMoveUp, true);
    btnMoveUp->setToolTip(QStringLiteral("Move Up"));
    auto* btnMoveDown =
        addButton("btnMoveDown", {}, QRect(388, 266, 43, 25), leftBottom, commands_.moveDown);
    showMoveArrow(btnMoveDown, false);
    btnMoveDown->setToolTip(QStringLiteral("Move Down"));
    // The three buttons of the middle row are as wide as their captions, to fit side by side.
    // The commands a tool's output uses; kept with the other options, saved with them.
    auto* btnOutputCommands =
        addButton("btnOutputCommands", QStringLiteral("Output Commands..."),
                  QRect(128, 238, 133, 25), leftBottom, [this] {
                      if (const auto chosen = editOutputCommands(
                              &window_, {options_.openAtLineCommand, options_.terminalCommand})) {
                          options_.openAtLineCommand = chosen->openAtLine;
                          options_.terminalCommand = chosen->terminal;
                      }
                  });
    btnOutputCommands->setToolTip(
        QStringLiteral("The command that opens a file at a line from a tool's output, and the "
                       "terminal a tool runs in."));
    auto* btnQuestions = addButton("btnQuestions", QStringLiteral("Questions..."),
                                   QRect(266, 238, 80, 25), leftBottom, commands_.editQuestions);
    btnQuestions->setToolTip(
        QStringLiteral("Values asked when a tool starts, such as the serial port: a tool names "
                       "them in its arguments like macros."));
    addToolSetsButton(QRect(351, 238, 80, 25), leftBottom);
    addButton("btnRebuildIconCache", QStringLiteral("Rebuild Icon Cache"), QRect(456, 207, 123, 25),
              rightBottom, commands_.rebuildIconCache);
    addButton("btnTestMenu", QStringLiteral("Test Menu"), QRect(456, 266, 123, 25), rightBottom,
              commands_.testMenu);
    auto* btnSaveListOfTools =
        addButton("btnSaveListOfTools", QStringLiteral("Save List of Tools"),
                  QRect(585, 207, 129, 25), rightBottom, commands_.saveListOfTools);
    btnSaveListOfTools->setToolTip(
        QStringLiteral("The list is automatically saved on closing this window."));
    auto* btnGenerateFakeTools =
        addButton("btnGenerateFakeTools", QStringLiteral("Generate Fake Tools"),
                  QRect(585, 238, 129, 25), rightBottom, commands_.generateFakeTools);
    btnGenerateFakeTools->setVisible(false);
    addButton("btnDisplayDebugInfo", QStringLiteral("Display debug info..."),
              QRect(585, 266, 129, 25), rightBottom, commands_.displayDebugInfo);

    rdgrpItemHeight = new QGroupBox(QStringLiteral("Item Height"), &window_);
    rdgrpItemHeight->setObjectName(QStringLiteral("rdgrpItemHeight"));
    itemHeightButtons = new QButtonGroup(this);
    itemHeightButtons->setObjectName(QStringLiteral("itemHeightButtons"));
    const char* items[] = {"16 px", "32 px"};
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(items[i]), rdgrpItemHeight);
        radio->setGeometry(8, 18 + i * 21, 89, 17);
        itemHeightButtons->addButton(radio, i);
    }
    showItemIndex();
    // Toggled comes before clicked, so the click's handler reads the new item.
    connect(itemHeightButtons, &QButtonGroup::idToggled, this,
            [this] { options_.itemHeight = itemHeightButtons->checkedId(); });
    connect(itemHeightButtons, &QButtonGroup::idClicked, this, [this] { applyItemHeight(); });
    anchoring_->place(rdgrpItemHeight, QRect(8, 207, 105, 66), AnchorLeft | AnchorBottom);

    auto* btnAddToolsFromZarvoCompiler = addButton(
        "btnAddToolsFromZarvoCompiler", QStringLiteral("Add Tools From zarvo Compiler..."),
        QRect(728, 207, 195, 25), AnchorRight | AnchorBottom, commands_.addToolsFromHost);
    btnAddToolsFromZarvoCompiler->setToolTip(QStringLiteral(
        "Automatically loads all the tools installed in a zarvo compiler. Just browse to the "
        "compiler folder and select the IDE executable or any other file from that folder."));
    auto* btnSelfAddToZarvoCompiler =
        addButton("btnSelfAddToZarvoCompiler", QStringLiteral("Self Add To zarvo Compiler..."),
                  QRect(728, 266, 195, 25), AnchorRight | AnchorBottom, commands_.selfAddToHost);
    btnSelfAddToZarvoCompiler->setToolTip(
        QStringLiteral("Add this application (Kestrix) to a zarvo compiler. Just browse to the "
                       "compiler folder and select the IDE executable or any other file from "
                       "that folder."));

    addOptionBoxes();
    // The highlighter's box keeps its designed place in the tab order, beside the item height.
    QWidget::setTabOrder(window_.findChild<QCheckBox*>(QStringLiteral("chkDisplayHighlighter")),
                         btnAddToolsFromZarvoCompiler);
    QWidget::setTabOrder(btnAddToolsFromZarvoCompiler, btnSelfAddToZarvoCompiler);
}

void ConfigurationWindow::setItemIndex(int index) {
    if (index == itemIndex())
        return;
    options_.itemHeight = index;
    showItemIndex();
    // A change of the selected item counts as the user's click.
    applyItemHeight();
}

void ConfigurationWindow::showItemIndex() {
    if (!itemHeightButtons)
        return;
    if (options_.itemHeight < 0) {
        itemHeightButtons->setExclusive(false);
        for (QAbstractButton* button : itemHeightButtons->buttons())
            button->setChecked(false);
        itemHeightButtons->setExclusive(true);
    } else {
        itemHeightButtons->button(options_.itemHeight)->setChecked(true);
    }
}

void ConfigurationWindow::applyItemHeight() {
    if (!vstTools)
        return; // the grid takes the item height when it is created
    const bool large = itemIndex() == 1;
    vstTools->verticalHeader()->setDefaultSectionSize(large ? 34 : 18);
    const int side = large ? 32 : 16;
    vstTools->setIconSize(QSize(side, side));
    toolModel->setStateImages(large ? &large_ : &small_);
    const qreal ratio = window_.devicePixelRatioF();
    toolModel->setSharpIcons(ratio > 1 ? qRound(side * ratio) : 0, ratio);
    // Re-created rows take the new height; none is selected afterwards.
    toolModel->recreateRows();
}

void ConfigurationWindow::repaintGrid() {
    if (vstTools) // none before the configuration window first opens
        vstTools->viewport()->update();
}

void ConfigurationWindow::open(QSize size) {
    createGrid();
    // A place saved on a larger screen must not leave the buttons and the close box out of
    // reach; a place that fits stays as stored. A screen smaller than the designed minimum
    // gets a window as large as it is, whose contents scroll.
    stored_ = QRect(window_.pos(), size);
    minimum_ = minimumOnScreen(kMinimumSize, stored_.center());
    if (minimum_ != kMinimumSize)
        scrollContents(window_, kMinimumSize, *anchoring_);
    window_.setMinimumSize(minimum_);
    placed_ = fittedToScreen(stored_, stored_.center(), minimum_);
    window_.move(placed_.topLeft());
    window_.resize(placed_.size());
    anchoring_->apply(); // a hidden window gets its resize event only when shown
    QRect grid = vstTools->geometry();
    grid.setHeight(rdgrpItemHeight->geometry().top() - grid.top() - 4);
    anchoring_->setGeometry(vstTools, grid);
    window_.show();
    window_.raise();
    window_.activateWindow();
    vstTools->setFocus(); // the first control, though created last
    // The window manager adds the frame after the window is shown; a stored size that fits
    // the screen may then not fit with its title bar. Only the first framing counts: later
    // moves are the user's.
    fitFramePending_ = true;
    window_.installEventFilter(this);
    QTimer::singleShot(3000, this, [this] { fitFramePending_ = false; });
}

bool ConfigurationWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && fitFramePending_ &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::Show) &&
        fitFrameToScreen())
        fitFramePending_ = false;
    return QObject::eventFilter(watched, event);
}

bool ConfigurationWindow::fitFrameToScreen() {
    const QRect frame = window_.frameGeometry();
    const QRect client = window_.geometry();
    if (frame == client)
        return false; // not framed (yet)
    const QScreen* screen = window_.screen();
    if (!screen)
        return true;
    const QSize margins = frame.size() - client.size();
    // While the window manager frames the window, its reported place passes through others
    // (the screen's corner among them); only the place it was given is checked.
    const QRect framed(placed_.topLeft(), placed_.size() + margins);
    const QRect fitted =
        fittedToScreen(framed, screen->geometry().center(),
                       minimumOnScreen(minimum_, screen->geometry().center(), margins) + margins);
    if (fitted != framed) {
        placed_ = QRect(fitted.topLeft(), fitted.size() - margins);
        window_.move(placed_.topLeft());
        window_.resize(placed_.size());
    }
    return true;
}

QRect ConfigurationWindow::placeToStore(QRect current) const {
    return current == placed_ ? stored_ : current;
}

int ConfigurationWindow::selectedRow() const {
    return vstTools ? vstTools->selectedRow() : -1;
}

std::vector<std::size_t> ConfigurationWindow::selectedRows() const {
    std::vector<std::size_t> rows;
    if (vstTools)
        for (const int row : vstTools->selectedRows())
            rows.push_back(static_cast<std::size_t>(row));
    return rows;
}

void ConfigurationWindow::selectRow(std::size_t row) {
    if (!vstTools)
        return;
    const QModelIndex index = toolModel->index(static_cast<int>(row), 0);
    vstTools->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
}

void ConfigurationWindow::selectRows(const std::vector<std::size_t>& rows) {
    if (!vstTools || rows.empty())
        return;
    QItemSelection selection;
    for (const std::size_t row : rows) {
        const QModelIndex index = toolModel->index(static_cast<int>(row), 0);
        selection.select(index, index);
    }
    QItemSelectionModel& model = *vstTools->selectionModel();
    model.setCurrentIndex(toolModel->index(static_cast<int>(rows.front()), 0),
                          QItemSelectionModel::NoUpdate);
    model.select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ConfigurationWindow::focusGrid() {
    if (vstTools)
        vstTools->setFocus();
}

} // namespace kestrix
