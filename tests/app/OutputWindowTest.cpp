/*
 * Feeds OutputWindow hand-made OutputEvents, as a run would, and checks the text, title, buttons,
 * links and problems that come of them. add() queues an event; the window shows it on a later turn
 * of the event loop or when text() is called, so a test waits or calls text() before it reads the
 * title. What the window asks for in return comes back through the fixture: counters for Stop and
 * Run Again, a list of opened places, and a seam that answers dialogs. One test goes through
 * OutputFeed and a real socket and process instead. The last ones add a state file and a made-up
 * device tree.
 */
#include "app/OutputWindow.h"
#include "../helpers/DeviceTree.h"
#include "../helpers/DialogAnswers.h"
#include "../helpers/FindChild.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"
#include "app/OutputFeed.h"
#include "app/OutputWindowPlace.h"
#include "platform/Process.h"
#include "qtsupport/LocalText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kestrix;

namespace {

// The step defaults to 1, and output() and ended() leave it so: their events carry step 1
// whichever step was started before them.
OutputEvent event(OutputEvent::Kind kind, std::uint32_t step = 1) {
    OutputEvent e;
    e.kind = kind;
    e.step = step;
    return e;
}
// The second item holds a blank, so the shown command line has to keep items apart: it reads "[-v]
// [two words]", not three words.
OutputEvent started(std::uint32_t step, std::string program, std::string folder) {
    OutputEvent e = event(OutputEvent::Kind::StepStarted, step);
    e.program = std::move(program);
    e.folder = std::move(folder);
    e.items = {"-v", "two words"};
    return e;
}
// The bytes need not end with a line break. A test can cut a line anywhere and go on with it in
// the next event.
OutputEvent output(std::string bytes, OutputEvent::Stream stream = OutputEvent::Stream::Out) {
    OutputEvent e = event(OutputEvent::Kind::Output);
    e.stream = stream;
    e.bytes = std::move(bytes);
    return e;
}
// What `status` means follows from `end`: the exit status for Exited, the signal's number for
// Signalled. The fixed 1500 milliseconds appear as "1.50 s" in the line that closes a step.
OutputEvent ended(std::int32_t status, OutputEvent::End end = OutputEvent::End::Exited) {
    OutputEvent e = event(OutputEvent::Kind::StepEnded);
    e.end = end;
    e.status = status;
    e.milliseconds = 1500;
    return e;
}

// One call of the window's command to open a file, kept so that a test can check the place as well
// as the number of calls.
struct Opened {
    std::string file;
    int line = 0, column = 0;
};

// The commands capture the fixture itself. Windows are made inside the test bodies, so they are
// gone before the counters and the list they write to.
class OutputWindowTest : public TempFolderTest {
protected:
    // The order of the entries is what counts here, as they fill the struct by position: stop, run
    // again, open a place. The fourth is left empty.
    OutputWindow::Commands commands() {
        return {[this] { ++stops; },
                [this] { ++agains; },
                [this](const std::string& file, int line, int column) {
                    opened.push_back({file, line, column});
                },
                {}};
    }
    int stops = 0, agains = 0;
    std::vector<Opened> opened;
    DialogAnswers seam;
};

} // namespace

