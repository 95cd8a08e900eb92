/*
 * Exercises the two macro editors, the debug window and the text conversion beneath them by
 * driving real Qt widgets. A test first queues a driver, then triggers the dialog. The driver runs
 * against the open dialog, sets fields, clicks buttons and closes it, and the test then checks the
 * returned flag and text. Message prompts are recorded by the fixture and answered from its queue,
 * so a driver can count them and read their wording. The debug window needs no driver of its own:
 * it is built on a LaunchContext, and its cells are read back through the arguments model.
 */
#include "../helpers/DialogAnswers.h"
#include "../helpers/FindChild.h"
#include "app/Dialogs.h"
#include "app/forms/KestrixDebugForm.h"
#include "app/forms/KestrixMacroEditorForm.h"
#include "app/forms/KestrixSingleMacroEditorForm.h"
#include "core/MacroTable.h"
#include "qtsupport/LocalText.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrix;
using dialogs::Answer;
using dialogs::Icon;

namespace {

// GoogleTest builds a new fixture object for each test, and checks such as prompts.size() == 1
// rely on the record starting empty.
class MacroEditorsTest : public ::testing::Test {
protected:
    // The single editor's next run: type `name`, then press OK or Cancel.
    static void nextSingle(const QString& name, bool ok) {
        // Captures by value because the driver runs after this function has returned, when a
        // temporary passed as `name` no longer exists.
        dialogs::queueDialogDriver([name, ok](QDialog* d) {
            auto* editor = qobject_cast<TfrmKestrixSingleMacroEditor*>(d);
            // An ASSERT inside a lambda leaves only the lambda, so after a failure here the
            // calling test carries on.
            ASSERT_NE(editor, nullptr);
            // The name is typed even when Cancel follows, so a cancelled run also shows that the
            // typed text is not taken over.
            child<QLineEdit>(editor, "lbeMacro")->setText(name);
            (ok ? child<QPushButton>(editor, "btnOK") : child<QPushButton>(editor, "btnCancel"))
                ->click();
        });
    }

    // Reads the rows from top to bottom, so comparing the result checks the order as well as the
    // contents. The strings come out as UTF-8.
    static std::vector<std::string> names(QListWidget* list) {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->text().toStdString());
        return out;
    }

    // Must stay above the two references: members are initialised in declaration order, and both
    // bind to parts of this object.
    DialogAnswers seam;
    std::vector<dialogs::Prompt>& prompts = seam.prompts;
    std::vector<Answer>& answers = seam.queued;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(MacroEditorsTest, SingleEditorRefusesBlankNamesAndKeepsBlanksAroundOthers) {
    // Captures `this` to reach the recorded prompts. It has to be queued before
    // ExecuteSingleMacroEditor is called, since that call opens the dialog.
    dialogs::queueDialogDriver([this](QDialog* d) {
        auto* editor = qobject_cast<TfrmKestrixSingleMacroEditor*>(d);
        EXPECT_EQ(editor->windowTitle(), "Macro");
        EXPECT_EQ(editor->size(), QSize(263, 111));
        EXPECT_EQ(child<QLineEdit>(editor, "lbeMacro")->text(), "%OLD");
        // A space, a tab and a space: not empty, yet made only of blanks, so this takes the
        // refusal path without relying on a length check.
        child<QLineEdit>(editor, "lbeMacro")->setText(" \t ");
        child<QPushButton>(editor, "btnOK")->click();
        EXPECT_TRUE(editor->isVisible()) << "a blank name keeps the editor open";
        EXPECT_EQ(editor->Tag(), 0);
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].text,
                  "Invalid macro name. The macro may not be empty or made only of blanks.");
        EXPECT_EQ(prompts[0].icon, Icon::Error);
        // Enter and Escape press neither button.
        QTest::keyClick(editor, Qt::Key_Return);
        // A plain QDialog rejects on Escape, so this guards the editor's own handling of the key.
        // If the default came back, the visibility check below would fail.
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(editor->isVisible());
        editor->close(); // the close box counts as Cancel
    });
    std::string name = "%OLD";
    EXPECT_FALSE(ExecuteSingleMacroEditor(name));
    // The refused blanks reach the caller's string even though the result is false, so callers
    // have to test the result before using the name.
    EXPECT_EQ(name, " \t ") << "written back however it closed";

    // The blanks around the name must survive, which means the blank check may not trim the stored
    // value.
    nextSingle(" %SPACED ", true);
    EXPECT_TRUE(ExecuteSingleMacroEditor(name));
    EXPECT_EQ(name, " %SPACED ");
}

