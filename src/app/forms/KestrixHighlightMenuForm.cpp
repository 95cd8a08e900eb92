#include "app/forms/KestrixHighlightMenuForm.h"

#include "app/KestrixMainForm.h"

#include <QCursor>
#include <QPainter>
#include <QRegion>
#include <QTimer>

namespace {
constexpr int kEdge = 5;
}

TfrmKestrixHighlightMenu::TfrmKestrixHighlightMenu(TfrmKestrixMain* mainForm)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus),
      main_(mainForm) {
    setWindowTitle(QStringLiteral("Kestrix Highlight Menu"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(600, 300);
    tmrShrink = new QTimer(this);
    tmrShrink->setInterval(1);
    connect(tmrShrink, &QTimer::timeout, this, &TfrmKestrixHighlightMenu::tmrShrinkTimer);
    tmrShrink->start();
}

void TfrmKestrixHighlightMenu::tmrShrinkTimer() {
    if (width() > 40 && height() > 20) {
        resize(width() - 40, height() - 20);
        return;
    }
    tmrShrink->stop();
    const QPoint corner = pos();
    QCursor::setPos(corner + QPoint(6, 6));
    main_->popupMenu(main_->pmMain, corner);
    main_->tmrClose->start();
    close();
}

void TfrmKestrixHighlightMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void TfrmKestrixHighlightMenu::resizeEvent(QResizeEvent* event) {
    // Shaping the window keeps the inside see-through on any X server, with or without a
    // compositor.
    const QRegion outer(rect());
    const QRegion inner(rect().adjusted(kEdge, kEdge, -kEdge, -kEdge));
    setMask(outer.subtracted(inner));
    QWidget::resizeEvent(event);
}
