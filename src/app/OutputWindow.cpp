#include "app/OutputWindow.h"

#include "app/Dialogs.h"
#include "core/OutputLinks.h"
#include "core/OutputRun.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Wine.h"
#include "qtsupport/LocalText.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrix {

namespace {

const char* const kStepNames[] = {"Run before", "Tool", "Run after"};
const QColor kErrorText(176, 0, 0);
const QColor kQuietText(96, 96, 96);
const QColor kLinkText(0, 64, 192);

// The 16 colours of a terminal's palette, then the 6 x 6 x 6 cube and the greys of the 256.
QColor indexedColour(std::uint32_t index) {
    static const QRgb basic[16] = {0x000000, 0xb00000, 0x008000, 0x906000, 0x0000c0, 0x900090,
                                   0x007070, 0x707070, 0x505050, 0xe00000, 0x00a000, 0xb08000,
                                   0x2040ff, 0xc000c0, 0x00a0a0, 0x303030};
    if (index < 16)
        return QColor(basic[index]);
    if (index < 232) {
        const std::uint32_t n = index - 16;
        const auto level = [](std::uint32_t v) {
            return v == 0 ? 0 : 55 + 40 * static_cast<int>(v);
        };
        return QColor(level(n / 36), level(n / 6 % 6), level(n % 6));
    }
    const int grey = 8 + 10 * static_cast<int>(index - 232);
    return QColor(grey, grey, grey);
}

QString seconds(std::uint32_t milliseconds) {
    return QString::number(milliseconds / 1000.0, 'f', milliseconds < 10000 ? 2 : 1) +
           QStringLiteral(" s");
}

QString signalName(int signal) {
    const char* name = ::strsignal(signal);
    return QStringLiteral("signal %1").arg(signal) +
           (name ? QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(name)) : QString());
}

QTextCharFormat plainFormat(const QColor& colour = {}, bool bold = false) {
    QTextCharFormat format;
    if (colour.isValid())
        format.setForeground(colour);
    if (bold)
        format.setFontWeight(QFont::Bold);
    return format;
}

} // namespace

OutputWindow::OutputWindow(QString toolName, Commands commands, QWidget* parent)
    : QWidget(parent, Qt::Window), toolName_(std::move(toolName)), commands_(std::move(commands)) {
    setObjectName(QStringLiteral("frmOutput"));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("txtOutput"));
    text_->setReadOnly(true);
    text_->setUndoRedoEnabled(false);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->viewport()->installEventFilter(this);
    text_->viewport()->setCursor(Qt::IBeamCursor);

    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    stop_->setObjectName(QStringLiteral("btnStop"));
    again_ = new QPushButton(QStringLiteral("Run Again"), this);
    again_->setObjectName(QStringLiteral("btnRunAgain"));
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("btnCopy"));
    auto* save = new QPushButton(QStringLiteral("Save As..."), this);
    save->setObjectName(QStringLiteral("btnSaveAs"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (commands_.stop)
            commands_.stop();
    });
    connect(again_, &QPushButton::clicked, this, [this] {
        if (commands_.runAgain)
            commands_.runAgain();
    });
    connect(copy, &QPushButton::clicked, this, &OutputWindow::copyAll);
    connect(save, &QPushButton::clicked, this, &OutputWindow::saveAs);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {stop_, again_, copy, save})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    resize(800, 480);
    showState();
}

void OutputWindow::append(const QString& text, const QTextCharFormat& format) {
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::End);
    const int firstBlock = cursor.blockNumber();
    cursor.insertText(text, format);
    // Each line remembers its step, whose folder a relative path in it is read from.
    for (QTextBlock block = text_->document()->findBlockByNumber(firstBlock); block.isValid();
         block = block.next())
        block.setUserState(static_cast<int>(currentStep_));
}

void OutputWindow::appendRuns(const std::vector<OutputRun>& runs, bool error) {
    for (const OutputRun& run : runs) {
        QColor colour;
        if (run.colour.kind == OutputColour::Kind::Indexed)
            colour = indexedColour(run.colour.value);
        else if (run.colour.kind == OutputColour::Kind::Rgb)
            colour = QColor(static_cast<QRgb>(run.colour.value));
        else if (error)
            colour = kErrorText;
        append(QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size())),
               plainFormat(colour, run.bold));
    }
}

