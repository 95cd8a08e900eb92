/*
 * Drives the main window from launch to closing and checks what it leaves behind: menu entries,
 * grid rows, dialogs asked, programs started and files in a temporary folder. A typical test
 * writes Kestrix.ini first, builds the windows with start(), then calls tmrStartupTimer() itself
 * instead of waiting for the timer; that call loads the settings and hands the finished menu to a
 * recording handler. Tests of the configuration window go on with ConfigureKestrix1Click(), which
 * comes after the load because it shows what was loaded. Dialogs are answered by handlers, so
 * nothing waits for a user. Starting a tool and trusting a project's tools are left to the event
 * loop, so those tests call processEvents() before they look at the result.
 */
#include "../helpers/DialogAnswers.h"
#include "../helpers/FindChild.h"
#include "../helpers/Recording.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"
#include "../helpers/ToolRows.h"
#include "app/ConfigurationWindow.h"
#include "app/Dialogs.h"
#include "app/FilterableMenu.h"
#include "app/KestrixMainForm.h"
#include "app/ToolGrid.h"
#include "app/ToolMenu.h"
#include "app/VirtualGridView.h"
#include "app/forms/KestrixDebugForm.h"
#include "app/forms/KestrixHighlightMenuForm.h"
#include "platform/Files.h"
#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace kestrix;

namespace {

class MainFormTest : public TempFolderTest {
protected:
    // The windows go in the reverse order of their making, since the main one was built from
    // references to the debug window and the context. Both are gone before the base class tears
    // down, so a destructor that still writes or removes a file runs while the test's folder is in
    // use.
    void TearDown() override {
        main.reset();
        debug.reset();
        TempFolderTest::TearDown();
    }

    // Binary mode keeps line ends exactly as the test spells them, which matters where a file is
    // compared byte for byte. The stream is a temporary, so the file is complete and closed when
    // the call returns. An earlier file is replaced, not appended to.
    void writeSettings(const std::string& text) {
        std::ofstream(dir / "Kestrix.ini", std::ios::binary) << text;
    }

    // Creates the windows as program start does, with the menu recorded instead of shown.
    void start(std::vector<std::string> arguments = {}) {
        // Each object is built from references to the ones before it, so the order is fixed. A
        // second call would replace the context while an old window still refers to it; tests that
        // start twice therefore reset main and then debug first.
        context = std::make_unique<LaunchContext>(std::move(arguments));
        debug = std::make_unique<TfrmKestrixDebug>(*context);
        main = std::make_unique<TfrmKestrixMain>(*context, *debug, dir.string() + "/");
        // The handler returns at once, which to the window looks like a menu that was closed
        // without a choice. That is why a test can find tmrClose armed as soon as
        // tmrStartupTimer() has returned.
        main->setPopupMenu([this](QMenu* menu, QPoint at) {
            poppedAt = at;
            pointerWhenPopped = QCursor::pos();
            // Entries are added to those of an earlier pop-up, so a test that opens the menu twice
            // clears the vector in between. The pointers are plain ones and dangle once the window
            // that made the menu is destroyed.
            for (QAction* a : menu->actions())
                entries.push_back(a);
        });
    }

    std::unique_ptr<LaunchContext> context;
    std::unique_ptr<TfrmKestrixDebug> debug;
    std::unique_ptr<TfrmKestrixMain> main;
    // A file changed by hand between two saves is overwritten unless a test says else.
    DialogAnswers seam;
    // A reference to the vector inside seam, so it has to be declared after it: members are
    // initialised in the order of declaration. Handlers installed by a test push into the same
    // vector, and counts add up over the whole test.
    std::vector<dialogs::Prompt>& prompts = seam.prompts;
    std::vector<QAction*> entries;
    // The point (-1, -1) means that no menu has been popped yet; the highlighter test relies on it
    // to show that the menu waits for the last tick.
    QPoint poppedAt{-1, -1};
    QPoint pointerWhenPopped;
};

} // namespace

// Looks at the window straight after construction. The event loop does not run here, so the 1 ms
// timer cannot fire before it is examined.
TEST_F(MainFormTest, CreatedInvisibleWithStartupTimerArmed) {
    start();
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(main->closeAfterMenu());
    EXPECT_TRUE(child<QTimer>(main.get(), "tmrStartup")->isActive());
    EXPECT_EQ(child<QTimer>(main.get(), "tmrStartup")->interval(), 1);
    EXPECT_FALSE(child<QTimer>(main.get(), "tmrClose")->isActive());
    EXPECT_TRUE(main->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(main->configSize(), ConfigurationWindow::kMinimumSize);
    EXPECT_EQ(QApplication::applicationName(), "Kestrix");
    EXPECT_EQ(child<QPushButton>(main.get(), "btnAddTool"), nullptr)
        << "the pop-up run builds no configuration controls";
    EXPECT_EQ(child<QCheckBox>(main.get(), "chkConvertCRLFFromINI"), nullptr);
    // Builds the controls without entering configuration mode, so the same check box that was
    // absent a moment ago can now be found.
    main->createControls();
    EXPECT_EQ(child<QCheckBox>(main.get(), "chkConvertCRLFFromINI")->toolTip(),
              "Removes CRLF (a.k.a return characters) from tools.ini file, to keep its original "
              "format.\r\nIt is used when adding \"Kestrix\" as a tool to a zarvo compiler.");
}

TEST_F(MainFormTest, StartupBuildsTheMenuAndPopsItUpAtThePointer) {
    // The file gets no execute permission, yet its entry is expected to be enabled: the menu asks
    // whether there is a file at the path, not whether it can be run.
    const std::string tool = (dir / "tool.sh").string();
    std::ofstream(tool) << "#!/bin/sh\n";
    // One row for each way an entry can turn out: a file that exists, a path to nothing, a
    // separator, a path in quotes, and a folder. The quoted row shows that the quotes are not
    // taken as part of the path, and the last one that a path which exists is not enough when it
    // is a folder.
    writeSettings("[Tools]\nCount=5\n"
                  "ToolName_0=Existing\nToolPath_0=" +
                  tool +
                  "\n"
                  "ToolName_1=Missing\nToolPath_1=" +
                  (dir / "nope").string() +
                  "\n"
                  "ToolName_2=-\nToolPath_2=\n"
                  "ToolName_3=Quoted\nToolPath_3=\"" +
                  tool +
                  "\"\n"
                  "ToolName_4=Folder\nToolPath_4=" +
                  dir.string() +
                  "\n"
                  "[Options]\nDisplayHighlighter=0\n");
    start();
    QCursor::setPos(300, 200);
    // Called directly instead of waiting for the timer, so everything up to the closed menu
    // happens within this line.
    main->tmrStartupTimer();

    EXPECT_FALSE(child<QTimer>(main.get(), "tmrStartup")->isActive());
    EXPECT_EQ(poppedAt, QPoint(300, 200));
    // The pointer is moved 6 pixels right and down before the menu opens, from (300, 200) to (306,
    // 206), while the menu's corner stays at the original point. The pointer thus lies inside the
    // menu and not on its corner.
    EXPECT_EQ(pointerWhenPopped, QPoint(306, 206));
    EXPECT_TRUE(child<QTimer>(main.get(), "tmrClose")->isActive())
        << "armed when the menu has closed";
    EXPECT_EQ(child<QTimer>(main.get(), "tmrClose")->interval(), 100);

    // The configure entry, the fixed separator and the five rows of the file. A tool that cannot
    // be run keeps its place in the menu.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0]->text(), "Configure Kestrix");
    EXPECT_TRUE(entries[0]->isEnabled());
    EXPECT_FALSE(entries[0]->icon().isNull());
    EXPECT_TRUE(entries[1]->isSeparator());
    const struct {
        const char* name;
        bool enabled;
        bool separator;
    } expected[] = {{"Existing", true, false},
                    {"Missing", false, false},
                    {"-", true, true},
                    {"Quoted", true, false},
                    {"Folder", false, false}};
    for (int n = 0; n < 5; ++n) {
        // The two fixed entries come first, so row n of the list is entry n + 2. The entry's data
        // holds n itself, without the offset.
        QAction* entry = entries[static_cast<std::size_t>(n) + 2];
        SCOPED_TRACE(expected[n].name);
        if (!expected[n].separator) {
            EXPECT_EQ(entry->text(), expected[n].name);
        }
        EXPECT_EQ(entry->isEnabled(), expected[n].enabled);
        EXPECT_EQ(entry->isSeparator(), expected[n].separator);
        EXPECT_EQ(entry->data().toInt(), n);
    }
}

TEST_F(MainFormTest, RebuildReplacesOnlyTheToolEntries) {
    // Rows without any keys of their own still count: the file names no tool, yet three rows are
    // loaded, and the first is later found under the default name Tool_0.
    writeSettings("[Tools]\nCount=3\n");
    start();
    main->LoadSettings();
    main->RebuildPopupMenu();
    EXPECT_EQ(child<QMenu>(main.get(), "pmMain")->actions().size(), 5);
    // Removed from the end, so that index 1 still means the same row after the first removal.
    main->toolList().remove(2);
    main->toolList().remove(1);
    main->RebuildPopupMenu();
    ASSERT_EQ(child<QMenu>(main.get(), "pmMain")->actions().size(), 3);
    // Compares pointers, not texts: a rebuild must keep the two fixed actions themselves, since
    // the rest of the window finds and changes them by name.
    EXPECT_EQ(child<QMenu>(main.get(), "pmMain")->actions()[0],
              child<QAction>(main.get(), "ConfigureKestrix1"));
    EXPECT_EQ(child<QMenu>(main.get(), "pmMain")->actions()[1], child<QAction>(main.get(), "N1"));
    EXPECT_EQ(child<QMenu>(main.get(), "pmMain")->actions()[2]->text(), "Tool_0");

    // Entries added to a shorter menu follow the kept ones in the list's order.
    for (const char* name : {"Later_1", "Later_2"})
        main->toolList().append(toolRow({{ToolField::ToolName, name}}));
    main->RebuildPopupMenu();
    QStringList texts;
    // Joins each caption with the list index held in its data, so one comparison checks order and
    // numbering. An entry with a stale index would look right in the menu and start another tool.
    for (QAction* entry : child<QMenu>(main.get(), "pmMain")->actions().mid(2))
        texts << entry->text() + "#" + entry->data().toString();
    EXPECT_EQ(texts, QStringList({"Tool_0#0", "Later_1#1", "Later_2#2"}));
}

TEST_F(MainFormTest, UnreadableSettingsStillOpenTheMenu) {
    // A folder under the settings file's name makes reading fail for every user, which a file
    // without read permission would not do for root.
    fs::create_directory(dir / "Kestrix.ini");
    start();
    // With no readable file to turn the highlighter off, it would be on by default. The menu would
    // then wait for the shrinking frame and not be recorded within tmrStartupTimer().
    main->setDisplayHighlighter(false);
    main->tmrStartupTimer();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->text(), "Configure Kestrix");
    // A menu with the configure entry alone serves as the measure. QMenu hides a separator at the
    // end of a menu unless told otherwise, so being taller than this menu proves that the
    // separator really takes up room, which counting actions would not.
    QMenu alone;
    alone.addAction(child<QAction>(main.get(), "ConfigureKestrix1")->icon(),
                    child<QAction>(main.get(), "ConfigureKestrix1")->text());
    EXPECT_GT(child<QMenu>(main.get(), "pmMain")->sizeHint().height(), alone.sizeHint().height())
        << "the separator shows, though no tool follows it";
    EXPECT_TRUE(prompts.empty()) << "the launcher reports nothing";
}

