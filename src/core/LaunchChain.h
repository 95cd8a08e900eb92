#pragma once

#include "core/ToolTableFwd.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix {

// Where a tool's steps run: the folder ("" each program's own) and the variables set for them
// ("NAME=value", over the environment the steps get otherwise).
struct StepSetting {
    std::string folder;
    std::vector<std::string> environment;
    bool operator==(const StepSetting&) const = default;
};

// How a step went: why it did not start, or whether it failed (ended with a status other
// than 0 or by a signal) once waited for to its end; a step still running when its wait ended
// has not failed.
struct StepRun {
    std::optional<std::string> notStarted;
    bool failed = false;
};

// What the launch chain needs from the outside world.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    virtual bool fileExists(const std::string& path) = 0;
    // Starts `path` with these argument items; 0 does not wait, -1 waits without limit.
    // Nothing when it started, else why not in the system's words (it never throws).
    virtual std::optional<std::string> runProcessAndWait(const std::string& path,
                                                         const std::vector<std::string>& arguments,
                                                         std::int32_t timeout) = 0;
    // The same in `setting`'s folder and with its variables, saying how the step went. A
    // starter that knows neither starts as above and never tells a failure.
    virtual StepRun runStep(const std::string& path, const std::vector<std::string>& arguments,
                            std::int32_t timeout, const StepSetting& setting) {
        (void)setting;
        return {runProcessAndWait(path, arguments, timeout), false};
    }
};

// A program of a chosen tool that did not start: the tool's name, the program as stored and
// why, in the system's words.
struct StartFailure {
    std::string tool;
    std::string path;
    std::string why;
    bool operator==(const StartFailure&) const = default;
};

// Told each program of a chosen tool that did not start. Called on the thread that runs the
// chain, which may not be the one that chose the tool.
class StartFailureReport {
public:
    virtual ~StartFailureReport() = default;
    virtual void startFailed(const StartFailure& failure) = 0;
};

// The folder a started program runs in: its path's folder, or "" (the current folder) when
// the path has none.
std::string workingFolderOf(const std::string& path);

// How a program would start now: the stored path, its working folder and its argument items
// with macros replaced, exactly as the launch chain builds them; `refused` says why it
// could not start with these arguments (empty when it could).
struct StartPreview {
    std::string program;
    std::string folder;
    std::vector<std::string> items;
    std::string refused;
};
StartPreview previewStart(const std::string& path, const std::string& arguments,
                          const std::function<std::string(const std::string&)>& replaceMacros);

// The argument items of one argument string, macros replaced inside each. Throws
// ArgumentsTooLong when they pass what one program start may carry, and std::invalid_argument
// when an item holds a NUL byte (the system would cut it short).
std::vector<std::string>
argumentItems(const std::string& arguments,
              const std::function<std::string(const std::string&)>& replaceMacros);

// Macro replacement that may depend on the program being started (a program run through a
// compatibility layer may need the values as the host sent them): (program path, text).
using ProgramMacros = std::function<std::string(const std::string&, const std::string&)>;

// `text` with the values a program of this system gets (under Wine, Unix paths): for what
// Kestrix itself opens or runs in, such as a tool's working folder or the host's files.
inline std::string withNativeValues(const ProgramMacros& replaceMacros, const std::string& text) {
    return replaceMacros(std::string(), text); // a program that is no file is a native one
}

// One step of a chain resolved ahead of its run: the program as stored, its argument items
// with macros replaced (or why they could not be built), whether the step is enabled, and
// how long it is waited for when a later step will start a program.
struct ChainStep {
    std::string path;
    std::vector<std::string> items;
    std::string refused;
    bool enabled = false;
    std::int32_t timeout = 0;
    bool operator==(const ChainStep&) const = default;
};
struct ResolvedChain {
    ChainStep before;
    ChainStep main;
    ChainStep after;
    std::string tool; // the row's name, for telling a step that did not start
    // The tool's working folder and variables, macros replaced, for every step.
    StepSetting setting{};
    // A failed step keeps the steps after it from starting.
    bool stopOnFailure = false;
    // The tool's picture for a word on the desktop about its run: a cache file of its icon
    // (see toolPictureFile), "" for Kestrix's own. Set by whoever knows the cache.
    std::string picture{};
    bool operator==(const ResolvedChain&) const = default;
};

// A tool's variables as stored: NAME=value items separated by ';' (blank items left out), a
// name of letters, digits and '_' not starting with a digit, the value anything up to the next
// ';'. `error` says which item is not so ("" when all are).
struct EnvironmentItems {
    std::vector<std::pair<std::string, std::string>> items;
    std::string error;
};
EnvironmentItems parseEnvironment(std::string_view text);

// What the user is shown of each step of a chain, in order: before, main, after.
inline constexpr std::array<std::string_view, 3> kChainStepNames = {"Run before", "Tool",
                                                                    "Run after"};
// The steps of a chain that would start (enabled, with a path), one line each, as the user is shown
// them for a last look: "Tool: /opt/flash [-p] [two words]"; a step whose items could not be built
// says why.
std::string describeChain(const ResolvedChain& chain);
// What a tool that asks before it starts asks: "Start <tool>?", a blank line, the chain.
std::string startQuestion(const ResolvedChain& chain);

// The chain of one row with every macro replaced, as a launch builds it: what one process
// can hand another to run (a resident Kestrix to the program the host started).
ResolvedChain resolveLaunchChain(const ToolRow& row, const ProgramMacros& replaceMacros);

// Runs a resolved chain by the launch rules below; which programs exist is tested only when
// their step is reached. Every enabled step that does not start (missing, refused by the
// system, or its arguments could not be built) is told to `report` when there is one; the
// chain goes on, but for a chain that stops on a failure: then a step that did not start or
// failed keeps every later step from starting, and what stopped them is told for the next.
void runResolvedChain(const ResolvedChain& chain, ProcessStarter& starter,
                      StartFailureReport* report = nullptr);

// Starts the run-before tool, the main tool and the run-after tool of one row, each step on
// its own. A step waits (up to its time-out) only when a later step will start a program;
// the run-after tool is never waited for. Paths are tested exactly as stored. An argument
// string is split into items first and `replaceMacros` is applied to each item, so a macro
// value stays inside the item that holds it, whatever quotes or blanks it contains.
void runLaunchChain(const ToolRow& row, const ProgramMacros& replaceMacros, ProcessStarter& starter,
                    StartFailureReport* report = nullptr);
// (resolveLaunchChain, then runResolvedChain.) The same replacement for every program:
void runLaunchChain(const ToolRow& row,
                    const std::function<std::string(const std::string&)>& replaceMacros,
                    ProcessStarter& starter, StartFailureReport* report = nullptr);

} // namespace kestrix
