/*
 * Builds one row of widgets per question of a starting tool, keeps a live preview of the resulting
 * start, and hands the answers back to the caller. The constructor fills each row by its kind, and
 * a row is known everywhere by its index n, the same in rows_ and start_.questions(). Command rows
 * are filled later, when their command ends, and device rows are filled again on a shared timer.
 * Changes end in showPreview(), which reads every row through answers(). askToStart() wraps this
 * in a modal run and returns the answers, or nothing when the user declines.
 */
#include "app/forms/QuestionsDialog.h"

#include "app/Dialogs.h"
#include "app/FilterableMenu.h"
#include "app/ScreenFit.h"
#include "app/forms/QuestionCommand.h"
#include "core/ApplicationTitle.h"
#include "core/LaunchChain.h"
#include "orchestration/ToolStart.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrix {

namespace {

QStringList fromLocalList(const std::vector<std::string>& values) {
    QStringList list;
    for (const std::string& value : values)
        list << fromLocal(value);
    return list;
}

// An answer typed, offered the earlier ones; Return and Escape reach the dialog.
void makeTyped(QComboBox* box, const std::vector<std::string>& remembered,
               const std::string& prefilled) {
    box->clear();
    box->setEditable(true);
    // Without NoInsert, Return in the field would also add the typed text to the list of earlier
    // answers.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(fromLocalList(remembered));
    // Filling an empty box makes its first item current, so the choice is dropped before the
    // prefilled text goes in; otherwise an empty prefill would show the latest fill's first item.
    box->setCurrentIndex(-1);
    box->setEditText(fromLocal(prefilled));
}

// Offers a closed list. With values "debug" and "release", a prefilled "release" selects index 1,
// while "Release" is not found (-1) and falls back to index 0, "debug". Callers turn an empty list
// into a typed answer before coming here.
void choose(QComboBox* box, const std::vector<std::string>& values, const std::string& prefilled) {
    box->clear();
    box->setEditable(false);
    box->addItems(fromLocalList(values));
    const int at = box->findText(fromLocal(prefilled), Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(std::max(at, 0));
}

} // namespace

// start is kept by reference, not copied, and is read on each refresh, click and preview, so it
// must outlive the dialog.
QuestionsDialog::QuestionsDialog(const ToolStart& start, std::int32_t commandTimeout,
                                 QWidget* parent, DeviceLookups devices)
    : QDialog(parent), start_(start), lookups_(std::move(devices)) {
    // The tool's name first: several such questions may be open, each from its own run.
    setWindowTitle(withoutMnemonics(fromLocal(start.tool())) + QStringLiteral(" \u2014 ") +
                   fromLocal(kApplicationTitle));
    setObjectName(QStringLiteral("QuestionsDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(fromLocal((start.confirms() ? "Start " : "") + start.tool() +
                                       (start.confirms() ? "?" : "")),
                             this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    auto* grid = new QGridLayout();
    layout->addLayout(grid);
    const auto& questions = start.questions();
    // Sized once, before any widget is made, and never resized: references into rows_ stay valid
    // through the loop, and the lambdas below can find their row by n at any later time.
    rows_.resize(questions.size());
    for (std::size_t n = 0; n < questions.size(); ++n) {
        const AskedQuestion& asked = questions[n];
        const int line = static_cast<int>(n) * 2;
        auto* prompt = new QLabel(
            fromLocal(asked.question.prompt.empty() ? asked.question.name : asked.question.prompt),
            this);
        Row& row = rows_[n];
        row.answer = new QComboBox(this);
        row.answer->setObjectName(QStringLiteral("answer_%1").arg(n));
        // The width follows this minimum and not the longest item, so a long value from a list or
        // a command does not stretch the dialog.
        row.answer->setMinimumContentsLength(32);
        row.answer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        prompt->setBuddy(row.answer);
        grid->addWidget(prompt, line, 0);
        grid->addWidget(row.answer, line, 1);
        row.status = new QLabel(this);
        row.status->setObjectName(QStringLiteral("status_%1").arg(n));
        row.status->setVisible(false);
        row.status->setWordWrap(true);
        grid->addWidget(row.status, line + 1, 1);
        switch (asked.question.kind) {
        case QuestionKind::List:
            if (asked.list.empty())
                typeInstead(n, QStringLiteral("The list has no values: type one."));
            else
                choose(row.answer, asked.list, asked.prefilled);
            break;
        case QuestionKind::Command:
            runCommand(n, commandTimeout);
            break;
        case QuestionKind::File: {
            makeTyped(row.answer, asked.remembered, asked.prefilled);
            auto* browse = new QToolButton(this);
            browse->setObjectName(QStringLiteral("browse_%1").arg(n));
            browse->setText(QStringLiteral("..."));
            browse->setToolTip(QStringLiteral("Choose the file"));
            grid->addWidget(browse, line, 2);
            connect(browse, &QToolButton::clicked, this, [this, n] {
                const AskedQuestion& q = start_.questions()[n];
                const QString now = rows_[n].answer->currentText();
                // The text in the field is offered as the starting file only when it names an
                // existing file; otherwise the question's folder alone guides the choice.
                // Cancelling leaves the answer untouched.
                const QFileInfo file(now);
                if (const auto chosen = dialogs::openFileName(
                        this, {fromLocal(q.question.prompt), QStringLiteral("All files|*"), 1,
                               file.isFile() ? now : QString(), fromLocal(q.folder)}))
                    rows_[n].answer->setEditText(*chosen);
            });
            break;
        }
        case QuestionKind::Text:
            makeTyped(row.answer, asked.remembered, asked.prefilled);
            break;
        case QuestionKind::Serial:
        case QuestionKind::Usb: {
            row.answer->setEditable(false);
            // A board is told apart by the end of its caption (its serial number, its tty).
            row.answer->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            // The Copy button must exist before showDevices() runs, since that ends in
            // showAccess(), which shows or hides it.
            row.copy = new QPushButton(QStringLiteral("&Copy"), this);
            row.copy->setObjectName(QStringLiteral("copy_%1").arg(n));
            row.copy->setToolTip(QStringLiteral("Copy the fix, to paste it in a terminal"));
            row.copy->setVisible(false);
            grid->addWidget(row.copy, line + 1, 2, Qt::AlignTop);
            connect(row.copy, &QPushButton::clicked, this,
                    [this, n] { QGuiApplication::clipboard()->setText(rows_[n].fix); });
            showDevices(n, std::nullopt);
            connect(row.answer, &QComboBox::currentIndexChanged, this,
                    [this, n] { showAccess(n); });
            showAccess(n);
            // One timer serves all device questions; the first of them makes it, and a dialog
            // without such a question has none.
            if (!refresh_) {
                // Boards come and go while the dialog is open: a look at sysfs now and then
                // costs far less than a watch on every folder they may appear in.
                refresh_ = new QTimer(this);
                refresh_->setInterval(kDeviceRefreshMs);
                connect(refresh_, &QTimer::timeout, this, &QuestionsDialog::refreshDevices);
                refresh_->start();
            }
            break;
        }
        }
        // Connected after the row's first fill. Later typing and choosing redraw the preview
        // through this signal; showDevices() blocks it and calls showPreview() itself.
        connect(row.answer, &QComboBox::currentTextChanged, this, &QuestionsDialog::showPreview);
    }

    // Made only after the loop, because a null lblPreview is what tells showPreview() that rows
    // are still missing.
    lblPreview = new QLabel(this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Plain text keeps characters such as '<' in an answer or an argument from being read as
    // markup.
    lblPreview->setTextFormat(Qt::PlainText);
    lblPreview->setWordWrap(true);
    lblPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblPreview);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* btnStart =
        buttons->addButton(QStringLiteral("&Start"), QDialogButtonBox::AcceptRole);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    QPushButton* btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // A tool that asks for a last look starts only on a deliberate Start.
    btnStart->setDefault(!start.confirms());
    btnCancel->setDefault(start.confirms());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    showPreview();
    // A first row still waiting for its command is disabled and cannot take the focus;
    // commandEnded() gives it the focus later.
    if (!rows_.empty())
        rows_.front().answer->setFocus();
}

// Done here and not left to the parent-child deletion, which happens in the base destructor, after
// rows_ is gone. Each pointer is cleared before its delete, so a call of commandEnded() during it
// would find no command to release. Rows without a running command hold null, and deleting that
// does nothing.
QuestionsDialog::~QuestionsDialog() {
    // A command still running is stopped with the dialog; killed, it ends at once.
    for (Row& row : rows_)
        delete std::exchange(row.command, nullptr);
}

void QuestionsDialog::runCommand(std::size_t n, std::int32_t timeout) {
    const AskedQuestion& asked = start_.questions()[n];
    Row& row = rows_[n];
    // Checked first because the status text below takes the front item of the command. The box has
    // not been disabled yet, so the user can type at once.
    if (asked.command.empty()) {
        typeInstead(n, QStringLiteral("The question names no command: type the answer."));
        return;
    }
    row.answer->setEnabled(false);
    row.status->setText(QStringLiteral("Running %1...").arg(fromLocal(asked.command.front())));
    row.status->setVisible(true);
    row.command = new QuestionCommand(asked.command, timeout, this);
    // Connected before start(), so an end reported while starting is not lost.
    connect(row.command, &QuestionCommand::ended, this,
            [this, n](const std::vector<std::string>& values, const QString& failure) {
                commandEnded(n, values, failure);
            });
    row.command->start();
}

void QuestionsDialog::commandEnded(std::size_t n, const std::vector<std::string>& values,
                                   const QString& failure) {
    Row& row = rows_[n];
    // This runs inside the command's own signal, so the object is deleted later, once control is
    // back in the event loop. Clearing the pointer marks the row as no longer running and keeps
    // the destructor from deleting it again.
    if (QuestionCommand* command = std::exchange(row.command, nullptr))
        command->deleteLater();
    row.answer->setEnabled(true);
    // Said where a user looks for why a list came out empty (and where a test waits for it).
    const std::string& name = start_.questions()[n].question.name;
    // The log takes only the first line of a failure; the full text goes beside the question.
    if (failure.isEmpty())
        qCInfo(lcLaunch, "%s: %zu values from its command", name.c_str(), values.size());
    else
        qCInfo(lcLaunch, "%s: %s", name.c_str(),
               qPrintable(failure.section(QLatin1Char('\n'), 0, 0)));
    // A failure wins over any values that came with it: the question is then typed, and they are
    // not offered.
    if (!failure.isEmpty()) {
        typeInstead(n, failure);
    } else if (values.empty()) {
        typeInstead(n, QStringLiteral("The command gave no values: type the answer."));
    } else {
        row.status->setVisible(false);
        choose(row.answer, values, start_.questions()[n].prefilled);
    }
    // The focus moves here only for the first question, or when no enabled field has it. When the
    // command of question 2 ends while the user types in question 1, the typing goes on
    // undisturbed.
    if (n == 0 || !focusWidget() || !focusWidget()->isEnabled())
        row.answer->setFocus();
    showPreview();
}

// The common fallback for a list or command that yields nothing to choose from. It replaces the
// box's contents with the remembered answers and the prefilled text, and does not enable the box:
// commandEnded() does that before calling it.
void QuestionsDialog::typeInstead(std::size_t n, const QString& why) {
    const AskedQuestion& asked = start_.questions()[n];
    Row& row = rows_[n];
    makeTyped(row.answer, asked.remembered, asked.prefilled);
    row.status->setText(why);
    row.status->setVisible(true);
}

std::vector<DeviceItem> QuestionsDialog::devicesNow(std::size_t n) {
    const Question& question = start_.questions()[n].question;
    const UsbFilter filter = usbFilterOf(question.choices);
    std::vector<DeviceItem> items;
    if (question.kind == QuestionKind::Serial) {
        for (const SerialPort& port : platform::serialPorts(lookups_.roots))
            if (usbFilterPasses(filter, port.usb))
                items.push_back({port.answer, serialCaption(port)});
        return items;
    }
    // For a USB question the full devices are kept beside the items, because showAccess() needs
    // more than the answer and caption. They are rebuilt on each look, so they hold just the
    // devices present now that pass the filter.
    rows_[n].usb.clear();
    for (UsbDevice& device : platform::usbDevices(lookups_.roots))
        if (usbFilterPasses(filter, device.usb)) {
            // The answer and caption are taken before the next line moves the device away.
            items.push_back({usbAnswer(device), usbCaption(device)});
            rows_[n].usb.push_back(std::move(device));
        }
    return items;
}

void QuestionsDialog::showDevices(std::size_t n, const std::optional<std::string>& chosen) {
    Row& row = rows_[n];
    // The remembered board stays listed while it is away, whatever is chosen meanwhile.
    DeviceListing listing = deviceListing(devicesNow(n), start_.questions()[n].prefilled);
    // The user's choice is found again by its answer, not its index, since devices may have come
    // or gone. When it is no longer listed, the selection made by deviceListing() stands.
    for (std::size_t at = 0; chosen && at < listing.items.size(); ++at)
        if (listing.items[at].answer == *chosen)
            listing.selected = static_cast<int>(at);
    // An unchanged list is left alone, so the timer does not rebuild the box under a user who has
    // it open. An empty one goes on, which also lets the first call show its message.
    if (listing.items == row.devices && !row.devices.empty() &&
        row.answer->currentIndex() == listing.selected)
        return;
    // Must match the box item for item, since showAccess() uses the box's current index to look
    // into it.
    row.devices = listing.items;
    {
        // Clearing and refilling would otherwise report each passing selection, running
        // showAccess() and the preview on a half-filled list. The block ends with this scope, and
        // both are then called once.
        const QSignalBlocker quiet(row.answer);
        row.answer->clear();
        for (const DeviceItem& item : listing.items) {
            row.answer->addItem(fromLocal(item.caption), fromLocal(item.answer));
            // Only the colour changes: an absent device can still be chosen and given as the
            // answer.
            if (!item.connected)
                row.answer->setItemData(row.answer->count() - 1,
                                        palette().color(QPalette::Disabled, QPalette::Text),
                                        Qt::ForegroundRole);
        }
        row.answer->setCurrentIndex(listing.selected);
    }
    const bool serial = start_.questions()[n].question.kind == QuestionKind::Serial;
    // True for an empty list and also for one holding just the remembered device while it is away.
    const bool none = std::none_of(listing.items.begin(), listing.items.end(),
                                   [](const DeviceItem& item) { return item.connected; });
    // Set before showAccess(), which leaves the status alone when the chosen device is not
    // connected, so this message stays.
    if (none) {
        row.status->setText(serial ? QStringLiteral("No serial port is there now: plug the board "
                                                    "in, and the list follows.")
                                   : QStringLiteral("No such USB device is there now: plug it "
                                                    "in, and the list follows."));
        row.status->setVisible(true);
    }
    showAccess(n);
    showPreview();
}

void QuestionsDialog::refreshDevices() {
    for (std::size_t n = 0; n < rows_.size(); ++n)
        if (listsDevices(start_.questions()[n].question.kind)) {
            // Read before the list is rebuilt. If the chosen device is at index 0 and another then
            // appears ahead of it, the same answer is selected at index 1. With nothing chosen the
            // data is invalid, and showDevices() gets no choice to keep.
            const QVariant chosen = rows_[n].answer->currentData();
            showDevices(n, chosen.isValid() ? std::optional(toLocal(chosen.toString()))
                                            : std::nullopt);
        }
}

void QuestionsDialog::showAccess(std::size_t n) {
    Row& row = rows_[n];
    const int at = row.answer->currentIndex();
    // The range check also covers index -1, when nothing is chosen. An absent device gets no hint,
    // as there is nothing to open.
    const bool connected =
        at >= 0 && static_cast<std::size_t>(at) < row.devices.size() && row.devices[at].connected;
    std::optional<AccessHint> hint;
    if (connected) {
        const std::string& answer = row.devices[static_cast<std::size_t>(at)].answer;
        if (start_.questions()[n].question.kind == QuestionKind::Serial) {
            hint = serialAccessHint(lookups_, answer);
        } else {
            // Looked up by answer because the indexes may differ: row.devices can include the
            // absent remembered device, row.usb cannot.
            const auto device = std::find_if(row.usb.begin(), row.usb.end(),
                                             [&](const auto& d) { return usbAnswer(d) == answer; });
            if (device != row.usb.end())
                hint = usbAccessHint(lookups_, *device);
        }
    }
    // Emptied when there is no hint, so Copy never holds the fix of a device chosen earlier. A
    // hint without a fix shows its text but no button.
    row.fix = hint ? fromLocal(hint->fix) : QString();
    row.copy->setVisible(hint && !hint->fix.empty());
    if (hint) {
        row.status->setText(fromLocal(hintText(*hint, '\n')));
        row.status->setVisible(true);
    } else if (connected) {
        row.status->setVisible(false);
    }
}

// The constructor reaches this through showDevices() while later rows still have null answer
// boxes, which answers() would dereference; the check below prevents that.
void QuestionsDialog::showPreview() {
    if (!lblPreview)
        return; // the dialog is still being made: shown once every question is there
    lblPreview->setText(fromLocal(start_.preview(answers())).trimmed());
}

std::vector<std::string> QuestionsDialog::answers() const {
    std::vector<std::string> answers;
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        // A device is answered by its path or serial number, not by its caption.
        const QComboBox* box = rows_[n].answer;
        // With no device chosen the data is invalid and becomes an empty text, so the result still
        // has one entry per question, in order.
        answers.push_back(toLocal(listsDevices(start_.questions()[n].question.kind)
                                      ? box->currentData().toString()
                                      : box->currentText()));
    }
    return answers;
}

// An empty vector and no value mean different things: the first lets the tool start without
// answers, the second stops it. Callers must test the optional, not the size of the list.
std::optional<std::vector<std::string>> askToStart(QWidget* owner, const ToolStart& start,
                                                   std::int32_t commandTimeout,
                                                   DeviceLookups devices) {
    if (!start.asks())
        return std::vector<std::string>();
    // A tool that asks but has no questions wants only the confirmation, so the full dialog is not
    // built.
    if (start.questions().empty()) {
        if (dialogs::confirmStart(owner, fromLocal(start.confirmation())))
            return std::vector<std::string>();
        return std::nullopt;
    }
    QuestionsDialog dialog(start, commandTimeout, owner, std::move(devices));
    // The size must be settled before it is used below to fit the dialog on the screen.
    dialog.adjustSize();
    // At the pointer, where the user's eyes are, and whole on its screen.
    const QPoint at = QCursor::pos();
    dialog.move(fittedToScreen(QRect(at, dialog.size()), at, dialog.size()).topLeft());
    if (dialogs::execDialog(&dialog) != QDialog::Accepted)
        return std::nullopt;
    // Read while the dialog still exists: closing it only hides the boxes, and they keep their
    // contents until it goes out of scope.
    return dialog.answers();
}

} // namespace kestrix
