#include "app/forms/KestrixAddEditToolForm.h"
#include "qtsupport/LocalText.h"

#include "app/Anchors.h"
#include "app/Dialogs.h"
#include "app/LabeledEdit.h"
#include "app/ObjectNames.h"
#include "app/forms/KestrixMacroEditorForm.h"
#include "core/CommandLine.h"
#include "core/IntText.h"
#include "icons/ToolIcons.h"
#include "orchestration/LaunchContext.h"
#include "platform/Process.h"
#include "platform/Wine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace kestrix {

namespace {

// The designed client area, one line taller for the command preview below the designed
// controls, which all keep their places.
constexpr int kPreviewLine = 29;
constexpr QSize kDesignedClient(788, 448 + kPreviewLine);
// The designed smallest window (663 x 465) less the designed frame around the client area,
// with the preview line.
constexpr QSize kMinimumClient(647, 426 + kPreviewLine);
const QColor kRed(255, 0, 0);

const QString kPathHint =
    QStringLiteral("Do not pass arguments here, because they may be lost when editing the path.");
const QString kArgumentsHint = QStringLiteral("Please use double quotes to enclose each argument.");
const QString kCopyMacroHint = QStringLiteral("Add selected macro to the list of arguments.");

void setTextColour(QLineEdit* edit, const QColor& colour) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, colour);
    edit->setPalette(palette);
}

QColor windowText() {
    return QApplication::palette().color(QPalette::Text);
}

bool isIntegerText(const QString& text) {
    return parseIntText(toLocal(text)).has_value();
}

// A text that is not an integer counts as the default time-out.
std::int32_t timeoutOf(const QString& text) {
    return intTextOr(toLocal(text), kDefaultTimeout);
}

// The argument text with the chosen macro appended in quotes, one blank between when the
// text holds anything but blanks. The old text is kept exactly as it was.
QString withMacro(const QString& arguments, const QString& macro) {
    const QString separator = isBlank(toLocal(arguments)) ? QString() : QStringLiteral(" ");
    return arguments + separator + QLatin1Char('"') + macro + QLatin1Char('"');
}

} // namespace