void OutputWindow::add(const OutputEvent& event) {
    const std::size_t step = std::min<std::uint32_t>(event.step, 2);
    currentStep_ = static_cast<std::uint32_t>(step);
    // A line a step left unfinished ends before anything else is said.
    const auto newLine = [this] {
        if (!text_->document()->lastBlock().text().isEmpty())
            append(QStringLiteral("\n"), plainFormat());
    };
    switch (event.kind) {
    case OutputEvent::Kind::StepStarted: {
        folders_[step] = event.folder;
        QString line =
            QString::fromLatin1(kStepNames[step]) + QStringLiteral(": ") + fromLocal(event.program);
        for (const std::string& item : event.items)
            line += QStringLiteral(" [") + fromLocal(item) + QLatin1Char(']');
        if (!event.folder.empty())
            line += QStringLiteral("   in ") + fromLocal(event.folder);
        newLine();
        append(line + QLatin1Char('\n'), plainFormat(kQuietText, true));
        break;
    }
    case OutputEvent::Kind::Output: {
        const bool error = event.stream == OutputEvent::Stream::Err;
        appendRuns(decoders_[step][error ? 1 : 0].feed(event.bytes), error);
        break;
    }
    case OutputEvent::Kind::StepEnded: {
        for (int stream = 0; stream < 2; ++stream)
            appendRuns(decoders_[step][static_cast<std::size_t>(stream)].finish(), stream == 1);
        QString how;
        if (event.end == OutputEvent::End::NotStarted)
            how = QStringLiteral("Did not start: ") + fromLocal(event.why);
        else if (event.end == OutputEvent::End::Signalled)
            how = QStringLiteral("Ended by ") + signalName(event.status) +
                  QStringLiteral(" after ") + seconds(event.milliseconds);
        else
            how = QStringLiteral("Exited with status %1 after ").arg(event.status) +
                  seconds(event.milliseconds);
        newLine();
        append(how + QLatin1Char('\n'),
               plainFormat(event.failedStep() ? kErrorText : kQuietText, true));
        if (event.failedStep() && !failed_) {
            failed_ = true;
            failure_ = event.end == OutputEvent::End::NotStarted ? QStringLiteral("did not start")
                       : event.end == OutputEvent::End::Signalled
                           ? signalName(event.status)
                           : QStringLiteral("status %1").arg(event.status);
        }
        break;
    }
    case OutputEvent::Kind::Dropped:
        newLine();
        append(QStringLiteral("[%1 bytes of output left out here]\n").arg(event.dropped),
               plainFormat(kQuietText, true));
        break;
    case OutputEvent::Kind::ChainEnded:
        running_ = false;
        if (failed_)
            QApplication::alert(this); // urgent for the window manager
        break;
    }
    markLinks();
    showState();
}

void OutputWindow::restart() {
    text_->clear();
    running_ = true;
    failed_ = false;
    failure_.clear();
    folders_ = {};
    decoders_ = {};
    linkedUpTo_ = 0;
    showState();
}

QString OutputWindow::text() const {
    return text_->toPlainText();
}

void OutputWindow::showState() {
    const QString state = running_  ? QStringLiteral("running")
                          : failed_ ? QStringLiteral("failed: ") + failure_
                                    : QStringLiteral("done");
    setWindowTitle(toolName_ + QStringLiteral(" \u2014 ") + state);
    stop_->setEnabled(running_);
    again_->setEnabled(!running_);
}

void OutputWindow::markLinks() {
    QTextDocument* document = text_->document();
    // The last line may still grow, unless the run is over.
    const int complete = running_ ? document->blockCount() - 1 : document->blockCount();
    QTextCharFormat link;
    link.setForeground(kLinkText);
    link.setFontUnderline(true);
    for (; linkedUpTo_ < complete; ++linkedUpTo_) {
        const QTextBlock block = document->findBlockByNumber(linkedUpTo_);
        const QString line = block.text();
        const QByteArray utf8 = line.toUtf8();
        for (const OutputLink& found : findOutputLinks(
                 std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))) {
            // Byte offsets to the text's own positions.
            const int begin = static_cast<int>(
                QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(found.begin)).size());
            const int end = static_cast<int>(
                QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(found.end)).size());
            QTextCursor cursor(document);
            cursor.setPosition(block.position() + begin);
            cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(link);
        }
    }
}

bool OutputWindow::openLinkAt(int position) {
    const QTextBlock block = text_->document()->findBlock(position);
    if (!block.isValid())
        return false;
    const QString line = block.text();
    const QByteArray utf8 = line.toUtf8();
    const std::size_t at =
        static_cast<std::size_t>(line.left(position - block.position()).toUtf8().size());
    const int step = std::clamp(block.userState(), 0, 2);
    for (const OutputLink& found :
         findOutputLinks(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))))
        if (found.begin <= at && at < found.end) {
            const auto file = linkedFile(found.path, folders_[static_cast<std::size_t>(step)],
                                         commands_.windowsToUnix);
            if (!file || !commands_.open)
                return false;
            commands_.open(*file, found.line, found.column);
            return true;
        }
    return false;
}

