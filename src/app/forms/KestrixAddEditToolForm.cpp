/*
 * Lets the user fill in one tool's settings and turns them back into a TEditToolRec. A table of
 * control descriptions drives the construction: createControl makes one widget per row, and
 * controlOf finds the widget of a record field again, so copyIn and copyOut can walk the field
 * list instead of naming controls. ExecuteEditToolDialog is the way in: it builds the dialog,
 * calls copyIn for an edited tool, runs the dialog and reads the result with copyOut. While the
 * dialog is open, edits trigger handlers that recolour bad input and rebuild the command preview
 * from the same storedText values that copyOut stores. The record that came in stays in original_,
 * which has to be set before the controls are filled because the handlers read it.
 */
#include "app/forms/KestrixAddEditToolForm.h"
#include "core/OutputRun.h"
#include "qtsupport/LocalText.h"

#include "app/Anchors.h"
#include "app/Dialogs.h"
#include "app/LabeledEdit.h"
#include "app/ObjectNames.h"
#include "app/OutputWindowPlace.h"
#include "app/ScreenFit.h"
#include "app/TabOrder.h"
#include "app/forms/KestrixMacroEditorForm.h"
#include "core/CommandLine.h"
#include "core/IntText.h"
#include "core/OutputProblems.h"
#include "core/ShowWhen.h"
#include "icons/ToolIcons.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/StartPreview.h"
#include "platform/Files.h"
#include "platform/Wine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

namespace kestrix {

namespace {

// The designed client area, one line taller for the command preview below the designed
// controls, which all keep their places.
constexpr int kPreviewLine = 29;
// Below it, the condition under which the menu offers the tool, with its caption.
constexpr int kShowWhenLine = 45;
// Below that, the tool's own output patterns with their caption, and what they read.
constexpr int kPatternsLines = 86;
// Then where the tool runs: its folder and whether it stops on a failure, then its variables.
constexpr int kPlaceLines = 90;
// The height adds up to 448 + 29 + 45 + 86 + 90 = 698. The places in the control table are
// absolute within this size, so a change to one of the added line heights also means moving the
// rows below it: the lowest edit ends at 669 + 21 = 690.
constexpr QSize kDesignedClient(788,
                                448 + kPreviewLine + kShowWhenLine + kPatternsLines + kPlaceLines);
// The designed smallest window (663 x 465) less the designed frame around the client area,
// with the preview, condition, pattern and place lines.
constexpr QSize kMinimumClient(647,
                               426 + kPreviewLine + kShowWhenLine + kPatternsLines + kPlaceLines);
// Serves as the tip of the working folder edit through the control table. An empty folder is a
// valid setting: commandPreview then keeps the folder that the start preview worked out by itself.
constexpr const char* kWorkingFolderHint =
    "The folder every step of the tool runs in, macros and their parts allowed (for example "
    "%PROJECT_FILE_NAME:dir). Empty: each program's own folder.";
// Shared by the control table and lbeEnvironmentChange, which swaps the tip for the parse error
// and puts this text back once the items parse again.
constexpr const char* kEnvironmentHint =
    "Variables set for the tool's steps only: NAME=value items separated by ';', macros "
    "allowed in the values (for example PORT=%CHIP_NAME; MAKEFLAGS=-j2).";
// The backslashes are doubled for the C++ literal, so the user reads \d+ in the tip. Which named
// groups count is decided where patterns are checked, in patternProblem, so this text has to be
// kept in step with it by hand.
constexpr const char* kPatternsHint =
    "Regular expressions, one a line, for the messages of this tool that Kestrix does not "
    "know: named groups file, line, column, severity and message, for example "
    "^(?P<file>[^ ]+) line (?P<line>\\d+): (?P<message>.*)$. Tried before the forms Kestrix "
    "knows, on each line of the output window.";
// Like the environment hint, this is put back by lbeShowWhenChange after an error message has
// taken its place in the tip.
constexpr const char* kShowWhenHint =
    "Terms MACRO=pattern joined by ';', all of which must hold: a pattern is a glob (* and ?) "
    "compared without regard to case, several separated by |. Empty: always shown.";
// Marks text that is in error or names a file that was not found. The colour by itself blocks
// nothing: acceptClose makes its own checks and does not look at the paths.
const QColor kRed(255, 0, 0);
// First paragraph of the preview's tip; showPreview adds the unshortened preview text below it on
// each redraw.
constexpr const char* kPreviewHint =
    "How the tool would start now, with the macro values Kestrix received.";

constexpr const char* kPathHint =
    "Do not pass arguments here, because they may be lost when editing the path.";
constexpr const char* kArgumentsHint = "Please use double quotes to enclose each argument.";
constexpr const char* kCopyMacroHint = "Add selected macro to the list of arguments.";
// Used for two edits, the wait after the main tool and the wait after the run-before step; their
// tips tell them apart.
constexpr const char* kTimeoutCaption = "Execution timeout [ms]";
constexpr int kLeftTop = AnchorLeft | AnchorTop;
constexpr int kLeftTopRight = AnchorLeft | AnchorTop | AnchorRight;
constexpr int kTopRight = AnchorTop | AnchorRight;
// A macro box's caption stands this far above it.
constexpr int kMacrosLabelAbove = 19;

// Works on a copy of the widget's own palette, so the other colour roles stay as they are.
// setColor without a group sets the active, inactive and disabled groups together, so a red path
// stays red while its edit is disabled.
void setTextColour(QLineEdit* edit, const QColor& colour) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, colour);
    edit->setPalette(palette);
}

// Taken from the application's palette and not from the edit's own, which may still hold the red
// set by an earlier check.
QColor windowText() {
    return QApplication::palette().color(QPalette::Text);
}

// Accepts whatever parseIntText can read, negative numbers included, since -1 stands for an
// infinite time-out. Both the colouring while typing and the check in acceptClose go through here,
// so a value shown in red is also one that keeps the dialog open.
bool isIntegerText(const QString& text) {
    return parseIntText(toLocal(text)).has_value();
}

// A text that is not an integer counts as the default time-out.
std::int32_t timeoutOf(const QString& text) {
    // The fallback matters because ExecuteEditToolDialog calls copyOut whatever way the dialog was
    // closed, so a text such as "abc" can get here without having passed acceptClose. It then
    // yields kDefaultTimeout, while "-1" yields -1.
    return intTextOr(toLocal(text), kDefaultTimeout);
}

