/*
 * Drives the configuration window by clicking its buttons, grid rows and keys, then compares the
 * tool table, grid model, popup menu, icon lists and saved file, which have to stay in step. The
 * fixture builds the launch context, debug window and main window from a settings text, and
 * records menus and prompts instead of showing them. A dialog that a click will open has to be
 * queued before that click. Chains started from the test menu run through a starter the test can
 * hold back, which shows that the window keeps working meanwhile. One long random run checks the
 * commands against a simple list.
 */
#include "../helpers/DialogAnswers.h"
#include "../helpers/FindChild.h"
// The configuration commands end to end inside the process: the real window, grid, model
// and add/edit dialog, with prompts and dialogs answered through the dialog seam.
#include "../helpers/Recording.h"
#include "../helpers/TempFolder.h"
#include "app/Dialogs.h"
#include "app/KestrixMainForm.h"
#include "app/LabeledEdit.h"
#include "app/ToolGrid.h"
#include "app/VirtualGridView.h"
#include "app/forms/KestrixAddEditToolForm.h"
#include "app/forms/KestrixDebugForm.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace kestrix;

namespace {

class ToolListCommandsTest : public TempFolderTest {
protected:
    // Prompts are answered Yes unless a test changes it, so a removal goes through by default.
    void SetUp() override {
        TempFolderTest::SetUp();
        seam.answer = dialogs::Answer::Yes;
    }
    // The main window was given references to the debug window and the context, so it is destroyed
    // before either of them.
    void TearDown() override {
        main.reset();
        debug.reset();
        TempFolderTest::TearDown();
    }

    // Loads `settings` and opens the configuration window.
    void configure(const std::string& settings) {
        // Binary mode writes the text exactly as the test spelled it.
        std::ofstream(dir / "Kestrix.ini", std::ios::binary) << settings;
        // "a.hex" is the launch argument that %HEX_FILE_NAME turns into when a chain runs.
        context = std::make_unique<LaunchContext>(std::vector<std::string>{"/opt/k", "a.hex"});
        debug = std::make_unique<TfrmKestrixDebug>(*context);
        main = std::make_unique<TfrmKestrixMain>(*context, *debug, dir.string() + "/");
        // Installed before the startup step, so a menu opened from there is recorded rather than
        // shown; the record is cleared at the end so a test starts with none.
        main->setPopupMenu([this](QMenu* menu, QPoint) { popped.push_back(menu); });
        main->tmrStartupTimer();
        main->ConfigureKestrix1Click();
        popped.clear();
    }

    // The next add/edit dialog: `work` fills it in, then OK or Cancel is clicked.
    void nextDialog(std::function<void(TfrmKestrixAddEditTool&)> work, bool ok) {
        // Runs later, when the dialog opens, so work and ok are captured by copy. The failed
        // assertion on a different dialog type leaves just this lambda, not the calling test.
        dialogs::queueDialogDriver([work, ok](QDialog* d) {
            auto* dialog = dynamic_cast<TfrmKestrixAddEditTool*>(d);
            ASSERT_NE(dialog, nullptr);
            work(*dialog);
            (ok ? child<QPushButton>(dialog, "btnOK") : child<QPushButton>(dialog, "btnCancel"))
                ->click();
        });
    }

    // The menu's texts in order, without its two fixed entries at the front. Index i of the result
    // is therefore row i of the tool table, with separators given as "-".
    std::vector<std::string> menuTexts() const {
        std::vector<std::string> texts;
        const QList<QAction*> actions = child<QMenu>(main.get(), "pmMain")->actions();
        for (qsizetype i = 2; i < actions.size(); ++i)
            texts.push_back(actions[i]->isSeparator() ? "-" : actions[i]->text().toStdString());
        return texts;
    }

    // Declared in the order of dependence: debug is built from context, and main from both.
    std::unique_ptr<LaunchContext> context;
    std::unique_ptr<TfrmKestrixDebug> debug;
    std::unique_ptr<TfrmKestrixMain> main;
    DialogAnswers seam;
    // Refers into seam, as answer does further down, so a test changes and reads the seam's own
    // state. Both must stay declared after seam, because members are initialised in order of
    // declaration.
    std::vector<dialogs::Prompt>& prompts = seam.prompts;
    std::vector<QMenu*> popped;
    dialogs::Answer& answer = seam.answer;
};

// Handles are fixed at 11 to 13, so a test can tell whether a row kept its own handle.
const std::string kThreeTools = "[Tools]\nCount=3\nToolName_0=a\nToolHandle_0=11\n"
                                "ToolName_1=b\nToolHandle_1=12\nToolName_2=c\nToolHandle_2=13\n"
                                "[Options]\nDisplayHighlighter=0\n";

} // namespace

