#include "app/forms/KestrixHighlightMenuForm.h"

#include <QPainter>
#include <QRegion>
#include <QTimer>

namespace kestrix {

namespace {
constexpr int kEdge = 5;
}

TfrmKestrixHighlightMenu::TfrmKestrixHighlightMenu()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
    setWindowTitle(QStringLiteral("Kestrix Highlight Menu"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(600, 300);
    tmrShrink_ = new QTimer(this);
    tmrShrink_->setObjectName(QStringLiteral("tmrShrink"));
    tmrShrink_->setInterval(1);
    connect(tmrShrink_, &QTimer::timeout, this, &TfrmKestrixHighlightMenu::tmrShrinkTimer);
    tmrShrink_->start();
}

void TfrmKestrixHighlightMenu::tmrShrinkTimer() {
    if (width() > 40 && height() > 20) {
        resize(width() - 40, height() - 20);
        return;
    }
    tmrShrink_->stop();
    // The small frame stays while the owner shows the menu, then goes.
    emit finished(pos());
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

} // namespace kestrix
