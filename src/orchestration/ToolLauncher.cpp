#include "orchestration/ToolLauncher.h"

#include "platform/Process.h"

#include <exception>
#include <thread>

namespace kestrix {

namespace {

void runQuietly(const ToolRow& row, const ProgramMacros& replace, ProcessStarter& starter,
                const std::function<void(const std::string&)>& warn) {
    try {
        runLaunchChain(row, replace, starter);
    } catch (const std::exception& error) {
        warn(std::string("Running a tool: ") + error.what());
    } catch (...) {
        warn("Running a tool: an unknown error");
    }
}

} // namespace

namespace {

std::shared_ptr<ProcessStarter> systemStarter(const WineContext& wine,
                                              std::shared_ptr<StartFailureReport> report) {
    auto starter = std::make_shared<platform::SystemProcessStarter>();
    starter->wine = wine;
    if (report)
        starter->onFailure = [report = std::move(report)](const std::string& path,
                                                          const std::string& why) {
            report->startFailed(path, why);
        };
    return starter;
}

} // namespace

ToolLauncher::ToolLauncher(const WineContext& wine, std::shared_ptr<StartFailureReport> report,
                           std::function<void(const std::string&)> warn)
    : ToolLauncher(systemStarter(wine, std::move(report)), std::move(warn)) {}

ToolLauncher::ToolLauncher(std::shared_ptr<ProcessStarter> starter,
                           std::function<void(const std::string&)> warn)
    : starter_(std::move(starter)), warn_(std::move(warn)) {}

void ToolLauncher::run(const ToolRow& row, const ProgramMacros& replace) {
    runQuietly(row, replace, *starter_, warn_);
}

void ToolLauncher::runDetached(ToolRow row, ProgramMacros replace) {
    ++*running_;
    try {
        std::thread([row = std::move(row), replace = std::move(replace), starter = starter_,
                     warn = warn_, running = running_] {
            runQuietly(row, replace, *starter, warn);
            --*running;
        }).detach();
    } catch (...) {
        --*running_;
        throw;
    }
}

} // namespace kestrix