// The argument text with the chosen macro appended in quotes, one blank between when the
// text holds anything but blanks. The old text is kept exactly as it was.
QString withMacro(const QString& arguments, const QString& macro) {
    // For the macro M, the text -v becomes -v "M", an empty text becomes "M", and a text of two
    // blanks keeps both blanks and gets no third before the quote.
    const QString separator = isBlank(toLocal(arguments)) ? QString() : QStringLiteral(" ");
    // The macro is joined on as separate pieces and not through QString::arg, so percent signs in
    // the arguments or the macro name are plain characters here.
    return arguments + separator + QLatin1Char('"') + macro + QLatin1Char('"');
}

} // namespace

// One line per control, the designed ones in their tab order: name, kind, caption, designed
// place, anchors, tip, the member that keeps it, the record's field it shows, whether Tab stops
// at it, whether it was added to the designed dialog.
using D = TfrmKestrixAddEditTool;
// clang-format off
const D::ControlInfo D::kControls[] = {
    {"lbeToolName", ControlKind::BoldEdit, "Tool name", {8, 24, 233, 21}, kLeftTop, nullptr, &D::lbeToolName, ToolField::ToolName},
    {"lbeToolPath", ControlKind::BoldEdit, "Tool path", {8, 74, 585, 21}, kLeftTopRight, kPathHint, &D::lbeToolPath, ToolField::ToolPath},
    {"lbeToolArguments", ControlKind::BoldEdit, "Tool arguments", {8, 128, 585, 21}, kLeftTopRight, kArgumentsHint, &D::lbeToolArguments, ToolField::ToolArguments},
    {"chkAlternativeToolIcon", ControlKind::Check, "Use alternative tool icon", {304, 51, 185, 17}, kLeftTop, nullptr, &D::chkAlternativeToolIcon, ToolField::AlternativeToolIconEnabled},
    {"lbeAlternativeToolIcon", ControlKind::Edit, "Alternative tool icon", {304, 24, 289, 21}, kLeftTopRight, "Supported formats: .bmp and .exe.", &D::lbeAlternativeToolIcon, ToolField::AlternativeToolIcon},
    {"btnBrowseAlternativeToolIcon", ControlKind::Button, "...", {599, 24, 27, 21}, kTopRight, nullptr, &D::btnBrowseAlternativeToolIcon},
    {"btnBrowseTool", ControlKind::Button, "...", {599, 74, 27, 21}, kTopRight, nullptr, &D::btnBrowseTool},
    {"btnCopyMacroToToolArguments", ControlKind::Button, "<", {599, 128, 27, 21}, kTopRight, kCopyMacroHint, &D::btnCopyMacroToToolArguments},
    {"lbeToolExecutionTimeout", ControlKind::Edit, kTimeoutCaption, {636, 74, 144, 21}, kTopRight, "Timeout before running \"after tool\". Set to -1 for infinite timeout.", &D::lbeToolExecutionTimeout, ToolField::ToolExecutionTimeout},
    {"cmbToolMacros", ControlKind::Macros, "Macros", {636, 128, 144, 22}, kTopRight, nullptr, &D::cmbToolMacros},
    {"chkRunBeforeToolEnabled", ControlKind::Check, "Enabled", {112, 193, 129, 17}, kLeftTop, nullptr, &D::chkRunBeforeToolEnabled, ToolField::RunBeforeToolEnabled},
    {"lbeRunBeforeTool", ControlKind::Edit, "Run before tool", {8, 216, 585, 21}, kLeftTopRight, kPathHint, &D::lbeRunBeforeTool, ToolField::RunBeforeTool},
    {"lbeRunBeforeToolArguments", ControlKind::Edit, "Run before tool arguments", {8, 264, 585, 21}, kLeftTopRight, kArgumentsHint, &D::lbeRunBeforeToolArguments, ToolField::RunBeforeToolArguments},
    {"btnBrowseRunBeforeTool", ControlKind::Button, "...", {599, 216, 27, 21}, kTopRight, nullptr, &D::btnBrowseRunBeforeTool},
    {"btnCopyMacroToRunBeforeToolArguments", ControlKind::Button, "<", {599, 264, 27, 21}, kTopRight, kCopyMacroHint, &D::btnCopyMacroToRunBeforeToolArguments},
    {"lbeBeforeToolExecutionTimeout", ControlKind::Edit, kTimeoutCaption, {636, 216, 144, 21}, kTopRight, "Timeout before running \"main tool\". Set to -1 for infinite timeout.", &D::lbeBeforeToolExecutionTimeout, ToolField::BeforeToolExecutionTimeout},
    {"cmbBeforeToolMacros", ControlKind::Macros, "Macros", {636, 264, 144, 22}, kTopRight, nullptr, &D::cmbBeforeToolMacros},
    {"chkRunAfterToolEnabled", ControlKind::Check, "Enabled", {112, 305, 129, 17}, kLeftTop, nullptr, &D::chkRunAfterToolEnabled, ToolField::RunAfterToolEnabled},
    {"lbeRunAfterTool", ControlKind::Edit, "Run after tool", {8, 328, 585, 21}, kLeftTopRight, kPathHint, &D::lbeRunAfterTool, ToolField::RunAfterTool},
    {"lbeRunAfterToolArguments", ControlKind::Edit, "Run after tool arguments", {8, 376, 585, 21}, kLeftTopRight, kArgumentsHint, &D::lbeRunAfterToolArguments, ToolField::RunAfterToolArguments},
    {"btnBrowseRunAfterTool", ControlKind::Button, "...", {599, 328, 27, 21}, kTopRight, nullptr, &D::btnBrowseRunAfterTool},
    {"btnCopyMacroToRunAfterToolArguments", ControlKind::Button, "<", {599, 376, 27, 21}, kTopRight, kCopyMacroHint, &D::btnCopyMacroToRunAfterToolArguments},
    {"cmbAfterToolMacros", ControlKind::Macros, "Macros", {636, 376, 144, 22}, kTopRight, nullptr, &D::cmbAfterToolMacros},
    {"cmbToolOutput", ControlKind::Choice, "Output", {60, 417, 200, 22}, kLeftTop, "Where the tool's output goes: wherever Kestrix's own goes, a Kestrix window (always, or only when a step fails), or a terminal the tool runs in.", &D::cmbToolOutput, ToolField::ToolOutput, true, true},
    {"lbeShowWhen", ControlKind::Edit, "Show when (for example %CHIP_NAME=PIC18*|PIC16F8*; %UNIT_FILE_NAME=*.c)", {8, 494, 772, 21}, AnchorLeft | AnchorRight | AnchorBottom, kShowWhenHint, &D::lbeShowWhen, ToolField::ShowWhen, true, true},
    {"memOutputPatterns", ControlKind::Lines, "Output patterns (one a line; groups file, line, column, severity, message)", {8, 540, 772, 40}, AnchorLeft | AnchorRight | AnchorBottom, kPatternsHint, &D::memOutputPatterns, ToolField::OutputPatterns, true, true},
    {"lblPatternsTried", ControlKind::Note, nullptr, {8, 584, 772, 17}, AnchorLeft | AnchorRight | AnchorBottom, nullptr, &D::lblPatternsTried, std::nullopt, false, true},
    {"lbeWorkingFolder", ControlKind::Edit, "Working folder (empty: the program's own)", {8, 624, 520, 21}, AnchorLeft | AnchorRight | AnchorBottom, kWorkingFolderHint, &D::lbeWorkingFolder, ToolField::WorkingFolder, true, true},
    {"chkStopOnFailure", ControlKind::Check, "Stop the chain when a step fails", {540, 626, 240, 17}, AnchorRight | AnchorBottom, "A run-before step that fails or cannot start keeps the tool from starting, and a tool that fails keeps the run-after step from starting.", &D::chkStopOnFailure, ToolField::StopOnFailure, true, true},
    {"lbeEnvironment", ControlKind::Edit, "Environment (NAME=value; NAME=value)", {8, 669, 772, 21}, AnchorLeft | AnchorRight | AnchorBottom, kEnvironmentHint, &D::lbeEnvironment, ToolField::Environment, true, true},
    {"chkAskBeforeStart", ControlKind::Check, "Ask before starting", {636, 26, 144, 17}, kTopRight, "Shows the commands as they will start, with Start and Cancel, before the tool starts: for tools that erase a chip or write fuses.", &D::chkAskBeforeStart, ToolField::AskBeforeStart, true, true},
    {"btnOK", ControlKind::Button, "OK", {273, 415, 75, 25}, AnchorTop, nullptr, &D::btnOK},
    {"btnCancel", ControlKind::Button, "Cancel", {368, 415, 75, 25}, AnchorTop, nullptr, &D::btnCancel},
    {"btnDisplayDebugInfo", ControlKind::Button, "Display debug info...", {497, 415, 129, 25}, AnchorRight | AnchorBottom, nullptr, &D::btnDisplayDebugInfo},
    {"btnEditListOfMacros", ControlKind::Button, "Edit list of macros...", {636, 416, 144, 25}, kTopRight, nullptr, &D::btnEditListOfMacros},
    {"imgToolIcon", ControlKind::Picture, nullptr, {256, 13, 32, 32}, kLeftTop, nullptr, &D::imgToolIcon, std::nullopt, false},
    {"edtCommandPreview", ControlKind::Line, nullptr, {8, 449, 772, 21}, AnchorLeft | AnchorRight | AnchorBottom, kPreviewHint, &D::edtCommandPreview, std::nullopt, false, true},
};
// clang-format on

