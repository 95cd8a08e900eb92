/*
 * Shows a tool run's output in a window while it arrives, with a strip of the problems found in
 * it, clickable places in the text, a find bar and buttons to stop or repeat the run. add() takes
 * each event, updates the run's state at once and queues the event; flush() later writes the queue
 * in timed turns through writeText() and append(). append() also gathers the tool's text into
 * lines, which endToolLine() hands to the problem reader. Problems remember lines counted from the
 * run's start, and linesGone_ turns these into block numbers after old lines are cut. Methods that
 * read or search the text flush the queue first.
 */
#include "app/OutputWindow.h"

#include "app/Dialogs.h"
#include "app/ProblemList.h"
#include "core/OutputLinks.h"
#include "core/OutputRun.h"
#include "platform/Files.h"
#include "qtsupport/LocalText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeView>
#include <QVBoxLayout>
#include <chrono>

namespace kestrix {

namespace {

const QColor kErrorText(176, 0, 0);
const QColor kQuietText(96, 96, 96);
const QColor kHintText(150, 80, 0);
const QColor kLinkText(0, 64, 192);
const QColor kFoundBackground(255, 236, 128);
const QColor kMarkedBackground(255, 226, 226);
const QColor kNotFoundBackground(255, 200, 200);
// The time one turn spends putting waiting text on screen, at most once a frame, in pieces of
// at most kShownPiece bytes.
constexpr std::chrono::milliseconds kTurnBudget(15);
// Measured from the start of one turn to the start of the next: a 15 ms turn in a 40 ms frame
// leaves about 25 ms for input and for reading the channel.
constexpr std::chrono::milliseconds kFrame(40);
// The clock is looked at between pieces, so the size of a piece bounds how far a turn can run past
// its budget.
constexpr std::size_t kShownPiece = 64u << 10;

// The 16 colours of a terminal's palette, then the 6 x 6 x 6 cube and the greys of the 256.
QColor indexedColour(std::uint32_t index) {
    static const QRgb basic[16] = {0x000000, 0xb00000, 0x008000, 0x906000, 0x0000c0, 0x900090,
                                   0x007070, 0x707070, 0x505050, 0xe00000, 0x00a000, 0xb08000,
                                   0x2040ff, 0xc000c0, 0x00a0a0, 0x303030};
    // Index 208, for example, is in the cube: n is 192, which splits into 5, 2 and 0, and level()
    // makes these 255, 135 and 0, an orange.
    if (index < 16)
        return QColor(basic[index]);
    if (index < 232) {
        const std::uint32_t n = index - 16;
        // The steps are uneven: 0 stays 0, then 95, 135, 175, 215 and 255.
        const auto level = [](std::uint32_t v) {
            return v == 0 ? 0 : 55 + 40 * static_cast<int>(v);
        };
        return QColor(level(n / 36), level(n / 6 % 6), level(n % 6));
    }
    // Runs from 8 at index 232 to 238 at index 255, so the greys stop short of black and white,
    // which the cube already has.
    const int grey = 8 + 10 * static_cast<int>(index - 232);
    return QColor(grey, grey, grey);
}

// Two decimals below ten seconds, one from there on: 1234 gives "1.23 s" and 12345 gives "12.3 s".
QString seconds(std::uint32_t milliseconds) {
    return QString::number(milliseconds / 1000.0, 'f', milliseconds < 10000 ? 2 : 1) +
           QStringLiteral(" s");
}

// Gives for example "signal 15 (Terminated)"; the description is the system's own, in its local
// 8-bit encoding, and is left off when there is none.
QString signalName(int signal) {
    const char* name = ::strsignal(signal);
    return QStringLiteral("signal %1").arg(signal) +
           (name ? QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(name)) : QString());
}

// An invalid colour sets no foreground, so the text keeps the widget's own colour.
QTextCharFormat plainFormat(const QColor& colour = {}, bool bold = false) {
    QTextCharFormat format;
    if (colour.isValid())
        format.setForeground(colour);
    if (bold)
        format.setFontWeight(QFont::Bold);
    return format;
}

} // namespace