TEST_F(ToolListCommandsTest, ButtonsStandAtTheirPlacesWithCaptionsAndHints) {
    configure("");
    // The places are those of the designed window size; the loop converts them to the current size
    // before comparing.
    const struct {
        QPushButton* button;
        const char* caption;
        QRect place;
        const char* hint;
    } buttons[] = {
        {child<QPushButton>(main.get(), "btnAddTool"), "Add Tool...", {128, 207, 97, 25}, ""},
        {child<QPushButton>(main.get(), "btnEditTool"), "Edit Tool...", {231, 207, 97, 25}, ""},
        {child<QPushButton>(main.get(), "btnRemoveTool"), "Remove Tool...", {334, 207, 97, 25}, ""},
        {child<QPushButton>(main.get(), "btnAddSeparator"),
         "Add Separator",
         {128, 266, 97, 25},
         ""},
        {child<QPushButton>(main.get(), "btnDuplicateTool"),
         "Duplicate Tool",
         {231, 266, 97, 25},
         ""},
        {child<QPushButton>(main.get(), "btnMoveUp"), "▲", {334, 266, 43, 25}, "Move Up"},
        {child<QPushButton>(main.get(), "btnMoveDown"), "▼", {388, 266, 43, 25}, "Move Down"},
        {child<QPushButton>(main.get(), "btnRebuildIconCache"),
         "Rebuild Icon Cache",
         {456, 207, 123, 25},
         ""},
        {child<QPushButton>(main.get(), "btnTestMenu"), "Test Menu", {456, 266, 123, 25}, ""},
        {child<QPushButton>(main.get(), "btnSaveListOfTools"),
         "Save List of Tools",
         {585, 207, 129, 25},
         "The list is automatically saved on closing this window."},
        {child<QPushButton>(main.get(), "btnGenerateFakeTools"),
         "Generate Fake Tools",
         {585, 238, 129, 25},
         ""},
        {child<QPushButton>(main.get(), "btnDisplayDebugInfo"),
         "Display debug info...",
         {585, 266, 129, 25},
         ""},
    };
    // Every button keeps its distance to the bottom edge, and those right of the move buttons
    // to the right edge too.
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.caption);
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
        // The 450 separates the two groups: Move Down at x = 388 keeps its x, Rebuild Icon Cache
        // at x = 456 follows the right edge.
        EXPECT_EQ(b.button->geometry(),
                  ConfigurationWindow::placeFor(b.place, main->size(), b.place.x() > 450));
        EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.hint));
        // Generate Fake Tools is the one button expected to be hidden.
        EXPECT_EQ(b.button->isVisible(),
                  b.button != child<QPushButton>(main.get(), "btnGenerateFakeTools"));
    }
    EXPECT_GE(QFontMetrics(child<QPushButton>(main.get(), "btnMoveUp")->font())
                  .tightBoundingRect("▲")
                  .height(),
              12)
        << "the triangles read at a glance";
    // This size is 200 wider and 100 taller than the designed one: Add Tool goes from y 207 to 307
    // with x still 128, while Test Menu goes from (456, 266) to (656, 366).
    main->resize(1131, 399);
    EXPECT_EQ(child<QPushButton>(main.get(), "btnAddTool")->geometry(), QRect(128, 307, 97, 25))
        << "left, bottom";
    EXPECT_EQ(child<QPushButton>(main.get(), "btnTestMenu")->geometry(), QRect(656, 366, 123, 25))
        << "right, bottom";
    // Checked again because resizing places the buttons anew, which must not bring this one into
    // view.
    EXPECT_TRUE(child<QPushButton>(main.get(), "btnGenerateFakeTools")->isHidden());
}

// In a font wider than the designed one (the tests' own is) the option boxes keep out of the
// controls beside them, their captions whole.
TEST_F(ToolListCommandsTest, OptionBoxesStayWithinTheirRoomInAWideFont) {
    configure(kThreeTools);
    const struct {
        const char* box;
        const char* beside;
    } rooms[] = {{"chkDisplayHighlighter", "btnAddSeparator"},
                 {"chkKeepReady", "chkConvertCRLFFromINI"}};
    for (const auto& r : rooms) {
        SCOPED_TRACE(r.box);
        // Two separate conditions: the box must end before its neighbour begins, and the caption
        // must still fit inside the box. Either alone could be met by breaking the other.
        const auto* box = child<QCheckBox>(main.get(), r.box);
        EXPECT_LT(box->geometry().right(), child<QWidget>(main.get(), r.beside)->x());
        QStyleOptionButton option;
        option.initFrom(box);
        // Where the caption starts, to the right of the tick box. Adding the text's width gives
        // the room the whole caption needs.
        const int indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left();
        EXPECT_LE(indicator + box->fontMetrics().horizontalAdvance(box->text()), box->width())
            << "the caption is whole";
    }
}

