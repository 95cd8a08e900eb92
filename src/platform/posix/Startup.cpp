#include "platform/Startup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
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
    ::execv(program.c_str(), pointers.data());
    return std::strerror(errno);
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

} // namespace kestrix::platform
