/*
 * Plans, starts and waits for child programs. runStep turns a path into a StartPlan, has
 * startRefusal test it, starts it through `spawn` or startProcessIn, and learns its end from
 * waitForProcessStatus. The functions that spawn build on CleanStart; restoreProgramState does
 * similar work inside a process that is about to exec. The environment saved by
 * keepEnvironmentForPrograms is shared state, so it must be saved before the starts that are to
 * use it. A child still running when its wait times out is left to a background thread to reap.
 */
#include "platform/Process.h"
#include "platform/Wine.h"

#include "core/CommandLine.h"
#include "platform/Files.h"
#include "platform/posix/ProgramState.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/close_range.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrix::platform {

namespace {

// What every program Kestrix starts gets, whatever Kestrix itself changed: each signal's
// default disposition (an ignored SIGPIPE would survive the exec) and an empty signal mask,
// `flags` besides; and no descriptor from `firstClosed` on (a descriptor Kestrix or a library
// opened without close-on-exec must not reach a tool).
struct CleanStart {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    // An error number from the set-up, 0 when it worked. Users must test it before they touch
    // `actions` or `attributes`, and the destructor destroys nothing when it is set.
    int failed = 0;

    explicit CleanStart(short flags) {
        failed = ::posix_spawn_file_actions_init(&actions);
        if (failed != 0)
            return;
        ::posix_spawnattr_init(&attributes);
        sigset_t all, none;
        ::sigfillset(&all);
        ::sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF |
                                                                   POSIX_SPAWN_SETSIGMASK));
    }
    ~CleanStart() {
        if (failed != 0)
            return;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    // Not copyable, because two objects would destroy the same spawn structures twice.
    CleanStart(const CleanStart&) = delete;
    CleanStart& operator=(const CleanStart&) = delete;

    // After the descriptors the program is given have been put in place.
    void closeFrom(int firstClosed) {
        ::posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);
    }
};

// True when the process has ended (and is now reaped).
void reapInBackground(int pid) {
    // A child that nobody waits for stays a zombie, so a detached thread blocks until it ends. The
    // thread takes the pid by value, as the caller's frame will be gone.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Waits up to `milliseconds` for the process to end, without reaping it.
bool waitReadable(int pid, std::uint64_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
#ifdef SYS_pidfd_open
    // A pidfd becomes readable when the process ends, and polling it does not reap the child. That
    // leaves the exit status for the caller's waitpid.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        bool ended = false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0)
                break;
            pollfd fd{pidfd, POLLIN, 0};
            // poll takes an int, so a longer wait is cut into pieces of at most 1 << 30 ms, about
            // 12 days. The loop then works out what is left, which also keeps the deadline after
            // an EINTR.
            const int r = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
            if (r > 0) {
                ended = true;
                break;
            }
            if (r < 0 && errno != EINTR)
                break;
        }
        ::close(pidfd);
        return ended;
    }