TEST_F(MacroEditorsTest, ListEditorHandlers) {
    // The transfer format is one name per line, each ended by CR LF, the last one included.
    std::string text = "%A\r\n%B\r\n";
    dialogs::queueDialogDriver([this](QDialog* d) {
        auto* editor = qobject_cast<TfrmKestrixMacroEditor*>(d);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), "Kestrix - User Macro Editor");
        QListWidget* list = child<QListWidget>(editor, "lstUserMacros");
        EXPECT_EQ(names(list), (Names{"%A", "%B"}));

        // The handlers are called directly while no row is selected. Each adds one error prompt,
        // edit first and then remove, which gives the indexes 0 and 1 below.
        editor->btnEditMacroClick();
        editor->btnRemoveMacroClick();
        ASSERT_EQ(prompts.size(), 2u);
        EXPECT_EQ(prompts[0].text, "No macro selected for editing. Please select a macro.");
        EXPECT_EQ(prompts[1].text, "No macro selected for removing. Please select a macro.");
        EXPECT_EQ(prompts[1].icon, Icon::Error);

        // The nested driver is queued while the list editor is already open; the click on the next
        // line opens the single editor that uses it.
        nextSingle("%ROW", true); // a built-in name is accepted
        child<QPushButton>(editor, "btnAddMacro")->click();
        EXPECT_EQ(names(list), (Names{"%A", "%B", "%ROW"}));
        // A new macro goes to the end and becomes the current row: two entries before, so index 2.
        EXPECT_EQ(list->currentRow(), 2);

        nextSingle("%IGNORED", false);
        child<QPushButton>(editor, "btnAddMacro")->click();
        EXPECT_EQ(names(list), (Names{"%A", "%B", "%ROW"}));

        // Adding left the last row current, so the first is selected explicitly before it is
        // edited.
        list->setCurrentRow(0);
        nextSingle("%CHANGED", false);
        child<QPushButton>(editor, "btnEditMacro")->click();
        EXPECT_EQ(names(list), (Names{"%A", "%B", "%ROW"}));
        nextSingle("%A2", true);
        child<QPushButton>(editor, "btnEditMacro")->click();
        EXPECT_EQ(names(list), (Names{"%A2", "%B", "%ROW"}));
        EXPECT_EQ(list->currentRow(), 0);

        child<QPushButton>(editor, "btnMoveUp")->click();
        EXPECT_EQ(names(list), (Names{"%A2", "%B", "%ROW"})) << "the first cannot move up";
        // The selection travels with the moved entry: %A2 goes from row 0 to row 1, so repeated
        // clicks keep moving the same macro.
        child<QPushButton>(editor, "btnMoveDown")->click();
        EXPECT_EQ(names(list), (Names{"%B", "%A2", "%ROW"}));
        EXPECT_EQ(list->currentRow(), 1);
        // Two clicks for one possible step: the first takes %A2 from row 1 to row 2, the second
        // finds it last and leaves the order alone.
        child<QPushButton>(editor, "btnMoveDown")->click();
        child<QPushButton>(editor, "btnMoveDown")->click();
        EXPECT_EQ(names(list), (Names{"%B", "%ROW", "%A2"}));

        // The answers are used in order: No keeps %A2 on the first removal, Yes deletes it on the
        // second.
        answers = {Answer::No, Answer::Yes};
        child<QPushButton>(editor, "btnRemoveMacro")->click();
        EXPECT_EQ(names(list), (Names{"%B", "%ROW", "%A2"}));
        child<QPushButton>(editor, "btnRemoveMacro")->click();
        EXPECT_EQ(prompts.back().text, "Are you sure you want to remove the selected macro?");
        EXPECT_TRUE(prompts.back().yesNo);
        EXPECT_EQ(prompts.back().icon, Icon::Question);
        EXPECT_EQ(names(list), (Names{"%B", "%ROW"}));
        // No neighbour is selected after a removal, so another click on Remove cannot delete a
        // further macro without a new choice.
        EXPECT_TRUE(list->selectedItems().isEmpty());

        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(editor->isVisible());
        child<QPushButton>(editor, "btnOK")->click();
    });
    EXPECT_TRUE(ExecuteMacroEditor(text));
    EXPECT_EQ(text, "%B\r\n%ROW\r\n");
}

