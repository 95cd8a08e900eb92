#pragma once

#include "core/LaunchChain.h"
#include "core/OutputRun.h"
#include "core/ToolTableFwd.h"
#include "core/WinePaths.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// Starts kestrix-run beside this program with an encoded OutputRunRequest; why not, if it
// did not start.
std::optional<std::string> startOutputRunner(const std::string& request);

// Opens `file` at `line` and `column` with an output window's opener command (see
// openAtLineItems), as a program of its own that is reaped whenever it ends; nothing when the
// command names no program.
void openAtLine(const std::string& opener, const std::string& file, int line, int column);

// Finds the terminal a tool runs in from the Options command ("" for the defaults): its
// program and the items before the command (see terminalItems); empty when there is none.
using TerminalFinder = std::function<std::vector<std::string>(std::string_view option)>;
// This system's: $TERMINAL and the programs on PATH.
std::vector<std::string> findTerminal(std::string_view option);

// Hands a resolved chain whose output goes to a Kestrix window or a terminal to kestrix-run
// through `start` (startOutputRunner, or a test's stand-in): true when handed. False when its
// output is not read, when no terminal is found, or when the runner did not start (each told
// to `report`): the caller runs it as started.
bool handToOutputRunner(const ResolvedChain& chain, ToolOutput output, const WineContext& wine,
                        const OutputCommands& commands, const ProblemSources& problems,
                        const TerminalFinder& findTerminal,
                        const std::function<std::optional<std::string>(const std::string&)>& start,
                        StartFailureReport* report);

// Runs tools' launch chains. A program that does not start is told to the report it was
// given; a chain that fails otherwise is passed to `warn` and passed over.
class ToolLauncher {
public:
    // Programs start on this system under `wine`; each one that does not is told to `report`
    // (none: not told).
    ToolLauncher(const WineContext& wine, std::shared_ptr<StartFailureReport> report,
                 std::function<void(const std::string&)> warn);

    // Starts the programs of a chain; tests may record instead. Shared with the chains still
    // running on their own threads, as the report is.
    void setStarter(std::shared_ptr<ProcessStarter> starter) { starter_ = std::move(starter); }
    // Starts the program that runs a chain whose output a window shows, handing it the
    // encoded request; gives why it did not start. Tests may record instead.
    using RunnerStart = std::function<std::optional<std::string>(const std::string& request)>;
    void setRunnerStart(RunnerStart start) { runnerStart_ = std::move(start); }
    void setTerminalFinder(TerminalFinder find) { findTerminal_ = std::move(find); }
    // The Options' output commands as they are when a tool starts.
    void setOutputCommands(std::function<OutputCommands()> commands) {
        outputCommands_ = std::move(commands);
    }
    const std::shared_ptr<ProcessStarter>& starter() const { return starter_; }

    // Runs the chain on this thread and returns when it is done (its waits included). A tool
    // whose output goes to a Kestrix window is handed, resolved, to the program that reads
    // its output and shows the window: this returns at once, the tool's `picture` (see
    // ResolvedChain::picture) going with it.
    void run(const ToolRow& row, const ProgramMacros& replace, const std::string& picture = {});
    // Runs the chain on a thread of its own, on copies, so that later edits of the table
    // cannot touch it; returns at once.
    void runDetached(ToolRow row, ProgramMacros replace, const std::string& picture = {});
    // Chains still running on their own threads.
    int running() const { return *running_; }

private:
    // Hands the row's chain to the output runner when its output goes to a window; false
    // (the chain is to run as started) otherwise, or when the runner does not start.
    bool handedOff(const ToolRow& row, const ProgramMacros& replace, const std::string& picture);

    WineContext wine_;
    RunnerStart runnerStart_;
    TerminalFinder findTerminal_;
    std::function<OutputCommands()> outputCommands_;
    std::shared_ptr<ProcessStarter> starter_;
    std::shared_ptr<StartFailureReport> report_;
    std::function<void(const std::string&)> warn_;
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace kestrix
