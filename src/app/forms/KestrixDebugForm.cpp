#include "KestrixDebugForm.h"

#include <QCheckBox>

TfrmKestrixDebug::TfrmKestrixDebug(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Kestrix - Debug Info"));
    resize(781, 482);
    chkDisplayNoContentString = new QCheckBox(this);
    chkDisplayNoContentString->setChecked(true);
    RebuildAllMacros();
}

void TfrmKestrixDebug::RebuildAllMacros() {
    macros_.rebuildAllMacros();
}
