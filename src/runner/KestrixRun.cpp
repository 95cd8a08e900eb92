// kestrix-run: runs one chosen tool's chain with its output read, for a tool whose output goes
// to a Kestrix window. Its starter (kestrix or kestrix-client) writes the request to its
// standard input and goes on at once; kestrix-run lets go of the starter (a session of its
// own, no standard streams), so the IDE waits for nothing and ending the IDE's tool ends
// nothing. It holds the output, bounded, and starts the window (`kestrix --output-window`)
// only when it is needed: at once, or when a step fails. It has no Qt, so a run whose window
// never opens costs little. A tool that runs in a terminal is handed to the terminal instead:
// kestrix-run starts it with `kestrix-run --in-terminal FILE`, FILE holding the request, and
// that one runs the chain as started on the terminal and keeps it open until a key is pressed.
#include "core/OutputEvents.h"
#include "core/OutputRun.h"
#include "core/StoragePlaces.h"
#include "core/WarmProtocol.h"
#include "orchestration/WarmClient.h"
#include "platform/CapturedChain.h"
#include "platform/Files.h"
#include "platform/OutputChannel.h"
#include "platform/Process.h"
#include "platform/Startup.h"
#include "platform/WarmChannel.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace kestrix;
using platform::CapturedChain;

// The output kept for a window that opens late, or for Run Again's window to show.
constexpr std::size_t kKeptOutputBytes = 32u << 20;
// A request is a chain of three argument lists, each bounded well below this.
constexpr std::size_t kMaxRequestBytes = 8u << 20;
// How long a resident instance may take to take a window on.
constexpr int kResidentAnswerMs = 2000;
// What may wait for a window that reads slower than the tool writes; past it, output is left
// out (and counted) rather than holding the tool back.
constexpr std::size_t kWaitingOutputBytes = 8u << 20;

// A word on the desktop once this program has let go of its starter: through the resident
// instance serving this display when there is one, else through a kestrix of its own started
// for it (kestrix-run has no bus of its own). Never waited for long.
void tellDesktop(const std::string& summary, const std::string& body, const std::string& picture) {
    std::fprintf(stderr, "kestrix-run: %s\n", summary.c_str());
    const char* display = platform::environmentVariable("DISPLAY");
    if (const auto folder = platform::warmFolder(false);
        display && *display && folder &&
        sendWarmDesktopNotice(platform::warmSocketPath(*folder, display), platform::thisUser(),
                              summary, body, picture))
        return;
    const std::string kestrix =
        platform::folderWithSeparator(platform::executablePath()) + "kestrix";
    std::vector<std::string> items{"--notify", summary, body};
    if (!picture.empty())
        items.push_back(picture);
    if (platform::startProcess(kestrix, items) <= 0)
        std::fprintf(stderr, "kestrix-run: the notice was not shown\n");
}

class Runner {
public:
    explicit Runner(OutputRunRequest request) : request_(std::move(request)) {}
    ~Runner() {
        {
            const std::lock_guard lock(outboxMutex_);
            stopping_ = true;
        }
        outboxReady_.notify_all();
        // What waits for the window is written before it is let go, unless it is gone.
        if (writer_.joinable())
            writer_.join();
        closeWindow();
        if (reader_.joinable())
            reader_.join();
    }

    int run() {
        for (;;) {
            log_ = OutputLog(kKeptOutputBytes);
            {
                CapturedChain chain(request_.chain, request_.wine);
                {
                    const std::lock_guard lock(mutex_);
                    chain_ = &chain;
                }
                if (!request_.onlyOnFailure() && window_ < 0)
                    openWindow();
                const auto began = std::chrono::steady_clock::now();
                chain.run([this](const OutputEvent& event) { take(event); });
                ran_ = static_cast<std::uint32_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - began)
                        .count());
                const std::lock_guard lock(mutex_);
                chain_ = nullptr;
            }
            std::unique_lock lock(mutex_);
            if (window_ < 0) {
                // A long run whose window would have opened only on a failure: said when it
                // ends, since nothing else shows that it did.
                if (const std::string done = finishedNotice(request_, log_.failed(), ran_);
                    !done.empty())
                    tellDesktop(done, "Its output window opens only when it fails.",
                                request_.chain.picture);
                return log_.failed() ? 1 : 0;
            }
            ended_.wait(lock, [this] { return again_ || windowGone_; });
            if (windowGone_)
                return 0;
            again_ = false;
        }
    }

