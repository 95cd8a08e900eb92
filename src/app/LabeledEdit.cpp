/*
 * Keeps a separate label above a line edit by passing on the edit's moves, font changes and
 * enabled state; both share one parent, so their coordinates match.
 */
#include "app/LabeledEdit.h"

#include <QEvent>
#include <QLabel>

namespace kestrix {

namespace {
// Between the label's bottom and the edit's top.
constexpr int kLabelSpacing = 3;
} // namespace

TLabeledEdit::TLabeledEdit(const QString& caption, QWidget* parent)
    : QLineEdit(parent), EditLabel(new QLabel(caption, parent)) {
    EditLabel->setBuddy(this);
    placeLabel();
}

void TLabeledEdit::placeLabel() {
    // Sized first, because the height is used next: an edit at y = 40 with a label 16 high puts
    // the label at 40 - 16 - 3 = 21.
    EditLabel->adjustSize();
    EditLabel->move(x(), y() - EditLabel->height() - kLabelSpacing);
}

void TLabeledEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    placeLabel();
}

void TLabeledEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        EditLabel->setEnabled(isEnabled());
    else if (event->type() == QEvent::FontChange)
        placeLabel();
}

} // namespace kestrix