TEST_F(MainFormTest, SettingsReadInAdvanceAreTakenOnceWithTheirError) {
    writeSettings("[Tools]\nCount=1\nToolName_0=From the file\n");
    start();
    // A deferred function runs in the thread that first asks for its result, here inside
    // LoadSettings(). The test needs no second thread and has no race, but goes through the same
    // future as settings read ahead by a worker.
    main->preloadSettings(std::async(std::launch::deferred, [] {
        return readStoredSettings(
            IniFile::parse("[Tools]\nCount=1\nToolName_0=Read in advance\nToolHandle_0=77\n"));
    }));
    main->LoadSettings();
    EXPECT_EQ(main->tools().at(0)[ToolField::ToolName], "Read in advance");
    EXPECT_TRUE(main->toolList().handles().HandleExists(77)) << "the list holds the rows' handles";
    // The future gave up its result to the first load, so this one has to read the file. A later
    // reload must never bring back the settings of start-up.
    main->LoadSettings();
    EXPECT_EQ(main->tools().at(0)[ToolField::ToolName], "From the file") << "taken once";

    // The return type is spelled out because the body only throws; without it the lambda would
    // return void and the future would have the wrong type. The exception is kept in the future
    // and thrown again where the result is fetched.
    main->preloadSettings(std::async(std::launch::deferred, []() -> StoredSettings {
        throw platform::FileError("Cannot open file: Permission denied");
    }));
    EXPECT_THROW(main->LoadSettings(), platform::FileError);
    // The error is both thrown and remembered, so the text is still at hand when the configuration
    // window later has to explain an empty list.
    EXPECT_EQ(main->loadError(), "Cannot open file: Permission denied");
}

TEST_F(MainFormTest, LoadAppliesOptionsPositionAndUserMacros) {
    writeSettings("[Window]\nWidth=1100\nHeight=500\nLeft=40\nTop=50\n"
                  "[UserMacros]\nCount=2\nMacro_0=%A\nMacro_1=%B\n"
                  "[Options]\nItemHeight=7\nDisplayHighlighter=0\nDisplayNoContentString=0\n"
                  "ConvertCRLFFromINI=0\n");
    start();
    const QSize before = main->size();
    main->LoadSettings();
    EXPECT_EQ(main->configSize().width(), 1100);
    EXPECT_EQ(main->configSize().height(), 500);
    EXPECT_EQ(main->pos(), QPoint(40, 50));
    EXPECT_EQ(main->size(), before) << "the size waits for configuration mode";
    // The stored 7 has no button of its own and is taken as index 1, so a value from a file edited
    // by hand still leads to a usable row height.
    EXPECT_EQ(main->itemIndex(), 1);
    EXPECT_FALSE(main->displayHighlighter());
    // This option is read by the main window's load but kept by the debug window, so the load has
    // to pass it on.
    EXPECT_FALSE(debug->displayNoContentString());
    EXPECT_FALSE(main->convertCRLFFromINI());
    // Controls built after the load show it, and changing them changes the options.
    main->createControls();
    EXPECT_TRUE(child<QButtonGroup>(main.get(), "itemHeightButtons")->button(1)->isChecked());
    EXPECT_FALSE(child<QCheckBox>(main.get(), "chkDisplayHighlighter")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(main.get(), "chkConvertCRLFFromINI")->isChecked());
    // A click toggles, and all three options were loaded as the opposite of what is expected
    // afterwards. This shows that the controls write back to the options and do not merely display
    // them.
    child<QCheckBox>(main.get(), "chkDisplayHighlighter")->click();
    child<QCheckBox>(main.get(), "chkConvertCRLFFromINI")->click();
    child<QButtonGroup>(main.get(), "itemHeightButtons")->button(0)->click();
    EXPECT_TRUE(main->displayHighlighter());
    EXPECT_TRUE(main->convertCRLFFromINI());
    EXPECT_EQ(main->itemIndex(), 0);
    // Index -1 stands for no choice, and QButtonGroup reports -1 when no button is checked. Both
    // buttons have to be off, not just the one that was on.
    main->setItemIndex(-1);
    EXPECT_EQ(child<QButtonGroup>(main.get(), "itemHeightButtons")->checkedId(), -1);
    const auto& all = context->macros().allMacros();
    // Ten built-in macros come first and the user's follow in the order of the file, so the two
    // from the settings land at 10 and 11.
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all[10], "%A");
    EXPECT_EQ(all[11], "%B");
}