QWidget* TfrmKestrixAddEditTool::createControl(const ControlInfo& info, Anchoring& anchoring) {
    // The picture, the note and the preview line have no caption in the table, so a null pointer
    // is a normal value here and becomes an empty string.
    const QString caption = info.caption ? QString::fromUtf8(info.caption) : QString();
    QWidget* control = nullptr;
    // There is no default branch: a new ControlKind needs its own case, or control stays null and
    // the setObjectName call below dereferences it.
    switch (info.kind) {
    case ControlKind::Edit:
    case ControlKind::BoldEdit: {
        auto* edit = new TLabeledEdit(caption, this);
        // The label is placed again after the font change because its place was worked out for the
        // normal weight, and bold text takes a different size.
        if (info.kind == ControlKind::BoldEdit) {
            QFont bold = font();
            bold.setBold(true);
            edit->EditLabel->setFont(bold);
            edit->placeLabel();
        }
        control = edit;
        break;
    }
    case ControlKind::Check:
        control = new QCheckBox(caption, this);
        break;
    case ControlKind::Button:
        // dialogButton receives the place and the anchors itself, which is why buttons are left
        // out of the anchoring.place call after the switch.
        control = dialogButton(this, anchoring, caption, info.place, info.anchors);
        break;
    case ControlKind::Macros: {
        auto* box = new QComboBox(this);
        box->setEditable(false);
        auto* label = new QLabel(caption, this);
        label->adjustSize();
        // The caption gets the box's anchors so that the two move together when the dialog is
        // resized. For a box with its top at 128 the caption's top is at 128 - 19 = 109.
        anchoring.place(label,
                        QRect(info.place.topLeft() - QPoint(0, kMacrosLabelAbove), label->size()),
                        info.anchors);
        label->setBuddy(box);
        control = box;
        break;
    }
    case ControlKind::Choice: {
        auto* box = new QComboBox(this);
        // The caption is what the user sees, and the stored text goes along as the item's data.
        // selectOutput, updateCommandPreview and copyOut work with the data, so captions can be
        // reworded without touching saved tools.
        for (const ToolOutput output : kOfferedOutputs) {
            const std::string_view caption = toolOutputCaption(output);
            const std::string_view text = toolOutputText(output);
            box->addItem(
                QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())),
                QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
        }
        auto* label = new QLabel(caption + QLatin1Char(':'), this);
        label->adjustSize();
        // This caption stands to the left of its box and not above it: at x = 8, three pixels
        // below the box's top so that the texts line up, which gives 420 for a box at 417.
        anchoring.place(label, QRect(QPoint(8, info.place.top() + 3), label->size()), info.anchors);
        label->setBuddy(box);
        control = box;
        break;
    }
    case ControlKind::Picture:
        control = new QLabel(this);
        break;
    case ControlKind::Line:
        control = new QLineEdit(this);
        break;
    case ControlKind::Lines: {
        auto* edit = new QPlainTextEdit(this);
        // A plain text edit would otherwise take Tab as a character, and the keyboard user could
        // not move on to the next control.
        edit->setTabChangesFocus(true);
        // Without wrapping, one visible line is one pattern, so the line number in an error
        // message matches what the user counts.
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        auto* label = new QLabel(caption, this);
        label->adjustSize();
        anchoring.place(label,
                        QRect(info.place.topLeft() - QPoint(0, kMacrosLabelAbove), label->size()),
                        info.anchors);
        label->setBuddy(edit);
        control = edit;
        break;
    }
    case ControlKind::Note:
        control = new QLabel(this);
        break;
    }
    // The row's name becomes the object name, by which the control can be found at run time.
    control->setObjectName(QLatin1String(info.name));
    if (info.toolTip)
        control->setToolTip(QString::fromUtf8(info.toolTip));
    if (info.kind != ControlKind::Button)
        anchoring.place(control, info.place, info.anchors);
    // The row says which member pointer receives the widget. The variant holds member pointers of
    // different control types, so the generic lambda is compiled once for each of them.
    std::visit(
        [this, control](auto member) {
            using Member = decltype(member);
            // A row with std::monostate has no member, and its widget is then reachable through
            // controls_ alone. For the others the member's control type is worked out from the
            // pointer.
            if constexpr (!std::is_same_v<Member, std::monostate>) {
                using Control = std::remove_pointer_t<
                    std::remove_reference_t<decltype(std::declval<D&>().*member)>>;
                // The cast is not checked at run time: the kind in a row must create the type its
                // member points to. A row pairing ControlKind::Edit with a QComboBox member would
                // compile and then have undefined behaviour on use.
                this->*member = static_cast<Control*>(control);
            }
        },
        info.member);
    return control;
}

