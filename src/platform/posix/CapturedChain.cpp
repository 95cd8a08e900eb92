/*
 * Runs the steps of a chain as child processes and reports their starts, output and ends as
 * OutputEvents. run() hands a Starter to runResolvedChain; a start that comes through it reaches
 * State::start, which makes two pipes, starts the process and enters pump(), the one loop that
 * polls, reads, reaps and signals. A step's wait may end while its child runs on, so each pump
 * serves all children not yet ended, and a last one in run() waits for the rest before ChainEnded.
 * stop() just sets a flag and wakes the poll; pump() then sends SIGTERM and, after the grace time,
 * SIGKILL.
 */
#include "platform/CapturedChain.h"

#include "platform/Process.h"
#include "platform/Wine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrix::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How often the children are looked at where the system cannot say when one ends.
constexpr int kLookEveryMs = 20;

// Setting -1 turns a second call into a no-op, which lets readStream, reapIfEnded and the
// destructor close the same field.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The wait a step's time-out asks for: none, without end, or milliseconds (negative values
// other than -1 are 2^32 minus their magnitude, as the launch rules read them).
std::optional<Clock::time_point> waitEnd(std::int32_t timeout) {
    if (timeout == -1)
        return std::nullopt;
    // Widened to 64 bits before the minus, so that the lowest value does not overflow: -2 gives
    // 4294967296 - 2 = 4294967294 ms, about 49.7 days.
    const std::uint64_t ms = timeout >= 0 ? static_cast<std::uint64_t>(timeout)
                                          : (std::uint64_t{1} << 32) -
                                                static_cast<std::uint64_t>(-std::int64_t{timeout});
    return Clock::now() + std::chrono::milliseconds(ms);
}

