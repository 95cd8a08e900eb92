#pragma once

#include "core/LaunchChain.h"
#include "core/OutputEvents.h"
#include "core/WinePaths.h"

#include <functional>
#include <memory>

namespace kestrix::platform {

// How long a step told to stop has to end before it is killed.
inline constexpr int kStopGraceMs = 3000;
// The most one read of a step's stream takes: enough for speed, small enough that a flood
// shows in pieces.
inline constexpr std::size_t kOutputReadBytes = 64 * 1024;

// Runs a resolved chain by the launch rules with each step's standard output and error read.
// Every event (a step started with its program, folder and items; its output as it comes, by
// stream; how it ended and how long it ran; a step that did not start, with why) goes to
// `emit` on the calling thread, in order, and ChainEnded last. Each step runs in a process
// group of its own with its input from /dev/null; a step that outlives its wait goes on being
// read while the next one runs. run returns once every started step has ended and what it
// wrote by then is read (a child it left behind that still holds its streams is not waited
// for).
class CapturedChain {
public:
    CapturedChain(ResolvedChain chain, WineContext wine);
    ~CapturedChain();
    CapturedChain(const CapturedChain&) = delete;
    CapturedChain& operator=(const CapturedChain&) = delete;

    void run(const std::function<void(const OutputEvent&)>& emit);
    // From any thread: no further step starts, the running ones get SIGTERM in their groups
    // and SIGKILL kStopGraceMs later.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace kestrix::platform
