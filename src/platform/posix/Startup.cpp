#include "platform/Startup.h"

#include "platform/Files.h"
#include "platform/posix/ProgramState.h"
#include "platform/posix/Waiting.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace kestrix::platform {

void prepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number, which is this one.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void detachFromStarter(const std::string& logFile, bool append) {
    if (::getpgrp() != ::getpid())
        ::setsid();
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0 && in != 0) {
        ::dup2(in, 0);
        ::close(in);
    }
    if (const std::size_t slash = logFile.rfind('/'); slash != std::string::npos && slash > 0)
        try {
            makeFolders(logFile.substr(0, slash + 1));
        } catch (const FileError&) {
            // /dev/null below
        }
    int out = logFile.empty()
                  ? -1
                  : ::open(logFile.c_str(),
                           O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC) | O_NOFOLLOW, 0600);
    if (out < 0)
        out = ::open("/dev/null", O_WRONLY);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (out > 2)
            ::close(out);
    }
    if (::chdir("/") != 0) {
        // Staying where it was started only keeps that folder in use.
    }
}

std::string currentFolder() {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string becomeProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> items = arguments;
    std::vector<char*> pointers;
    for (std::string& item : items)
        pointers.push_back(item.data());
    pointers.push_back(nullptr);
    // The program gets the signals as a program expects them, not as this one set them.
    restoreProgramState();
    ::execv(program.c_str(), pointers.data());
    const int error = errno;
    std::signal(SIGPIPE, SIG_IGN);
    return std::strerror(error);
}

namespace {

// The handler writes the request's number into one end; the event loop reads the other.
int endRequestSockets[2] = {-1, -1};
constexpr int kEndRequests[] = {SIGTERM, SIGHUP, SIGINT};

void writeEndRequest(int number) {
    const char byte = static_cast<char>(number);
    const int saved = errno;
    (void)::write(endRequestSockets[0], &byte, 1);
    errno = saved;
}

} // namespace

int watchEndRequests() {
    if (endRequestSockets[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, endRequestSockets) !=
            0)
        return -1;
    struct sigaction action {};
    action.sa_handler = writeEndRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kEndRequests)
        ::sigaction(number, &action, nullptr);
    return endRequestSockets[1];
}

std::vector<int> takeEndRequests() {
    std::vector<int> requests;
    char byte = 0;
    while (endRequestSockets[1] >= 0 && ::read(endRequestSockets[1], &byte, 1) == 1)
        requests.push_back(byte);
    return requests;
}

void stopEndRequests() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (const int number : kEndRequests)
        ::sigaction(number, &action, nullptr);
}

namespace {

// A D-Bus address value with its %XX escapes undone; nothing when one is malformed.
std::optional<std::string> unescapedAddressValue(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            text += value[i];
            continue;
        }
        if (i + 2 >= value.size())
            return std::nullopt;
        const std::string hex(value.substr(i + 1, 2));
        char* end = nullptr;
        const long byte = std::strtol(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 2)
            return std::nullopt;
        text += static_cast<char>(byte);
        i += 2;
    }
    return text;
}

// The socket address of the first address in a bus address list, when it is a Unix socket
// ("unix:path=" or "unix:abstract="): what a connection to the bus would try first.
std::optional<std::pair<sockaddr_un, socklen_t>> unixBusSocket(std::string_view addresses) {
    const std::string_view first = addresses.substr(0, addresses.find(';'));
    if (!first.starts_with("unix:"))
        return std::nullopt;
    std::string_view keys = first.substr(5);
    while (!keys.empty()) {
        const std::string_view pair = keys.substr(0, keys.find(','));
        keys.remove_prefix(std::min(keys.size(), pair.size() + 1));
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = pair.substr(0, equals);
        if (key != "path" && key != "abstract")
            continue;
        const auto path = unescapedAddressValue(pair.substr(equals + 1));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = key == "abstract" ? 1 : 0; // abstract: a leading NUL
        if (!path || path->empty() || path->size() + offset >= sizeof address.sun_path)
            return std::nullopt;
        std::memcpy(address.sun_path + offset, path->data(), path->size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                   path->size() + (offset ? 0 : 1));
        return std::pair{address, length};
    }
    return std::nullopt;
}

// Whether a bus could be found without an address: the user's bus in the runtime folder, or
// a launcher the bus library would run to find or start one for the display.
bool busFoundWithoutAddress(const std::string& launcherFolder) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat bus {};
        if (::stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode) &&
            bus.st_uid == ::getuid())
            return true;
    }
    return findExecutable(launcherFolder + "/dbus-launch") || findExecutable("dbus-launch");
}

bool busIsSilent(const char* addresses, int timeoutMs) {
    const auto socketAddress = unixBusSocket(addresses);
    if (!socketAddress)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    bool silent = false;
    // A bus that is there answers the first step of the authentication at once, whatever
    // the answer; one that takes the connection and says nothing would hold up Qt's.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress->first),
                  socketAddress->second) == 0 ||
        errno == EAGAIN) {
        const std::string hello("\0AUTH\r\n", 7);
        const posix::Deadline deadline = posix::deadlineIn(timeoutMs);
        // Not even writable in time: its queue is full. Refused or gone: a connection fails
        // at once too. Any answer, or the bus closing the connection, is not silence.
        if (posix::pollOne(fd, POLLOUT, posix::msUntil(deadline)) == 0)
            silent = true;
        else if (::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) ==
                 static_cast<ssize_t>(hello.size()))
            silent = posix::pollOne(fd, POLLIN, posix::msUntil(deadline)) == 0;
    }
    ::close(fd);
    return silent;
}

} // namespace

SessionBus sessionBusState(int timeoutMs, const std::string& launcherFolder) {
    const char* addresses = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!addresses || !*addresses)
        return busFoundWithoutAddress(launcherFolder) ? SessionBus::Usable : SessionBus::Missing;
    return busIsSilent(addresses, timeoutMs) ? SessionBus::Silent : SessionBus::Usable;
}

void waitForKey() {
    termios saved{};
    const bool terminal = ::tcgetattr(0, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(0, TCSAFLUSH, &raw); // keys pressed while the tool ran do not count
    }
    char key = 0;
    while (::read(0, &key, 1) < 0 && errno == EINTR) {
    }
    if (terminal)
        ::tcsetattr(0, TCSANOW, &saved);
}

} // namespace kestrix::platform