// Follows one failed run from its first event to the saved file. The expected text is compared
// whole, so a change in any line the window writes itself shows up here.
TEST_F(OutputWindowTest, AFailedRunShowsEachStepItsStreamsAndHowItEnded) {
    const std::string work = dir.string();
    std::filesystem::create_directories(dir / "src");
    // The file must exist for the click further down: a place whose file is found nowhere is no
    // link.
    std::ofstream(dir / "src" / "main.c") << "int main;\n";
    OutputWindow window(QStringLiteral("Flash"), commands());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Flash \u2014 running"));
    window.add(started(1, "/work/bin/flash", work));
    // This ends in "half" without a line break, and the error stream speaks next. The text keeps
    // the order of arrival, so "warn" lands on the same line as "halfwarn", and the rest, " line",
    // stands on the line after it.
    window.add(output("building\nsrc/main.c:12:5: error: x undeclared\nhalf"));
    window.add(output("\x1b[33mwarn\x1b[0m\n", OutputEvent::Stream::Err));
    window.add(output(" line\n"));
    // Stands for output lost before it reached the window. It gets a line of its own in the text,
    // at the point where the bytes are missing.
    OutputEvent dropped = event(OutputEvent::Kind::Dropped);
    dropped.dropped = 1234;
    window.add(dropped);
    window.add(ended(3));
    // The end of a step is not the end of the chain, as another step may follow. Stop therefore
    // has to stay enabled here.
    EXPECT_TRUE(child<QPushButton>(&window, "btnStop")->isEnabled());
    window.add(event(OutputEvent::Kind::ChainEnded));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Flash \u2014 running"))
        << "the end is said once the last line is on screen";
    // Waiting runs the event loop, which gives the window its turns to show what is queued. The
    // final title comes with the last of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.waiting(); }));

    // The one error counted is the src/main.c message; the coloured "warn" has no place in a file
    // and counts as nothing.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Flash \u2014 failed: status 3 (1 error)"));
    EXPECT_FALSE(child<QPushButton>(&window, "btnStop")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&window, "btnRunAgain")->isEnabled());
    const QString text = window.text();
    // The window's own lines stand among the tool's: the command with its folder first, the gap
    // where it happened, the end last. The escape codes around "warn" must leave no trace in the
    // text.
    EXPECT_EQ(text, QStringLiteral("Tool: /work/bin/flash [-v] [two words]   in ") +
                        QString::fromStdString(work) +
                        QStringLiteral("\n"
                                       "building\n"
                                       "src/main.c:12:5: error: x undeclared\n"
                                       "halfwarn\n"
                                       " line\n"
                                       "[1234 bytes of output left out here]\n"
                                       "Exited with status 3 after 1.50 s\n"));
    // The error stream's escape colour (yellow, 3) is shown as colour, not as text.
    auto* edit = child<QPlainTextEdit>(&window, "txtOutput");
    QTextCursor cursor(edit->document());
    // charFormat() tells the format of the character before the cursor. One past the start of
    // "warn" therefore reads the format of its "w"; the start itself would read that of the "f" in
    // "half".
    cursor.setPosition(static_cast<int>(text.indexOf(QStringLiteral("warn"))) + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0x906000));

    // A click on the message's place opens the file, found from the step's folder.
    EXPECT_TRUE(window.openLinkAt(static_cast<int>(text.indexOf(QStringLiteral("main.c")))));
    // An ASSERT, as the next lines index into the list.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].file, work + "/src/main.c");
    EXPECT_EQ(opened[0].line, 12);
    EXPECT_EQ(opened[0].column, 5);
    // This line names no place, so a click there reports false and opens nothing.
    EXPECT_FALSE(window.openLinkAt(static_cast<int>(text.indexOf(QStringLiteral("building")))));
    // On screen, the place is shown as a link.
    window.show();
    // The link is looked for among the extra selections, which lie over the text without being
    // part of the document. The character formats would not tell of it.
    const auto underlined = [&] {
        for (const QTextEdit::ExtraSelection& link : edit->extraSelections())
            if (link.cursor.selectedText() == QStringLiteral("src/main.c:12:5") &&
                link.format.fontUnderline())
                return true;
        return false;
    };
    // Polled, as the underline need not be there as soon as show() returns.
    EXPECT_TRUE(QTest::qWaitFor(underlined));

    // The click only passes the wish on. The window keeps its text until restart() is called,
    // which is why the file saved below still equals `text`.
    child<QPushButton>(&window, "btnRunAgain")->click();
    EXPECT_EQ(agains, 1);
    // Save As offers the tool's name and the day in the tool's folder, and writes the text as
    // shown.
    seam.chosen = QString::fromStdString((dir / "out.txt").string());
    child<QPushButton>(&window, "btnSaveAs")->click();
    EXPECT_EQ(QString::fromStdString(slurp(dir / "out.txt")), text);
    ASSERT_FALSE(seam.requests.empty());
    // The offered path is made of the step's folder, the title's tool name and the day in ISO
    // form.
    EXPECT_EQ(seam.requests.back().initialFile,
              QString::fromStdString(work) + QStringLiteral("/Flash-") +
                  QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".log"));
}

