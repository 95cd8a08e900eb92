#include "app/forms/TaggedDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

void TaggedDialog::btnOKClick() {
    Tag = 1;
    close();
}

void TaggedDialog::btnCancelClick() {
    Tag = 0;
    close();
}

void TaggedDialog::closeEvent(QCloseEvent* event) {
    if (Tag == 1 && !acceptClose()) {
        Tag = 0; // a later close through the close box then counts as Cancel
        event->ignore();
        return;
    }
    event->accept();
    done(Tag == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void TaggedDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
