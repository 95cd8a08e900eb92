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
// Starts one step, or tells the starter why it cannot.
void runStep(ProcessStarter& starter, const std::string& path, const std::string& arguments,
             const ProgramMacros& replaceMacros, std::int32_t timeout) {
    std::vector<std::string> items;
    try {
        items = argumentItems(arguments,
                              [&](const std::string& text) { return replaceMacros(path, text); });
    } catch (const std::logic_error& refused) {
        starter.refuse(path, refused.what());
        return;
    }
    starter.runProcessAndWait(path, items, timeout);
}
} // namespace

void runLaunchChain(const ToolRow& row,
                    const std::function<std::string(const std::string&)>& replaceMacros,
                    ProcessStarter& starter) {
    runLaunchChain(
        row, [&](const std::string&, const std::string& text) { return replaceMacros(text); },
        starter);
}

void runLaunchChain(const ToolRow& row, const ProgramMacros& replaceMacros,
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
        runStep(starter, row[ToolField::RunBeforeTool], row[ToolField::RunBeforeToolArguments],
                replaceMacros, timeout);
    }
    if (mainExists()) {
        const std::int32_t timeout =
            afterEnabled() ? intTextOr(row[ToolField::ToolExecutionTimeout], kDefaultTimeout) : 0;
        runStep(starter, row[ToolField::ToolPath], row[ToolField::ToolArguments], replaceMacros,
                timeout);
    }
    if (afterEnabled()) {
        runStep(starter, row[ToolField::RunAfterTool], row[ToolField::RunAfterToolArguments],
                replaceMacros, 0);
    }
}

} // namespace kestrix