TEST_F(MainFormTest, ConfigurationModeSizesTheWindowAndClosingSaves) {
    writeSettings("[Window]\nWidth=1000\nHeight=400\nLeft=10\nTop=20\n"
                  "[Tools]\nCount=1\nToolName_0=One\nToolHandle_0=77\n"
                  "[Options]\nDisplayNoContentString=0\nDisplayHighlighter=0\n");
    start();
    // The pop-up run comes first, as in real use: it loads the settings that configuration mode
    // then applies.
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    EXPECT_FALSE(main->closeAfterMenu());
    EXPECT_FALSE(child<QAction>(main.get(), "ConfigureKestrix1")->isEnabled());
    EXPECT_FALSE(main->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(main->minimumSize(), ConfigurationWindow::kMinimumSize);
    // QWIDGETSIZE_MAX is Qt's value for no limit, so the window can be enlarged freely while the
    // minimum stays in force.
    EXPECT_EQ(main->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(main->size(), QSize(1000, 400));
    EXPECT_TRUE(main->isVisible());
    // Asks for less than the minimum; Qt raises the size to the minimum set on the window instead
    // of refusing the call.
    main->resize(100, 100);
    EXPECT_EQ(main->size(), ConfigurationWindow::kMinimumSize);

    // The close timer firing in configuration mode only stops itself.
    main->tmrCloseTimer();
    EXPECT_TRUE(main->isVisible());

    main->resize(1200, 600);
    EXPECT_TRUE(main->close());
    const std::string saved = slurp(dir / "Kestrix.ini");
    // The saved size is the one at closing, 1200 x 600, not the 1000 x 400 that was loaded. The
    // file went in with bare line feeds and comes out with CRLF, so the search includes the line
    // ends.
    EXPECT_NE(saved.find("[Window]\r\nWidth=1200\r\nHeight=600\r\n"), std::string::npos) << saved;
    // The handle is saved as it was loaded. Cached icons are filed under this number, so a
    // renumbered tool would lose its own.
    EXPECT_NE(saved.find("ToolHandle_0=77\r\n"), std::string::npos);
    EXPECT_NE(saved.find("DisplayNoContentString=0\r\n"), std::string::npos);
    EXPECT_NE(saved.find("DisplayHighlighter=0\r\n"), std::string::npos);
}

TEST_F(MainFormTest, PopupModeCloseNeverWrites) {
    // Short and with bare line feeds on purpose: a save writes CRLF and further sections, so even
    // one that changed no setting would show in the comparison.
    const std::string original = "[Tools]\nCount=1\n";
    writeSettings(original);
    start();
    main->tmrStartupTimer();
    main->tmrCloseTimer();
    EXPECT_EQ(slurp(dir / "Kestrix.ini"), original);
}

TEST_F(MainFormTest, AFailedSaveOnCloseAsksWhetherToCloseWithoutSaving) {
    start();
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    // Made only after the window is open. The load has then found no file at all, which is no
    // error, and the save is the first step to fail.
    fs::create_directory(dir / "Kestrix.ini");
    dialogs::setPromptHandler([this](const dialogs::Prompt& p) {
        prompts.push_back(p);
        return dialogs::Answer::No;
    });
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible()) << "No keeps the window open";
    // A failed save leads to two dialogs in this order: first the error itself, then the question
    // whether to close all the same.
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].icon, dialogs::Icon::Error);
    EXPECT_TRUE(prompts[0].text.contains("Is a directory")) << prompts[0].text.toStdString();
    EXPECT_EQ(prompts[1].text,
              "The list of tools could not be saved. Close the window without saving it?");
    EXPECT_TRUE(prompts[1].yesNo);
    EXPECT_EQ(prompts[1].defaultAnswer, dialogs::Answer::No) << "Enter keeps the edits";

    // Replaces the handler for the second attempt to close; the window must ask again and not
    // remember the earlier No.
    dialogs::setPromptHandler([this](const dialogs::Prompt& p) {
        prompts.push_back(p);
        return dialogs::Answer::Yes;
    });
    EXPECT_TRUE(main->close()) << "Yes closes, though nothing could be saved";
    // The folder is still there, so closing without saving did not clear the obstacle away by
    // force.
    EXPECT_TRUE(fs::is_directory(dir / "Kestrix.ini"));
}

TEST_F(MainFormTest, ASettingsFileThatFailedToLoadIsKeptBeforeItIsSavedOver) {
    // A FIFO cannot be loaded; start-up goes on with no tools, as the launcher must.
    ASSERT_EQ(::mkfifo((dir / "Kestrix.ini").c_str(), 0600), 0);
    start();
    main->tmrStartupTimer();
    EXPECT_TRUE(main->tools().empty());
    EXPECT_TRUE(prompts.empty()) << "the launcher says nothing";
    // The error is stored and not shown during the pop-up run; the configuration window reports it
    // afterwards.
    EXPECT_FALSE(main->loadError().empty());

    main->ConfigureKestrix1Click();
    ASSERT_EQ(prompts.size(), 1u) << "the configuration window says why its list is empty";
    EXPECT_EQ(prompts[0].icon, dialogs::Icon::Error);
    EXPECT_TRUE(prompts[0].text.contains("could not be loaded")) << prompts[0].text.toStdString();
    EXPECT_TRUE(prompts[0].text.contains("Kestrix.ini.bak"));

    // The file becomes readable again (the user fixed it); saving keeps what it held.
    const std::string good = "[Tools]\r\nCount=1\r\nToolName_0=Precious\r\n";
    fs::remove(dir / "Kestrix.ini");
    std::ofstream(dir / "Kestrix.ini", std::ios::binary) << good;
    // The window still holds the empty list of the failed load, so this save writes Count=0 over a
    // file that has a tool in it. The copy made first is the only place where that tool survives.
    child<QPushButton>(main.get(), "btnSaveListOfTools")->click();
    EXPECT_EQ(slurp(dir / "Kestrix.ini.bak"), good);
    EXPECT_NE(slurp(dir / "Kestrix.ini").find("Count=0"), std::string::npos);
    // Changes the file once more so that a second backup would differ from the first. If every
    // save made one, the copy worth keeping would be lost to a later and poorer state.
    std::ofstream(dir / "Kestrix.ini", std::ios::binary) << "changed";
    child<QPushButton>(main.get(), "btnSaveListOfTools")->click();
    EXPECT_EQ(slurp(dir / "Kestrix.ini.bak"), good) << "kept once, not replaced by later saves";
}

TEST_F(MainFormTest, HighlighterShrinksTowardsThePointerThenPopsTheMenu) {
    // The option is not named, so the highlighter runs by default; most other tests switch it off
    // to get the menu at once.
    writeSettings("[Tools]\nCount=1\n");
    start();
    QCursor::setPos(500, 400);
    main->tmrStartupTimer();
    TfrmKestrixHighlightMenu* overlay = main->highlightMenu();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    // The frame starts with its top left corner at the pointer and keeps that corner while it
    // shrinks.
    EXPECT_EQ(overlay->geometry(), QRect(500, 400, 600, 300));
    EXPECT_TRUE(child<QTimer>(overlay, "tmrShrink")->isActive());
    EXPECT_EQ(child<QTimer>(overlay, "tmrShrink")->interval(), 1);
    // Only a border 5 pixels wide is left of the window: 600 x 300 less an inner area of 590 x
    // 290. The rest is cut out by the mask, so what lies beneath can be seen.
    EXPECT_EQ(overlay->mask(), QRegion(0, 0, 600, 300).subtracted(QRegion(5, 5, 590, 290)));

    QCursor::setPos(10, 10); // the user moves the mouse while the frame shrinks
    // Each tick takes 40 pixels off the width and 20 off the height. After 14 ticks 600 - 560 = 40
    // and 300 - 280 = 20 remain; one more would leave nothing, so the fifteenth ends the
    // animation.
    for (int tick = 1; tick <= 14; ++tick) {
        overlay->tmrShrinkTimer();
        EXPECT_EQ(overlay->size(), QSize(600 - 40 * tick, 300 - 20 * tick));
        EXPECT_EQ(overlay->pos(), QPoint(500, 400));
    }
    EXPECT_EQ(poppedAt, QPoint(-1, -1)) << "no menu before the fifteenth tick";
    EXPECT_EQ(overlay->mask(), QRegion(0, 0, 40, 20).subtracted(QRegion(5, 5, 30, 10)));
    EXPECT_FALSE(child<QTimer>(main.get(), "tmrClose")->isActive());

    overlay->tmrShrinkTimer();
    // The menu opens where the frame stood, not at (10, 10), and the pointer is brought back to 6
    // pixels inside it. The position is thus the one taken at the start, whatever the mouse does
    // meanwhile.
    EXPECT_EQ(poppedAt, QPoint(500, 400));
    EXPECT_EQ(pointerWhenPopped, QPoint(506, 406));
    EXPECT_FALSE(child<QTimer>(overlay, "tmrShrink")->isActive());
    EXPECT_TRUE(child<QTimer>(main.get(), "tmrClose")->isActive());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(entries.size(), 3u);
}

TEST_F(MainFormTest, ChosenToolRunsAfterTheMenuClosedWithMacrosReplaced) {
    // The space in the file name checks that the program's path is used whole and not split like a
    // command line.
    const fs::path tool = dir / "tools" / "main tool";
    fs::create_directories(tool.parent_path());
    installRecorder(tool);
    writeSettings("[Tools]\nCount=1\nToolName_0=Run\nToolPath_0=" + tool.string() +
                  "\nToolArguments_0=\"%HEX_FILE_NAME\" %ROW %MINE \"%CLOCK\"\n"
                  "[UserMacros]\nCount=1\nMacro_0=%MINE\n"
                  "[Options]\nDisplayHighlighter=0\n");
    // The position in this list decides which macro gets a value: "my file.hex" at 1 is the HEX
    // file, the empty string at 7 is the clock and "12" at 8 is the row.
    start({"/opt/kestrix", "my file.hex", "u", "p", "a", "l", "c", "", "12"});
    QAction* chosen = nullptr;
    main->setPopupMenu([&](QMenu* menu, QPoint) {
        chosen = menu->actions().at(2);
        // Triggered from inside the handler, as a click would be while the menu is open. The start
        // has to be put off until the handler has returned.
        chosen->trigger();
        EXPECT_TRUE(readRecords(tool).empty()) << "nothing runs inside the menu's own loop";
    });
    main->tmrStartupTimer();
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(child<QTimer>(main.get(), "tmrClose")->isActive());
    // Runs the start that was queued while the menu was open.
    QCoreApplication::processEvents();
    // Started without waiting (nothing follows it), so give it a moment to write its record.
    auto runs = readRecords(tool);
    // Waits at most 300 times 10 ms, about 3 seconds. A record whose end is still 0 belongs to a
    // program that has not finished, so the loop goes on until the end is set too.
    for (int i = 0; i < 300 && (runs.empty() || runs[0].end == 0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        runs = readRecords(tool);
    }
    ASSERT_EQ(runs.size(), 1u);
    // Quotes decide the splitting: the name with a space remains one argument, and the quoted
    // clock, which has no value, remains as an empty one. The user macro gets no value from the
    // command line and is passed on as written.
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"my file.hex", "12", "%MINE", ""}));
    // The tool runs in its own folder, not in the one the launcher was started from.
    EXPECT_EQ(runs[0].cwd, tool.parent_path().string());
}

