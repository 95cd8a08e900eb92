#include "app/DesktopNotice.h"
#include "orchestration/WarmServer.h"

#include "app/Dialogs.h"
#include "core/ApplicationTitle.h"
#include "platform/Files.h"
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
#include <vector>

namespace kestrix {

DesktopNotice startFailureNotice(const StartFailure& failure) {
    const std::string& name = failure.tool.empty() ? failure.path : failure.tool;
    return {QStringLiteral("Could not start ") + fromLocal(name),
            fromLocal(failure.path) + QStringLiteral(": ") + fromLocal(failure.why)};
}

namespace {

// A tool's picture is a 32 px cache bitmap; anything much larger is not one.
constexpr std::size_t kMaxPictureBytes = 1u << 20;

// The picture file, read through the bounded reader before the decoder sees it; a null image
// when there is none or it cannot be read.
QImage pictureOf(const std::string& file) {
    if (file.empty())
        return {};
    try {
        std::vector<unsigned char> bytes;
        const auto size = platform::readSmallFile(file, kMaxPictureBytes, bytes);
        if (!size)
            return {};
        return QImage::fromData(bytes.data(), static_cast<int>(*size));
    } catch (const platform::FileError&) {
        return {};
    }
}

// The notification's own picture ("image-data": width, height, row stride, alpha, bits per
// sample, channels, RGBA bytes): the tool's when it has one, else Kestrix's icon, so that a
// copy whose icon is not installed in the icon theme still shows it.
QDBusArgument iconImageData(const std::string& picture) {
    QImage source = pictureOf(picture);
    if (source.isNull())
        source = QImage(QStringLiteral(":/kestrix.png"));
    // Made no larger: the server scales a small picture as it draws it.
    if (source.width() > 48 || source.height() > 48)
        source = source.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage icon = source.convertToFormat(QImage::Format_RGBA8888);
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
    hints.insert(QStringLiteral("image-data"), QVariant::fromValue(iconImageData(notice.picture)));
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
