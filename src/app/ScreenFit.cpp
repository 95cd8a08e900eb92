#include "app/ScreenFit.h"

#include "core/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace kestrix {

QRect fittedToScreen(QRect rect, QPoint anchor, QSize minimum) {
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return rect;
    const QRect area = screen->availableGeometry();
    if (area.isEmpty())
        return rect;
    const ScreenRect fitted = fitToArea({rect.x(), rect.y(), rect.width(), rect.height()},
                                        {area.x(), area.y(), area.width(), area.height()},
                                        minimum.width(), minimum.height());
    return {fitted.left, fitted.top, fitted.width, fitted.height};
}

namespace {

class FrameFitter : public QObject {
public:
    FrameFitter(QWidget& window, QSize minimum)
        : QObject(&window), window_(window), minimum_(minimum) {
        window.installEventFilter(this);
        QTimer::singleShot(3000, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == &window_ &&
            (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && fit())
            deleteLater();
        return QObject::eventFilter(watched, event);
    }

private:
    // False while the window has no frame yet.
    bool fit() {
        const QRect frame = window_.frameGeometry();
        const QRect client = window_.geometry();
        if (frame == client)
            return false;
        const QSize margins = frame.size() - client.size();
        const QRect fitted = fittedToScreen(frame, frame.center(), minimum_ + margins);
        if (fitted != frame) {
            window_.move(fitted.topLeft());
            window_.resize(fitted.size() - margins);
        }
        return true;
    }

    QWidget& window_;
    QSize minimum_;
};

} // namespace

void fitFrameOnceShown(QWidget& window, QSize minimum) {
    new FrameFitter(window, minimum);
}

} // namespace kestrix
