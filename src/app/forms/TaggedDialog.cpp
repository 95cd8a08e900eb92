#include "app/forms/TaggedDialog.h"

#include "app/Anchors.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace kestrix {

QPushButton* dialogButton(QWidget* dialog, kestrix::Anchoring& anchoring, const QString& caption,
                          QRect place, int anchors) {
    auto* button = new QPushButton(caption, dialog);
    button->setAutoDefault(false);
    button->setDefault(false);
    anchoring.place(button, place, anchors);
    return button;
}

void TaggedDialog::btnOKClick() {
    tag_ = 1;
    close();
}

void TaggedDialog::btnCancelClick() {
    tag_ = 0;
    close();
}

void TaggedDialog::closeEvent(QCloseEvent* event) {
    if (tag_ == 1 && !acceptClose()) {
        tag_ = 0; // a later close through the close box then counts as Cancel
        event->ignore();
        return;
    }
    event->accept();
    done(tag_ == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void TaggedDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (desktopKeys_ && key == Qt::Key_Escape) {
        btnCancelClick();
        return;
    }
    if (desktopKeys_ && enter) {
        // A field that takes Return never passes it on; a button that has the focus does.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        else
            btnOKClick();
        return;
    }
    if (key == Qt::Key_Escape || enter)
        return;
    QDialog::keyPressEvent(event);
}

} // namespace kestrix
