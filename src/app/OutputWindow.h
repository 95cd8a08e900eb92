#pragma once

#include "core/OutputEvents.h"
#include "core/OutputText.h"

#include <QTextCharFormat>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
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
    };

    OutputWindow(QString toolName, Commands commands, QWidget* parent = nullptr);

    // The next event of the run, in order.
    void add(const OutputEvent& event);
    // A new run of the same chain begins (Run Again): the text starts afresh.
    void restart();

    bool running() const { return running_; }
    bool failed() const { return failed_; }
    // The whole text shown.
    QString text() const;
    // Opens the place under this position of the text (the position a click gives), if any.
    bool openLinkAt(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void append(const QString& text, const QTextCharFormat& format);
    void appendRuns(const std::vector<OutputRun>& runs, bool error);
    void markLinks();
    void showState();
    void copyAll();
    void saveAs();

    QString toolName_;
    Commands commands_;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* again_ = nullptr;
    bool running_ = true;
    bool failed_ = false;
    QString failure_; // the first failed step's words, for the title
    std::uint32_t currentStep_ = 0;
    std::array<std::string, 3> folders_;
    // One decoder per step and stream: a sequence split between reads stays whole.
    std::array<std::array<OutputDecoder, 2>, 3> decoders_;
    int linkedUpTo_ = 0; // blocks below this one are scanned for links
};

// The output window of a run that kestrix-run holds at the other end of descriptor `channel`:
// the run's request, then its events, arrive there; Stop and Run Again go back. Returns the
// exit status once the window is closed.
int showOutputWindow(int channel);

} // namespace kestrix