// problems is moved into sources_, and problems_ is then built from sources_.patterns, not from
// the emptied parameter. Members are initialised in the order of their declaration, so sources_
// has to stay declared before problems_.
OutputWindow::OutputWindow(QString toolName, Commands commands, ProblemSources problems,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), toolName_(std::move(toolName)), commands_(std::move(commands)),
      sources_(std::move(problems)), problems_(sources_.patterns) {
    setObjectName(QStringLiteral("frmOutput"));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("txtOutput"));
    text_->setReadOnly(true);
    // Without this the document would keep an undo step for output that nobody can edit, and
    // memory would grow with the run.
    text_->setUndoRedoEnabled(false);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Mouse and resize events go to the viewport, not to the text widget itself, so eventFilter()
    // watches it there. Mouse tracking makes moves arrive with no button down, which the pointing
    // hand over links needs.
    text_->viewport()->installEventFilter(this);
    text_->viewport()->setCursor(Qt::IBeamCursor);
    text_->viewport()->setMouseTracking(true);
    text_->setTabChangesFocus(true);
    // The place where output is written. It is separate from the user's cursor, so writing
    // disturbs neither a selection nor the reader's position, and it moves along with the text
    // inserted at it or cut before it.
    end_ = QTextCursor(text_->document());
    // Long lines wrap or scroll, as the user chose from the text's menu.
    wrapAction_ = new QAction(QStringLiteral("Wrap Lines"), this);
    wrapAction_->setObjectName(QStringLiteral("actWrapLines"));
    wrapAction_->setCheckable(true);
    connect(wrapAction_, &QAction::toggled, this, &OutputWindow::setWrapped);
    text_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(text_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The caller owns the standard menu, and popup() returns before the menu is closed, so the
        // menu deletes itself on closing.
        QMenu* menu = text_->createStandardContextMenu(at);
        menu->addSeparator();
        menu->addAction(wrapAction_);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(text_->viewport()->mapToGlobal(at));
    });

    // The problems strip, under the text, hidden while there are none.
    model_ = new ProblemList(
        problems_,
        [this](std::size_t index) -> const std::optional<std::string>& {
            // The lambda spells out its reference return type; without it, it would return a copy
            // of the cached entry instead of the entry itself.
            return problemFileOf(index);
        },
        this);
    strip_ = new QWidget(this);
    problemList_ = new QTreeView(strip_);
    problemList_->setObjectName(QStringLiteral("lstProblems"));
    problemList_->setModel(model_);
    problemList_->setRootIsDecorated(false);
    problemList_->setUniformRowHeights(true);
    problemList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    problemList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    problemList_->header()->setStretchLastSection(true);
    problemList_->setColumnWidth(0, 260);
    problemList_->installEventFilter(this);
    connect(problemList_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        goToProblem(static_cast<std::size_t>(index.row()));
    });
    leftOutNote_ = new QLabel(strip_);
    leftOutNote_->setObjectName(QStringLiteral("lblProblemsLeftOut"));
    leftOutNote_->hide();
    auto* stripLayout = new QVBoxLayout(strip_);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(problemList_);
    stripLayout->addWidget(leftOutNote_);
    strip_->hide();
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(text_);
    split->addWidget(strip_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    // The find bar, above the buttons, shown by Ctrl+F.
    findBar_ = new QWidget(this);
    findEdit_ = new QLineEdit(findBar_);
    findEdit_->setObjectName(QStringLiteral("edtFind"));
    findEdit_->setPlaceholderText(QStringLiteral("Find (Return: next, Shift+Return: previous)"));
    findEdit_->installEventFilter(this);
    auto* findNext = new QPushButton(QStringLiteral("Next"), findBar_);
    findNext->setObjectName(QStringLiteral("btnFindNext"));
    auto* findPrevious = new QPushButton(QStringLiteral("Previous"), findBar_);
    findPrevious->setObjectName(QStringLiteral("btnFindPrevious"));
    // Each change of the sought text searches again from the present match (again is false), while
    // the buttons and Return move on to another match.
    connect(findEdit_, &QLineEdit::textChanged, this, [this] { find(false, false); });
    connect(findNext, &QPushButton::clicked, this, [this] { find(false, true); });
    connect(findPrevious, &QPushButton::clicked, this, [this] { find(true, true); });
    auto* findLayout = new QHBoxLayout(findBar_);
    findLayout->setContentsMargins(0, 0, 0, 0);
    auto* findLabel = new QLabel(QStringLiteral("&Find:"), findBar_);
    findLabel->setBuddy(findEdit_);
    findLayout->addWidget(findLabel);
    findLayout->addWidget(findEdit_, 1);
    findLayout->addWidget(findNext);
    findLayout->addWidget(findPrevious);
    findBar_->hide();
    // Links are marked a moment after the text moves, once for many pieces of output.
    linkTimer_.setSingleShot(true);
    linkTimer_.setInterval(30);
    connect(&linkTimer_, &QTimer::timeout, this, &OutputWindow::markVisibleLinks);
    // Text is shown in turns of a bounded time, so that output however fast leaves the
    // window answering.
    flushTimer_.setSingleShot(true);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { flush(kTurnBudget); });
    // A timer already running is left alone, not started afresh: during steady scrolling the links
    // are still marked about every 30 ms instead of only after the scrolling ends.
    const auto later = [this] {
        if (!linkTimer_.isActive())
            linkTimer_.start();
    };
    connect(text_->verticalScrollBar(), &QScrollBar::valueChanged, this, later);
    connect(text_->horizontalScrollBar(), &QScrollBar::valueChanged, this, later);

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
    // Shown once a device's hint has a fix to paste in a terminal.
    copyFix_ = new QPushButton(QStringLiteral("Copy Fix"), this);
    copyFix_->setObjectName(QStringLiteral("btnCopyFix"));
    copyFix_->setToolTip(QStringLiteral("Copy the fix for the device that could not be opened"));
    copyFix_->hide();
    // The fix is read at the click, so the button copies the one told last.
    connect(copyFix_, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(deviceFix_); });
    connect(stop_, &QPushButton::clicked, this, [this] { stopRun(); });
    // The window does not clear itself here. The command's owner calls restart() before it asks
    // for the new run, so that no event of that run meets the state of the old one.
    connect(again_, &QPushButton::clicked, this, [this] {
        if (commands_.runAgain)
            commands_.runAgain();
    });
    connect(copy, &QPushButton::clicked, this, &OutputWindow::copyAll);
    connect(save, &QPushButton::clicked, this, &OutputWindow::saveAs);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {stop_, again_, copy, save, copyFix_})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(findBar_);
    layout->addLayout(buttons);
    resize(800, 480);
    showState();
}

// A link found in one shown line. The cursor follows its text when earlier lines are cut; problem
// is set when the line is one the problem reader recognised, whose file is then looked up through
// problemFileOf().
struct OutputWindow::FoundLink {
    QTextCursor place; // the link's text, selected
    OutputLink link;
    std::size_t step;
    std::optional<std::size_t> problem; // the problem whose place it is
};