// Three windows, for a step that did not start, a run the user stopped, and a run that went well.
TEST_F(OutputWindowTest, StepsThatDidNotStartOrWereStoppedAreSaidSo) {
    OutputWindow window(QStringLiteral("Probe"), commands());
    window.add(started(0, "/opt/pre", "/opt"));
    window.add(ended(0, OutputEvent::End::NotStarted));
    window.add(started(1, "/opt/probe", "/opt"));
    window.add(ended(15, OutputEvent::End::Signalled));
    window.add(event(OutputEvent::Kind::ChainEnded));
    EXPECT_TRUE(window.text().contains(QStringLiteral("Did not start: ")));
    EXPECT_TRUE(window.text().contains(QStringLiteral("Ended by signal 15")));
    // Two steps failed in different ways, and the title names the first: the step that did not
    // start, not the later signal 15.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Probe \u2014 failed: did not start"));

    // What the user stopped is "stopped", not a failure by a signal.
    OutputWindow stopped(QStringLiteral("Monitor"), commands());
    stopped.add(started(1, "/usr/bin/picocom", "/tmp"));
    // Stop is pressed before the end arrives. The window has to remember it, because the event
    // that follows is the same Signalled 15 that counted as a failure above.
    child<QPushButton>(&stopped, "btnStop")->click();
    EXPECT_EQ(stops, 1);
    stopped.add(ended(15, OutputEvent::End::Signalled));
    stopped.add(event(OutputEvent::Kind::ChainEnded));
    // Called for its effect, not its result: it shows the queued events at once, and the final
    // title with them. Without it the title would still say "running".
    stopped.text();
    EXPECT_EQ(stopped.windowTitle(), QStringLiteral("Monitor \u2014 stopped"));

    OutputWindow fine(QStringLiteral("Make"), commands());
    fine.add(started(1, "/usr/bin/make", "/src"));
    fine.add(ended(0));
    fine.add(event(OutputEvent::Kind::ChainEnded));
    fine.text();
    EXPECT_EQ(fine.windowTitle(), QStringLiteral("Make \u2014 done"));
}

// Closing the window of a running chain asks; Cancel keeps the window, Stop stops the run.
TEST_F(OutputWindowTest, ClosingWhileRunningAsksWhetherToStop) {
    OutputWindow window(QStringLiteral("Flash"), commands());
    window.show();
    window.add(started(1, "/opt/flash", "/opt"));
    int asked = 0;
    // The answer is the index of a button: 2 is Cancel and 0 is Stop. It is captured by reference,
    // so changing it later changes what the next question gets.
    int answer = 2;
    seam.choice = [&](const dialogs::Choice& c) {
        ++asked;
        // Cancel is the default, so a Return pressed without reading leaves both the run and the
        // window as they are.
        EXPECT_EQ(c.defaultButton, 2);
        return answer;
    };
    // close() returns false when the window refuses the close event, which is how Cancel shows
    // here.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(stops, 0);
    answer = 0;
    EXPECT_TRUE(window.close());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(asked, 2);
}