private:
    void take(const OutputEvent& event) {
        log_.add(event);
        if (window_ < 0 && request_.onlyOnFailure() && event.failedStep())
            openWindow(); // sends the log so far, this event included
        else
            send(event);
    }

    // Queued for the writer: the chain's reading never waits for the window.
    void send(const OutputEvent& event) {
        if (window_ < 0)
            return;
        {
            const std::lock_guard lock(outboxMutex_);
            if (channelBroken_)
                return;
            outbox_.put(event);
        }
        outboxReady_.notify_one();
    }

    void openWindow() {
        window_ = residentWindowChannel();
        if (window_ < 0)
            window_ = startWindowProcess();
        if (window_ < 0)
            return;
        {
            const std::lock_guard lock(outboxMutex_);
            outbox_.putAlways(framed(encodeOutputRunRequest(request_)));
            // The kept log is bounded itself: all of it is shown.
            for (const OutputEvent& event : log_.events())
                outbox_.putAlways(framed(encodeOutputEvent(event)));
        }
        writer_ = std::thread([this, fd = window_] { writeMessages(fd); });
        reader_ = std::thread([this, fd = window_] { readCommands(fd); });
    }

    // Writes what waits, as fast as the window reads, until the runner ends or the window is
    // gone (then what waits is let go; the run goes on).
    void writeMessages(int fd) {
        for (;;) {
            std::unique_lock lock(outboxMutex_);
            outboxReady_.wait(lock, [this] { return !outbox_.empty() || stopping_; });
            const std::optional<std::string> message = outbox_.take();
            if (!message)
                return; // stopping, and all written
            lock.unlock();
            if (!platform::writeToChannel(fd, *message)) {
                lock.lock();
                channelBroken_ = true;
                outbox_.clear();
                return;
            }
        }
    }

    // A resident instance serving this display shows the window itself (a process with Qt
    // running already): the connection it accepts becomes the channel. -1 when there is none,
    // or it declines.
    static int residentWindowChannel() {
        const char* display = std::getenv("DISPLAY");
        const auto folder = platform::warmFolder(false);
        if (!display || !*display || !folder)
            return -1;
        platform::Descriptor connection =
            platform::connectWarm(platform::warmSocketPath(*folder, display), platform::thisUser());
        if (!connection.valid())
            return -1;
        WarmRequest request;
        request.kind = WarmRequest::Kind::OutputWindow;
        request.arguments = {platform::executablePath()};
        request.environment = {{"DISPLAY", display}};
        if (!platform::writeWarmMessage(connection.get(), encodeWarmRequest(request)))
            return -1;
        const auto answer = platform::readWarmMessage(connection.get(), kResidentAnswerMs);
        const auto reply = answer ? decodeWarmReply(*answer) : std::nullopt;
        if (!reply || reply->kind != WarmReply::Kind::Shown)
            return -1;
        // Written to and read from as a channel of its own from here: writes wait.
        platform::makeChannelWait(connection.get());
        return connection.release();
    }

    // Otherwise `kestrix --output-window`, beside this program, with the channel as fd 3.
    static int startWindowProcess() {
        const std::string kestrix =
            platform::folderWithSeparator(platform::executablePath()) + "kestrix";
        int error = 0;
        auto ends = platform::makeOutputChannel(&error);
        const int pid = ends ? platform::startWithChannel(kestrix, {"--output-window"},
                                                          ends->window.get(), &error)
                             : -1;
        if (pid <= 0) {
            std::fprintf(stderr, "kestrix-run: cannot start %s: %s\n", kestrix.c_str(),
                         std::strerror(error));
            return -1;
        }
        platform::waitForProcess(pid, 0); // reaped whenever it ends
        return ends->runner.release();
    }

    // The window's Stop and Run Again, until it closes.
    void readCommands(int fd) {
        FrameSplitter splitter;
        char buffer[256];
        for (;;) {
            const platform::ChannelRead got =
                platform::readChannel(fd, buffer, sizeof buffer, true);
            if (got.ended)
                break;
            for (const std::string& message : splitter.feed(std::string_view(buffer, got.bytes))) {
                if (message.size() != 1)
                    continue;
                const std::lock_guard lock(mutex_);
                if (message[0] == static_cast<char>(OutputCommand::Stop) && chain_)
                    chain_->stop();
                if (message[0] == static_cast<char>(OutputCommand::RunAgain) && !chain_) {
                    again_ = true;
                    ended_.notify_all();
                }
            }
        }
        const std::lock_guard lock(mutex_);
        windowGone_ = true;
        ended_.notify_all();
    }

    void closeWindow() {
        if (window_ >= 0)
            platform::endChannel(window_); // the reader sees its end; it closes nothing itself
    }

    OutputRunRequest request_;
    OutputLog log_{kKeptOutputBytes};
    int window_ = -1;
    std::mutex outboxMutex_;
    std::condition_variable outboxReady_;
    OutputOutbox outbox_{kWaitingOutputBytes};
    bool channelBroken_ = false;
    bool stopping_ = false;
    std::thread writer_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable ended_;
    CapturedChain* chain_ = nullptr;
    std::uint32_t ran_ = 0; // how long the last run took, in milliseconds
    bool again_ = false;
    bool windowGone_ = false;
};

// The chain as a tool whose output is not read runs: on this process's streams.
void runAsStarted(const OutputRunRequest& request, StartFailureReport* report) {
    platform::SystemProcessStarter starter;
    starter.wine = request.wine;
    runResolvedChain(request.chain, starter, report);
}