// The index into kControls is also the index into controls_. Rows without a field hold an empty
// optional, which compares unequal to any ToolField, so buttons and notes are passed over.
QWidget* TfrmKestrixAddEditTool::controlOf(ToolField field) const {
    for (std::size_t i = 0; i < std::size(kControls); ++i)
        if (kControls[i].field == field)
            return controls_[i];
    // A record field may have no row in the table. Callers have to test for null; copyIn and
    // copyOut then leave that field's value alone.
    return nullptr;
}

// The subscription is made in the initializer list, while the controls its callback uses are
// created in the body. The context must therefore not run the callback from within subscribe;
// afterwards it runs when the context reports a change, and the preview follows the new macro
// values.
TfrmKestrixAddEditTool::TfrmKestrixAddEditTool(LaunchContext& context, QWidget* debugWindow,
                                               QWidget* parent, std::string stateFile)
    : TaggedDialog(parent), stateFile_(std::move(stateFile)), context_(context),
      debugWindow_(debugWindow),
      subscription_(context.subscribe([this] { updateCommandPreview(); })) {
    setWindowTitle(QStringLiteral("Kestrix - Add / Edit Tool"));
    resize(kDesignedClient);
    setMinimumSize(kMinimumClient);
    QDialog::move(0, 0);
    // Only the configuration window is blocked: the debug window stays usable meanwhile.
    setWindowModality(Qt::WindowModal);
    auto* anchoring = new Anchoring(this, kDesignedClient);
    anchoring_ = anchoring;

    // Sized first and filled by index, so controls_[i] belongs to kControls[i]. controlOf and the
    // tab order below rely on this pairing.
    controls_.resize(std::size(kControls));
    for (std::size_t i = 0; i < std::size(kControls); ++i)
        controls_[i] = createControl(kControls[i], *anchoring);
    QWidget* previous = nullptr;
    std::vector<TabPlace> places;
    // Rows without a tab stop go into the list too, since tabOrderByPlace gives back indices that
    // must still fit kControls. They are skipped in the loop after it.
    for (const ControlInfo& info : kControls)
        places.push_back({info.place, info.tabStop, info.added});
    for (const std::size_t i : tabOrderByPlace(places)) {
        if (!kControls[i].tabStop)
            continue;
        // setTabOrder links two widgets at a time, so the chain grows by pairs: first to second,
        // second to third. The first stop has no predecessor and is just remembered.
        if (previous)
            setTabOrder(previous, controls_[i]);
        previous = controls_[i];
    }
    edtCommandPreview->setReadOnly(true);
    // Click focus lets the user select and copy the command with the mouse, while Tab passes the
    // line by.
    edtCommandPreview->setFocusPolicy(Qt::ClickFocus);

    // The designed state: empty texts, boxes off, both time-outs 10000, dependent edits off.
    for (TLabeledEdit* w :
         {lbeAlternativeToolIcon, lbeRunBeforeTool, lbeRunBeforeToolArguments,
          lbeBeforeToolExecutionTimeout, lbeRunAfterTool, lbeRunAfterToolArguments})
        w->setEnabled(false);
    // These values are set before the signals are connected, so no handler runs for them. The
    // first preview is drawn by FormCreate at the end of the constructor.
    lbeToolExecutionTimeout->setText(QString::number(kDefaultTimeout));
    lbeBeforeToolExecutionTimeout->setText(QString::number(kDefaultTimeout));
    // A tool added here says when it fails; one edited shows what it has.
    selectOutput(cmbToolOutput, kNewToolOutput);

    using D = TfrmKestrixAddEditTool;
    // The handlers are connected from here on, after the controls exist and hold their starting
    // values; a connection made earlier would run handlers against a half-built dialog.
    connect(btnOK, &QPushButton::clicked, this, &D::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &D::btnCancelClick);
    // toggled and textChanged fire on every change of content, by the user or by code, and
    // never for an assignment that changes nothing.
    connect(chkRunBeforeToolEnabled, &QCheckBox::toggled, this, &D::chkRunBeforeToolEnabledClick);
    connect(chkRunAfterToolEnabled, &QCheckBox::toggled, this, &D::chkRunAfterToolEnabledClick);
    connect(chkAlternativeToolIcon, &QCheckBox::toggled, this, &D::chkAlternativeToolIconClick);
    // textChanged passes the new text but not the edit it came from, so the lambda carries the
    // edit along and one handler can serve four paths.
    for (TLabeledEdit* path :
         {lbeToolPath, lbeRunBeforeTool, lbeRunAfterTool, lbeAlternativeToolIcon})
        connect(path, &QLineEdit::textChanged, this,
                [this, path] { lbeGenericToolPathEditorChange(path); });
    // The tool path has two connections, and Qt calls them in the order they were made: the colour
    // and the icon are refreshed first, then the preview.
    for (TLabeledEdit* edit : {lbeToolPath, lbeToolArguments})
        connect(edit, &QLineEdit::textChanged, this, &D::updateCommandPreview);
    connect(cmbToolOutput, &QComboBox::currentIndexChanged, this, &D::updateCommandPreview);
    connect(lbeShowWhen, &QLineEdit::textChanged, this, &D::lbeShowWhenChange);
    connect(memOutputPatterns, &QPlainTextEdit::textChanged, this, &D::memOutputPatternsChange);
    connect(lbeEnvironment, &QLineEdit::textChanged, this, &D::lbeEnvironmentChange);
    connect(lbeWorkingFolder, &QLineEdit::textChanged, this, &D::updateCommandPreview);
    // Both edits share one handler as well. The preview is not connected because it says nothing
    // about time-outs.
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

    // Must stay last: it fills the macro boxes and writes the preview, which needs the controls
    // and their starting values.
    FormCreate();
}