TfrmKestrixAddEditTool::TfrmKestrixAddEditTool(LaunchContext& context, QWidget* debugWindow,
                                               QWidget* parent)
    : TaggedDialog(parent), context_(context), debugWindow_(debugWindow),
      subscription_(context.subscribe([this] { updateCommandPreview(); })) {
    setWindowTitle(QStringLiteral("Kestrix - Add / Edit Tool"));
    resize(kDesignedClient);
    setMinimumSize(kMinimumClient);
    QDialog::move(0, 0);
    // Only the configuration window is blocked: the debug window stays usable meanwhile.
    setWindowModality(Qt::WindowModal);
    auto* anchoring = new Anchoring(this, kDesignedClient);

    const int leftTopRight = AnchorLeft | AnchorTop | AnchorRight;
    const int topRight = AnchorTop | AnchorRight;
    QFont bold = font();
    bold.setBold(true);
    const auto edit = [&](const QString& caption, QRect place, int anchors, bool isBold = false) {
        auto* e = new TLabeledEdit(caption, this);
        if (isBold) {
            e->EditLabel->setFont(bold);
            e->placeLabel();
        }
        anchoring->place(e, place, anchors);
        return e;
    };
    const auto button = [&](const QString& caption, QRect place, int anchors) {
        return dialogButton(this, *anchoring, caption, place, anchors);
    };
    const auto check = [&](const QString& caption, QRect place) {
        auto* c = new QCheckBox(caption, this);
        anchoring->place(c, place, AnchorLeft | AnchorTop);
        return c;
    };
    const auto macroBox = [&](QRect place, QPoint labelAt) {
        auto* box = new QComboBox(this);
        box->setEditable(false);
        anchoring->place(box, place, topRight);
        auto* label = new QLabel(QStringLiteral("Macros"), this);
        label->adjustSize();
        anchoring->place(label, QRect(labelAt, label->size()), topRight);
        label->setBuddy(box);
        return box;
    };
    const QString timeoutCaption = QStringLiteral("Execution timeout [ms]");

    lbeToolName =
        edit(QStringLiteral("Tool name"), QRect(8, 24, 233, 21), AnchorLeft | AnchorTop, true);
    lbeToolPath = edit(QStringLiteral("Tool path"), QRect(8, 74, 585, 21), leftTopRight, true);
    lbeToolArguments =
        edit(QStringLiteral("Tool arguments"), QRect(8, 128, 585, 21), leftTopRight, true);
    lbeToolArguments->setToolTip(kArgumentsHint);
    chkAlternativeToolIcon =
        check(QStringLiteral("Use alternative tool icon"), QRect(304, 51, 185, 17));
    lbeAlternativeToolIcon =
        edit(QStringLiteral("Alternative tool icon"), QRect(304, 24, 289, 21), leftTopRight);
    lbeAlternativeToolIcon->setToolTip(QStringLiteral("Supported formats: .bmp and .exe."));
    btnBrowseAlternativeToolIcon = button(QStringLiteral("..."), QRect(599, 24, 27, 21), topRight);
    btnBrowseTool = button(QStringLiteral("..."), QRect(599, 74, 27, 21), topRight);
    btnCopyMacroToToolArguments = button(QStringLiteral("<"), QRect(599, 128, 27, 21), topRight);
    btnCopyMacroToToolArguments->setToolTip(kCopyMacroHint);
    lbeToolExecutionTimeout = edit(timeoutCaption, QRect(636, 74, 144, 21), topRight);
    lbeToolExecutionTimeout->setToolTip(
        QStringLiteral("Timeout before running \"after tool\". Set to -1 for infinite timeout."));
    cmbToolMacros = macroBox(QRect(636, 128, 144, 22), QPoint(636, 109));

    chkRunBeforeToolEnabled = check(QStringLiteral("Enabled"), QRect(112, 193, 129, 17));
    lbeRunBeforeTool =
        edit(QStringLiteral("Run before tool"), QRect(8, 216, 585, 21), leftTopRight);
    lbeRunBeforeToolArguments =
        edit(QStringLiteral("Run before tool arguments"), QRect(8, 264, 585, 21), leftTopRight);
    lbeRunBeforeToolArguments->setToolTip(kArgumentsHint);
    btnBrowseRunBeforeTool = button(QStringLiteral("..."), QRect(599, 216, 27, 21), topRight);
    btnCopyMacroToRunBeforeToolArguments =
        button(QStringLiteral("<"), QRect(599, 264, 27, 21), topRight);
    btnCopyMacroToRunBeforeToolArguments->setToolTip(kCopyMacroHint);
    lbeBeforeToolExecutionTimeout = edit(timeoutCaption, QRect(636, 216, 144, 21), topRight);
    lbeBeforeToolExecutionTimeout->setToolTip(
        QStringLiteral("Timeout before running \"main tool\". Set to -1 for infinite timeout."));
    cmbBeforeToolMacros = macroBox(QRect(636, 264, 144, 22), QPoint(636, 245));

    chkRunAfterToolEnabled = check(QStringLiteral("Enabled"), QRect(112, 305, 129, 17));
    lbeRunAfterTool = edit(QStringLiteral("Run after tool"), QRect(8, 328, 585, 21), leftTopRight);
    lbeRunAfterToolArguments =
        edit(QStringLiteral("Run after tool arguments"), QRect(8, 376, 585, 21), leftTopRight);
    lbeRunAfterToolArguments->setToolTip(kArgumentsHint);
    btnBrowseRunAfterTool = button(QStringLiteral("..."), QRect(599, 328, 27, 21), topRight);
    btnCopyMacroToRunAfterToolArguments =
        button(QStringLiteral("<"), QRect(599, 376, 27, 21), topRight);
    btnCopyMacroToRunAfterToolArguments->setToolTip(kCopyMacroHint);
    cmbAfterToolMacros = macroBox(QRect(636, 376, 144, 22), QPoint(636, 357));

    btnOK = button(QStringLiteral("OK"), QRect(273, 415, 75, 25), AnchorTop);
    btnCancel = button(QStringLiteral("Cancel"), QRect(368, 415, 75, 25), AnchorTop);
    btnDisplayDebugInfo = button(QStringLiteral("Display debug info..."), QRect(497, 415, 129, 25),
                                 AnchorRight | AnchorBottom);
    btnEditListOfMacros =
        button(QStringLiteral("Edit list of macros..."), QRect(636, 416, 144, 25), topRight);

    edtCommandPreview = new QLineEdit(this);
    edtCommandPreview->setReadOnly(true);
    edtCommandPreview->setFocusPolicy(Qt::ClickFocus);
    edtCommandPreview->setToolTip(
        QStringLiteral("How the tool would start now, with the macro values Kestrix received."));
    anchoring->place(edtCommandPreview, QRect(8, 449, 772, 21),
                     AnchorLeft | AnchorRight | AnchorBottom);

    imgToolIcon = new QLabel(this);
    anchoring->place(imgToolIcon, QRect(256, 13, 32, 32), AnchorLeft | AnchorTop);

    // The designed state: empty texts, boxes off, both time-outs 10000, dependent edits off.
    for (TLabeledEdit* w :
         {lbeAlternativeToolIcon, lbeRunBeforeTool, lbeRunBeforeToolArguments,
          lbeBeforeToolExecutionTimeout, lbeRunAfterTool, lbeRunAfterToolArguments})
        w->setEnabled(false);
    lbeToolExecutionTimeout->setText(QString::number(kDefaultTimeout));
    lbeBeforeToolExecutionTimeout->setText(QString::number(kDefaultTimeout));

    QWidget* order[] = {lbeToolName,
                        lbeToolPath,
                        lbeToolArguments,
                        chkAlternativeToolIcon,
                        lbeAlternativeToolIcon,
                        btnBrowseAlternativeToolIcon,
                        btnBrowseTool,
                        btnCopyMacroToToolArguments,
                        lbeToolExecutionTimeout,
                        cmbToolMacros,
                        chkRunBeforeToolEnabled,
                        lbeRunBeforeTool,
                        lbeRunBeforeToolArguments,
                        btnBrowseRunBeforeTool,
                        btnCopyMacroToRunBeforeToolArguments,
                        lbeBeforeToolExecutionTimeout,
                        cmbBeforeToolMacros,
                        chkRunAfterToolEnabled,
                        lbeRunAfterTool,
                        lbeRunAfterToolArguments,
                        btnBrowseRunAfterTool,
                        btnCopyMacroToRunAfterToolArguments,
                        cmbAfterToolMacros,
                        btnOK,
                        btnCancel,
                        btnDisplayDebugInfo,
                        btnEditListOfMacros};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    using D = TfrmKestrixAddEditTool;
    connect(btnOK, &QPushButton::clicked, this, &D::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &D::btnCancelClick);
    // toggled and textChanged fire on every change of content, by the user or by code, and
    // never for an assignment that changes nothing.
    connect(chkRunBeforeToolEnabled, &QCheckBox::toggled, this, &D::chkRunBeforeToolEnabledClick);
    connect(chkRunAfterToolEnabled, &QCheckBox::toggled, this, &D::chkRunAfterToolEnabledClick);
    connect(chkAlternativeToolIcon, &QCheckBox::toggled, this, &D::chkAlternativeToolIconClick);
    for (TLabeledEdit* path :
         {lbeToolPath, lbeRunBeforeTool, lbeRunAfterTool, lbeAlternativeToolIcon})
        connect(path, &QLineEdit::textChanged, this,
                [this, path] { lbeGenericToolPathEditorChange(path); });
    for (TLabeledEdit* edit : {lbeToolPath, lbeToolArguments})
        connect(edit, &QLineEdit::textChanged, this, &D::updateCommandPreview);
    for (TLabeledEdit* timeout : {lbeToolExecutionTimeout, lbeBeforeToolExecutionTimeout})
        connect(timeout, &QLineEdit::textChanged, this,
                [this, timeout] { lbeToolExecutionTimeoutChange(timeout); });
    connect(btnBrowseTool, &QPushButton::clicked, this, &D::btnBrowseToolClick);
    connect(btnBrowseRunBeforeTool, &QPushButton::clicked, this, &D::btnBrowseRunBeforeToolClick);
    connect(btnBrowseRunAfterTool, &QPushButton::clicked, this, &D::btnBrowseRunAfterToolClick);
    connect(btnBrowseAlternativeToolIcon, &QPushButton::clicked, this,
            &D::btnBrowseAlternativeToolIconClick);
    connect(btnCopyMacroToToolArguments, &QPushButton::clicked, this,
            &D::btnCopyMacroToToolArgumentsClick);
    connect(btnCopyMacroToRunBeforeToolArguments, &QPushButton::clicked, this,
            &D::btnCopyMacroToRunBeforeToolArgumentsClick);
    connect(btnCopyMacroToRunAfterToolArguments, &QPushButton::clicked, this,
            &D::btnCopyMacroToRunAfterToolArgumentsClick);
    connect(btnEditListOfMacros, &QPushButton::clicked, this, &D::btnEditListOfMacrosClick);
    connect(btnDisplayDebugInfo, &QPushButton::clicked, this, &D::btnDisplayDebugInfoClick);

    nameControls({{lbeToolName, "lbeToolName"},
                  {lbeToolPath, "lbeToolPath"},
                  {lbeToolArguments, "lbeToolArguments"},
                  {chkAlternativeToolIcon, "chkAlternativeToolIcon"},
                  {lbeAlternativeToolIcon, "lbeAlternativeToolIcon"},
                  {btnBrowseAlternativeToolIcon, "btnBrowseAlternativeToolIcon"},
                  {btnBrowseTool, "btnBrowseTool"},
                  {btnCopyMacroToToolArguments, "btnCopyMacroToToolArguments"},
                  {lbeToolExecutionTimeout, "lbeToolExecutionTimeout"},
                  {cmbToolMacros, "cmbToolMacros"},
                  {chkRunBeforeToolEnabled, "chkRunBeforeToolEnabled"},
                  {lbeRunBeforeTool, "lbeRunBeforeTool"},
                  {lbeRunBeforeToolArguments, "lbeRunBeforeToolArguments"},
                  {btnBrowseRunBeforeTool, "btnBrowseRunBeforeTool"},
                  {btnCopyMacroToRunBeforeToolArguments, "btnCopyMacroToRunBeforeToolArguments"},
                  {lbeBeforeToolExecutionTimeout, "lbeBeforeToolExecutionTimeout"},
                  {cmbBeforeToolMacros, "cmbBeforeToolMacros"},
                  {chkRunAfterToolEnabled, "chkRunAfterToolEnabled"},
                  {lbeRunAfterTool, "lbeRunAfterTool"},
                  {lbeRunAfterToolArguments, "lbeRunAfterToolArguments"},
                  {btnBrowseRunAfterTool, "btnBrowseRunAfterTool"},
                  {btnCopyMacroToRunAfterToolArguments, "btnCopyMacroToRunAfterToolArguments"},
                  {cmbAfterToolMacros, "cmbAfterToolMacros"},
                  {btnOK, "btnOK"},
                  {btnCancel, "btnCancel"},
                  {btnDisplayDebugInfo, "btnDisplayDebugInfo"},
                  {btnEditListOfMacros, "btnEditListOfMacros"},
                  {imgToolIcon, "imgToolIcon"},
                  {edtCommandPreview, "edtCommandPreview"}});
    FormCreate();
}

