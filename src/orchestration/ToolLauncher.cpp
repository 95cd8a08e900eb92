/*
 * Starts a tool's launch chain by one of two routes. The chain is first offered to the separate
 * output runner, which takes it resolved and encoded as text; if that route declines or fails, the
 * same row runs through the process starter, on the calling thread or on a detached one. Failures
 * on the way go to the shared report or the warn callback, and the fallback still follows.
 */
#include "orchestration/ToolLauncher.h"

#include "core/OutputRun.h"
#include "core/ToolTable.h"
#include "platform/Files.h"
#include "platform/Process.h"

#include <exception>
#include <thread>

namespace kestrix {

namespace {

// Ends a chain's exceptions here by turning them into warnings: on a detached thread, one that
// escaped would terminate the whole process.
void runQuietly(const ToolRow& row, const ProgramMacros& replace, ProcessStarter& starter,
                StartFailureReport* report, const std::function<void(const std::string&)>& warn) {
    try {
        runLaunchChain(row, replace, starter, report);
    } catch (const std::exception& error) {
        warn(std::string("Running a tool: ") + error.what());
    } catch (...) {
        warn("Running a tool: an unknown error");
    }
}

} // namespace

ToolLauncher::ToolLauncher(const WineContext& wine, std::shared_ptr<StartFailureReport> report,
                           std::function<void(const std::string&)> warn)
    : wine_(wine), report_(std::move(report)), warn_(std::move(warn)) {
    // Built under its concrete type because `wine` is set on that type, then stored as the shared
    // interface pointer.
    auto starter = std::make_shared<platform::SystemProcessStarter>();
    starter->wine = wine;
    starter_ = std::move(starter);
    runnerStart_ = startOutputRunner;
    findTerminal_ = findTerminal;
}

void openAtLine(const std::string& opener, const std::string& file, int line, int column) {
    const std::vector<std::string> items = openAtLineItems(opener, file, line, column);
    if (items.empty())
        return;
    const std::string program = platform::resolveProgram(items[0]).value_or(items[0]);
    // The first item is the program and the rest are its arguments: {"ed", "+12", "a.c"} starts ed
    // with two.
    const int pid =
        platform::startProcess(program, std::vector<std::string>(items.begin() + 1, items.end()));
    if (pid > 0)
        platform::waitForProcess(pid, 0);
}

std::vector<std::string> findTerminal(std::string_view option) {
    // A terminal that is not a program (a missing path, a text file, a folder, "") would
    // leave the tool without its window and nobody told.
    return terminalItems(option, platform::environmentVariable, platform::findExecutable);
}

std::optional<std::string> startOutputRunner(const std::string& request) {
    return platform::startWithInput(platform::folderWithSeparator(platform::executablePath()) +
                                        std::string(kOutputRunner),
                                    request);
}

bool ToolLauncher::handedOff(const ToolRow& row, const ProgramMacros& replace,
                             const std::string& picture) {
    const ToolOutput output = toolOutputOf(row[ToolField::ToolOutput]);
    // Tested before resolving, so a tool whose output no runner reads costs nothing extra here.
    if (!runByOutputRunner(output))
        return false;
    try {
        ResolvedChain chain = resolveLaunchChain(row, replace);
        chain.picture = picture;
        // The output commands are fetched anew for each start; with no getter set, empty ones
        // stand in.
        return handToOutputRunner(
            chain, output, wine_, outputCommands_ ? outputCommands_() : OutputCommands{},
            problemSourcesOf(row, replace), findTerminal_, runnerStart_, report_.get());
    } catch (const std::exception& error) {
        warn_(std::string("Running a tool: ") + error.what());
    }
    return false;
}

bool handToOutputRunner(const ResolvedChain& chain, ToolOutput output, const WineContext& wine,
                        const OutputCommands& commands, const ProblemSources& problems,
                        const TerminalFinder& findTerminal,
                        const std::function<std::optional<std::string>(const std::string&)>& start,
                        StartFailureReport* report) {
    if (!runByOutputRunner(output))
        return false;
    // The empty braces are the terminal's items, filled in below only for terminal output.
    OutputRunRequest request{chain, wine, output, commands.openAtLine, {}, problems};
    if (output == ToolOutput::Terminal) {
        request.terminal = findTerminal(commands.terminal);
        if (request.terminal.empty()) {
            // Without a terminal the tool still runs, as started.
            if (report)
                report->startFailed(
                    {chain.tool, commands.terminal.empty() ? "a terminal" : commands.terminal,
                     commands.terminal.empty()
                         ? "No terminal emulator was found: set $TERMINAL, or the terminal "
                           "command in Output Commands"
                         : "The terminal command's program was not found"});
            return false;
        }
    }
    // The result is the reason for failure, so an empty optional means the runner has started.
    const auto why = start(encodeOutputRunRequest(request));
    if (!why)
        return true;
    // Without its window the tool still runs, as started.
    if (report)
        report->startFailed({chain.tool, std::string(kOutputRunner), *why});
    return false;
}

void ToolLauncher::run(const ToolRow& row, const ProgramMacros& replace,
                       const std::string& picture) {
    if (!handedOff(row, replace, picture))
        runQuietly(row, replace, *starter_, report_.get(), warn_);
}

void ToolLauncher::runDetached(ToolRow row, ProgramMacros replace, const std::string& picture) {
    // The handoff is tried on the caller's thread, while `row` and `replace` are still intact;
    // they are moved away only afterwards.
    if (handedOff(row, replace, picture))
        return;
    // Counted before the thread exists, so running() includes the chain as soon as this returns
    // and the thread's decrement cannot come first.
    ++*running_;
    try {
        // The lambda holds its own shared pointers and copies, not `this`, so a chain may outlive
        // the launcher.
        std::thread([row = std::move(row), replace = std::move(replace), starter = starter_,
                     report = report_, warn = warn_, running = running_] {
            runQuietly(row, replace, *starter, report.get(), warn);
            --*running;
        }).detach();
    } catch (...) {
        // When no thread could be created, its decrement never runs, so the count is taken back
        // here before the caller gets the exception.
        --*running_;
        throw;
    }
}

} // namespace kestrix
