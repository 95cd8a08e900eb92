#pragma once

#include "ToolTable.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kestrix {

// What the launch chain needs from the outside world.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    virtual bool fileExists(const std::string& path) = 0;
    // 0 does not wait, -1 waits without limit; failures are swallowed.
    virtual void runProcessAndWait(const std::string& path, const std::string& arguments,
                                   std::int32_t timeout) = 0;
};

// Starts the run-before tool, the main tool and the run-after tool of one row, each step on
// its own. A step waits (up to its time-out) only when a later step will start a program;
// the run-after tool is never waited for. Paths are tested exactly as stored.
void runLaunchChain(const ToolRow& row,
                    const std::function<std::string(const std::string&)>& replaceMacros,
                    ProcessStarter& starter);

} // namespace kestrix