TfrmKestrixAddEditTool::~TfrmKestrixAddEditTool() {
    // The callback captured this dialog, and the context lives on after it. Left subscribed, the
    // next change in the context would call into a destroyed object.
    context_.unsubscribe(subscription_);
}

void TfrmKestrixAddEditTool::FormCreate() {
    fillMacroBoxes();
    updateCommandPreview();
}

// Reads the edits as they are now and starts nothing. The result holds the program, the folder,
// the argument items and, if the start would be refused, the reason.
StartPreview TfrmKestrixAddEditTool::commandPreview() const {
    // The texts come from storedText and not straight from the edits, so the preview is made from
    // the same strings that copyOut would put into the record.
    StartPreview preview =
        previewStartOnThisSystem(storedText(lbeToolPath), storedText(lbeToolArguments),
                                 context_.programMacros(), context_.wine());
    // The tool's own folder, as the launch resolves it.
    if (const std::string folder = storedText(lbeWorkingFolder); !folder.empty())
        preview.folder = withNativeValues(context_.programMacros(), folder);
    return preview;
}

// The cases are ordered by what the user has to put right first: a path that is a folder, then a
// missing file, then a refusal, and after these the description of a start. An empty
// preview.folder reads as "the current folder".
QString describeStart(const std::string& path, const StartPreview& preview, ProgramPlace place) {
    if (place == ProgramPlace::Folder)
        return QStringLiteral("\"%1\" is a folder, not a program: nothing would start.")
            .arg(fromLocal(path));
    if (place == ProgramPlace::Missing)
        return QStringLiteral("No file at \"%1\": nothing would start.").arg(fromLocal(path));
    if (!preview.refused.empty())
        return QStringLiteral("Would not start: %1.").arg(fromLocal(preview.refused));
    // Both values go into one arg call, which replaces the markers in a single pass. With two
    // chained calls, a "%2" inside the program's path would be taken as the place for the folder.
    QString text = QStringLiteral("Starts %1 in %2")
                       .arg(fromLocal(preview.program), preview.folder.empty()
                                                            ? QStringLiteral("the current folder")
                                                            : fromLocal(preview.folder));
    if (preview.items.empty())
        return text + QStringLiteral(" with no arguments");
    text += QStringLiteral(" with");
    // Brackets show where one argument ends: the two items "a b" and "c" appear as [a b] [c],
    // which plain blanks between them would hide.
    for (const std::string& item : preview.items)
        text += QStringLiteral(" [") + fromLocal(item) + QLatin1Char(']');
    return text;
}

// Builds the preview in two parts. previewStart_ says what would start and may be shortened to
// fit; previewRest_ holds the remarks on output, variables and menu, which showPreview tries to
// keep whole. Any new input that changes the preview has to be connected to this method, as the
// constructor does for the present ones.
void TfrmKestrixAddEditTool::updateCommandPreview() {
    const std::string path = storedText(lbeToolPath);
    ProgramPlace place = ProgramPlace::Found;
    // A failed program lookup has two causes worth telling apart. The path is resolved once more,
    // and if the result is a folder the message says so; with no result at all, or one that is no
    // folder, the file counts as missing.
    if (!platform::programExists(path, context_.wine())) {
        const auto file = platform::programFileOf(path, context_.wine());
        place =
            file && platform::folderExists(*file) ? ProgramPlace::Folder : ProgramPlace::Missing;
    }
    previewStart_ = describeStart(path, commandPreview(), place);
    // The remarks begin with a semicolon because they follow directly on previewStart_. An output
    // left as started adds no remark.
    QString text;
    // Where its output goes, when Kestrix reads it; a tool that would not start has none.
    const ToolOutput output = toolOutputOf(toLocal(cmbToolOutput->currentData().toString()));
    if (place == ProgramPlace::Found && output == ToolOutput::Window)
        text += QStringLiteral("; its output goes to a Kestrix window");
    else if (place == ProgramPlace::Found && output == ToolOutput::WindowOnFailure)
        text += QStringLiteral("; its output goes to a Kestrix window if it fails");
    else if (place == ProgramPlace::Found && output == ToolOutput::Terminal)
        text += QStringLiteral("; it runs in a terminal");
    // The variables it sets, as the launch sets them.
    if (const EnvironmentItems variables = parseEnvironment(storedText(lbeEnvironment));
        variables.error.empty() && !variables.items.empty()) {
        // Reached only with at least one item and no parse error. Faulty text is left out of the
        // preview, since lbeEnvironmentChange already shows it in red with the reason in the tip.
        // Macros in the values are replaced, so PORT=%CHIP_NAME shows the current chip name.
        text += QStringLiteral("; sets");
        for (const auto& [name, value] : variables.items)
            text += QLatin1Char(' ') + fromLocal(name) + QLatin1Char('=') +
                    fromLocal(context_.programMacros()(path, value));
    }
    // Whether the menu would offer it for these values (a condition in error: always).
    if (!isBlank(storedText(lbeShowWhen))) {
        // A temporary row with nothing but the condition is enough to ask toolShown, the question
        // being about the typed text and not about the saved tool.
        ToolRow row;
        row[ToolField::ShowWhen] = storedText(lbeShowWhen);
        text += toolShown(row, context_.macros().allMacros(), context_.arguments())
                    ? QStringLiteral("; the menu shows it for these values")
                    : QStringLiteral("; the menu leaves it out for these values");
    }
    // Kept in a member so that a resize can fit the same text again without looking up files or
    // expanding macros.
    previewRest_ = text;
    showPreview();
}