// A pop-up run whose tool asks before starting: Cancel starts nothing, and the run still ends
// once the question is answered.
TEST_F(MainFormTest, ACancelledQuestionStartsNothingAndTheRunEnds) {
    const fs::path tool = dir / "tools" / "erase";
    fs::create_directories(tool.parent_path());
    installRecorder(tool);
    writeSettings("[Tools]\nCount=1\nToolName_0=Erase\nToolPath_0=" + tool.string() +
                  "\nAskBeforeStart_0=1\n[Options]\nDisplayHighlighter=0\n");
    start({"/opt/kestrix", "a.hex"});
    // Starts as true so that the test fails if the question is never asked; only the handler can
    // set it to false.
    bool closingWhileAsked = true;
    seam.choice = [&](const dialogs::Choice& c) {
        // Read while the question is open. An active timer could end the program after 100 ms with
        // the user still deciding.
        closingWhileAsked = child<QTimer>(main.get(), "tmrClose")->isActive();
        EXPECT_TRUE(c.text.startsWith("Start Erase?")) << c.text.toStdString();
        return 1;
    };
    main->setPopupMenu([&](QMenu* menu, QPoint) { menu->actions().at(2)->trigger(); });
    main->tmrStartupTimer();
    // The question belongs to the queued start, so it appears here and not while the menu is open.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closingWhileAsked) << "the run does not end under the question";
    EXPECT_TRUE(child<QTimer>(main.get(), "tmrClose")->isActive());
    EXPECT_TRUE(main->closeAfterMenu());
    EXPECT_TRUE(readRecords(tool).empty());
}

TEST_F(MainFormTest, UnderWineEachProgramGetsTheValuesItCanUse) {
    start({"/opt/kestrix", "C:\\work\\a.hex"});
    // The second list repeats the arguments with the path as Linux sees it; the context keeps the
    // Windows form from start() beside it and picks one for each program.
    context->setWine({true, "/p"}, {"/opt/kestrix", "/p/drive_c/work/a.hex"});
    const ProgramMacros replace = context->programMacros();
    // The form of the program's own path decides. One under /usr/bin gets the Linux path, one on a
    // drive letter gets the Windows path, from the same macro in the same run.
    EXPECT_EQ(replace("/usr/bin/objdump", "-d %HEX_FILE_NAME"), "-d /p/drive_c/work/a.hex");
    EXPECT_EQ(replace("C:\\flash\\flash.exe", "-F%HEX_FILE_NAME"), "-FC:\\work\\a.hex");
    // A part of a path is taken from the value the program gets.
    EXPECT_EQ(replace("/usr/bin/objdump", "%HEX_FILE_NAME:dir"), "/p/drive_c/work");
    // The folder is cut from the value already chosen for the program, so it ends at a backslash
    // here and at a slash above. Cutting first and converting later could leave a mixture of both.
    EXPECT_EQ(replace("C:\\flash\\flash.exe", "%HEX_FILE_NAME:dir"), "C:\\work");
    // Without Wine there is nothing to choose between, and even a program with a Linux path gets
    // the argument as it was given.
    context->setWine({}, context->arguments());
    EXPECT_EQ(context->programMacros()("/usr/bin/objdump", "%HEX_FILE_NAME"), "C:\\work\\a.hex");
}

TEST_F(MainFormTest, ToolClickInConfigurationModeKeepsTheProgramOpen) {
    start();
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    // An index that belongs to no tool starts nothing, so the line tests only what a click does to
    // the window's mode.
    main->GenericToolClick(-1);
    EXPECT_FALSE(main->closeAfterMenu());
    main->close();
}

TEST_F(MainFormTest, ItemHeightSwitchesRowsAndIcons) {
    writeSettings("[Tools]\nCount=3\n[Options]\nItemHeight=1\nDisplayHighlighter=0\n");
    start();
    main->tmrStartupTimer();
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools"), nullptr)
        << "the pop-up run builds no grid";
    // Builds the grid without showing the window, late enough that the loaded item height has to
    // be applied by the grid's creation and not by the load.
    main->createGrid();
    EXPECT_EQ(child<ToolTableModel>(main.get(), "toolModel")->rootNodeCount(), 3);
    // Rows are 2 pixels higher than their icons: 34 for 32-pixel icons at index 1, and 18 for
    // 16-pixel icons at index 0.
    EXPECT_EQ(
        child<VirtualGridView>(main.get(), "vstTools")->verticalHeader()->defaultSectionSize(), 34)
        << "a grid built after loading index 1 takes its height";
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->iconSize(), QSize(32, 32));
    // Compares addresses: the model points at one of the window's own image lists, so changing the
    // size means pointing at the other list, not copying images.
    EXPECT_EQ(child<ToolTableModel>(main.get(), "toolModel")->stateImages(), &main->imglst32px());

    // Selects a row so that the switch below has something to clear. The rows are the same
    // afterwards, yet no selection is left.
    child<VirtualGridView>(main.get(), "vstTools")->selectRow(1);
    child<QButtonGroup>(main.get(), "itemHeightButtons")->button(0)->click();
    EXPECT_EQ(main->itemIndex(), 0);
    EXPECT_EQ(
        child<VirtualGridView>(main.get(), "vstTools")->verticalHeader()->defaultSectionSize(), 18);
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->iconSize(), QSize(16, 16));
    EXPECT_EQ(child<ToolTableModel>(main.get(), "toolModel")->stateImages(), &main->imglst16px());
    EXPECT_EQ(child<ToolTableModel>(main.get(), "toolModel")->rootNodeCount(), 3);
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->selectedRow(), -1);
    EXPECT_EQ(main->tools().size(), 3u);

    // With no height chosen the rows stay as they were, here at the 18 pixels of index 0.
    main->setItemIndex(-1);
    EXPECT_EQ(main->itemIndex(), -1);
    EXPECT_EQ(
        child<VirtualGridView>(main.get(), "vstTools")->verticalHeader()->defaultSectionSize(), 18);
}

TEST_F(MainFormTest, MenuEntriesAndGridRowsShowTheCachedIcons) {
    writeSettings("[Tools]\nCount=4\nToolName_0=a\nToolHandle_0=11\nToolName_1=-\n"
                  "ToolHandle_1=12\nToolName_2=c\nToolHandle_2=13\nToolName_3=d\nToolHandle_3=14\n"
                  "[Options]\nDisplayHighlighter=0\n");
    // The cache is filled before start(), under the name that iconCacheFile() gives for each
    // handle and size, so the window finds the files as if an earlier run had drawn them.
    fs::create_directory(dir / "IconCache");
    // The 32-pixel bitmaps darker than the 16-pixel ones, to see which one is drawn; handle 14
    // has no files.
    for (const auto& [handle, colour] : std::vector<std::pair<std::string, QColor>>{
             {"11", Qt::red}, {"12", Qt::green}, {"13", Qt::blue}}) {
        for (int size : {16, 32}) {
            QImage image(size, size, QImage::Format_RGB32);
            // The shade tells which file was used: the plain colour for 16 pixels, the darker one
            // for 32. A 32-pixel file scaled down would otherwise look the same as the right one.
            image.fill(size == 16 ? colour : colour.darker());
            image.save(
                QString::fromStdString(icons::iconCacheFile(dir.string() + "/", handle, size)));
        }
    }
    // Takes the pixel from the middle of what was really drawn. At a ratio of 2 an icon of 16
    // pixels comes as a larger pixmap, so the middle is worked out from the pixmap's width and
    // height, not from the size asked for.
    const auto centre = [](const QAction* entry, int size, qreal ratio) {
        const QPixmap pixmap = entry->icon().pixmap(QSize(size, size), ratio);
        return pixmap.toImage().pixel(pixmap.width() / 2, pixmap.height() / 2);
    };
    const QRgb red = QColor(Qt::red).rgb(), darkRed = QColor(Qt::red).darker().rgb();
    start();
    main->tmrStartupTimer();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(centre(entries[2], 16, 1), red);
    EXPECT_EQ(centre(entries[4], 16, 1), QColor(Qt::blue).rgb());
    // Entry 3 is the row named "-". A separator shows no picture in the menu, but its icon is
    // looked up like the others.
    EXPECT_EQ(centre(entries[3], 32, 1), QColor(Qt::green).darker().rgb())
        << "the 32-pixel bitmap for larger sizes";
    EXPECT_EQ(centre(entries[2], 16, 2), darkRed) << "and for 16 pixels at a ratio of 2";
    // Handle 14 has no files, so its entry must stay transparent instead of showing a blank
    // square.
    EXPECT_EQ(qAlpha(centre(entries[5], 16, 1)), 0) << "no file, no white square";
    EXPECT_TRUE(main->imglst16px().images.empty()) << "the pop-up run reads icons when painted";

    main->ConfigureKestrix1Click();
    EXPECT_EQ(main->imglst16px().images.size(), 4u) << "the grid's lists come with the window";
    // Row 1 is handle 12, the green one. The picture belongs to column 0 alone; the check after it
    // asks column 1 of the same row and must get nothing.
    const QVariant icon =
        child<ToolTableModel>(main.get(), "toolModel")
            ->data(child<ToolTableModel>(main.get(), "toolModel")->index(1, 0), Qt::DecorationRole);
    EXPECT_EQ(icon.value<QPixmap>().toImage().pixel(4, 4), QColor(Qt::green).rgb());
    EXPECT_FALSE(
        child<ToolTableModel>(main.get(), "toolModel")
            ->data(child<ToolTableModel>(main.get(), "toolModel")->index(1, 1), Qt::DecorationRole)
            .isValid());
    // Rebuilt in the configuration window (after an edit), the menu shows the lists' images.
    main->RebuildPopupMenu();
    const QList<QAction*> menu = child<QMenu>(main.get(), "pmMain")->actions();
    ASSERT_EQ(menu.size(), 6);
    EXPECT_EQ(centre(menu[2], 16, 1), red);
    EXPECT_EQ(centre(menu[2], 16, 2), darkRed);
    EXPECT_TRUE(menu[5]->icon().isNull()) << "a stand-in shows nothing";
    main->close();
}

