#pragma once

#include "app/forms/TaggedDialog.h"

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace kestrix {

class LaunchContext;

// Edits a copy of the user macro list; the caller applies it only after OK.
class TfrmKestrixMacroEditor : public TaggedDialog {
    Q_OBJECT
public:
    explicit TfrmKestrixMacroEditor(QWidget* parent = nullptr);

    // The list's names, byte for byte as they came in unless edited.
    void setNames(const std::vector<std::string>& names);
    std::vector<std::string> names() const;

    void btnAddMacroClick();
    void btnEditMacroClick();
    void btnRemoveMacroClick();
    void btnMoveUpClick();
    void btnMoveDownClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* lstUserMacros = nullptr;
    QPushButton* btnAddMacro = nullptr;
    QPushButton* btnEditMacro = nullptr;
    QPushButton* btnRemoveMacro = nullptr;
    QPushButton* btnMoveUp = nullptr;
    QPushButton* btnMoveDown = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void moveSelected(int by);
};

// `text` is a transfer text (each name followed by CR LF), written back however the editor
// closed; true only when it closed through OK.
bool ExecuteMacroEditor(std::string& text, QWidget* parent = nullptr);

// The run's user macros in the editor; applied to `context` (whose listeners then refresh)
// only when the editor closed through OK. True then.
bool editUserMacros(LaunchContext& context, QWidget* parent = nullptr);

} // namespace kestrix
