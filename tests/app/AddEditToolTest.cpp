#include "../helpers/DialogAnswers.h"
#include "../helpers/FindChild.h"
#include "../helpers/TempFolder.h"
#include "../helpers/ToolRows.h"
#include "../helpers/WinePrefix.h"
#include "app/Dialogs.h"
#include "app/LabeledEdit.h"
#include "app/OutputWindowPlace.h"
#include "app/forms/KestrixAddEditToolForm.h"
#include "app/forms/KestrixDebugForm.h"
#include "app/forms/KestrixMacroEditorForm.h"
#include "core/CommandLine.h"
#include "core/LaunchChain.h"
#include "platform/Process.h"
#include "platform/Wine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrix;

namespace {

const QColor kRed(255, 0, 0);

QColor textColour(const QLineEdit* edit) {
    return edit->palette().color(QPalette::Text);
}

// Asked of the application's palette instead of being written as a fixed colour, so the expected
// normal colour follows the style the tests run under.
QColor windowText() {
    return QApplication::palette().color(QPalette::Text);
}

// GoogleTest builds a new fixture for each test, so macros, questions and prompts set by one test
// do not reach the next. State of the process itself, such as the current folder or an environment
// variable, is not covered by that and is put back by the tests that change it.
class AddEditToolTest : public TempFolderTest {
protected:
    // The base class goes first because the lines after it build paths from dir.
    void SetUp() override {
        TempFolderTest::SetUp();
        // This one user macro takes index 10 in the macro boxes. The counts written as 11 + 20 and
        // the index checks further down depend on there being exactly one.
        context.setUserMacros({"%MINE"});
        exe = (dir / "tool").string();
        std::ofstream(exe) << "x";
        fs::permissions(exe, fs::perms::owner_all); // a program starts only with its x bit
    }
    void TearDown() override { TempFolderTest::TearDown(); }

    // A filled-in record whose values can be told apart after a round trip: blanks around the name
    // and after the arguments show trimming, the two timeouts differ from each other and from the
    // default 10000, and the run-before path names no file. Tests call this a second time to build
    // the expected record, so it has to return the same values on every call.
    TEditToolRec record() const {
        TEditToolRec rec;
        rec.ToolName = " Flash ";
        rec.ToolPath = exe;
        rec.RunBeforeTool = "/missing/before";
        rec.RunAfterTool = exe;
        rec.AlternativeToolIcon = "";
        rec.ToolArguments = "\"%HEX_FILE_NAME\" ";
        rec.RunBeforeToolArguments = "-b";
        rec.RunAfterToolArguments = "-a";
        rec.RunBeforeToolEnabled = true;
        rec.RunAfterToolEnabled = false;
        rec.AlternativeToolIconEnabled = false;
        rec.ToolExecutionTimeout = -1;
        rec.BeforeToolExecutionTimeout = 250;
        return rec;
    }

    // The order of these members matters. debug is built from context, and prompts refers into
    // seam, so each must be declared after the member it uses.
    LaunchContext context;
    TfrmKestrixDebug debug{context};
    DialogAnswers seam;
    std::vector<dialogs::Prompt>& prompts = seam.prompts;
    std::string exe;
};

} // namespace

// On a screen smaller than the dialog (640 x 512) it takes what the screen has and its
// contents scroll, in their places and their tab order; on the large screen nothing scrolls.
TEST_F(AddEditToolTest, OnASmallScreenTheContentsScroll) {
    for (const bool small : {true, false}) {
        SCOPED_TRACE(small ? "small" : "large");
        TfrmKestrixAddEditTool d(context, &debug);
        // The position picks the screen: x = 1930 has to fall on the small one and x = 10 on the
        // large one, so the test needs a desktop laid out that way. The move comes before show()
        // so that the dialog is already on its screen when it appears.
        d.move(small ? 1930 : 10, 10);
        d.show();
        const QRect area = d.screen()->availableGeometry();
        EXPECT_TRUE(area.contains(QRect(d.pos(), d.size())));
        auto* scroll = d.findChild<QScrollArea*>(QStringLiteral("scrContents"));
        EXPECT_EQ(scroll != nullptr, small);
        // Putting the contents into a scroll area must not disturb the tab order, so the same
        // neighbour is expected on both screens. The focus chain also holds widgets that Tab does
        // not stop at, and the loop steps over them.
        QWidget* next = child<QCheckBox>(&d, "chkAskBeforeStart")->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, child<QPushButton>(&d, "btnBrowseTool"));
        if (scroll) {
            // The page inside the scroll area is not squeezed to the screen. 788 is the full
            // designed width; 522 is 448 + 29 + 45, a lower bound below the 698 that
            // DesignedStateInAddMode expects for the height.
            EXPECT_GE(scroll->widget()->width(), 788) << "the page has the designed size";
            EXPECT_GE(scroll->widget()->height(), 522);
            EXPECT_EQ(child<QPushButton>(&d, "btnOK")->geometry(), QRect(273, 415, 75, 25));
            // The condition field stands low on the page, so it has to be scrolled to. The check
            // maps its top left corner into the viewport and asks for one pixel of width at full
            // height: the field must be reachable, but it need not fit across the small screen.
            scroll->ensureWidgetVisible(child<TLabeledEdit>(&d, "lbeShowWhen"));
            const QWidget* edit = child<TLabeledEdit>(&d, "lbeShowWhen");
            EXPECT_TRUE(scroll->viewport()->rect().contains(
                QRect(edit->mapTo(scroll->viewport(), QPoint()), QSize(1, edit->height()))));
        }
    }
}