TEST_F(MainFormTest, GridEndsFourPixelsAboveTheItemHeightChoice) {
    writeSettings("[Window]\nWidth=1200\nHeight=500\n");
    start();
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    const QRect grid = child<VirtualGridView>(main.get(), "vstTools")->geometry();
    EXPECT_EQ(grid.topLeft(), QPoint(8, 8));
    EXPECT_EQ(grid.width(), 1200 - 16);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1 before the gap of 4 is added.
    EXPECT_EQ(grid.bottom() + 1 + 4,
              child<QGroupBox>(main.get(), "rdgrpItemHeight")->geometry().top());
    main->resize(1300, 700);
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->geometry().bottom() + 1 + 4,
              child<QGroupBox>(main.get(), "rdgrpItemHeight")->geometry().top())
        << "the anchors keep the gap";
    // The group keeps its distance from the lower edge: its top is 92 pixels above the bottom at
    // any height, so at 700 it lies at 608.
    EXPECT_EQ(child<QGroupBox>(main.get(), "rdgrpItemHeight")->geometry().top(), 700 - 92);
    // The button keeps its distance from the right edge. That distance is the designed width less
    // 579, where the button ends in the design, so at 1300 its right side moves by as much as the
    // window has grown.
    EXPECT_EQ(child<QPushButton>(main.get(), "btnRebuildIconCache")->geometry().right() + 1,
              1300 - (ConfigurationWindow::kDesignedClient.width() - 579));
    main->close();
}

TEST_F(MainFormTest, RebuildIconCacheRecreatesTheFolderAndReloads) {
    writeSettings(
        "[Tools]\nCount=2\nToolName_0=a\nToolHandle_0=11\nToolName_1=b\n"
        "ToolHandle_1=12\nAlternativeToolIconEnabled_1=0\n[Options]\nDisplayHighlighter=0\n");
    start();
    main->tmrStartupTimer();
    // Nothing has made the folder so far, so the files found later can only come from the click.
    ASSERT_FALSE(fs::exists(dir / "IconCache"));
    main->ConfigureKestrix1Click();
    child<QPushButton>(main.get(), "btnRebuildIconCache")->click();
    // Two sizes for each of the two handles. Tool 12 has its alternative icon turned off and still
    // gets its pair.
    for (const char* name :
         {"Tool_11_32x32.bmp", "Tool_11_16x16.bmp", "Tool_12_32x32.bmp", "Tool_12_16x16.bmp"})
        EXPECT_TRUE(fs::is_regular_file(dir / "IconCache" / name)) << name;
    EXPECT_EQ(main->imglst32px().images.size(), 2u);
    EXPECT_TRUE(prompts.empty());
    main->close();
}

TEST_F(MainFormTest, RebuildIconCacheGivesTheMenuTheNewIconsToo) {
    const std::string picture = (dir / "red.bmp").string();
    // A picture of one known colour as the tool's alternative icon; any pixel then shows whether
    // the entry was drawn from it.
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(picture), "BMP"));
    writeSettings("[Tools]\nCount=1\nToolName_0=a\nToolHandle_0=11\nAlternativeToolIcon_0=" +
                  picture + "\n[Options]\nDisplayHighlighter=0\n");
    start();
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click(); // no cache yet: the entry shows white
    child<QPushButton>(main.get(), "btnRebuildIconCache")->click();
    // Read from the menu only after the rebuild, because the actions of the tools may have been
    // replaced by then.
    const QAction* entry = child<QMenu>(main.get(), "pmMain")->actions().at(2);
    EXPECT_EQ(entry->icon().pixmap(16, 16).toImage().pixel(8, 8), qRgb(255, 0, 0))
        << "the menu shows the refilled cache, as the grid does";
    main->close();
}

TEST_F(MainFormTest, DisplayDebugInfoShowsTheDebugWindowWithoutModality) {
    writeSettings("[UserMacros]\nCount=1\nMacro_0=%MINE\n[Options]\nDisplayHighlighter=0\n");
    start({"/opt/kestrix", "a.hex"});
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    EXPECT_FALSE(debug->isVisible());
    // Returns at once because the window is only shown; a modal one would hold the test inside the
    // click.
    child<QPushButton>(main.get(), "btnDisplayDebugInfo")->click();
    EXPECT_TRUE(debug->isVisible());
    EXPECT_FALSE(debug->isModal());
    EXPECT_EQ(child<ArgumentsModel>(debug.get(), "argumentsModel")->rowCount(), 12)
        << "ten built-ins and the user macro";
    EXPECT_EQ(child<QPushButton>(main.get(), "btnDisplayDebugInfo")->text(),
              "Display debug info...");
    main->close();
}

