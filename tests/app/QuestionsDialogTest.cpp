/*
 * Runs the questions a tool asks before it starts, from the ini file or a hand-made ToolStart
 * through the dialog to the arguments the tool really got. The dialogs are modal, so a test queues
 * a driver for each before the call that opens it; the driver then fills in the fields and closes
 * the dialog. The started tool is a recorder that writes down its arguments, which the test reads
 * back. Further tests cover the editors for questions, lists filled by commands, and device lists
 * from a made-up device tree.
 */
#include "app/forms/QuestionsDialog.h"
#include "../helpers/DeviceTree.h"
#include "../helpers/DialogAnswers.h"
#include "../helpers/FindChild.h"
#include "../helpers/Recording.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"
#include "../helpers/ToolRows.h"
#include "app/KestrixMainForm.h"
#include "app/forms/KestrixDebugForm.h"
#include "app/forms/OutputCommandsDialog.h"
#include "app/forms/QuestionEditorForms.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/ToolStart.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using namespace kestrix;

namespace {

// Holds a whole program run: popUp() builds one from a fresh ini file and can be called again in
// the same test, with the folder, and so the remembered answers and records, carried over.
class QuestionsDialogTest : public TempFolderTest {
protected:
    // The order matters: the main form was given references to the debug form and the context, so
    // it goes first. Both forms go before the base class clears up after the test.
    void TearDown() override {
        main.reset();
        debug.reset();
        TempFolderTest::TearDown();
    }

    // A pop-up run of a flasher that asks for a port and a baud rate, the menu's tool chosen.
    void popUp(const std::string& flags = "") {
        const fs::path tool = dir / "flash";
        // The recorder is installed once. A second popUp() finds it there, and the records go on
        // counting over the whole test.
        if (!fs::exists(tool))
            installRecorder(tool);
        // `flags` is put in before the next section starts, so its lines belong to [Tools]. The
        // stream is a temporary and closes at the end of the statement, before the form reads the
        // file.
        std::ofstream(dir / "Kestrix.ini")
            << "[Tools]\nCount=1\nToolName_0=Flash\nToolPath_0=" << tool.string()
            << "\nToolArguments_0=-p %PORT \"-b %BAUD\"\n"
            << flags
            << "[Questions]\nCount=2\nQuestionName_0=%PORT\nQuestionPrompt_0=Serial port\n"
               "QuestionDefault_0=/dev/ttyS%ROW\nQuestionName_1=%BAUD\nQuestionKind_1=list\n"
               "QuestionChoices_1=9600|115200\nQuestionDefault_1=115200\n"
               "[Options]\nDisplayHighlighter=0\n";
        // Both forms must be gone before the context they refer to is replaced.
        main.reset();
        debug.reset();
        // The last of the arguments, 12, is what %ROW stands for, so the default "/dev/ttyS%ROW"
        // becomes "/dev/ttyS12".
        context = std::make_unique<LaunchContext>(
            std::vector<std::string>{"/opt/kestrix", "a.hex", "u", "p", "a", "l", "c", "", "12"});
        debug = std::make_unique<TfrmKestrixDebug>(*context);
        main = std::make_unique<TfrmKestrixMain>(*context, *debug, dir.string() + "/");
        // Takes the place of showing the menu: the entry at index 2, the tool, is triggered at
        // once.
        main->setPopupMenu([](QMenu* menu, QPoint) { menu->actions().at(2)->trigger(); });
        // The startup timer's handler is called directly, so that the test need not wait for the
        // timer.
        main->tmrStartupTimer();
        QCoreApplication::processEvents();
    }
    // The tool is a process of its own and may write its record a little later. A test that
    // expects a start passes the number of records it needs.
    std::vector<RecordedRun> runs(std::size_t count = 0) const {
        return waitForRecords(dir / "flash", count);
    }

    // The fields are named by the question's position, from answer_0 on.
    static QComboBox* answer(QDialog* d, int n) {
        return d->findChild<QComboBox*>(QStringLiteral("answer_%1").arg(n));
    }
    static QString preview(QDialog* d) { return child<QLabel>(d, "lblPreview")->text(); }
    // A key as the user types it into a question's field.
    static void key(QComboBox* box, Qt::Key k) {
        // A box that is not editable has no line edit, and lineEdit() is null there, so the key
        // goes to the box itself.
        QTest::keyClick(box->isEditable() ? static_cast<QWidget*>(box->lineEdit()) : box, k);
    }