TEST_F(MacroEditorsTest, EmptyListAndCancel) {
    std::string text;
    dialogs::queueDialogDriver([this](QDialog* d) {
        auto* editor = qobject_cast<TfrmKestrixMacroEditor*>(d);
        editor->btnEditMacroClick();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].text, "Please add a macro first.");
        EXPECT_EQ(prompts[0].icon, Icon::Information);
        editor->btnRemoveMacroClick();
        // Moving on an empty list must be silent too; the prompt count below covers both this call
        // and the removal before it.
        editor->btnMoveUpClick();
        EXPECT_EQ(prompts.size(), 1u) << "remove on an empty list says nothing";
        // Sent to the viewport because item views receive their mouse events there and not on the
        // outer widget.
        QTest::mouseDClick(child<QListWidget>(editor, "lstUserMacros")->viewport(), Qt::LeftButton);
        EXPECT_EQ(prompts.size(), 2u) << "a double click on the list edits";
        child<QPushButton>(editor, "btnOK")->click();
    });
    EXPECT_TRUE(ExecuteMacroEditor(text));
    EXPECT_EQ(text, "");

    text = "%ONLY\r\n";
    dialogs::queueDialogDriver([](QDialog* d) {
        auto* editor = qobject_cast<TfrmKestrixMacroEditor*>(d);
        child<QListWidget>(editor, "lstUserMacros")->setCurrentRow(0);
        // The only row is first and last at once, so it stays put, and %NEW is then added behind
        // it.
        child<QPushButton>(editor, "btnMoveDown")->click();
        nextSingle("%NEW", true);
        child<QPushButton>(editor, "btnAddMacro")->click();
        child<QPushButton>(editor, "btnCancel")->click();
    });
    EXPECT_FALSE(ExecuteMacroEditor(text));
    EXPECT_EQ(text, "%ONLY\r\n%NEW\r\n") << "written back; the caller ignores it on false";
}

namespace {

// Twelve arguments: the program at index 0, one value for each of the ten built-in macros at 1 to
// 10, and "Dummy" at 11, which no built-in macro covers. Tests rely on these positions, so
// inserting an entry shifts the expected rows.
std::vector<std::string> hostArguments() {
    return {"/opt/kestrix/kestrix",
            "a.hex",
            "u.c",
            "p.prj",
            "a.asm",
            "l.lst",
            "PIC",
            "4000",
            "12",
            "3",
            " word",
            "Dummy"};
}

// Row numbers equal argument indexes. Column 0 holds the index with its kind, column 1 the macro
// name and column 2 the value.
QString cell(TfrmKestrixDebug& debug, int row, int column) {
    return child<ArgumentsModel>(&debug, "argumentsModel")
        ->data(child<ArgumentsModel>(&debug, "argumentsModel")->index(row, column), Qt::DisplayRole)
        .toString();
}

// A cell without a background brush yields an invalid QVariant and counts as not red, so only this
// exact shade returns true.
bool lightRed(TfrmKestrixDebug& debug, int row, int column) {
    const QVariant bg =
        child<ArgumentsModel>(&debug, "argumentsModel")
            ->data(child<ArgumentsModel>(&debug, "argumentsModel")->index(row, column),
                   Qt::BackgroundRole);
    return bg.isValid() && bg.value<QBrush>().color() == QColor(255, 224, 224);
}

} // namespace