TEST_F(MainFormTest, ASaveOverAFileChangedElsewhereAsksFirst) {
    writeSettings("[Tools]\r\nCount=1\r\nToolName_0=Mine\r\nToolHandle_0=5\r\n"
                  "[Options]\r\nDisplayHighlighter=0\r\n");
    start();
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    std::vector<dialogs::Choice> choices;
    int answer = 2;
    // The answer is captured by reference, so the steps below change the reply by assigning to it
    // and one handler serves them all.
    dialogs::setChoiceHandler([&](const dialogs::Choice& c) {
        choices.push_back(c);
        return answer;
    });
    child<QPushButton>(main.get(), "btnSaveListOfTools")->click();
    EXPECT_TRUE(choices.empty()) << "the file is as loaded";
    // Makes an edit that is not saved, so that the refused close and the reload each have
    // something to keep or to lose.
    child<QPushButton>(main.get(), "btnAddSeparator")->click();

    // Another window (or a hand edit) renames the tool and adds one.
    const std::string theirs = "[Tools]\r\nCount=2\r\nToolName_0=Renamed\r\nToolHandle_0=5\r\n"
                               "ToolName_1=Added by hand\r\nToolHandle_1=6\r\n";
    writeSettings(theirs);
    EXPECT_FALSE(main->close()) << "Cancel, the default, keeps the window open";
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].text, "Kestrix.ini was changed by another program since it was loaded.");
    EXPECT_EQ(choices[0].buttons, QStringList({"Overwrite", "Reload", "Cancel"}));
    EXPECT_EQ(choices[0].defaultButton, 2);
    EXPECT_EQ(choices[0].escapeButton, 2);
    EXPECT_EQ(slurp(dir / "Kestrix.ini"), theirs) << "nothing was written";

    answer = 1; // Reload: the window takes the file's list, its own changes are gone
    child<QPushButton>(main.get(), "btnSaveListOfTools")->click();
    ASSERT_EQ(main->tools().size(), 2u);
    EXPECT_EQ(main->tools()[1][ToolField::ToolName], "Added by hand");
    // The two fixed entries and the two tools from the file. The menu is rebuilt by the reload,
    // and the separator added before is gone from it.
    EXPECT_EQ(child<QMenu>(main.get(), "pmMain")->actions().size(), 4);
    EXPECT_EQ(slurp(dir / "Kestrix.ini"), theirs);

    child<QPushButton>(main.get(), "btnAddSeparator")->click();
    // Changes the file again after the reload; without that, the window would know the file as its
    // own and close without asking.
    writeSettings(theirs + "[Extra]\r\nKey=1\r\n");
    answer = 0; // Overwrite
    EXPECT_TRUE(main->close());
    // One question each for the refused close, the reload and the overwriting close. The first
    // save, over an unchanged file, asked nothing.
    EXPECT_EQ(choices.size(), 3u);
    const std::string saved = slurp(dir / "Kestrix.ini");
    // The window's list wins: the two reloaded tools and the new separator make three. Only what
    // the window does not manage is carried over from the file.
    EXPECT_NE(saved.find("Count=3"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[Extra]"), std::string::npos) << "keys of others are kept";
    // The handler refers to variables of this test, so it has to be removed before they go out of
    // scope.
    dialogs::setChoiceHandler({});
}

TEST_F(MainFormTest, OneConfigurationWindowPerSettingsFile) {
    writeSettings("[Options]\r\nDisplayHighlighter=0\r\n");
    start();
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    ASSERT_TRUE(main->isVisible());

    // A second instance on the same file, while the first window is open.
    LaunchContext secondContext;
    TfrmKestrixDebug secondDebug(secondContext);
    // The same folder means the same settings file. Both windows live in one process here, so the
    // lock must hold between two windows and not only between two programs.
    TfrmKestrixMain second(secondContext, secondDebug, dir.string() + "/");
    second.setPopupMenu([](QMenu*, QPoint) {});
    second.tmrStartupTimer();
    second.ConfigureKestrix1Click();
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(second.mode(), WindowMode::Popup) << "no second editor of the same file";
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].text.startsWith("The configuration window of Kestrix is already open "
                                           "for " +
                                           QString::fromStdString(dir.string()) + "/Kestrix.ini"))
        << prompts[0].text.toStdString();
    // The message names the process that holds the lock, which in this test is the test itself.
    EXPECT_TRUE(prompts[0].text.contains(QString::number(QCoreApplication::applicationPid())));

    main->close(); // the lock goes with the window
    // The first window has to be gone before the next lock is written, or its own release could
    // remove the file made below.
    main.reset();
    // A lock left by a process that died is taken over.
    {
        // Three lines: process number, program and machine. The number is above the highest that
        // Linux hands out, so no such process can be running. The machine's name has to be this
        // one, because only here can it be checked that the process is gone.
        std::ofstream(dir / "Kestrix.ini.lock")
            << "999999999\nkestrix\n"
            << QSysInfo::machineHostName().toStdString() << "\n";
    }
    LaunchContext thirdContext;
    TfrmKestrixDebug thirdDebug(thirdContext);
    TfrmKestrixMain third(thirdContext, thirdDebug, dir.string() + "/");
    third.setPopupMenu([](QMenu*, QPoint) {});
    third.tmrStartupTimer();
    third.ConfigureKestrix1Click();
    EXPECT_TRUE(third.isVisible());
    // Still the one message from the second window: taking over the abandoned lock is silent.
    EXPECT_EQ(prompts.size(), 1u);
    third.close();
}

TEST_F(MainFormTest, ARestoredWindowOffTheScreenIsMovedIntoReach) {
    // Stored for a larger desktop. The right edge would be at 1500 + 1147 = 2647 and the lower one
    // at 1000 + 638 = 1638, both outside 1920 x 1200, so the position has to change in both
    // directions.
    const std::string stored = "[Window]\r\nWidth=1147\r\nHeight=638\r\nLeft=1500\r\nTop=1000\r\n"
                               "[Options]\r\nDisplayHighlighter=0\r\n";
    writeSettings(stored);
    start();
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    const QRect area = main->screen()->availableGeometry(); // 1920 x 1200 in the tests
    EXPECT_TRUE(area.contains(QRect(main->pos(), main->size()))) << "moved in, size kept";
    EXPECT_EQ(main->size(), QSize(1147, 638));
    EXPECT_EQ(slurp(dir / "Kestrix.ini"), stored) << "nothing is written before closing";
    main->close();
}

// A screen smaller than the window's designed minimum (640 x 512, as 1280 x 1024 at twice the
// scale): the window takes the screen and its contents scroll, every button still reached.
// On a screen that has room nothing scrolls.
TEST_F(MainFormTest, OnAScreenSmallerThanTheWindowItsContentsScroll) {
    for (const bool small : {true, false}) {
        SCOPED_TRACE(small ? "small screen" : "large screen");
        // The stored left edge selects the screen: 1950 is beyond the main screen's 1920 pixels
        // and falls on the small one, while 100 stays on the main screen.
        writeSettings(std::string("[Window]\r\nWidth=947\r\nHeight=338\r\nLeft=") +
                      (small ? "1950" : "100") +
                      "\r\nTop=20\r\n[Options]\r\nDisplayHighlighter=0\r\n");
        start();
        main->tmrStartupTimer();
        main->ConfigureKestrix1Click();
        const QRect area = main->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(QRect(main->pos(), main->size())))
            << area.x() << "," << area.y() << " " << area.width() << "x" << area.height()
            << " window " << main->width() << "x" << main->height();
        auto* scroll = main->findChild<QScrollArea*>(QStringLiteral("scrContents"));
        if (!small) {
            EXPECT_EQ(scroll, nullptr);
            // On a roomy screen the minimum size is in force as usual; on the small one it has to
            // give way, or the window could not fit.
            EXPECT_EQ(main->minimumSize(), QSize(947, 338));
            main->close();
            continue;
        }
        ASSERT_NE(scroll, nullptr);
        // Lets the scroll area finish its layout, because the positions below are read from it.
        QCoreApplication::processEvents();
        auto* self = child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler");
        const auto shown = [&] {
            // Converts the button's place to the viewport's coordinates. The whole rectangle has
            // to be inside, so a button cut off at the edge counts as not shown.
            const QRect place(self->mapTo(scroll->viewport(), QPoint()), self->size());
            return scroll->viewport()->rect().contains(place);
        };
        EXPECT_FALSE(shown()) << "beyond the screen's right edge at first";
        scroll->ensureWidgetVisible(self);
        EXPECT_TRUE(shown()) << "reached by scrolling";
        // The page is laid out for the smallest regular window even though the screen is smaller,
        // so the button's place is the designed one adapted to that size.
        EXPECT_EQ(self->geometry(),
                  ConfigurationWindow::placeFor(QRect(728, 266, 195, 25),
                                                ConfigurationWindow::kMinimumSize, true))
            << "the page keeps the places of the smallest window";
        main->close();
        // The next round calls start(), which replaces the context, so the windows built on the
        // old one have to go first.
        main.reset();
        debug.reset();
    }
}

TEST_F(MainFormTest, EveryWindowShowsTheProjectsIcon) {
    start();
    main->tmrStartupTimer(); // the menu alone reads no icon
    debug->show();
    const QImage icon = QApplication::windowIcon().pixmap(48, 48).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(48, 48));
    // Equal cache keys mean that both windows hold the same icon and not merely one that looks
    // alike.
    EXPECT_EQ(debug->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey())
        << "the debug window, as every window, takes it";
}

// A session's request to end while the file changed elsewhere: nothing is asked, the other
// program's file stays, and the list goes to a recovery copy that the next configuration
// offers. Used, the copy becomes the settings; declined, it stays and is not offered again.
TEST_F(MainFormTest, ARequestToEndThatCannotSaveWithoutAQuestionKeepsARecoveryCopy) {
    std::vector<QString> asked;
    seam.choice = [&](const dialogs::Choice& c) {
        asked.push_back(c.text);
        return 0; // Overwrite / Use the Copy
    };
    // Brings about the one case in which saving would need an answer: the list has an edit that is
    // not saved, and the file was changed after it was loaded. The windows are destroyed at the
    // end, so the next start finds the state a real end of session would leave.
    const auto endWithEdits = [&](const std::string& toolName) {
        writeSettings("[Tools]\r\nCount=0\r\n");
        start();
        main->tmrStartupTimer();
        main->ConfigureKestrix1Click();
        main->toolList().append(toolRow({{ToolField::ToolName, toolName}}));
        writeSettings("[Tools]\r\nCount=0\r\n[Other]\r\nBy=hand\r\n");
        main->endOnRequest();
        // The first element is read only when the check fails, and then the vector is not empty.
        EXPECT_TRUE(asked.empty()) << asked.front().toStdString();
        EXPECT_NE(slurp(dir / "Kestrix.ini").find("By=hand"), std::string::npos);
        main.reset();
        debug.reset();
    };
    // Matches by the beginning of the name, so copies that were declined and renamed with a
    // further ending are counted as well.
    const auto copies = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().starts_with("Kestrix.ini.recovered-"))
                names.push_back(entry.path().filename().string());
        return names;
    };

    endWithEdits("Flash");
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_NE(slurp(dir / copies()[0]).find("ToolName_0=Flash"), std::string::npos);
    start();
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    ASSERT_EQ(asked.size(), 1u) << "offered at the next configuration";
    EXPECT_TRUE(asked[0].contains(QStringLiteral(".recovered-"))) << asked[0].toStdString();
    ASSERT_EQ(main->tools().size(), 1u) << "the copy was used";
    EXPECT_EQ(main->tools()[0][ToolField::ToolName], "Flash");
    // A copy that has been used is removed; otherwise the same list would be offered again at
    // every later configuration.
    EXPECT_TRUE(copies().empty());
    main.reset();
    debug.reset();

    // The helper expects that nothing has been asked, so the question of the first half must not
    // be carried over.
    asked.clear();
    endWithEdits("Erase");
    seam.choice = [&](const dialogs::Choice& c) {
        asked.push_back(c.text);
        return 1; // Keep the Settings
    };
    // The first run asks and gets the refusal; the second must find the copy marked and stay
    // quiet. The list is empty in both because the file on disk has Count=0.
    for (int run = 0; run < 2; ++run) {
        start();
        main->tmrStartupTimer();
        main->ConfigureKestrix1Click();
        EXPECT_TRUE(main->tools().empty());
        main.reset();
        debug.reset();
    }
    EXPECT_EQ(asked.size(), 1u) << "declined: not offered again";
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_TRUE(copies()[0].ends_with(".kept")) << copies()[0];
}