TEST_F(AddEditToolTest, DesignedStateInAddMode) {
    TfrmKestrixAddEditTool d(context, &debug);
    // This is the designed title, seen because the form is built directly. Opened through
    // ExecuteEditToolDialog, the title names the mode instead: "Kestrix - Add Tool" or "Kestrix -
    // Edit Tool".
    EXPECT_EQ(d.windowTitle(), "Kestrix - Add / Edit Tool");
    // The terms add up to 698 and stand in the order the message names them: 448 designed, 29 for
    // the preview, 45 for the condition, 86 for the patterns, 90 for the folder and the variables.
    // A new row in the dialog needs a term of its own here.
    EXPECT_EQ(d.size(), QSize(788, 448 + 29 + 45 + 86 + 90))
        << "designed, one line for the preview, one for the condition, then the patterns, "
           "then the folder and the variables";
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolPath")->geometry(), QRect(8, 74, 585, 21));
    EXPECT_EQ(child<QPushButton>(&d, "btnOK")->geometry(), QRect(273, 415, 75, 25));
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolName")->EditLabel->text(), "Tool name");
    EXPECT_TRUE(child<TLabeledEdit>(&d, "lbeToolName")->EditLabel->font().bold());
    EXPECT_LT(child<TLabeledEdit>(&d, "lbeToolName")->EditLabel->geometry().bottom(), 24)
        << "the label sits above";
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolPath")->toolTip(),
              "Do not pass arguments here, because they may be lost when editing the path.");
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeBeforeToolExecutionTimeout")->toolTip(),
              "Timeout before running \"main tool\". Set to -1 for infinite timeout.");
    // The same 10000 comes back from the dialog when a timeout's text is not a number, as
    // OkIsRefusedWhileATimeoutIsNotAnInteger checks.
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolExecutionTimeout")->text(), "10000");
    EXPECT_TRUE(child<TLabeledEdit>(&d, "lbeToolExecutionTimeout")->isEnabled());
    // These fields belong to the alternative icon, the run-before tool and the run-after tool,
    // whose check boxes are off in a new dialog. The main tool's timeout, checked just above,
    // depends on no box and is enabled.
    for (TLabeledEdit* w : {child<TLabeledEdit>(&d, "lbeAlternativeToolIcon"),
                            child<TLabeledEdit>(&d, "lbeRunBeforeTool"),
                            child<TLabeledEdit>(&d, "lbeRunBeforeToolArguments"),
                            child<TLabeledEdit>(&d, "lbeBeforeToolExecutionTimeout"),
                            child<TLabeledEdit>(&d, "lbeRunAfterTool"),
                            child<TLabeledEdit>(&d, "lbeRunAfterToolArguments")})
        EXPECT_FALSE(w->isEnabled()) << w->EditLabel->text().toStdString();
    EXPECT_TRUE(child<QLabel>(&d, "imgToolIcon")->pixmap().isNull())
        << "no preview until something changes";
    // The macros, then the four parts of each of the five file names.
    EXPECT_EQ(child<QComboBox>(&d, "cmbToolMacros")->count(), 11 + 20);
    // With 31 entries the indexes run from 0 to 30. The user's macro is at 10, the first file name
    // part at 11 and the last at 30, so these three checks pin both ends of the parts and the
    // place of the user's macros before them.
    EXPECT_EQ(child<QComboBox>(&d, "cmbAfterToolMacros")->itemText(10), "%MINE");
    EXPECT_EQ(child<QComboBox>(&d, "cmbAfterToolMacros")->itemText(11), "%HEX_FILE_NAME:dir");
    EXPECT_EQ(child<QComboBox>(&d, "cmbBeforeToolMacros")->itemText(30), "%LIST_FILE_NAME:ext");
    EXPECT_EQ(child<QComboBox>(&d, "cmbBeforeToolMacros")->currentIndex(), -1);
    EXPECT_FALSE(child<QComboBox>(&d, "cmbToolMacros")->isEditable());
    // In a QDialog, Enter clicks the default button, and an autoDefault button can become that by
    // having the focus. Both properties have to be off for the key presses at the end of this test
    // to leave the dialog open.
    EXPECT_FALSE(child<QPushButton>(&d, "btnOK")->isDefault() ||
                 child<QPushButton>(&d, "btnOK")->autoDefault());
    // Steps at least once, then on to the next widget whose policy includes Qt::TabFocus. It looks
    // at the policy alone, so disabled fields count as stops here although the Tab key would pass
    // over them; that is why the list below can name them in a new dialog.
    const auto nextTabStop = [](QWidget* w) {
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    EXPECT_EQ(nextTabStop(child<TLabeledEdit>(&d, "lbeToolArguments")),
              child<QCheckBox>(&d, "chkAlternativeToolIcon"))
        << "tab order";
    EXPECT_EQ(nextTabStop(child<QComboBox>(&d, "cmbToolMacros")),
              child<QCheckBox>(&d, "chkRunBeforeToolEnabled"));
    EXPECT_EQ(nextTabStop(child<QPushButton>(&d, "btnCancel")),
              child<QPushButton>(&d, "btnDisplayDebugInfo"));
    // The added controls where they stand: the top right box after the row it stands in, the
    // output choice before the buttons beside it, the condition at the bottom last.
    std::vector<std::string> order;
    QWidget* stop = child<TLabeledEdit>(&d, "lbeToolName");
    // Goes round the focus chain until it is back at the tool's name. The chain is a ring, but a
    // wrong one might return to some other widget and go round without meeting the start, so the
    // walk also ends at 40 names. The expected list has 34, which leaves room for six more
    // controls before the limit has to grow. The command preview is absent from the list: it is
    // not a tab stop.
    do {
        order.push_back(stop->objectName().toStdString());
        stop = nextTabStop(stop);
    } while (stop != child<TLabeledEdit>(&d, "lbeToolName") && order.size() < 40);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "lbeToolName",
                         "lbeToolPath",
                         "lbeToolArguments",
                         "chkAlternativeToolIcon",
                         "lbeAlternativeToolIcon",
                         "btnBrowseAlternativeToolIcon",
                         "chkAskBeforeStart",
                         "btnBrowseTool",
                         "btnCopyMacroToToolArguments",
                         "lbeToolExecutionTimeout",
                         "cmbToolMacros",
                         "chkRunBeforeToolEnabled",
                         "lbeRunBeforeTool",
                         "lbeRunBeforeToolArguments",
                         "btnBrowseRunBeforeTool",
                         "btnCopyMacroToRunBeforeToolArguments",
                         "lbeBeforeToolExecutionTimeout",
                         "cmbBeforeToolMacros",
                         "chkRunAfterToolEnabled",
                         "lbeRunAfterTool",
                         "lbeRunAfterToolArguments",
                         "btnBrowseRunAfterTool",
                         "btnCopyMacroToRunAfterToolArguments",
                         "cmbAfterToolMacros",
                         "cmbToolOutput",
                         "btnOK",
                         "btnCancel",
                         "btnDisplayDebugInfo",
                         "btnEditListOfMacros",
                         "lbeShowWhen",
                         "memOutputPatterns",
                         "lbeWorkingFolder",
                         "chkStopOnFailure",
                         "lbeEnvironment",
                     }));

    // Enter and Escape press neither OK nor Cancel.
    d.show();
    // A plain QDialog closes on Escape and clicks its default button on Enter. After both keys the
    // dialog has to be still on the screen.
    QTest::keyClick(&d, Qt::Key_Return);
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
}