// In the terminal: the chain as started, each step on the terminal, then a word on how it
// went and the wait for a key, so that the last lines stay to be read.
class TerminalReport : public StartFailureReport {
public:
    void startFailed(const StartFailure& failure) override {
        std::fprintf(stderr, "Could not start %s: %s\n", failure.path.c_str(), failure.why.c_str());
        failed = true;
    }
    bool failed = false;
};

int runInTerminal(const std::string& file) {
    std::optional<OutputRunRequest> request;
    try {
        request = decodeOutputRunRequest(
            platform::takePrivateFile("kestrix-run", file, kMaxRequestBytes));
        if (!request)
            std::fprintf(stderr, "kestrix-run: no run request in %s\n", file.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrix-run: %s\n", error.what());
    }
    if (!request) {
        platform::waitForKey();
        return 2;
    }
    std::printf("\033]0;%s\007", request->chain.tool.c_str()); // the terminal's title
    std::fflush(stdout);
    TerminalReport report;
    // The tool is waited for to its end, to say how it ended: a tool that nothing follows is
    // waited for here anyway.
    struct Waiting : platform::SystemProcessStarter {
        std::string tool;
        std::optional<ProgramEnd> toolEnd;
        StepRun runStep(const std::string& path, const std::vector<std::string>& arguments,
                        std::int32_t timeout, const StepSetting& setting) override {
            const bool isTool = path == tool;
            StepRun run = SystemProcessStarter::runStep(
                path, arguments, isTool && timeout == 0 ? -1 : timeout, setting);
            if (isTool)
                toolEnd = lastEnd;
            return run;
        }
    } starter;
    starter.wine = request->wine;
    starter.tool = request->chain.main.path;
    runResolvedChain(request->chain, starter, &report);
    // A step not waited for (the run-after tool) still holds the terminal: wait for it too.
    platform::waitForChildren();
    std::printf("\n%s", terminalEndLine(request->chain.tool, starter.toolEnd).c_str());
    std::fflush(stdout);
    platform::waitForKey();
    return report.failed ? 1 : 0;
}

// Where this program's words go once it has let go of its starter's streams: a log beside the
// resident's, added to by every run ("" when there is no home for it).
std::string runnerLogFile() {
    const std::string state = xdgBaseFolder(platform::environmentValue("XDG_STATE_HOME"),
                                            platform::environmentValue("HOME"), ".local/state");
    return state.empty() ? std::string() : state + "kestrix/kestrix-run.log";
}

// A failure once the starter has gone on: logged, and told on the desktop by a resident
// instance serving this display, if one does (without one, the log holds it).
void tellAfterDetaching(const StartFailure& failure) {
    std::fprintf(stderr, "kestrix-run: %s\n",
                 platform::startFailureText(failure.path, failure.why).c_str());
    const char* display = platform::environmentVariable("DISPLAY");
    if (const auto folder = platform::warmFolder(false); display && *display && folder)
        sendWarmNotice(platform::warmSocketPath(*folder, display), platform::thisUser(), failure);
}

// Hands the chain to the terminal the request names; false when the terminal did not start.
bool startInTerminal(const OutputRunRequest& request) {
    if (request.terminal.empty())
        return false;
    std::string file;
    try {
        file = platform::writePrivateFile("kestrix-run", encodeOutputRunRequest(request));
    } catch (const std::exception& error) {
        tellAfterDetaching({request.chain.tool, request.terminal[0], error.what()});
        return false;
    }
    std::vector<std::string> items(request.terminal.begin() + 1, request.terminal.end());
    items.insert(items.end(), {platform::executablePath(), "--in-terminal", file});
    int error = 0;
    if (platform::startProcess(request.terminal[0], items, &error) > 0)
        return true;
    tellAfterDetaching({request.chain.tool, request.terminal[0], std::strerror(error)});
    ::unlink(file.c_str());
    return false;
}

std::optional<std::string> readInput() {
    std::string input;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return input;
        input.append(buffer, static_cast<std::size_t>(got));
        if (input.size() > kMaxRequestBytes)
            return std::nullopt;
    }
}

} // namespace

int main(int argc, char** argv) {
    kestrix::platform::prepareProcess();
    if (argc == 3 && std::string_view(argv[1]) == "--in-terminal")
        return runInTerminal(argv[2]);
    const std::optional<std::string> input = readInput();
    const auto request = input ? kestrix::decodeOutputRunRequest(*input) : std::nullopt;
    if (!request) {
        std::fputs("kestrix-run: no run request on standard input (kestrix starts this "
                   "program for a tool whose output it shows)\n",
                   stderr);
        return 2;
    }
    // The starter's folder is where a relative tool path is found from: kept.
    const std::string here = kestrix::platform::currentFolder();
    kestrix::platform::detachFromStarter(runnerLogFile(), true);
    if (!here.empty() && ::chdir(here.c_str()) != 0) {
        // From / a relative path finds nothing, and says so when its step is reached.
    }
    if (request->output == kestrix::ToolOutput::Terminal) {
        if (startInTerminal(*request))
            return 0;
        // Without its terminal the tool still runs, as started.
        runAsStarted(*request, nullptr);
        return 1;
    }
    Runner runner(*request);
    return runner.run();
}