// An installed copy with no home: configuring is refused with the reason, and nothing is
// written beside the program (which would make the copy portable for every later run).
TEST_F(MainFormTest, WithoutAHomeConfiguringIsRefusedAndNothingIsSavedBesideTheProgram) {
    // Built by hand because start() passes a single folder. Here the places are given one by one,
    // along with the flag that stands for the missing home.
    context = std::make_unique<LaunchContext>();
    debug = std::make_unique<TfrmKestrixDebug>(*context);
    main = std::make_unique<TfrmKestrixMain>(
        *context, *debug, StoragePlaces{dir.string() + "/", dir.string() + "/", true});
    main->setPopupMenu([](QMenu*, QPoint) {});
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].text.contains(QStringLiteral("HOME"))) << prompts[0].text.toStdString();
    EXPECT_FALSE(main->isVisible());
    // Destroyed before the folder is searched, so anything written while the window goes away
    // would be found too.
    main.reset();
    EXPECT_FALSE(fs::exists(dir / "Kestrix.ini"));
    EXPECT_FALSE(fs::exists(dir / "IconCache"));
}

// A tool whose "show when" condition fails for the IDE's values is left out of the menu and
// of its filter; without values (Test Menu from a configuration run) every tool is offered.
TEST_F(MainFormTest, ToolsAreOfferedOnlyWhereTheirConditionHolds) {
    // The chip is given as pic18f452 and still meets PIC18*, so case does not matter. In the
    // second tool a bar separates alternatives and a semicolon separates conditions that must all
    // hold: a.hex meets *.hex, but the chip is neither PIC16 nor PIC12, so the tool is left out.
    writeSettings("[Tools]\nCount=3\nToolName_0=PIC18 flasher\nToolPath_0=/bin/true\n"
                  "ShowWhen_0=%CHIP_NAME=PIC18*\nToolName_1=PIC16 flasher\nToolPath_1=/bin/true\n"
                  "ShowWhen_1=%CHIP_NAME=PIC16*|PIC12*; %HEX_FILE_NAME=*.hex\n"
                  "ToolName_2=Any\nToolPath_2=/bin/true\n[Options]\nDisplayHighlighter=0\n");
    start({"/opt/kestrix", "a.hex", "u", "p", "a", "l", "pic18f452"});
    main->tmrStartupTimer();
    // A tool left out is hidden, not missing: all three rows have their entries, and the position
    // in the menu still follows from the row.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries[2]->isVisible());
    EXPECT_FALSE(entries[3]->isVisible());
    EXPECT_TRUE(entries[4]->isVisible());
    auto* menu = qobject_cast<FilterableMenu*>(entries[2]->parent());
    ASSERT_NE(menu, nullptr);
    // Both flashers contain these letters, so a filter that looked at hidden entries would find
    // two.
    QTest::keyClicks(menu, "fla");
    ASSERT_EQ(menu->matches().size(), 1) << "the filter finds only the offered flasher";
    EXPECT_EQ(menu->matches()[0], entries[2]);

    main.reset(); // before the values it shows go
    debug.reset();
    // The old pointers went with the old window, and the new entries would otherwise be added
    // behind them.
    entries.clear();
    start();
    main->tmrStartupTimer();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries[3]->isVisible()) << "no values: every tool";
}

// The cold menu's "Recent" section, with the option on: the tools chosen last that apply to
// these values, their captions without the mnemonics their own entries keep, found once by the
// filter; off, the menu is as designed.
TEST_F(MainFormTest, TheRecentToolsComeFirstWhenTheOptionIsOn) {
    const std::string tools =
        "[Tools]\nCount=3\nToolName_0=&Flash\nToolPath_0=/bin/true\nToolHandle_0=1\n"
        "ToolName_1=PIC16 only\nToolPath_1=/bin/true\nToolHandle_1=2\n"
        "ShowWhen_1=%CHIP_NAME=PIC16*\nToolName_2=F&ind\nToolPath_2=/bin/true\n"
        "ToolHandle_2=3\n[Options]\nDisplayHighlighter=0\n";
    writeSettings(tools + "RecentTools=1\n");
    // The last choices, newest first. The middle one is a tool that does not apply to this chip,
    // so the section has to skip it and still show the one after it.
    std::ofstream(dir / "KestrixState.ini")
        << "[LastChoice]\nName=F&ind\nHandle=3\nProject=\nName2=PIC16 only\nHandle2=2\n"
           "Project2=\nName3=&Flash\nHandle3=1\nProject3=\n";
    start({"/opt/kestrix", "a.hex", "u", "p", "a", "l", "pic18f452"});
    main->tmrStartupTimer();
    QStringList texts;
    for (const QAction* entry : entries)
        texts << (entry->isVisible() ? entry->text() : "(hidden)");
    // The section stands between the configure entry and the tools, with a separator of its own
    // after it. "Find" and "Flash" lose their ampersands there, so that a mnemonic belongs to one
    // entry only; the full list below keeps them.
    EXPECT_EQ(texts, (QStringList{"Configure Kestrix", "Recent", "Find", "Flash", "", "&Flash",
                                  "(hidden)", "F&ind"}));
    // The entry for "Find" carries index 2, its row in the tool list, and not its place in the
    // section. Choosing it therefore starts the same tool as its own entry.
    EXPECT_EQ(entries[2]->data().toInt(), 2);
    auto* menu = qobject_cast<FilterableMenu*>(entries[2]->parent());
    ASSERT_NE(menu, nullptr);
    QTest::keyClicks(menu, "ind");
    ASSERT_EQ(menu->matches().size(), 1) << "the tool once, by its own entry";
    EXPECT_EQ(menu->matches()[0], entries[7]);

    main.reset();
    debug.reset();
    entries.clear();
    // The file with the last choices is still there, so it is the absent option alone that keeps
    // the section away.
    writeSettings(tools);
    start();
    main->tmrStartupTimer();
    ASSERT_EQ(entries.size(), 5u) << "off: no section";
}