TEST_F(MacroEditorsTest, DebugWindowWithoutArguments) {
    // Declared before the window so that it is destroyed after it; the window keeps following the
    // context once built.
    LaunchContext debugContext({"/opt/kestrix/kestrix"});
    TfrmKestrixDebug debug(debugContext);
    EXPECT_EQ(debug.windowTitle(), "Kestrix - Debug Info");
    EXPECT_FALSE(debug.isVisible());
    EXPECT_FALSE(debug.hasControls()) << "a pop-up run never pays for the controls";
    EXPECT_EQ(debugContext.macros().allMacros().size(), 10u) << "the macro table is there at once";
    // Both settings are made while no controls exist. The window has to hold them and apply them
    // in createControls, as the checks after that call show.
    debug.setSettingsPath("/home/u/.config/kestrix/Kestrix.ini");
    debug.setDisplayNoContentString(false);
    debug.createControls();
    EXPECT_EQ(child<QLineEdit>(&debug, "edtSettingsFile")->text(),
              "Settings file: /home/u/.config/kestrix/Kestrix.ini");
    EXPECT_FALSE(child<QCheckBox>(&debug, "chkDisplayNoContentString")->isChecked())
        << "the choice made before";
    // The box starts unchecked, so this click turns the placeholder on for rows without an
    // argument; the second click below turns it off again.
    child<QCheckBox>(&debug, "chkDisplayNoContentString")->click();
    // One row for the program plus ten built-in macros, although only one argument was given.
    EXPECT_EQ(child<ArgumentsModel>(&debug, "argumentsModel")->rowCount(), 11);
    EXPECT_EQ(child<QPlainTextEdit>(&debug, "memArguments")->toPlainText(), "/opt/kestrix/kestrix");
    EXPECT_EQ(cell(debug, 0, 0), "0");
    EXPECT_EQ(cell(debug, 0, 2), "/opt/kestrix/kestrix");
    EXPECT_FALSE(lightRed(debug, 0, 2));
    EXPECT_EQ(cell(debug, 1, 0), "1 (built-in)");
    EXPECT_EQ(cell(debug, 1, 1), "%HEX_FILE_NAME");
    EXPECT_EQ(cell(debug, 10, 2), "NoContent");
    EXPECT_TRUE(lightRed(debug, 10, 2));
    // Only the value column is coloured; the macro name in the same row keeps its normal
    // background.
    EXPECT_FALSE(lightRed(debug, 10, 1));
    child<QCheckBox>(&debug, "chkDisplayNoContentString")->click();
    EXPECT_EQ(cell(debug, 10, 2), "");
    EXPECT_TRUE(lightRed(debug, 10, 2)) << "still light red without the text";
    EXPECT_EQ(child<QLineEdit>(&debug, "lbeAllMacrosAsArguments")->text().size(), 154);
    EXPECT_TRUE(child<QLineEdit>(&debug, "lbeAllMacrosAsArguments")->isReadOnly());
}