TfrmKestrixAddEditTool::~TfrmKestrixAddEditTool() {
    context_.unsubscribe(subscription_);
}

void TfrmKestrixAddEditTool::FormCreate() {
    for (TLabeledEdit* path : {lbeToolPath, lbeRunBeforeTool, lbeRunAfterTool})
        path->setToolTip(kPathHint);
    fillMacroBoxes();
    updateCommandPreview();
}

StartPreview TfrmKestrixAddEditTool::commandPreview() const {
    const std::string path = storedText(lbeToolPath);
    const ProgramMacros replace = context_.programMacros();
    StartPreview preview =
        previewStart(path, storedText(lbeToolArguments),
                     [&](const std::string& text) { return replace(path, text); });
    if (preview.refused.empty()) {
        // What the launch would run: the same decision, through wine or not.
        platform::StartPlan plan = platform::planStart(path, preview.items, context_.wine());
        // The launch's own check: a folder or a file without the execute bit would not start.
        if (const std::optional<std::string> refusal = platform::startRefusal(plan))
            preview.refused = *refusal;
        preview.program = std::move(plan.program);
        preview.folder = std::move(plan.folder);
        preview.items = std::move(plan.arguments);
    }
    return preview;
}

QString describeStart(const std::string& path, const StartPreview& preview, bool exists) {
    if (!exists)
        return QStringLiteral("No file at \"%1\": nothing would start.").arg(fromLocal(path));
    if (!preview.refused.empty())
        return QStringLiteral("Would not start: %1.").arg(fromLocal(preview.refused));
    QString text = QStringLiteral("Starts %1 in %2")
                       .arg(fromLocal(preview.program), preview.folder.empty()
                                                            ? QStringLiteral("the current folder")
                                                            : fromLocal(preview.folder));
    if (preview.items.empty())
        return text + QStringLiteral(" with no arguments");
    text += QStringLiteral(" with");
    for (const std::string& item : preview.items)
        text += QStringLiteral(" [") + fromLocal(item) + QLatin1Char(']');
    return text;
}

