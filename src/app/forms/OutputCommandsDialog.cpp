/*
 * Builds a dialog with two command fields, fills it from the current commands and returns what was
 * typed once it is accepted. The dialog lives on the stack and owns its controls, so the result is
 * copied out of the fields before the function ends. Cancel gives no value at all, which a caller
 * can tell from accepted but empty commands.
 */
#include "app/forms/OutputCommandsDialog.h"

#include "app/Dialogs.h"
#include "qtsupport/LocalText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrix {

std::optional<OutputCommands> editOutputCommands(QWidget* owner, const OutputCommands& current) {
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("dlgOutputCommands"));
    dialog.setWindowTitle(QStringLiteral("Output Commands"));
    auto* openAtLine = new QLineEdit(fromLocal(current.openAtLine), &dialog);
    openAtLine->setObjectName(QStringLiteral("edtOpenAtLineCommand"));
    // A placeholder shows only while the field is empty and is never part of text(), so the
    // default is seen without being returned as a typed command.
    openAtLine->setPlaceholderText(fromLocal(std::string(kDefaultOpenAtLine)));
    openAtLine->setToolTip(
        QStringLiteral("Started when a file:line in a tool's output is clicked. %FILE, %LINE "
                       "and %COLUMN are replaced.\nFor example: code -g \"%FILE:%LINE:%COLUMN\""));
    auto* terminal = new QLineEdit(fromLocal(current.terminal), &dialog);
    terminal->setObjectName(QStringLiteral("edtTerminalCommand"));
    terminal->setPlaceholderText(
        QStringLiteral("$TERMINAL, else x-terminal-emulator, else the first terminal found"));
    terminal->setToolTip(QStringLiteral(
        "The terminal a tool whose output goes to \"Terminal\" runs in, with the items that "
        "come before the command it runs.\nFor example: xterm -e   or   gnome-terminal --"));
    openAtLine->setMinimumWidth(420);

    // Made without a parent; addLayout below hands it to the dialog's layout, which then owns it.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Open file at line:"), openAtLine);
    form->addRow(QStringLiteral("Terminal:"), terminal);
    auto* hint = new QLabel(QStringLiteral("Leave a field empty for the default. Programs start "
                                           "without a shell, like every tool."),
                            &dialog);
    hint->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(buttons);

    if (dialogs::execDialog(&dialog) != QDialog::Accepted)
        return std::nullopt;
    // Trimming makes a field of blanks count as empty, and so as the default: "  xterm -e " comes
    // back as "xterm -e", and "   " as an empty string.
    return OutputCommands{toLocal(openAtLine->text().trimmed()),
                          toLocal(terminal->text().trimmed())};
}

} // namespace kestrix
