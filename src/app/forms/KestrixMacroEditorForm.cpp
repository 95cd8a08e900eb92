#include "app/forms/KestrixMacroEditorForm.h"
#include "orchestration/LaunchContext.h"
#include "qtsupport/LocalText.h"

#include "app/Anchors.h"
#include "app/Dialogs.h"
#include "app/MoveButtons.h"
#include "app/ObjectNames.h"
#include "app/forms/KestrixSingleMacroEditorForm.h"
#include "core/MacroTable.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace kestrix {

namespace {
// Each item keeps the bytes it was made from, so a name that is not UTF-8 comes back as it
// was unless it is edited.
constexpr int kBytesRole = Qt::UserRole;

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

TfrmKestrixMacroEditor::TfrmKestrixMacroEditor(QWidget* parent) : TaggedDialog(parent) {
    setWindowTitle(QStringLiteral("Kestrix - User Macro Editor"));
    resize(405, 225);
    move(0, 0);
    auto* anchoring = new Anchoring(this, QSize(405, 225));

    auto* label = new QLabel(QStringLiteral("User Macros"), this);
    label->setGeometry(8, 8, 100, 14);
    lstUserMacros = new QListWidget(this);
    lstUserMacros->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUserMacros->setUniformItemSizes(true);
    label->setBuddy(lstUserMacros);
    anchoring->place(lstUserMacros, QRect(8, 24, 241, 150),
                     AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);

    const auto button = [&](const QString& caption, QRect place, int anchors) {
        return dialogButton(this, *anchoring, caption, place, anchors);
    };
    btnAddMacro =
        button(QStringLiteral("Add macro..."), QRect(264, 25, 121, 25), AnchorTop | AnchorRight);
    btnEditMacro =
        button(QStringLiteral("Edit macro..."), QRect(264, 56, 121, 25), AnchorTop | AnchorRight);
    btnRemoveMacro =
        button(QStringLiteral("Remove macro..."), QRect(264, 87, 121, 25), AnchorTop | AnchorRight);
    btnMoveUp = button({}, QRect(264, 118, 43, 25), AnchorTop | AnchorRight);
    showMoveArrow(btnMoveUp, true);
    btnMoveUp->setToolTip(QStringLiteral("Move Up"));
    btnMoveDown = button({}, QRect(264, 149, 43, 25), AnchorTop | AnchorRight);
    showMoveArrow(btnMoveDown, false);
    btnMoveDown->setToolTip(QStringLiteral("Move Down"));
    btnOK = button(QStringLiteral("OK"), QRect(129, 192, 75, 25), AnchorTop);
    btnCancel = button(QStringLiteral("Cancel"), QRect(210, 192, 75, 25), AnchorTop);

    QWidget* order[] = {lstUserMacros, btnAddMacro, btnEditMacro, btnRemoveMacro,
                        btnMoveUp,     btnMoveDown, btnOK,        btnCancel};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A double click anywhere on the list edits, also on an empty list (which says so).
    lstUserMacros->viewport()->installEventFilter(this);
    connect(btnAddMacro, &QPushButton::clicked, this, &TfrmKestrixMacroEditor::btnAddMacroClick);
    connect(btnEditMacro, &QPushButton::clicked, this, &TfrmKestrixMacroEditor::btnEditMacroClick);
    connect(btnRemoveMacro, &QPushButton::clicked, this,
            &TfrmKestrixMacroEditor::btnRemoveMacroClick);
    connect(btnMoveUp, &QPushButton::clicked, this, &TfrmKestrixMacroEditor::btnMoveUpClick);
    connect(btnMoveDown, &QPushButton::clicked, this, &TfrmKestrixMacroEditor::btnMoveDownClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmKestrixMacroEditor::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmKestrixMacroEditor::btnCancelClick);
    nameControls({{lstUserMacros, "lstUserMacros"},
                  {btnAddMacro, "btnAddMacro"},
                  {btnEditMacro, "btnEditMacro"},
                  {btnRemoveMacro, "btnRemoveMacro"},
                  {btnMoveUp, "btnMoveUp"},
                  {btnMoveDown, "btnMoveDown"},
                  {btnOK, "btnOK"},
                  {btnCancel, "btnCancel"}});
}

bool TfrmKestrixMacroEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstUserMacros->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        btnEditMacroClick();
        return true;
    }
    return TaggedDialog::eventFilter(watched, event);
}

void TfrmKestrixMacroEditor::btnAddMacroClick() {
    std::string name;
    if (!ExecuteSingleMacroEditor(name, this))
        return;
    addItemBytes(lstUserMacros, name);
    lstUserMacros->setCurrentRow(lstUserMacros->count() - 1);
}

void TfrmKestrixMacroEditor::btnEditMacroClick() {
    if (lstUserMacros->count() == 0) {
        dialogs::messageBox(this, QStringLiteral("Please add a macro first."),
                            dialogs::Icon::Information);
        return;
    }
    QListWidgetItem* item = lstUserMacros->currentItem();
    if (!item || !item->isSelected()) {
        dialogs::messageBox(this,
                            QStringLiteral("No macro selected for editing. Please select a macro."),
                            dialogs::Icon::Error);
        return;
    }
    std::string name = bytesOf(item);
    if (ExecuteSingleMacroEditor(name, this))
        setItemBytes(item, name);
}

void TfrmKestrixMacroEditor::btnRemoveMacroClick() {
    if (lstUserMacros->count() == 0)
        return;
    QListWidgetItem* item = lstUserMacros->currentItem();
    if (!item || !item->isSelected()) {
        dialogs::messageBox(
            this, QStringLiteral("No macro selected for removing. Please select a macro."),
            dialogs::Icon::Error);
        return;
    }
    if (dialogs::messageBox(this,
                            QStringLiteral("Are you sure you want to remove the selected macro?"),
                            dialogs::Icon::Question, true) != dialogs::Answer::Yes)
        return;
    delete lstUserMacros->takeItem(lstUserMacros->row(item));
    lstUserMacros->setCurrentRow(-1);
    lstUserMacros->clearSelection();
}

void TfrmKestrixMacroEditor::moveSelected(int by) {
    QListWidgetItem* item = lstUserMacros->currentItem();
    if (lstUserMacros->count() < 2 || !item || !item->isSelected())
        return;
    const int row = lstUserMacros->row(item);
    const int target = row + by;
    if (target < 0 || target >= lstUserMacros->count())
        return;
    lstUserMacros->insertItem(target, lstUserMacros->takeItem(row));
    lstUserMacros->setCurrentRow(target);
}

void TfrmKestrixMacroEditor::btnMoveUpClick() {
    moveSelected(-1);
}

void TfrmKestrixMacroEditor::btnMoveDownClick() {
    moveSelected(1);
}

void TfrmKestrixMacroEditor::setNames(const std::vector<std::string>& names) {
    lstUserMacros->clear();
    for (const std::string& name : names)
        addItemBytes(lstUserMacros, name);
}

std::vector<std::string> TfrmKestrixMacroEditor::names() const {
    std::vector<std::string> names;
    for (int i = 0; i < lstUserMacros->count(); ++i)
        names.push_back(bytesOf(lstUserMacros->item(i)));
    return names;
}

bool ExecuteMacroEditor(std::string& text, QWidget* parent) {
    TfrmKestrixMacroEditor editor(parent);
    editor.setNames(fromTransferText(text));
    const int result = dialogs::execDialog(&editor);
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