TEST_F(ToolListCommandsTest, AddMoveDuplicateRemoveThroughTheWindow) {
    configure(kThreeTools);
    const fs::path tool = dir / "flash";
    std::ofstream(tool) << "#!/bin/sh\n";
    // The stream creates the file without an execute bit, so the bit is added here to make it a
    // program that can be started.
    fs::permissions(tool, fs::perms::owner_all);
    nextDialog(
        [&](TfrmKestrixAddEditTool& d) {
            EXPECT_EQ(d.windowTitle(), "Kestrix - Add Tool");
            QTest::keyClicks(child<TLabeledEdit>(&d, "lbeToolName"), "Flash");
            QTest::keyClicks(child<TLabeledEdit>(&d, "lbeToolPath"),
                             QString::fromStdString(tool.string()));
            // The first macro in the list is copied into the arguments, which later read
            // "%HEX_FILE_NAME" with its quotes.
            child<QComboBox>(&d, "cmbToolMacros")->setCurrentIndex(0);
            child<QPushButton>(&d, "btnCopyMacroToToolArguments")->click();
        },
        true);
    // Selects a row in the middle to show that a new tool goes to the end and leaves the selection
    // where it was.
    child<VirtualGridView>(main.get(), "vstTools")->selectRow(1);
    child<QPushButton>(main.get(), "btnAddTool")->click();
    ASSERT_EQ(main->tools().size(), 4u);
    EXPECT_EQ(main->tools()[3][ToolField::ToolArguments], "\"%HEX_FILE_NAME\"");
    EXPECT_EQ(child<ToolTableModel>(main.get(), "toolModel")->rowCount(), 4);
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->selectedRow(), 1)
        << "the selection stays";
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"a", "b", "c", "Flash"}));
    // Index 5 is the two fixed entries plus row 3, the new tool.
    EXPECT_TRUE(child<QMenu>(main.get(), "pmMain")->actions()[5]->isEnabled());
    // Kept to follow the row: its cached icon file is named after the handle, and the handle must
    // move along when the row does.
    const std::string handle = main->tools()[3][ToolField::ToolHandle];
    EXPECT_TRUE(fs::exists(dir / "IconCache" / ("Tool_" + handle + "_16x16.bmp")));

    // From row 3 the tool trades places with "c" and the selection follows it to row 2.
    child<VirtualGridView>(main.get(), "vstTools")->selectRow(3);
    child<QPushButton>(main.get(), "btnMoveUp")->click();
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"a", "b", "Flash", "c"}));
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->selectedRow(), 2);
    EXPECT_EQ(main->tools()[2][ToolField::ToolHandle], handle);

    child<QPushButton>(main.get(), "btnDuplicateTool")->click();
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"a", "b", "Flash", "c", "Flash"}));
    // The copy is appended as row 4, not placed beside its source, and becomes the selected row.
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->selectedRow(), 4);
    // Focus can be reported only in an active window, which some test platforms do not provide, so
    // an inactive window passes too.
    EXPECT_TRUE(child<VirtualGridView>(main.get(), "vstTools")->hasFocus() ||
                !main->isActiveWindow());

    // Delete on the grid asks the same question as the Remove button.
    answer = dialogs::Answer::No;
    QTest::keyClick(child<VirtualGridView>(main.get(), "vstTools"), Qt::Key_Delete);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "Are you sure you want to delete the selected tool: Flash?");
    EXPECT_TRUE(prompts[0].yesNo);
    // The answer was No, so all five rows are still there.
    EXPECT_EQ(main->tools().size(), 5u);
    answer = dialogs::Answer::Yes;
    // The copy in row 4 is still selected, so it is the one removed; the original in row 2 stays.
    child<QPushButton>(main.get(), "btnRemoveTool")->click();
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"a", "b", "Flash", "c"}));
    EXPECT_EQ(child<ToolTableModel>(main.get(), "toolModel")->rowCount(), 4);

    // Saved with the list, and loaded again in the same order.
    child<QPushButton>(main.get(), "btnSaveListOfTools")->click();
    std::ifstream saved(dir / "Kestrix.ini");
    const std::string text{std::istreambuf_iterator<char>(saved), {}};
    // Lines end in CRLF in the saved file, and the read does not translate them, so the search
    // includes them.
    EXPECT_NE(text.find("Count=4\r\n"), std::string::npos);
    EXPECT_NE(text.find("ToolName_2=Flash\r\n"), std::string::npos);
    // The two are the deletion questions, one from the key and one from the button.
    EXPECT_EQ(prompts.size(), 2u) << "saving says nothing";
}

