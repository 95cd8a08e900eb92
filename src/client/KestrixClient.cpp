// kestrix-client: what an IDE runs instead of kestrix when a resident Kestrix keeps the menu
// ready. It loads no Qt (a program linking Qt Widgets spends about 20 ms before main()); it
// asks the resident instance for the menu and runs the chosen tool itself, as the IDE's child
// with the IDE's environment, exactly as a cold kestrix would. Whenever the resident instance
// cannot serve (none, busy, another display, settings being reloaded, gone mid-request), it
// becomes a cold kestrix with the same arguments.
#include "core/StartRequest.h"
#include "orchestration/WarmClient.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Startup.h"
#include "platform/WarmChannel.h"
#include "platform/Wine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Replaces this process with `program` and `arguments` (item 0 included); returns only when
// that fails.
int become(const std::string& program, std::vector<std::string> arguments) {
    arguments[0] = program;
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    ::execv(program.c_str(), pointers.data());
    std::fprintf(stderr, "kestrix-client: cannot start %s: %s\n", program.c_str(),
                 std::strerror(errno));
    return 127;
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

} // namespace

int main(int argc, char** argv) {
    kestrix::platform::prepareProcess();
    const std::vector<std::string> arguments(argv, argv + argc);
    const std::string kestrix =
        kestrix::platform::folderWithSeparator(kestrix::platform::executablePath()) + "kestrix";
    const char* display = std::getenv("DISPLAY");
    const auto folder = kestrix::platform::warmFolder(false);
    if (kestrix::startRequestOf(arguments) != kestrix::StartRequest::Popup || !display ||
        !*display || !folder)
        return become(kestrix, arguments);

    const std::string socket = kestrix::platform::warmSocketPath(*folder, display);
    kestrix::platform::SystemProcessStarter starter;
    starter.wine = kestrix::platform::readProcessWineContext();
    starter.onFailure = [&socket](const std::string& path, const std::string& why) {
        std::fprintf(stderr, "kestrix-client: %s\n",
                     kestrix::platform::startFailureText(path, why).c_str());
        kestrix::sendWarmNotice(socket, ::getuid(), path, why);
    };
    const kestrix::WarmRequest request =
        kestrix::warmRequestFor(arguments, currentFolder(), std::getenv);
    switch (kestrix::runWarmRequest(request, socket, ::getuid(), starter)) {
    case kestrix::WarmOutcome::Done:
        return 0;
    case kestrix::WarmOutcome::Configure: {
        std::vector<std::string> configure{kestrix, "--configure"};
        configure.insert(configure.end(), arguments.begin() + 1, arguments.end());
        return become(kestrix, configure);
    }
    case kestrix::WarmOutcome::Cold:
        break;
    }
    return become(kestrix, arguments);
}