// Writes text at the end of the document, breaking lines that pass kMaxLineCharacters. stepStart
// is the step whose text begins here, or -1 for none; tool marks text that came from the tool,
// which is also gathered for the problem reader, as the window's own lines must not be.
void OutputWindow::append(const QString& text, const QTextCharFormat& format, int stepStart,
                          bool tool) {
    if (stepStart >= 0) {
        stepStarts_.emplace_back(end_, static_cast<std::size_t>(stepStart));
        // The saved cursor stands exactly where the next text goes in. Without this it would be
        // pushed along by that insertion and no longer mark the step's start.
        stepStarts_.back().first.setKeepPositionOnInsert(true);
    }
    // The tool's line as far as it goes, for the problem reader, which reads no further.
    const auto keep = [this, tool](const QString& piece) {
        if (!tool || piece.isEmpty())
            return;
        // The line's number is taken at its first character, before insertion, and counts from the
        // start of the run. An empty piece does not begin a line, so blank lines of the tool never
        // reach the reader.
        if (!inToolLine_) {
            inToolLine_ = true;
            toolLineAt_ = linesGone_ + end_.blockNumber();
        }
        const qsizetype room = static_cast<qsizetype>(kMostProblemLineBytes) - toolLine_.size();
        if (room > 0)
            toolLine_ += piece.left(room);
    };
    // Long lines are broken: count the characters since the last line break.
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), from);
        const qsizetype upTo = lineEnd < 0 ? text.size() : lineEnd;
        const qsizetype room = kMaxLineCharacters - lineLength_;
        // With a limit of 10, 25 characters would show as 10, 10 and 5. The line gathered for the
        // reader is not ended at such a break, so it is still read as one. A line of exactly the
        // limit is left whole until one more character comes; room is then 0, just a line break
        // goes in, and the next pass has the full room.
        if (upTo - from > room) {
            const QString piece = text.mid(from, room);
            keep(piece);
            end_.insertText(piece + QLatin1Char('\n'), format);
            from += room;
            lineLength_ = 0;
        } else if (lineEnd < 0) {
            // No line break yet: the line stays open, and lineLength_ carries its length over to
            // the next call.
            const QString piece = from == 0 ? text : text.mid(from);
            keep(piece);
            end_.insertText(piece, format);
            lineLength_ += static_cast<int>(upTo - from);
            break;
        } else {
            keep(text.mid(from, lineEnd - from));
            end_.insertText(text.mid(from, lineEnd + 1 - from), format);
            lineLength_ = 0;
            from = lineEnd + 1;
            if (tool)
                endToolLine();
        }
    }
}