// Rows picked with the mouse as a user picks them: a click, then Shift+click.
TEST_F(ToolListCommandsTest, SeveralRowsPickedWithTheMouseAreRemovedAndMovedTogether) {
    configure("[Tools]\nCount=4\nToolName_0=a\nToolName_1=b\nToolName_2=c\nToolName_3=d\n"
              "[Options]\nDisplayHighlighter=0\n");
    auto* grid = child<VirtualGridView>(main.get(), "vstTools");
    auto* model = child<ToolTableModel>(main.get(), "toolModel");
    // Clicks the middle of the name cell in viewport coordinates, so the grid's own mouse handling
    // picks the rows.
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                          grid->visualRect(model->index(row, 1)).center());
    };
    click(1, {});
    click(2, Qt::ShiftModifier);
    // Rows 1 and 2, "b" and "c", move down as a block, so "d" passes above them and the order
    // becomes a, d, b, c.
    child<QPushButton>(main.get(), "btnMoveDown")->click();
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"a", "d", "b", "c"}));
    EXPECT_EQ(grid->selectedRows(), (std::vector<int>{2, 3})) << "the block stays selected";

    // The plain click drops the old block, and Shift+click then spans rows 0 to 2, which now hold
    // a, d and b. The question lists them in that order.
    click(0, {});
    click(2, Qt::ShiftModifier);
    answer = dialogs::Answer::Yes;
    QTest::keyClick(grid, Qt::Key_Delete);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "Are you sure you want to delete the 3 selected tools: a, d, b?");
    EXPECT_EQ(menuTexts(), std::vector<std::string>{"c"});
    EXPECT_EQ(model->rowCount(), 1);
}

TEST_F(ToolListCommandsTest, DoubleClickEditsAndMissingSelectionsAreReported) {
    configure(kThreeTools);
    // No row is selected after the window opens, so each of the three commands must report that
    // and change nothing.
    child<QPushButton>(main.get(), "btnEditTool")->click();
    child<QPushButton>(main.get(), "btnDuplicateTool")->click();
    child<QPushButton>(main.get(), "btnRemoveTool")->click();
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0].text, "No tool was selected to be edited. Please select a tool.");
    EXPECT_EQ(prompts[1].text, "No tool was selected to be duplicated. Please select a tool.");
    EXPECT_EQ(prompts[2].text, "No tool is selected to be removed. Please select a tool.");
    for (const auto& p : prompts)
        EXPECT_EQ(p.icon, dialogs::Icon::Error);

    child<VirtualGridView>(main.get(), "vstTools")->selectRow(1);
    // Queued before the double click, because the dialog opens and is answered while that click is
    // being handled.
    nextDialog(
        [](TfrmKestrixAddEditTool& d) {
            EXPECT_EQ(d.windowTitle(), "Kestrix - Edit Tool");
            EXPECT_EQ(child<TLabeledEdit>(&d, "lbeToolName")->text(), "b");
            child<TLabeledEdit>(&d, "lbeToolName")->setText("renamed");
        },
        true);
    QTest::mouseDClick(child<VirtualGridView>(main.get(), "vstTools")->viewport(), Qt::LeftButton,
                       {},
                       child<VirtualGridView>(main.get(), "vstTools")
                           ->visualRect(child<ToolTableModel>(main.get(), "toolModel")->index(1, 1))
                           .center());
    EXPECT_EQ(main->tools()[1][ToolField::ToolName], "renamed");
    // Editing changes the row's fields but not its handle, which still reads 12 from the settings.
    EXPECT_EQ(main->tools()[1][ToolField::ToolHandle], "12");
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"a", "renamed", "c"}));
}

TEST_F(ToolListCommandsTest, AFailingCommandShowsTheSystemMessageAndTheWindowStaysUsable) {
    configure(kThreeTools);
    // Saving must fail: a folder where the settings file should be.
    fs::remove(dir / "Kestrix.ini");
    // Opening a folder for writing fails with the system's "Is a directory", whatever rights the
    // user running the test has.
    fs::create_directory(dir / "Kestrix.ini");
    child<QPushButton>(main.get(), "btnSaveListOfTools")->click();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].icon, dialogs::Icon::Error);
    EXPECT_TRUE(prompts[0].text.contains("Is a directory")) << prompts[0].text.toStdString();
    // The failed save must leave the window able to run further commands: three tools and a
    // separator make four rows.
    child<QPushButton>(main.get(), "btnAddSeparator")->click();
    EXPECT_EQ(main->tools().size(), 4u);
    fs::remove(dir / "Kestrix.ini");
}

TEST_F(ToolListCommandsTest, GenerateFakeToolsAddsOneNumberedRowPerClick) {
    configure("");
    child<QPushButton>(main.get(), "btnGenerateFakeTools")->click();
    child<QPushButton>(main.get(), "btnGenerateFakeTools")->click();
    ASSERT_EQ(main->tools().size(), 2u);
    const std::string name = main->tools()[0][ToolField::ToolName];
    ASSERT_EQ(name.rfind("Tool number ", 0), 0u);
    // "Tool number " is 12 characters long, so the number starts at index 12. It lies between 0
    // and 399.
    const int n = std::stoi(name.substr(12));
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 400);
    EXPECT_EQ(main->tools()[0][ToolField::ToolPath], "Path to Tool number " + std::to_string(n));
    EXPECT_EQ(menuTexts().size(), 2u);
}

