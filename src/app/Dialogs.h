#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QProgressDialog;
class QWidget;

namespace kestrix::dialogs {

enum class Icon { Error, Warning, Information, Question };
enum class Answer { Ok, Yes, No };

struct Prompt {
    QString text;
    Icon icon = Icon::Error;
    bool yesNo = false;
    // The button that Enter presses in a Yes/No box.
    Answer defaultAnswer = Answer::Yes;
};

// Every message box goes through here, captioned "Kestrix" and owned by `owner`. Question
// boxes offer Yes and No, `defaultAnswer` being the default; the others OK.
Answer messageBox(QWidget* owner, const QString& text, Icon icon, bool yesNo = false,
                  Answer defaultAnswer = Answer::Yes);

// A question with buttons of its own, captioned "Kestrix": the index of the button pressed.
// Enter presses `defaultButton`; Escape and the close box press `escapeButton`.
struct Choice {
    QString text;
    Icon icon = Icon::Question;
    QStringList buttons;
    int defaultButton = 0;
    int escapeButton = 0;
    // Shown on request, scrolled: what the text only sums up ("" none).
    QString details{};
};
int choose(QWidget* owner, const Choice& choice);
// The last look before a tool that asks starts: `question` with Start and Cancel, Cancel the
// default (a reflexive Enter starts nothing) and Escape's; true for Start.
bool confirmStart(QWidget* owner, const QString& question);
// That a device a tool is to use is held by another program: "Start Anyway" or "Cancel", the
// default; true to start anyway.
bool confirmInUse(QWidget* owner, const QString& question);
// Before a project's tool file is trusted: `question` (see trustQuestion) with Trust and
// Cancel, Cancel the default and Escape's, and `details` (every tool in full) behind Show
// Details; true for Trust.
bool confirmTrust(QWidget* owner, const QString& question, const QString& details = {});
// Tests answer choices here; an empty function restores the real boxes.
void setChoiceHandler(std::function<int(const Choice&)> handler);

// The error box for a command that failed with the system's message.
void showError(QWidget* owner, const QString& text);
// The same for a command that ended with `error`: its message, or words for running out of
// memory (whose own message, "std::bad_alloc", tells a user nothing).
void showError(QWidget* owner, const std::exception& error);

// Tests answer prompts here instead of racing timers against real modal windows. An empty
// function restores the real boxes.
void setPromptHandler(std::function<Answer(const Prompt&)> handler);

// An open-file dialog. `filter` is a list of caption|patterns pairs separated by "|" (the
// patterns of one pair separated by ";"), `filterIndex` the 1-based pair shown first. A
// filter whose caption starts with "Executables" also shows files with the executable bit,
// since programs here carry no extension. Nothing when the user cancels.
struct OpenFileRequest {
    QString title;
    QString filter;
    int filterIndex = 1;
    // The file offered first (the one chosen last time), if any.
    QString initialFile;
    // The folder shown first when no file is offered, if any.
    QString folder{};
};
std::optional<QString> openFileName(QWidget* owner, const OpenFileRequest& request);
// A save-file dialog for a new or existing file (replacing one is confirmed); nothing when
// the user cancels. Answered by the same test handler as openFileName.
std::optional<QString> saveFileName(QWidget* owner, const OpenFileRequest& request);
// Tests answer open- and save-file dialogs here; an empty function restores the real dialog.
void setOpenFileHandler(std::function<std::optional<QString>(const OpenFileRequest&)> handler);
// Whether a file name passes one caption|patterns pair of such a filter.
bool openFileFilterAccepts(const QString& caption, const QString& patterns, const QString& fileName,
                           bool executable);

// The progress of a long command over `total` steps: a box with Cancel, owned by `owner`,
// shown only once the command has taken a moment; the windows repaint at each step.
class Progress {
public:
    Progress(QWidget* owner, const QString& label, std::size_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // `done` steps are done; false once the user has cancelled.
    bool advance(std::size_t done);

private:
    std::unique_ptr<QProgressDialog> box_;
    std::size_t total_;
};
// Tests answer progress here (false cancels at that step); an empty function restores the
// real box.
void setProgressHandler(std::function<bool(std::size_t done, std::size_t total)> handler);

// Runs a modal dialog and returns its result. Tests queue drivers instead: each run takes
// the next driver, which works the dialog (fills it in, clicks its buttons) and returns.
int execDialog(QDialog* dialog);
void queueDialogDriver(std::function<void(QDialog*)> driver);
void clearDialogDrivers();

} // namespace kestrix::dialogs