TEST_F(MacroEditorsTest, DebugWindowWithHostArgumentsAndUserMacros) {
    LaunchContext debugContext(hostArguments());
    TfrmKestrixDebug debug(debugContext);
    debug.createControls();
    // Rows cover whichever is longer, the arguments or the expected macros: 12 arguments against 1
    // + 10 gives 12.
    EXPECT_EQ(child<ArgumentsModel>(&debug, "argumentsModel")->rowCount(), 12);
    EXPECT_EQ(child<QPlainTextEdit>(&debug, "memArguments")->toPlainText().split('\n').size(), 12);
    EXPECT_EQ(cell(debug, 11, 0), "11 (user)");
    EXPECT_EQ(cell(debug, 11, 1), "no expected macro");
    EXPECT_EQ(cell(debug, 11, 2), "Dummy");
    EXPECT_FALSE(lightRed(debug, 11, 2));

    // Set after the controls were built, so the model has to follow the context by itself. The
    // rows become 1 + 10 + 3 = 14: %X takes row 11 with "Dummy", while %Y and %Z have no argument.
    debugContext.setUserMacros({"%X", "%Y", "%Z"});
    EXPECT_EQ(child<ArgumentsModel>(&debug, "argumentsModel")->rowCount(), 14);
    EXPECT_EQ(cell(debug, 13, 1), "%Z");
    EXPECT_TRUE(lightRed(debug, 12, 2));
    EXPECT_EQ(child<QListWidget>(&debug, "lstAllMacros")->count(), 13);

    // Editing the list through OK while hidden changes the table and the row count.
    dialogs::queueDialogDriver([](QDialog* d) {
        auto* editor = qobject_cast<TfrmKestrixMacroEditor*>(d);
        nextSingle("%NEW", true);
        child<QPushButton>(editor, "btnAddMacro")->click();
        child<QPushButton>(editor, "btnOK")->click();
    });
    child<QPushButton>(&debug, "btnEditListOfMacros")->click();
    EXPECT_EQ(debugContext.macros().userMacros(), (Names{"%X", "%Y", "%Z", "%NEW"}));
    EXPECT_EQ(child<ArgumentsModel>(&debug, "argumentsModel")->rowCount(), 15);
    EXPECT_EQ(cell(debug, 14, 1), "%NEW");

    // The list is emptied before Cancel. The editor writes its text back even then, so the four
    // macros survive only because the window heeds the false result.
    dialogs::queueDialogDriver([](QDialog* d) {
        auto* editor = qobject_cast<TfrmKestrixMacroEditor*>(d);
        child<QListWidget>(editor, "lstUserMacros")->clear();
        child<QPushButton>(editor, "btnCancel")->click();
    });
    child<QPushButton>(&debug, "btnEditListOfMacros")->click();
    EXPECT_EQ(debugContext.macros().userMacros().size(), 4u) << "Cancel changes nothing";
}