// A project's tool file: nothing of it starts until the user has trusted it, having seen each
// tool's command; trusted, its tools follow the user's own; changed, it asks again.
TEST_F(MainFormTest, AProjectsToolsStartOnlyOnceTrusted) {
    const fs::path project = dir / "home" / "fw" / "blink";
    fs::create_directories(project / "tools");
    installRecorder(project / "tools" / "flash");
    // Only the first tool's arguments vary, which is enough to make it a different file as far as
    // trust is concerned. The paths are relative and are taken from the project's folder.
    const auto writeProjectTools = [&](const std::string& arguments) {
        std::ofstream(project / ".kestrix-tools.ini")
            << "[Tools]\nCount=2\nToolName_0=Team flash\nToolPath_0=tools/flash\n"
               "ToolArguments_0="
            << arguments
            << "\nToolName_1=Other chip\nToolPath_1=tools/flash\nShowWhen_1=%CHIP_NAME=dsPIC*\n";
    };
    writeProjectTools("%ROW");
    writeSettings("[Tools]\nCount=1\nToolName_0=Mine\nToolPath_0=/bin/true\n"
                  "[Options]\nDisplayHighlighter=0\n");
    // The search stops at the home folder: the test's own.
    const ScopedHome home(dir / "home");
    // The project's file is the fourth value. blink.mcp itself is never created: its folder is all
    // that is needed to find the tool file.
    const std::vector<std::string> values = {
        "/opt/kestrix", "a.hex", "u", (project / "blink.mcp").string(), "a", "l", "c", "", "12"};
    const auto texts = [this] {
        QStringList shown;
        for (QAction* entry : entries)
            shown << entry->text();
        return shown;
    };

    start(values);
    main->tmrStartupTimer();
    // After the user's own tool come a heading with the folder and one entry that offers to trust
    // the file. The names of its tools do not appear yet.
    EXPECT_EQ(texts().mid(2),
              QStringList({"Mine", "Tools of " + QString::fromStdString(project.string()),
                           "Tools of blink (not yet trusted)\u2026"}));
    // The index of the first tool from the project, used before anything is trusted. Nothing may
    // start, which the count of records further down confirms.
    main->GenericToolClick(kProjectToolBase); // as if a stale entry were chosen
    std::vector<dialogs::Choice> asked;
    seam.choice = [&](const dialogs::Choice& c) {
        asked.push_back(c);
        return 0; // Trust
    };
    entries.clear();
    main->setPopupMenu([&](QMenu* menu, QPoint) {
        for (QAction* entry : menu->actions())
            entries.push_back(entry);
        // Counted as configure, separator, Mine, heading, and then the project's first tool at 4.
        // It is chosen as soon as the menu opens again.
        menu->actions().at(4)->trigger(); // the project's tool, now offered
    });
    child<QAction>(main.get(), "TrustProjectTools")->trigger();
    // Trusting and starting are both put off to the event loop; the second pass serves what is
    // still queued after the first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(asked.size(), 1u);
    const QString tool = QString::fromStdString((project / "tools/flash").string());
    // The question shows the command with its values filled in, so %ROW already reads 12 and the
    // path is absolute. The user decides on what would really run.
    EXPECT_TRUE(asked[0].text.contains("\nTeam flash: Tool: " + tool + " [12]"))
        << asked[0].text.toStdString();
    EXPECT_TRUE(asked[0].details.contains("Team flash\nTool: " + tool + " [12]"))
        << asked[0].details.toStdString();
    // Button 1 is the default, so pressing Enter out of habit trusts nothing.
    EXPECT_EQ(asked[0].defaultButton, 1) << "Cancel";
    EXPECT_EQ(texts().at(4), "Team flash");
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_FALSE(entries[5]->isVisible()) << "its condition fails for this chip";
    const auto runs = waitForRecords(project / "tools" / "flash", 1);
    ASSERT_EQ(runs.size(), 1u) << "the untrusted choice started nothing, the trusted one did";
    EXPECT_EQ(runs[0].args, std::vector<std::string>{"12"});

    // Changed: asked again.
    writeProjectTools("%ROW --erase");
    main.reset();
    debug.reset();
    entries.clear();
    start(values);
    main->tmrStartupTimer();
    EXPECT_EQ(texts().last(), "Tools of blink (not yet trusted)\u2026");

    // Past its bound: left out, and said so.
    std::ofstream(project / ".kestrix-tools.ini", std::ios::app)
        << std::string(kMaxProjectToolsBytes, ';') << "\n";
    main.reset();
    debug.reset();
    entries.clear();
    start(values);
    main->tmrStartupTimer();
    EXPECT_EQ(texts().last(), "Tools of blink left out: .kestrix-tools.ini is larger than 1 MiB");
    EXPECT_FALSE(entries.back()->isEnabled());
}

// A project's tools show icons drawn into the cache under a key of their own (one pair of
// files for tools with one source), and a rebuild of the cache draws them again.
TEST_F(MainFormTest, AProjectsToolsShowIconsFromTheCache) {
    const fs::path project = dir / "home" / "fw" / "blink";
    fs::create_directories(project / "tools");
    // Overwrites the same picture file, so a change of colour reaches an icon only if the picture
    // is read again. The assertion inside leaves just this function when it fails, not the test.
    const auto paint = [&](Qt::GlobalColor colour) {
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(
            picture.save(QString::fromStdString((project / "tools/chip.bmp").string()), "BMP"));
    };
    paint(Qt::red);
    // Both tools name the same picture, which is what lets them share one pair of cached files.
    std::ofstream(project / ".kestrix-tools.ini")
        << "[Tools]\nCount=2\nToolName_0=Flash\nToolPath_0=/bin/true\n"
           "AlternativeToolIcon_0=tools/chip.bmp\nAlternativeToolIconEnabled_0=1\n"
           "ToolName_1=Erase\nToolPath_1=/bin/true\nAlternativeToolIcon_1=tools/chip.bmp\n"
           "AlternativeToolIconEnabled_1=1\n";
    writeSettings("[Tools]\nCount=1\nToolName_0=Mine\nToolPath_0=/bin/true\nToolHandle_0=7\n"
                  "[Options]\nDisplayHighlighter=0\n");
    const ScopedHome home(dir / "home");
    start({"/opt/kestrix", "a.hex", "u", (project / "blink.mcp").string()});
    main->tmrStartupTimer();
    seam.choice = [](const dialogs::Choice&) { return 0; }; // Trust
    // Drops the entries of the first menu; the one that opens after trusting is recorded afresh.
    entries.clear();
    child<QAction>(main.get(), "TrustProjectTools")->trigger();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const auto centre = [](const QAction* entry) {
        return entry->icon().pixmap(16, 16).toImage().pixel(8, 8);
    };
    ASSERT_EQ(entries.size(), 6u);
    const auto* menu = child<QMenu>(main.get(), "pmMain");
    // Entry 3 is the heading. QMenu does not have to give a heading room for its text, so the
    // menu's minimum width is compared with the width of the whole caption.
    EXPECT_GT(menu->minimumWidth(), menu->fontMetrics().horizontalAdvance(entries[3]->text()))
        << "the section's folder is not cut off";
    EXPECT_EQ(entries[4]->text(), "Flash");
    EXPECT_EQ(centre(entries[4]), qRgb(255, 0, 0));
    EXPECT_EQ(centre(entries[5]), qRgb(255, 0, 0));
    std::vector<std::string> files;
    for (const auto& file : fs::directory_iterator(dir / "ProjectTools" / "IconCache"))
        files.push_back(file.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before the first is
    // examined.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u) << "one pair for both tools";
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // name begins with Tool_P. The letter keeps these keys apart from the plain numbers of the
    // user's tools.
    EXPECT_EQ(files[0].rfind("Tool_P", 0), 0u) << files[0];
    EXPECT_FALSE(fs::exists(dir / "IconCache")) << "the user's cache is not touched";

    // The picture changes on disk while the cache still holds the red icons; blue in the menu
    // therefore means that the rebuild went back to the source.
    paint(Qt::blue);
    main->ConfigureKestrix1Click();
    child<QPushButton>(main.get(), "btnRebuildIconCache")->click();
    EXPECT_EQ(centre(child<QMenu>(main.get(), "pmMain")->actions().at(4)), qRgb(0, 0, 255));

    // A new tool of the user's goes before the project's entries, which are kept as they are.
    const QAction* flash = child<QMenu>(main.get(), "pmMain")->actions().at(4);
    child<QPushButton>(main.get(), "btnAddSeparator")->click();
    const QList<QAction*> after = child<QMenu>(main.get(), "pmMain")->actions();
    ASSERT_EQ(after.size(), 7);
    // The new row is a separator like the heading after it; the empty text tells the two apart.
    // The project's entries have each moved down by one.
    EXPECT_TRUE(after[3]->isSeparator() && after[3]->text().isEmpty());
    EXPECT_TRUE(after[4]->text().startsWith("Tools of "));
    EXPECT_EQ(after[5], flash);
    main->close();
}

// Trusting a project's file from Test Menu rebuilds the menu only: the configuration window's
// unsaved edits stay.
TEST_F(MainFormTest, TrustingFromTestMenuKeepsTheWindowsEdits) {
    const fs::path project = dir / "home" / "fw";
    fs::create_directories(project);
    std::ofstream(project / ".kestrix-tools.ini")
        << "[Tools]\nCount=1\nToolName_0=Team\nToolPath_0=/bin/true\n";
    writeSettings("[Tools]\nCount=1\nToolName_0=Mine\nToolPath_0=/bin/true\n"
                  "[Options]\nDisplayHighlighter=0\n");
    const ScopedHome home(dir / "home");
    start({"/opt/kestrix", "a.hex", "u", (project / "fw.mcp").string()});
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    // Put into the list directly and never saved. If trusting read the settings again, the row
    // would be gone and one tool would be left.
    main->toolList().append(toolRow({{ToolField::ToolName, "Unsaved"}}));
    seam.choice = [](const dialogs::Choice&) { return 0; }; // Trust
    int popped = 0;
    // Counts the openings from here on, so the menu of start-up is not included.
    main->setPopupMenu([&](QMenu*, QPoint) { ++popped; });
    child<QAction>(main.get(), "TrustProjectTools")->trigger();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(popped, 1) << "the menu opened again";
    // The tool from the file and the one that was not saved. The project's tool is in the menu but
    // does not join the list that a save would write.
    ASSERT_EQ(main->tools().size(), 2u);
    EXPECT_EQ(main->tools().at(1)[ToolField::ToolName], "Unsaved");
}
