/*
 * Shows a small dialog with one text field for a macro name. ExecuteSingleMacroEditor puts the
 * name in the field, runs the dialog and converts the text back to local bytes. acceptClose stands
 * between OK and closing, so a blank name is held back there and the callers need no check of
 * their own.
 */
#include "app/forms/KestrixSingleMacroEditorForm.h"
#include "qtsupport/LocalText.h"

#include "app/Anchors.h"
#include "app/Dialogs.h"
#include "app/ObjectNames.h"
#include "core/IntText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kestrix {

TfrmKestrixSingleMacroEditor::TfrmKestrixSingleMacroEditor(QWidget* parent)
    : TaggedDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Macro"));
    setFixedSize(263, 111);
    move(0, 0);
    auto* anchoring = new Anchoring(this, QSize(263, 111));
    auto* label = new QLabel(QStringLiteral("Macro"), this);
    label->setGeometry(8, 8, 247, 14);
    lbeMacro = new QLineEdit(this);
    label->setBuddy(lbeMacro);
    anchoring->place(lbeMacro, QRect(8, 24, 247, 21), AnchorLeft | AnchorTop | AnchorRight);
    // The two buttons sit centred as a pair: 52 pixels to the left, 75 + 10 + 75 for the buttons
    // and their gap, and 51 left over of the 263.
    btnOK = dialogButton(this, *anchoring, QStringLiteral("OK"), QRect(52, 68, 75, 25), AnchorTop);
    btnCancel =
        dialogButton(this, *anchoring, QStringLiteral("Cancel"), QRect(137, 68, 75, 25), AnchorTop);
    setTabOrder(lbeMacro, btnOK);
    setTabOrder(btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmKestrixSingleMacroEditor::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmKestrixSingleMacroEditor::btnCancelClick);
    nameControls({{lbeMacro, "lbeMacro"}, {btnOK, "btnOK"}, {btnCancel, "btnCancel"}});
}

bool TfrmKestrixSingleMacroEditor::acceptClose() {
    // Tested in the local encoding, the form in which the name is handed back.
    if (!isBlank(toLocal(lbeMacro->text())))
        return true;
    dialogs::messageBox(
        this,
        QStringLiteral("Invalid macro name. The macro may not be empty or made only of blanks."),
        dialogs::Icon::Error);
    return false;
}

void TfrmKestrixSingleMacroEditor::setName(const QString& name) {
    lbeMacro->setText(name);
}

QString TfrmKestrixSingleMacroEditor::name() const {
    return lbeMacro->text();
}

bool ExecuteSingleMacroEditor(std::string& name, QWidget* parent) {
    TfrmKestrixSingleMacroEditor editor(parent);
    editor.setName(fromLocal(name));
    const int result = dialogs::execDialog(&editor);
    // The second argument is still the name as it came in, since the assignment happens last; this
    // is what lets an unedited name keep its exact bytes.
    name = toLocalKeeping(editor.name(), name);
    return result == QDialog::Accepted && editor.Tag() == 1;
}

} // namespace kestrix