// A descriptor that polls readable once the process ends, or -1 where the kernel or its headers
// lack the call; pump() then falls back to looking at the child at intervals.
int openPidfd(int pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

// What run() and stop() share. stop() touches just `stopping` and `wake`; the other fields belong
// to the thread inside run(). nextStep, stopping and termSent are not set back, so one object
// serves one run.
struct CapturedChain::State {
    struct Child {
        std::uint32_t step = 0;
        int pid = -1;
        int pidfd = -1;
        std::array<int, 2> streams{-1, -1}; // output, error
        Clock::time_point started;
        bool ended = false;
        bool failed = false; // ended by a signal or with a status other than 0
    };

    ResolvedChain chain;
    WineContext wine;
    const std::function<void(const OutputEvent&)>* emit = nullptr;
    std::vector<Child> children;
    int nextStep = 0; // the first step not yet reached
    int wake = -1;    // an eventfd that stop() writes
    std::atomic<bool> stopping{false};
    bool termSent = false;
    // When SIGKILL is due; it has a meaning only once termSent is true.
    Clock::time_point killAt;

    const ChainStep& step(std::uint32_t n) const {
        return n == 0 ? chain.before : n == 1 ? chain.main : chain.after;
    }

    // The step a start or a failure is about: the first not yet reached with that program
    // (the chain reaches its steps in order, each once).
    std::uint32_t stepStarting(const std::string& path) {
        // Steps passed over count as reached: with nextStep 0 and the first match at step 1,
        // nextStep becomes 2 and step 0 is no longer looked for.
        for (int n = nextStep; n < 3; ++n)
            if (step(static_cast<std::uint32_t>(n)).path == path) {
                nextStep = n + 1;
                return static_cast<std::uint32_t>(n);
            }
        // No remaining step has that path: the next in order is taken, capped at 2, the last one.
        return static_cast<std::uint32_t>(std::min(nextStep++, 2));
    }

    void started(std::uint32_t n, const std::string& folder) {
        OutputEvent event;
        event.kind = OutputEvent::Kind::StepStarted;
        event.step = n;
        event.program = step(n).path;
        event.folder = folder;
        event.items = step(n).items;
        (*emit)(event);
    }

    // The step is numbered here because start() returns before it calls stepStarting when no
    // process came to be. StepStarted goes out first, so the receiver gets the same pair of start
    // and end as for a step that ran.
    void notStarted(const std::string& path, const std::string& why) {
        const std::uint32_t n = stepStarting(path);
        started(n, workingFolderOf(path));
        OutputEvent event;
        event.kind = OutputEvent::Kind::StepEnded;
        event.step = n;
        event.end = OutputEvent::End::NotStarted;
        event.why = why;
        (*emit)(event);
    }

    // Reads what one stream has now; closes it at its end.
    void readStream(Child& child, int which) {
        // A reference, so that closeFd below marks the child's own field as closed.
        int& fd = child.streams[static_cast<std::size_t>(which)];
        std::string buffer(kOutputReadBytes, '\0');
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got > 0) {
                OutputEvent event;
                event.kind = OutputEvent::Kind::Output;
                event.step = child.step;
                event.stream = which == 0 ? OutputEvent::Stream::Out : OutputEvent::Stream::Err;
                event.bytes.assign(buffer.data(), static_cast<std::size_t>(got));
                (*emit)(event);
                if (static_cast<std::size_t>(got) < buffer.size())
                    return; // drained for now; poll says when there is more
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // End of the stream or a read error; the -1 left behind keeps pump() from polling this
            // stream again.
            closeFd(fd);
            return;
        }
    }

    // Reaps a child that has ended: what it wrote is read first, then how it ended is told.
    bool reapIfEnded(Child& child) {
        int status = 0;
        // WNOHANG gives 0 while the child still runs. Once it is reaped its pid may go to another
        // process, so `ended` has to be set before signalRunning is next called.
        const pid_t r = ::waitpid(child.pid, &status, WNOHANG);
        if (r != child.pid)
            return false;
        for (int which = 0; which < 2; ++which)
            if (child.streams[static_cast<std::size_t>(which)] >= 0) {
                readStream(child, which);
                // A child it left behind may keep the stream open: not waited for.
                closeFd(child.streams[static_cast<std::size_t>(which)]);
            }
        closeFd(child.pidfd);
        child.ended = true;
        child.failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        OutputEvent event;
        event.kind = OutputEvent::Kind::StepEnded;
        event.step = child.step;
        // Without WUNTRACED, waitpid reports just exits and deaths by signal, so a child that was
        // not signalled has an exit status.
        if (WIFSIGNALED(status)) {
            event.end = OutputEvent::End::Signalled;
            event.status = WTERMSIG(status);
        } else {
            event.status = WEXITSTATUS(status);
        }
        event.milliseconds = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - child.started)
                .count());
        (*emit)(event);
        return true;
    }

    // The minus addresses the child's process group, so processes it started in that group get the
    // signal too.
    void signalRunning(int signal) {
        for (const Child& child : children)
            if (!child.ended)
                ::kill(-child.pid, signal);
    }

    // Reads and reaps until `done` holds or `until` passes (nothing: no limit).
    void pump(const std::function<bool()>& done, std::optional<Clock::time_point> until) {
        while (!done()) {
            // Done on the first pass after stop(): termSent keeps SIGTERM from being repeated and
            // starts the grace time.
            if (stopping && !termSent) {
                termSent = true;
                killAt = Clock::now() + std::chrono::milliseconds(kStopGraceMs);
                signalRunning(SIGTERM);
            }
            // `wake` has to stay at index 0, where the check after poll() looks for it. The list
            // is built anew on each pass because streams close and children end.
            std::vector<pollfd> fds{{wake, POLLIN, 0}};
            bool everyChildSays = true;
            for (const Child& child : children) {
                if (child.ended)
                    continue;
                for (const int fd : child.streams)
                    if (fd >= 0)
                        fds.push_back({fd, POLLIN, 0});
                if (child.pidfd >= 0)
                    fds.push_back({child.pidfd, POLLIN, 0});
                else
                    everyChildSays = false;
            }
            Clock::time_point next = until.value_or(Clock::time_point::max());
            if (termSent)
                next = std::min(next, killAt);
            const auto now = Clock::now();
            // The cast drops fractions, so 1 ms is added: 0.4 ms left gives 0 + 1 = 1, where a
            // bare 0 would make poll() spin until the time has come. No limit gives -1, poll's
            // wait without end.
            long long wait =
                next == Clock::time_point::max()
                    ? -1
                    : std::max<long long>(
                          0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now)
                                     .count() +
                                 1);
            // A child without a pidfd cannot wake poll() by ending, so the wait is cut to 20 ms at
            // most.
            if (!everyChildSays)
                wait = wait < 0 ? kLookEveryMs : std::min<long long>(wait, kLookEveryMs);
            // poll() takes an int, so a longer wait is cut to 2^30 ms; the next pass works out
            // what is left.
            const int ready = ::poll(fds.data(), fds.size(),
                                     static_cast<int>(std::min<long long>(wait, 1 << 30)));
            if (ready < 0 && errno != EINTR)
                return;
            if (fds[0].revents & POLLIN) {
                // Reading sets the eventfd's counter back to 0; left readable, it would make each
                // later poll() return at once.
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t drained = ::read(wake, &count, sizeof count);
            }
            // The children's revents are not consulted: their streams do not block and reaping
            // does not wait, so trying an idle child costs two short reads and a waitpid.
            for (Child& child : children) {
                if (child.ended)
                    continue;
                for (int which = 0; which < 2; ++which)
                    if (child.streams[static_cast<std::size_t>(which)] >= 0)
                        readStream(child, which);
                reapIfEnded(child);
            }
            if (termSent && Clock::now() >= killAt) {
                signalRunning(SIGKILL);
                // Keeps SIGKILL from being sent again on each pass and takes killAt out of the
                // next wait.
                killAt = Clock::time_point::max();
            }
            // Looked at after the reading, so a time-out of 0 still gets one full pass.
            if (until && Clock::now() >= *until)
                return;
        }
    }

    // Starts one step and pumps until it ends or its time-out passes. The first value returned
    // says why nothing was started; the second is true when the child ended in failure within the
    // wait. A child still running then counts as not failed and stays in `children` for later
    // pumps.
    StepRun start(const std::string& path, const std::vector<std::string>& items,
                  std::int32_t timeout, const StepSetting& setting) {
        if (stopping)
            return {std::string("stopped before it started"), false};
        const StartPlan plan = planStart(path, items, wine, setting);
        if (std::optional<std::string> refusal = startRefusal(plan))
            return {refusal, false};
        int output[2] = {-1, -1}, error[2] = {-1, -1};
        if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
            // Taken before closeFd, since close() may change errno. Ends that were not made are
            // still -1 and are passed over.
            const std::string why = std::strerror(errno);
            for (int* fd : {&output[0], &output[1], &error[0], &error[1]})
                closeFd(*fd);
            return {why, false};
        }
        const ReadStreams streams{output[1], error[1]};
        int failure = 0;
        const int pid =
            startProcessIn(plan.program, plan.arguments, plan.folder,
                           plan.environment ? &*plan.environment : nullptr, &failure, &streams);
        // The child holds its own copies of the write ends. Were these kept open, the read ends
        // would not come to an end of file when the child closes its own.
        closeFd(output[1]);
        closeFd(error[1]);
        if (pid <= 0) {
            closeFd(output[0]);
            closeFd(error[0]);
            return {std::string(std::strerror(failure)), false};
        }
        // Only this end reads without blocking: the child's writes still wait for room.
        for (const int fd : {output[0], error[0]})
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        Child child;
        child.step = stepStarting(path);
        child.pid = pid;
        child.pidfd = openPidfd(pid);
        child.streams = {output[0], error[0]};
        child.started = Clock::now();
        started(child.step, plan.folder);
        OutputEvent group;
        group.kind = OutputEvent::Kind::StepGroup;
        group.step = child.step;
        group.group = static_cast<std::uint32_t>(pid); // it leads a group of its own
        (*emit)(group);
        children.push_back(child);
        // An index rather than a reference, because the vector may move its elements when it
        // grows.
        const int index = static_cast<int>(children.size()) - 1;
        pump([this, index] { return children[static_cast<std::size_t>(index)].ended; },
             waitEnd(timeout));
        const Child& ran = children[static_cast<std::size_t>(index)];
        return {std::nullopt, ran.ended && ran.failed};
    }

    class Starter;
};

