#include "app/KestrixMainForm.h"
#include "app/UnixSignals.h"
#include "app/forms/KestrixDebugForm.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/SettingsStore.h"
#include "platform/Files.h"
#include "platform/Startup.h"

#include <QApplication>
#include <QFont>
#include <QSessionManager>
#include <future>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // First of all: a closed standard stream must not become the display's connection.
    kestrix::platform::prepareProcess();
    // Every command-line position is a macro value from the host: Qt gets none of them,
    // so that a value such as "-style" or "-reverse" is never taken as a Qt option.
    std::vector<std::string> arguments(argv, argv + argc);
    // Item 0 is the full path of the running executable, however it was started.
    if (arguments.empty())
        arguments.emplace_back();
    arguments[0] = kestrix::platform::executablePath();
    // The settings file is read, parsed and its tool list loaded while Qt connects to the
    // display: a long list costs tens of milliseconds, which the menu would otherwise wait for.
    const kestrix::StoragePlaces places = kestrix::platform::storagePlaces(arguments[0]);
    std::future<kestrix::StoredSettings> settings = std::async(
        std::launch::async, &kestrix::SettingsStore::read, kestrix::settingsFileOf(places));
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);

    kestrix::LaunchContext context = kestrix::LaunchContext::forThisProcess(std::move(arguments));
    kestrix::TfrmKestrixDebug debugForm(context);
    kestrix::TfrmKestrixMain mainForm(context, debugForm, places);
    kestrix::UnixSignals unixSignals;
    QObject::connect(&unixSignals, &kestrix::UnixSignals::terminationRequested, &mainForm,
                     &kestrix::TfrmKestrixMain::endOnRequest);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainForm,
                     [&mainForm](QSessionManager&) { mainForm.commitData(); });
    mainForm.preloadSettings(std::move(settings));
    return QApplication::exec();
}