bool OutputWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A drag that selects text is not a click on a link.
        if (mouse->button() == Qt::LeftButton && !text_->textCursor().hasSelection())
            openLinkAt(text_->cursorForPosition(mouse->position().toPoint()).position());
    }
    return QWidget::eventFilter(watched, event);
}

void OutputWindow::closeEvent(QCloseEvent* event) {
    if (!running_) {
        event->accept();
        return;
    }
    // Cancel is the default: a reflexive Enter neither stops the tool nor loses its window.
    const int chosen = dialogs::choose(
        this,
        {QStringLiteral("%1 is still running. Stop it?").arg(toolName_),
         dialogs::Icon::Question,
         {QStringLiteral("Stop"), QStringLiteral("Leave It Running"), QStringLiteral("Cancel")},
         2,
         2});
    if (chosen == 2) {
        event->ignore();
        return;
    }
    if (chosen == 0 && commands_.stop)
        commands_.stop();
    event->accept();
}

void OutputWindow::copyAll() {
    QGuiApplication::clipboard()->setText(text());
}

void OutputWindow::saveAs() {
    const auto chosen = dialogs::saveFileName(
        this, {QStringLiteral("Save the output of %1").arg(toolName_), {}, 1, {}});
    if (!chosen)
        return;
    try {
        const QByteArray bytes = text().toUtf8();
        platform::writeFileAtomically(
            toLocal(*chosen),
            std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& error) {
        dialogs::showError(this, error);
    }
}

int showOutputWindow(int channel) {
    // The first message is the run's request: the tool's name, the opener, the Wine context.
    FrameSplitter splitter;
    std::optional<OutputRunRequest> request;
    std::vector<std::string> early;
    char buffer[65536];
    while (!request && !splitter.broken()) {
        const ssize_t got = ::read(channel, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 1;
        for (std::string& message :
             splitter.feed(std::string_view(buffer, static_cast<std::size_t>(got)))) {
            if (!request)
                request = decodeOutputRunRequest(message);
            else
                early.push_back(std::move(message));
            if (!request)
                return 1; // not a run of ours
        }
    }
    if (!request)
        return 1;
    const auto command = [channel](OutputCommand what) {
        const std::string message = framed(std::string(1, static_cast<char>(what)));
        [[maybe_unused]] const ssize_t sent =
            ::send(channel, message.data(), message.size(), MSG_NOSIGNAL);
    };
    OutputWindow* shown = nullptr;
    OutputWindow::Commands commands;
    commands.stop = [command] { command(OutputCommand::Stop); };
    commands.runAgain = [command, &shown] {
        shown->restart();
        command(OutputCommand::RunAgain);
    };
    commands.open = [opener = request->openAtLine](const std::string& file, int line, int column) {
        const std::vector<std::string> items = openAtLineItems(opener, file, line, column);
        if (items.empty())
            return;
        const std::string program = platform::resolveProgram(items[0]).value_or(items[0]);
        const int pid = platform::startProcess(
            program, std::vector<std::string>(items.begin() + 1, items.end()));
        if (pid > 0)
            platform::waitForProcess(pid, 0);
    };
    if (request->wine.active)
        commands.windowsToUnix = [prefix = request->wine.prefix](const std::string& path) {
            return platform::unixPathOf(path, prefix);
        };
    OutputWindow window(fromLocal(request->chain.tool), std::move(commands));
    shown = &window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    const auto take = [&window](const std::string& message) {
        if (const auto event = decodeOutputEvent(message))
            window.add(*event);
    };
    for (const std::string& message : early)
        take(message);
    QSocketNotifier notifier(channel, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &window, [&] {
        const ssize_t got = ::read(channel, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            return;
        if (got <= 0 || splitter.broken()) {
            notifier.setEnabled(false);
            // The run's program is gone: what it sent is all there is.
            if (window.running()) {
                OutputEvent ended;
                ended.kind = OutputEvent::Kind::ChainEnded;
                window.add(ended);
            }
            return;
        }
        for (const std::string& message :
             splitter.feed(std::string_view(buffer, static_cast<std::size_t>(got))))
            take(message);
    });
    window.show();
    return QApplication::exec();
}

} // namespace kestrix