    DialogAnswers seam;
    std::unique_ptr<LaunchContext> context;
    std::unique_ptr<TfrmKestrixDebug> debug;
    std::unique_ptr<TfrmKestrixMain> main;
};

} // namespace

// The first run offers the defaults, the next the answers given last; the preview follows the
// typing; Return starts with the answers, each in its own item, and Escape starts nothing.
TEST_F(QuestionsDialogTest, AnswersArePrefilledAndReturnStartsWithThem) {
    seam.choice = [](const dialogs::Choice&) { return 1; }; // no last look is asked
    // Queued before popUp(), because the dialog opens and closes within that call.
    dialogs::queueDialogDriver([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Flash \u2014 Kestrix"));
        EXPECT_EQ(answer(d, 0)->currentText(), "/dev/ttyS12");
        EXPECT_EQ(answer(d, 1)->currentText(), "115200");
        EXPECT_FALSE(answer(d, 1)->isEditable()) << "a list is chosen from";
        // The quotes in the tool's arguments make "-b %BAUD" one item, and it stays one once the
        // answer is put in.
        EXPECT_TRUE(preview(d).endsWith("[-p] [/dev/ttyS12] [-b 115200]"))
            << preview(d).toStdString();
        // An answer with a blank: it must reach the tool as one argument and not be split again.
        answer(d, 0)->setEditText(QStringLiteral("/dev/serial/by-id/usb one"));
        // One row up in the list, from 115200 to 9600.
        key(answer(d, 1), Qt::Key_Up);
        EXPECT_TRUE(preview(d).endsWith("[-p] [/dev/serial/by-id/usb one] [-b 9600]"))
            << preview(d).toStdString();
        key(answer(d, 0), Qt::Key_Return);
    });
    popUp();
    ASSERT_EQ(runs(1).size(), 1u);
    EXPECT_EQ(runs()[0].args,
              (std::vector<std::string>{"-p", "/dev/serial/by-id/usb one", "-b 9600"}));

    dialogs::queueDialogDriver([](QDialog* d) {
        // popUp() has written the same ini file with the same defaults, so these answers must come
        // from what was remembered.
        EXPECT_EQ(answer(d, 0)->currentText(), "/dev/serial/by-id/usb one");
        EXPECT_EQ(answer(d, 1)->currentText(), "9600");
        key(answer(d, 0), Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible()) << "Escape closed it";
    });
    popUp();
    EXPECT_EQ(runs().size(), 1u) << "Escape starts nothing";
    EXPECT_TRUE(child<QTimer>(main.get(), "tmrClose")->isActive()) << "and the run ends";

    // Test Menu asks the same way.
    main->ConfigureKestrix1Click();
    dialogs::queueDialogDriver([](QDialog* d) {
        EXPECT_EQ(answer(d, 0)->currentText(), "/dev/serial/by-id/usb one");
        answer(d, 0)->setEditText(QStringLiteral("/dev/ttyACM0"));
        child<QPushButton>(d, "btnStart")->click();
    });
    // The click starts the tool from the configuration window, with the questions asked on the
    // way. The baud rate was not touched in this dialog and comes through as remembered.
    child<QPushButton>(main.get(), "btnTestMenu")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(runs(2).size(), 2u);
    EXPECT_EQ(runs()[1].args, (std::vector<std::string>{"-p", "/dev/ttyACM0", "-b 9600"}));
}

// A tool that also asks for a last look asks it in the same dialog, where Return cancels and
// only Start starts.
TEST_F(QuestionsDialogTest, TheLastLookSharesTheDialogAndCancelIsTheDefault) {
    int choices = 0;
    // Counts each box asked outside the questions dialog and answers it with 0. The count has to
    // stay 0 in the end.
    seam.choice = [&](const dialogs::Choice&) { return ++choices, 0; };
    dialogs::queueDialogDriver([](QDialog* d) {
        EXPECT_TRUE(child<QPushButton>(d, "btnCancel")->isDefault());
        EXPECT_FALSE(child<QPushButton>(d, "btnStart")->isDefault());
        EXPECT_EQ(child<QLabel>(d, "lblTitle")->text(), "Start Flash?");
        key(answer(d, 0), Qt::Key_Return);
        EXPECT_FALSE(d->isVisible()) << "Return pressed Cancel";
    });
    popUp("AskBeforeStart_0=1\n");
    // Return was pressed in a field here, the same key that started the tool in the test before;
    // the last look has moved the default to Cancel.
    EXPECT_TRUE(runs().empty());
    dialogs::queueDialogDriver([](QDialog* d) { child<QPushButton>(d, "btnStart")->click(); });
    popUp("AskBeforeStart_0=1\n");
    EXPECT_EQ(runs(1).size(), 1u);
    EXPECT_EQ(choices, 0) << "no second box";
}