TEST_F(AddEditToolTest, EditModeCopiesInThroughTheHandlersAndOutHoweverItCloses) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TEditToolRec rec = record();
        // Queued before the dialog is opened, because ExecuteEditToolDialog comes back only after
        // it has closed. The driver therefore has to end by closing it, here with one of the two
        // buttons.
        dialogs::queueDialogDriver([&](QDialog* dialog) {
            auto& d = *dynamic_cast<TfrmKestrixAddEditTool*>(dialog);
            EXPECT_EQ(d.windowTitle(), "Kestrix - Edit Tool");
            EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolName")->text(), " Flash ")
                << "texts are not trimmed";
            EXPECT_TRUE(child<TLabeledEdit>(&d, "lbeRunBeforeTool")->isEnabled())
                << "the box's handler ran";
            EXPECT_TRUE(child<TLabeledEdit>(&d, "lbeBeforeToolExecutionTimeout")->isEnabled());
            EXPECT_FALSE(child<TLabeledEdit>(&d, "lbeRunAfterTool")->isEnabled())
                << "off: stays disabled, text kept";
            EXPECT_EQ(child<TLabeledEdit>(&d, "lbeRunAfterTool")->text(),
                      QString::fromStdString(exe));
            // The record's values decide these colours. -1 is a whole number, so the timeout keeps
            // the normal colour; /missing/before does not exist and turns red; the tool's path is
            // the fixture's executable and stays normal.
            EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolExecutionTimeout")->text(), "-1");
            EXPECT_EQ(textColour(child<TLabeledEdit>(&d, "lbeToolExecutionTimeout")), windowText());
            EXPECT_EQ(textColour(child<TLabeledEdit>(&d, "lbeRunBeforeTool")), kRed);
            EXPECT_EQ(textColour(child<TLabeledEdit>(&d, "lbeToolPath")), windowText());
            EXPECT_FALSE(child<QLabel>(&d, "imgToolIcon")->pixmap().isNull())
                << "the path drew the preview";
            // The run-after tool is switched off, so this edits a disabled field. The new text
            // must still reach the record, as must the icon box that is switched on with an empty
            // path.
            child<TLabeledEdit>(&d, "lbeRunAfterToolArguments")->setText("changed");
            child<QCheckBox>(&d, "chkAlternativeToolIcon")->setChecked(true);
            (ok ? child<QPushButton>(&d, "btnOK") : child<QPushButton>(&d, "btnCancel"))->click();
        });
        // The result tells OK from Cancel, but the record is written in both cases. A caller that
        // wants the old values after a cancel has to keep its own copy.
        EXPECT_EQ(ExecuteEditToolDialog(EditToolMode, rec, context, &debug), ok);
        // A new record with just the two edits made by the driver. Comparing whole records also
        // proves that the fields nobody touched came through unchanged, blanks included.
        TEditToolRec expected = record();
        expected.RunAfterToolArguments = "changed";
        expected.AlternativeToolIconEnabled = true;
        EXPECT_EQ(rec, expected) << "copied back either way";
    }
    // Add mode ignores what comes in; the close box counts as Cancel.
    TEditToolRec rec = record();
    // The record passed in holds " Flash " and a timeout of -1. Neither may show in Add mode,
    // where the dialog starts from its own defaults.
    dialogs::queueDialogDriver([](QDialog* dialog) {
        auto& d = *dynamic_cast<TfrmKestrixAddEditTool*>(dialog);
        EXPECT_EQ(d.windowTitle(), "Kestrix - Add Tool");
        EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolName")->text(), "");
        child<TLabeledEdit>(&d, "lbeToolName")->setText("typed");
        d.close();
    });
    EXPECT_FALSE(ExecuteEditToolDialog(AddToolMode, rec, context, &debug));
    EXPECT_EQ(rec.ToolName, "typed");
    // The default of the new dialog has replaced the -1 that was passed in: copying out covers the
    // whole form, not just the name that was typed.
    EXPECT_EQ(rec.ToolExecutionTimeout, 10000);
}

// The output choice: a new tool says when it fails; an edited one shows what it has, keeps
// it unchanged, and "As started" leaves the key out.
TEST_F(AddEditToolTest, TheOutputChoiceIsStoredOnlyWhenSet) {
    // stored is what the record holds before, shown is the text the box must display for it, and
    // kept is what the record must hold after OK. The indexes used show the mapping: 0 stores an
    // empty text, 1 stores "window", 3 stores "terminal".
    const struct {
        std::uint8_t mode;
        const char* stored;
        const char* shown;
        std::optional<int> choose; // the index chosen, or untouched
        const char* kept;
    } cases[] = {
        {AddToolMode, "", "Kestrix window if it fails", std::nullopt, "window-on-failure"},
        {EditToolMode, "", "As started", std::nullopt, ""},
        {EditToolMode, "window", "Kestrix window", std::nullopt, "window"},
        {EditToolMode, "window", "Kestrix window", 0, ""},
        {EditToolMode, "", "As started", 1, "window"},
        {EditToolMode, "terminal", "Terminal", std::nullopt, "terminal"},
        {EditToolMode, "", "As started", 3, "terminal"},
        {EditToolMode, "nonsense", "As started", std::nullopt, "nonsense"},
    };
    // The last case is the delicate one. "nonsense" is no known choice, so the box shows "As
    // started", yet the record must keep "nonsense" because nobody touched the box. Choosing index
    // 0 for a stored "window" does empty it, so the dialog has to tell an untouched box from one
    // set to "As started".
    for (const auto& c : cases) {
        TEditToolRec rec = record();
        rec.ToolOutput = c.stored;
        dialogs::queueDialogDriver([&c](QDialog* dialog) {
            auto* choice = child<QComboBox>(dialog, "cmbToolOutput");
            EXPECT_EQ(choice->currentText(), c.shown) << c.stored;
            if (c.choose)
                choice->setCurrentIndex(*c.choose);
            child<QPushButton>(dialog, "btnOK")->click();
        });
        ExecuteEditToolDialog(c.mode, rec, context, &debug);
        EXPECT_EQ(rec.ToolOutput, c.kept) << c.stored << " " << c.choose.value_or(-1);
    }
}

TEST_F(AddEditToolTest, PathsAndTimeoutsColourAsTyped) {
    TfrmKestrixAddEditTool d(context, &debug);
    const struct {
        std::string text;
        bool red;
    } paths[] = {{exe, false},
                 {"\"" + exe + "\"", true},
                 {exe + " ", true},
                 {dir.string(), true},
                 {"", true}};
    // A path is tested exactly as typed. Quotes or a blank at the end become part of the name, and
    // no such file exists; a folder exists but is not a program; an empty path is red as well. The
    // text is set twice because a line edit sends no change signal for equal text, and the colour
    // must survive that.
    for (const auto& p : paths) {
        child<TLabeledEdit>(&d, "lbeRunAfterTool")->setText(QString::fromStdString(p.text));
        child<TLabeledEdit>(&d, "lbeRunAfterTool")
            ->setText(QString::fromStdString(p.text)); // unchanged: no handler
        EXPECT_EQ(textColour(child<TLabeledEdit>(&d, "lbeRunAfterTool")),
                  p.red ? kRed : windowText())
            << p.text;
    }
    // An alternative icon is a picture at the path as typed: a bare name beside the current
    // folder is there; a program's name found on PATH is not a picture.
    const fs::path before = fs::current_path();
    // Makes the bare name picture.png resolve inside the temporary folder. "sh" does not resolve
    // there, and finding it on PATH must not count for an icon.
    fs::current_path(dir);
    std::ofstream(dir / "picture.png") << "x";
    for (const auto& [text, red] : {std::pair{"picture.png", false}, std::pair{"sh", true}}) {
        child<TLabeledEdit>(&d, "lbeAlternativeToolIcon")->setText(QString::fromLatin1(text));
        EXPECT_EQ(textColour(child<TLabeledEdit>(&d, "lbeAlternativeToolIcon")),
                  red ? kRed : windowText())
            << text;
    }
    // The current folder belongs to the whole process, so it is put back before other tests run.
    fs::current_path(before);
    // A blank in front, a sign and hexadecimal are accepted, so 0x1F counts as 31. A blank at the
    // end, a unit or an empty text is refused, and so is 99999999999, which is past 2147483647,
    // the largest 32-bit value.
    const struct {
        const char* text;
        bool integer;
    } timeouts[] = {{" 5", true},   {"-1", true}, {"0x1F", true},        {"5 ", false},
                    {"5ms", false}, {"", false},  {"99999999999", false}};
    for (const auto& t : timeouts) {
        child<TLabeledEdit>(&d, "lbeBeforeToolExecutionTimeout")
            ->setText(QString::fromLatin1(t.text));
        EXPECT_EQ(textColour(child<TLabeledEdit>(&d, "lbeBeforeToolExecutionTimeout")),
                  t.integer ? windowText() : kRed)
            << t.text;
    }
}