void TfrmKestrixAddEditTool::updateCommandPreview() {
    const std::string path = storedText(lbeToolPath);
    edtCommandPreview->setText(
        describeStart(path, commandPreview(), platform::programExists(path, context_.wine())));
    edtCommandPreview->setCursorPosition(0);
}

void TfrmKestrixAddEditTool::fillMacroBoxes() {
    for (QComboBox* box : {cmbToolMacros, cmbBeforeToolMacros, cmbAfterToolMacros}) {
        box->clear();
        for (const std::string& name : context_.macros().allMacros())
            box->addItem(fromLocal(name));
        box->setCurrentIndex(-1);
    }
}

void TfrmKestrixAddEditTool::chkRunBeforeToolEnabledClick() {
    const bool on = chkRunBeforeToolEnabled->isChecked();
    lbeRunBeforeTool->setEnabled(on);
    lbeRunBeforeToolArguments->setEnabled(on);
    lbeBeforeToolExecutionTimeout->setEnabled(on);
}

void TfrmKestrixAddEditTool::chkRunAfterToolEnabledClick() {
    // The main tool's time-out stays editable: it is also the wait before the after tool.
    const bool on = chkRunAfterToolEnabled->isChecked();
    lbeRunAfterTool->setEnabled(on);
    lbeRunAfterToolArguments->setEnabled(on);
}