// A list filled by a command: its values when it works; when it fails, hangs, does not start
// or prints nothing, the dialog says so and the question is typed, pre-filled as before.
TEST_F(QuestionsDialogTest, ACommandFilledListSaysWhyItFellBackToTyping) {
    // Each case becomes one question in the same dialog, so the commands run side by side, and a
    // slow or broken one must not hold up or spoil the others.
    struct Case {
        std::string command;
        int values;       // when it works
        std::string said; // when it does not
    };
    // In the first case the value "a" is the second one printed, so finding it chosen shows that
    // the answer given before was looked up. `yes` never ends by itself: the list stops at 1000
    // values.
    const Case cases[] = {
        {"/usr/bin/printf b\\na\\n", 2, ""},
        {"/usr/bin/yes a", 1000, ""}, // endless: cut off, its first values offered
        {"/bin/ls /no/such/folder", 0, "The command failed with exit code 2."},
        {"/bin/sleep 30", 0, "The command did not answer within 0.3 s."},
        {"/no/such/program", 0, "The command did not start"},
        {"/bin/true", 0, "The command gave no values: type the answer."},
        // Cut off at its first MiB, which holds no value a list could show.
        {"/usr/bin/head -c 100000000 /dev/zero", 0, "The command gave no values"},
    };
    std::vector<Question> questions;
    std::string arguments;
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        // Seven cases give %C0 to %C6, with one digit each, so no name is the beginning of
        // another.
        const std::string name = "%C" + std::to_string(n);
        questions.push_back({name, "Port", QuestionKind::Command, cases[n].command, "a", true});
        // Each name goes into the tool's arguments, so that the start has a use for each question.
        arguments += name + " ";
    }
    const LaunchContext context;
    const ToolStart start(
        toolRow({{ToolField::ToolPath, "/bin/echo"}, {ToolField::ToolArguments, arguments}}),
        context.programMacros(), questions, "");
    // The time-out is 300 milliseconds, which the message gives as "0.3 s". The sleep of 30
    // seconds cannot end before it.
    QuestionsDialog dialog(start, 300);
    dialog.show();
    // A field is disabled while its command runs and enabled again whether the command worked or
    // not.
    const auto settled = [&] {
        for (std::size_t n = 0; n < std::size(cases); ++n)
            if (!answer(&dialog, static_cast<int>(n))->isEnabled())
                return false;
        return true;
    };
    // The commands can report only while the event loop runs. The short sleep keeps the loop from
    // spinning, and the limit of 1000 rounds from waiting for ever.
    for (int i = 0; i < 1000 && !settled(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(settled());
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        QComboBox* box = answer(&dialog, static_cast<int>(n));
        QLabel* status = dialog.findChild<QLabel*>(QStringLiteral("status_%1").arg(n));
        if (c.said.empty()) {
            EXPECT_FALSE(box->isEditable()) << c.command;
            EXPECT_EQ(box->count(), c.values) << c.command;
            EXPECT_EQ(box->currentText(), "a") << "the answer given before is chosen";
            EXPECT_TRUE(status->isHidden());
        } else {
            EXPECT_TRUE(box->isEditable()) << c.command;
            EXPECT_EQ(box->currentText(), "a") << c.command;
            // Just the beginning is compared, as some messages go on, for instance with the reason
            // why a program did not start.
            EXPECT_TRUE(status->text().startsWith(QString::fromStdString(c.said)))
                << c.command << ": " << status->text().toStdString();
        }
    }
    // The answers come in the order of the questions, and "a" stands for each of them, chosen or
    // typed.
    EXPECT_EQ(dialog.answers(), std::vector<std::string>(std::size(cases), "a"));
}

