#include "app/DesktopNotice.h"
#include "../helpers/TempFolder.h"
#include "app/KestrixMainForm.h"
#include "app/ResidentMenu.h"
#include "app/forms/KestrixDebugForm.h"
#include "orchestration/WarmClient.h"
#include "platform/WarmChannel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace kestrix;

namespace {

// A notification server that keeps what it was sent, answering as a real one does.
class FakeNotifications : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Notify") || message.arguments().size() != 8)
            return false;
        {
            const std::lock_guard lock(mutex_);
            const QList<QVariant> arguments = message.arguments();
            apps_ << arguments.at(0).toString() + QLatin1Char('|') + arguments.at(2).toString();
            summaries_ << arguments.at(3).toString();
            bodies_ << arguments.at(4).toString();
            // The picture's width and height, from the image-data structure.
            const auto hints = qdbus_cast<QVariantMap>(arguments.at(6));
            int width = 0, height = 0;
            if (hints.contains(QStringLiteral("image-data"))) {
                const auto data = hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
                data.beginStructure();
                data >> width >> height;
            }
            pictures_ << QStringLiteral("%1x%2").arg(width).arg(height);
        }
        connection.send(message.createReply(QVariant::fromValue(1u)));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    QStringList summaries() const {
        const std::lock_guard lock(mutex_);
        return summaries_;
    }
    QStringList apps() const {
        const std::lock_guard lock(mutex_);
        return apps_;
    }
    QStringList bodies() const {
        const std::lock_guard lock(mutex_);
        return bodies_;
    }
    QStringList pictures() const {
        const std::lock_guard lock(mutex_);
        return pictures_;
    }

private:
    mutable std::mutex mutex_;
    QStringList summaries_;
    QStringList apps_;
    QStringList bodies_;
    QStringList pictures_;
};

// A session bus of the tests' own (dbus-daemon), named in DBUS_SESSION_BUS_ADDRESS before
// anything in the process connects to a session bus. Qt keeps the first session bus of a
// process, so the suite shares one bus, whether its tests run in one process or one each;
// each test serves the notification service on a connection of its own.
class DesktopNoticeTest : public TempFolderTest {
protected:
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrix-bus-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        busFolder = pattern;
        // A configuration of its own, without the machine's service folders: a notification
        // daemon installed there must not be activated by a message sent to nobody.
        const std::filesystem::path config = busFolder / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                                 "Configuration 1.0//EN\"\n \"http://www.freedesktop.org/"
                                 "standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type>"
                                 "<listen>unix:dir="
                              << busFolder.string()
                              << "</listen><auth>EXTERNAL</auth>"
                                 "<policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                 "</busconfig>\n";
        daemon = new QProcess();
        daemon->start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                       QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon->waitForStarted(5000))
            return;
        while (!daemon->canReadLine() && daemon->waitForReadyRead(5000)) {
        }
        address = QString::fromUtf8(daemon->readLine()).trimmed();
    }
    static void TearDownTestSuite() {
        if (daemon) {
            daemon->kill();
            daemon->waitForFinished(5000);
            delete daemon;
            daemon = nullptr;
        }
        address.clear();
        std::error_code ignored;
        std::filesystem::remove_all(busFolder, ignored);
    }

    void SetUp() override {
        TempFolderTest::SetUp();
        if (!daemon)
            GTEST_SKIP() << "dbus-daemon is not installed: desktop notices were not checked";
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon printed no address";
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    void TearDown() override {
        main.reset();
        debug.reset();
        if (served)
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        TempFolderTest::TearDown();
    }

    // Serves the notification service's name on a connection of its own.
    void serveNotifications() {
        QDBusConnection server =
            QDBusConnection::connectToBus(address, QStringLiteral("fake-notifications"));
        served = true;
        ASSERT_TRUE(server.isConnected());
        ASSERT_TRUE(
            server.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &fake));
        // The last test's server may still be letting the name go.
        QElapsedTimer clock;
        clock.start();
        while (!server.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
            ASSERT_LT(clock.elapsed(), 10000) << "the notification service's name stays taken";
            QThread::msleep(10);
        }
    }

    QStringList waitForSummaries(int count) {
        QElapsedTimer clock;
        clock.start();
        while (fake.summaries().size() < count && clock.elapsed() < 5000) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        return fake.summaries();
    }

    static inline QProcess* daemon = nullptr;
    static inline QString address;
    static inline std::filesystem::path busFolder;
    bool served = false;
    FakeNotifications fake;
    std::unique_ptr<LaunchContext> context;
    std::unique_ptr<TfrmKestrixDebug> debug;
    std::unique_ptr<TfrmKestrixMain> main;
};

} // namespace