// A runner killed mid-run leaves a window that says so: the step may still run, Stop ends its
// process group without the runner, and Run Again, with nobody to run it, is off.
TEST_F(OutputWindowTest, AWindowWhoseRunnerDiedSaysSoAndStillStops) {
    // The tool's two output streams go to /dev/null, as the window gets its events from the socket
    // and not from the tool. The test's own descriptor can be closed once the tool has started.
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const platform::ReadStreams streams{devNull, devNull};
    const int tool =
        platform::startProcessIn("/bin/sleep", {"1000"}, {}, nullptr, nullptr, &streams);
    ::close(devNull);
    // The process number is sent below as the number of a process group that will be stopped, so a
    // failed start must not get further than this.
    ASSERT_GT(tool, 0);
    // channel[0] plays the runner and channel[1] belongs to the feed, which reads from it as from
    // a real one.
    int channel[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
    int status = -1;
    // The callback writes to a local variable by reference, so the test has to stay until the feed
    // has reported. That is what the loop at its end is for; -1 means no report yet.
    new OutputFeed(channel[1], "", [&status](int result) { status = result; });
    OutputRunRequest request;
    request.chain.tool = "Flash";
    // Tells the window which process group the step runs in. With the runner gone, this number is
    // all that Stop has to reach the tool by.
    OutputEvent group = event(OutputEvent::Kind::StepGroup);
    group.group = static_cast<std::uint32_t>(tool);
    // The request goes first in the stream, before any event. Its tool name is what the title
    // starts with.
    std::string sent = framed(encodeOutputRunRequest(request));
    for (const OutputEvent& e : {started(1, "/bin/sleep", "/bin"), group})
        sent += framed(encodeOutputEvent(e));
    // Everything goes out in one short write, before the feed has had a turn to read. Closing the
    // end afterwards does not lose it: the feed reads the two events first and then meets the end
    // of the stream, with no ChainEnded before it.
    ASSERT_EQ(::write(channel[0], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ::close(channel[0]); // the runner is killed

    OutputWindow* window = nullptr;
    // The feed opens the window itself, so it has to be searched for among the top-level widgets.
    // The loop ends when the title tells of the runner's death, or after 1000 rounds of at most 10
    // ms each.
    for (int i = 0; i < 1000 && !(window && window->windowTitle().contains("unexpectedly")); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<OutputWindow*>(top))
                window = found;
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Flash \u2014 runner ended unexpectedly");
    EXPECT_TRUE(window->text().contains("the tool may still be running"));
    // The two buttons part ways here: Stop works through the group number the window was told,
    // while Run Again would need the runner.
    EXPECT_TRUE(child<QPushButton>(window, "btnStop")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(window, "btnRunAgain")->isEnabled());
    child<QPushButton>(window, "btnStop")->click();
    // The tool would sleep for 1000 seconds, so its early end shows that Stop reached it.
    EXPECT_TRUE(platform::waitForProcess(tool, 60'000)) << "Stop ended the tool's group";
    EXPECT_FALSE(child<QPushButton>(window, "btnStop")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(window, "btnRunAgain")->isEnabled());
    window->close();
    // The feed reports once the window is closed, and does so from the event loop. A result of 0
    // is expected although the runner died.
    for (int i = 0; i < 100 && status < 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(status, 0);
}

// Output without end keeps the window bounded: output waiting beyond its bound is left out
// before it is shown, the oldest lines shown give way, each gap is said, and the last output
// is always there. A line without end is broken, not grown.
TEST_F(OutputWindowTest, EndlessOutputKeepsItsLastPartAndSaysWhatWasLeftOut) {
    // Two bounds are tested one after the other, the one on output that waits and the one on text
    // already shown, and then the one on the length of a line.
    OutputWindow window(QStringLiteral("Spam"), commands());
    window.add(started(1, "/usr/bin/yes", "/tmp"));
    // Gives whole lines that carry the piece's number, up to the first length of at least 1 MiB.
    // For a number of one digit a line has 36 bytes, so 29128 lines make 1048608 bytes.
    const auto piece = [](int n) {
        std::string text;
        while (text.size() < (1u << 20))
            text += "piece " + std::to_string(n) + " src/a.c:1: a line of output\n";
        return text;
    };
    // Many pieces before the window has a turn to show any: the waiting ones give way.
    for (int n = 0; n < 12; ++n)
        window.add(output(piece(n)));
    // All twelve pieces, some 12 MiB, were queued with no turn of the event loop between them. The
    // first is gone without having been shown, and a line says how many bytes went.
    QString text = window.text();
    EXPECT_TRUE(text.contains(QStringLiteral("bytes of output left out here]")));
    EXPECT_FALSE(text.contains(QStringLiteral("piece 0 ")));
    EXPECT_TRUE(text.contains(QStringLiteral("piece 11 ")));
    // Shown piece by piece, the oldest lines give way.
    for (int n = 12; n < 24; ++n) {
        // Calling text() after each add() empties the queue, so the waiting output stays small.
        // What gives way now are lines already in the document.
        window.add(output(piece(n)));
        text = window.text();
    }
    // The note about earlier lines is itself the first line of the text, so it has to survive
    // while the lines below it are removed.
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("[")) &&
        text.section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral("earlier lines left out]")))
        << text.left(80).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("piece 23 src/a.c:1: a line of output\n")));
    auto* edit = child<QPlainTextEdit>(&window, "txtOutput");
    // characterCount() counts the line ends too, so many short lines cannot slip past the bound.
    EXPECT_LE(edit->document()->characterCount(), OutputWindow::kMaxShownCharacters);

    // Two full lines and a rest of ten characters. Split at the line breaks, the text ends with a
    // full line, "xxxxxxxxxx", "end" and an empty string after the last break, hence the indexes
    // counted from the back.
    window.add(output(std::string(2 * OutputWindow::kMaxLineCharacters + 10, 'x') + "\nend\n"));
    const QStringList lines = window.text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("end"));
    EXPECT_EQ(lines[lines.size() - 3], QStringLiteral("xxxxxxxxxx"));
    EXPECT_EQ(lines[lines.size() - 4].size(), OutputWindow::kMaxLineCharacters);
}