// Hands a finished line of the tool to the problem reader and the device check. The line break has
// to be in the document already, because tellDeviceFailure() may write a line of its own at the
// end. Does nothing when no line was begun, so it can be called whenever a line might be open.
void OutputWindow::endToolLine() {
    if (!inToolLine_)
        return;
    inToolLine_ = false;
    const QByteArray utf8 = toolLine_.toUtf8();
    toolLine_.clear();
    // Blank lines trim to nothing and leave this empty, so it ends up as the first line with
    // something in it. It is kept apart from the document, where that line may be cut later.
    if (firstOutputLine_.isEmpty())
        firstOutputLine_ = QString::fromUtf8(utf8).trimmed();
    const std::string_view line(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // The strip is not touched here: the flag lets showNewProblems() update it once for a whole
    // turn, however many problems the turn brought.
    if (problems_.read(writingStep_, line, toolLineAt_))
        problemsAdded_ = true;
    tellDeviceFailure(line);
}

// Tells each kind of device failure once per run, since a tool may repeat the same error on many
// lines. A failure without a hint is remembered too, and is not looked up again.
void OutputWindow::tellDeviceFailure(std::string_view line) {
    const auto failure = deviceFailureIn(line);
    if (!failure ||
        std::find(toldFailures_.begin(), toldFailures_.end(), *failure) != toldFailures_.end())
        return;
    toldFailures_.push_back(*failure);
    const FailureHint hint = failureHint(devices_, *failure);
    if (hint.text.empty())
        return;
    // Under the line that failed, in Kestrix's own voice; the tool's next line follows it.
    end_.insertText(QStringLiteral("\u26a0 ") + fromLocal(hint.text) + QLatin1Char('\n'),
                    plainFormat(kHintText, true));
    lineLength_ = 0;
    if (!hint.fix.empty()) {
        deviceFix_ = fromLocal(hint.fix);
        copyFix_->show();
    }
}

// Brings the strip up to date with the problems read since the last call. The cache of files grows
// before the model does, because the model asks for files through problemFileOf().
void OutputWindow::showNewProblems() {
    if (!problemsAdded_)
        return;
    problemsAdded_ = false;
    problemFiles_.resize(problems_.problems().size());
    model_->grow(static_cast<int>(problems_.problems().size()));
    if (problems_.leftOut() > 0) {
        leftOutNote_->setText(
            QStringLiteral("%1 more problems were left out.").arg(problems_.leftOut()));
        leftOutNote_->show();
    }
    strip_->show();
    showState();
}

QTextBlock OutputWindow::blockOfLine(std::int64_t line) const {
    // Once lines gave way, the first block says so and stands for none of them.
    const std::int64_t block = line - linesGone_;
    if (block < (linesLeftOut_ > 0 ? 1 : 0) || block > std::numeric_limits<int>::max())
        return {};
    return text_->document()->findBlockByNumber(static_cast<int>(block));
}

// Where a relative path of the given step is looked for. makeFolder is the folder recorded with a
// problem, and is empty for a plain link.
ProblemPlaces OutputWindow::placesOf(std::size_t step, const std::string& makeFolder) const {
    return {makeFolder, folders_[std::min<std::size_t>(step, 2)], sources_.projectFile,
            sources_.unitFile};
}

// Looks a problem's file up on first need and remembers the answer until the next run. There are
// two levels: the outer optional is empty until the lookup was made, the inner one stays empty
// when no file was found, so a miss is not searched again. The returned reference lasts until
// problemFiles_ grows or is cleared.
const std::optional<std::string>& OutputWindow::problemFileOf(std::size_t index) {
    if (problemFiles_.size() < problems_.problems().size())
        problemFiles_.resize(problems_.problems().size());
    auto& file = problemFiles_[index];
    if (!file) {
        const RunProblem& found = problems_.problems()[index];
        file.emplace();
        if (!found.problem.file.empty())
            *file = problemFile(found.problem.file, placesOf(found.step, found.makeFolder),
                                platform::fileExists, commands_.windowsToUnix);
    }
    return *file;
}

void OutputWindow::leaveOutOldestPending() {
    // Output that waits beyond the bound would be left out once shown anyway: the oldest
    // waiting output gives way now, before it costs the time to show it, and the window says
    // how much there was.
    while (pendingBytes_ > kMaxPendingBytes) {
        // Output alone gives way: starts and ends of steps have to be shown whatever the backlog,
        // so with no output left to drop the loop stops even above the bound.
        const auto output = std::find_if(pending_.begin(), pending_.end(), [](const auto& e) {
            return e.kind == OutputEvent::Kind::Output;
        });
        if (output == pending_.end())
            return;
        const std::size_t size = output->bytes.size();
        pendingBytes_ -= size;
        // Neighbouring gaps of one step become one. If 100 and then 200 waiting bytes of a step
        // are dropped, the first event turns into a gap of 100, the second is added to it and
        // erased, and one line tells of 300 bytes. Another event between them keeps the gaps
        // apart, each at its own place in the text.
        if (output != pending_.begin() && std::prev(output)->kind == OutputEvent::Kind::Dropped &&
            std::prev(output)->step == output->step) {
            std::prev(output)->dropped += size;
            pending_.erase(output);
        } else {
            output->kind = OutputEvent::Kind::Dropped;
            output->dropped = size;
            output->bytes.clear();
        }
    }
}

void OutputWindow::scheduleFlush() {
    if (flushTimer_.isActive() || pending_.empty())
        return;
    // While output comes, at most one turn of showing text a frame: between them the window
    // answers and the reader takes in what comes. Once it stops, the rest is shown at once,
    // in turns.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - lastFlush_);
    // With output coming, a turn that began 10 ms ago makes the next wait 30 ms; one that began
    // 500 ms ago would give a negative wait, which is raised to 0. A wait of 0 still goes through
    // the event loop, so input gets its turn.
    flushTimer_.start(outputComing_ ? std::clamp(kFrame - since, kFrame.zero(), kFrame)
                                    : kFrame.zero());
}

// Writes waiting events until the budget is spent; a budget of zero means no limit, for callers
// that need the whole text now. At least one piece is written each time, as the clock is read
// after it.
void OutputWindow::flush(std::chrono::milliseconds budget) {
    const auto now = std::chrono::steady_clock::now();
    lastFlush_ = now;
    // A turn with nothing added since the previous one means that output has paused, so
    // scheduleFlush() lets the rest follow without waiting for the frame.
    outputComing_ = addedSinceFlush_;
    addedSinceFlush_ = false;
    const auto until =
        budget == budget.zero() ? std::chrono::steady_clock::time_point::max() : now + budget;
    // A reader at the end follows the output; one who scrolled up stays where he is.
    QScrollBar* bar = text_->verticalScrollBar();
    // Has to be read before anything is inserted, as new lines raise the maximum and a reader at
    // the end would no longer seem to be there.
    const bool following = bar->value() == bar->maximum();
    // One edit block for the turn, so the document is laid out once and not for each run of text.
    end_.beginEditBlock();
    while (!pending_.empty()) {
        OutputEvent& next = pending_.front();
        // 150 KiB are shown as 64, 64 and 22. The shortened event stays at the front of the queue,
        // so the order holds even if the turn ends between two parts.
        if (next.kind == OutputEvent::Kind::Output && next.bytes.size() > kShownPiece) {
            // A large piece is shown in parts, so that a turn keeps to its time.
            OutputEvent part = next;
            part.bytes.resize(kShownPiece);
            next.bytes.erase(0, kShownPiece);
            pendingBytes_ -= kShownPiece;
            writeText(part);
        } else {
            pendingBytes_ -= next.bytes.size();
            writeText(next);
            pending_.pop_front();
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    end_.endEditBlock();
    // Cut once the turn's edit block is closed, and before the scroll bar is moved, so that the
    // end scrolled to is that of the shortened text.
    leaveOutOldestLines();
    showNewProblems();
    if (following)
        bar->setValue(bar->maximum());
    scheduleFlush();
    if (!linkTimer_.isActive())
        linkTimer_.start();
}

void OutputWindow::appendRuns(const std::vector<OutputRun>& runs, bool error) {
    for (const OutputRun& run : runs) {
        // A colour chosen by the tool wins over the red of the error stream; with neither, the
        // colour stays invalid and the default is used. QColor ignores the alpha byte of an Rgb
        // value, so a plain 24-bit number shows as opaque.
        QColor colour;
        if (run.colour.kind == OutputColour::Kind::Indexed)
            colour = indexedColour(run.colour.value);
        else if (run.colour.kind == OutputColour::Kind::Rgb)
            colour = QColor(static_cast<QRgb>(run.colour.value));
        else if (error)
            colour = kErrorText;
        append(QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size())),
               plainFormat(colour, run.bold), -1, true);
    }
}

// Keeps the document within its bounds on characters and lines by replacing the oldest lines with
// one that says how many are gone.
void OutputWindow::leaveOutOldestLines() {
    QTextDocument* document = text_->document();
    if (document->characterCount() <= kMaxShownCharacters &&
        document->blockCount() <= kMaxShownLines)
        return;
    // Down to seven eighths of either bound at once, so that this happens seldom.
    const int keepCharacters = kMaxShownCharacters / 8 * 7;
    const int keepLines = kMaxShownLines / 8 * 7;
    // Each bound proposes a first line to keep and the later one wins. When the lines alone are
    // too many, the character position may be negative; that gives an invalid block numbered -1,
    // and the line count decides.
    QTextBlock first = document->findBlock(document->characterCount() - keepCharacters);
    if (const int byLines = document->blockCount() - keepLines; byLines > first.blockNumber())
        first = document->findBlockByNumber(byLines);
    // The text to keep starts in the very first line, so there is no whole line before it to cut.
    if (first.blockNumber() < 1)
        return;
    // The line saying what was left out is the first line, and goes with the rest.
    linesLeftOut_ += first.blockNumber() - (linesLeftOut_ > 0 ? 1 : 0);
    linesGone_ += first.blockNumber() - 1;
    QTextCursor cut(document);
    cut.setPosition(first.position(), QTextCursor::KeepAnchor);
    cut.insertText(QStringLiteral("[%1 earlier lines left out]\n").arg(linesLeftOut_),
                   plainFormat(kQuietText, true));
}

// Writes one event into the document. Called in the order of arrival, which the decoders and the
// gathering of lines rely on.
void OutputWindow::writeText(const OutputEvent& event) {
    // Limits the step to the last index of the per-step arrays, so a larger number in an event
    // cannot reach outside them.
    const std::size_t step = std::min<std::uint32_t>(event.step, 2);
    // A line a step left unfinished ends before anything else is said.
    const auto newLine = [this] {
        if (lineLength_ > 0)
            append(QStringLiteral("\n"), plainFormat());
        endToolLine();
    };
    if (step != writingStep_)
        newLine(); // one step's line is never read as another's
    // Set after newLine(), so that a line left open by the previous step is still read under that
    // step.
    writingStep_ = step;
    switch (event.kind) {
    case OutputEvent::Kind::StepStarted: {
        QString line =
            fromLocal(kChainStepNames[step]) + QStringLiteral(": ") + fromLocal(event.program);
        for (const std::string& item : event.items)
            line += QStringLiteral(" [") + fromLocal(item) + QLatin1Char(']');
        if (!event.folder.empty())
            line += QStringLiteral("   in ") + fromLocal(event.folder);
        newLine();
        append(line + QLatin1Char('\n'), plainFormat(kQuietText, true), static_cast<int>(step));
        break;
    }
    case OutputEvent::Kind::Output: {
        const bool error = event.stream == OutputEvent::Stream::Err;
        // Each stream of each step has its own decoder, kept from one event to the next, so pieces
        // of the two streams may alternate without mixing their state.
        appendRuns(decoders_[step][error ? 1 : 0].feed(event.bytes), error);
        break;
    }
    case OutputEvent::Kind::StepEnded: {
        // What the decoders still hold has to come out before the line that tells how the step
        // ended.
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
        break;
    }
    case OutputEvent::Kind::Dropped:
        decoders_[step] = {}; // what follows a gap starts afresh
        newLine();
        append(QStringLiteral("[%1 bytes of output left out here]\n").arg(event.dropped),
               plainFormat(kQuietText, true));
        break;
    // add() takes these events in without queueing them; the case is here to complete the switch.
    case OutputEvent::Kind::StepGroup:
        break;
    case OutputEvent::Kind::ChainEnded:
        // The title says how the run ended once its last line is shown, not before.
        endShown_ = true;
        showState();
        if (failed_)
            QApplication::alert(this); // urgent for the window manager
        break;
    }
}

// Takes in the next event of the run. State that buttons and closing depend on changes here, ahead
// of the text: Stop is disabled as soon as the run ends, while the title says "running" until its
// last line is shown.
void OutputWindow::add(const OutputEvent& event) {
    // The run's state is known at once, even while its text still waits.
    const std::size_t step = std::min<std::uint32_t>(event.step, 2);
    if (event.kind == OutputEvent::Kind::StepStarted)
        folders_[step] = event.folder;
    if (event.kind == OutputEvent::Kind::StepGroup) {
        // Kept for Stop in case the runner is lost. 0 means no group, and the entry goes back to 0
        // when the step ends, so that a group already over is not ended later under a number that
        // may have been reused.
        groups_[step] = event.group;
        return; // nothing to show
    }
    if (event.kind == OutputEvent::Kind::StepEnded)
        groups_[step] = 0;
    // The first failing step gives the reason in the title; later failures do not replace it.
    if (event.kind == OutputEvent::Kind::StepEnded && event.failedStep() && !failed_) {
        failed_ = true;
        failure_ = event.end == OutputEvent::End::NotStarted ? QStringLiteral("did not start")
                   : event.end == OutputEvent::End::Signalled
                       ? signalName(event.status)
                       : QStringLiteral("status %1").arg(event.status);
    }
    if (event.kind == OutputEvent::Kind::ChainEnded)
        running_ = false;
    pendingBytes_ += event.bytes.size();
    pending_.push_back(event);
    addedSinceFlush_ = outputComing_ = true;
    leaveOutOldestPending();
    scheduleFlush();
    showState();
}

// While the runner is there it is asked to stop the run, and the run's end arrives as events like
// any other. Once it is lost, the steps' process groups are ended from here, and running_ is
// cleared by hand because no such event will come.
void OutputWindow::stopRun() {
    stopAsked_ = true;
    if (!runnerLost_) {
        if (commands_.stop)
            commands_.stop();
        return;
    }
    // Each group is set to 0 as it is ended, so a second Stop does not end it again.
    for (std::uint32_t& group : groups_)
        if (group != 0 && commands_.endGroup)
            commands_.endGroup(std::exchange(group, 0));
    running_ = false;
    showState();
}

// Called when the channel closes. After the run's end that is nothing unusual and is not
// mentioned. Before it, the run counts as still running if a step has a known group, which keeps
// Stop enabled and the question on closing.
void OutputWindow::runnerLost() {
    if (!running_)
        return;
    runnerLost_ = true;
    const bool mayRun =
        std::any_of(groups_.begin(), groups_.end(), [](std::uint32_t group) { return group != 0; });
    running_ = mayRun; // Stop can still end what runs
    append(QStringLiteral("\nkestrix-run ended unexpectedly%1\n")
               .arg(mayRun ? QStringLiteral(": the tool may still be running (Stop ends it)")
                           : QString()),
           plainFormat(kErrorText, true));
    showState();
}

// Empties the window for another run. Line numbers start again from 0, so the problems, the marked
// line and linesGone_ have to be reset together, or old problems would point into the new text.
// Events still waiting belong to the old run and are thrown away.
void OutputWindow::restart() {
    text_->clear();
    running_ = true;
    endShown_ = false;
    failed_ = false;
    failure_.clear();
    end_ = QTextCursor(text_->document());
    lineLength_ = 0;
    linesLeftOut_ = 0;
    folders_ = {};
    stepStarts_.clear();
    pending_.clear();
    pendingBytes_ = 0;
    decoders_ = {};
    stopAsked_ = false;
    problems_.clear();
    linesGone_ = 0;
    toolLine_.clear();
    inToolLine_ = false;
    problemsAdded_ = false;
    firstOutputLine_.clear();
    problemFiles_.clear();
    currentProblem_ = -1;
    markedLine_ = -1;
    model_->clear();
    leftOutNote_->hide();
    strip_->hide();
    toldFailures_.clear();
    deviceFix_.clear();
    copyFix_->hide();
    showState();
}

// The text as shown, after writing what waits: it includes the window's own lines, and a notice in
// place of lines that were cut.
QString OutputWindow::text() {
    flush(std::chrono::milliseconds::zero());
    return text_->toPlainText();
}

void OutputWindow::showState() {
    // The first case that holds wins. A lost runner outranks the rest, and "stopped" needs a
    // failed step besides the request: a run that still succeeds after Stop is "done".
    QString state = runnerLost_             ? QStringLiteral("runner ended unexpectedly")
                    : !endShown_            ? QStringLiteral("running")
                    : failed_ && stopAsked_ ? QStringLiteral("stopped")
                    : failed_               ? QStringLiteral("failed: ") + failure_
                                            : QStringLiteral("done");
    if (const std::string counts = problemCounts(problems_.errors(), problems_.warnings());
        !counts.empty())
        state += QStringLiteral(" (") + fromLocal(counts) + QLatin1Char(')');
    setWindowTitle(toolName_ + QStringLiteral(" \u2014 ") + state);
    stop_->setEnabled(running_);
    // Waits for the last line to be shown, since a new run clears the text. It stays off once the
    // runner is lost, as nobody is left to take the command.
    again_->setEnabled(!running_ && endShown_ && !runnerLost_);
}

// Finds the links of one shown line, working out their places anew at each call.
std::vector<OutputWindow::FoundLink> OutputWindow::linksIn(const QTextBlock& block) {
    std::vector<FoundLink> links;
    // The step whose text the line is: a relative path is read from its folder.
    std::size_t step = 1;
    // The starts are in the order of writing, so the last one at or before the line is its step.
    // Starts inside text that was cut fall together at the front, and the last of them still wins.
    // Step 1 stands in when no start comes before the line.
    for (const auto& [start, which] : stepStarts_)
        if (start.position() <= block.position())
            step = which;
    // Links are found in UTF-8 and counted in bytes, the document in UTF-16 units. In "é a.c" the
    // file begins at byte 3 but at position 2, as é takes two bytes and one unit.
    const QByteArray utf8 = block.text().toUtf8();
    // Byte offsets to the text's own positions.
    const auto at = [&](std::size_t bytes) {
        // A problem's offsets count along the tool's whole line, while the block may hold just the
        // first part of a broken one; an offset past the block is held at its end.
        bytes = std::min(bytes, static_cast<std::size_t>(utf8.size()));
        return block.position() +
               static_cast<int>(
                   QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(bytes)).size());
    };
    // A problem's line links its place, and only when its file was found.
    if (const auto index = problems_.onLine(linesGone_ + block.blockNumber())) {
        const Problem& problem = problems_.problems()[*index].problem;
        // A recognised problem whose file was not found gives no link at all; the general search
        // below is not tried for it.
        if (!problemFileOf(*index) || problem.end <= problem.begin)
            return links;
        QTextCursor place(text_->document());
        place.setPosition(at(problem.begin));
        place.setPosition(at(problem.end), QTextCursor::KeepAnchor);
        links.push_back({place,
                         {problem.begin, problem.end, problem.file, problem.line, problem.column},
                         step,
                         index});
        return links;
    }
    for (const OutputLink& found : findOutputLinks(
             std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))) {
        QTextCursor place(text_->document());
        place.setPosition(at(found.begin));
        place.setPosition(at(found.end), QTextCursor::KeepAnchor);
        links.push_back({place, found, step, std::nullopt});
    }
    return links;
}

