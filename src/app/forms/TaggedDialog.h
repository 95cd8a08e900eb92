#pragma once

#include <QDialog>
#include <QRect>

class QPushButton;

namespace kestrix {

class Anchoring;

// A modal dialog whose Tag is its result flag: OK sets it to 1 and closes, Cancel (and the
// close box) to 0. Enter and Escape press neither button.
class TaggedDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // 1 after OK, 0 otherwise.
    int Tag() const { return tag_; }

    void btnOKClick();
    void btnCancelClick();

protected:
    // The desktop's keys for a dialog beyond the designed ones: Return presses the button
    // with the focus, else OK (a multi-line field keeps its Return); Escape is Cancel. The
    // designed dialogs press neither.
    void useDesktopKeys() { desktopKeys_ = true; }

    // Asked only when closing with Tag 1; a refusal keeps the dialog open, and the dialog
    // tells the user why.
    virtual bool acceptClose() { return true; }

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int tag_ = 0;
    bool desktopKeys_ = false;
};

// A button of such a dialog at its designed place: never a default button, so that Enter
// presses nothing.
QPushButton* dialogButton(QWidget* dialog, Anchoring& anchoring, const QString& caption,
                          QRect place, int anchors);

} // namespace kestrix