// Fits the two stored parts into the line. Text that fits is shown whole; otherwise the start is
// shortened in the middle, which leaves both ends of the command readable.
void TfrmKestrixAddEditTool::showPreview() {
    const QFontMetrics metrics(edtCommandPreview->font());
    // The frame and the text margins of a line edit.
    const int room = edtCommandPreview->contentsRect().width() - 8;
    QString start = previewStart_;
    // The start gets what the remarks leave over, but at least a third of the room. With a room of
    // 760 and remarks of 160 it gets 600; with remarks of 600 it gets 253 instead of 160, and the
    // end of the remarks runs out of view.
    if (metrics.horizontalAdvance(start + previewRest_) > room)
        start =
            metrics.elidedText(start, Qt::ElideMiddle,
                               std::max(room - metrics.horizontalAdvance(previewRest_), room / 3));
    edtCommandPreview->setText(start + previewRest_);
    // setText leaves the cursor at the end, and a text wider than the line would then be scrolled
    // to its tail. Position 0 brings the beginning into view.
    edtCommandPreview->setCursorPosition(0);
    edtCommandPreview->setToolTip(QString::fromUtf8(kPreviewHint) + QStringLiteral("\n\n") +
                                  previewStart_ + previewRest_);
}

// The shortening depends on the line's width, so it is done again from the stored parts after a
// change of size.
void TfrmKestrixAddEditTool::resizeEvent(QResizeEvent* event) {
    TaggedDialog::resizeEvent(event);
    showPreview();
}

// Can be called again at any time: the boxes are emptied first, so a second call after the macro
// editor gives no duplicates. The three boxes get the same entries in the same order.
void TfrmKestrixAddEditTool::fillMacroBoxes() {
    for (QComboBox* box : {cmbToolMacros, cmbBeforeToolMacros, cmbAfterToolMacros}) {
        box->clear();
        for (const std::string& name : context_.macros().allMacros())
            box->addItem(fromLocal(name));
        // Then the parts of the file names the host passes.
        for (const std::string& name : context_.macros().builtinMacros())
            if (name.ends_with("_FILE_NAME"))
                for (const std::string_view part : kPathParts)
                    box->addItem(fromLocal(name + std::string(part)));
        // Then the questions, asked when the tool starts.
        for (const Question& question : context_.questions())
            box->addItem(fromLocal(question.name));
        // Qt selects the first item added to an empty box. Clearing the selection means that
        // copyMacro does nothing until the user has picked a macro.
        box->setCurrentIndex(-1);
    }
}

// Switches the edits on or off and leaves their texts alone, so unticking and ticking the box
// loses nothing, and copyOut stores the texts of a step that is switched off too.
void TfrmKestrixAddEditTool::chkRunBeforeToolEnabledClick() {
    const bool on = chkRunBeforeToolEnabled->isChecked();
    lbeRunBeforeTool->setEnabled(on);
    lbeRunBeforeToolArguments->setEnabled(on);
    lbeBeforeToolExecutionTimeout->setEnabled(on);
}

void TfrmKestrixAddEditTool::chkRunAfterToolEnabledClick() {
    // The main tool's time-out stays editable: it is also the wait before the after tool.
    const bool on = chkRunAfterToolEnabled->isChecked();
    // The texts are kept here as well while the step is off.
    lbeRunAfterTool->setEnabled(on);
    lbeRunAfterToolArguments->setEnabled(on);
}

void TfrmKestrixAddEditTool::chkAlternativeToolIconClick() {
    lbeAlternativeToolIcon->setEnabled(chkAlternativeToolIcon->isChecked());
    // The box decides which of two paths the icon is drawn from, so the picture has to be redrawn
    // although neither path has changed.
    UpdateToolIconPreview();
}

// Serves the four path edits and gets the one that changed as its argument; an object of another
// type is ignored. Programs and pictures are looked up by different functions, so the same text
// can be black in one edit and red in another.
void TfrmKestrixAddEditTool::lbeGenericToolPathEditorChange(QObject* sender) {
    auto* edit = qobject_cast<TLabeledEdit*>(sender);
    if (!edit)
        return;
    // Exactly as typed: quotes or blanks around a path make it a different, missing file. A
    // picture is a file at that path; a program is found as a launch finds it.
    const bool there = edit == lbeAlternativeToolIcon
                           ? platform::pictureExists(storedText(edit), context_.wine())
                           : platform::programExists(storedText(edit), context_.wine());
    setTextColour(edit, there ? windowText() : kRed);
    // The icon comes from the tool's path or the alternative one. The paths of the run-before and
    // run-after steps have no influence on it.
    if (edit == lbeToolPath || edit == lbeAlternativeToolIcon)
        UpdateToolIconPreview();
}

void TfrmKestrixAddEditTool::lbeToolExecutionTimeoutChange(QLineEdit* sender) {
    // Marks the text but does not correct it, because a number may pass through an invalid state
    // while being typed, such as a lone minus sign before -1.
    setTextColour(sender, isIntegerText(sender->text()) ? windowText() : kRed);
}

void TfrmKestrixAddEditTool::lbeEnvironmentChange() {
    // The whole text is parsed again on each change, and the parser's message becomes the tip, so
    // pointing at the red text explains it.
    const EnvironmentItems parsed = parseEnvironment(storedText(lbeEnvironment));
    setTextColour(lbeEnvironment, parsed.error.empty() ? windowText() : kRed);
    lbeEnvironment->setToolTip(parsed.error.empty() ? QString::fromUtf8(kEnvironmentHint)
                                                    : fromLocal(parsed.error));
    updateCommandPreview();
}

void TfrmKestrixAddEditTool::lbeShowWhenChange() {
    const ShowWhen condition =
        parseShowWhen(storedText(lbeShowWhen), context_.macros().allMacros());
    setTextColour(lbeShowWhen, condition.error.empty() ? windowText() : kRed);
    lbeShowWhen->setToolTip(condition.error.empty() ? QString::fromUtf8(kShowWhenHint)
                                                    : fromLocal(condition.error));
    // Called for a faulty condition too, since the preview's remark about the menu depends on the
    // text either way.
    updateCommandPreview();
}

// Blank lines are kept in the list, so entry n is line n + 1 of the editor; badPattern depends on
// that for its line numbers. An empty editor gives one empty entry, not an empty list.
std::vector<std::string> TfrmKestrixAddEditTool::typedPatterns() const {
    std::vector<std::string> patterns;
    for (const QString& line : memOutputPatterns->toPlainText().split(QLatin1Char('\n')))
        patterns.push_back(toLocal(line));
    return patterns;
}

std::optional<std::pair<std::size_t, std::string>> TfrmKestrixAddEditTool::badPattern() const {
    const std::vector<std::string> patterns = typedPatterns();
    for (std::size_t n = 0; n < patterns.size(); ++n)
        if (!isBlank(patterns[n]))
            if (std::string why = patternProblem(patterns[n]); !why.empty())
                return std::pair(n + 1, std::move(why));
    return std::nullopt;
}

