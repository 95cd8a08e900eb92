#include "app/DesktopNotice.h"
#include "app/FontsAhead.h"
#include "app/KestrixMainForm.h"
#include "app/OutputFeed.h"
#include "app/ResidentMenu.h"
#include "app/UnixSignals.h"
#include "app/forms/KestrixDebugForm.h"
#include "core/StartRequest.h"
#include "orchestration/KeepReady.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/SettingsStore.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Startup.h"
#include "platform/Wine.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QSessionManager>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

namespace {

QtMessageHandler qtHandler = nullptr;

// Qt's own reason for a start that cannot go on (no display to connect to), told in one line
// with exit status 1 instead of an abort.
void failCleanly(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        // Qt's explanation runs over several lines; its first says what failed.
        std::fprintf(stderr, "kestrix: %s\n",
                     message.section(QLatin1Char('\n'), 0, 0).toLocal8Bit().constData());
        std::_Exit(1);
    }
    if (qtHandler)
        qtHandler(type, context, message);
}

// A session bus that answers does so within a millisecond; one that does not would hold up
// the first connection Qt makes to it (its accessibility bridge) for tens of seconds.
constexpr int kBusAnswerMs = 300;

bool unset(const char* name) {
    const char* value = std::getenv(name);
    return !value || !*value;
}

} // namespace

