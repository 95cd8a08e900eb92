#pragma once

#include "core/OutputEvents.h"
#include "core/OutputText.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QTextBlock;
class QPushButton;

namespace kestrix {

// The window that shows one chain run's output as it comes: for each step its program and
// items, then what it wrote (error output set apart by colour, escape sequences as colour),
// then how it ended and how long it took. The title names the tool and says whether the run
// is going, done or failed. Places in compiler messages are links; a click opens the file.
// The window keeps no state a run needs: the run's owner gives it the events and the
// commands.
class OutputWindow : public QWidget {
    Q_OBJECT
public:
    struct Commands {
        // Ends the run's running steps; Run Again starts the same chain with the same values.
        std::function<void()> stop, runAgain;
        // Opens a file at a line (and column, 0 for none).
        std::function<void(const std::string& file, int line, int column)> open;
        // The Unix file of a Windows path a tool under Wine wrote, if any.
        std::function<std::optional<std::string>(const std::string&)> windowsToUnix;
        // Ends a step's process group, when the run's owner is gone (see runnerLost).
        std::function<void(std::uint32_t group)> endGroup{};
    };

    OutputWindow(QString toolName, Commands commands, QWidget* parent = nullptr);

    // The next event of the run, in order.
    void add(const OutputEvent& event);
    // A new run of the same chain begins (Run Again): the text starts afresh.
    void restart();
    // The run's owner went away before the run ended (kestrix-run was killed): the window says
    // so, its steps may still run, Stop ends their process groups itself, and Run Again, with
    // nobody to run it, is off.
    void runnerLost();

    bool running() const { return running_; }
    // Whether text still waits to be shown.
    bool waiting() const { return !pending_.empty(); }
    bool failed() const { return failed_; }
    // The whole text, with what is still waiting to be shown.
    QString text();
    // Opens the place under this position of the text (the position a click gives), if any.
    bool openLinkAt(int position);

    // What the window shows at most: beyond either bound the oldest lines give way, and a
    // line at the top says how many. A line longer than kMaxLineCharacters is broken, since
    // a growing line is laid out afresh on every piece that reaches it.
    static constexpr int kMaxShownCharacters = 4 << 20;
    static constexpr int kMaxShownLines = 100000;
    static constexpr int kMaxLineCharacters = 16384;
    // Output that comes faster than it can be shown waits, up to this bound; beyond it the
    // oldest waiting output gives way, and a line in its place says how much.
    static constexpr std::size_t kMaxPendingBytes = 4u << 20;

signals:
    // The user closed the window (after agreeing, for a running chain).
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Adds text at the end; `stepStart` marks where a step's text begins.
    void append(const QString& text, const QTextCharFormat& format, int stepStart = -1);
    // The text of one event, at the end.
    void writeText(const OutputEvent& event);
    void leaveOutOldestPending();
    void scheduleFlush();
    // Shows waiting text for about `budget` (zero: all of it).
    void flush(std::chrono::milliseconds budget);
    void appendRuns(const std::vector<OutputRun>& runs, bool error);
    void leaveOutOldestLines();
    // Links are found in the lines on screen only: their cost does not grow with the output.
    void markVisibleLinks();
    struct FoundLink;
    std::vector<FoundLink> linksIn(const QTextBlock& block) const;
    std::optional<FoundLink> linkAt(int position) const;
    void showState();
    // Stop: through the runner, or itself once the runner is gone.
    void stopRun();
    void copyAll();
    void saveAs();

    QString toolName_;
    Commands commands_;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* again_ = nullptr;
    bool running_ = true;
    bool runnerLost_ = false;
    std::array<std::uint32_t, 3> groups_{}; // the running steps' process groups
    bool endShown_ = false;                 // the run's end is on screen
    bool failed_ = false;
    QString failure_;    // the first failed step's words, for the title
    QTextCursor end_;    // kept at the end of the text
    int lineLength_ = 0; // characters in the last, unfinished line
    std::int64_t linesLeftOut_ = 0;
    std::array<std::string, 3> folders_;
    // Where each step's text begins (a cursor follows the text when old lines give way): a
    // relative path in a message is read from that step's folder.
    std::vector<std::pair<QTextCursor, std::size_t>> stepStarts_;
    // One decoder per step and stream: a sequence split between reads stays whole.
    std::array<std::array<OutputDecoder, 2>, 3> decoders_;
    QTimer linkTimer_;
    // Events whose text waits to be shown, in order.
    std::deque<OutputEvent> pending_;
    std::size_t pendingBytes_ = 0;
    QTimer flushTimer_;
    std::chrono::steady_clock::time_point lastFlush_;
    bool addedSinceFlush_ = false;
    bool outputComing_ = false; // something came between the last two turns
};

} // namespace kestrix
