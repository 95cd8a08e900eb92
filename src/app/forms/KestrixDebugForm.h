#pragma once

#include "core/LaunchChain.h"
#include "core/MacroTable.h"
#include "core/WinePaths.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class VirtualGridView;

// The argument grid's rows, computed from the macro table and the command line on demand.
class ArgumentsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `unixArguments`: what a Unix program gets in place of each argument; where it differs,
    // the value column shows it beside the argument.
    ArgumentsModel(const kestrix::MacroTable& macros, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& unixArguments, const bool& displayNoContent,
                   QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setRowCount(int rows);

private:
    const kestrix::MacroTable& macros_;
    const std::vector<std::string>& arguments_;
    const std::vector<std::string>& unixArguments_;
    const bool& displayNoContent_;
    int rows_ = 0;
};

// Shows which command-line argument fills which macro, and holds the macro table for the
// whole run; created hidden at start-up and only ever hidden again when closed. Its
// controls are built when it is first shown (or by createControls), since most runs only
// pop a menu up and never show it.
class TfrmKestrixDebug : public QWidget {
    Q_OBJECT
public:
    // `arguments`: item 0 is Kestrix's own executable, item i the value for macro i - 1.
    explicit TfrmKestrixDebug(std::vector<std::string> arguments = {}, QWidget* parent = nullptr);

    kestrix::MacroTable& macros() { return macros_; }
    const kestrix::MacroTable& macros() const { return macros_; }
    const std::vector<std::string>& arguments() const { return arguments_; }

    // Started from a Windows program under Wine: the context, and the arguments as a Unix
    // program gets them (Windows paths made Unix paths). Outside Wine they equal arguments().
    void setWine(kestrix::WineContext wine, std::vector<std::string> unixArguments);
    const kestrix::WineContext& wine() const { return wine_; }
    const std::vector<std::string>& unixArguments() const { return unixArguments_; }
    // The launch's macro replacement: each program gets the values it can use (under Wine, a
    // Unix program gets Unix paths, a Windows program the values as the host sent them). It
    // works on copies, so a chain on a thread of its own never reads the form.
    kestrix::ProgramMacros programMacros() const;

    // Builds the controls once; every control pointer below is null until then.
    void createControls();
    bool hasControls() const { return vstArguments != nullptr; }

    // The "NoContent" choice, kept whether or not the controls exist.
    bool displayNoContentString() const { return displayNoContent_; }
    void setDisplayNoContentString(bool display);

    // The settings file in use, shown on a line at the bottom of the window.
    void setSettingsPath(const std::string& path);

    void setVisible(bool visible) override;

    void RebuildAllMacros();
    void btnEditListOfMacrosClick();
    void chkDisplayNoContentStringClick();

    VirtualGridView* vstArguments = nullptr;
    ArgumentsModel* argumentsModel = nullptr;
    QCheckBox* chkDisplayNoContentString = nullptr;
    QPushButton* btnEditListOfMacros = nullptr;
    QPlainTextEdit* memArguments = nullptr;
    QLineEdit* lbeAllMacrosAsArguments = nullptr;
    QListWidget* lstBuiltinMacros = nullptr;
    QListWidget* lstUserMacros = nullptr;
    QListWidget* lstAllMacros = nullptr;
    QLineEdit* edtSettingsFile = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void FormCreate();
    void refreshLists();

    kestrix::MacroTable macros_;
    std::vector<std::string> arguments_;
    std::vector<std::string> unixArguments_;
    kestrix::WineContext wine_;
    bool displayNoContent_ = true;
    std::string settingsPath_;
};
