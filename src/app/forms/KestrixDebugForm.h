#pragma once

#include "MacroTable.h"

#include <QWidget>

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

    QCheckBox* chkDisplayNoContentString = nullptr;

private:
    kestrix::MacroTable macros_;
};