void TfrmKestrixAddEditTool::chkAlternativeToolIconClick() {
    lbeAlternativeToolIcon->setEnabled(chkAlternativeToolIcon->isChecked());
    UpdateToolIconPreview();
}

void TfrmKestrixAddEditTool::lbeGenericToolPathEditorChange(QObject* sender) {
    auto* edit = qobject_cast<TLabeledEdit*>(sender);
    if (!edit)
        return;
    // Exactly as typed: quotes or blanks around a path make it a different, missing file.
    setTextColour(edit,
                  platform::programExists(storedText(edit), context_.wine()) ? windowText() : kRed);
    if (edit == lbeToolPath || edit == lbeAlternativeToolIcon)
        UpdateToolIconPreview();
}

void TfrmKestrixAddEditTool::lbeToolExecutionTimeoutChange(QLineEdit* sender) {
    setTextColour(sender, isIntegerText(sender->text()) ? windowText() : kRed);
}

void TfrmKestrixAddEditTool::UpdateToolIconPreview() {
    QImage preview(32, 32, QImage::Format_RGB32);
    preview.fill(Qt::white);
    try {
        const bool alternative = chkAlternativeToolIcon->isChecked();
        preview = icons::drawToolIcon(
            storedText(alternative ? lbeAlternativeToolIcon : lbeToolPath), context_.wine());
    } catch (...) {
        imgToolIcon->setPixmap(QPixmap::fromImage(preview));
        dialogs::messageBox(this, QStringLiteral("Can' load icon from the provided file"),
                            dialogs::Icon::Error);
        return;
    }
    imgToolIcon->setPixmap(QPixmap::fromImage(preview));
}