#endif
    // Without pidfd: poll the process state with a growing pause.
    auto pause = std::chrono::milliseconds(1);
    while (Clock::now() < deadline) {
        siginfo_t info{};
        // WNOWAIT leaves the child to be reaped later. With WNOHANG the call also returns 0 while
        // the child still runs, and then si_pid stays 0, which is why it is compared.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(pause);
        // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms: a short program is noticed quickly and
        // a long one costs few wake-ups.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

namespace {

// A relative path names a file below Kestrix's own working folder; the child's working
// folder is the program's own, so the program is found before changing there.
std::string absolutePath(const std::string& path) {
    // With /home/u as the working folder, "bin/tool" becomes "/home/u/bin/tool". An empty path
    // stays empty, and a path stays relative when the working folder cannot be read.
    if (path.empty() || path.front() == '/')
        return path;
    char* here = ::getcwd(nullptr, 0);
    if (!here)
        return path;
    std::string absolute = std::string(here) + "/" + path;
    std::free(here);
    return absolute;
}

// The environment kept for programs, once keepEnvironmentForPrograms has been called.
std::optional<std::vector<std::string>>& keptEnvironment() {
    static std::optional<std::vector<std::string>> kept;
    return kept;
}

// The environment programs get: the kept one, else this process's own.
std::vector<std::string> environmentForPrograms() {
    if (keptEnvironment())
        return *keptEnvironment();
    std::vector<std::string> items;
    for (char** variable = environ; variable && *variable; ++variable)
        items.emplace_back(*variable);
    return items;
}

// `items` with each of `extra` ("NAME=value") set: an item of the same name gives way.
std::vector<std::string> withVariables(std::vector<std::string> items,
                                       const std::vector<std::string>& extra) {
    for (const std::string& added : extra) {
        // The '=' is part of the compared name, so setting "PATH=/bin" removes "PATH=..." but
        // leaves "PATHEXT=..." alone. When `extra` names a variable twice, the later item wins.
        const std::string name = added.substr(0, added.find('=') + 1);
        std::erase_if(items, [&](const std::string& item) { return item.starts_with(name); });
        items.push_back(added);
    }
    return items;
}

// The environment for programs without the variables `drop` names, and with `extra` items
// added.
std::vector<std::string> environmentWithout(const std::function<bool(std::string_view)>& drop,
                                            const std::vector<std::string>& extra) {
    std::vector<std::string> items;
    for (const std::string& item : environmentForPrograms()) {
        if (!drop(std::string_view(item).substr(0, item.find('='))))
            items.push_back(item);
    }
    return withVariables(std::move(items), extra);
}

} // namespace

void keepEnvironmentForPrograms() {
    // environmentForPrograms prefers the kept copy, so that is dropped first; otherwise a second
    // call would only save the old copy again.
    keptEnvironment().reset();
    keptEnvironment() = environmentForPrograms();
}

int startProcess(const std::string& path, const std::vector<std::string>& arguments, int* error) {
    return startProcessIn(path, arguments, {}, nullptr, error);
}

// Returns the pid, or -1 with the reason in `error`. An empty requestedFolder means the program's
// own folder. With `streams` the child reads from /dev/null, writes to the two given descriptors
// and leads a process group of its own, which endProcessGroup can end by this pid.
int startProcessIn(const std::string& storedPath, const std::vector<std::string>& arguments,
                   const std::string& requestedFolder, const std::vector<std::string>* environment,
                   int* error, const ReadStreams* streams) {
    const std::string path = absolutePath(storedPath);
    const std::string folder = requestedFolder.empty() ? workingFolderOf(path) : requestedFolder;
    // argv and envp hold pointers into `path`, `arguments` and the environment strings, so those
    // must stay alive and unchanged until posix_spawn returns.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    // Argument 0 is the resolved path too: a program that finds its own files from it must not
    // look below its new working folder.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Without an environment of its own, the one kept for programs, if any.
    if (!environment && keptEnvironment())
        environment = &*keptEnvironment();
    std::vector<char*> envp;
    if (environment) {
        envp.reserve(environment->size() + 1);
        for (const std::string& item : *environment)
            envp.push_back(const_cast<char*>(item.c_str()));
        envp.push_back(nullptr);
    }

    CleanStart start(streams ? POSIX_SPAWN_SETPGROUP : 0);
    if (start.failed != 0) {
        if (error)
            *error = start.failed;
        return -1;
    }
    // File actions run in the order they are added. closeFrom has to come last, since it closes
    // the descriptors that the dup2 actions still copy from.
    if (!folder.empty())
        ::posix_spawn_file_actions_addchdir_np(&start.actions, folder.c_str());
    if (streams) {
        ::posix_spawn_file_actions_addopen(&start.actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&start.actions, streams->output, 1);
        ::posix_spawn_file_actions_adddup2(&start.actions, streams->error, 2);
        ::posix_spawnattr_setpgroup(&start.attributes, 0);
    }
    start.closeFrom(3);
    pid_t pid = -1;
    // posix_spawn returns the error number and does not report it through errno. A failed change
    // of folder or exec is reported this way as well.
    const int failed = ::posix_spawn(&pid, path.c_str(), &start.actions, &start.attributes,
                                     argv.data(), environment ? envp.data() : environ);
    if (failed != 0 && error)
        *error = failed;
    return failed == 0 ? pid : -1;
}

// Puts the calling process itself into the state CleanStart gives a spawned one, so it belongs
// just before an exec. Descriptors from 3 on are marked close-on-exec and not closed, so they can
// still be used until then.
void restoreProgramState() {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr); // SIGKILL and SIGSTOP refuse, as they may
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
}

// Makes the calling process the leader of a new group, so that its later children can be ended
// with it through endProcessGroup.
void prepareStartedChild() {
    ::setpgid(0, 0);
    restoreProgramState();
}

void endProcessGroup(int leader) {
    // A negative pid addresses a whole group. The test keeps out 0, which would signal the
    // caller's own group, and the -1 of a failed start.
    if (leader > 0)
        ::kill(-leader, SIGKILL);
}

// Blocks until this process has no children left and throws their statuses away. A
// waitForProcessStatus that comes later for one of them finds ECHILD and reports status 0.
void waitForChildren() {
    for (;;) {
        if (::waitpid(-1, nullptr, 0) > 0)
            continue;
        if (errno != EINTR)
            return; // ECHILD: none left
    }
}

