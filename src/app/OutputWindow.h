#pragma once

#include "core/OutputEvents.h"
#include "core/OutputLinks.h"
#include "core/OutputProblems.h"
#include "core/OutputRun.h"
#include "core/OutputText.h"
#include "orchestration/DeviceDoctor.h"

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

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextBlock;
class QPushButton;
class QTreeView;

namespace kestrix {

class ProblemList;

// The window that shows one chain run's output as it comes: for each step its program and
// items, then what it wrote (error output set apart by colour, escape sequences as colour),
// then how it ended and how long it took. The title names the tool and says whether the run
// is going, done, failed or stopped, with its counts of errors and warnings. The toolchains'
// messages are recognised as the text is shown: the problems strip lists them, F8 and
// Shift+F8 go to the next and previous one, and their places are links to the files they
// name, found where the run was. Ctrl+F finds text. The window keeps no state a run needs:
// the run's owner gives it the events and the commands.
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

    // `problems`: the tool's own message patterns and the host's files, where relative paths
    // in messages are also looked for.
    OutputWindow(QString toolName, Commands commands, ProblemSources problems = {},
                 QWidget* parent = nullptr);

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

    // The problems recognised so far (what is shown of them: call text() first to show all).
    const RunProblems& problems() const { return problems_; }
    // The problem F8 last went to (or the strip's chosen one); -1 for none.
    int currentProblem() const { return currentProblem_; }
    // Goes to problem `index`: the text shows and marks its line, the strip chooses it, and
    // its file is opened at its line when it was found.
    void goToProblem(std::size_t index);
    // F8 and Shift+F8: the next or previous problem in the output, round at either end.
    void nextProblem(bool backwards = false);
    // Whether long lines wrap (remembered with the window's place).
    bool wrapped() const;
    void setWrapped(bool wrap);
    // The run's first line of the tool's own output ("" none), kept for the pattern editor.
    const QString& firstOutputLine() const { return firstOutputLine_; }

    // What the window shows at most: beyond either bound the oldest lines give way, and a
    // line at the top says how many. A line longer than kMaxLineCharacters is broken, since
    // a growing line is laid out afresh on every piece that reaches it.
    static constexpr int kMaxShownCharacters = 4 << 20;
    static constexpr int kMaxShownLines = 100000;
    static constexpr int kMaxLineCharacters = 16384;
    // Output that comes faster than it can be shown waits, up to this bound; beyond it the
    // oldest waiting output gives way, and a line in its place says how much.
    static constexpr std::size_t kMaxPendingBytes = 4u << 20;

    // Where a failed device's hint looks (tests give a tree of their own).
    void setDeviceLookups(DeviceLookups lookups) { devices_ = std::move(lookups); }
    // The fix of the last device hint shown ("" none), which "Copy Fix" copies.
    const QString& deviceFix() const { return deviceFix_; }

signals:
    // The user closed the window (after agreeing, for a running chain).
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Adds text at the end; `stepStart` marks where a step's text begins. The tool's own text
    // (`tool`) is read for problems line by line.
    void append(const QString& text, const QTextCharFormat& format, int stepStart = -1,
                bool tool = false);
    // The tool's line being written is whole: read for problems.
    void endToolLine();
    // The strip, the title and the marks once new problems were read.
    void showNewProblems();
    // The block of line `line` of the run, counted from its start; invalid once given way.
    QTextBlock blockOfLine(std::int64_t line) const;
    // The file of problem `index`, where it was found (looked for once).
    const std::optional<std::string>& problemFileOf(std::size_t index);
    ProblemPlaces placesOf(std::size_t step, const std::string& makeFolder) const;
    void openFind();
    void closeFind();
    // The next (or previous) place the find bar's text is, from the selection, round at the
    // end; `again`: past the one selected.
    void find(bool backwards, bool again);
    // The text of one event, at the end.
    void writeText(const OutputEvent& event);
    void leaveOutOldestPending();
    void scheduleFlush();
    // Shows waiting text for about `budget` (zero: all of it).
    void flush(std::chrono::milliseconds budget);
    void appendRuns(const std::vector<OutputRun>& runs, bool error);
    void leaveOutOldestLines();
    // Links, found text and the marked problem are marked in the lines on screen only: their
    // cost does not grow with the output.
    void markVisibleLinks();
    struct FoundLink;
    std::vector<FoundLink> linksIn(const QTextBlock& block);
    std::optional<FoundLink> linkAt(int position);
    void showState();
    // Stop: through the runner, or itself once the runner is gone.
    void stopRun();
    void copyAll();
    void saveAs();

    // A line that says a device could not be opened: why, and the fix, said under it.
    void tellDeviceFailure(std::string_view line);

    QString toolName_;
    Commands commands_;
    DeviceLookups devices_;
    // The failures told in this run (kind and device): a flasher that retries says its
    // failure again and again.
    std::vector<DeviceFailure> toldFailures_;
    QString deviceFix_;
    QPushButton* copyFix_ = nullptr;
    ProblemSources sources_;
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
    bool stopAsked_ = false;    // the user pressed Stop: the end is "stopped"

    // Problems: read from the tool's lines as they are shown, each on its line of the run.
    RunProblems problems_;
    std::int64_t linesGone_ = 0; // the run's lines given way at the top, less the line saying so
    QString toolLine_;           // the tool's line being written, up to kMostProblemLineBytes
    bool inToolLine_ = false;
    std::int64_t toolLineAt_ = 0; // its line of the run
    std::size_t writingStep_ = 1;
    bool problemsAdded_ = false;
    QString firstOutputLine_;
    std::vector<std::optional<std::optional<std::string>>> problemFiles_;
    int currentProblem_ = -1;
    std::int64_t markedLine_ = -1;
    ProblemList* model_ = nullptr;
    QWidget* strip_ = nullptr;
    QTreeView* problemList_ = nullptr;
    QLabel* leftOutNote_ = nullptr;
    QWidget* findBar_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    QAction* wrapAction_ = nullptr;
};

} // namespace kestrix