TEST_F(AddEditToolTest, MacrosAreAppendedInQuotesWithOneBlankAfterText) {
    TfrmKestrixAddEditTool d(context, &debug);
    // Called as a method, with the box still at index -1. Without a chosen macro the arguments
    // must stay as they are, with neither quotes nor a blank added.
    d.btnCopyMacroToToolArgumentsClick();
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolArguments")->text(), "") << "no macro chosen";
    // A blank goes in front of the macro once the text holds something other than blanks. So "-p"
    // gets one, an empty text and a text of two blanks get none, and "-p ", which already ends in
    // a blank, ends up with two.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "\"%ROW\""}, {"-p", "-p \"%ROW\""}, {"  ", "  \"%ROW\""}, {"-p ", "-p  \"%ROW\""}};
    // Index 7 is %ROW, which the expected texts rely on.
    child<QComboBox>(&d, "cmbBeforeToolMacros")->setCurrentIndex(7);
    for (const auto& c : cases) {
        child<TLabeledEdit>(&d, "lbeRunBeforeToolArguments")
            ->setText(QString::fromLatin1(c.before));
        child<QPushButton>(&d, "btnCopyMacroToRunBeforeToolArguments")->click();
        EXPECT_EQ(child<TLabeledEdit>(&d, "lbeRunBeforeToolArguments")->text(), c.after)
            << "\"" << c.before << "\"";
    }
    EXPECT_FALSE(child<TLabeledEdit>(&d, "lbeRunBeforeToolArguments")->isEnabled())
        << "works on a disabled edit too";
}

TEST_F(AddEditToolTest, OkIsRefusedWhileATimeoutIsNotAnInteger) {
    TEditToolRec rec = record();
    // Switching the run-before tool off disables its timeout field, which is the point of the
    // test: the number is checked even where it would not be used. The ASSERT_FALSE in the driver
    // makes sure that this premise holds.
    rec.RunBeforeToolEnabled = false;
    dialogs::queueDialogDriver([&](QDialog* dialog) {
        auto& d = *dynamic_cast<TfrmKestrixAddEditTool*>(dialog);
        child<TLabeledEdit>(&d, "lbeBeforeToolExecutionTimeout")->setText("soon");
        ASSERT_FALSE(child<TLabeledEdit>(&d, "lbeBeforeToolExecutionTimeout")->isEnabled());
        child<QPushButton>(&d, "btnOK")->click();
        EXPECT_TRUE(d.isVisible()) << "refused, also for the disabled edit";
        // A refused OK must leave no mark of success behind. The close that follows then has to
        // make ExecuteEditToolDialog return false.
        EXPECT_EQ(d.Tag(), 0);
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].text,
                  "Please verify that the timeout values are valid integers (even if disabled).");
        EXPECT_EQ(prompts[0].icon, dialogs::Icon::Warning);
        d.close(); // the close box now counts as Cancel
    });
    EXPECT_FALSE(ExecuteEditToolDialog(EditToolMode, rec, context, &debug));
    // The record came in with 250. "soon" cannot be read as a number, and what comes back is
    // neither 250 nor 0 but the default.
    EXPECT_EQ(rec.BeforeToolExecutionTimeout, 10000) << "not a number: the default";
}

TEST_F(AddEditToolTest, BrowseFillsThePathAndAnEmptyNameWithTheFilters) {
    TfrmKestrixAddEditTool d(context, &debug);
    std::vector<int> filters;
    // The handler below captures this variable by reference, so assigning to it between clicks
    // changes what the next file dialog answers. An empty optional plays the user's cancel.
    std::optional<QString> answer = QStringLiteral("/opt/tools/flash.sh");
    dialogs::setOpenFileHandler([&](const dialogs::OpenFileRequest& r) {
        filters.push_back(r.filterIndex);
        EXPECT_EQ(r.filter, kToolFileFilter);
        return answer;
    });
    child<QPushButton>(&d, "btnBrowseTool")->click();
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolPath")->text(), "/opt/tools/flash.sh");
    // The name was empty, so it was filled with the last part of the chosen path, extension
    // included.
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolName")->text(), "flash.sh");
    child<TLabeledEdit>(&d, "lbeToolName")->setText("  ");
    answer = QStringLiteral("/opt/other");
    child<QPushButton>(&d, "btnBrowseTool")->click();
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolName")->text(), "  ") << "blanks are a name";
    child<QPushButton>(&d, "btnBrowseRunAfterTool")->click();
    child<QPushButton>(&d, "btnBrowseAlternativeToolIcon")->click();
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeRunAfterTool")->text(), "/opt/other");
    answer.reset();
    child<QPushButton>(&d, "btnBrowseRunBeforeTool")->click();
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeRunBeforeTool")->text(), "")
        << "cancelled: nothing changes";
    // One entry for each click, in order: the tool twice, the run-after tool, the icon, the
    // run-before tool. The icon button alone opens with the second filter pair. The cancelled
    // dialog is in the list too, since the handler notes the filter before it answers.
    EXPECT_EQ(filters, (std::vector<int>{1, 1, 1, 2, 1}));

    // The "Executables" pairs also show programs without an extension.
    EXPECT_TRUE(dialogs::openFileFilterAccepts("Executables (*.exe)", "*.exe", "A.EXE", false));
    // The last argument decides for names that the pattern does not match: with true "flash" is
    // shown, with false "notes" is hidden. The check before this one has "A.EXE" accepted for
    // *.exe with the argument false, so case does not matter to the pattern.
    EXPECT_TRUE(dialogs::openFileFilterAccepts("Executables (*.exe)", "*.exe", "flash", true));
    EXPECT_FALSE(dialogs::openFileFilterAccepts("Executables (*.exe)", "*.exe", "notes", false));
    EXPECT_TRUE(dialogs::openFileFilterAccepts("Executables and bitmaps (*.exe; *.bmp)",
                                               "*.exe; *.bmp", "icon.bmp", false));
    EXPECT_TRUE(dialogs::openFileFilterAccepts("All Files (*.*)", "*.*", "Makefile", false));
    // The pictures an icon may be have a pair of their own, not hidden behind "All Files".
    const QString pictures = QStringLiteral("|Pictures (*.ico *.png *.svg *.xpm)|");
    // The bars at both ends make sure that the whole pair is found, not a piece of a longer one.
    // The loop below needs the label without them, and mid(1, size - 2) cuts off the first and the
    // last character.
    EXPECT_TRUE(QString::fromLatin1(kToolFileFilter).contains(pictures));
    for (const char* picture : {"a.ico", "b.PNG", "c.svg", "d.xpm"})
        EXPECT_TRUE(dialogs::openFileFilterAccepts(pictures.mid(1, pictures.size() - 2),
                                                   "*.ico; *.png; *.svg; *.xpm", picture, false))
            << picture;
}