// A starter whose chain blocks until the test lets it go, as a tool waited for with -1 does.
struct BlockingStarter : ProcessStarter {
    // Guards release and started, which the chain's thread and the test's thread both use.
    std::mutex mutex;
    std::condition_variable wake;
    bool release = false;
    std::vector<std::string> started;
    // Reports any path as present, so a chain reaches runProcessAndWait without real files.
    bool fileExists(const std::string&) override { return true; }
    // Records the path followed by its arguments in one flat list, then blocks until release is
    // set. The empty result reports no error.
    std::optional<std::string> runProcessAndWait(const std::string& path,
                                                 const std::vector<std::string>& arguments,
                                                 std::int32_t) override {
        std::unique_lock lock(mutex);
        started.push_back(path);
        started.insert(started.end(), arguments.begin(), arguments.end());
        // Waiting gives up the mutex, so the test can take it to set release. With release already
        // true the call returns at once, which the asking test uses.
        wake.wait(lock, [this] { return release; });
        return std::nullopt;
    }
};

TEST_F(ToolListCommandsTest, TestMenuRunsTheChosenChainWithoutFreezingTheWindow) {
    configure("[Tools]\nCount=1\nToolName_0=wait\nToolPath_0=/bin/sleep\n"
              "ToolArguments_0=\"%HEX_FILE_NAME\"\nRunBeforeToolEnabled_0=0\n"
              "RunAfterToolEnabled_0=0\n[Options]\nDisplayHighlighter=0\n");
    auto starter = std::make_shared<BlockingStarter>();
    main->setProcessStarter(starter);
    // The menu is expected to open at the mouse pointer, so the pointer is put at a known place
    // first.
    QCursor::setPos(321, 123);
    QPoint at;
    main->setPopupMenu([&](QMenu* menu, QPoint where) {
        at = where;
        // Index 2 is the first tool, after the two fixed entries.
        menu->actions().at(2)->trigger();
    });
    child<QPushButton>(main.get(), "btnTestMenu")->click();
    EXPECT_EQ(at, QPoint(321, 123));
    QCoreApplication::processEvents(); // the chosen entry's queued handler
    EXPECT_EQ(main->runningChains(), 1) << "the handler returned while the chain waits";
    child<QPushButton>(main.get(), "btnAddSeparator")->click();
    EXPECT_EQ(main->tools().size(), 2u) << "the window goes on working";
    {
        // Setting the flag under the mutex keeps it from falling between the waiter's check and
        // its sleep, where the wake-up would be missed. The block ends before the notify so that
        // the woken thread can take the mutex.
        std::lock_guard lock(starter->mutex);
        starter->release = true;
    }
    starter->wake.notify_all();
    // Sleeps without running Qt events, so the count has to drop without help from this thread's
    // event loop. It gives up after about a second.
    for (int i = 0; i < 500 && main->runningChains() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(main->runningChains(), 0);
    EXPECT_EQ(starter->started, (std::vector<std::string>{"/bin/sleep", "a.hex"}));
    // Choosing a tool through Test Menu must not mark the configuration window for closing.
    EXPECT_FALSE(main->closeAfterMenu());
}

TEST_F(ToolListCommandsTest, TabLeavesTheGridAndListKeysMoveTheSelection) {
    configure(kThreeTools);
    // Keyboard focus needs an active window, so this comes before setFocus.
    main->activateWindow();
    child<VirtualGridView>(main.get(), "vstTools")->setFocus();
    child<VirtualGridView>(main.get(), "vstTools")->selectRow(0);
    // Three rows are loaded, so End goes to row 2, Home back to row 0 and Down on to row 1, where
    // Tab must leave it.
    QTest::keyClick(child<VirtualGridView>(main.get(), "vstTools"), Qt::Key_End);
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->selectedRow(), 2);
    QTest::keyClick(child<VirtualGridView>(main.get(), "vstTools"), Qt::Key_Home);
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->selectedRow(), 0);
    QTest::keyClick(child<VirtualGridView>(main.get(), "vstTools"), Qt::Key_Down);
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->selectedRow(), 1);
    QTest::keyClick(child<VirtualGridView>(main.get(), "vstTools"), Qt::Key_Tab);
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->selectedRow(), 1)
        << "Tab never moves the selection";
    EXPECT_FALSE(child<VirtualGridView>(main.get(), "vstTools")->tabKeyNavigation());
    // The debug window's argument grid is looked up by name just below, so its controls are
    // created first.
    debug->createControls();
    EXPECT_FALSE(child<VirtualGridView>(debug.get(), "vstArguments")->tabKeyNavigation());
}