// The launch rules' starter and failure report for a chain whose output is read.
class CapturedChain::State::Starter : public ProcessStarter, public StartFailureReport {
public:
    explicit Starter(State& state) : state_(state) {}
    bool fileExists(const std::string& path) override { return programExists(path, state_.wine); }
    std::optional<std::string> runProcessAndWait(const std::string& path,
                                                 const std::vector<std::string>& arguments,
                                                 std::int32_t timeout) override {
        return state_.start(path, arguments, timeout, {}).notStarted;
    }
    StepRun runStep(const std::string& path, const std::vector<std::string>& arguments,
                    std::int32_t timeout, const StepSetting& setting) override {
        return state_.start(path, arguments, timeout, setting);
    }
    void startFailed(const StartFailure& failure) override {
        state_.notStarted(failure.path, failure.why);
    }

private:
    State& state_;
};

CapturedChain::CapturedChain(ResolvedChain chain, WineContext wine)
    : state_(std::make_unique<State>()) {
    state_->chain = std::move(chain);
    state_->wine = std::move(wine);
    state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// Streams that readStream or reapIfEnded closed are -1 by now, so no descriptor number is closed
// twice.
CapturedChain::~CapturedChain() {
    for (State::Child& child : state_->children) {
        for (int& fd : child.streams)
            closeFd(fd);
        closeFd(child.pidfd);
    }
    closeFd(state_->wake);
}

void CapturedChain::run(const std::function<void(const OutputEvent&)>& emit) {
    state_->emit = &emit;
    State::Starter starter(*state_);
    runResolvedChain(state_->chain, starter, &starter);
    // Steps whose time-out passed may still be running; their output and ends have to be told
    // before ChainEnded.
    state_->pump(
        [this] {
            return std::all_of(state_->children.begin(), state_->children.end(),
                               [](const State::Child& child) { return child.ended; });
        },
        std::nullopt);
    OutputEvent ended;
    ended.kind = OutputEvent::Kind::ChainEnded;
    emit(ended);
    state_->emit = nullptr;
}

// The flag is set before the write, so the pump() that wakes sees it. The eventfd stays readable
// until it is read, so a stop() falling between pump's check and its poll() is not lost.
void CapturedChain::stop() {
    state_->stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(state_->wake, &one, sizeof one);
}

} // namespace kestrix::platform