// What a command started in the background ends with it: when it times out, when it ends by
// itself, and when the dialog closes while it runs.
TEST_F(QuestionsDialogTest, ACommandLeavesNoProcessBehind) {
    // Builds a shell command that puts a sleep in the background, writes its process number to the
    // file `name` and then runs `last`. The sleep inherits the shell's output, so that output
    // stays open even after the shell has ended.
    const auto leaves = [this](const std::string& name, const std::string& last) {
        return "/bin/sh -c \"sleep 1000 & echo $! >" + (dir / name).string() + "; " + last + "\"";
    };
    // False also while the file has no number yet, so that "not started" is not taken for "ended".
    // The state letter stands two places after the last ")": in "4711 (sleep) Z" that is index 11,
    // and index 13 holds the Z of a process that has ended. The last bracket is searched for
    // because the name may hold brackets itself.
    const auto ended = [this](const std::string& name) {
        int pid = 0;
        std::ifstream(dir / name) >> pid;
        if (pid <= 0)
            return false;
        std::string stat;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
        const std::size_t close = stat.rfind(')');
        // Gone, or ended and waiting for whoever adopted it to reap it.
        return stat.empty() ||
               (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
    };
    // Keeps the event loop going, as time-outs and ends are noticed there. Each round sleeps 5 ms,
    // so it gives up after 15 seconds at the earliest.
    const auto waitUntil = [](const auto& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    const LaunchContext context;
    // Makes a start with one command question for each command. The caller keeps it beside the
    // dialog, declared first, so that it is destroyed after the dialog.
    const auto ask = [&](const std::vector<std::string>& commands) {
        std::vector<Question> questions;
        std::string arguments;
        for (std::size_t n = 0; n < commands.size(); ++n) {
            questions.push_back(
                {"%C" + std::to_string(n), "Port", QuestionKind::Command, commands[n], "", true});
            arguments += questions.back().name + " ";
        }
        return std::make_unique<ToolStart>(
            toolRow({{ToolField::ToolPath, "/bin/echo"}, {ToolField::ToolArguments, arguments}}),
            context.programMacros(), questions, "");
    };
    {
        // The first command outlives the limit of 1000 ms set on the next line, the second ends at
        // once and leaves its background process behind.
        const auto start = ask({leaves("timed-out", "sleep 1001"), leaves("ended", "echo a")});
        QuestionsDialog dialog(*start, 1000);
        dialog.show();
        // Both checks are made while the dialog is still open, so closing it cannot be what ended
        // the processes.
        EXPECT_TRUE(waitUntil([&] { return ended("timed-out"); })) << "after its time-out";
        EXPECT_TRUE(waitUntil([&] { return ended("ended"); })) << "after its end";
    }
    const auto start = ask({leaves("closed", "sleep 1001")});
    // With a limit of ten minutes, the time-out cannot be the cause when the process ends below.
    auto dialog = std::make_unique<QuestionsDialog>(*start, 600'000);
    dialog->show();
    // Waits for the file to have content: the shell creates it first and writes the number after
    // that.
    ASSERT_TRUE(
        waitUntil([&] { return fs::exists(dir / "closed") && fs::file_size(dir / "closed"); }));
    // Destroys the dialog while its command still runs.
    dialog.reset();
    EXPECT_TRUE(waitUntil([&] { return ended("closed"); })) << "after the dialog closed";
}

// The questions are edited on a copy in the configuration window, the single editor refusing
// what could never be asked, and saved with the list.
TEST_F(QuestionsDialogTest, QuestionsAreEditedInTheConfigurationWindowAndSaved) {
    dialogs::queueDialogDriver([](QDialog* d) { d->reject(); }); // the menu's tool asks
    popUp();
    main->ConfigureKestrix1Click();
    // The drivers are used in the order queued: the list, the editor opened from it, then the same
    // pair again. The click on Add returns once the editor is closed, so OK in the list is pressed
    // after that.
    dialogs::queueDialogDriver([](QDialog* list) {
        EXPECT_EQ(child<QListWidget>(list, "lstQuestions")->count(), 2);
        child<QPushButton>(list, "btnAddQuestion")->click();
        child<QPushButton>(list, "btnOK")->click();
    });
    dialogs::queueDialogDriver([this](QDialog* one) {
        // Sets the text as a whole instead of typing it key by key.
        const auto type = [one](const char* name, const char* text) {
            child<QLineEdit>(one, name)->setText(QString::fromUtf8(text));
        };
        type("lbeName", "%CLOCK_DIV");
        child<QComboBox>(one, "cbxKind")->setCurrentIndex(2); // a command's output
        EXPECT_TRUE(child<QLineEdit>(one, "lbeChoices")->isEnabled());
        // This OK and the two after it are refused. Each leaves the editor open and adds one
        // prompt, and the three are checked together below.
        child<QPushButton>(one, "btnOK")->click();
        // Differs from the existing %PORT in case alone, which is enough to be the same name.
        type("lbeName", "%port");
        child<QPushButton>(one, "btnOK")->click();
        // The name is fine now, so what is left to refuse is the missing command.
        type("lbeName", "%PROBE");
        child<QPushButton>(one, "btnOK")->click();
        ASSERT_EQ(seam.prompts.size(), 3u);
        EXPECT_TRUE(seam.prompts[0].text.contains("%CLOCK")) << "holds a macro";
        EXPECT_TRUE(seam.prompts[1].text.contains("already named %PORT"));
        EXPECT_TRUE(seam.prompts[2].text.contains("needs the command"));
        type("lbeChoices", "/usr/bin/probes --list");
        type("lbePrompt", "Probe");
        child<QPushButton>(one, "btnOK")->click();
        EXPECT_FALSE(one->isVisible());
    });
    // The device kinds say what their choices filter; a filter that is none is refused.
    dialogs::queueDialogDriver([](QDialog* list) {
        // The list already holds the question added in the first round, and this adds a fourth.
        child<QPushButton>(list, "btnAddQuestion")->click();
        child<QPushButton>(list, "btnOK")->click();
    });
    dialogs::queueDialogDriver([this](QDialog* one) {
        auto* kind = child<QComboBox>(one, "cbxKind");
        EXPECT_EQ(kind->itemText(4), "A serial port");
        EXPECT_EQ(kind->itemText(5), "A USB device");
        kind->setCurrentIndex(5);
        auto* caption = child<QLabel>(one, "lblChoices");
        EXPECT_EQ(caption->text(), "Devices to list: vendor:product|... (hex, * any; empty: all)");
        // The caption changes with the kind, so its width is checked for both device kinds. A size
        // hint above the real width would mean that it is cut off.
        EXPECT_LE(caption->sizeHint().width(), caption->width()) << "the caption is whole";
        kind->setCurrentIndex(4);
        EXPECT_LE(caption->sizeHint().width(), caption->width()) << "the caption is whole";
        child<QLineEdit>(one, "lbeName")->setText("%DEBUGGER");
        // A vendor alone has no colon and is refused; "04d8:*" below says the same thing in the
        // form expected, with any product.
        child<QLineEdit>(one, "lbeChoices")->setText("04d8");
        child<QPushButton>(one, "btnOK")->click();
        ASSERT_EQ(seam.prompts.size(), 4u);
        EXPECT_TRUE(seam.prompts[3].text.contains("is not vendor:product"))
            << seam.prompts[3].text.toStdString();
        child<QLineEdit>(one, "lbeChoices")->setText("04d8:*");
        child<QPushButton>(one, "btnOK")->click();
        EXPECT_FALSE(one->isVisible());
    });
    // Each click runs through a list and an editor, so the two clicks use up the four drivers.
    child<QPushButton>(main.get(), "btnQuestions")->click();
    child<QPushButton>(main.get(), "btnQuestions")->click();
    // The two from the ini file and the two just added. They are in the context already, before
    // the list is saved to the file.
    ASSERT_EQ(context->questions().size(), 4u);
    EXPECT_EQ(context->questions()[2], (Question{"%PROBE", "Probe", QuestionKind::Command,
                                                 "/usr/bin/probes --list", "", true}));
    child<QPushButton>(main.get(), "btnSaveListOfTools")->click();
    const IniFile saved = IniFile::parse(slurp(dir / "Kestrix.ini"));
    // Read back from the file itself. The entries count from 0, so 2 is %PROBE and 3 is %DEBUGGER,
    // which was left at the serial kind.
    EXPECT_EQ(saved.readString("Questions", "Count", ""), "4");
    EXPECT_EQ(saved.readString("Questions", "QuestionKind_2", ""), "command");
    EXPECT_EQ(saved.readString("Questions", "QuestionKind_3", ""), "serial");
    EXPECT_EQ(saved.readString("Questions", "QuestionChoices_3", ""), "04d8:*");
}

// A program chosen at launch: the entry is enabled though no such file exists, the file
// dialog opens in the question's folder, and the file chosen there starts.
TEST_F(QuestionsDialogTest, AProgramNamedByAQuestionIsOfferedAndStartsAsChosen) {
    // The tool lies in a folder below the one with the ini file, and the ini file gives that
    // folder as the question's choices, not the path of the tool.
    const fs::path tool = dir / "bin" / "flash";
    fs::create_directories(tool.parent_path());
    installRecorder(tool);
    std::ofstream(dir / "Kestrix.ini")
        << "[Tools]\nCount=1\nToolName_0=Flash\nToolPath_0=%FLASHER\nToolArguments_0=%ROW\n"
           "[Questions]\nCount=1\nQuestionName_0=%FLASHER\nQuestionKind_0=file\n"
           "QuestionChoices_0="
        << dir.string() << "/bin\n[Options]\nDisplayHighlighter=0\n";
    // What the file dialog will give back when the driver clicks the browse button.
    seam.chosen = QString::fromStdString(tool.string());
    context = std::make_unique<LaunchContext>(
        std::vector<std::string>{"/opt/kestrix", "a.hex", "u", "p", "a", "l", "c", "", "12"});
    debug = std::make_unique<TfrmKestrixDebug>(*context);
    main = std::make_unique<TfrmKestrixMain>(*context, *debug, dir.string() + "/");
    bool enabled = false;
    main->setPopupMenu([&](QMenu* menu, QPoint) {
        // Read before the entry is triggered, as that is the moment the user would see it.
        // Triggering it leads on to the question.
        enabled = menu->actions().at(2)->isEnabled();
        menu->actions().at(2)->trigger();
    });
    dialogs::queueDialogDriver([](QDialog* d) {
        // The click puts the chosen file into the field, so that Return can start with it.
        d->findChild<QToolButton*>(QStringLiteral("browse_0"))->click();
        key(answer(d, 0), Qt::Key_Return);
    });
    main->tmrStartupTimer();
    QCoreApplication::processEvents();
    EXPECT_TRUE(enabled);
    ASSERT_EQ(seam.requests.size(), 1u);
    EXPECT_EQ(seam.requests[0].folder.toStdString(), dir.string() + "/bin");
    // The records are those of the file chosen in the dialog, so they show that the answer became
    // the program to run. Its one argument is %ROW, 12.
    const auto runs = waitForRecords(tool, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, std::vector<std::string>{"12"});
}

// The dialogs added beside the designed ones follow the desktop's keys: Return is OK (or the
// button with the focus), Escape is Cancel.
TEST_F(QuestionsDialogTest, TheAddedDialogsTakeReturnAsOkAndEscapeAsCancel) {
    const Question port{"%PORT", "Port", QuestionKind::Text, "", "", true};
    // Holds functions that make a dialog instead of dialogs, as each key closes the one it is
    // tried on and the next needs a new one.
    const struct {
        const char* what;
        std::function<std::unique_ptr<TaggedDialog>()> make;
        const char* field; // where the key is typed
    } dialogsOf[] = {
        {"questions list",
         [&] {
             auto d = std::make_unique<TfrmKestrixQuestionEditor>(std::vector<std::string>{});
             d->setQuestions({port});
             return std::unique_ptr<TaggedDialog>(std::move(d));
         },
         "lstQuestions"},
        {"question editor",
         [&] {
             auto d = std::make_unique<TfrmKestrixSingleQuestionEditor>(
                 [](std::string_view) { return std::string(); });
             d->setQuestion(port);
             return std::unique_ptr<TaggedDialog>(std::move(d));
         },
         "lbePrompt"},
    };
    // Tag 1 is OK and 0 is Cancel. The last row presses Return with the focus on Cancel: the
    // focused button wins over the default one.
    const struct {
        Qt::Key key;
        const char* focus; // a button with the focus, or the field
        int tag;
    } keys[] = {{Qt::Key_Return, nullptr, 1},
                {Qt::Key_Enter, nullptr, 1},
                {Qt::Key_Escape, nullptr, 0},
                {Qt::Key_Return, "btnCancel", 0}};
    for (const auto& d : dialogsOf)
        for (const auto& k : keys) {
            // Names the dialog, the number of the key and the focused button in a failure, which
            // the loops would otherwise hide.
            SCOPED_TRACE(std::string(d.what) + " " + std::to_string(k.key) +
                         (k.focus ? k.focus : ""));
            const auto dialog = d.make();
            dialog->show();
            QWidget* target = child<QWidget>(dialog.get(), k.focus ? k.focus : d.field);
            target->setFocus();
            QTest::keyClick(target, k.key);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->Tag(), k.tag);
        }

    // Return must give the edited commands and Escape no value at all, so a caller can tell a
    // cancel from commands left unchanged.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        dialogs::queueDialogDriver(
            [key](QDialog* d) { QTest::keyClick(child<QLineEdit>(d, "edtTerminalCommand"), key); });
        EXPECT_EQ(editOutputCommands(nullptr, {"", "xterm -e"}).has_value(), key == Qt::Key_Return);
    }
}

