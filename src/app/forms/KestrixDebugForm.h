#pragma once

#include "MacroTable.h"

#include <QWidget>
#include <string>
#include <vector>

class QCheckBox;

// Holds the macro table for the whole run; created hidden at start-up and only ever hidden
// again when closed.
class TfrmKestrixDebug : public QWidget {
    Q_OBJECT
public:
    explicit TfrmKestrixDebug(QWidget* parent = nullptr);

    kestrix::MacroTable& macros() { return macros_; }
    const kestrix::MacroTable& macros() const { return macros_; }

    void RebuildAllMacros();

    // Item 0 is Kestrix's own executable, item i the value for macro i - 1.
    void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    const std::vector<std::string>& arguments() const { return arguments_; }

    QCheckBox* chkDisplayNoContentString = nullptr;

private:
    kestrix::MacroTable macros_;
    std::vector<std::string> arguments_;
};
