/*
 * Shows message boxes, multi-button questions, file dialogs and a progress box, and lets a test
 * answer in their place. Handlers and queued drivers live in function-local statics, so one
 * setting holds for the whole process until it is replaced. An installed handler is asked first
 * and no widget is then built. Without one, the file dialogs go on through execDialog(), which
 * takes a queued driver if there is one, while message boxes and choices call exec() themselves
 * and leave that queue alone. The confirm functions are choose() with fixed buttons, and
 * showError() is messageBox() with OK only.
 */
#include "app/Dialogs.h"

#include "core/ApplicationTitle.h"
#include "qtsupport/LocalText.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <new>

namespace kestrix::dialogs {

namespace {
// A box that would be shown for less than this is not shown at all.
constexpr int kProgressDelayMs = 400;

// Returned by reference so that setProgressHandler() can assign to it and callers can test it; an
// empty function means the real box.
std::function<bool(std::size_t, std::size_t)>& progressHandler() {
    static std::function<bool(std::size_t, std::size_t)> handler;
    return handler;
}

std::function<Answer(const Prompt&)>& promptHandler() {
    static std::function<Answer(const Prompt&)> handler;
    return handler;
}

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Question:
        return QMessageBox::Question;
    }
    // Reached only by a value outside the enumerators, which then gets no icon.
    return QMessageBox::NoIcon;
}
} // namespace

Answer messageBox(QWidget* owner, const QString& text, Icon icon, bool yesNo,
                  Answer defaultAnswer) {
    // The handler's answer goes back unchanged, so for an OK box too the caller gets whatever the
    // handler returned.
    if (promptHandler())
        return promptHandler()(Prompt{text, icon, yesNo, defaultAnswer});
    QMessageBox box(toQt(icon), fromLocal(kApplicationTitle), text,
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, owner);
    if (yesNo)
        box.setDefaultButton(defaultAnswer == Answer::No ? QMessageBox::No : QMessageBox::Yes);
    const int result = box.exec();
    if (!yesNo)
        return Answer::Ok;
    // Anything but Yes counts as No, so closing the box never agrees, even when Yes is the
    // default.
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

namespace {
std::function<int(const Choice&)>& choiceHandler() {
    static std::function<int(const Choice&)> handler;
    return handler;
}
} // namespace

int choose(QWidget* owner, const Choice& choice) {
    if (choiceHandler())
        return choiceHandler()(choice);
    QMessageBox box(toQt(choice.icon), fromLocal(kApplicationTitle), choice.text,
                    QMessageBox::NoButton, owner);
    // Kept in the order of the captions, since the result is an index into this list and not the
    // place where the style puts the button.
    QList<QAbstractButton*> buttons;
    for (const QString& caption : choice.buttons)
        buttons.push_back(box.addButton(caption, QMessageBox::ActionRole));
    // An index outside the list, such as -1, leaves the choice of default button to Qt.
    if (choice.defaultButton >= 0 && choice.defaultButton < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons[choice.defaultButton]));
    if (choice.escapeButton >= 0 && choice.escapeButton < buttons.size())
        box.setEscapeButton(buttons[choice.escapeButton]);
    if (!choice.details.isEmpty())
        box.setDetailedText(choice.details);
    box.exec();
    const qsizetype pressed = buttons.indexOf(box.clickedButton());
    // When none of these buttons was recorded as pressed, indexOf gives -1 and the answer is that
    // of Escape.
    return pressed >= 0 ? static_cast<int>(pressed) : choice.escapeButton;
}

// Start is index 0, and Cancel, index 1, is both default and escape button. Enter, Escape and the
// close box thus all give 1, which compares unequal to 0 and returns false.
bool confirmStart(QWidget* owner, const QString& question) {
    return choose(owner, {question,
                          Icon::Warning,
                          {QStringLiteral("Start"), QStringLiteral("Cancel")},
                          1,
                          1}) == 0;
}

bool confirmInUse(QWidget* owner, const QString& question) {
    return choose(owner, {question,
                          Icon::Warning,
                          {QStringLiteral("Start &Anyway"), QStringLiteral("Cancel")},
                          1,
                          1}) == 0;
}

