// kestrix-client: what an IDE runs instead of kestrix when a resident Kestrix keeps the menu
// ready. It loads no Qt (a program linking Qt Widgets spends about 20 ms before main()); it
// asks the resident instance for the menu and runs the chosen tool itself, as the IDE's child
// with the IDE's environment, exactly as a cold kestrix would. Whenever the resident instance
// cannot serve (none, busy, another display, settings being reloaded, gone mid-request), it
// becomes a cold kestrix with the same arguments.
#include "core/StartRequest.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/WarmClient.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Startup.h"
#include "platform/WarmChannel.h"
#include "platform/Wine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Becomes `program` with `arguments` (item 0 replaced by it); returns only when that fails.
int become(const std::string& program, std::vector<std::string> arguments) {
    arguments[0] = program;
    const std::string why = kestrix::platform::becomeProgram(program, arguments);
    std::fprintf(stderr, "kestrix-client: cannot start %s: %s\n", program.c_str(), why.c_str());
    return 127;
}

// A program of the chosen tool that did not start: said on standard error, and told on the
// desktop by the resident instance.
class ToldThroughResident : public kestrix::StartFailureReport {
public:
    explicit ToldThroughResident(std::string socket) : socket_(std::move(socket)) {}
    void startFailed(const kestrix::StartFailure& failure) override {
        std::fprintf(stderr, "kestrix-client: %s\n",
                     kestrix::platform::startFailureText(failure.path, failure.why).c_str());
        kestrix::sendWarmNotice(socket_, kestrix::platform::thisUser(), failure);
    }

private:
    std::string socket_;
};

} // namespace

int main(int argc, char** argv) {
    kestrix::platform::prepareProcess();
    const std::vector<std::string> arguments(argv, argv + argc);
    const std::string kestrix =
        kestrix::platform::folderWithSeparator(kestrix::platform::executablePath()) + "kestrix";
    const char* display = std::getenv("DISPLAY");
    const auto folder = kestrix::platform::warmFolder(false);
    const kestrix::StartRequest start = kestrix::startRequestOf(arguments);
    // --again and --tool are served warm too: the resident instance knows the list.
    const bool warm = start == kestrix::StartRequest::Popup ||
                      start == kestrix::StartRequest::Again || start == kestrix::StartRequest::Tool;
    if (!warm || !display || !*display || !folder)
        return become(kestrix, arguments);

    const std::string socket = kestrix::platform::warmSocketPath(*folder, display);
    kestrix::platform::SystemProcessStarter starter;
    starter.wine = kestrix::platform::readProcessWineContext();
    ToldThroughResident report(socket);
    // Item 0 stays the client's path; the values follow, without --again or --tool NAME, and
    // by position whichever way they came.
    kestrix::StartValues given = kestrix::startValuesOf(kestrix::hostValuesOf(arguments, start));
    if (!given.error.empty()) {
        std::fprintf(stderr, "kestrix-client: %s\n", given.error.c_str());
        return 2;
    }
    std::vector<std::string> values{arguments[0]};
    for (std::string& value : given.values)
        values.push_back(std::move(value));
    kestrix::WarmRequest request =
        kestrix::warmRequestFor(values, kestrix::platform::currentFolder(), std::getenv);
    request.pick = kestrix::toolPickOf(arguments);
    switch (
        kestrix::runWarmRequest(request, socket, kestrix::platform::thisUser(), starter, &report)) {
    case kestrix::WarmOutcome::Done:
        return 0;
    case kestrix::WarmOutcome::Configure: {
        std::vector<std::string> configure{kestrix, "--configure"};
        configure.insert(configure.end(), values.begin() + 1, values.end());
        return become(kestrix, configure);
    }
    case kestrix::WarmOutcome::Cold:
        break;
    }
    return become(kestrix, arguments);
}
