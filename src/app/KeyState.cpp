/*
 * Keeps one flag for the Escape key, updated by an event filter on the application object, which
 * sees events before their receivers do. install() has an effect only once the application exists,
 * and only the first time; until then isEscapeDown() returns false.
 */
#include "app/KeyState.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace kestrix::keystate {

namespace {

bool escapeDown = false;

class Tracker : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeat can send releases while the key is still held, which would clear the
            // flag too early.
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                escapeDown = event->type() == QEvent::KeyPress;
        } else if (event->type() == QEvent::ApplicationDeactivate) {
            escapeDown = false; // a release elsewhere never reaches us
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void install() {
    static Tracker* tracker = nullptr;
    if (tracker || !QCoreApplication::instance())
        return;
    tracker = new Tracker;
    tracker->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tracker);
}

bool isEscapeDown() {
    return escapeDown;
}

} // namespace kestrix::keystate