TEST_F(DesktopNoticeTest, APopupRunTellsTheDesktopWhichToolCouldNotStartAndWhy) {
    serveNotifications();
    const std::filesystem::path script = dir / "flash.sh";
    std::ofstream(script) << "#!/bin/sh\n"; // no execute bit
    std::ofstream(dir / "Kestrix.ini")
        << "[Tools]\nCount=1\nToolName_0=Flash\nToolPath_0=" << script.string()
        << "\n[Options]\nDisplayHighlighter=0\n";
    context = std::make_unique<LaunchContext>(std::vector<std::string>{"/opt/kestrix"});
    debug = std::make_unique<TfrmKestrixDebug>(*context);
    main = std::make_unique<TfrmKestrixMain>(*context, *debug, dir.string() + "/");
    main->setPopupMenu([](QMenu* menu, QPoint) { menu->actions().at(2)->trigger(); });
    main->tmrStartupTimer();
    const QStringList summaries = waitForSummaries(1);
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries[0], QStringLiteral("Could not start Flash"));
    EXPECT_EQ(fake.bodies(), QStringList{QString::fromStdString(script.string()) +
                                         QStringLiteral(": Permission denied")});
    EXPECT_EQ(fake.apps(), QStringList{QStringLiteral("Kestrix|kestrix")});
    EXPECT_EQ(fake.pictures(), QStringList{QStringLiteral("48x48")}) << "Kestrix's own icon";
}

TEST_F(DesktopNoticeTest, ANoticeNeverWaitsForTheService) {
    // A bus without a notification service: the message is handed over and lost, no error.
    EXPECT_TRUE(notifyDesktop({QStringLiteral("nobody listens"), {}}));
    serveNotifications();
    // A tool without a name is named by its program; a body is escaped for servers that
    // read markup.
    EXPECT_TRUE(notifyDesktop(startFailureNotice({"", "/opt/<a&b>", "Permission denied"})));
    EXPECT_EQ(waitForSummaries(1), QStringList{QStringLiteral("Could not start /opt/<a&b>")});
    EXPECT_EQ(fake.bodies(),
              QStringList{QStringLiteral("/opt/&lt;a&amp;b&gt;: Permission denied")});
}

// For a process that ends right after (kestrix --notify): the call waits for the service. A
// tool's picture file shows instead of Kestrix's icon; one that is no image, a FIFO or gone
// leaves Kestrix's.
TEST_F(DesktopNoticeTest, AWaitedNoticeIsTakenBeforeTheCallReturnsWithTheToolsPicture) {
    std::thread server([this] { serveNotifications(); });
    server.join();
    const std::string picture = (dir / "Tool_3_32x32.bmp").string();
    QImage drawn(32, 32, QImage::Format_RGB32);
    drawn.fill(Qt::green);
    ASSERT_TRUE(drawn.save(QString::fromStdString(picture), "BMP"));
    std::ofstream(dir / "text.bmp") << "not a picture";
    ASSERT_EQ(::mkfifo((dir / "fifo.bmp").c_str(), 0600), 0);
    const std::vector<std::string> files = {picture, (dir / "text.bmp").string(),
                                            (dir / "fifo.bmp").string(),
                                            (dir / "gone.bmp").string()};
    for (const std::string& file : files) {
        std::atomic<bool> taken = false;
        std::thread caller([&] {
            taken = notifyDesktop(
                {QStringLiteral("Flash finished in 12 s"), QStringLiteral("b"), file}, true);
        });
        // The fake answers from this thread's event loop.
        for (int i = 0; i < 1000 && !taken; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        caller.join();
        EXPECT_TRUE(taken) << file;
    }
    EXPECT_EQ(waitForSummaries(4).size(), 4);
    EXPECT_EQ(fake.pictures(), (QStringList{QStringLiteral("32x32"), QStringLiteral("48x48"),
                                            QStringLiteral("48x48"), QStringLiteral("48x48")}));
}

TEST(DesktopNotice, WithoutASessionBusNothingIsSent) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(notifyDesktop({QStringLiteral("x"), {}}));
}

// A warm menu's tool is started by kestrix-client, which has no bus of its own: it hands the
// failure to the resident instance, which tells the desktop.
TEST_F(DesktopNoticeTest, AWarmMenusFailedStartIsToldThroughTheResidentInstance) {
    serveNotifications();
    usePrivateRuntimeFolder(dir / "run");
    std::ofstream(dir / "Kestrix.ini") << "[Tools]\nCount=0\n";
    ResidentMenu resident(StoragePlaces{dir.string() + "/", dir.string() + "/"}, ":7",
                          WineContext{});
    std::string why;
    ASSERT_TRUE(resident.start(why)) << why;
    const std::string socket = platform::warmSocketPath(*platform::warmFolder(false), ":7");
    auto sent = std::async(std::launch::async, [&] {
        sendWarmNotice(socket, ::getuid(), {"Flash", "/opt/flash.sh", "Permission denied"});
    });
    while (sent.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(waitForSummaries(1), QStringList{QStringLiteral("Could not start Flash")});
    EXPECT_EQ(fake.bodies(), QStringList{QStringLiteral("/opt/flash.sh: Permission denied")});
    unsetenv("XDG_RUNTIME_DIR");
}