TEST_F(AddEditToolTest, PreviewFollowsTheIconSourceAndReportsFailures) {
    TfrmKestrixAddEditTool d(context, &debug);
    const std::string bmp = (dir / "pic.BMP").string();
    // The picture is 4 by 4, while the lambda below reads the preview at (10, 10). Red at that
    // point means that the picture was enlarged: copied as it is into the top left corner it would
    // not reach that far. The lambda fetches the pixmap anew on every call because the preview
    // replaces it.
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(bmp), "BMP"));
    const auto pixel = [&] {
        return child<QLabel>(&d, "imgToolIcon")->pixmap().toImage().pixel(10, 10);
    };

    // The path is typed while the box is still off. Checking the box must then bring the picture
    // up by itself, with no further change to the text.
    child<TLabeledEdit>(&d, "lbeAlternativeToolIcon")->setText(QString::fromStdString(bmp));
    child<QCheckBox>(&d, "chkAlternativeToolIcon")->setChecked(true);
    EXPECT_EQ(pixel(), QColor(Qt::red).rgb());
    EXPECT_TRUE(child<TLabeledEdit>(&d, "lbeAlternativeToolIcon")->isEnabled());
    child<TLabeledEdit>(&d, "lbeAlternativeToolIcon")
        ->setText(QString::fromStdString((dir / "gone.bmp").string()));
    EXPECT_EQ(pixel(), QColor(Qt::white).rgb()) << "a missing bitmap leaves it white";
    // This bitmap exists and would turn the preview red if the run-before path were taken for an
    // icon source.
    child<TLabeledEdit>(&d, "lbeRunBeforeTool")->setText(QString::fromStdString(bmp));
    EXPECT_EQ(pixel(), QColor(Qt::white).rgb()) << "other paths never affect it";
    // With the box off, the missing bitmap no longer counts although its path stays in the field.
    // The check is just that the preview is not white any more, since which icon is drawn depends
    // on the system.
    child<QCheckBox>(&d, "chkAlternativeToolIcon")->setChecked(false);
    EXPECT_NE(pixel(), QColor(Qt::white).rgb()) << "the tool path's icon or the placeholder";
    // A picture that cannot be loaded shows in the preview alone; no message box interrupts the
    // typing.
    EXPECT_TRUE(prompts.empty());
}

TEST_F(AddEditToolTest, EditListOfMacrosRefillsTheBoxesWhateverTheOutcome) {
    TfrmKestrixAddEditTool d(context, &debug);
    // A choice is made first so that the refill can be noticed: filling a box again drops its
    // selection to -1, which a box left alone would not do.
    child<QComboBox>(&d, "cmbToolMacros")->setCurrentIndex(3);
    dialogs::queueDialogDriver([](QDialog* dialog) {
        auto& editor = *dynamic_cast<TfrmKestrixMacroEditor*>(dialog);
        child<QListWidget>(&editor, "lstUserMacros")->addItem("%NEW");
        child<QPushButton>(&editor, "btnCancel")->click();
    });
    // The driver adds a row to the editor's list and then cancels, so the row must not get into
    // the shared macro table.
    child<QPushButton>(&d, "btnEditListOfMacros")->click();
    EXPECT_EQ(child<QComboBox>(&d, "cmbToolMacros")->count(), 11 + 20)
        << "cancelled: the list is as it was";
    EXPECT_EQ(child<QComboBox>(&d, "cmbToolMacros")->currentIndex(), -1)
        << "but the boxes were refilled";

    dialogs::queueDialogDriver([](QDialog* dialog) {
        auto& editor = *dynamic_cast<TfrmKestrixMacroEditor*>(dialog);
        child<QListWidget>(&editor, "lstUserMacros")->addItem("%NEW");
        child<QPushButton>(&editor, "btnOK")->click();
    });
    child<QPushButton>(&d, "btnEditListOfMacros")->click();
    // Accepted this time, the new macro stands at index 11, behind %MINE at 10, and the twenty
    // file name parts move down by one.
    EXPECT_EQ(child<QComboBox>(&d, "cmbAfterToolMacros")->count(), 12 + 20);
    EXPECT_EQ(child<QComboBox>(&d, "cmbAfterToolMacros")->itemText(11), "%NEW");

    // The debug window is the fixture's own, passed in by pointer. It has to open without
    // blocking, so that the tool dialog stays usable beside it.
    child<QPushButton>(&d, "btnDisplayDebugInfo")->click();
    EXPECT_TRUE(debug.isVisible());
    EXPECT_FALSE(debug.isModal());
    debug.hide();

    // The questions are set before the second dialog is built, and its boxes take them in. It also
    // sees %NEW, since both dialogs share the context: 12 macros, 20 parts and one question make
    // 33 entries, with %PORT at index 32.
    context.setQuestions({{"%PORT", "Port", QuestionKind::Text, "", "", true}});
    TfrmKestrixAddEditTool asking(context, &debug);
    EXPECT_EQ(child<QComboBox>(&asking, "cmbToolMacros")->count(), 12 + 20 + 1);
    EXPECT_EQ(child<QComboBox>(&asking, "cmbToolMacros")->itemText(12 + 20), "%PORT")
        << "the questions follow the parts";
}

TEST_F(AddEditToolTest, UnchangedFieldsGoBackByteForByte) {
    TEditToolRec rec = record();
    // The byte E4 could begin a three-byte UTF-8 sequence, but the "s" after it is no continuation
    // byte, so it is read as the single character ä. FC begins no valid sequence at all and reads
    // as ü.
    rec.ToolName = "Fl\xE4sher";                   // Windows-1252
    rec.ToolArguments = "\"%HEX_FILE_NAME\" \xFC"; // likewise
    dialogs::queueDialogDriver([](QDialog* dialog) {
        auto& d = *dynamic_cast<TfrmKestrixAddEditTool*>(dialog);
        EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolName")->text(), QString::fromUtf8("Fläsher"));
        child<TLabeledEdit>(&d, "lbeToolArguments")
            ->setText(child<TLabeledEdit>(&d, "lbeToolArguments")->text() + " -v");
        child<QPushButton>(&d, "btnOK")->click();
    });
    ASSERT_TRUE(ExecuteEditToolDialog(EditToolMode, rec, context, &debug));
    // The name was not edited and keeps its one byte E4; written anew as UTF-8 it would have
    // become C3 A4. The arguments were edited, so there the ü turns from FC into C3 BC.
    EXPECT_EQ(rec.ToolName, "Fl\xE4sher");
    EXPECT_EQ(rec.ToolArguments, "\"%HEX_FILE_NAME\" \xC3\xBC -v") << "edited: UTF-8";
}

