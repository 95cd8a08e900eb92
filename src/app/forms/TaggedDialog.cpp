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
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

} // namespace kestrix
