#pragma once

#include "app/forms/TaggedDialog.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kestrix {

// Edits a copy of a list of named entries, each in a dialog of its own: a list with Add,
// Edit, Remove, Move Up and Move Down beside it, and OK and Cancel below; a double click
// anywhere on the list edits. The caller applies the list only after OK.
class ListEditorForm : public TaggedDialog {
    Q_OBJECT
public:
    // What the user reads and the object names tests find the controls by.
    struct Words {
        const char* title;
        const char* listCaption;
        const char* listName;
        const char* add;
        const char* addName;
        const char* edit;
        const char* editName;
        const char* remove;
        const char* removeName;
        const char* addFirst;       // Edit on an empty list
        const char* selectToEdit;   // Edit with nothing selected
        const char* selectToRemove; // Remove with nothing selected
        const char* confirmRemove;
    };

    void btnAddClick();
    void btnEditClick();
    void btnRemoveClick();
    void btnMoveUpClick();
    void btnMoveDownClick();

protected:
    ListEditorForm(QWidget* parent, const Words& words);

    QListWidget* list() const { return list_; }
    // A new entry from its own dialog, appended and selected when there is one.
    virtual QListWidgetItem* newEntry() = 0;
    // Edits the selected entry in its own dialog.
    virtual void editEntry(QListWidgetItem* item) = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveSelected(int by);

    const Words& words_;
    QListWidget* list_ = nullptr;
};

} // namespace kestrix
