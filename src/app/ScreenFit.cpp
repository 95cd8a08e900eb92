/*
 * Makes windows usable on screens smaller than they were designed for. fitWithScrolling compares
 * the window's minimum with the available area and, only when that minimum is too large, moves the
 * contents onto a scrolling page, then shrinks and places the window. fitFrameOnceShown deals with
 * the window manager's frame separately, through an event filter that waits until the frame's size
 * is known. Both take the final place from fittedToScreen.
 */
#include "app/ScreenFit.h"

#include "app/Anchors.h"
#include "core/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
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

QSize minimumOnScreen(QSize minimum, QPoint anchor, QSize margins) {
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || screen->availableGeometry().isEmpty())
        return minimum;
    // With a minimum of 800x600, an available area of 640x480 and margins of 10x30 the result is
    // 630x450. The floor of 1x1 keeps the size valid when the margins use up the area.
    return minimum.boundedTo(screen->availableGeometry().size() - margins).expandedTo(QSize(1, 1));
}

QWidget* scrollContents(QWidget& window, QSize minimum, Anchoring& anchoring) {
    if (auto* page = window.findChild<QWidget*>(QStringLiteral("pgContents")))
        return page;
    auto* area = new QScrollArea(&window);
    area->setObjectName(QStringLiteral("scrContents"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pgContents"));
    page->setMinimumSize(minimum);
    page->resize(window.size().expandedTo(minimum));
    // In the window before its children move in, so that they stay in the window's focus
    // chain, in their order.
    area->setWidget(page);
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Child windows such as dialogs stay the window's own; only embedded controls move to the
        // page.
        if (child == area || child->isWindow())
            continue;
        // setParent hides a widget and moves it to the new parent's origin, so its place and
        // hidden state are read first and put back afterwards.
        const QRect place = child->geometry();
        const bool hidden = child->isHidden();
        child->setParent(page);
        child->setGeometry(place);
        child->setHidden(hidden);
    }
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    anchoring.follow(page);
    return page;
}

void fitWithScrolling(QWidget& window, QSize minimum, QSize page, Anchoring& anchoring) {
    const QRect place = window.geometry();
    const QSize room = minimumOnScreen(minimum, place.center());
    if (room == minimum)
        return;
    // The page takes its first size from the window, so the contents move before the window
    // shrinks. The lower minimum is set before the resize, which would otherwise stop at the old
    // one.
    scrollContents(window, page, anchoring);
    window.setMinimumSize(room);
    const QRect fitted = fittedToScreen(place, place.center(), room);
    window.resize(fitted.size());
    window.move(fitted.topLeft());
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
            // The fit is worked out for the whole frame. move takes the frame's corner, but resize
            // takes the client area's size, so the margins come off again.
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
