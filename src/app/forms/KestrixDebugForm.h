#pragma once

#include "orchestration/LaunchContext.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kestrix {

class VirtualGridView;

// The argument grid's rows, computed from the macro table and the command line on demand.
class ArgumentsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Where what a Unix program gets in place of an argument differs from it, the value
    // column shows it beside the argument.
    ArgumentsModel(const LaunchContext& context, const bool& displayNoContent,
                   QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setRowCount(int rows);

private:
    const LaunchContext& context_;
    const bool& displayNoContent_;
    int rows_ = 0;
};

// Shows which command-line argument fills which macro: a view of the run's values, which it
// follows as they change. Created hidden at start-up and only ever hidden again when closed;
// its controls are built when it is first shown (or by createControls), since most runs only
// pop a menu up and never show it.
class TfrmKestrixDebug : public QWidget {
    Q_OBJECT
public:
    explicit TfrmKestrixDebug(LaunchContext& context, QWidget* parent = nullptr);
    ~TfrmKestrixDebug() override;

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

protected:
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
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

    void FormCreate();
    void refreshLists();

    LaunchContext& context_;
    std::size_t subscription_;
    bool displayNoContent_ = true;
    std::string settingsPath_;
};

} // namespace kestrix
