#pragma once

#include "app/forms/ListEditorForm.h"

#include <string>
#include <vector>

namespace kestrix {

class LaunchContext;

// Edits a copy of the user macro list; the caller applies it only after OK.
class TfrmKestrixMacroEditor : public ListEditorForm {
    Q_OBJECT
public:
    explicit TfrmKestrixMacroEditor(QWidget* parent = nullptr);

    // The list's names, byte for byte as they came in unless edited.
    void setNames(const std::vector<std::string>& names);
    std::vector<std::string> names() const;

    void btnAddMacroClick() { btnAddClick(); }
    void btnEditMacroClick() { btnEditClick(); }
    void btnRemoveMacroClick() { btnRemoveClick(); }

protected:
    QListWidgetItem* newEntry() override;
    void editEntry(QListWidgetItem* item) override;
};

// `text` is a transfer text (each name followed by CR LF), written back however the editor
// closed; true only when it closed through OK.
bool ExecuteMacroEditor(std::string& text, QWidget* parent = nullptr);

// The run's user macros in the editor; applied to `context` (whose listeners then refresh)
// only when the editor closed through OK. True then.
bool editUserMacros(LaunchContext& context, QWidget* parent = nullptr);

} // namespace kestrix
