#pragma once

#include "app/forms/TaggedDialog.h"
#include "core/LaunchChain.h"
#include "core/OutputRun.h"
#include "core/ToolCommands.h"

#include <QRect>
#include <optional>
#include <variant>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrix {

class Anchoring;
class LaunchContext;
class TLabeledEdit;

// The tool as the dialog takes it in and gives it back.
using TEditToolRec = ToolRecord;

// Fills in one tool field by field. Paths that name no file and time-outs that are not
// integers show red; OK is refused while a time-out is not an integer.
class TfrmKestrixAddEditTool : public TaggedDialog {
    Q_OBJECT
public:
    // `context` holds the macro table the macro boxes offer and the values the preview uses;
    // `debugWindow` is shown on request.
    // `stateFile` keeps the first line of each tool's last output, which the tool's own
    // output patterns are tried on ("" none).
    TfrmKestrixAddEditTool(LaunchContext& context, QWidget* debugWindow, QWidget* parent = nullptr,
                           std::string stateFile = {});
    ~TfrmKestrixAddEditTool() override;

    // Below the designed controls: how the main tool would start right now.

    // The main tool's start as the launch would make it, with the values Kestrix received:
    // the program run (wine, for a Windows program under Wine), its folder and its items.
    StartPreview commandPreview() const;
    void updateCommandPreview();

    void chkRunBeforeToolEnabledClick();
    void chkRunAfterToolEnabledClick();
    void chkAlternativeToolIconClick();
    void lbeGenericToolPathEditorChange(QObject* sender);
    void lbeToolExecutionTimeoutChange(QLineEdit* sender);
    // Marks a condition that does not parse (red, with why as its tip).
    void lbeShowWhenChange();
    // Marks a pattern that does not compile (red, with why below it), and says whether the
    // patterns read a problem in the first line of the tool's last output.
    void memOutputPatternsChange();
    // Marks variables that are not NAME=value items (red, with why as the tip).
    void lbeEnvironmentChange();
    void btnBrowseToolClick();
    void btnBrowseRunBeforeToolClick();
    void btnBrowseRunAfterToolClick();
    void btnBrowseAlternativeToolIconClick();
    void btnCopyMacroToToolArgumentsClick();
    void btnCopyMacroToRunBeforeToolArgumentsClick();
    void btnCopyMacroToRunAfterToolArgumentsClick();
    void btnEditListOfMacrosClick();
    void btnDisplayDebugInfoClick();
    void UpdateToolIconPreview();

    // The record's fields into the controls, each through its own change handler; copyOut
    // gives unchanged texts back exactly as they came in.
    void copyIn(const TEditToolRec& rec);
    TEditToolRec copyOut() const;

protected:
    bool acceptClose() override;
    // On a screen smaller than the dialog, its contents scroll.
    void showEvent(QShowEvent* event) override;
    // The preview line is fitted to its new width.
    void resizeEvent(QResizeEvent* event) override;

private:
    // The preview in its line: where the whole does not fit, the start's description is cut
    // in the middle (a long path), never what follows it (the output, the condition, the
    // questions); the whole text is in the line's tip.
    void showPreview();
    // The patterns as typed, one a line; the first that cannot be used, and why.
    std::vector<std::string> typedPatterns() const;
    std::optional<std::pair<std::size_t, std::string>> badPattern() const;

    Anchoring* anchoring_ = nullptr;
    std::string stateFile_;
    QString previewStart_;
    QString previewRest_;
    TLabeledEdit* lbeToolName = nullptr;
    TLabeledEdit* lbeToolPath = nullptr;
    TLabeledEdit* lbeToolArguments = nullptr;
    QCheckBox* chkAlternativeToolIcon = nullptr;
    QCheckBox* chkAskBeforeStart = nullptr;
    TLabeledEdit* lbeShowWhen = nullptr;
    TLabeledEdit* lbeAlternativeToolIcon = nullptr;
    QPushButton* btnBrowseAlternativeToolIcon = nullptr;
    QPushButton* btnBrowseTool = nullptr;
    QPushButton* btnCopyMacroToToolArguments = nullptr;
    TLabeledEdit* lbeToolExecutionTimeout = nullptr;
    QComboBox* cmbToolMacros = nullptr;
    QCheckBox* chkRunBeforeToolEnabled = nullptr;
    TLabeledEdit* lbeRunBeforeTool = nullptr;
    TLabeledEdit* lbeRunBeforeToolArguments = nullptr;
    QPushButton* btnBrowseRunBeforeTool = nullptr;
    QPushButton* btnCopyMacroToRunBeforeToolArguments = nullptr;
    TLabeledEdit* lbeBeforeToolExecutionTimeout = nullptr;
    QComboBox* cmbBeforeToolMacros = nullptr;
    QCheckBox* chkRunAfterToolEnabled = nullptr;
    TLabeledEdit* lbeRunAfterTool = nullptr;
    TLabeledEdit* lbeRunAfterToolArguments = nullptr;
    QPushButton* btnBrowseRunAfterTool = nullptr;
    QPushButton* btnCopyMacroToRunAfterToolArguments = nullptr;
    QComboBox* cmbAfterToolMacros = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnDisplayDebugInfo = nullptr;
    QPushButton* btnEditListOfMacros = nullptr;
    QLabel* imgToolIcon = nullptr;
    QLineEdit* edtCommandPreview = nullptr;
    QComboBox* cmbToolOutput = nullptr;
    QPlainTextEdit* memOutputPatterns = nullptr;
    TLabeledEdit* lbeWorkingFolder = nullptr;
    TLabeledEdit* lbeEnvironment = nullptr;
    QCheckBox* chkStopOnFailure = nullptr;
    QLabel* lblPatternsTried = nullptr;

