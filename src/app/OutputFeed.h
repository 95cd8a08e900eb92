#pragma once

#include "app/OutputWindow.h"
#include "core/OutputRun.h"
#include "platform/Descriptor.h"

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <string>

namespace kestrix {

// Shows the run that kestrix-run sends over descriptor `channel` (its request, then its events)
// in an output window opened where the last one was left, and sends Stop and Run Again back.
// Once the window is closed, or the channel brings no run, the channel is closed (kestrix-run
// then knows the window is gone; its run goes on), `done` gets the exit status (0 for a
// window that was shown and closed, 1 for no run) and the feed deletes itself. The resident
// instance holds one per window it shows; `kestrix --output-window` holds one.
class OutputFeed : public QObject {
    Q_OBJECT
public:
    OutputFeed(int channel, std::string stateFile, std::function<void(int status)> done);
    ~OutputFeed() override;

private:
    void readMore();
    void open(const OutputRunRequest& request);
    void send(OutputCommand command);
    void finish(int status);

    platform::Descriptor channel_;
    std::string stateFile_;
    std::function<void(int)> done_;
    QSocketNotifier notifier_;
    FrameSplitter splitter_;
    OutputWindow* window_ = nullptr;
};

// The output window of a run that kestrix-run holds at the other end of descriptor `channel`:
// the run's request, then its events, arrive there; Stop and Run Again go back. The window
// opens where the last one was left, which `stateFile` keeps. Returns the exit status once
// the window is closed.
int showOutputWindow(int channel, const std::string& stateFile);

} // namespace kestrix