// The child finds the channel as descriptor 3, with standard input from /dev/null and standard
// output and error inherited. The caller's own descriptor stays open here and remains the caller's
// to close.
int startWithChannel(const std::string& program, const std::vector<std::string>& arguments,
                     int channel, int* error) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A channel that already is descriptor 3 would keep its close-on-exec flag through dup2.
    int moved = -1;
    if (channel == 3) {
        // The copy gets number 4 or above, so dup2 to 3 really copies and leaves descriptor 3 open
        // across the exec. closeFrom(4) removes the copy in the child, and the parent closes its
        // own below.
        moved = ::fcntl(channel, F_DUPFD_CLOEXEC, 4);
        channel = moved;
    }
    CleanStart start(0);
    pid_t pid = -1;
    int failed = start.failed;
    if (failed == 0) {
        ::posix_spawn_file_actions_addopen(&start.actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&start.actions, channel, 3);
        start.closeFrom(4);
        failed = ::posix_spawn(&pid, program.c_str(), &start.actions, &start.attributes,
                               argv.data(), environ);
    }
    if (moved >= 0)
        ::close(moved);
    if (failed != 0 && error)
        *error = failed;
    return failed == 0 ? pid : -1;
}

// Returns nothing once the program has started, even if it did not read all the input; a text
// means it could not be started. The writing blocks while the pipe is full, so the call lasts
// until the program has taken nearly everything or has closed its input.
std::optional<std::string> startWithInput(const std::string& program, const std::string& input) {
    int pipe[2];
    // Close-on-exec keeps the write end out of the child. If the child held it too, it would never
    // see the end of its input. The dup2 to 0 gives a descriptor without that flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return std::string(std::strerror(errno));
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    int failed = 0;
    {
        CleanStart start(0);
        failed = start.failed;
        if (failed == 0) {
            ::posix_spawn_file_actions_adddup2(&start.actions, pipe[0], 0);
            start.closeFrom(3);
            failed = ::posix_spawn(&pid, program.c_str(), &start.actions, &start.attributes,
                                   argv.data(), environ);
        }
    }
    ::close(pipe[0]);
    // The read end is closed in this process by now, so that writing fails once the child is gone
    // instead of blocking on a full pipe.
    if (failed != 0) {
        ::close(pipe[1]);
        return std::string(std::strerror(failed));
    }
    // A program that dies before reading all makes the write fail, not this process.
    std::size_t done = 0;
    while (done < input.size()) {
        const ssize_t written = ::write(pipe[1], input.data() + done, input.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    ::close(pipe[1]);
    // With a timeout of 0 this does not wait: it reaps the child if it has already ended and
    // otherwise hands it to the background thread.
    waitForProcess(pid, 0);
    return std::nullopt;
}

bool waitForProcess(int pid, std::int32_t timeout) {
    return waitForProcessStatus(pid, timeout).has_value();
}

// Gives the raw wait status, to be read with WIFSIGNALED and the like, or nothing when the time
// ran out. After that the background thread owns the child, and a second wait for the same pid may
// yield 0 in place of the real status.
std::optional<int> waitForProcessStatus(int pid, std::int32_t timeout) {
    int status = 0;
    if (timeout == -1) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }
    // Only -1 waits without limit. Other negative values turn into large unsigned ones: -2 becomes
    // 4294967294 ms, about 49 days.
    const auto milliseconds = static_cast<std::uint32_t>(timeout);
    if (milliseconds > 0)
        waitReadable(pid, milliseconds);
    // The result of waitReadable is not needed, because this call finds out whether the child has
    // ended and reaps it in the same step.
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid)
        return status;
    if (reaped < 0 && errno == ECHILD)
        return 0; // reaped elsewhere: how it ended is not known
    reapInBackground(pid);
    return std::nullopt;
}

std::string startFailureText(const std::string& path, const std::string& why) {
    return "Cannot start \"" + path + "\": " + why;
}

bool SystemProcessStarter::fileExists(const std::string& path) {
    return programExists(path, wine);
}

std::optional<std::string> SystemProcessStarter::runProcessAndWait(
    const std::string& path, const std::vector<std::string>& arguments, std::int32_t timeout) {
    // Passes on just the reason for a failed start. How the program ended remains in lastEnd.
    return runStep(path, arguments, timeout, {}).notStarted;
}