TEST_F(MacroEditorsTest, DebugWindowHidesOnCloseAndSwitchesListsWithEscapeHeld) {
    LaunchContext debugContext(hostArguments());
    TfrmKestrixDebug debug(debugContext);
    debug.show(); // builds the controls
    EXPECT_TRUE(debug.isVisible());
    // isHidden tells whether the list itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(child<QListWidget>(&debug, "lstAllMacros")->isHidden());
    QTest::mouseDClick(&debug, Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_TRUE(child<QListWidget>(&debug, "lstAllMacros")->isHidden())
        << "without Escape nothing happens";

    // Pressed without a release, so Escape counts as held during both double clicks. The first
    // switches to the separate full list, the second switches back.
    QTest::keyPress(&debug, Qt::Key_Escape);
    QTest::mouseDClick(&debug, Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_FALSE(child<QListWidget>(&debug, "lstAllMacros")->isHidden());
    EXPECT_FALSE(child<QListWidget>(&debug, "lstUserMacros")->isHidden());
    EXPECT_TRUE(child<QListWidget>(&debug, "lstBuiltinMacros")->isHidden());
    EXPECT_EQ(child<QListWidget>(&debug, "lstUserMacros")->palette().color(QPalette::Base),
              QColor(192, 220, 192));
    QTest::mouseDClick(&debug, Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_TRUE(child<QListWidget>(&debug, "lstAllMacros")->isHidden());
    QTest::keyRelease(&debug, Qt::Key_Escape);

    debug.close();
    EXPECT_FALSE(debug.isVisible());
    // Showing the same object again works because closing neither destroys the window nor its
    // controls.
    debug.show();
    EXPECT_TRUE(debug.isVisible()) << "closing only hid it";
}

TEST_F(MacroEditorsTest, TextsInAWindowsCodePageComeBackByteForByte) {
    // "%DÄTEI" written by a Windows editor: the Ä is the single byte C4.
    const std::string codePage = "%D\xC4TEI";
    // C4 would open a two-byte UTF-8 sequence, but the T after it is no continuation byte, so the
    // byte is read as Windows-1252.
    EXPECT_EQ(fromLocal(codePage), QString::fromUtf8("%DÄTEI"));
    // Both readings mix within one string: 80 and 9F stand alone and become € and Ÿ, while E2 82
    // AC is well formed and becomes a single €.
    EXPECT_EQ(fromLocal("\x80 \x9F \xE2\x82\xAC"), QString::fromUtf8("€ Ÿ €"))
        << "Windows-1252 for stray bytes, UTF-8 where it is well formed";
    EXPECT_EQ(fromLocal("\xED\xA0\x80"), QString::fromUtf8("í\u00A0€"))
        << "an encoded surrogate is not UTF-8";

    // Carries the raw C4 byte into the editor, so the comparison after OK fails if the list
    // re-encodes names nobody edited.
    std::string text = toTransferText({codePage, "%plain"});
    dialogs::queueDialogDriver([](QDialog* d) {
        auto& editor = *dynamic_cast<TfrmKestrixMacroEditor*>(d);
        EXPECT_EQ(child<QListWidget>(&editor, "lstUserMacros")->item(0)->text(),
                  QString::fromUtf8("%DÄTEI"));
        child<QPushButton>(&editor, "btnMoveDown")
            ->click(); // nothing selected: nothing moves, nothing is edited
        child<QPushButton>(&editor, "btnOK")->click();
    });
    ASSERT_TRUE(ExecuteMacroEditor(text));
    EXPECT_EQ(fromTransferText(text), (std::vector<std::string>{codePage, "%plain"}));

    // Through the single editor, unchanged and then edited.
    std::string name = codePage;
    dialogs::queueDialogDriver(
        [](QDialog* d) { static_cast<TfrmKestrixSingleMacroEditor*>(d)->btnOKClick(); });
    ASSERT_TRUE(ExecuteSingleMacroEditor(name));
    // The original byte is kept because the text was not changed; writing the displayed Ä back as
    // UTF-8 would turn C4 into C3 84.
    EXPECT_EQ(name, codePage);
    dialogs::queueDialogDriver([](QDialog* d) {
        auto* editor = static_cast<TfrmKestrixSingleMacroEditor*>(d);
        child<QLineEdit>(editor, "lbeMacro")
            ->setText(child<QLineEdit>(editor, "lbeMacro")->text() + "2");
        editor->btnOKClick();
    });
    ASSERT_TRUE(ExecuteSingleMacroEditor(name));
    EXPECT_EQ(name, "%D\xC3\x84TEI2") << "an edited text is written as UTF-8";
}

TEST_F(MacroEditorsTest, UnderWineTheUnixValueShowsBesideTheArgument) {
    std::vector<std::string> sent = hostArguments();
    sent[1] = "C:\\work\\a.hex";
    LaunchContext debugContext(sent);
    TfrmKestrixDebug debug(debugContext);
    // A parallel list with the same indexes as the sent arguments. Only entry 1 differs, so only
    // row 1 shows both values joined by the arrow.
    std::vector<std::string> unix = sent;
    unix[1] = "/p/drive_c/work/a.hex";
    debugContext.setWine({true, "/p"}, unix);
    debug.createControls();
    EXPECT_EQ(cell(debug, 1, 2),
              QString::fromUtf8("C:\\work\\a.hex  \u2192  /p/drive_c/work/a.hex"));
    EXPECT_EQ(cell(debug, 2, 2), "u.c") << "a value that is no Windows path shows alone";
}