// The end of a link is not part of it: a link at positions 5 to 9 is hit from 5 to 8.
std::optional<OutputWindow::FoundLink> OutputWindow::linkAt(int position) {
    for (FoundLink& link : linksIn(text_->document()->findBlock(position)))
        if (link.place.selectionStart() <= position && position < link.place.selectionEnd())
            return std::move(link);
    return std::nullopt;
}

// Marks the lines in view, not the whole document, so the cost does not grow with the output. That
// is why scrolling, resizing and new text each call for it again. The new list replaces the
// previous marks.
void OutputWindow::markVisibleLinks() {
    QTextCharFormat format;
    format.setForeground(kLinkText);
    format.setFontUnderline(true);
    QTextCharFormat foundFormat;
    foundFormat.setBackground(kFoundBackground);
    const QString sought = findBar_->isVisible() ? findEdit_->text() : QString();
    QList<QTextEdit::ExtraSelection> shown;
    // The problem last gone to: its whole line, under the rest.
    if (const QTextBlock marked = blockOfLine(markedLine_); markedLine_ >= 0 && marked.isValid()) {
        QTextEdit::ExtraSelection line;
        line.cursor = QTextCursor(marked);
        line.format.setBackground(kMarkedBackground);
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        shown.push_back(line);
    }
    const QRect area = text_->viewport()->rect();
    const QTextBlock last = text_->cursorForPosition(area.bottomLeft()).block();
    for (QTextBlock block = text_->cursorForPosition(area.topLeft()).block(); block.isValid();
         block = block.next()) {
        for (const FoundLink& link : linksIn(block))
            shown.push_back({link.place, format});
        if (!sought.isEmpty()) {
            const QString text = block.text();
            // Matches do not overlap: "aa" in "aaaa" is marked at 0 and 2. The check for empty
            // text above also keeps this loop from standing still.
            for (qsizetype at = text.indexOf(sought, 0, Qt::CaseInsensitive); at >= 0;
                 at = text.indexOf(sought, at + sought.size(), Qt::CaseInsensitive)) {
                QTextCursor place(block);
                place.setPosition(block.position() + static_cast<int>(at));
                place.setPosition(block.position() + static_cast<int>(at + sought.size()),
                                  QTextCursor::KeepAnchor);
                shown.push_back({place, foundFormat});
            }
        }
        if (block == last)
            break;
    }
    text_->setExtraSelections(shown);
}