namespace {
std::optional<QString> browse(QWidget* owner, int filterIndex) {
    return dialogs::openFileName(owner,
                                 {{}, QString::fromLatin1(kToolFileFilter), filterIndex, {}});
}
} // namespace

void TfrmKestrixAddEditTool::btnBrowseToolClick() {
    const auto path = browse(this, 1);
    if (!path)
        return;
    lbeToolPath->setText(*path);
    if (lbeToolName->text().isEmpty())
        lbeToolName->setText(QFileInfo(*path).fileName());
}

void TfrmKestrixAddEditTool::btnBrowseRunBeforeToolClick() {
    if (const auto path = browse(this, 1))
        lbeRunBeforeTool->setText(*path);
}

void TfrmKestrixAddEditTool::btnBrowseRunAfterToolClick() {
    if (const auto path = browse(this, 1))
        lbeRunAfterTool->setText(*path);
}

void TfrmKestrixAddEditTool::btnBrowseAlternativeToolIconClick() {
    if (const auto path = browse(this, 2))
        lbeAlternativeToolIcon->setText(*path);
}

namespace {
void copyMacro(const QComboBox* box, QLineEdit* arguments) {
    if (box->currentIndex() < 0)
        return;
    arguments->setText(withMacro(arguments->text(), box->currentText()));
}
} // namespace

void TfrmKestrixAddEditTool::btnCopyMacroToToolArgumentsClick() {
    copyMacro(cmbToolMacros, lbeToolArguments);
}

void TfrmKestrixAddEditTool::btnCopyMacroToRunBeforeToolArgumentsClick() {
    copyMacro(cmbBeforeToolMacros, lbeRunBeforeToolArguments);
}

void TfrmKestrixAddEditTool::btnCopyMacroToRunAfterToolArgumentsClick() {
    copyMacro(cmbAfterToolMacros, lbeRunAfterToolArguments);
}

void TfrmKestrixAddEditTool::btnEditListOfMacrosClick() {
    // Refilled whatever the editor's outcome; the boxes lose their selections.
    try {
        editUserMacros(context_, this);
    } catch (...) {
        fillMacroBoxes();
        throw;
    }
    fillMacroBoxes();
}

void TfrmKestrixAddEditTool::btnDisplayDebugInfoClick() {
    if (!debugWindow_)
        return;
    debugWindow_->show();
    debugWindow_->raise();
    debugWindow_->activateWindow();
}