// A long random run of commands against a plain list that models what each should do.
TEST_F(ToolListCommandsTest, RandomCommandSequencesAgreeWithAPlainListModel) {
    configure("[Options]\nDisplayHighlighter=0\n");
    // Column 0 shows the tool number, which rightly changes when rows before it come and go;
    // the tester, which checks that rows keep their data across changes, sees the rest.
    struct WithoutNumbers : QSortFilterProxyModel {
        bool filterAcceptsColumn(int column, const QModelIndex&) const override {
            return column != 0;
        }
    } proxy;
    proxy.setSourceModel(child<ToolTableModel>(main.get(), "toolModel"));
    // Fatal stops the run at the first change the model announces wrongly. The tester watches
    // through the proxy for all 300 steps.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Expected {
        ToolRow row; // the handle is checked separately
        std::string handle;
    };
    // The list the window must agree with. A handle stays empty until the row has been seen once,
    // and from then on it must not change.
    std::vector<Expected> model;
    // Alternative icons of distinct colours, so that every row's picture tells its source.
    constexpr int kIcons = 8;
    // Hues 40 degrees apart, from 0 to 280 for the eight icons, so no two share a colour.
    const auto colour = [](int k) { return QColor::fromHsv(k * 40, 255, 255).rgb(); };
    const auto iconFile = [&](int k) {
        return (dir / ("icon" + std::to_string(k) + ".bmp")).string();
    };
    for (int k = 0; k < kIcons; ++k) {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(colour(k));
        ASSERT_TRUE(picture.save(QString::fromStdString(iconFile(k)), "BMP"));
    }
    // The fixed seed repeats the same commands on each run, so a failing step can be reached
    // again.
    std::mt19937 random(20261215);
    // Gives 0 to n - 1, so n must be at least 1.
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto randomRecord = [&] {
        TEditToolRec rec;
        // About one record in five takes the name "-" and thereby becomes a separator.
        rec.ToolName = pick(5) == 0 ? "-" : "tool " + std::to_string(pick(1000));
        rec.ToolPath = "/opt/t" + std::to_string(pick(10));
        rec.AlternativeToolIcon = iconFile(pick(kIcons));
        rec.ToolArguments = "\"%ROW\" " + std::to_string(pick(10));
        rec.RunBeforeToolEnabled = pick(2);
        rec.AlternativeToolIconEnabled = pick(2);
        // Gives -1, 0 or 1, so the waiting-forever value turns up often.
        rec.ToolExecutionTimeout = pick(3) - 1;
        rec.BeforeToolExecutionTimeout = pick(20000);
        return rec;
    };
    const auto fill = [](TfrmKestrixAddEditTool& d, const TEditToolRec& rec) { d.copyIn(rec); };

    for (int step = 0; step < 300; ++step) {
        // No selection in about one step of six, to reach the error paths too. The empty check
        // comes first so that pick is not called with 0.
        const int selected =
            model.empty() || pick(6) == 0 ? -1 : pick(static_cast<int>(model.size()));
        if (selected < 0)
            child<VirtualGridView>(main.get(), "vstTools")->clearSelection();
        else
            child<VirtualGridView>(main.get(), "vstTools")->selectRow(selected);
        // True in three steps out of four. It decides both which dialog button is clicked and how
        // a removal question is answered.
        const bool ok = pick(4) != 0;
        answer = ok ? dialogs::Answer::Yes : dialogs::Answer::No;
        const TEditToolRec rec = randomRecord();
        std::string what;
        switch (pick(7)) {
        case 0:
            what = "add";
            // The record is captured by reference, which works because the dialog is filled in
            // during the click just below, within the same step.
            nextDialog([&](TfrmKestrixAddEditTool& d) { fill(d, rec); }, ok);
            child<QPushButton>(main.get(), "btnAddTool")->click();
            if (ok)
                model.push_back({rowFromRecord(rec), ""});
            break;
        case 1:
            what = "separator";
            child<QPushButton>(main.get(), "btnAddSeparator")->click();
            model.push_back({separatorRow(), ""});
            break;
        case 2:
            what = "duplicate";
            child<QPushButton>(main.get(), "btnDuplicateTool")->click();
            // The row is copied but the handle is left empty, since a duplicate gets a handle of
            // its own.
            if (selected >= 0)
                model.push_back({model[static_cast<std::size_t>(selected)].row, ""});
            break;
        case 3:
            what = "edit";
            // Without a selection no dialog opens, and a driver queued for it would be left over
            // for a later step's dialog.
            if (selected >= 0)
                nextDialog([&](TfrmKestrixAddEditTool& d) { fill(d, rec); }, ok);
            child<QPushButton>(main.get(), "btnEditTool")->click();
            if (selected >= 0 && ok)
                model[static_cast<std::size_t>(selected)].row = rowFromRecord(rec);
            break;
        case 4:
            what = "remove";
            child<QPushButton>(main.get(), "btnRemoveTool")->click();
            if (selected >= 0 && ok)
                model.erase(model.begin() + selected);
            break;
        case 5:
        // Two of the seven cases are moves, so they come up twice as often as any other command.
        case 6: {
            const int by = pick(2) == 0 ? -1 : 1;
            what = by < 0 ? "up" : "down";
            (by < 0 ? child<QPushButton>(main.get(), "btnMoveUp")
                    : child<QPushButton>(main.get(), "btnMoveDown"))
                ->click();
            // Moving up from the first row or down from the last must change nothing, so the list
            // is touched only when the target lies inside it.
            const int target = selected + by;
            if (selected >= 0 && target >= 0 && target < static_cast<int>(model.size())) {
                // Swaps whole entries, so the remembered handle travels with its row.
                std::swap(model[static_cast<std::size_t>(selected)],
                          model[static_cast<std::size_t>(target)]);
                EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->selectedRow(), target);
            }
            break;
        }
        }
        SCOPED_TRACE("step " + std::to_string(step) + " " + what);
        const ToolTable& tools = main->tools();
        ASSERT_EQ(tools.size(), model.size());
        ASSERT_EQ(child<ToolTableModel>(main.get(), "toolModel")->rowCount(),
                  static_cast<int>(model.size()));
        // One entry per row plus the two fixed ones.
        ASSERT_EQ(child<QMenu>(main.get(), "pmMain")->actions().size(),
                  static_cast<qsizetype>(model.size()) + 2);
        ASSERT_EQ(main->imglst16px().images.size(), model.size()) << "one icon per row";
        std::set<std::string> handles;
        for (std::size_t i = 0; i < model.size(); ++i) {
            // A copy, because the handle is blanked further down: the expected rows hold no
            // handle, and the remaining fields must match exactly.
            ToolRow actual = tools[i];
            const std::string handle = actual[ToolField::ToolHandle];
            if (model[i].handle.empty())
                model[i].handle = handle; // a new row: its handle is the generator's choice
            EXPECT_EQ(handle, model[i].handle) << "row " << i << " keeps its handle";
            const int h = std::stoi(handle);
            EXPECT_GE(h, 1);
            EXPECT_LE(h, 5000);
            handles.insert(handle);
            actual[ToolField::ToolHandle].clear();
            ASSERT_EQ(actual.fields, model[i].row.fields) << "row " << i;
            EXPECT_EQ(child<ToolTableModel>(main.get(), "toolModel")
                          ->data(child<ToolTableModel>(main.get(), "toolModel")
                                     ->index(static_cast<int>(i), 1),
                                 Qt::DisplayRole)
                          .toString()
                          .toStdString(),
                      actual[ToolField::ToolName]);
            const QAction* entry =
                child<QMenu>(main.get(), "pmMain")->actions()[static_cast<qsizetype>(i) + 2];
            // The entry's data is its row index, which has to be renumbered whenever rows move or
            // go.
            EXPECT_EQ(entry->data().toInt(), static_cast<int>(i));
            EXPECT_EQ(entry->isSeparator(), actual.isSeparator());
            if (!actual.isSeparator()) {
                EXPECT_EQ(entry->text().toStdString(), actual[ToolField::ToolName]);
            }
            // Compares the centre of the 16-pixel icon in the menu with that of the same row in
            // the image list, to catch icons that fell out of step with their rows.
            EXPECT_EQ(entry->icon().pixmap(16, 16).toImage().pixel(8, 8),
                      main->imglst16px().images[i].toImage().pixel(8, 8))
                << "the menu shows row " << i << "'s icon";
            // With the alternative icon switched on, the row must show its own file's colour. The
            // pictures are of one colour throughout, so a single pixel tells them apart.
            if (actual[ToolField::AlternativeToolIconEnabled] == "1") {
                const std::string& source = actual[ToolField::AlternativeToolIcon];
                const QRgb shown = main->imglst32px().images[i].toImage().pixel(10, 10);
                // Stays false when the source is none of the eight files, so an unexpected icon
                // path fails as well.
                bool matches = false;
                for (int j = 0; j < kIcons; ++j)
                    if (source == iconFile(j))
                        matches = shown == colour(j);
                EXPECT_TRUE(matches) << "row " << i << " shows its own icon";
            }
        }
        // A set drops duplicates, so equal sizes mean that no two rows share a handle.
        EXPECT_EQ(handles.size(), model.size()) << "handles are unique";
        // The generator must also forget the handles of removed rows, or its count would run ahead
        // of the table.
        EXPECT_EQ(main->HandleGenerator1().HandleCount(), model.size());
    }
    // Makes sure the run did reach commands that prompt, such as a removal or a command without a
    // selection.
    EXPECT_TRUE(prompts.size() > 0);
}

