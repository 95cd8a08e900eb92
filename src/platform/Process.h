#pragma once

#include "core/LaunchChain.h"
#include "core/OutputRun.h"
#include "core/WinePaths.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::platform {

// Starts `path` without a shell (a relative path is taken from the current folder), with
// `arguments` as its argument items, in the
// path's folder (the current folder when the path has none), inheriting the environment and
// the standard streams. Returns the process id, or -1 when the start failed.
// `error` (when given) receives the system's error number of a failed start.
int startProcess(const std::string& path, const std::vector<std::string>& arguments,
                 int* error = nullptr);

// For a program started by other means (Qt's QProcess), called in the child before the exec:
// what startProcess gives a program (each signal's default disposition, an empty signal mask,
// no descriptor past 2 once the exec succeeds) and a process group of its own, which
// endProcessGroup ends. Async-signal-safe.
void prepareStartedChild();
// Ends at once every process of the group that `leader` leads (see prepareStartedChild and
// ReadStreams), the children it left behind included.
void endProcessGroup(int leader);

// Waits until every child process of this one has ended.
void waitForChildren();

// Where a started program's standard streams go when Kestrix reads them: input from
// /dev/null, output and error to these descriptors; and a process group of its own, so that
// stopping it reaches its children too.
struct ReadStreams {
    int output = -1;
    int error = -1;
};

// As startProcess, in `folder` ("" for the program's own folder) and with `environment` as
// the child's whole environment ("NAME=value" items; null inherits Kestrix's); with
// `streams`, its standard streams and group as ReadStreams says.
int startProcessIn(const std::string& path, const std::vector<std::string>& arguments,
                   const std::string& folder, const std::vector<std::string>* environment,
                   int* error = nullptr, const ReadStreams* streams = nullptr);

// Starts a program of Kestrix's own (the output window) with `channel` as its descriptor 3,
// its input from /dev/null and its output and error as this process's. The process id, or -1
// with the system's error number in `error`.
int startWithChannel(const std::string& program, const std::vector<std::string>& arguments,
                     int channel, int* error = nullptr);

// Starts a program of Kestrix's own with `input` as all of its standard input (written before
// this returns), its output and error as this process's; it is reaped whenever it ends.
// Nothing when it started, else why not in the system's words.
std::optional<std::string> startWithInput(const std::string& program, const std::string& input);

// Waits for the process to end: timeout 0 returns at once, -1 waits without limit, any other
// negative value waits 2^32 minus its magnitude milliseconds. A process still running when
// the wait ends keeps running and is reaped in the background once it ends, so it never
// lingers as a zombie. Returns true when the process ended within the wait.
bool waitForProcess(int pid, std::int32_t timeout);
// The same, saying how it ended: its wait status once it ended within the wait.
std::optional<int> waitForProcessStatus(int pid, std::int32_t timeout);

// How one program of a chain starts on this system, decided once for the launch and for the
// add/edit dialog's preview, so the two cannot differ: the program executed, its argument
// items, the folder it runs in, and its environment (null: Kestrix's own, inherited).
struct StartPlan {
    std::string program;
    std::vector<std::string> arguments;
    std::string folder;
    bool throughWine = false;
    std::optional<std::vector<std::string>> environment;
};
// Under Wine (`wine` active) a Windows program runs through wine in the same prefix, in its
// Unix folder, with the environment as received (WINEDEBUG aside) and WINEPREFIX set; a
// native program runs with the variables Wine adds for Windows programs taken away. Outside
// Wine the stored path runs as it is, in its own folder, with Kestrix's environment.
StartPlan planStart(const std::string& path, const std::vector<std::string>& arguments,
                    const WineContext& wine);
// The same in a tool's folder (when it names one) and with its variables set over the rest.
StartPlan planStart(const std::string& path, const std::vector<std::string>& arguments,
                    const WineContext& wine, const StepSetting& setting);

// Why a planned program would not start, in the system's words (no such file, a folder, not
// executable; a working folder that is not there, named), or nothing when it would. The launch
// refuses by this check, and the preview tells it.
std::optional<std::string> startRefusal(const StartPlan& plan);

// The log line of a program that did not start.
std::string startFailureText(const std::string& path, const std::string& why);

// The launch chain's starter on this system. Under Wine (`wine` active), a path that is a
// Windows path is tested through its Unix path, a Windows program starts through wine in the
// same prefix (in its Unix folder, with the values as they are given), and no child inherits
// WINEDEBUG, which Wine's launcher adds for Wine's own sake.
class SystemProcessStarter : public ProcessStarter {
public:
    WineContext wine;

    bool fileExists(const std::string& path) override;
    std::optional<std::string> runProcessAndWait(const std::string& path,
                                                 const std::vector<std::string>& arguments,
                                                 std::int32_t timeout) override;
    StepRun runStep(const std::string& path, const std::vector<std::string>& arguments,
                    std::int32_t timeout, const StepSetting& setting) override;
    // How the last step started ended, when it was waited for to its end.
    std::optional<ProgramEnd> lastEnd;
    // Starts a planned program: the process id, or -1 with the system's error number in
    // `error`. Tests may record the plan instead.
    std::function<int(const StartPlan&, int* error)> spawn;
};

} // namespace kestrix::platform