TEST_F(AddEditToolTest, ThePreviewShowsTheStartAsTheLaunchWouldMakeIt) {
    // The word under the cursor holds quotes and something that looks like an option. Placed
    // inside a quoted argument it tests that the preview and the launch cut the text into the same
    // items, whatever a macro's value contains.
    LaunchContext host({"/opt/kestrix", "/work/blink.hex", "blink.c", "", "", "", "PIC16",
                        "20000000", "12", "5", "x\" --flag \"y"});
    TfrmKestrixAddEditTool d(host, nullptr);
    d.resize(3000, d.height()); // room for the whole text of the longest case
    d.show();
    child<TLabeledEdit>(&d, "lbeToolPath")->setText(QString::fromStdString(exe));
    // What the launch gives a starter, for the same row.
    struct Recording : ProcessStarter {
        // Holds the arguments of the latest start. The row below names just the main tool, and a
        // new Recording is made for each case, so nothing is carried over from an earlier one.
        std::vector<std::string> items;
        // Says that any path exists, so the chain goes on to the start, where the arguments are
        // recorded and no program runs.
        bool fileExists(const std::string&) override { return true; }
        std::optional<std::string> runProcessAndWait(const std::string&,
                                                     const std::vector<std::string>& arguments,
                                                     std::int32_t) override {
            items = arguments;
            return std::nullopt;
        }
    };
    const char* cases[] = {"--chip %CHIP_NAME \"%HEX_FILE_NAME\"", "\"%WORD_AT_CURSOR\"",
                           "\"\" %ROW,%COLUMN \"two words\"", "%ASM_FILE_NAME", ""};
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        child<TLabeledEdit>(&d, "lbeToolArguments")->setText(QString::fromLatin1(arguments));
        const ToolRow row = toolRow(
            {{ToolField::ToolPath, exe}, {ToolField::ToolArguments, arguments}}, separatorRow());
        Recording launch;
        runLaunchChain(
            row,
            [&](const std::string& text) {
                return replaceMacros(text, host.macros().allMacros(), host.arguments());
            },
            launch);
        // The real check: the preview's own list against the list the launch code handed to its
        // starter. The text built after it covers how that list is written out.
        EXPECT_EQ(d.commandPreview().items, launch.items);
        QString expected =
            "Starts " + QString::fromStdString(exe) + " in " + QString::fromStdString(dir.string());
        expected +=
            launch.items.empty() ? QStringLiteral(" with no arguments") : QStringLiteral(" with");
        // Brackets around each item make empty ones and those with blanks visible: an item holding
        // two words appears as [two words], an empty one as [].
        for (const std::string& item : launch.items)
            expected += " [" + QString::fromStdString(item) + "]";
        // A new tool's output is read, and shown when it fails.
        expected += "; its output goes to a Kestrix window if it fails";
        EXPECT_EQ(child<QLineEdit>(&d, "edtCommandPreview")->text(), expected);
    }
    child<QComboBox>(&d, "cmbToolOutput")->setCurrentIndex(3);
    EXPECT_TRUE(
        child<QLineEdit>(&d, "edtCommandPreview")->text().endsWith("; it runs in a terminal"));
    // The last case left the arguments empty. With nothing to say about the output either, the
    // line has to end at " with no arguments".
    child<QComboBox>(&d, "cmbToolOutput")->setCurrentIndex(0); // as started: nothing said
    EXPECT_TRUE(child<QLineEdit>(&d, "edtCommandPreview")->text().endsWith(" with no arguments"));
    child<TLabeledEdit>(&d, "lbeToolPath")->setText("relative/tool");
    EXPECT_EQ(child<QLineEdit>(&d, "edtCommandPreview")->text(),
              "No file at \"relative/tool\": nothing would start.");
}

// A start too long for the line is cut in the middle of its path, never in what follows it;
// the whole is the line's tip.
TEST_F(AddEditToolTest, ALongPreviewKeepsItsEndReadable) {
    TfrmKestrixAddEditTool d(context, &debug);
    // 200 letters make the path too long for the line, yet stay within the 255 bytes that common
    // file systems allow for one name.
    const std::string deep = (dir / std::string(200, 'd')).string();
    fs::create_directories(deep);
    const std::string tool = deep + "/flash";
    std::ofstream(tool) << "#!/bin/sh\n";
    fs::permissions(tool, fs::perms::owner_all);
    child<TLabeledEdit>(&d, "lbeToolPath")->setText(QString::fromStdString(tool));
    // The * accepts any chip name, so the condition holds and the line gains the ending about the
    // menu. Together with the output note that makes a long tail which the cut must spare.
    child<TLabeledEdit>(&d, "lbeShowWhen")->setText("%CHIP_NAME=*");
    auto* preview = child<QLineEdit>(&d, "edtCommandPreview");
    const QString end = "; its output goes to a Kestrix window if it fails; the menu shows it "
                        "for these values";
    EXPECT_TRUE(preview->text().endsWith(end)) << preview->text().toStdString();
    EXPECT_TRUE(preview->text().contains(QChar(0x2026))) << "cut in the middle";
    // Measured in pixels with the line's own font. The shortened text has to fit inside the frame,
    // or the end would be out of sight in spite of the cut.
    EXPECT_LE(preview->fontMetrics().horizontalAdvance(preview->text()),
              preview->contentsRect().width());
    EXPECT_TRUE(preview->toolTip().contains(QString::fromStdString(tool) + " in "));
    // Wide enough for the whole path. Qt holds back the resize event of a hidden widget until it
    // is shown, so show() is what lets the line learn its new width and set the text again.
    d.resize(8000, d.height());
    d.show();
    EXPECT_FALSE(preview->text().contains(QChar(0x2026))) << "whole again when it fits";
}

TEST_F(AddEditToolTest, AStoredPathThatIsNotUtf8IsTestedByItsOwnBytes) {
    // A file whose name holds the single byte E4. The field shows it as ä, and turning that text
    // into UTF-8 would name another file, the one with C3 A4, which does not exist.
    const std::string latin1 = (dir / "fl\xE4sh").string(); // Windows-1252, as stored
    std::ofstream(latin1) << "x";
    fs::permissions(latin1, fs::perms::owner_all);
    TEditToolRec rec = record();
    rec.ToolPath = latin1;
    rec.AlternativeToolIconEnabled = false;
    TfrmKestrixAddEditTool d(context, nullptr);
    // Fills the form from the record without opening it as a dialog, so the path is tested while
    // its text is unchanged and the stored bytes still stand for it.
    d.copyIn(rec);
    EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolPath")->palette().color(QPalette::Text), windowText())
        << "the file the launch would start is there";
    EXPECT_TRUE(child<QLineEdit>(&d, "edtCommandPreview")->text().startsWith("Starts "));
    // Compared as bytes: the program to start is named with E4, as it is on the disk.
    EXPECT_EQ(d.commandPreview().program, latin1);
}

TEST_F(AddEditToolTest, ThePreviewFollowsTheMacroTable) {
    // The values after the first eleven belong to the user's macros by position: "Dummy" to the
    // first and "mine" to the second.
    LaunchContext host({"/opt/kestrix", "", "", "", "", "", "", "", "", "", "", "Dummy", "mine"});
    TfrmKestrixAddEditTool d(host, nullptr);
    child<TLabeledEdit>(&d, "lbeToolPath")->setText(QString::fromStdString(exe));
    child<TLabeledEdit>(&d, "lbeToolArguments")->setText("%NEW");
    // "As started" adds no words about the output, so the arguments are the end of the line and
    // endsWith can look at them.
    child<QComboBox>(&d, "cmbToolOutput")->setCurrentIndex(0);
    // %NEW is not in the table yet, so it stays in the arguments as plain text.
    EXPECT_TRUE(child<QLineEdit>(&d, "edtCommandPreview")->text().endsWith("[%NEW]"));
    // No widget is touched here. The dialog has to notice the change in the context by itself, and
    // %NEW, now the second user macro, takes the value "mine".
    host.setUserMacros({"%DUMMY", "%NEW"}); // as the debug window's macro editor does
    EXPECT_TRUE(child<QLineEdit>(&d, "edtCommandPreview")->text().endsWith("[mine]"))
        << child<QLineEdit>(&d, "edtCommandPreview")->text().toStdString();
}

