#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

// Edits one user macro name; refuses an empty or blank name on OK.
class TfrmKestrixSingleMacroEditor : public QDialog {
    Q_OBJECT
public:
    explicit TfrmKestrixSingleMacroEditor(QWidget* parent = nullptr);

    QLineEdit* lbeMacro = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    // The result flag: 1 after OK, 0 otherwise (also after a refused OK).
    int Tag = 0;

    void btnOKClick();
    void btnCancelClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows the editor on `name` and writes the edited text back however it closed; true only
// when it closed through OK.
bool ExecuteSingleMacroEditor(std::string& name, QWidget* parent = nullptr);