// The window opens where the last one was left, fitted to the screen; the state file keeps
// what else it holds, and a copy with nowhere to save keeps nothing.
TEST_F(OutputWindowTest, TheWindowOpensWhereTheLastOneWasLeft) {
    // The test does not make the "state" folder, so storing the place has to.
    const std::string state = (dir / "state" / "KestrixState.ini").string();
    OutputWindow first(QStringLiteral("Make"), commands());
    first.resize(500, 300);
    first.move(40, 50);
    storeOutputWindowPlace(first, state);
    OutputWindow second(QStringLiteral("Make"), commands());
    restoreOutputWindowPlace(second, state);
    EXPECT_EQ(second.size(), QSize(500, 300));
    EXPECT_EQ(second.pos(), QPoint(40, 50));

    {
        // Adds a section the window knows nothing of. The braces matter: they close the file, and
        // so write it out, before the next store reads it.
        std::ofstream file(state, std::ios::app);
        file << "[Other]\r\nKept=1\r\n";
    }
    first.resize(200000, 150000); // larger than any screen
    // The size is stored over the earlier one in the same file, and the foreign section has to
    // come through that.
    storeOutputWindowPlace(first, state);
    EXPECT_NE(slurp(state).find("Kept=1"), std::string::npos);
    OutputWindow third(QStringLiteral("Make"), commands());
    restoreOutputWindowPlace(third, state);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The fitting is seen on restoring: the new window comes out no larger than the usable part of
    // the screen.
    EXPECT_LE(third.width(), area.width());
    EXPECT_LE(third.height(), area.height());

    OutputWindow fourth(QStringLiteral("Make"), commands());
    const QSize designed = fourth.size();
    restoreOutputWindowPlace(fourth, "");
    storeOutputWindowPlace(fourth, "");
    EXPECT_EQ(fourth.size(), designed);
}