// The trust question closes on both keys; Return presses Cancel, its default, so that nothing
// is trusted by reflex.
TEST(TrustQuestion, ReturnAndEscapeCloseItWithoutTrusting) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // confirmTrust() comes back only when its box is closed, so the key press is set up before
        // the call. The timer fires in the box's own event loop and finds it as the active modal
        // widget.
        QTimer::singleShot(0, [key] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(qobject_cast<QMessageBox*>(box), nullptr);
            QTest::keyClick(box, key);
        });
        EXPECT_FALSE(dialogs::confirmTrust(nullptr, QStringLiteral("Trust blink?"), QString()));
    }
}

// "Try" in the question editor runs a command question's command and tells its values, or why
// there are none; it shows only for a command question.
TEST_F(QuestionsDialogTest, TryRunsTheCommandAndTellsWhatItGave) {
    TfrmKestrixSingleQuestionEditor editor([](std::string_view) { return std::string(); });
    // Starts with a text question, which has no command to try, so the button is hidden at first.
    editor.setQuestion({"%PORT", "Port", QuestionKind::Text, "", "", true});
    editor.show();
    auto* tryButton = child<QPushButton>(&editor, "btnTry");
    EXPECT_FALSE(tryButton->isVisible());
    // Giving no values is told as information, as the command itself worked; an exit code other
    // than 0 is an error.
    const struct {
        const char* command;
        QString told;
        dialogs::Icon icon;
    } cases[] = {
        {"/bin/echo ttyACM0", "The command gave 1 values:\nttyACM0", dialogs::Icon::Information},
        {"/bin/false", "The command failed with exit code 1.", dialogs::Icon::Error},
        {"/bin/true", "The command gave no values.", dialogs::Icon::Information},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared for each case, since the wait below ends with the first prompt and the check
        // reads entry 0.
        seam.prompts.clear();
        // The same open editor takes the next question, and its kind brings the button into view.
        editor.setQuestion({"%PORT", "Port", QuestionKind::Command, c.command, "", true});
        ASSERT_TRUE(tryButton->isVisible());
        tryButton->click();
        // The command runs beside the event loop, so its result comes some time after the click.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seam.prompts.empty(); }, 20000));
        EXPECT_EQ(seam.prompts[0].text, c.told);
        EXPECT_EQ(seam.prompts[0].icon, c.icon);
        // Enabled again after a failure as well, so the command can be corrected and tried once
        // more.
        EXPECT_TRUE(tryButton->isEnabled());
    }
}