bool confirmTrust(QWidget* owner, const QString& question, const QString& details) {
    // Alt+T trusts; Enter, being Cancel, never does by reflex.
    return choose(owner, {question,
                          Icon::Warning,
                          {QStringLiteral("&Trust"), QStringLiteral("Cancel")},
                          1,
                          1,
                          details}) == 0;
}

void setChoiceHandler(std::function<int(const Choice&)> handler) {
    choiceHandler() = std::move(handler);
}

void showError(QWidget* owner, const QString& text) {
    messageBox(owner, text, Icon::Error);
}

// The cast gives null for any other exception type, whose own message is then shown; types derived
// from std::bad_alloc get the memory text as well.
void showError(QWidget* owner, const std::exception& error) {
    showError(owner, dynamic_cast<const std::bad_alloc*>(&error)
                         ? QStringLiteral("There was not enough memory for this command, so it "
                                          "stopped. Close other programs and try again.")
                         : fromLocal(error.what()));
}

namespace {
std::deque<std::function<void(QDialog*)>>& dialogDrivers() {
    static std::deque<std::function<void(QDialog*)>> drivers;
    return drivers;
}
} // namespace

int execDialog(QDialog* dialog) {
    if (dialogDrivers().empty())
        return dialog->exec();
    // Taken off the queue before it runs, so that a dialog opened from inside the driver gets the
    // next driver and not this one again.
    auto driver = std::move(dialogDrivers().front());
    dialogDrivers().pop_front();
    dialog->setModal(true);
    // Unlike exec(), show() returns at once, so the driver works on a visible dialog without a
    // nested event loop.
    dialog->show();
    driver(dialog);
    dialog->hide();
    // The result is what the driver left by accepting or rejecting; a fresh dialog that it did
    // neither to gives 0, which is Rejected.
    return dialog->result();
}

void queueDialogDriver(std::function<void(QDialog*)> driver) {
    dialogDrivers().push_back(std::move(driver));
}

void clearDialogDrivers() {
    dialogDrivers().clear();
}

bool openFileFilterAccepts(const QString& caption, const QString& patterns, const QString& fileName,
                           bool executable) {
    // The executable bit bypasses the patterns only under such a caption: with "*.sh", an
    // executable "flash" passes here, while a plain file "flash" goes on to the patterns and
    // fails.
    if (executable && caption.startsWith(QStringLiteral("Executables")))
        return true;
    for (QString pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        pattern = pattern.trimmed();
        // "*.*" means every file, also one whose name has no dot.
        if (pattern == QStringLiteral("*.*"))
            pattern = QStringLiteral("*");
        // The expression is anchored at both ends, so "*.c" takes "MAIN.C" but not "main.cpp".
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(fileName).hasMatch())
            return true;
    }
    return false;
}

namespace {

std::function<std::optional<QString>(const OpenFileRequest&)>& openFileHandler() {
    static std::function<std::optional<QString>(const OpenFileRequest&)> handler;
    return handler;
}

// Filters the dialog's files by the pairs of the filter text, so that the "Executables"
// pairs can show programs without an extension, which plain name patterns cannot.
class OpenFileFilter : public QSortFilterProxyModel {
public:
    // The two lists run in parallel: captions_[i] and patterns_[i] form one pair, so they must
    // have the same length.
    OpenFileFilter(QStringList captions, QStringList patterns, QObject* parent)
        : QSortFilterProxyModel(parent), captions_(std::move(captions)),
          patterns_(std::move(patterns)) {}

    void select(int pair) {
        pair_ = pair;
        // The dialog filters by its own name patterns too; this proxy alone decides.
        if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel()))
            files->setNameFilters({});
        // Makes the proxy ask filterAcceptsRow() again for the rows, now with the new pair.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // A pair of -1 (a caption not found) or an empty list of pairs hides nothing.
        if (!files || pair_ < 0 || pair_ >= captions_.size())
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        const QFileInfo info = files->fileInfo(index);
        // Folders pass whatever the patterns say, or the user could not browse into them.
        if (info.isDir())
            return true;
        return openFileFilterAccepts(captions_[pair_], patterns_[pair_], info.fileName(),
                                     info.isExecutable());
    }

private:
    QStringList captions_;
    QStringList patterns_;
    int pair_ = 0;
};

} // namespace

