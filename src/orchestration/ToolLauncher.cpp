#include "orchestration/ToolLauncher.h"

#include "platform/Process.h"

#include <exception>
#include <thread>

namespace kestrix {

namespace {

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
    : report_(std::move(report)), warn_(std::move(warn)) {
    auto starter = std::make_shared<platform::SystemProcessStarter>();
    starter->wine = wine;
    starter_ = std::move(starter);
}

void ToolLauncher::run(const ToolRow& row, const ProgramMacros& replace) {
    runQuietly(row, replace, *starter_, report_.get(), warn_);
}

void ToolLauncher::runDetached(ToolRow row, ProgramMacros replace) {
    ++*running_;
    try {
        std::thread([row = std::move(row), replace = std::move(replace), starter = starter_,
                     report = report_, warn = warn_, running = running_] {
            runQuietly(row, replace, *starter, report.get(), warn);
            --*running;
        }).detach();
    } catch (...) {
        --*running_;
        throw;
    }
}

} // namespace kestrix
