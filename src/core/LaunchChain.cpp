/*
 * Turns a tool's row into a chain of up to three programs (before, main, after) and starts them in
 * that order. resolveLaunchChain first splits the arguments and replaces the macros of all steps;
 * runResolvedChain then works from that result alone, and describeChain prints the same result, so
 * a question shown beforehand matches what is started. Arguments that are refused do not end the
 * resolving: the reason is kept in the step and told when the run reaches it.
 */
#include "core/LaunchChain.h"

#include "core/CommandLine.h"
#include "core/IntText.h"
#include "core/ToolTable.h"

#include <stdexcept>

namespace kestrix {

std::vector<std::string>
argumentItems(const std::string& arguments,
              const std::function<std::string(const std::string&)>& replaceMacros) {
    // Splitting comes before the macros are replaced, so a value with blanks or quotes in it, such
    // as "My File.hex", stays one argument.
    std::vector<std::string> items = splitCommandLine(arguments);
    std::size_t total = 0;
    for (std::string& item : items) {
        item = replaceMacros(item);
        // Programs get their arguments as C strings, which end at the first NUL, so the rest of
        // such an argument would be lost.
        if (item.find('\0') != std::string::npos)
            throw std::invalid_argument("an argument holds a NUL byte");
        // The extra one is the NUL that ends each argument: "-p" and "m328" count as 3 + 5 = 8.
        // The sum is checked after each item, so an overlong list stops before the remaining
        // macros are replaced.
        total += item.size() + 1;
        if (total > kMaxArgumentsBytes)
            throw ArgumentsTooLong("the arguments are longer than " +
                                   std::to_string(kMaxArgumentsBytes) + " bytes");
    }
    return items;
}

// "/opt/x/run" gives "/opt/x" and "/run" gives "/", where cutting at the slash would leave
// nothing. A bare "run" has no folder and gives "".
std::string workingFolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

StartPreview previewStart(const std::string& path, const std::string& arguments,
                          const std::function<std::string(const std::string&)>& replaceMacros) {
    StartPreview preview{path, workingFolderOf(path), {}, {}};
    try {
        preview.items = argumentItems(arguments, replaceMacros);
    } catch (const std::logic_error& refused) {
        // std::invalid_argument is a std::logic_error, so the NUL refusal ends here. `items` was
        // not assigned by then and stays empty.
        preview.refused = refused.what();
    }
    return preview;
}

namespace {

ChainStep resolveStep(const std::string& path, const std::string& arguments, bool enabled,
                      std::int32_t timeout, const ProgramMacros& replaceMacros) {
    ChainStep step{path, {}, {}, enabled, timeout};
    try {
        // The macros get this step's own program along with the text, so one macro can have a
        // different value in each step.
        step.items = argumentItems(
            arguments, [&](const std::string& text) { return replaceMacros(path, text); });
    } catch (const std::logic_error& refused) {
        step.refused = refused.what();
    }
    return step;
}

// The system's words for a program that is not there.
constexpr const char* kNoSuchFile = "No such file or directory";

// Starts one step: how it went.
StepRun runStep(ProcessStarter& starter, const ChainStep& step, std::int32_t timeout,
                const StepSetting& setting) {
    // A refused step never reaches the starter; its reason is returned as why it did not start,
    // and the chain treats it like any other failed start.
    if (!step.refused.empty())
        return {step.refused, false};
    return starter.runStep(step.path, step.items, timeout, setting);
}

} // namespace

std::string describeChain(const ResolvedChain& chain) {
    std::string text;
    // This order has to match kChainStepNames, which is read with the same index.
    const ChainStep* steps[] = {&chain.before, &chain.main, &chain.after};
    for (std::size_t n = 0; n < 3; ++n) {
        const ChainStep& step = *steps[n];
        if (!step.enabled || step.path.empty()) // an empty path names nothing to start
            continue;
        text += std::string(kChainStepNames[n]) + ": " + step.path;
        // The brackets show where each argument begins and ends, so one argument with a blank in
        // it can be told from two.
        for (const std::string& item : step.items)
            text += " [" + item + "]";
        if (!step.refused.empty())
            text += " (" + step.refused + ")";
        text += '\n';
    }
    return text;
}

std::string startQuestion(const ResolvedChain& chain) {
    return "Start " + chain.tool + "?\n\n" + describeChain(chain);
}

// Items are separated by ";", so a value cannot hold one. Only the first "=" splits an item, and
// only blanks before the name are dropped: "A=1; B=x=y;" gives A as "1" and B as "x=y", and the
// end after the last ";" adds nothing. Blanks at the end of a value belong to it.
EnvironmentItems parseEnvironment(std::string_view text) {
    EnvironmentItems parsed;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        if (item.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        const std::size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        const bool named = !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
                           name.find_first_not_of(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
                               std::string_view::npos;
        // Reading stops at the first bad item; those before it stay in `items` beside the error.
        if (equals == std::string_view::npos || !named) {
            parsed.error =
                "\"" + std::string(item) + "\" is not NAME=value (a name of letters, digits and _)";
            return parsed;
        }
        parsed.items.emplace_back(std::string(name), std::string(item.substr(equals + 1)));
    }
    return parsed;
}

ResolvedChain resolveLaunchChain(const ToolRow& row, const ProgramMacros& replaceMacros) {
    // The folder is this system's, so it takes the values a native program gets (under Wine,
    // Unix paths); the variables take the values the main program gets.
    const std::string& program = row[ToolField::ToolPath];
    StepSetting setting;
    setting.folder = withNativeValues(replaceMacros, row[ToolField::WorkingFolder]);
    // The loop may run over a member of a temporary because the range binds a reference to it,
    // which keeps the whole result alive until the loop ends.
    for (const auto& [name, value] : parseEnvironment(row[ToolField::Environment]).items)
        setting.environment.push_back(name + "=" + replaceMacros(program, value));
    // The main step has no switch of its own and is always enabled, while the other two need
    // exactly "1". The run-after step has a time-out of 0, as no step follows it.
    return {resolveStep(row[ToolField::RunBeforeTool], row[ToolField::RunBeforeToolArguments],
                        row[ToolField::RunBeforeToolEnabled] == "1",
                        intTextOr(row[ToolField::BeforeToolExecutionTimeout], kDefaultTimeout),
                        replaceMacros),
            resolveStep(row[ToolField::ToolPath], row[ToolField::ToolArguments], true,
                        intTextOr(row[ToolField::ToolExecutionTimeout], kDefaultTimeout),
                        replaceMacros),
            resolveStep(row[ToolField::RunAfterTool], row[ToolField::RunAfterToolArguments],
                        row[ToolField::RunAfterToolEnabled] == "1", 0, replaceMacros),
            row[ToolField::ToolName],
            std::move(setting),
            row[ToolField::StopOnFailure] == "1"};
}

void runLaunchChain(const ToolRow& row,
                    const std::function<std::string(const std::string&)>& replaceMacros,
                    ProcessStarter& starter, StartFailureReport* report) {
    runLaunchChain(
        row, [&](const std::string&, const std::string& text) { return replaceMacros(text); },
        starter, report);
}

void runLaunchChain(const ToolRow& row, const ProgramMacros& replaceMacros, ProcessStarter& starter,
                    StartFailureReport* report) {
    runResolvedChain(resolveLaunchChain(row, replaceMacros), starter, report);
}

void runResolvedChain(const ResolvedChain& chain, ProcessStarter& starter,
                      StartFailureReport* report) {
    // Each test is made when its step is reached: a run-before tool may well be what
    // produces the main tool.
    const auto mainExists = [&] { return starter.fileExists(chain.main.path); };
    const auto enabled = [&](const ChainStep& step) {
        return starter.fileExists(step.path) && step.enabled;
    };
    // `report` may be null: the chain then runs the same way and tells nobody.
    const auto tell = [&](const ChainStep& step, const std::optional<std::string>& why) {
        if (why && report)
            report->startFailed({chain.tool, step.path, *why});
    };
    // A step the user turned on whose program is not there is told when it is reached, as
    // any other start that fails; the chain goes on as before. An empty path names nothing.
    const auto tellMissing = [&](const ChainStep& step) {
        if (step.enabled && !step.path.empty())
            tell(step, kNoSuchFile);
    };

    // A chain that stops on a failure: the steps after one that failed, or did not start, are
    // not started, and that is told for the next one.
    const auto stops = [&](const StepRun& run, const ChainStep& next, const char* which) {
        // A step that never started counts the same as one that ran and failed. Without
        // stopOnFailure this is always false and the chain goes on.
        if (!chain.stopOnFailure || (!run.notStarted && !run.failed))
            return false;
        if (report)
            report->startFailed({chain.tool, next.path,
                                 std::string("not started: ") + which +
                                     " failed (the tool stops when a step fails)"});
        return true;
    };
    const auto run = [&](const ChainStep& step, std::int32_t timeout) {
        StepRun result = runStep(starter, step, timeout, chain.setting);
        tell(step, result.notStarted);
        return result;
    };
    // Whether the run-after program exists is left out here: a step the user turned on is told as
    // not started even if its file is missing. With no such step, nothing is left to stop after
    // the main tool.
    const bool afterOn = chain.after.enabled && !chain.after.path.empty();

    if (enabled(chain.before)) {
        if (stops(
                run(chain.before, mainExists() || enabled(chain.after) ? chain.before.timeout : 0),
                chain.main, "the run-before step"))
            return;
    } else {
        // The missing program is told first, so that the report on the main tool that may follow
        // comes after its cause.
        tellMissing(chain.before);
        if (chain.before.enabled && !chain.before.path.empty() &&
            stops({kNoSuchFile, false}, chain.main, "the run-before step"))
            return;
    }
    if (mainExists()) {
        // The main tool's time-out is used only when a run-after step is there to follow it;
        // otherwise 0 is passed.
        const StepRun result = run(chain.main, enabled(chain.after) ? chain.main.timeout : 0);
        if (afterOn && stops(result, chain.after, "the tool"))
            return;
    } else {
        tellMissing(chain.main);
        if (afterOn && stops({kNoSuchFile, false}, chain.after, "the tool"))
            return;
    }
    // This is the last step, so its result is told if it did not start but decides nothing
    // further.
    if (enabled(chain.after))
        run(chain.after, 0);
    else
        tellMissing(chain.after);
}

} // namespace kestrix