// A serial port and a USB probe are chosen from those there are, by keys: the remembered board
// that is not connected is listed but not chosen, a port the user cannot open says why with a
// Copy button for the fix, a board plugged in while the dialog is open joins the list, and the
// answers are the port's path and the probe's serial number.
TEST_F(QuestionsDialogTest, DeviceQuestionsListWhatIsThereAndSayWhyOneCannotBeOpened) {
    DeviceTree tree(dir / "hw");
    tree.addUsbDevice("1-2", {"04d8", "9012", "Microchip", "PICkit Serial", "A1B2C3"});
    tree.addUsbPort("1-2", "ttyACM0", "usb-PICkit-if00");
    tree.addUsbDevice("1-3", {"0403", "6001", "FTDI", "FT232R", "FT5X"}, 1, 5);
    // This port has no link under serial/by-id, so its answer is the plain path of the device.
    tree.addUsbPort("1-3", "ttyUSB0");
    tree.addUsbDevice("1-4", {"04d8", "9036", "Microchip", "PICkit 4", "BUR1234"}, 1, 6);
    const std::string stateFile = (dir / "KestrixState.ini").string();
    // Plays an answer remembered from an earlier run. Its link is not in the device tree, which
    // makes it the board that is not connected.
    std::ofstream(stateFile) << "[Answers]\n%PORT:0=/dev/serial/by-id/usb-Gone-if00\n";
    // The filter names one product. The PICkit Serial has the same vendor, 04d8, but product 9012,
    // so it must not be offered as the probe.
    const std::vector<Question> questions = {
        {"%PORT", "Port", QuestionKind::Serial, "", "", true},
        {"%PROBE", "Probe", QuestionKind::Usb, "04d8:9036", "", true}};
    LaunchContext context({"kestrix"});
    const ToolStart start(toolRow({{ToolField::ToolName, "Flash"},
                                   {ToolField::ToolPath, "/bin/echo"},
                                   {ToolField::ToolArguments, "-p %PORT --serial %PROBE"}}),
                          context.programMacros(), questions, stateFile);
    const std::string ttyUsb = tree.dev("ttyUSB0").string();
    // Refuses the FTDI port alone, with the owner, group and mode that the explanation has to
    // name.
    const DeviceLookups lookups{tree.roots(), [&ttyUsb](const std::string& device) {
                                    DeviceAccess access;
                                    access.device = device;
                                    access.readWrite = device != ttyUsb;
                                    access.ownerUser = "root";
                                    access.ownerGroup = "dialout";
                                    access.mode = 0660;
                                    access.user = "ada";
                                    return access;
                                }};
    dialogs::queueDialogDriver([&](QDialog* d) {
        QComboBox* port = answer(d, 0);
        auto* status = child<QLabel>(d, "status_0");
        auto* copy = child<QPushButton>(d, "copy_0");
        // Two ports are connected and the third entry is the remembered one, listed last.
        ASSERT_EQ(port->count(), 3);
        EXPECT_EQ(port->itemText(0), "Microchip PICkit Serial (A1B2C3) \u2014 ttyACM0");
        EXPECT_EQ(port->itemText(1), "FTDI FT232R (FT5X) \u2014 ttyUSB0");
        EXPECT_EQ(port->itemText(2), "/dev/serial/by-id/usb-Gone-if00 (not connected)");
        EXPECT_EQ(port->currentIndex(), 0) << "the board not connected is not chosen";
        EXPECT_FALSE(status->isVisible());
        // Moves to the port that cannot be opened. The explanation appears with the choice, not
        // just when the tool is started.
        key(port, Qt::Key_Down);
        EXPECT_TRUE(status->isVisible());
        EXPECT_TRUE(status->text().startsWith(
            "You cannot open ttyUSB0 for reading and writing: it belongs to the group dialout "
            "(crw-rw----), and ada is not in that group.\nsudo usermod -aG dialout ada"))
            << status->text().toStdString();
        ASSERT_TRUE(copy->isVisible());
        copy->click();
        // Copies the command alone, without the explanation around it, so that it can be pasted
        // into a terminal.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "sudo usermod -aG dialout ada");
        QComboBox* probe = answer(d, 1);
        ASSERT_EQ(probe->count(), 1) << "only the devices its choices name";
        EXPECT_EQ(probe->itemText(0), "Microchip PICkit 4 (BUR1234) \u2014 04d8:9036");
        // The preview shows what the tool will get, the path and the serial number, and not the
        // labels from the lists.
        EXPECT_TRUE(preview(d).endsWith("[-p] [" + QString::fromStdString(ttyUsb) +
                                        "] [--serial] [BUR1234]"))
            << preview(d).toStdString();

        // Plugged in while the dialog is open: it joins the list, the choice stays.
        tree.addUsbDevice("1-5", {"2341", "0043", "Arduino", "Uno", "7563"}, 1, 7);
        tree.addUsbPort("1-5", "ttyACM1", "usb-Second-if00");
        QElapsedTimer clock;
        clock.start();
        // The driver runs inside the dialog, so it has to keep the event loop going for the dialog
        // to notice the new port. It gives up after 20 seconds.
        while (port->count() < 4 && clock.elapsed() < 20000) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        ASSERT_EQ(port->count(), 4);
        // The new port comes in before ttyUSB0 and moves it from index 1 to 2. That is why the
        // choice is compared by its text: keeping the index would have changed the port.
        EXPECT_EQ(port->itemText(1), "Arduino Uno (7563) \u2014 ttyACM1");
        EXPECT_EQ(port->currentText(), "FTDI FT232R (FT5X) \u2014 ttyUSB0");
        // Return is accepted although the chosen port cannot be opened: the dialog explains but
        // does not forbid.
        key(port, Qt::Key_Return);
    });
    // Blocks until the driver has closed the dialog. The result is empty if the user cancels, so
    // it is checked before it is read.
    const auto answers = askToStart(nullptr, start, kQuestionCommandTimeout, lookups);
    ASSERT_TRUE(answers);
    EXPECT_EQ(*answers, (std::vector<std::string>{ttyUsb, "BUR1234"}));
}
