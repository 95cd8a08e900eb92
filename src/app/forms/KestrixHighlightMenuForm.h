#pragma once

#include <QWidget>

class QTimer;
class TfrmKestrixMain;

// A black frame, 5 pixels thick and see-through inside, that shrinks towards the pointer and
// then pops the main window's menu up at that point.
class TfrmKestrixHighlightMenu : public QWidget {
    Q_OBJECT
public:
    explicit TfrmKestrixHighlightMenu(TfrmKestrixMain* mainForm);

    void tmrShrinkTimer();

    QTimer* tmrShrink = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TfrmKestrixMain* main_;
};
