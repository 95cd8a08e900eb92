#include "core/LaunchChain.h"

#include "core/CommandLine.h"
#include "core/IntText.h"

namespace kestrix {

std::vector<std::string>
argumentItems(const std::string& arguments,
              const std::function<std::string(const std::string&)>& replaceMacros) {
    std::vector<std::string> items = splitCommandLine(arguments);
    for (std::string& item : items)
        item = replaceMacros(item);
    return items;
}

void runLaunchChain(const ToolRow& row,
                    const std::function<std::string(const std::string&)>& replaceMacros,
                    ProcessStarter& starter) {
    // Each test is made when its step is reached: a run-before tool may well be what
    // produces the main tool.
    const auto mainExists = [&] { return starter.fileExists(row[ToolField::ToolPath]); };
    const auto beforeEnabled = [&] {
        return starter.fileExists(row[ToolField::RunBeforeTool]) &&
               row[ToolField::RunBeforeToolEnabled] == "1";
    };
    const auto afterEnabled = [&] {
        return starter.fileExists(row[ToolField::RunAfterTool]) &&
               row[ToolField::RunAfterToolEnabled] == "1";
    };

    if (beforeEnabled()) {
        const std::int32_t timeout =
            mainExists() || afterEnabled()
                ? intTextOr(row[ToolField::BeforeToolExecutionTimeout], kDefaultTimeout)
                : 0;
        starter.runProcessAndWait(
            row[ToolField::RunBeforeTool],
            argumentItems(row[ToolField::RunBeforeToolArguments], replaceMacros), timeout);
    }
    if (mainExists()) {
        const std::int32_t timeout =
            afterEnabled() ? intTextOr(row[ToolField::ToolExecutionTimeout], kDefaultTimeout) : 0;
        starter.runProcessAndWait(row[ToolField::ToolPath],
                                  argumentItems(row[ToolField::ToolArguments], replaceMacros),
                                  timeout);
    }
    if (afterEnabled()) {
        starter.runProcessAndWait(
            row[ToolField::RunAfterTool],
            argumentItems(row[ToolField::RunAfterToolArguments], replaceMacros), 0);
    }
}

} // namespace kestrix
