#pragma once

#include "app/forms/TaggedDialog.h"

#include <string>

class QLineEdit;
class QPushButton;

namespace kestrix {

// Edits one user macro name; refuses an empty or blank name on OK.
class TfrmKestrixSingleMacroEditor : public TaggedDialog {
    Q_OBJECT
public:
    explicit TfrmKestrixSingleMacroEditor(QWidget* parent = nullptr);

    void setName(const QString& name);
    QString name() const;

protected:
    bool acceptClose() override;

private:
    QLineEdit* lbeMacro = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// Shows the editor on `name` and writes the edited text back however it closed; true only
// when it closed through OK.
bool ExecuteSingleMacroEditor(std::string& name, QWidget* parent = nullptr);

} // namespace kestrix
