#include "orchestration/KeepReady.h"

#include "core/StoragePlaces.h"
#include "core/WarmProtocol.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/WarmChannel.h"

#include <cerrno>
#include <cstdio>

namespace kestrix {

namespace {

// A resident instance that does not confirm its end by then (stopped, stalled) is left to
// the lock: the next one to start finds it and ends.
constexpr int kQuitWaitMs = 2000;

// An Exec argument quoted by the desktop entry rules, then escaped as a string value: inside
// the double quotes " ` $ and \ take a backslash, % is doubled (a lone one starts a field
// code), and the value's own escapes follow (each backslash doubled; a line break, tab or
// carriage return written as \n, \t, \r).
std::string quotedExecArgument(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            quoted += "\\\\"; // the quoting backslash, itself escaped in the string
            quoted += c;
            break;
        case '\\':
            quoted += "\\\\\\\\"; // an escaped backslash, each escaped in the string
            break;
        case '%':
            quoted += "%%";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace

std::string residentAutostartEntry(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kestrix (ready in the background)\n"
           "Comment=Keeps the Kestrix menu ready, so that kestrix-client opens it at once\n"
           "Exec=" +
           quotedExecArgument(executable) +
           " --resident\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> residentAutostartPath() {
    const std::string config = xdgBaseFolder(platform::environmentValue("XDG_CONFIG_HOME"),
                                             platform::environmentValue("HOME"), ".config");
    if (config.empty())
        return std::nullopt;
    return config + "autostart/kestrix-resident.desktop";
}

void startKeepingReady(const std::string& executable) {
    // Only X11 lets a program open its menu at the pointer without a window of its own being
    // asked: without a display to serve, a resident instance would only say so and end.
    if (platform::environmentValue("DISPLAY").empty())
        throw platform::FileError("Kestrix cannot be kept ready in this session: that needs an "
                                  "X11 display, and DISPLAY is not set. The menu starts as "
                                  "before, without a resident Kestrix.");
    const auto entry = residentAutostartPath();
    if (!entry)
        throw platform::FileError("No home folder for the autostart entry.");
    platform::makeFolders(platform::folderWithSeparator(*entry));
    platform::writeFileAtomically(*entry, residentAutostartEntry(executable));
    // A second instance for the same display sees the lock and ends at once.
    const int pid = platform::startProcess(executable, {"--resident"});
    if (pid > 0)
        platform::waitForProcess(pid, 0);
}

void stopKeepingReady() {
    if (const auto entry = residentAutostartPath())
        std::remove(entry->c_str());
    const char* display = platform::environmentVariable("DISPLAY");
    const auto folder = platform::warmFolder(false);
    if (!display || !folder)
        return;
    WarmRequest quit;
    quit.kind = WarmRequest::Kind::Quit;
    platform::exchangeWarmMessage(platform::warmSocketPath(*folder, display),
                                  encodeWarmRequest(quit), platform::thisUser(), kQuitWaitMs);
}

std::string residentLogFile(const std::string& stateHome, const std::string& home,
                            const std::string& display) {
    const std::string state = xdgBaseFolder(stateHome, home, ".local/state");
    if (state.empty())
        return {};
    return state + "kestrix/resident-" + platform::displayFileName(display) + ".log";
}

namespace {
std::string clientBeside(const std::string& executable) {
    return platform::folderWithSeparator(executable) + "kestrix-client";
}
} // namespace

std::string programForHost(const std::string& executable, bool keepReady) {
    const std::string client = clientBeside(executable);
    return keepReady && platform::fileExists(client) ? client : executable;
}

std::vector<std::string> programsForHost(const std::string& executable) {
    return {executable, clientBeside(executable)};
}

} // namespace kestrix