// A build's problems: listed in the strip as they come, counted in the title, visited in
// order by F8 and Shift+F8 (round at either end) and by the strip, each file found where the
// run was (make's folder, the project's) or else opened nowhere; the tool's own pattern reads
// a path with a blank.
TEST_F(OutputWindowTest, ProblemsAreListedCountedAndVisitedByKey) {
    // The three folders play different parts: the run starts in "work", make says it enters "sub",
    // and the project file lies in "proj". Each source file exists in one place, so an opened path
    // tells which rule found it; gone.c exists nowhere.
    for (const char* folder : {"work", "sub", "proj"})
        std::filesystem::create_directories(dir / folder);
    for (const char* file : {"sub/a.c", "proj/b.c", "my file.c"})
        std::ofstream(dir / file) << "x\n";
    const std::string root = dir.string();
    // The pattern names its parts file, line and message. In "LINT .../my file.c 9 own" the greedy
    // file part takes all up to the last blank before a number, so the blank in the name stays in
    // it.
    OutputWindow window(
        QStringLiteral("Build"), commands(),
        {{"^LINT (?P<file>.+) (?P<line>\\d+) (?P<message>.*)$"}, root + "/proj/p.mcp", ""});
    window.show();
    window.add(started(1, "/usr/bin/make", root + "/work"));
    // a.c is named while make is in "sub" and is found there. After the "Leaving" line that folder
    // no longer applies, so b.c has to be found another way, through the project's folder.
    window.add(output("make: Entering directory '" + root + "/sub'\na.c:3:2: error: first\n" +
                      "make: Leaving directory '" + root + "/sub'\n"));
    window.add(
        output("b.c:7: warning: second\ngone.c:1:1: error: nowhere\n", OutputEvent::Stream::Err));
    window.add(output("LINT " + root + "/my file.c 9 own\n"));
    window.add(ended(2));
    window.add(event(OutputEvent::Kind::ChainEnded));
    window.text();
    // The three errors are a.c, gone.c and the LINT line: the tool's own pattern has no part for a
    // severity, and its match counts as an error.
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("Build \u2014 failed: status 2 (3 errors, 1 warning)"));

    auto* strip = child<QTreeView>(&window, "lstProblems");
    ASSERT_TRUE(strip->isVisible());
    ASSERT_EQ(strip->model()->rowCount(), 4);
    // The place is shown as the tool gave it, without a column where there was none, and the
    // message without the word "warning".
    EXPECT_EQ(strip->model()->index(1, 0).data().toString(), QStringLiteral("b.c:7"));
    EXPECT_EQ(strip->model()->index(1, 1).data().toString(), QStringLiteral("second"));
    EXPECT_TRUE(strip->model()
                    ->index(2, 0)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("was not found")));

    auto* edit = child<QPlainTextEdit>(&window, "txtOutput");
    // Each row gives the state expected after one key, starting with no problem chosen. F8 walks
    // 0, 1, 2, 3 and goes round to 0; Shift+F8 from there goes round to 3.
    const struct {
        bool backwards;
        int current;
        const char* opened; // "" when nothing opens
        int line;
    } keys[] = {{false, 0, "/sub/a.c", 3}, {false, 1, "/proj/b.c", 7},
                {false, 2, "", 0},         {false, 3, "/my file.c", 9},
                {false, 0, "/sub/a.c", 3}, {true, 3, "/my file.c", 9}};
    for (const auto& key : keys) {
        const std::size_t before = opened.size();
        QTest::keyClick(edit, Qt::Key_F8, key.backwards ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(window.currentProblem(), key.current);
        EXPECT_EQ(strip->currentIndex().row(), key.current);
        const RunProblem& problem =
            window.problems().problems()[static_cast<std::size_t>(key.current)];
        // The text follows to the problem's line even for gone.c, where there is no file to open.
        EXPECT_TRUE(edit->textCursor().block().text().contains(
            QString::fromStdString(problem.problem.message)))
            << "the text shows the problem's line";
        if (*key.opened == 0) {
            EXPECT_EQ(opened.size(), before);
            continue;
        }
        ASSERT_EQ(opened.size(), before + 1);
        EXPECT_EQ(opened.back().file, root + key.opened);
        EXPECT_EQ(opened.back().line, key.line);
    }
    // Return in the strip opens its problem; a click on a problem's place does too, and a
    // place found nowhere is no link.
    strip->setCurrentIndex(strip->model()->index(1, 0));
    QTest::keyClick(strip, Qt::Key_Return);
    EXPECT_EQ(opened.back().file, root + "/proj/b.c");
    const QString text = window.text();
    // Finds the first mention of the name, in the LINT line, whose place is a link although it was
    // read by the tool's own pattern.
    EXPECT_TRUE(window.openLinkAt(static_cast<int>(text.indexOf(QStringLiteral("my file.c")))));
    EXPECT_EQ(opened.back().file, root + "/my file.c");
    EXPECT_FALSE(window.openLinkAt(static_cast<int>(text.indexOf(QStringLiteral("gone.c")))));

    // Ctrl+F finds as typed, without regard to case; Return goes on, round at the end;
    // Escape closes.
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    auto* find = child<QLineEdit>(&window, "edtFind");
    ASSERT_TRUE(find->isVisible());
    // Typed in capitals, it has to find the small letters. The text holds two matches, in the
    // lines for a.c and gone.c.
    QTest::keyClicks(find, QStringLiteral("ERROR"));
    EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("error"));
    const int first = edit->textCursor().selectionStart();
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_NE(edit->textCursor().selectionStart(), first) << "the other one, round at the end";
    EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("error"));
    // With two matches, one step on and one step back must end at the match where the search
    // began.
    QTest::keyClick(find, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(edit->textCursor().selectionStart(), first);
    // Counts the marks over the word itself. Links are extra selections too, but their text is a
    // place and so is not counted.
    const auto highlighted = [&] {
        int found = 0;
        for (const QTextEdit::ExtraSelection& mark : edit->extraSelections())
            found += mark.cursor.selectedText().compare(QStringLiteral("error"),
                                                        Qt::CaseInsensitive) == 0;
        return found;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return highlighted() == 2; })) << "every one on screen";
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_FALSE(find->isVisible());
    // Read without waiting: closing the search has to take the marks away at once.
    EXPECT_EQ(highlighted(), 0);

    // The wrap chosen from the text's menu goes with the window's place.
    const std::string state = (dir / "KestrixState.ini").string();
    child<QAction>(&window, "actWrapLines")->trigger();
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    storeOutputWindowPlace(window, state);
    OutputWindow next(QStringLiteral("Build"), commands());
    // A new window does not wrap, so the later true can come only from the state file.
    EXPECT_FALSE(next.wrapped());
    restoreOutputWindowPlace(next, state);
    EXPECT_TRUE(next.wrapped());

    // Run Again starts afresh: no problems, no strip.
    window.restart();
    // The problems are gone from the list as well as from the screen; the title is back at
    // "running" before any new event has come.
    EXPECT_TRUE(window.problems().problems().empty());
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Build \u2014 running"));
}

