#include "app/DesktopNotice.h"

#include "app/Dialogs.h"
#include "core/ApplicationTitle.h"
#include "platform/Process.h"
#include "platform/Startup.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <QWidget>
#include <QtGlobal>

namespace kestrix {

QString startFailureNotice(const QString& name, const QString& reason) {
    return QStringLiteral("%1: could not start %2: %3")
        .arg(fromLocal(kApplicationTitle), name, reason);
}

bool notifyDesktop(const QString& text) {
    // Without an address Qt would try to autolaunch a bus through X11, which can take seconds;
    // a bus found silent at start has been set aside.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        qgetenv("DBUS_SESSION_BUS_ADDRESS") == platform::kSetAsideBusAddress)
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // No action and no reply wanted; -1 leaves the display time to the server.
    notify << fromLocal(kApplicationTitle) << 0u << QStringLiteral("kestrix") << text << QString()
           << QStringList() << QVariantMap() << -1;
    notify.setAutoStartService(true);
    return bus.send(notify);
}

void StartFailureTeller::startFailed(const std::string& path, const std::string& why) {
    qCWarning(lcLaunch, "%s", platform::startFailureText(path, why).c_str());
    QMetaObject::invokeMethod(
        qApp,
        [window = window_, path, why] {
            if (window && window->isVisible())
                dialogs::showError(window, fromLocal(platform::startFailureText(path, why)));
            else
                notifyDesktop(startFailureNotice(fromLocal(path), fromLocal(why)));
        },
        Qt::QueuedConnection);
}

} // namespace kestrix
