#include "core/LaunchChain.h"

#include "core/CommandLine.h"
#include "core/IntText.h"

#include <stdexcept>

namespace kestrix {

std::vector<std::string>
argumentItems(const std::string& arguments,
              const std::function<std::string(const std::string&)>& replaceMacros) {
    std::vector<std::string> items = splitCommandLine(arguments);
    std::size_t total = 0;
    for (std::string& item : items) {
        item = replaceMacros(item);
        if (item.find('\0') != std::string::npos)
            throw std::invalid_argument("an argument holds a NUL byte");
        total += item.size() + 1;
        if (total > kMaxArgumentsBytes)
            throw ArgumentsTooLong("the arguments are longer than " +
                                   std::to_string(kMaxArgumentsBytes) + " bytes");
    }
    return items;
}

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
        preview.refused = refused.what();
    }
    return preview;
}

namespace {

ChainStep resolveStep(const std::string& path, const std::string& arguments, bool enabled,
                      std::int32_t timeout, const ProgramMacros& replaceMacros) {
    ChainStep step{path, {}, {}, enabled, timeout};
    try {
        step.items = argumentItems(
            arguments, [&](const std::string& text) { return replaceMacros(path, text); });
    } catch (const std::logic_error& refused) {
        step.refused = refused.what();
    }
    return step;
}

// The system's words for a program that is not there.
constexpr const char* kNoSuchFile = "No such file or directory";

// Starts one step: nothing, or why it did not start.
std::optional<std::string> runStep(ProcessStarter& starter, const ChainStep& step,
                                   std::int32_t timeout) {
    if (!step.refused.empty())
        return step.refused;
    return starter.runProcessAndWait(step.path, step.items, timeout);
}

} // namespace

std::string describeChain(const ResolvedChain& chain) {
    std::string text;
    const ChainStep* steps[] = {&chain.before, &chain.main, &chain.after};
    for (std::size_t n = 0; n < 3; ++n) {
        const ChainStep& step = *steps[n];
        if (!step.enabled || step.path.empty()) // an empty path names nothing to start
            continue;
        text += std::string(kChainStepNames[n]) + ": " + step.path;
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

ResolvedChain resolveLaunchChain(const ToolRow& row, const ProgramMacros& replaceMacros) {
    return {resolveStep(row[ToolField::RunBeforeTool], row[ToolField::RunBeforeToolArguments],
                        row[ToolField::RunBeforeToolEnabled] == "1",
                        intTextOr(row[ToolField::BeforeToolExecutionTimeout], kDefaultTimeout),
                        replaceMacros),
            resolveStep(row[ToolField::ToolPath], row[ToolField::ToolArguments], true,
                        intTextOr(row[ToolField::ToolExecutionTimeout], kDefaultTimeout),
                        replaceMacros),
            resolveStep(row[ToolField::RunAfterTool], row[ToolField::RunAfterToolArguments],
                        row[ToolField::RunAfterToolEnabled] == "1", 0, replaceMacros),
            row[ToolField::ToolName]};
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

    if (enabled(chain.before))
        tell(chain.before,
             runStep(starter, chain.before,
                     mainExists() || enabled(chain.after) ? chain.before.timeout : 0));
    else
        tellMissing(chain.before);
    if (mainExists())
        tell(chain.main,
             runStep(starter, chain.main, enabled(chain.after) ? chain.main.timeout : 0));
    else
        tellMissing(chain.main);
    if (enabled(chain.after))
        tell(chain.after, runStep(starter, chain.after, 0));
    else
        tellMissing(chain.after);
}

} // namespace kestrix
