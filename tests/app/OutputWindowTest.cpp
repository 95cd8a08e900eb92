#include "app/OutputWindow.h"
#include "../helpers/DialogAnswers.h"
#include "../helpers/FindChild.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace kestrix;

namespace {

OutputEvent event(OutputEvent::Kind kind, std::uint32_t step = 1) {
    OutputEvent e;
    e.kind = kind;
    e.step = step;
    return e;
}
OutputEvent started(std::uint32_t step, std::string program, std::string folder) {
    OutputEvent e = event(OutputEvent::Kind::StepStarted, step);
    e.program = std::move(program);
    e.folder = std::move(folder);
    e.items = {"-v", "two words"};
    return e;
}
OutputEvent output(std::string bytes, OutputEvent::Stream stream = OutputEvent::Stream::Out) {
    OutputEvent e = event(OutputEvent::Kind::Output);
    e.stream = stream;
    e.bytes = std::move(bytes);
    return e;
}
OutputEvent ended(std::int32_t status, OutputEvent::End end = OutputEvent::End::Exited) {
    OutputEvent e = event(OutputEvent::Kind::StepEnded);
    e.end = end;
    e.status = status;
    e.milliseconds = 1500;
    return e;
}

struct Opened {
    std::string file;
    int line = 0, column = 0;
};

class OutputWindowTest : public TempFolderTest {
protected:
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

TEST_F(OutputWindowTest, AFailedRunShowsEachStepItsStreamsAndHowItEnded) {
    OutputWindow window(QStringLiteral("Flash"), commands());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Flash \u2014 running"));
    window.add(started(1, "/work/bin/flash", "/work"));
    window.add(output("building\nsrc/main.c:12:5: error: x undeclared\nhalf"));
    window.add(output("\x1b[33mwarn\x1b[0m\n", OutputEvent::Stream::Err));
    window.add(output(" line\n"));
    OutputEvent dropped = event(OutputEvent::Kind::Dropped);
    dropped.dropped = 1234;
    window.add(dropped);
    window.add(ended(3));
    EXPECT_TRUE(child<QPushButton>(&window, "btnStop")->isEnabled());
    window.add(event(OutputEvent::Kind::ChainEnded));

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Flash \u2014 failed: status 3"));
    EXPECT_FALSE(child<QPushButton>(&window, "btnStop")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&window, "btnRunAgain")->isEnabled());
    const QString text = window.text();
    EXPECT_EQ(text, QStringLiteral("Tool: /work/bin/flash [-v] [two words]   in /work\n"
                                   "building\n"
                                   "src/main.c:12:5: error: x undeclared\n"
                                   "halfwarn\n"
                                   " line\n"
                                   "[1234 bytes of output left out here]\n"
                                   "Exited with status 3 after 1.50 s\n"));
    // The error stream's escape colour (yellow, 3) is shown as colour, not as text.
    auto* edit = child<QPlainTextEdit>(&window, "txtOutput");
    QTextCursor cursor(edit->document());
    cursor.setPosition(static_cast<int>(text.indexOf(QStringLiteral("warn"))) + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0x906000));

    // A click on the message's place opens the file, found from the step's folder.
    EXPECT_TRUE(window.openLinkAt(static_cast<int>(text.indexOf(QStringLiteral("main.c")))));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].file, "/work/src/main.c");
    EXPECT_EQ(opened[0].line, 12);
    EXPECT_EQ(opened[0].column, 5);
    EXPECT_FALSE(window.openLinkAt(static_cast<int>(text.indexOf(QStringLiteral("building")))));
    cursor.setPosition(static_cast<int>(text.indexOf(QStringLiteral("main.c"))) + 1);
    EXPECT_TRUE(cursor.charFormat().fontUnderline()) << "shown as a link";

    child<QPushButton>(&window, "btnRunAgain")->click();
    EXPECT_EQ(agains, 1);
    // Save As writes the text as shown.
    seam.chosen = QString::fromStdString((dir / "out.txt").string());
    child<QPushButton>(&window, "btnSaveAs")->click();
    EXPECT_EQ(QString::fromStdString(slurp(dir / "out.txt")), text);
}

TEST_F(OutputWindowTest, StepsThatDidNotStartOrWereStoppedAreSaidSo) {
    OutputWindow window(QStringLiteral("Probe"), commands());
    window.add(started(0, "/opt/pre", "/opt"));
    window.add(ended(0, OutputEvent::End::NotStarted));
    window.add(started(1, "/opt/probe", "/opt"));
    window.add(ended(15, OutputEvent::End::Signalled));
    window.add(event(OutputEvent::Kind::ChainEnded));
    EXPECT_TRUE(window.text().contains(QStringLiteral("Did not start: ")));
    EXPECT_TRUE(window.text().contains(QStringLiteral("Ended by signal 15")));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Probe \u2014 failed: did not start"));

    OutputWindow fine(QStringLiteral("Make"), commands());
    fine.add(started(1, "/usr/bin/make", "/src"));
    fine.add(ended(0));
    fine.add(event(OutputEvent::Kind::ChainEnded));
    EXPECT_EQ(fine.windowTitle(), QStringLiteral("Make \u2014 done"));
}

// Closing the window of a running chain asks; Cancel keeps the window, Stop stops the run.
TEST_F(OutputWindowTest, ClosingWhileRunningAsksWhetherToStop) {
    OutputWindow window(QStringLiteral("Flash"), commands());
    window.show();
    window.add(started(1, "/opt/flash", "/opt"));
    int asked = 0;
    int answer = 2;
    seam.choice = [&](const dialogs::Choice& c) {
        ++asked;
        EXPECT_EQ(c.defaultButton, 2);
        return answer;
    };
    EXPECT_FALSE(window.close());
    EXPECT_EQ(stops, 0);
    answer = 0;
    EXPECT_TRUE(window.close());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(asked, 2);
}
