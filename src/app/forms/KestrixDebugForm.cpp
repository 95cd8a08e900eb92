/*
 * Builds a window that pairs the run's command-line arguments with the macro table, in a grid
 * whose cells are computed when a view asks for them. The controls are made on the first show;
 * until then the window keeps just its settings in fields, and the setters and the macro callback
 * leave the null control pointers alone. A macro table change arrives through the subscription at
 * RebuildAllMacros, which refills the lists and resets the grid model's row count. The model holds
 * references to the launch context and to the window's display flag, so both must stay alive while
 * it is used.
 */
#include "app/forms/KestrixDebugForm.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include "app/Colours.h"
#include "core/CommandLine.h"

#include "app/Anchors.h"
#include "app/KeyState.h"
#include "app/ObjectNames.h"
#include "app/VirtualGridView.h"
#include "app/forms/KestrixMacroEditorForm.h"

#include <QBrush>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kestrix {

namespace {

const QColor kMoneyGreen(192, 220, 192);

// The line that shows the settings file, below the designed controls.
constexpr int kSettingsLineHeight = 18;

// headerData takes its captions from here and setDesignedColumns the widths, which add up to 100 +
// 160 + 500 = 760 and so fit the grid's designed 765. The model's fixed column count of 3 must
// match this table.
constexpr GridColumn kArgumentColumns[] = {
    {"Argument Number", 100}, {"Expected Macro", 160}, {"Argument Value", 500}};

// An explicitly hidden child stays hidden when its window is shown, so these lists wait for the
// switch in mouseDoubleClickEvent. The second hide makes that hold whatever placing did to the
// list. The parent owns the result.
QListWidget* hiddenList(QWidget* parent, Anchoring* anchoring, QRect place, int anchors) {
    auto* list = new QListWidget(parent);
    list->setUniformItemSizes(true);
    list->hide();
    anchoring->place(list, place, anchors);
    list->hide();
    return list;
}

} // namespace

ArgumentsModel::ArgumentsModel(const LaunchContext& context, const bool& displayNoContent,
                               QObject* parent)
    : QAbstractTableModel(parent), context_(context), displayNoContent_(displayNoContent) {}

// A flat table has no rows below a cell, so a valid parent yields 0.
int ArgumentsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int ArgumentsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

// A reset tells attached views that any cell may have changed, even when the count stays the same.
void ArgumentsModel::setRowCount(int rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

// Combines the cell's text with the context's current values at each call, so nothing is cached
// here. Roles other than the text and the value column's background give an empty QVariant.
QVariant ArgumentsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const std::vector<std::string>& arguments = context_.arguments();
    const std::vector<std::string>& unixArguments = context_.unixArguments();
    try {
        if (role == Qt::DisplayRole) {
            QString text = fromLocal(argumentCellText(index.row(), index.column(),
                                                      context_.macros().allMacros(), arguments,
                                                      displayNoContent_));
            const auto row = static_cast<std::size_t>(index.row());
            // Both bounds are tested because a row can exist for a macro that has no argument.
            // With the argument "C:\a" and the Unix value "/a" the cell reads "C:\a  →  /a"; equal
            // values show once.
            if (index.column() == 2 && row < arguments.size() && row < unixArguments.size() &&
                unixArguments[row] != arguments[row])
                text += QStringLiteral("  \u2192  ") + fromLocal(unixArguments[row]);
            return text;
        }
        if (role == Qt::BackgroundRole && index.column() == 2 &&
            argumentMissing(index.row(), arguments))
            return QBrush(kLightRed);
    } catch (...) {
        // An empty cell rather than a broken grid.
        warnCaught(lcGrid, "Building an argument cell");
    }
    return {};
}

QVariant ArgumentsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
        return QString::fromLatin1(kArgumentColumns[section].caption);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The control pointers are still null while the subscription is made, so a callback arriving