int main(int argc, char** argv) {
    // First of all: a closed standard stream must not become the display's connection.
    kestrix::platform::prepareProcess();
    const kestrix::StartRequest request =
        kestrix::startRequestOf(std::vector<std::string>(argv, argv + argc));
    if (request == kestrix::StartRequest::Help) {
        std::fputs(kestrix::usageText("kestrix").c_str(), stdout);
        return 0;
    }
    if (request == kestrix::StartRequest::Version) {
        std::printf("kestrix %s\n", KESTRIX_VERSION);
        return 0;
    }
    if (request == kestrix::StartRequest::Notify) {
        // No window: only the bus is needed, and the picture the notice carries.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int qtArgc = 1;
        char* qtArgv[] = {argv[0], nullptr};
        QGuiApplication app(qtArgc, qtArgv);
        return kestrix::notifyDesktop({QString::fromLocal8Bit(argv[2]),
                                       QString::fromLocal8Bit(argv[3]),
                                       argc > 4 ? std::string(argv[4]) : std::string()},
                                      true)
                   ? 0
                   : 1;
    }
    if (unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) {
        std::fputs("kestrix: cannot connect to a display (DISPLAY and WAYLAND_DISPLAY are "
                   "unset)\n",
                   stderr);
        return 1;
    }
    // Whether the session bus answers is known before Qt connects to it; asked on a thread of
    // its own meanwhile, so that a bus that answers costs the start nothing but the thread.
    std::future<kestrix::platform::SessionBus> bus = std::async(
        std::launch::async, [] { return kestrix::platform::sessionBusState(kBusAnswerMs); });
    // Tools get the environment Kestrix received, not the changes below, made for Kestrix
    // alone.
    kestrix::platform::keepEnvironmentForPrograms();
    // Every command-line position is a macro value from the host: Qt gets none of them,
    // so that a value such as "-style" or "-reverse" is never taken as a Qt option.
    // --configure and --resident are no macro values. Item 0 is the full path of the running
    // executable, however it was started.
    std::vector<std::string> arguments{kestrix::platform::executablePath()};
    kestrix::StartValues values = kestrix::startValuesOf(
        kestrix::hostValuesOf(std::vector<std::string>(argv, argv + argc), request));
    if (!values.error.empty()) {
        std::fprintf(stderr, "kestrix: %s\n", values.error.c_str());
        return 2;
    }
    for (std::string& value : values.values)
        arguments.push_back(std::move(value));
    // The settings file is read, parsed and its tool list loaded while Qt connects to the
    // display: a long list costs tens of milliseconds, which the menu would otherwise wait for.
    const kestrix::StoragePlaces places = kestrix::platform::storagePlaces(arguments[0]);
    // (A resident instance reads the file itself, and again whenever it changes.)
    std::future<kestrix::StoredSettings> settings;
    if (request != kestrix::StartRequest::Resident &&
        request != kestrix::StartRequest::OutputWindow)
        settings = std::async(std::launch::async, &kestrix::SettingsStore::read,
                              kestrix::settingsFileOf(places));
    // The first change of Kestrix's own environment: the check above reads it.
    if (const kestrix::platform::SessionBus found = bus.get();
        found != kestrix::platform::SessionBus::Usable) {
        if (found == kestrix::platform::SessionBus::Silent)
            std::fputs("kestrix: the session bus does not answer; going on without it\n", stderr);
        setenv("DBUS_SESSION_BUS_ADDRESS", kestrix::platform::kSetAsideBusAddress, 1);
    }
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    // X11 (Xwayland in a Wayland session) wherever there is one: Wayland lets no program open
    // a menu at the pointer or place the overlay.
    if (const std::string platform = kestrix::qtPlatformFor(std::getenv); !platform.empty())
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    qtHandler = qInstallMessageHandler(failCleanly);
    // The fonts' configuration is ready by the time the first window is laid out, loaded
    // while Qt connects to the display; the environment stays as it is until then.
    kestrix::platform::FontConfigurationLoad fontConfiguration;
    QApplication app(qtArgc, qtArgv);
    fontConfiguration.wait();
    QApplication::setQuitOnLastWindowClosed(false);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    const kestrix::FontsAhead fontsAhead(font);

    if (request == kestrix::StartRequest::OutputWindow) {
        QApplication::setQuitOnLastWindowClosed(true);
        return kestrix::showOutputWindow(3, kestrix::stateFileOf(places));
    }

    if (request == kestrix::StartRequest::Resident) {
        // Only X11 lets a program open its menu at the pointer without being asked by a
        // window of its own.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            std::fputs("kestrix: --resident runs only on X11 (DISPLAY)\n", stderr);
            return 1;
        }
        kestrix::ResidentMenu resident(places, std::getenv("DISPLAY"),
                                       kestrix::platform::readProcessWineContext());
        std::string why;
        if (!resident.start(why)) {
            std::fprintf(stderr, "kestrix: %s\n", why.c_str());
            return 1;
        }
        // Serving now: let go of the starter's streams, group and folder (the configuration
        // window that ticked the box, or a terminal), and log to a file of its own.
        kestrix::platform::detachFromStarter(
            kestrix::residentLogFile(kestrix::platform::environmentValue("XDG_STATE_HOME"),
                                     kestrix::platform::environmentValue("HOME"),
                                     kestrix::platform::environmentValue("DISPLAY")));
        kestrix::UnixSignals unixSignals;
        QObject::connect(&unixSignals, &kestrix::UnixSignals::terminationRequested, &app,
                         &QCoreApplication::quit);
        QObject::connect(&resident, &kestrix::ResidentMenu::quitRequested, &app,
                         &QCoreApplication::quit);
        return QApplication::exec();
    }

    kestrix::LaunchContext context = kestrix::LaunchContext::forThisProcess(std::move(arguments));
    kestrix::TfrmKestrixDebug debugForm(context);
    kestrix::TfrmKestrixMain mainForm(context, debugForm, places);
    kestrix::UnixSignals unixSignals;
    QObject::connect(&unixSignals, &kestrix::UnixSignals::terminationRequested, &mainForm,
                     &kestrix::TfrmKestrixMain::endOnRequest);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainForm,
                     [&mainForm](QSessionManager&) { mainForm.commitData(); });
    mainForm.preloadSettings(std::move(settings));
    if (request == kestrix::StartRequest::Configure)
        mainForm.configureAtStart();
    if (const kestrix::ToolPick pick =
            kestrix::toolPickOf(std::vector<std::string>(argv, argv + argc));
        pick.any())
        mainForm.startPickedAtStart(pick);
    return QApplication::exec();
}