// Has three outcomes: a bad pattern turns the editor and the note red and names the line, usable
// patterns are tried on a sample of output, and an editor without patterns leaves the note empty.
void TfrmKestrixAddEditTool::memOutputPatternsChange() {
    QPalette palette = memOutputPatterns->palette();
    QPalette note = lblPatternsTried->palette();
    // Starting again from the normal colours is what removes the red once a pattern has been
    // corrected.
    palette.setColor(QPalette::Text, windowText());
    note.setColor(QPalette::WindowText, windowText());
    QString said;
    // The typed lines go through the stored form and back, so the trial uses the patterns as they
    // would be read from a saved tool.
    const std::vector<std::string> patterns =
        outputPatternsOf(storedOutputPatterns(typedPatterns()));
    if (const auto bad = badPattern()) {
        palette.setColor(QPalette::Text, kRed);
        note.setColor(QPalette::WindowText, kRed);
        // Chaining arg is harmless here because the first value is a number and cannot bring in a
        // marker of its own.
        said = QStringLiteral("Line %1: %2").arg(bad->first).arg(fromLocal(bad->second));
    } else if (!patterns.empty()) {
        // Tried on the first line of this tool's last output, as the window would read it.
        const std::string tool =
            original_.ToolName.empty() ? toLocal(lbeToolName->text()) : original_.ToolName;
        // The sample is looked up under the tool's name. For an edited tool that is the name it
        // came in with, so typing a new name in this dialog does not lose the output recorded
        // under the old one.
        said = fromLocal(patternTrial(patterns, outputSample(stateFile_, tool)));
    }
    memOutputPatterns->setPalette(palette);
    lblPatternsTried->setPalette(note);
    const QFontMetrics metrics(lblPatternsTried->font());
    // The note has one line of fixed height, so a long message is cut at its right end and can be
    // read in full in the tip.
    lblPatternsTried->setText(metrics.elidedText(said, Qt::ElideRight, lblPatternsTried->width()));
    lblPatternsTried->setToolTip(said);
}

// Draws the icon from whichever path the box selects. The white 32 by 32 picture prepared first is
// what remains if drawing throws, because the assignment then does not take place.
void TfrmKestrixAddEditTool::UpdateToolIconPreview() {
    QImage preview(32, 32, QImage::Format_RGB32);
    preview.fill(Qt::white);
    try {
        const bool alternative = chkAlternativeToolIcon->isChecked();
        preview = icons::drawToolIcon(
            storedText(alternative ? lbeAlternativeToolIcon : lbeToolPath), context_.wine());
    } catch (...) {
        // The white picture is set before the message appears, so the previous tool's icon is not
        // left standing behind the message box. The exception ends here; handlers of Qt signals
        // should not let one escape into the event loop.
        imgToolIcon->setPixmap(QPixmap::fromImage(preview));
        dialogs::messageBox(this, QStringLiteral("Can' load icon from the provided file"),
                            dialogs::Icon::Error);
        return;
    }
    imgToolIcon->setPixmap(QPixmap::fromImage(preview));
}

namespace {
// Puts the common file filter in front of the file dialog. The index selects the filter entry
// shown first; the callers use 1 for programs and 2 for pictures.
std::optional<QString> browse(QWidget* owner, int filterIndex) {
    return dialogs::openFileName(owner,
                                 {{}, QString::fromLatin1(kToolFileFilter), filterIndex, {}});
}
} // namespace

// With no file chosen the edit and the name stay as they are. A chosen path goes in through
// setText, so the textChanged handlers colour it and refresh the icon and the preview as if it had
// been typed.
void TfrmKestrixAddEditTool::browseInto(QLineEdit* path, int filterIndex) {
    const auto chosen = browse(this, filterIndex);
    if (!chosen)
        return;
    path->setText(*chosen);
    // A tool without a name is named after its program.
    if (path == lbeToolPath && lbeToolName->text().isEmpty())
        lbeToolName->setText(QFileInfo(*chosen).fileName());
}

void TfrmKestrixAddEditTool::btnBrowseToolClick() {
    browseInto(lbeToolPath, 1);
}

void TfrmKestrixAddEditTool::btnBrowseRunBeforeToolClick() {
    browseInto(lbeRunBeforeTool, 1);
}

void TfrmKestrixAddEditTool::btnBrowseRunAfterToolClick() {
    browseInto(lbeRunAfterTool, 1);
}

void TfrmKestrixAddEditTool::btnBrowseAlternativeToolIconClick() {
    // The same path as for programs, but with the picture entry of the filter, and it cannot set
    // the tool's name since that is tied to lbeToolPath.
    browseInto(lbeAlternativeToolIcon, 2);
}

namespace {
// The macro goes to the end of the arguments, wherever the cursor stands. With nothing selected,
// as after each refill of the boxes, the button does nothing.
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
        // Macros can be added or removed in the editor, and the boxes hold copies of the names, so
        // they have to be filled anew afterwards. An exception is passed on to the caller after
        // the same refill.
        editUserMacros(context_, this);
    } catch (...) {
        fillMacroBoxes();
        throw;
    }
    fillMacroBoxes();
}

void TfrmKestrixAddEditTool::btnDisplayDebugInfoClick() {
    // The dialog can be created without a debug window; the button then has no effect.
    if (!debugWindow_)
        return;
    debugWindow_->show();
    // show alone would do nothing for a window that is already open but covered. raise brings it
    // to the front and activateWindow gives it the keyboard.
    debugWindow_->raise();
    debugWindow_->activateWindow();
}

