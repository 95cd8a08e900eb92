/*
 * Builds and runs the shared list form on which the editors for particular kinds of entry are
 * based. The button handlers check the list and the selection, then leave making or changing an
 * entry to newEntry and editEntry of the derived form. The list widget itself holds the working
 * copy: its row order is the order of the entries, and moving or removing a row changes nothing
 * outside the form.
 */
#include "app/forms/ListEditorForm.h"

#include "app/Anchors.h"
#include "app/Dialogs.h"
#include "app/MoveButtons.h"
#include "app/ObjectNames.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace kestrix {

// The form keeps a reference to `words` and reads the messages from it on later clicks, so the
// object must outlive the form; a constant with static storage does.
ListEditorForm::ListEditorForm(QWidget* parent, const Words& words)
    : TaggedDialog(parent), words_(words) {
    setWindowTitle(QString::fromUtf8(words.title));
    resize(405, 225);
    move(0, 0);
    auto* anchoring = new Anchoring(this, QSize(405, 225));

    auto* label = new QLabel(QString::fromUtf8(words.listCaption), this);
    label->setGeometry(8, 8, 240, 14);
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    label->setBuddy(list_);
    anchoring->place(list_, QRect(8, 24, 241, 150),
                     AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);

    const auto button = [&](const char* caption, QRect place, int anchors) {
        return dialogButton(this, *anchoring, QString::fromUtf8(caption), place, anchors);
    };
    auto* btnAdd = button(words.add, QRect(264, 25, 121, 25), AnchorTop | AnchorRight);
    auto* btnEdit = button(words.edit, QRect(264, 56, 121, 25), AnchorTop | AnchorRight);
    auto* btnRemove = button(words.remove, QRect(264, 87, 121, 25), AnchorTop | AnchorRight);
    auto* btnMoveUp = button("", QRect(264, 118, 43, 25), AnchorTop | AnchorRight);
    showMoveArrow(btnMoveUp, true);
    btnMoveUp->setToolTip(QStringLiteral("Move Up"));
    auto* btnMoveDown = button("", QRect(264, 149, 43, 25), AnchorTop | AnchorRight);
    showMoveArrow(btnMoveDown, false);
    btnMoveDown->setToolTip(QStringLiteral("Move Down"));
    auto* btnOK = button("OK", QRect(129, 192, 75, 25), AnchorTop);
    auto* btnCancel = button("Cancel", QRect(210, 192, 75, 25), AnchorTop);

    // Tab follows this array, not the order in which the controls were made; each neighbouring
    // pair is linked in turn, so a new control needs its place here.
    QWidget* order[] = {list_,     btnAdd,      btnEdit, btnRemove,
                        btnMoveUp, btnMoveDown, btnOK,   btnCancel};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A double click anywhere on the list edits, also on an empty list (which says so).
    list_->viewport()->installEventFilter(this);
    connect(btnAdd, &QPushButton::clicked, this, &ListEditorForm::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &ListEditorForm::btnEditClick);
    connect(btnRemove, &QPushButton::clicked, this, &ListEditorForm::btnRemoveClick);
    connect(btnMoveUp, &QPushButton::clicked, this, &ListEditorForm::btnMoveUpClick);
    connect(btnMoveDown, &QPushButton::clicked, this, &ListEditorForm::btnMoveDownClick);
    connect(btnOK, &QPushButton::clicked, this, &ListEditorForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &ListEditorForm::btnCancelClick);
    nameControls({{list_, words.listName},
                  {btnAdd, words.addName},
                  {btnEdit, words.editName},
                  {btnRemove, words.removeName},
                  {btnMoveUp, "btnMoveUp"},
                  {btnMoveDown, "btnMoveDown"},
                  {btnOK, "btnOK"},
                  {btnCancel, "btnCancel"}});
}

bool ListEditorForm::eventFilter(QObject* watched, QEvent* event) {
    // An item view gets its mouse events through the viewport, so the filter sits there. Returning
    // true keeps the list's own double-click handling from running as well.
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        btnEditClick();
        return true;
    }
    return TaggedDialog::eventFilter(watched, event);
}

void ListEditorForm::btnAddClick() {
    // Null means the entry was given up and the list stays as it is. Otherwise addItem takes
    // ownership, so newEntry must return an item that is in no list yet.
    if (QListWidgetItem* item = newEntry()) {
        list_->addItem(item);
        list_->setCurrentItem(item);
    }
}

void ListEditorForm::btnEditClick() {
    if (list_->count() == 0) {
        dialogs::messageBox(this, QString::fromUtf8(words_.addFirst), dialogs::Icon::Information);
        return;
    }
    QListWidgetItem* item = list_->currentItem();
    // Qt keeps the current item apart from the selection, so an item can be current without being
    // highlighted. Both are checked, so that only a row the user sees selected is edited.
    if (!item || !item->isSelected()) {
        dialogs::messageBox(this, QString::fromUtf8(words_.selectToEdit), dialogs::Icon::Error);
        return;
    }
    editEntry(item);
}

void ListEditorForm::btnRemoveClick() {
    if (list_->count() == 0)
        return;
    QListWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected()) {
        dialogs::messageBox(this, QString::fromUtf8(words_.selectToRemove), dialogs::Icon::Error);
        return;
    }
    if (dialogs::messageBox(this, QString::fromUtf8(words_.confirmRemove), dialogs::Icon::Question,
                            true) != dialogs::Answer::Yes)
        return;
    // takeItem gives up the list's ownership, so the item has to be deleted here.
    delete list_->takeItem(list_->row(item));
    // Qt may make a neighbour current once the row is gone. Clearing both means a second click on
    // Remove asks for a selection instead of offering a row the user did not pick.
    list_->setCurrentRow(-1);
    list_->clearSelection();
}

void ListEditorForm::moveSelected(int by) {
    QListWidgetItem* item = list_->currentItem();
    if (list_->count() < 2 || !item || !item->isSelected())
        return;
    const int row = list_->row(item);
    const int target = row + by;
    if (target < 0 || target >= list_->count())
        return;
    // The target counts rows after the item is taken out. With four rows, moving row 1 down gives
    // target 2: three rows remain, the old row 2 is now row 1, and the item lands just after it.
    list_->insertItem(target, list_->takeItem(row));
    // Selects the moved item again, so repeated clicks carry the same entry further.
    list_->setCurrentRow(target);
}

void ListEditorForm::btnMoveUpClick() {
    moveSelected(-1);
}

void ListEditorForm::btnMoveDownClick() {
    moveSelected(1);
}

} // namespace kestrix
