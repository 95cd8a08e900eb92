#pragma once

#include <QLineEdit>

class QLabel;

namespace kestrix {

// A one-line edit with its caption above it: the label follows the edit wherever it is
// placed or anchored, and is greyed with it.
class TLabeledEdit : public QLineEdit {
    Q_OBJECT
public:
    TLabeledEdit(const QString& caption, QWidget* parent);

    QLabel* EditLabel = nullptr;

    // Puts the label back above the edit, after a change of the label's text or font.
    void placeLabel();

protected:
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace kestrix