namespace {
// The name a file dialog offers, selected once it shows, so that typing replaces it.
void selectOfferedName(QFileDialog& dialog) {
    // A zero timer fires once the event loop runs, by which time the dialog is up. The dialog is
    // also the timer's context, so the captured reference is not used after the dialog is gone.
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name && !name->text().isEmpty()) {
            name->setFocus();
            name->selectAll();
        }
    });
}
} // namespace

std::optional<QString> openFileName(QWidget* owner, const OpenFileRequest& request) {
    if (openFileHandler())
        return openFileHandler()(request);
    const QStringList parts = request.filter.split(QLatin1Char('|'));
    QStringList captions, patterns;
    // "C files|*.c;*.h|All files|*.*" splits into four parts and gives two pairs; a last caption
    // without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        captions << parts[i];
        patterns << parts[i + 1];
    }
    QFileDialog dialog(owner, request.title);
    // The proxy model and the lookup of the name field work only with Qt's own dialog, not with
    // the platform's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    auto* proxy = new OpenFileFilter(captions, patterns, &dialog);
    dialog.setProxyModel(proxy);
    dialog.setNameFilters(captions);
    // Turns the 1-based index into a list position and keeps it in range: with two pairs, 2 gives
    // 1, 0 gives 0 and 9 gives 1. Without pairs the upper bound is held at 0, so clamp stays
    // valid.
    const int first = std::clamp(request.filterIndex - 1, 0, std::max<int>(0, captions.size() - 1));
    if (!captions.isEmpty())
        dialog.selectNameFilter(captions[first]);
    if (!request.initialFile.isEmpty())
        dialog.selectFile(request.initialFile);
    else if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    // Comes after selectNameFilter(), which gives the file model name patterns of its own that
    // select() clears again.
    proxy->select(first);
    QObject::connect(&dialog, &QFileDialog::filterSelected, proxy,
                     [proxy, captions](const QString& caption) {
                         proxy->select(static_cast<int>(captions.indexOf(caption)));
                     });
    selectOfferedName(dialog);
    // The check for an empty list guards first(), which needs at least one element.
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

// Of the request, only the title and the initial file are used here.
std::optional<QString> saveFileName(QWidget* owner, const OpenFileRequest& request) {
    if (openFileHandler())
        return openFileHandler()(request);
    QFileDialog dialog(owner, request.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // In this mode Qt itself asks before an existing file is replaced, as long as
    // DontConfirmOverwrite is not set.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.initialFile.isEmpty())
        dialog.selectFile(request.initialFile);
    selectOfferedName(dialog);
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void setOpenFileHandler(std::function<std::optional<QString>(const OpenFileRequest&)> handler) {
    openFileHandler() = std::move(handler);
}

Progress::Progress(QWidget* owner, const QString& label, std::size_t total) : total_(total) {
    // With a handler box_ stays null. The handler must remain set for as long as this object
    // lives, since advance() uses box_ whenever there is none.
    if (progressHandler())
        return;
    // Steps, not bytes: a list holds at most a few thousand rows.
    box_ = std::make_unique<QProgressDialog>(label, QObject::tr("Cancel"), 0,
                                             static_cast<int>(total), owner);
    box_->setWindowTitle(fromLocal(kApplicationTitle));
    box_->setWindowModality(Qt::WindowModal);
    box_->setMinimumDuration(kProgressDelayMs);
    // By default the box resets and hides itself on reaching its maximum; with both switched off
    // it stays until this object is destroyed.
    box_->setAutoClose(false);
    box_->setAutoReset(false);
    // Starts the clock by which the box decides whether the minimum duration will be exceeded.
    box_->setValue(0);
}

// Defined here because the header only declares QProgressDialog, and unique_ptr needs the complete
// type to delete it.
Progress::~Progress() = default;

// The box gets at most the total, so 12 of 10 shows as 10, whereas a handler receives the count as
// passed. Cancelling is only reported: the caller has to stop its own work on false.
bool Progress::advance(std::size_t done) {
    if (progressHandler())
        return progressHandler()(done, total_);
    // A window-modal box takes the events here: the windows repaint, Cancel is seen.
    box_->setValue(static_cast<int>(std::min(done, total_)));
    return !box_->wasCanceled();
}

void setProgressHandler(std::function<bool(std::size_t done, std::size_t total)> handler) {
    progressHandler() = std::move(handler);
}

void setPromptHandler(std::function<Answer(const Prompt&)> handler) {
    promptHandler() = std::move(handler);
}

} // namespace kestrix::dialogs
