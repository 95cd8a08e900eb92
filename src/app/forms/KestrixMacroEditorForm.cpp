/*
 * Lets the user edit the run's user macros while each name keeps its original bytes on the way
 * from the context to the list and back. editUserMacros turns the names into a transfer text,
 * ExecuteMacroEditor fills the list from it and reads the list back after the dialog, and only an
 * accepted result reaches the context. The base form handles the buttons and calls newEntry and
 * editEntry, which open the single macro editor.
 */
#include "app/forms/KestrixMacroEditorForm.h"
#include "orchestration/LaunchContext.h"
#include "qtsupport/LocalText.h"

#include "app/Dialogs.h"
#include "app/forms/KestrixSingleMacroEditorForm.h"
#include "core/MacroTable.h"

#include <QListWidget>

namespace kestrix {

namespace {
// Each item keeps the bytes it was made from, so a name that is not UTF-8 comes back as it
// was unless it is edited.
constexpr int kBytesRole = Qt::UserRole;

// Text and bytes must be set together: bytesOf hands both to toLocalKeeping, which needs the bytes
// that belong to the text shown.
void setItemBytes(QListWidgetItem* item, const std::string& bytes) {
    item->setText(fromLocal(bytes));
    item->setData(kBytesRole, QByteArray::fromStdString(bytes));
}

void addItemBytes(QListWidget* list, const std::string& bytes) {
    auto* item = new QListWidgetItem(list);
    setItemBytes(item, bytes);
}

std::string bytesOf(const QListWidgetItem* item) {
    return toLocalKeeping(item->text(), item->data(kBytesRole).toByteArray().toStdString());
}
} // namespace

namespace {
constexpr ListEditorForm::Words kMacroWords = {
    "Kestrix - User Macro Editor",
    "User Macros",
    "lstUserMacros",
    "Add macro...",
    "btnAddMacro",
    "Edit macro...",
    "btnEditMacro",
    "Remove macro...",
    "btnRemoveMacro",
    "Please add a macro first.",
    "No macro selected for editing. Please select a macro.",
    "No macro selected for removing. Please select a macro.",
    "Are you sure you want to remove the selected macro?",
};
} // namespace

TfrmKestrixMacroEditor::TfrmKestrixMacroEditor(QWidget* parent)
    : ListEditorForm(parent, kMacroWords) {}

QListWidgetItem* TfrmKestrixMacroEditor::newEntry() {
    std::string name;
    if (!ExecuteSingleMacroEditor(name, this))
        return nullptr;
    // Made without a list, because btnAddClick adds it; QListWidget does not add an item that
    // already belongs to a list.
    auto* item = new QListWidgetItem();
    setItemBytes(item, name);
    return item;
}

void TfrmKestrixMacroEditor::editEntry(QListWidgetItem* item) {
    // A cancelled edit can change this local copy, but the item is rewritten only after OK.
    std::string name = bytesOf(item);
    if (ExecuteSingleMacroEditor(name, this))
        setItemBytes(item, name);
}

void TfrmKestrixMacroEditor::setNames(const std::vector<std::string>& names) {
    list()->clear();
    for (const std::string& name : names)
        addItemBytes(list(), name);
}

std::vector<std::string> TfrmKestrixMacroEditor::names() const {
    std::vector<std::string> names;
    for (int i = 0; i < list()->count(); ++i)
        names.push_back(bytesOf(list()->item(i)));
    return names;
}

bool ExecuteMacroEditor(std::string& text, QWidget* parent) {
    TfrmKestrixMacroEditor editor(parent);
    editor.setNames(fromTransferText(text));
    const int result = dialogs::execDialog(&editor);
    // Read back after Cancel too, so a caller must go by the result and not by whether the text
    // changed.
    text = toTransferText(editor.names());
    return result == QDialog::Accepted && editor.Tag() == 1;
}

bool editUserMacros(kestrix::LaunchContext& context, QWidget* parent) {
    std::string text = kestrix::toTransferText(context.macros().userMacros());
    if (!ExecuteMacroEditor(text, parent))
        return false;
    context.setUserMacros(kestrix::fromTransferText(text));
    return true;
}

} // namespace kestrix
