#include "app/OutputFeed.h"

#include "core/IniFile.h"
#include "core/OutputEvents.h"
#include "core/WindowPlace.h"
#include "orchestration/StateFile.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Wine.h"
#include "qtsupport/LocalText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrix {

namespace {
// The most output taken in one turn of the event loop: about 10 ms of work.
constexpr std::size_t kShownPerTurn = 1u << 20;
const char* const kPlaceSection = "OutputWindow";
constexpr int kSmallestSide = 200;
} // namespace

void restoreOutputWindowPlace(QWidget& window, const std::string& stateFile) {
    if (stateFile.empty())
        return;
    try {
        const IniFile state = readStateFile(stateFile);
        const ScreenRect stored{state.readInteger(kPlaceSection, "Left", window.x()),
                                state.readInteger(kPlaceSection, "Top", window.y()),
                                state.readInteger(kPlaceSection, "Width", 0),
                                state.readInteger(kPlaceSection, "Height", 0)};
        if (stored.width <= 0 || stored.height <= 0)
            return;
        const QScreen* screen = QGuiApplication::screenAt(QPoint(stored.left, stored.top));
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const ScreenRect fitted =
            area.isEmpty() ? stored
                           : fitToArea(stored, {area.x(), area.y(), area.width(), area.height()},
                                       kSmallestSide, kSmallestSide);
        window.resize(fitted.width, fitted.height);
        window.move(fitted.left, fitted.top);
    } catch (const std::exception& error) {
        qWarning("The output window's place: %s", error.what()); // opens as designed
    }
}

void storeOutputWindowPlace(const QWidget& window, const std::string& stateFile) {
    if (stateFile.empty())
        return;
    try {
        updateStateFile(stateFile, [&window](IniFile& state) {
            state.writeInteger(kPlaceSection, "Width", window.width());
            state.writeInteger(kPlaceSection, "Height", window.height());
            state.writeInteger(kPlaceSection, "Left", window.x());
            state.writeInteger(kPlaceSection, "Top", window.y());
        });
    } catch (const std::exception& error) {
        qWarning("The output window's place was not kept: %s", error.what());
    }
}

OutputFeed::OutputFeed(int channel, std::string stateFile, std::function<void(int)> done)
    : channel_(channel), stateFile_(std::move(stateFile)), done_(std::move(done)),
      notifier_(channel, QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, &OutputFeed::readMore);
}

OutputFeed::~OutputFeed() {
    delete window_;
    ::close(channel_);
}

void OutputFeed::readMore() {
    // What has arrived, up to a bound that keeps the window answering, is shown at once:
    // pieces of one stream run together, and the text is laid out once for all of them.
    std::vector<OutputEvent> events;
    bool over = false;
    char buffer[65536];
    for (std::size_t taken = 0; taken < kShownPerTurn;) {
        const ssize_t got = ::recv(channel_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got <= 0 || splitter_.broken()) {
            over = true;
            break;
        }
        taken += static_cast<std::size_t>(got);
        for (std::string& message :
             splitter_.feed(std::string_view(buffer, static_cast<std::size_t>(got)))) {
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
    // The run's program is gone: what it sent is all there is.
    if (window_->running()) {
        OutputEvent ended;
        ended.kind = OutputEvent::Kind::ChainEnded;
        window_->add(ended);
    }
}

void OutputFeed::send(OutputCommand command) {
    const std::string message = framed(std::string(1, static_cast<char>(command)));
    [[maybe_unused]] const ssize_t sent =
        ::send(channel_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void OutputFeed::open(const OutputRunRequest& request) {
    OutputWindow::Commands commands;
    commands.stop = [this] { send(OutputCommand::Stop); };
    commands.runAgain = [this] {
        window_->restart();
        send(OutputCommand::RunAgain);
    };
    commands.open = [opener = request.openAtLine](const std::string& file, int line, int column) {
        const std::vector<std::string> items = openAtLineItems(opener, file, line, column);
        if (items.empty())
            return;
        const std::string program = platform::resolveProgram(items[0]).value_or(items[0]);
        const int pid = platform::startProcess(
            program, std::vector<std::string>(items.begin() + 1, items.end()));
        if (pid > 0)
            platform::waitForProcess(pid, 0);
    };
    if (request.wine.active)
        commands.windowsToUnix = [prefix = request.wine.prefix](const std::string& path) {
            return platform::unixPathOf(path, prefix);
        };
    window_ = new OutputWindow(fromLocal(request.chain.tool), std::move(commands));
    connect(window_, &OutputWindow::closed, this, [this] {
        storeOutputWindowPlace(*window_, stateFile_);
        finish(0);
    });
    restoreOutputWindowPlace(*window_, stateFile_);
    window_->show();
}

void OutputFeed::finish(int status) {
    notifier_.setEnabled(false);
    // Closing the channel tells kestrix-run the window is gone; the run goes on.
    ::shutdown(channel_, SHUT_RDWR);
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