// Returns true when the environment, the patterns, the condition and the time-outs are all usable.
// The first problem found is reported and ends the check, so the user gets one message at a time.
bool TfrmKestrixAddEditTool::acceptClose() {
    if (const EnvironmentItems parsed = parseEnvironment(storedText(lbeEnvironment));
        !parsed.error.empty()) {
        dialogs::messageBox(
            this, QStringLiteral("The environment is not valid: %1").arg(fromLocal(parsed.error)),
            dialogs::Icon::Warning);
        return false;
    }
    // The same test that colours the editor, so the line number in this message agrees with the
    // one in the note below the patterns.
    if (const auto bad = badPattern()) {
        dialogs::messageBox(this,
                            QStringLiteral("The output pattern on line %1 is not valid: %2")
                                .arg(bad->first)
                                .arg(fromLocal(bad->second)),
                            dialogs::Icon::Warning);
        return false;
    }
    // Parsed again here rather than remembered from typing: the macro list is part of the check
    // and may have changed through the macro editor since the condition was last edited.
    const ShowWhen condition =
        parseShowWhen(storedText(lbeShowWhen), context_.macros().allMacros());
    if (!condition.error.empty()) {
        dialogs::messageBox(this,
                            QStringLiteral("The \"Show when\" condition is not valid: %1")
                                .arg(fromLocal(condition.error)),
                            dialogs::Icon::Warning);
        return false;
    }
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

namespace {
// Stored patterns as the editor shows them: one a line.
QString patternLines(const std::string& stored) {
    // copyIn fills the editor with this form and copyOut compares against it, so both have to use
    // this one function. A difference between them would make an untouched editor look changed.
    QStringList lines;
    for (const std::string& pattern : outputPatternsOf(stored))
        lines << fromLocal(pattern);
    return lines.join(QLatin1Char('\n'));
}
} // namespace

// Shows a record in the dialog. Setting the controls fires their handlers, which enables the
// dependent edits, colours the texts and rebuilds the preview along the way, with no separate
// refresh at the end.
void TfrmKestrixAddEditTool::copyIn(const TEditToolRec& rec) {
    // Has to come before the loop: the handlers it sets off call storedText and
    // memOutputPatternsChange, and both read original_.
    original_ = rec;
    for (const ToolFieldInfo& info : kToolFields) {
        QWidget* control = controlOf(info.field);
        if (!control)
            continue; // a field this dialog does not show keeps the record's value
        // The output choice and the pattern editor are text fields in the record as well, so they
        // are recognised by widget type first. Tested after info.text, they would be cast to a
        // QLineEdit they are not.
        if (auto* choice = qobject_cast<QComboBox*>(control))
            selectOutput(choice, toolOutputOf(rec.*info.text));
        else if (auto* lines = qobject_cast<QPlainTextEdit*>(control))
            lines->setPlainText(patternLines(rec.*info.text));
        else if (info.text)
            static_cast<QLineEdit*>(control)->setText(fromLocal(rec.*info.text));
        else if (info.flag)
            static_cast<QCheckBox*>(control)->setChecked(rec.*info.flag);
        else if (info.timeout)
            static_cast<QLineEdit*>(control)->setText(QString::number(rec.*info.timeout));
    }
}

// Converts an edit's text for use outside the dialog. If the edit shows a text field of the
// record, the value that came in is passed along as in copyOut; other edits, such as the
// time-outs, are simply converted.
std::string TfrmKestrixAddEditTool::storedText(const QLineEdit* edit) const {
    for (const ToolFieldInfo& info : kToolFields)
        if (info.text && controlOf(info.field) == edit)
            return toLocalKeeping(edit->text(), original_.*info.text);
    return toLocal(edit->text());
}

// Builds the result without changing the dialog, so it can be called at any time. For a new tool
// original_ was not filled by copyIn, and fields without a control keep its initial values.
TEditToolRec TfrmKestrixAddEditTool::copyOut() const {
    // A field this dialog does not show keeps the value it came in with.
    TEditToolRec rec = original_;
    for (const ToolFieldInfo& info : kToolFields) {
        const QWidget* control = controlOf(info.field);
        if (!control)
            continue;
        if (const auto* choice = qobject_cast<const QComboBox*>(control)) {
            // The comparison is between output kinds and not between texts, so a record whose text
            // was written differently but means the same kind is returned untouched.
            const ToolOutput chosen = toolOutputOf(toLocal(choice->currentData().toString()));
            // Unchanged keeps the text as it came; "as started" is the key left out.
            if (chosen != toolOutputOf(original_.*info.text))
                rec.*info.text = chosen == ToolOutput::AsStarted
                                     ? std::string()
                                     : std::string(toolOutputText(chosen));
        } else if (const auto* lines = qobject_cast<const QPlainTextEdit*>(control)) {
            // Unchanged keeps the text as it came.
            if (lines->toPlainText() != patternLines(original_.*info.text))
                rec.*info.text = storedOutputPatterns(typedPatterns());
        } else if (info.text) {
            // The same conversion as in storedText, so what is saved agrees with what the preview
            // and the checks have read.
            rec.*info.text = toLocalKeeping(static_cast<const QLineEdit*>(control)->text(),
                                            original_.*info.text);
        } else if (info.flag)
            rec.*info.flag = static_cast<const QCheckBox*>(control)->isChecked();
        else if (info.timeout)
            rec.*info.timeout = timeoutOf(static_cast<const QLineEdit*>(control)->text());
    }
    return rec;
}

// Selects by the stored text in the item data, not by position, so the order of the offered
// outputs is free to change.
void TfrmKestrixAddEditTool::selectOutput(QComboBox* choice, ToolOutput output) {
    const std::string_view text = toolOutputText(output);
    const int index =
        choice->findData(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    // findData gives -1 for an output that is not offered. max turns that into 0, so the box shows
    // its first entry instead of standing empty.
    choice->setCurrentIndex(std::max(index, 0));
}

void TfrmKestrixAddEditTool::showEvent(QShowEvent* event) {
    // The page that scrolls has the designed size: below it the lines at the bottom would
    // cover the buttons.
    fitWithScrolling(*this, kMinimumClient, kDesignedClient, *anchoring_);
    TaggedDialog::showEvent(event);
}

// Runs the dialog for one tool and waits until it is closed. EditToolMode shows rec first;
// AddToolMode ignores what rec holds and starts from the constructor's defaults.
bool ExecuteEditToolDialog(std::uint8_t mode, TEditToolRec& rec, LaunchContext& context,
                           QWidget* debugWindow, QWidget* parent, const std::string& stateFile) {
    TfrmKestrixAddEditTool dialog(context, debugWindow, parent, stateFile);
    if (mode == EditToolMode) {
        dialog.setWindowTitle(QStringLiteral("Kestrix - Edit Tool"));
        dialog.copyIn(rec);
    } else if (mode == AddToolMode) {
        dialog.setWindowTitle(QStringLiteral("Kestrix - Add Tool"));
    }
    dialogs::execDialog(&dialog);
    // Read while the dialog object still exists, since the values live in its controls. rec is
    // overwritten whatever way the dialog was closed, so a caller must go by the return value and
    // keep its own copy if it needs the earlier record.
    rec = dialog.copyOut();
    return dialog.Tag() == 1;
}

} // namespace kestrix