// Problems beyond what a run keeps are counted and said in the strip; the first line of the
// tool's output is kept for trying patterns on.
TEST_F(OutputWindowTest, ProblemsBeyondTheBoundAreCountedAndSaid) {
    OutputWindow window(QStringLiteral("Lint"), commands());
    window.add(started(1, "/usr/bin/cppcheck", dir.string()));
    // The first line names no place, so it is no problem, yet it is the one kept as the sample.
    std::string many = "Checking main.c ...\n";
    for (std::size_t n = 0; n < RunProblems::kMostRunProblems + 3; ++n)
        many += "main.c:" + std::to_string(n + 1) + ":1: style: again\n";
    window.add(output(many));
    window.add(ended(0));
    window.add(event(OutputEvent::Kind::ChainEnded));
    window.text();
    // The title counts each problem found, also the three that were not kept: with a bound of
    // 10000 that makes 10003, while the strip has 10000 rows. "style" counts as a warning, and
    // with status 0 the run is still "done".
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Lint \u2014 done (10003 warnings)"));
    EXPECT_EQ(child<QTreeView>(&window, "lstProblems")->model()->rowCount(),
              static_cast<int>(RunProblems::kMostRunProblems));
    EXPECT_EQ(child<QLabel>(&window, "lblProblemsLeftOut")->text(),
              QStringLiteral("3 more problems were left out."));
    // The sample is the tool's own first line, not the line with the command that the window puts
    // above it.
    EXPECT_EQ(window.firstOutputLine(), QStringLiteral("Checking main.c ..."));

    const std::string state = (dir / "KestrixState.ini").string();
    // Samples are kept by tool name, so asking for another tool finds nothing.
    storeOutputSample(state, "Lint", toLocal(window.firstOutputLine()));
    EXPECT_EQ(outputSample(state, "Lint"), "Checking main.c ...");
    EXPECT_EQ(outputSample(state, "Other"), "");
}