bool TfrmKestrixAddEditTool::acceptClose() {
    // Both are checked, also while the run-before time-out is switched off.
    if (isIntegerText(lbeToolExecutionTimeout->text()) &&
        isIntegerText(lbeBeforeToolExecutionTimeout->text()))
        return true;
    dialogs::messageBox(
        this,
        QStringLiteral("Please verify that the timeout values are valid integers (even if "
                       "disabled)."),
        dialogs::Icon::Warning);
    return false;
}

using D = TfrmKestrixAddEditTool;
const D::FieldControl D::kFieldControls[] = {
    {ToolField::ToolName, &D::lbeToolName, nullptr},
    {ToolField::ToolPath, &D::lbeToolPath, nullptr},
    {ToolField::RunBeforeTool, &D::lbeRunBeforeTool, nullptr},
    {ToolField::RunAfterTool, &D::lbeRunAfterTool, nullptr},
    {ToolField::AlternativeToolIcon, &D::lbeAlternativeToolIcon, nullptr},
    {ToolField::ToolArguments, &D::lbeToolArguments, nullptr},
    {ToolField::RunBeforeToolArguments, &D::lbeRunBeforeToolArguments, nullptr},
    {ToolField::RunAfterToolArguments, &D::lbeRunAfterToolArguments, nullptr},
    {ToolField::RunBeforeToolEnabled, nullptr, &D::chkRunBeforeToolEnabled},
    {ToolField::RunAfterToolEnabled, nullptr, &D::chkRunAfterToolEnabled},
    {ToolField::AlternativeToolIconEnabled, nullptr, &D::chkAlternativeToolIcon},
    {ToolField::ToolExecutionTimeout, &D::lbeToolExecutionTimeout, nullptr},
    {ToolField::BeforeToolExecutionTimeout, &D::lbeBeforeToolExecutionTimeout, nullptr},
};

void TfrmKestrixAddEditTool::copyIn(const TEditToolRec& rec) {
    original_ = rec;
    for (const FieldControl& control : kFieldControls) {
        const ToolFieldInfo& info = kToolFields[static_cast<std::size_t>(control.field)];
        if (info.text)
            (this->*control.edit)->setText(fromLocal(rec.*info.text));
        else if (info.flag)
            (this->*control.box)->setChecked(rec.*info.flag);
        else if (info.timeout)
            (this->*control.edit)->setText(QString::number(rec.*info.timeout));
    }
}

std::string TfrmKestrixAddEditTool::storedText(const QLineEdit* edit) const {
    for (const FieldControl& control : kFieldControls) {
        const ToolFieldInfo& info = kToolFields[static_cast<std::size_t>(control.field)];
        if (info.text && control.edit && this->*control.edit == edit)
            return toLocalKeeping(edit->text(), original_.*info.text);
    }
    return toLocal(edit->text());
}

TEditToolRec TfrmKestrixAddEditTool::copyOut() const {
    TEditToolRec rec;
    for (const FieldControl& control : kFieldControls) {
        const ToolFieldInfo& info = kToolFields[static_cast<std::size_t>(control.field)];
        if (info.text)
            rec.*info.text = toLocalKeeping((this->*control.edit)->text(), original_.*info.text);
        else if (info.flag)
            rec.*info.flag = (this->*control.box)->isChecked();
        else if (info.timeout)
            rec.*info.timeout = timeoutOf((this->*control.edit)->text());
    }
    return rec;
}

bool ExecuteEditToolDialog(std::uint8_t mode, TEditToolRec& rec, LaunchContext& context,
                           QWidget* debugWindow, QWidget* parent) {
    TfrmKestrixAddEditTool dialog(context, debugWindow, parent);
    if (mode == EditToolMode) {
        dialog.setWindowTitle(QStringLiteral("Kestrix - Edit Tool"));
        dialog.copyIn(rec);
    } else if (mode == AddToolMode) {
        dialog.setWindowTitle(QStringLiteral("Kestrix - Add Tool"));
    }
    dialogs::execDialog(&dialog);
    rec = dialog.copyOut();
    return dialog.Tag() == 1;
}

} // namespace kestrix