// Opens the file a link names and tells whether it did. A problem's file comes from the cache; a
// plain link is looked up at each click, so a file made since is found.
bool OutputWindow::openLinkAt(int position) {
    flush(std::chrono::milliseconds::zero());
    const auto found = linkAt(position);
    if (!found)
        return false;
    const auto file = found->problem ? problemFileOf(*found->problem)
                                     : problemFile(found->link.path, placesOf(found->step, {}),
                                                   platform::fileExists, commands_.windowsToUnix);
    if (!file || !commands_.open)
        return false;
    commands_.open(*file, found->link.line, found->link.column);
    return true;
}

// Selects the problem in the list, marks and centres its line, and opens its file at the place. If
// the line was already cut from the text, the text does not move, but the file is opened all the
// same.
void OutputWindow::goToProblem(std::size_t index) {
    flush(std::chrono::milliseconds::zero());
    if (index >= problems_.problems().size())
        return;
    currentProblem_ = static_cast<int>(index);
    const RunProblem& found = problems_.problems()[index];
    {
        const QSignalBlocker quiet(problemList_);
        problemList_->setCurrentIndex(model_->index(static_cast<int>(index), 0));
    }
    if (const QTextBlock block = blockOfLine(found.line); block.isValid()) {
        markedLine_ = found.line;
        text_->setTextCursor(QTextCursor(block));
        text_->centerCursor();
    }
    markVisibleLinks();
    if (const auto& file = problemFileOf(index); file && commands_.open)
        commands_.open(*file, found.problem.line, found.problem.column);
}

