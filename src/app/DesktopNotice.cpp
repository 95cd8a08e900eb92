#include "app/DesktopNotice.h"
#include "orchestration/WarmServer.h"

#include "app/Dialogs.h"
#include "core/ApplicationTitle.h"
#include "platform/Process.h"
#include "platform/Startup.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QVariantMap>
#include <QWidget>
#include <QtGlobal>

namespace kestrix {

DesktopNotice startFailureNotice(const StartFailure& failure) {
    const std::string& name = failure.tool.empty() ? failure.path : failure.tool;
    return {QStringLiteral("Could not start ") + fromLocal(name),
            fromLocal(failure.path) + QStringLiteral(": ") + fromLocal(failure.why)};
}

namespace {

// Kestrix's icon as the notification's own picture ("image-data": width, height, row stride,
// alpha, bits per sample, channels, RGBA bytes), so that a copy whose icon is not installed in
// the icon theme still shows it.
QDBusArgument iconImageData() {
    const QImage icon = QImage(QStringLiteral(":/kestrix.png"))
                            .scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument data;
    data.beginStructure();
    data << icon.width() << icon.height() << static_cast<int>(icon.bytesPerLine()) << true << 8 << 4
         << QByteArray(reinterpret_cast<const char*>(icon.constBits()),
                       static_cast<qsizetype>(icon.sizeInBytes()));
    data.endStructure();
    return data;
}

} // namespace

DesktopNotice unstartedNotice(const std::string& why) {
    return {QString::fromUtf8(kUnstartedSummary), QString::fromStdString(why)};
}

bool notifyDesktop(const DesktopNotice& notice, bool wait) {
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
    // No action and no reply wanted; -1 leaves the display time to the server. Servers may
    // read the body as markup: a path's "<" or "&" is escaped.
    QVariantMap hints;
    hints.insert(QStringLiteral("image-data"), QVariant::fromValue(iconImageData()));
    notify << fromLocal(kApplicationTitle) << 0u << QStringLiteral("kestrix") << notice.summary
           << notice.body.toHtmlEscaped() << QStringList() << hints << -1;
    notify.setAutoStartService(true);
    if (wait)
        return bus.call(notify, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
    return bus.send(notify);
}

void StartFailureTeller::startFailed(const StartFailure& failure) {
    qCWarning(lcLaunch, "%s", platform::startFailureText(failure.path, failure.why).c_str());
    QMetaObject::invokeMethod(
        qApp,
        [window = window_, failure] {
            if (window && window->isVisible())
                dialogs::showError(
                    window, fromLocal(platform::startFailureText(failure.path, failure.why)));
            else
                notifyDesktop(startFailureNotice(failure));
        },
        Qt::QueuedConnection);
}

} // namespace kestrix