TEST_F(AddEditToolTest, ThePreviewAndTheLaunchMakeOneDecisionWineOrNot) {
    // A Wine prefix in miniature, and the tools of a table: a Windows path, a Linux path to an
    // .exe, a Windows program under another name, and a native program.
    const std::string prefix = fs::canonical(dir).string() + "/prefix";
    // The prefix path is built from the canonical form of the temporary folder, since folders are
    // compared as strings further down and a symbolic link in the path would make equal places
    // look different.
    fs::create_directories(makeWinePrefix(prefix) / "tools");
    std::ofstream(prefix + "/drive_c/tools/flash.exe") << "MZ";
    std::ofstream(dir / "linux.exe") << "MZ";
    std::ofstream(dir / "mzfile") << "MZ";
    ::setenv("WINELOADER", "/bin/true", 1); // wine itself: any program will do here
    // The first three are the Windows programs, told by a drive path, by the .exe ending, and by
    // the letters MZ at the start of a file with no ending. The fixture's executable holds just an
    // "x" and stands for the native program.
    const std::string tools[] = {"C:\\tools\\flash.exe", (dir / "linux.exe").string(),
                                 (dir / "mzfile").string(), exe};
    for (const bool underWine : {true, false}) {
        LaunchContext host({"/opt/kestrix", "C:\\tools\\a.hex"});
        // Without this call the context knows of no prefix, so the same four tools are tried on a
        // plain system, where a drive path leads nowhere.
        if (underWine)
            host.setWine({true, prefix}, platform::unixValues(host.arguments(), {true, prefix}));
        for (const std::string& tool : tools) {
            SCOPED_TRACE(tool + (underWine ? " under Wine" : ""));
            TfrmKestrixAddEditTool d(host, nullptr);
            d.resize(3000, d.height()); // room for the whole text
            d.show();
            child<TLabeledEdit>(&d, "lbeToolPath")->setText(QString::fromStdString(tool));
            child<TLabeledEdit>(&d, "lbeToolArguments")->setText("-f \"%HEX_FILE_NAME\"");
            const StartPreview preview = d.commandPreview();

            platform::SystemProcessStarter launch;
            launch.wine = host.wine();
            std::optional<platform::StartPlan> started;
            // Takes the place of the real start. The plan is kept for the comparison, and -1 is
            // returned as for a start that failed, so no program runs.
            launch.spawn = [&](const platform::StartPlan& plan, int*) {
                started = plan;
                return -1;
            };
            const ToolRow row = toolRow(
                {{ToolField::ToolPath, tool}, {ToolField::ToolArguments, "-f \"%HEX_FILE_NAME\""}},
                separatorRow());
            runLaunchChain(row, host.programMacros(), launch);
            const QString text = child<QLineEdit>(&d, "edtCommandPreview")->text();
            // An empty plan means that the chain stopped before it tried to start anything. The
            // preview must then give a reason, since a line that says "Starts" would contradict
            // the launch.
            if (!started) {
                EXPECT_TRUE(text.startsWith("No file at") || text.startsWith("Would not start"))
                    << "the launch started nothing, and the preview says so: "
                    << text.toStdString();
                continue;
            }
            // Program, arguments and folder must all agree. Under Wine the program to start is not
            // the tool's own path, so comparing the tool's path alone would prove little.
            EXPECT_EQ(preview.program, started->program);
            EXPECT_EQ(preview.items, started->arguments);
            EXPECT_EQ(preview.folder, started->folder);
            EXPECT_TRUE(text.startsWith("Starts " + QString::fromStdString(started->program) +
                                        " in " + QString::fromStdString(started->folder)))
                << text.toStdString();
            // With a prefix the three Windows programs go through Wine and the native one does
            // not. Without a prefix nothing may.
            EXPECT_EQ(started->throughWine, underWine && tool != exe);
        }
    }
    LaunchContext host({"/opt/kestrix"});
    host.setWine({true, prefix}, host.arguments());
    TfrmKestrixAddEditTool d(host, nullptr);
    child<TLabeledEdit>(&d, "lbeToolPath")->setText("C:\\tools\\flash.exe");
    // C:\tools is drive_c/tools inside the prefix. The process is started in that Linux folder,
    // while the tool itself is handed over under its Windows path, as the first argument.
    EXPECT_EQ(d.commandPreview().folder, prefix + "/drive_c/tools") << "the prefix's folder";
    EXPECT_EQ(d.commandPreview().items.at(0), "C:\\tools\\flash.exe");
    ::unsetenv("WINELOADER");
}

TEST_F(AddEditToolTest, AToolThatCannotStartSaysWhyInThePreview) {
    TfrmKestrixAddEditTool d(context, nullptr);
    const std::string script = (dir / "script.sh").string();
    // The file exists and is readable, so the cause can lie in nothing but the execute bit, and
    // the line must give the system's own words for it.
    std::ofstream(script) << "#!/bin/sh\n"; // no execute bit
    const std::pair<std::string, QString> cases[] = {
        {script, "Would not start: Permission denied."},
        {dir.string(), "\"" + QString::fromStdString(dir.string()) +
                           "\" is a folder, not a program: nothing would start."},
        {(dir / "missing").string(), "No file at \"" +
                                         QString::fromStdString((dir / "missing").string()) +
                                         "\": nothing would start."},
        {exe, "Starts " + QString::fromStdString(exe)},
    };
    // All four paths go through the same dialog. The good one comes last, which shows that the
    // line recovers after three that cannot start. The start of the line is compared because a
    // startable tool has its folder and more after the path.
    for (const auto& [path, expected] : cases) {
        child<TLabeledEdit>(&d, "lbeToolPath")->setText(QString::fromStdString(path));
        EXPECT_TRUE(child<QLineEdit>(&d, "edtCommandPreview")->text().startsWith(expected))
            << child<QLineEdit>(&d, "edtCommandPreview")->text().toStdString();
    }
}

// The condition is checked as typed, OK refuses one that does not parse, and the preview says
// whether the menu would offer the tool for the values Kestrix received.
TEST_F(AddEditToolTest, TheShowWhenConditionIsCheckedAsTypedAndPreviewed) {
    // By position the second value is the hex file, /p/fw.hex, and the ninth is the row, 12. The
    // conditions below are tested against these two.
    LaunchContext valued({"/opt/kestrix", "/p/fw.hex", "u", "p", "a", "l", "c", "", "12"});
    TEditToolRec rec = record();
    dialogs::queueDialogDriver([&](QDialog* dialog) {
        auto& d = *dynamic_cast<TfrmKestrixAddEditTool*>(dialog);
        auto* condition = child<TLabeledEdit>(&d, "lbeShowWhen");
        auto* preview = child<QLineEdit>(&d, "edtCommandPreview");
        // The start of a macro's name is not enough: %CHIP_NAME is a macro, %CHIP is not.
        condition->setText("%CHIP=PIC*");
        EXPECT_EQ(condition->palette().color(QPalette::Text), QColor(255, 0, 0));
        EXPECT_EQ(condition->toolTip(), "%CHIP is not a macro.");
        child<QPushButton>(&d, "btnOK")->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].text,
                  "The \"Show when\" condition is not valid: %CHIP is not a macro.");

        // The value ends in .hex and the pattern in .HEX, so the match takes no notice of case.
        condition->setText("%HEX_FILE_NAME=*.HEX");
        EXPECT_NE(condition->palette().color(QPalette::Text), QColor(255, 0, 0));
        EXPECT_TRUE(preview->text().endsWith("; the menu shows it for these values"))
            << preview->text().toStdString();
        // The row 12 does match 1*, but fw.hex matches neither *.bin nor *.elf. The tool is left
        // out, so parts joined by a semicolon must all hold, while the bar separates alternatives.
        condition->setText("%HEX_FILE_NAME=*.bin|*.elf; %ROW=1*");
        EXPECT_TRUE(preview->text().endsWith("; the menu leaves it out for these values"));
        // A condition that is false for the present values is still a valid one, so OK accepts it.
        child<QPushButton>(&d, "btnOK")->click();
    });
    EXPECT_TRUE(ExecuteEditToolDialog(EditToolMode, rec, valued, &debug));
    EXPECT_EQ(rec.ShowWhen, "%HEX_FILE_NAME=*.bin|*.elf; %ROW=1*");
}