TEST_F(ToolListCommandsTest, ClosingWithTestMenuChainsRunningAsksToWaitOrQuit) {
    configure("[Tools]\nCount=1\nToolName_0=wait\nToolPath_0=/bin/sleep\n"
              "RunBeforeToolEnabled_0=0\nRunAfterToolEnabled_0=0\n[Options]\n"
              "DisplayHighlighter=0\n");
    auto starter = std::make_shared<BlockingStarter>();
    main->setProcessStarter(starter);
    main->setPopupMenu([&](QMenu* menu, QPoint) { menu->actions().at(2)->trigger(); });
    child<QPushButton>(main.get(), "btnTestMenu")->click();
    // The chosen entry's handler is queued, so events have to run before the chain counts as
    // started.
    QCoreApplication::processEvents();
    ASSERT_EQ(main->runningChains(), 1);
    std::vector<dialogs::Choice> choices;
    // The returned number is the index of the chosen button, here 0 for "Wait for them".
    dialogs::setChoiceHandler([&](const dialogs::Choice& c) {
        choices.push_back(c);
        return 0; // wait
    });
    // Set up before closing, so an end signalled too early would be counted and caught below.
    QSignalSpy ended(main.get(), &TfrmKestrixMain::runEnded);
    EXPECT_TRUE(main->close());
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].buttons, QStringList({"Wait for them", "Quit now"}));
    EXPECT_EQ(choices[0].defaultButton, 0);
    EXPECT_FALSE(main->isVisible()) << "no window is left";
    // Runs the event loop for a while, so a wrongly early end would have the chance to arrive.
    QTest::qWait(150);
    EXPECT_EQ(ended.count(), 0) << "the program waits for the chain";
    {
        std::lock_guard lock(starter->mutex);
        starter->release = true;
    }
    starter->wake.notify_all();
    // Runs events while it waits, for up to five seconds, and stops as soon as the signal has been
    // counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 5000))
        << "and ends when it has";
    // The handler writes to this test's local choices, so it is removed before they go out of
    // scope.
    dialogs::setChoiceHandler({});
}