void OutputWindow::nextProblem(bool backwards) {
    flush(std::chrono::milliseconds::zero());
    const auto count = static_cast<int>(problems_.problems().size());
    if (count == 0)
        return;
    // With 5 problems, going back from 0 gives (0 + 4) % 5 = 4, and going on from 4 gives 0.
    // Adding count - 1 instead of subtracting 1 keeps the remainder from being negative. With none
    // chosen yet it starts at the first or, backwards, at the last.
    const int next = currentProblem_ < 0 ? (backwards ? count - 1 : 0)
                                         : (currentProblem_ + (backwards ? count - 1 : 1)) % count;
    goToProblem(static_cast<std::size_t>(next));
}

bool OutputWindow::wrapped() const {
    return text_->lineWrapMode() != QPlainTextEdit::NoWrap;
}

void OutputWindow::setWrapped(bool wrap) {
    text_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // The menu's action calls here when toggled. Blocking its signals lets a direct call set the
    // tick as well without coming back here.
    const QSignalBlocker quiet(wrapAction_);
    wrapAction_->setChecked(wrap);
}

void OutputWindow::openFind() {
    findBar_->show();
    // What is selected is what is sought, as in an editor.
    if (const QString selected = text_->textCursor().selectedText();
        !selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        findEdit_->setText(selected);
    findEdit_->setFocus();
    findEdit_->selectAll();
    markVisibleLinks();
}

void OutputWindow::closeFind() {
    findBar_->hide();
    text_->setFocus();
    markVisibleLinks();
}

void OutputWindow::find(bool backwards, bool again) {
    flush(std::chrono::milliseconds::zero());
    const QString sought = findEdit_->text();
    QPalette palette = findEdit_->palette();
    // The plain background is put back first, so both a match and an emptied field clear the
    // colour of an earlier miss.
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    if (!sought.isEmpty()) {
        QTextCursor from = text_->textCursor();
        // Typing on finds the longer text where the shorter one was.
        if (!again && !backwards)
            from.setPosition(from.selectionStart());
        const QTextDocument::FindFlags flags =
            backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
        QTextCursor found = text_->document()->find(sought, from, flags);
        if (found.isNull()) {
            // Nothing further on: one more search from the other end of the text, so the search
            // goes round.
            QTextCursor round(text_->document());
            if (backwards)
                round.movePosition(QTextCursor::End);
            found = text_->document()->find(sought, round, flags);
        }
        if (found.isNull()) {
            palette.setColor(QPalette::Base, kNotFoundBackground);
        } else {
            text_->setTextCursor(found);
            text_->ensureCursorVisible();
        }
    }
    findEdit_->setPalette(palette);
    markVisibleLinks();
}

// Gets the keys that the focused child did not use itself. Escape closes the find bar if it is
// open, and otherwise goes on to the base class.
void OutputWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F8) {
        nextProblem(event->modifiers().testFlag(Qt::ShiftModifier));
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        openFind();
        return;
    }
    if (event->key() == Qt::Key_Escape && findBar_->isVisible()) {
        closeFind();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Adds keys to the find field and the problem list, and links to the text. Returning true keeps
// the key from the widget; mouse and resize events go on to it, so selecting text works as usual.
bool OutputWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == findEdit_ && enter) {
            find(key->modifiers().testFlag(Qt::ShiftModifier), true);
            return true;
        }
        if (watched == findEdit_ && key->key() == Qt::Key_Escape) {
            closeFind();
            return true;
        }
        if (watched == problemList_ && enter && problemList_->currentIndex().isValid()) {
            goToProblem(static_cast<std::size_t>(problemList_->currentIndex().row()));
            return true;
        }
    }
    // A new size brings other lines into view without the scroll bars having to move, so the links
    // are marked again from here.
    if (watched == text_->viewport() && event->type() == QEvent::Resize && !linkTimer_.isActive())
        linkTimer_.start();
    if (watched == text_->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        text_->viewport()->setCursor(linkAt(text_->cursorForPosition(at).position())
                                         ? Qt::PointingHandCursor
                                         : Qt::IBeamCursor);
    }
    if (watched == text_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A drag that selects text is not a click on a link.
        if (mouse->button() == Qt::LeftButton && !text_->textCursor().hasSelection())
            openLinkAt(text_->cursorForPosition(mouse->position().toPoint()).position());
    }
    return QWidget::eventFilter(watched, event);
}