// A tool's own output patterns, one a line: one that does not compile is red with why, and
// OK is refused; good ones are tried as typed on the first line of the tool's last output;
// they are stored joined by tabs, and an unchanged text goes back as it came.
TEST_F(AddEditToolTest, OutputPatternsAreTriedAsTypedAndStoredOnlyWhenSet) {
    const std::filesystem::path state = dir / "KestrixState.ini";
    // The sample is stored under the tool's name, so the record below has to be called "Lint" for
    // the dialog to find it. The path of this file is handed to ExecuteEditToolDialog as its last
    // argument.
    storeOutputSample(state.string(), "Lint", "chk: main.c line 12: bad cast");
    TEditToolRec rec = record();
    rec.ToolName = "Lint";
    rec.OutputPatterns = "^x (?P<file>y)";
    dialogs::queueDialogDriver([&](QDialog* dialog) {
        auto& d = *dynamic_cast<TfrmKestrixAddEditTool*>(dialog);
        auto* patterns = child<QPlainTextEdit>(&d, "memOutputPatterns");
        auto* tried = child<QLabel>(&d, "lblPatternsTried");
        EXPECT_EQ(patterns->toPlainText(), "^x (?P<file>y)");
        patterns->setPlainText("^chk: (?P<file>\\S+) line (?P<line>\\d+): (?P<message>.*)\n(");
        EXPECT_EQ(patterns->palette().color(QPalette::Text), QColor(255, 0, 0));
        EXPECT_TRUE(tried->toolTip().startsWith("Line 2: The pattern does not compile"))
            << tried->toolTip().toStdString();
        child<QPushButton>(&d, "btnOK")->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_TRUE(prompts[0].text.startsWith("The output pattern on line 2 is not valid"));

        // A pattern that compiles but does not match is no error. The tip then quotes the sample
        // line, so the user can see what it was tried on.
        patterns->setPlainText("^nothing (?P<message>.*)");
        EXPECT_EQ(tried->toolTip(),
                  "Not matched in the last output's first line: chk: main.c line 12: bad cast");
        patterns->setPlainText("^nothing (?P<message>.*)\n\n"
                               "^chk: (?P<file>\\S+) line (?P<line>\\d+): (?P<message>.*)");
        EXPECT_NE(patterns->palette().color(QPalette::Text), QColor(255, 0, 0));
        // The second pattern finds main.c, 12 and "bad cast" in the sample. It has no group for a
        // severity, and the result is shown as an error.
        EXPECT_EQ(tried->toolTip(),
                  "Matched in the last output's first line: main.c:12 error: bad cast");
        child<QPushButton>(&d, "btnOK")->click();
    });
    EXPECT_TRUE(ExecuteEditToolDialog(EditToolMode, rec, context, &debug, nullptr, state.string()));
    // The empty line between the two patterns is gone: a single tab joins them.
    EXPECT_EQ(rec.OutputPatterns, "^nothing (?P<message>.*)\t"
                                  "^chk: (?P<file>\\S+) line (?P<line>\\d+): (?P<message>.*)");

    // Untouched, the stored text goes back as it came, blanks between tabs and all.
    rec.OutputPatterns = "a(?P<file>b)\t\tc(?P<message>d)";
    dialogs::queueDialogDriver(
        [&](QDialog* dialog) { child<QPushButton>(dialog, "btnOK")->click(); });
    EXPECT_TRUE(ExecuteEditToolDialog(EditToolMode, rec, context, &debug));
    // Putting the text together again from its lines would leave one tab, as in the check above.
    // Both tabs are still there, so the stored text itself came back.
    EXPECT_EQ(rec.OutputPatterns, "a(?P<file>b)\t\tc(?P<message>d)");
}

// Where the tool runs: the folder and the variables as the launch resolves them, in the
// preview; variables that are not NAME=value are red with why and refused by OK; the three
// fields go back into the record, unchanged ones as they came.
TEST_F(AddEditToolTest, TheFolderVariablesAndStopOnFailureAreEditedAndPreviewed) {
    // The fourth value is the project file, so %PROJECT_FILE_NAME:dir gives /p; the ninth is the
    // row, 12.
    LaunchContext valued({"/opt/kestrix", "/p/fw.hex", "u", "/p/fw.mcp", "a", "l", "c", "", "12"});
    TEditToolRec rec = record();
    rec.ToolPath = "/bin/sh";
    dialogs::queueDialogDriver([&](QDialog* dialog) {
        auto& d = *dynamic_cast<TfrmKestrixAddEditTool*>(dialog);
        auto* environment = child<TLabeledEdit>(&d, "lbeEnvironment");
        auto* preview = child<QLineEdit>(&d, "edtCommandPreview");
        child<TLabeledEdit>(&d, "lbeWorkingFolder")->setText("%PROJECT_FILE_NAME:dir");
        // The first entry is good. The second is not, because a variable's name may not begin with
        // a digit, and the tip must quote that entry alone.
        environment->setText("PORT=%ROW; 2BAD=1");
        EXPECT_EQ(environment->palette().color(QPalette::Text), QColor(255, 0, 0));
        EXPECT_TRUE(environment->toolTip().contains("\"2BAD=1\" is not NAME=value"));
        child<QPushButton>(&d, "btnOK")->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_TRUE(prompts[0].text.startsWith("The environment is not valid"));
        environment->setText("PORT=%ROW; MODE=fast");
        EXPECT_NE(environment->palette().color(QPalette::Text), QColor(255, 0, 0));
        // Read from the tip, which holds the whole text: the line itself may be cut in the middle
        // when it does not fit.
        EXPECT_TRUE(preview->toolTip().contains("Starts /bin/sh in /p with"))
            << preview->toolTip().toStdString();
        // The macro in the variable is replaced by the row, and the two entries are listed with a
        // blank between them instead of the semicolon.
        EXPECT_TRUE(preview->toolTip().contains("; sets PORT=12 MODE=fast"))
            << preview->toolTip().toStdString();
        child<QCheckBox>(&d, "chkStopOnFailure")->setChecked(true);
        child<QPushButton>(&d, "btnOK")->click();
    });
    EXPECT_TRUE(ExecuteEditToolDialog(EditToolMode, rec, valued, &debug));
    // The record keeps the macros as typed. The values /p and 12 belong to the preview, and
    // storing them would tie the tool to this one project.
    EXPECT_EQ(rec.WorkingFolder, "%PROJECT_FILE_NAME:dir");
    EXPECT_EQ(rec.Environment, "PORT=%ROW; MODE=fast");
    EXPECT_TRUE(rec.StopOnFailure);
}