TEST_F(ToolListCommandsTest, TestMenuShowsWhyAToolDidNotStart) {
    const std::string script = (dir / "script.sh").string();
    std::ofstream(script) << "#!/bin/sh\n"; // without the execute bit
    configure("[Tools]\nCount=1\nToolName_0=Script\nToolPath_0=" + script +
              "\nRunBeforeToolEnabled_0=0\nRunAfterToolEnabled_0=0\n[Options]\n"
              "DisplayHighlighter=0\n");
    // Drops whatever opening the window may have reported, so the count below is about the start
    // alone.
    prompts.clear();
    main->setPopupMenu([&](QMenu* menu, QPoint) { menu->actions().at(2)->trigger(); });
    child<QPushButton>(main.get(), "btnTestMenu")->click();
    // The failure is reported some time after the click, so events run until the prompt appears or
    // five seconds pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.empty(); }, 5000));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].icon, dialogs::Icon::Error);
    EXPECT_EQ(prompts[0].text.toStdString(), "Cannot start \"" + script + "\": Permission denied");
}

// A tool that asks before it starts shows its chain as it would start; Cancel, the default,
// starts nothing, Start starts it.
TEST_F(ToolListCommandsTest, AToolThatAsksStartsOnlyWhenTheUserSaysStart) {
    configure("[Tools]\nCount=1\nToolName_0=Erase chip\nToolPath_0=/bin/sleep\n"
              "ToolArguments_0=\"%HEX_FILE_NAME\" --erase\nRunBeforeToolEnabled_0=0\n"
              "RunAfterToolEnabled_0=0\nAskBeforeStart_0=1\n[Options]\nDisplayHighlighter=0\n");
    auto starter = std::make_shared<BlockingStarter>();
    // Released in advance, so a started chain records its command and ends without waiting.
    starter->release = true;
    main->setProcessStarter(starter);
    main->setPopupMenu([&](QMenu* menu, QPoint) { menu->actions().at(2)->trigger(); });
    std::vector<dialogs::Choice> choices;
    // A button index that hides the fixture's answer of the same name: 1 is Cancel, 0 is Start.
    int answer = 1;
    dialogs::setChoiceHandler([&](const dialogs::Choice& c) {
        choices.push_back(c);
        return answer;
    });
    // Cancel comes first, so anything it wrongly started would be in the record beside the real
    // start.
    for (const int chosen : {1, 0}) {
        answer = chosen;
        child<QPushButton>(main.get(), "btnTestMenu")->click();
        QCoreApplication::processEvents();
        for (int i = 0; i < 500 && main->runningChains() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(choices.size(), 2u);
    // The arguments are shown as the tool would receive them, one pair of brackets for each: the
    // quotes are gone and the macro has become a.hex. The parts before and after are switched off,
    // so the tool has the only line.
    EXPECT_EQ(choices[0].text, "Start Erase chip?\n\nTool: /bin/sleep [a.hex] [--erase]\n");
    EXPECT_EQ(choices[0].buttons, QStringList({"Start", "Cancel"}));
    // Both the default button and Escape lead to Cancel, so a careless key press starts nothing.
    EXPECT_EQ(choices[0].defaultButton, 1);
    EXPECT_EQ(choices[0].escapeButton, 1);
    // The starter's list is also written from the chain's thread, so it is read under the same
    // mutex.
    std::lock_guard lock(starter->mutex);
    EXPECT_EQ(starter->started, (std::vector<std::string>{"/bin/sleep", "a.hex", "--erase"}))
        << "started once: after Start, not after Cancel";
}