// The first value tells why the program did not start; the second is true when it ran and ended by
// a signal or with a number other than 0. A timeout gives neither. Exceptions are turned into a
// reason too, so they do not reach the caller.
StepRun SystemProcessStarter::runStep(const std::string& path,
                                      const std::vector<std::string>& arguments,
                                      std::int32_t timeout, const StepSetting& setting) {
    try {
        const StartPlan plan = planStart(path, arguments, wine, setting);
        if (std::optional<std::string> refusal = startRefusal(plan))
            return {refusal, false};
        int error = 0;
        const int pid =
            spawn ? spawn(plan, &error)
                  : startProcessIn(plan.program, plan.arguments, plan.folder,
                                   plan.environment ? &*plan.environment : nullptr, &error);
        lastEnd.reset();
        if (pid <= 0)
            return {std::string(std::strerror(error)), false};
        const std::optional<int> status = waitForProcessStatus(pid, timeout);
        lastEnd.reset();
        // Exit code 3 is stored as {false, 3} and counts as failed; death by SIGKILL is stored as
        // {true, 9}. Without a status lastEnd stays empty, so a program that is still running does
        // not count as failed.
        if (status)
            lastEnd = WIFSIGNALED(*status) ? ProgramEnd{true, WTERMSIG(*status)}
                                           : ProgramEnd{false, WEXITSTATUS(*status)};
        return {std::nullopt, lastEnd && (lastEnd->signalled || lastEnd->number != 0)};
    } catch (const std::exception& e) {
        return {std::string(e.what()), false};
    } catch (...) {
        return {std::string("an unknown error"), false};
    }
}

// Checks beforehand so that the user gets a precise reason, such as which working folder is
// missing. Nothing is returned when the start may go ahead. The program is looked up as a path and
// not on PATH, so planStart must have resolved it.
std::optional<std::string> startRefusal(const StartPlan& plan) {
    struct stat st {};
    if (plan.program.empty() || ::stat(plan.program.c_str(), &st) != 0)
        return std::string(std::strerror(plan.program.empty() ? ENOENT : errno));
    // Tested before the general case so that a folder is reported as one and not as a lack of
    // permission.
    if (S_ISDIR(st.st_mode))
        return std::string(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode) || ::access(plan.program.c_str(), X_OK) != 0)
        return std::string(std::strerror(EACCES));
    if (!plan.folder.empty() && (::stat(plan.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        return "the working folder \"" + plan.folder + "\" does not exist";
    return std::nullopt;
}

// A Windows program becomes the first argument of the Wine launcher; anything else is started
// directly. A bare name not found on PATH ends up as a path below the working folder, where
// startRefusal can report it.
StartPlan planStart(const std::string& path, const std::vector<std::string>& arguments,
                    const WineContext& wine) {
    StartPlan plan;
    if (isWindowsProgram(path, wine)) {
        const std::optional<std::string> unix = unixPathOf(path, wine.prefix);
        // A path that unixPathOf can translate is passed to Wine as it was given. Otherwise it is
        // made absolute, because the launcher starts in another folder.
        const std::string program = unix ? path : absolutePath(path);
        plan.program = wineLauncher();
        plan.arguments.push_back(program);
        plan.arguments.insert(plan.arguments.end(), arguments.begin(), arguments.end());
        plan.folder = workingFolderOf(unix.value_or(program));
        plan.throughWine = true;
        // The prefix in `wine` replaces an inherited WINEPREFIX, and an inherited WINEDEBUG is
        // dropped.
        plan.environment =
            environmentWithout([](std::string_view name) { return name == "WINEDEBUG"; },
                               {"WINEPREFIX=" + wine.prefix});
        return plan;
    }
    // A bare name is a program on PATH; any other path is taken from Kestrix's folder.
    plan.program = absolutePath(resolveProgram(path).value_or(path));
    plan.arguments = arguments;
    plan.folder = workingFolderOf(plan.program);
    // Outside Wine the environment passes as it is.
    if (wine.active)
        plan.environment = environmentWithout(isWineAddedVariable, {});
    return plan;
}

// Applies the step's own settings last, so they win over what the plan chose, WINEPREFIX included.
StartPlan planStart(const std::string& path, const std::vector<std::string>& arguments,
                    const WineContext& wine, const StepSetting& setting) {
    StartPlan plan = planStart(path, arguments, wine);
    if (!setting.folder.empty())
        plan.folder = setting.folder;
    // A plan without an environment means "pass on the usual one". To add variables it has to be
    // written out in full first, or the program would get the added ones and nothing else.
    if (!setting.environment.empty())
        plan.environment = withVariables(plan.environment ? std::move(*plan.environment)
                                                          : environmentForPrograms(),
                                         setting.environment);
    return plan;
}

} // namespace kestrix::platform
