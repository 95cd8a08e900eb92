#include "app/OutputFeed.h"

#include "app/OutputWindowPlace.h"
#include "core/OutputEvents.h"
#include "orchestration/ToolLauncher.h"
#include "platform/OutputChannel.h"
#include "platform/Process.h"
#include "platform/Wine.h"
#include "qtsupport/LocalText.h"

#include <QApplication>

namespace kestrix {

namespace {
// The most output taken in one turn of the event loop: about 10 ms of work.
constexpr std::size_t kShownPerTurn = 1u << 20;
} // namespace

OutputFeed::OutputFeed(int channel, std::string stateFile, std::function<void(int)> done)
    : channel_(channel), stateFile_(std::move(stateFile)), done_(std::move(done)),
      notifier_(channel, QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, &OutputFeed::readMore);
}

OutputFeed::~OutputFeed() {
    delete window_;
}

void OutputFeed::readMore() {
    // What has arrived, up to a bound that keeps the window answering, is shown at once:
    // pieces of one stream run together, and the text is laid out once for all of them.
    std::vector<OutputEvent> events;
    bool over = false;
    char buffer[65536];
    for (std::size_t taken = 0; taken < kShownPerTurn;) {
        const platform::ChannelRead got =
            platform::readChannel(channel_.get(), buffer, sizeof buffer, false);
        if (got.ended || splitter_.broken()) {
            over = true;
            break;
        }
        if (got.bytes == 0)
            break; // nothing more for now
        taken += got.bytes;
        for (std::string& message : splitter_.feed(std::string_view(buffer, got.bytes))) {
            // The first message is the run's request: the tool's name, the opener, the Wine
            // context.
            if (!window_) {
                const auto request = decodeOutputRunRequest(message);
                if (!request) {
                    finish(1); // not a run of ours
                    return;
                }
                open(*request);
                continue;
            }
            auto event = decodeOutputEvent(message);
            if (!event)
                continue;
            OutputEvent* last = events.empty() ? nullptr : &events.back();
            if (last && last->kind == OutputEvent::Kind::Output &&
                event->kind == OutputEvent::Kind::Output && last->step == event->step &&
                last->stream == event->stream)
                last->bytes += event->bytes;
            else
                events.push_back(std::move(*event));
        }
    }
    for (const OutputEvent& event : events)
        window_->add(event);
    if (!over)
        return;
    notifier_.setEnabled(false);
    if (!window_) {
        finish(1);
        return;
    }
    // The run's program is gone before the run's end: said, and its steps left to Stop.
    window_->runnerLost();
}

void OutputFeed::send(OutputCommand command) {
    platform::sendWithoutWaiting(channel_.get(),
                                 framed(std::string(1, static_cast<char>(command))));
}

void OutputFeed::open(const OutputRunRequest& request) {
    OutputWindow::Commands commands;
    commands.stop = [this] { send(OutputCommand::Stop); };
    commands.runAgain = [this] {
        window_->restart();
        send(OutputCommand::RunAgain);
    };
    commands.endGroup = [](std::uint32_t group) {
        platform::endProcessGroup(static_cast<int>(group));
    };
    commands.open = [opener = request.openAtLine](const std::string& file, int line, int column) {
        openAtLine(opener, file, line, column);
    };
    if (request.wine.active)
        commands.windowsToUnix = [prefix = request.wine.prefix](const std::string& path) {
            return platform::unixPathOf(path, prefix);
        };
    window_ =
        new OutputWindow(fromLocal(request.chain.tool), std::move(commands), request.problems);
    connect(window_, &OutputWindow::closed, this, [this, tool = request.chain.tool] {
        storeOutputWindowPlace(*window_, stateFile_);
        storeOutputSample(stateFile_, tool, toLocal(window_->firstOutputLine()));
        finish(0);
    });
    restoreOutputWindowPlace(*window_, stateFile_);
    window_->show();
}

void OutputFeed::finish(int status) {
    notifier_.setEnabled(false);
    // Ending the channel tells kestrix-run the window is gone; the run goes on.
    platform::endChannel(channel_.get());
    if (window_)
        window_->hide();
    if (done_)
        done_(status);
    deleteLater();
}

int showOutputWindow(int channel, const std::string& stateFile) {
    int status = 1;
    new OutputFeed(channel, stateFile, [&status](int result) {
        status = result;
        QCoreApplication::exit(result);
    });
    QApplication::setQuitOnLastWindowClosed(false); // the feed says when it is over
    QApplication::exec();
    return status;
}

} // namespace kestrix
