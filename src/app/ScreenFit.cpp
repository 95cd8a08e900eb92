#include "app/ScreenFit.h"

#include "core/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>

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

} // namespace kestrix