// A flasher that cannot open its port: the reason and the fix go under its line, once however
// often it retries; a port in use names who holds it; the problems strip keeps its lines.
TEST_F(OutputWindowTest, AFlashersDeviceFailureIsExplainedUnderItsLine) {
    // Devices, ports and the process that holds a port are made up under the test's folder, so no
    // hardware is needed and the real one does not disturb the test.
    DeviceTree tree(dir / "hw");
    tree.addUsbDevice("1-2", {"04d8", "9012", "Microchip", "PICkit Serial", "A1B2C3"});
    tree.addUsbPort("1-2", "ttyACM0", "usb-PICkit-if00");
    tree.addUsbPort("1-2", "ttyACM1");
    tree.addHolder(4312, "picocom", tree.dev("ttyACM1"));
    // The last two numbers are the bus and the device on it: 1 and 6 give the node
    // bus/usb/001/006, whose path `probe` holds below.
    tree.addUsbDevice("1-4", {"04d8", "9036", "Microchip", "PICkit 4", "BUR1"}, 1, 6);
    tree.addUsbDevice("1-5", {"1366", "0105", "SEGGER", "J-Link", "260"}, 1, 7);
    const std::string denied = tree.dev("ttyACM0").string();
    const std::string probe = tree.dev("bus/usb/001/006").string();
    OutputWindow window(QStringLiteral("Flash"), commands());
    // The lookup refuses two nodes, the first serial port and the PICkit 4, and allows all others.
    // The J-Link can thus be opened and must not turn up in the hint about libusb. It captures
    // both paths by reference; they are declared before the window and so outlive it.
    window.setDeviceLookups({tree.roots(), [&](const std::string& device) {
                                 DeviceAccess access;
                                 access.readWrite = device != denied && device != probe;
                                 access.ownerUser = "root";
                                 access.ownerGroup = device == probe ? "root" : "dialout";
                                 access.mode = device == probe ? 0664 : 0660;
                                 access.user = "ada";
                                 return access;
                             }});
    // The tool names the port by its link under serial/by-id, while the hint has to name the port
    // behind it, ttyACM0.
    const std::string byId = tree.dev("serial/by-id/usb-PICkit-if00").string();
    window.add(started(1, "/usr/bin/avrdude", dir.string()));
    window.add(output("avrdude: ser_open(): can't open device \"" + byId +
                      "\": Permission denied\navrdude: ser_open(): can't open device \"" + byId +
                      "\": Permission denied\n"));
    window.add(output("could not open port " + tree.dev("ttyACM1").string() +
                      ": [Errno 16] Device or resource busy\nmain.c:3: error: x\n"));
    window.add(output("Error: libusb_open() failed with LIBUSB_ERROR_ACCESS\n"));
    window.add(ended(1));
    window.add(event(OutputEvent::Kind::ChainEnded));
    // By index: 0 the command, 1 the first failure and 2 its hint, 3 the same failure again, 4 the
    // busy port and 5 its hint, 6 the compiler's message, 7 the libusb line and 8 its hint.
    const QStringList lines = window.text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 8) << window.text().toStdString();
    // The mode 0660 reads "crw-rw----" here. As the group has both rights and the user is not in
    // it, joining the group is the fix offered.
    EXPECT_EQ(lines[2], QStringLiteral("\u26a0 You cannot open ttyACM0 for reading and writing: it "
                                       "belongs to the group dialout (crw-rw----), and ada is not "
                                       "in that group. sudo usermod -aG dialout ada Run it in a "
                                       "terminal, then log out and in again."));
    EXPECT_TRUE(lines[3].startsWith("avrdude: ser_open()")) << "told once";
    EXPECT_EQ(lines[5], QStringLiteral("\u26a0 ttyACM1 is in use by picocom (process 4312)."));
    EXPECT_EQ(lines[6], QStringLiteral("main.c:3: error: x"));
    // libusb says not which device: the ones this user cannot open are named.
    EXPECT_EQ(lines[8], QStringLiteral("\u26a0 You cannot open Microchip PICkit 4 (04d8:9036) for "
                                       "reading and writing: it belongs to root:root (crw-rw-r--), "
                                       "which lets you neither as its owner nor through its group. "
                                       "A udev rule gives whoever sits at the computer access to "
                                       "it. SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"04d8\", "
                                       "ATTRS{idProduct}==\"9036\", MODE=\"0660\", "
                                       "TAG+=\"uaccess\" Put the line in "
                                       "/etc/udev/rules.d/70-kestrix-04d8-9036.rules, then run: "
                                       "sudo udevadm control --reload-rules && sudo udevadm "
                                       "trigger, and plug the device in again."));
    // Asked with isHidden(), as this window is never shown and isVisible() would be false for each
    // of its widgets.
    auto* copyFix = child<QPushButton>(&window, "btnCopyFix");
    EXPECT_FALSE(copyFix->isHidden());
    copyFix->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("SUBSYSTEM==\"usb\""))
        << "the last fix told";
    ASSERT_EQ(window.problems().problems().size(), 1u);
    EXPECT_EQ(window.problems().problems()[0].line, 6) << "the problem's line, hints counted";
}
