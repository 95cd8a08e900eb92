#pragma once

#include "app/forms/TaggedDialog.h"

#include <string>

class QLineEdit;
class QPushButton;

// Edits one user macro name; refuses an empty or blank name on OK.
class TfrmKestrixSingleMacroEditor : public TaggedDialog {
    Q_OBJECT
public:
    explicit TfrmKestrixSingleMacroEditor(QWidget* parent = nullptr);

    QLineEdit* lbeMacro = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool acceptClose() override;
};

// Shows the editor on `name` and writes the edited text back however it closed; true only
// when it closed through OK.
bool ExecuteSingleMacroEditor(std::string& name, QWidget* parent = nullptr);