// closed() is sent once the close is certain. Its receiver ends the channel and later deletes the
// window, so nothing that needs the channel may come after it.
void OutputWindow::closeEvent(QCloseEvent* event) {
    if (!running_) {
        event->accept();
        emit closed();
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
    // Has to come before closed(), which ends the channel that Stop is sent over. The middle
    // choice falls through to here and closes the window with the tool still running.
    if (chosen == 0)
        stopRun();
    event->accept();
    emit closed();
}

void OutputWindow::copyAll() {
    QGuiApplication::clipboard()->setText(text());
}

void OutputWindow::saveAs() {
    // The tool's name and the day, in the folder the tool ran in.
    QString name = toolName_;
    // A tool's name is free text: "Build &All/x" becomes "Build All_x", followed by the day and
    // ".log". A slash left in would be taken for a folder.
    name.remove(QLatin1Char('&'));
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    name += QLatin1Char('-') + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".log");
    QString folder;
    // The first of these steps that has a folder gives it, step 1 before the others; with none
    // known, the name is offered alone.
    for (const std::size_t step : {1, 0, 2})
        if (folder.isEmpty() && !folders_[step].empty())
            folder = fromLocal(folders_[step]);
    const auto chosen =
        dialogs::saveFileName(this, {QStringLiteral("Save the output of %1").arg(toolName_),
                                     {},
                                     1,
                                     folder.isEmpty() ? name : QDir(folder).filePath(name)});
    if (!chosen)
        return;
    try {
        // The text is taken after the dialog, so output that arrived while it was open is saved
        // too. Failures in here are shown to the user, and the window stays as it was.
        const QByteArray bytes = text().toUtf8();
        platform::writeFileAtomically(
            toLocal(*chosen),
            std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& error) {
        dialogs::showError(this, error);
    }
}

} // namespace kestrix