// before the first show returns early in RebuildAllMacros.
TfrmKestrixDebug::TfrmKestrixDebug(LaunchContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(context),
      subscription_(context.subscribe([this] { RebuildAllMacros(); })) {
    setWindowTitle(QStringLiteral("Kestrix - Debug Info"));
    // One line below the designed client area shows the settings file in use.
    setMinimumSize(797, 521 + kSettingsLineHeight);
    resize(797, 521 + kSettingsLineHeight);
    move(0, 0);
}

TfrmKestrixDebug::~TfrmKestrixDebug() {
    // The callback captures this window, so it must be gone before the window is.
    context_.unsubscribe(subscription_);
}

void TfrmKestrixDebug::createControls() {
    if (hasControls())
        return;
    keystate::install();
    // The design height grows by the settings line: 482 + 18 = 500, and that line takes 482 to
    // 498.
    auto* anchoring = new Anchoring(this, QSize(781, 482 + kSettingsLineHeight));
    const int all = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom;

    // From here on hasControls is true, which lets setSettingsPath and RebuildAllMacros do their
    // work further down, once the controls they touch exist.
    vstArguments = new VirtualGridView(this);
    chkDisplayNoContentString =
        new QCheckBox(QStringLiteral("Display \"NoContent\" string if no argument"), this);
    chkDisplayNoContentString->setChecked(displayNoContent_);
    argumentsModel = new ArgumentsModel(context_, displayNoContent_, this);
    vstArguments->setModel(argumentsModel);
    vstArguments->setDesignedColumns(kArgumentColumns);
    anchoring->place(vstArguments, QRect(8, 8, 765, 233), all);
    // Takes more than the designed 249 when the caption needs it in the current font, so the text
    // is not cut.
    anchoring->place(
        chkDisplayNoContentString,
        QRect(144, 265, std::max(249, chkDisplayNoContentString->sizeHint().width()), 17),
        AnchorLeft | AnchorBottom);
    connect(chkDisplayNoContentString, &QCheckBox::clicked, this,
            &TfrmKestrixDebug::chkDisplayNoContentStringClick);

    btnEditListOfMacros = new QPushButton(QStringLiteral("Edit list of macros..."), this);
    anchoring->place(btnEditListOfMacros, QRect(629, 257, 144, 25), AnchorRight | AnchorBottom);
    connect(btnEditListOfMacros, &QPushButton::clicked, this,
            &TfrmKestrixDebug::btnEditListOfMacrosClick);

    auto* lblArguments = new QLabel(QStringLiteral("Arguments"), this);
    anchoring->place(lblArguments, QRect(8, 269, 100, 14), AnchorLeft | AnchorBottom);
    memArguments = new QPlainTextEdit(this);
    memArguments->setReadOnly(true);
    memArguments->setLineWrapMode(QPlainTextEdit::NoWrap);
    memArguments->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memArguments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Courier New"));
    // The hint selects another monospaced font where Courier New is not installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPixelSize(13);
    memArguments->setFont(mono);
    memArguments->setToolTip(QStringLiteral("Application arguments as selectable content"));
    anchoring->place(memArguments, QRect(8, 288, 765, 140),
                     AnchorLeft | AnchorRight | AnchorBottom);

    auto* lblAll = new QLabel(QStringLiteral("All macros as arguments"), this);
    anchoring->place(lblAll, QRect(8, 437, 300, 14), AnchorLeft | AnchorBottom);
    lbeAllMacrosAsArguments = new QLineEdit(this);
    lbeAllMacrosAsArguments->setReadOnly(true);
    lbeAllMacrosAsArguments->setText(fromLocal(kAllMacrosAsArguments));
    lbeAllMacrosAsArguments->setToolTip(
        QStringLiteral("Use this string to run \"Kestrix\" application from a zarvo compiler."));
    lbeAllMacrosAsArguments->setCursorPosition(0);
    anchoring->place(lbeAllMacrosAsArguments, QRect(8, 453, 765, 21),
                     AnchorLeft | AnchorRight | AnchorBottom);

    lstBuiltinMacros =
        hiddenList(this, anchoring, QRect(360, 40, 169, 137), AnchorLeft | AnchorTop);
    lstUserMacros = hiddenList(this, anchoring, QRect(168, 40, 169, 153), all);
    QPalette green = lstUserMacros->palette();
    green.setColor(QPalette::Base, kMoneyGreen);
    lstUserMacros->setPalette(green);
    lstAllMacros = hiddenList(this, anchoring, QRect(535, 40, 169, 137), AnchorLeft | AnchorTop);

    // Each call starts from the control the previous one ended with, which makes one chain; the
    // settings line joins its end below.
    setTabOrder(vstArguments, chkDisplayNoContentString);
    setTabOrder(chkDisplayNoContentString, btnEditListOfMacros);
    setTabOrder(btnEditListOfMacros, memArguments);
    setTabOrder(memArguments, lbeAllMacrosAsArguments);

    edtSettingsFile = new QLineEdit(this);
    edtSettingsFile->setReadOnly(true);
    edtSettingsFile->setFrame(false);
    edtSettingsFile->setToolTip(QStringLiteral("The settings file in use"));
    anchoring->place(edtSettingsFile, QRect(8, 482, 765, 16),
                     AnchorLeft | AnchorRight | AnchorBottom);
    setTabOrder(lbeAllMacrosAsArguments, edtSettingsFile);
    // Puts a path that was set before the controls existed into the new line.
    setSettingsPath(settingsPath_);

    nameControls({{vstArguments, "vstArguments"},
                  {argumentsModel, "argumentsModel"},
                  {chkDisplayNoContentString, "chkDisplayNoContentString"},
                  {btnEditListOfMacros, "btnEditListOfMacros"},
                  {memArguments, "memArguments"},
                  {lbeAllMacrosAsArguments, "lbeAllMacrosAsArguments"},
                  {lstBuiltinMacros, "lstBuiltinMacros"},
                  {lstUserMacros, "lstUserMacros"},
                  {lstAllMacros, "lstAllMacros"},
                  {edtSettingsFile, "edtSettingsFile"}});
    // Comes last because it fills the argument box, the lists and the grid, which must all exist.
    FormCreate();
}

void TfrmKestrixDebug::setVisible(bool visible) {
    if (visible)
        createControls();
    // The controls come first: children made before the window is shown appear with it, and
    // showEvent needs them for its refresh.
    QWidget::setVisible(visible);
}

void TfrmKestrixDebug::setDisplayNoContentString(bool display) {
    // The model reads this field by reference, so a repaint is enough to change the cells.
    displayNoContent_ = display;
    if (hasControls()) {
        // setChecked does not emit clicked, so this does not call back into the click handler.
        chkDisplayNoContentString->setChecked(display);
        vstArguments->viewport()->update();
    }
}

void TfrmKestrixDebug::setSettingsPath(const std::string& path) {
    settingsPath_ = path;
    if (hasControls()) {
        edtSettingsFile->setText(QStringLiteral("Settings file: ") + fromLocal(path));
        // Keeps the start of a long path in view.
        edtSettingsFile->setCursorPosition(0);
    }
}

// Writes the arguments one a line into the text box; later refreshes through RebuildAllMacros
// leave that box as it is.
void TfrmKestrixDebug::FormCreate() {
    memArguments->clear();
    QStringList lines;
    for (const std::string& item : context_.arguments())
        lines << fromLocal(item);
    memArguments->setPlainText(lines.join(QLatin1Char('\n')));
    RebuildAllMacros();
}

void TfrmKestrixDebug::refreshLists() {
    const auto fill = [](QListWidget* list, const std::vector<std::string>& items) {
        // Cleared first, or each refresh would append the items again.
        list->clear();
        for (const std::string& item : items)
            list->addItem(fromLocal(item));
    };
    const MacroTable& macros = context_.macros();
    fill(lstBuiltinMacros, macros.builtinMacros());
    fill(lstUserMacros, macros.userMacros());
    fill(lstAllMacros, macros.allMacros());
}

void TfrmKestrixDebug::RebuildAllMacros() {
    if (!hasControls())
        return; // built from the table when first shown
    refreshLists();
    const std::size_t argumentCount = argumentCountOf(context_.arguments());
    // The row count depends on the macro table as well as on the arguments, so a macro edit alone
    // can change it.
    argumentsModel->setRowCount(
        argumentRowCount(argumentCount, context_.macros().allMacros().size()));
    vstArguments->viewport()->update();
}

void TfrmKestrixDebug::btnEditListOfMacrosClick() {
    // No refresh is needed here, since table changes come back through the subscription.
    editUserMacros(context_, this);
}

void TfrmKestrixDebug::chkDisplayNoContentStringClick() {
    setDisplayNoContentString(chkDisplayNoContentString->isChecked());
}

void TfrmKestrixDebug::showEvent(QShowEvent* event) {
    RebuildAllMacros();
    QWidget::showEvent(event);
}

void TfrmKestrixDebug::mouseDoubleClickEvent(QMouseEvent* event) {
    // The hidden list switch: a double click on the background while Escape is held.
    if (keystate::isEscapeDown()) {
        // One list's state decides for both, so they switch together.
        const bool show = lstAllMacros->isHidden();
        lstAllMacros->setVisible(show);
        lstUserMacros->setVisible(show);
        if (show) {
            lstUserMacros->raise();
            // Raised last, so it stays on top if the user list, anchored on all sides, grows into
            // its place.
            lstAllMacros->raise();
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace kestrix
