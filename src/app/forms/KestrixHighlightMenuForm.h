#pragma once

#include <QPoint>
#include <QWidget>

class QTimer;

namespace kestrix {

// A black frame, 5 pixels thick and see-through inside, that shrinks towards its top-left
// corner, tells its owner where the menu belongs, and closes when the owner is done.
class TfrmKestrixHighlightMenu : public QWidget {
    Q_OBJECT
public:
    TfrmKestrixHighlightMenu();

    void tmrShrinkTimer();

signals:
    // The frame has shrunk; `corner` is where it stands.
    void finished(QPoint corner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTimer* tmrShrink_;
};

} // namespace kestrix