    // One control, as designed: what it is, the name tests and styles find it by, its
    // caption, place, anchors and tip, the member that keeps it for the handlers (none when
    // no handler needs it), the record's field it shows (an edit for a text or a time-out, a
    // check box for a flag, a choice for the output), and whether Tab stops at it. The
    // table's order is the tab order.
    enum class ControlKind : std::uint8_t {
        Edit,
        BoldEdit,
        Check,
        Button,
        Macros,
        Picture,
        Line,
        Choice,
        Lines, // several lines, its caption above
        Note,  // a line of text the dialog writes
    };
    using D = TfrmKestrixAddEditTool;
    using ControlMember =
        std::variant<std::monostate, TLabeledEdit * D::*, QCheckBox * D::*, QPushButton * D::*,
                     QComboBox * D::*, QLabel * D::*, QLineEdit * D::*, QPlainTextEdit * D::*>;
    struct ControlInfo {
        const char* name;
        ControlKind kind;
        const char* caption;
        QRect place;
        int anchors;
        const char* toolTip;
        ControlMember member;
        std::optional<ToolField> field = std::nullopt;
        bool tabStop = true;
        // A control added to the designed dialog: Tab reaches it where it stands (see
        // tabOrderByPlace).
        bool added = false;
    };
    static const ControlInfo kControls[];
    // Makes, names, places and keeps one control of the table.
    QWidget* createControl(const ControlInfo& info, Anchoring& anchoring);
    // The control that shows `field` (nothing when the dialog shows no such field).
    QWidget* controlOf(ToolField field) const;
    // Shows `output` in the output choice (the first choice for one it does not offer).
    static void selectOutput(QComboBox* choice, ToolOutput output);
    // The path edit of a program row takes a chosen file.
    void browseInto(QLineEdit* path, int filterIndex);

    void FormCreate();
    void fillMacroBoxes();
    // An edit's text as the bytes it stands for: the stored bytes while the shown text is
    // unchanged (they need not be UTF-8), else the shown text's.
    std::string storedText(const QLineEdit* edit) const;

    LaunchContext& context_;
    QWidget* debugWindow_;
    // Control i of kControls.
    std::vector<QWidget*> controls_;
    // The preview follows every change of the macro table, wherever it is made.
    std::size_t subscription_;
    // The texts as they came in, so that unchanged fields go back byte for byte.
    TEditToolRec original_;
};

// Whether the tool's path names a program that is there, nothing, or a folder.
enum class ProgramPlace { Found, Missing, Folder };
// The preview line's text for the tool at `path`: the program the launch would run, its
// working folder and each argument in brackets, or why nothing would start.
QString describeStart(const std::string& path, const StartPreview& preview, ProgramPlace place);

// The open-file filter of the browse buttons: 1 executables, 2 executables and bitmaps,
// 3 the other pictures an icon may be, 4 all files.
inline constexpr const char* kToolFileFilter =
    "Executables (*.exe)|*.exe|Executables and bitmaps (*.exe; *.bmp)|*.exe; *.bmp|"
    "Pictures (*.ico *.png *.svg *.xpm)|*.ico; *.png; *.svg; *.xpm|All Files (*.*)|*.*";

// Shows the dialog modally in `mode` (edit mode starts from `rec`), then copies every field
// back into `rec` however it closed. True only when it closed through OK.
bool ExecuteEditToolDialog(std::uint8_t mode, TEditToolRec& rec, LaunchContext& context,
                           QWidget* debugWindow, QWidget* parent = nullptr,
                           const std::string& stateFile = {});

} // namespace kestrix
