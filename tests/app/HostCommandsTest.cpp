/*
 * Drives the configuration window's import, export and install commands as a user would, by
 * clicking its buttons and triggering its actions, and then checks the tool list, the prompts and
 * the files on disk. The fixture opens the window on a temporary folder with a fixed clock, while
 * the seam supplies the answers and records what was asked. A test usually writes a tools.ini,
 * sets the chosen file and the answers, and only then clicks, because the command reads them while
 * it runs. Import adds rows to the window's list; install writes Kestrix into the host's file,
 * after a backup if there was one. A derived fixture adds a Wine prefix for icon lookup.
 */
#include "../helpers/DialogAnswers.h"
#include "../helpers/FindChild.h"
#include "../helpers/ToolRows.h"
// The commands that bring tools in from files and write them out (a host's tools.ini, tool
// sets) through the configuration window, on real files in a temporary folder, with the file
// dialogs and the message boxes answered through the dialog seam.
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"
#include "../helpers/WinePrefix.h"
#include "app/Dialogs.h"
#include "app/KestrixMainForm.h"
#include "app/ToolGrid.h"
#include "app/VirtualGridView.h"
#include "app/forms/KestrixDebugForm.h"
#include "core/MacroTable.h"
#include "platform/Wine.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrix;

namespace {

// Holds the window under test and what it needs. Tests change the seam through the short names
// below and read the prompts in the order they were shown.
class HostCommandsTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        ide = dir / "ide";
        fs::create_directories(ide);
        seam.answer = dialogs::Answer::Yes;
        // Written before the window is built on this folder. The temporary stream is closed at the
        // end of the statement, so the text is on disk by then.
        std::ofstream(dir / "Kestrix.ini") << "[Options]\nDisplayHighlighter=0\n";
        context = std::make_unique<LaunchContext>();
        debug = std::make_unique<TfrmKestrixDebug>(*context);
        main = std::make_unique<TfrmKestrixMain>(*context, *debug, dir.string() + "/");
        // The menu is replaced by a function that does nothing before the startup handler runs, so
        // no popup opens in a test.
        main->setPopupMenu([](QMenu*, QPoint) {});
        // A fixed time makes the backup names predictable: 5 March 2024, 14:07:09 becomes
        // "tools_3.5.2024 2.07.09 PM.ini", with month, day and year and a 12-hour clock.
        main->setClock([] { return LocalDateTime{2024, 3, 5, 14, 7, 9, 0}; });
        // The startup step is called directly instead of waiting for its timer, and the
        // configuration window is opened after it.
        main->tmrStartupTimer();
        main->ConfigureKestrix1Click();
    }
    void TearDown() override {
        // The window was built from references to debug and context, so it goes first, while both
        // still exist.
        main.reset();
        debug.reset();
        TempFolderTest::TearDown();
    }

    // Binary mode keeps the line ends exactly as the test gives them, which matters because
    // several tests look for CR. An existing file is replaced as a whole.
    void writeHostFile(const std::string& text) {
        std::ofstream(ide / "tools.ini", std::ios::binary) << text;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& p : prompts)
            out.push_back(p.text.toStdString());
        return out;
    }

    fs::path ide;
    std::unique_ptr<LaunchContext> context;
    std::unique_ptr<TfrmKestrixDebug> debug;
    std::unique_ptr<TfrmKestrixMain> main;
    // The references below bind to members of the seam, so it has to be declared before them.
    DialogAnswers seam;
    std::vector<dialogs::Prompt>& prompts = seam.prompts;
    std::vector<dialogs::OpenFileRequest>& requests = seam.requests;
    dialogs::Answer& answer = seam.answer;
    std::optional<QString>& chosen = seam.chosen;
};

} // namespace

TEST_F(HostCommandsTest, ButtonsStandAtTheirPlaces) {
    // The expected rectangles are the designed ones passed through placeFor with the window's
    // present size, so the test does not depend on how large the window opens.
    const auto at = [this](QRect designed, bool right) {
        return ConfigurationWindow::placeFor(designed, main->size(), right);
    };
    EXPECT_EQ(child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->text(),
              "Add Tools From zarvo Compiler...");
    EXPECT_EQ(child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->geometry(),
              at({728, 207, 195, 25}, true));
    EXPECT_TRUE(
        child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")
            ->toolTip()
            .startsWith("Automatically loads all the tools installed in a zarvo compiler."));
    EXPECT_EQ(child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->text(),
              "Self Add To zarvo Compiler...");
    EXPECT_EQ(child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->geometry(),
              at({728, 266, 195, 25}, true));
    EXPECT_EQ(child<QCheckBox>(main.get(), "chkConvertCRLFFromINI")->geometry(),
              at({728, 241, 195, 17}, true));
    auto* toolSets = child<QPushButton>(main.get(), "btnToolSets");
    EXPECT_EQ(toolSets->geometry(), at({351, 238, 80, 25}, false));
    // Separators are actions too and have an empty text, which accounts for the two empty strings
    // in the expected list.
    QStringList commands;
    for (const QAction* action : toolSets->menu()->actions())
        commands << action->text();
    EXPECT_EQ(commands, (QStringList{"Export Selected Tools...", "Import Tools From File...", "",
                                     "Add \"Kestrix Again\" To zarvo Compiler...", "",
                                     "Recent Tools First in the Menu"}));
    QAction* recent = toolSets->menu()->actions().back();
    EXPECT_TRUE(recent->isCheckable());
    EXPECT_FALSE(recent->isChecked()) << "off unless set";
    // This compares pointers, so the grid must offer the very same action objects and not copies
    // with equal captions.
    EXPECT_EQ(child<VirtualGridView>(main.get(), "vstTools")->actions(),
              toolSets->menu()->actions())
        << "the grid's context menu offers them too";
}

TEST_F(HostCommandsTest, ImportAppendsTheHostsToolsAndOffersTheLastFileNextTime) {
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    EXPECT_TRUE(main->tools().empty()) << "cancelled: nothing happens";
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Select tools.ini or a file near it.");

    // No ide.exe is ever created here. Only its folder counts: the command looks for tools.ini
    // beside the chosen name.
    chosen = QString::fromStdString((ide / "ide.exe").string());
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    EXPECT_EQ(texts(), std::vector<std::string>{"tools.ini not found."});
    EXPECT_EQ(prompts[0].icon, dialogs::Icon::Error);

    // Count says ten slots, but just 0, 3 and 7 have a file; the gaps are skipped and three tools
    // come in. The name "-" in slot 7 makes that one a separator in the menu.
    writeHostFile("[Tools]\nCount=10\nFile0=/bin/sh\nName0=Shell\nParameters0=\"%ROW\"\n"
                  "File3=/opt/missing\nName3=Missing\nFile7=/bin/true\nName7=-\n");
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    ASSERT_EQ(main->tools().size(), 3u);
    EXPECT_EQ(main->tools()[0][ToolField::ToolArguments], "\"%ROW\"");
    EXPECT_EQ(child<ToolTableModel>(main.get(), "toolModel")->rowCount(), 3);
    // Two entries stand before the tools, so the three imported ones are at 2, 3 and 4.
    const QList<QAction*> entries = child<QMenu>(main.get(), "pmMain")->actions();
    ASSERT_EQ(entries.size(), 5);
    EXPECT_TRUE(entries[2]->isEnabled());
    EXPECT_FALSE(entries[3]->isEnabled()) << "a missing tool's entry is disabled";
    EXPECT_TRUE(entries[4]->isSeparator());
    EXPECT_EQ(requests.back().initialFile, *chosen) << "the dialog offers the last file";
    EXPECT_EQ(prompts.size(), 1u) << "no message after an import";

    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    EXPECT_EQ(main->tools().size(), 6u) << "imported twice, each with its own handle";
    // Rows 0 and 3 come from the same slot of the two imports. They are equal in content, so the
    // handle is what tells them apart.
    EXPECT_NE(main->tools()[0][ToolField::ToolHandle], main->tools()[3][ToolField::ToolHandle]);
    EXPECT_EQ(slurp(ide / "tools.ini").find('\r'), std::string::npos) << "never rewritten";
}

TEST_F(HostCommandsTest, InstallIntoAFolderWithoutToolsIniBuildsANewList) {
    // The confirmation comes before the file dialog, so a No leaves the list of requests empty.
    answer = dialogs::Answer::No;
    child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
    EXPECT_TRUE(requests.empty()) << "No ends it before the dialog";
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "This will install \"Kestrix\" application in a zarvo IDE as a "
                               "tool. Make sure that the IDE is closed. Continue?");
    EXPECT_TRUE(prompts[0].yesNo);

    answer = dialogs::Answer::Yes;
    prompts.clear();
    // The folder has no tools.ini yet, so the install has to build the whole list instead of
    // looking for a free slot.
    chosen = QString::fromStdString((ide / "ide.exe").string());
    child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
    EXPECT_EQ(texts()[1], "Kestrix installed successfully in the provided ini file as the first "
                          "tool.");
    EXPECT_EQ(prompts[1].icon, dialogs::Icon::Information);
    const std::string text = slurp(ide / "tools.ini");
    // Searching backwards from position 0 can match only at the start, so this checks how the file
    // begins: Kestrix in slot 0 with its four keys, followed by the empty slot 1.
    EXPECT_EQ(text.rfind("[Tools]\nCount=10\nFile0=" + main->selfEntry().file +
                             "\nParameters0=" + std::string(kAllMacrosAsArguments) +
                             "\nShortCut0=0\nName0=Kestrix\nFile1=\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // Counts the entries of the folder: the new tools.ini is the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(ide), fs::directory_iterator()), 1)
        << "no backup of a file that did not exist";
}

TEST_F(HostCommandsTest, InstallIntoAFreeSlotAfterABackup) {
    // Slots 0 to 3 are taken and slot 4 has an empty File, so it is the first free one. The report
    // calls it number 5 at index 4, since numbers start at 1 and indexes at 0.
    const std::string original = "[Tools]\r\nCount=10\r\nFile0=a\r\nFile1=b\r\nFile2=c\r\n"
                                 "File3=d\r\nFile4=\r\nName4=\r\nFile5=\r\n";
    writeHostFile(original);
    chosen = QString::fromStdString((ide / "tools.ini").string());
    child<QCheckBox>(main.get(), "chkConvertCRLFFromINI")->setChecked(false);
    child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
    const fs::path backup = ide / "tools_3.5.2024 2.07.09 PM.ini";
    EXPECT_EQ(slurp(backup), original);
    // The three prompts are the confirmation, the note about the backup and the final report, in
    // that order.
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(texts()[1], "Kestrix created a backup of tools.ini from zarvo compiler, as: \r\n" +
                              backup.string());
    EXPECT_EQ(texts()[2], "Kestrix installed successfully in the provided ini file, as the tool "
                          "number: 5 (at index: 4).");
    const std::string text = slurp(ide / "tools.ini");
    EXPECT_NE(text.find("File4=" + main->selfEntry().file + "\r\n"), std::string::npos)
        << "unchecked: the rewrite's CR LF stays, and the check still passes";
    EXPECT_NE(text.find("File5=\r\n"), std::string::npos);

    // Again: the earlier install's slot, replaced; the backup of the same second is replaced.
    prompts.clear();
    // Checked this time, so the CR LF left by the first run is turned into LF. The default answer
    // Yes also agrees to replacing the earlier entry, which keeps it in slot 4.
    child<QCheckBox>(main.get(), "chkConvertCRLFFromINI")->setChecked(true);
    child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
    EXPECT_EQ(texts().back(), "Kestrix installed successfully in the provided ini file, as the "
                              "tool number: 5 (at index: 4).");
    // The first backup held the original list, without Kestrix. Finding the File4 entry in it now
    // shows that the second run wrote its own backup over the first.
    EXPECT_NE(slurp(backup).find("File4=" + main->selfEntry().file), std::string::npos);
    EXPECT_EQ(slurp(ide / "tools.ini").find('\r'), std::string::npos);
}

TEST_F(HostCommandsTest, AnEarlierInstallIsReplacedInPlaceWhenTheUserAgrees) {
    // An earlier install through the client (Keep ready was on then), a free slot after it.
    const std::string client = fs::path(main->selfEntry().file).parent_path() / "kestrix-client";
    // Slot 1 holds the earlier install and slot 2 is the first free one. Yes must therefore give
    // number 2 at index 1, and No must give number 3 at index 2.
    const std::string original =
        "[Tools]\nCount=4\nFile0=a\nFile1=" + client + "\nName1=Kestrix\nFile2=\nFile3=\n";
    chosen = QString::fromStdString((ide / "tools.ini").string());
    const struct {
        dialogs::Answer replace;
        const char* installedAs; // the slot's number in the report
        const char* untouched;   // the slot left as it was
    } cases[] = {
        {dialogs::Answer::Yes, "tool number: 2 (at index: 1)", "File2=\n"},
        {dialogs::Answer::No, "tool number: 3 (at index: 2)", "File1=kestrix-client"},
    };
    for (const auto& c : cases) {
        // Each case starts again from the original list, or the second would see what the first
        // installed.
        writeHostFile(original);
        prompts.clear();
        // The queued answers are used in order: the first confirms the install, the second answers
        // whether to replace the tool found.
        seam.queued = {dialogs::Answer::Yes, c.replace};
        child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
        ASSERT_GE(prompts.size(), 2u);
        EXPECT_EQ(texts()[1], "The list of tools already holds Kestrix as the tool number: 2. "
                              "Replace that tool?");
        EXPECT_TRUE(prompts[1].yesNo);
        EXPECT_NE(texts().back().find(c.installedAs), std::string::npos) << texts().back();
        EXPECT_TRUE(fs::exists(ide / "tools_3.5.2024 2.07.09 PM.ini")) << "backed up either way";
        std::string text = slurp(ide / "tools.ini");
        // The client's full path depends on where the test was built, so it is shortened to match
        // the fixed text in the table.
        text = replaceAll(text, client, "kestrix-client");
        EXPECT_NE(text.find(c.untouched), std::string::npos) << text;
    }
}

// "Kestrix Again" goes into a slot of its own beside Kestrix's entry, which Self Add goes on
// finding and writing as before; installed again, it replaces its own slot only.
TEST_F(HostCommandsTest, KestrixAgainIsASecondEntryOfItsOwn) {
    // Three slots are free. Self Add takes slot 1 and Kestrix Again the next one, slot 2.
    writeHostFile("[Tools]\nCount=4\nFile0=a\nFile1=\nFile2=\nFile3=\n");
    chosen = QString::fromStdString((ide / "tools.ini").string());
    const SelfEntry self = main->selfEntry();
    child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
    auto* again = main->findChild<QAction*>(QStringLiteral("actAddAgainToZarvoCompiler"));
    ASSERT_NE(again, nullptr);
    prompts.clear();
    again->trigger();
    EXPECT_EQ(texts().front(), "This will install \"Kestrix Again\" application in a zarvo IDE as "
                               "a tool. Make sure that the IDE is closed. Continue?");
    EXPECT_NE(texts().back().find("tool number: 3 (at index: 2)"), std::string::npos)
        << texts().back();
    std::string text = slurp(ide / "tools.ini");
    // Both entries start the same program; the leading "--again" in the parameters and the name
    // set them apart. A braced list in a range-based for needs elements of one type, hence the
    // explicit std::string around the plain literal.
    for (const std::string& line :
         {"File1=" + self.file, "Parameters1=" + self.parameters, std::string("Name1=Kestrix"),
          "File2=" + self.file, "Parameters2=--again " + self.parameters})
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find("Name2=Kestrix Again"), std::string::npos);

    // Each finds its own earlier install.
    for (const auto& [control, slot] :
         {std::pair<const char*, const char*>{"btnSelfAddToZarvoCompiler", "tool number: 2."},
          {"actAddAgainToZarvoCompiler", "tool number: 3."}}) {
        prompts.clear();
        // The name's prefix tells a button, which is clicked, from an action, which is triggered.
        if (std::string(control).starts_with("btn"))
            child<QPushButton>(main.get(), control)->click();
        else
            again->trigger();
        ASSERT_GE(prompts.size(), 2u);
        // The second prompt is the question about replacing. It names the slot found, before
        // anything is written.
        EXPECT_NE(texts()[1].find(slot), std::string::npos) << texts()[1];
    }
    EXPECT_EQ(text.find("File3=" + self.file), std::string::npos);
}

TEST_F(HostCommandsTest, InstallRefusalsAndRebuilds) {
    chosen = QString::fromStdString((ide / "ide.exe").string());
    // Count is 2 and both slots have a file, so there is no room. The list must stay byte for byte
    // the same, and the single folder entry shows that no backup was made for a refused install.
    std::string full = "[Tools]\nCount=2\nFile0=a\nFile1=b\n";
    writeHostFile(full);
    child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
    EXPECT_EQ(texts().back(),
              "Can't find available tool space in the list of tools from the provided ini file. "
              "It looks like all tools are configured. Please go to the zarvo IDE and remove a "
              "tool, then close the IDE before installing again.");
    EXPECT_EQ(prompts.back().icon, dialogs::Icon::Error);
    EXPECT_EQ(slurp(ide / "tools.ini"), full);
    EXPECT_EQ(std::distance(fs::directory_iterator(ide), fs::directory_iterator()), 1);

    // No usable Count: backed up, then rebuilt with Kestrix first.
    prompts.clear();
    writeHostFile("[Tools]\nCount=many\nFile0=a\nName0=A\nFile11=far\n");
    // At midnight the backup's name has the date alone, without a time. The 400 milliseconds make
    // no difference to that.
    main->setClock([] { return LocalDateTime{2024, 3, 5, 0, 0, 0, 400}; });
    child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
    EXPECT_TRUE(fs::exists(ide / "tools_3.5.2024.ini"));
    EXPECT_EQ(texts().back(), "Kestrix installed successfully in the provided ini file as the "
                              "first tool.");
    const std::string text = slurp(ide / "tools.ini");
    // The unusable count becomes 10 and slot 0 now belongs to Kestrix. File11 lies beyond the ten
    // slots 0 to 9 and has to survive the rebuild.
    EXPECT_NE(text.find("Count=10\n"), std::string::npos);
    EXPECT_NE(text.find("Name0=Kestrix\n"), std::string::npos);
    EXPECT_NE(text.find("File11=far\n"), std::string::npos);
}

TEST_F(HostCommandsTest, AFileThatCannotBeWrittenEndsTheCommandWithTheSystemsMessage) {
    chosen = QString::fromStdString((ide / "ide.exe").string());
    // A folder under the file's name makes opening fail for every user, root included, so this
    // part needs no permission bits.
    fs::create_directory(ide / "tools.ini");
    child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
    // The confirmation and the error are the only prompts: nothing is reported as backed up or
    // installed.
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1].icon, dialogs::Icon::Error);
    EXPECT_TRUE(prompts[1].text.contains("Is a directory")) << prompts[1].text.toStdString();
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    EXPECT_EQ(texts().back(), "tools.ini not found.") << "a folder is not a file";

    // Root may write to a file in spite of its permissions, so the read-only case can be tested
    // only as another user.
    if (::geteuid() != 0) {
        // The folder made above is empty, so it can be removed in this way, and its name is then
        // free for a real file.
        fs::remove(ide / "tools.ini");
        writeHostFile("[Tools]\nCount=1\nFile0=\n");
        // Owner read replaces all the other bits: the list can still be read, but writing it back
        // fails.
        fs::permissions(ide / "tools.ini", fs::perms::owner_read);
        prompts.clear();
        child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
        EXPECT_TRUE(prompts.back().text.contains("Permission denied"));
        // The failed install must not have cut the list short or emptied it.
        EXPECT_EQ(slurp(ide / "tools.ini"), "[Tools]\nCount=1\nFile0=\n");
    }
}

TEST_F(HostCommandsTest, ToolsIniIsFoundWithoutRegardToLetterCase) {
    // The file system tells these names apart, so the command has to search the folder for another
    // spelling. Slot 1 is left free for the install further down.
    std::ofstream(ide / "TOOLS.INI", std::ios::binary)
        << "[Tools]\r\nCount=2\r\nFile0=/bin/sh\r\nName0=Shell\r\nFile1=\r\n";
    chosen = QString::fromStdString((ide / "ide.exe").string());
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    ASSERT_EQ(main->tools().size(), 1u) << "TOOLS.INI is the IDE's tools.ini";
    EXPECT_TRUE(prompts.empty());

    child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
    EXPECT_FALSE(fs::exists(ide / "tools.ini")) << "no second file beside the IDE's own";
    // The install went into the existing file under its own spelling, in the free slot 1.
    EXPECT_NE(slurp(ide / "TOOLS.INI").find("File1=" + main->selfEntry().file), std::string::npos);
    EXPECT_TRUE(fs::exists(ide / "tools_3.5.2024 2.07.09 PM.ini")) << "after its backup";

    // Two spellings and neither exact: which one the IDE reads cannot be told.
    std::ofstream(ide / "Tools.ini") << "[Tools]\r\nCount=0\r\n";
    prompts.clear();
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].icon, dialogs::Icon::Error);
    // The message names both candidates, and the list keeps the one tool it had.
    EXPECT_NE(texts()[0].find("TOOLS.INI, Tools.ini"), std::string::npos) << texts()[0];
    EXPECT_EQ(main->tools().size(), 1u);
    // With the exact name among them, that one is used.
    writeHostFile("[Tools]\r\nCount=1\r\nFile0=/bin/true\r\nName0=True\r\n");
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    ASSERT_EQ(main->tools().size(), 2u);
    EXPECT_EQ(main->tools()[1][ToolField::ToolName], "True");
}

TEST_F(HostCommandsTest, AHugeOrHostileToolsIniIsRefusedOrCut) {
    chosen = QString::fromStdString((ide / "ide.exe").string());
    // Sparse: 100 GB that cost no disk; reading it whole would exhaust memory.
    { std::ofstream(ide / "tools.ini") << "[Tools]\r\nCount=1\r\nFile0=/bin/sh\r\n"; }
    // 100 shifted left by 30 is 100 GiB, which the message gives as 102400 MiB. The wide type is
    // needed because the value does not fit in an int.
    fs::resize_file(ide / "tools.ini", std::uintmax_t{100} << 30);
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].icon, dialogs::Icon::Error);
    EXPECT_NE(texts()[0].find("102400 MiB: no IDE keeps a list of tools that long"),
              std::string::npos)
        << texts()[0];
    EXPECT_TRUE(main->tools().empty());
    // Install must refuse the file as well; the unchanged size shows that it was neither rewritten
    // nor cut.
    child<QPushButton>(main.get(), "btnSelfAddToZarvoCompiler")->click();
    EXPECT_EQ(fs::file_size(ide / "tools.ini"), std::uintmax_t{100} << 30) << "left as it was";

    // A 40 KB name: that slot is left out and counted; the others come.
    prompts.clear();
    // Slot 0 has a name of 40000 bytes and slot 2 a path of 5005, both above the limit of 4096.
    // Slot 1 is within it and is the only tool to arrive, so the message counts two.
    writeHostFile("[Tools]\r\nCount=3\r\nFile0=/bin/sh\r\nName0=" + std::string(40000, 'n') +
                  "\r\nFile1=/bin/true\r\nName1=True\r\nFile2=/bin/" + std::string(5000, 'p') +
                  "\r\n");
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    ASSERT_EQ(main->tools().size(), 1u);
    EXPECT_EQ(main->tools()[0][ToolField::ToolName], "True");
    EXPECT_EQ(texts(), std::vector<std::string>{"2 tools were left out, each for a name, path or "
                                                "parameters longer than 4096 bytes."});
}

TEST_F(HostCommandsTest, ACommandThatRunsOutOfMemoryIsToldInWords) {
    // Both errors go straight to showError, so memory does not have to run out. bad_alloc gets a
    // sentence of its own, while another exception is shown with the text it carries.
    dialogs::showError(main.get(), std::bad_alloc());
    dialogs::showError(main.get(), std::runtime_error("Cannot open file \"x\": No such file"));
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(texts()[0], "There was not enough memory for this command, so it stopped. Close "
                          "other programs and try again.");
    EXPECT_EQ(texts()[1], "Cannot open file \"x\": No such file");
    EXPECT_EQ(prompts[0].icon, dialogs::Icon::Error);
}

// The IDE's tools are Windows programs given by Windows paths: they show their own icons,
// found through the Wine prefix, in the grid and the menu.
class ImportedIconsTest : public HostCommandsTest {
protected:
    void SetUp() override {
        // The process number in the name keeps test processes that run at the same time out of
        // each other's prefix.
        prefix = fs::temp_directory_path() / ("kestrix-prefix-" + std::to_string(::getpid()));
        const fs::path tools = makeWinePrefix(prefix) / "Tools";
        fs::create_directories(tools);
        // Stored as "Flash.exe", while the test's list says "FLASH.EXE": the lookup has to ignore
        // letter case, as Windows does.
        fs::copy_file(KESTRIX_FIXTURES "/icons/tool.exe", tools / "Flash.exe");
        setenv("WINEPREFIX", prefix.c_str(), 1);
        HostCommandsTest::SetUp();
        // As main() makes it: the run's context holds the prefix it was started with.
        context->setWine(platform::readProcessWineContext(), context->arguments());
    }
    void TearDown() override {
        // The variable belongs to the whole process, so it is removed before later tests can see
        // it.
        unsetenv("WINEPREFIX");
        HostCommandsTest::TearDown();
        fs::remove_all(prefix);
    }
    fs::path prefix;
};

TEST_F(ImportedIconsTest, AWindowsToolShowsItsOwnIcon) {
    // The folder returned by makeWinePrefix takes the place of drive C, so this path leads to the
    // copied program in its Tools folder.
    writeHostFile("[Tools]\nCount=1\nFile0=C:\\Tools\\FLASH.EXE\nName0=Flash\n");
    chosen = QString::fromStdString((ide / "tools.ini").string());
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    ASSERT_EQ(main->tools().size(), 1u);
    const QRgb green = qRgb(0, 192, 0); // the program's 32 px image
    const QVariant grid =
        child<ToolTableModel>(main.get(), "toolModel")
            ->data(child<ToolTableModel>(main.get(), "toolModel")->index(0, 0), Qt::DecorationRole);
    // A point well inside the icon is compared, away from edges that may be blended or
    // transparent.
    EXPECT_EQ(grid.value<QPixmap>().toImage().pixel(8, 8), green);
    const QList<QAction*> entries = child<QMenu>(main.get(), "pmMain")->actions();
    // The two entries that stand before the tools, and the one imported.
    ASSERT_EQ(entries.size(), 3);
    // A device pixel ratio of 1.0 is asked for, so the image is at most 16 pixels wide on any
    // screen and (8, 8) is near its middle.
    EXPECT_EQ(entries[2]->icon().pixmap(QSize(16, 16), 1.0).toImage().pixel(8, 8), green);
}

// "Keep Kestrix ready for a faster menu": the click acts at once, the state is stored, and
// the host is given kestrix-client (built beside this test) instead of Kestrix.
TEST_F(HostCommandsTest, KeepingKestrixReadyInstallsTheClient) {
    std::vector<bool> actions;
    // The action only records the state it is given, so the test changes nothing outside its
    // folder.
    main->setKeepReadyAction([&](bool on) { actions.push_back(on); });
    const std::string plain = main->selfEntry().file;
    auto* box = child<QCheckBox>(main.get(), "chkKeepReady");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Keep Kestrix ready for a faster menu");
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_EQ(actions, std::vector<bool>{true});
    EXPECT_EQ(fs::path(main->selfEntry().file).filename(), "kestrix-client");
    // The client is expected in the same folder as the program; only the file name differs from
    // the entry read before the click.
    EXPECT_EQ(fs::path(main->selfEntry().file).parent_path(), fs::path(plain).parent_path());
    // Closing the window is what writes the options, so the file is read after it.
    main->close();
    EXPECT_NE(slurp(dir / "Kestrix.ini").find("KeepReady=1"), std::string::npos);

    // A failure turns the box back and says why.
    main = std::make_unique<TfrmKestrixMain>(*context, *debug, dir.string() + "/");
    main->setPopupMenu([](QMenu*, QPoint) {});
    main->tmrStartupTimer();
    main->ConfigureKestrix1Click();
    main->setKeepReadyAction([](bool) { throw std::runtime_error("cannot write the entry"); });
    box = child<QCheckBox>(main.get(), "chkKeepReady");
    EXPECT_TRUE(box->isChecked()) << "as stored";
    // The click would turn the box off, but the action throws. The box must go back to checked, so
    // that it shows the state still in force.
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(texts().back(), "cannot write the entry");
}

// The output commands are edited in a dialog of their own and saved with the other options;
// Cancel keeps them, and a field left empty is not written.
TEST_F(HostCommandsTest, TheOutputCommandsAreEditedAndSavedWithTheOptions) {
    const auto edit = [this](const char* openAtLine, const char* button) {
        // The driver is queued before the click because the dialog is handled while the click is
        // still running. It copies the two pointers, which refer to string literals and stay
        // valid.
        dialogs::queueDialogDriver([=](QDialog* dialog) {
            EXPECT_EQ(child<QLineEdit>(dialog, "edtTerminalCommand")->placeholderText().left(9),
                      "$TERMINAL");
            child<QLineEdit>(dialog, "edtOpenAtLineCommand")->setText(openAtLine);
            child<QPushButton>(dialog, button)->click();
        });
        child<QPushButton>(main.get(), "btnOutputCommands")->click();
    };
    // The outer blanks are dropped on saving, while the quotes and the blank inside the command
    // stay.
    edit("  code -g \"%FILE:%LINE:%COLUMN\" ", "btnOK");
    // The second edit is cancelled, so the saved command must still be the one from the first and
    // not "kate".
    edit("kate", "btnCancel");
    main->close();
    const std::string saved = slurp(dir / "Kestrix.ini");
    EXPECT_NE(saved.find("OpenAtLineCommand=code -g \"%FILE:%LINE:%COLUMN\"\r\n"),
              std::string::npos);
    // No terminal command was entered. The placeholder seen in the dialog is just a hint and must
    // not be stored as a value.
    EXPECT_EQ(saved.find("TerminalCommand"), std::string::npos);
}

// Cancelled while the new tools' icons are drawn: the list is as it was before the import.
TEST_F(HostCommandsTest, ACancelledImportLeavesTheListAsItWas) {
    std::string hostFile = "[Tools]\nCount=40\n";
    for (int n = 0; n < 40; ++n)
        hostFile += "File" + std::to_string(n) + "=/bin/true\nName" + std::to_string(n) + "=T\n";
    writeHostFile(hostFile);
    chosen = QString::fromStdString((ide / "ide.exe").string());
    std::size_t steps = 0;
    // The handler's return value decides whether the work goes on. It gives false from the 16th of
    // the 40 tools on, so the import is stopped part way, with some of the work already done.
    dialogs::setProgressHandler([&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 40u);
        ++steps;
        return done < 16;
    });
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    // An empty handler takes the cancelling one away, so that the second import can run to its
    // end.
    dialogs::setProgressHandler({});
    EXPECT_GE(steps, 1u);
    EXPECT_TRUE(main->tools().empty());
    EXPECT_EQ(child<ToolTableModel>(main.get(), "toolModel")->rowCount(), 0);
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(prompts.empty()) << texts().front();

    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    EXPECT_EQ(main->tools().size(), 40u) << "not cancelled: all of them";
}

// Rows picked with Ctrl in the grid go to a file with paths relative to its folder, and come
// back from another folder as new rows, with new handles, their paths below that folder.
TEST_F(HostCommandsTest, SelectedToolsExportedAndImportedElsewhereKeepTheirRows) {
    // Neither this folder nor the tools in it exist yet. That does not matter to the import, which
    // also takes in tools whose files are missing.
    const fs::path set = dir / "set";
    writeHostFile("[Tools]\nCount=3\nFile0=" + (set / "bin/flash").string() +
                  "\nName0=Flash\nParameters0=\"%HEX_FILE_NAME\" -v\n"
                  "File1=/bin/true\nName1=Elsewhere\nFile2=" +
                  (set / "erase").string() + "\nName2=Erase\n");
    chosen = QString::fromStdString((ide / "tools.ini").string());
    child<QPushButton>(main.get(), "btnAddToolsFromZarvoCompiler")->click();
    ASSERT_EQ(main->tools().size(), 3u);

    auto* grid = child<VirtualGridView>(main.get(), "vstTools");
    // With nothing selected the command must explain itself and open no dialog.
    grid->clearSelection();
    child<QAction>(main.get(), "actExportSelectedTools")->trigger();
    EXPECT_EQ(texts(), std::vector<std::string>{"No tool was selected to be exported. Please "
                                                "select a tool."});
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the grid
    // around it.
    const auto clickRow = [grid](int row, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, keys,
                          grid->visualRect(grid->model()->index(row, 0)).center());
    };
    clickRow(0, Qt::NoModifier);
    // Ctrl adds row 2 and leaves out row 1, so the export has to deal with a selection that has a
    // gap.
    clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(grid->selectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(grid->selectedRow(), 2) << "a command on one row takes the focused one";

    // No chosen file stands for a cancelled dialog, though the request is still recorded and can
    // be checked.
    chosen = std::nullopt;
    child<QAction>(main.get(), "actExportSelectedTools")->trigger();
    EXPECT_EQ(requests.back().title, "Export Selected Tools");
    EXPECT_EQ(requests.back().initialFile,
              QString::fromStdString(ide.string() + "/kestrix-tools.ini"))
        << "the name offered, in the folder of the last file";
    EXPECT_FALSE(fs::exists(ide / "kestrix-tools.ini")) << "cancelled: nothing written";

    // The folder has to exist before the export can write into it.
    fs::create_directories(set);
    chosen = QString::fromStdString((set / "kestrix-tools.ini").string());
    child<QAction>(main.get(), "actExportSelectedTools")->trigger();
    const std::string text = slurp(set / "kestrix-tools.ini");
    // The file counts the two exported rows, not the three in the list.
    EXPECT_EQ(text.rfind("[Tools]\r\nCount=2\r\n", 0), 0u) << text;
    // "bin/flash" already has a slash and so reads as a path. "erase" lies directly in the folder
    // and needs the leading "./" to be one.
    EXPECT_NE(text.find("=bin/flash\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("=./erase\r\n"), std::string::npos) << "not a name looked up on PATH";
    EXPECT_EQ(text.find("Elsewhere"), std::string::npos) << "only the selected rows";
    EXPECT_EQ(text.find(set.string()), std::string::npos) << "paths below the folder are relative";

    const fs::path moved = dir / "moved";
    fs::create_directories(moved);
    // The file alone moves, under a new name as well, so its relative paths must now be resolved
    // against the new folder.
    fs::rename(set / "kestrix-tools.ini", moved / "tools.set");
    chosen = QString::fromStdString((moved / "tools.set").string());
    child<QAction>(main.get(), "actImportToolsFromFile")->trigger();
    EXPECT_EQ(requests.back().title, "Import Tools From File");
    ASSERT_EQ(main->tools().size(), 5u);
    EXPECT_EQ(child<ToolTableModel>(main.get(), "toolModel")->rowCount(), 5);
    const auto& tools = main->tools();
    // Rows 0 and 2 were exported. Appended to a list of three, they come back as rows 3 and 4.
    for (const auto& [was, now] : {std::pair{0, 3}, std::pair{2, 4}}) {
        // The expected row is a copy of the old one with two changes: the new row's handle, and
        // the new folder in place of the old at the start of the path. So "set/bin/flash" becomes
        // "moved/bin/flash", and all other fields must be equal.
        ToolRow expected = tools[static_cast<std::size_t>(was)];
        expected[ToolField::ToolHandle] =
            tools[static_cast<std::size_t>(now)][ToolField::ToolHandle];
        const std::string oldPath = expected[ToolField::ToolPath];
        expected[ToolField::ToolPath] = moved.string() + oldPath.substr(set.string().size());
        EXPECT_EQ(tools[static_cast<std::size_t>(now)].fields, expected.fields) << now;
    }
    // A set drops duplicates, so five entries for five rows mean that no handle occurs twice.
    std::set<std::string> handles;
    for (const ToolRow& row : tools)
        handles.insert(row[ToolField::ToolHandle]);
    EXPECT_EQ(handles.size(), 5u) << "each imported row has a handle of its own";
    EXPECT_EQ(main->tools()[3][ToolField::ToolArguments], "\"%HEX_FILE_NAME\" -v");
}

// A file imported again: the user is told how many of its tools the list has, and chooses.
TEST_F(HostCommandsTest, AnImportSaysWhichToolsTheListHasAlready) {
    const std::string file = (dir / "set.ini").string();
    // These keys have the form ToolName_0 and not Name0 as in a host's list, and this import takes
    // them.
    std::ofstream(file) << "[Tools]\nCount=2\nToolName_0=Flash\nToolPath_0=/bin/true\n"
                           "ToolName_1=Erase\nToolPath_1=/bin/true\nToolArguments_1=-e\n";
    chosen = QString::fromStdString(file);
    child<QAction>(main.get(), "actImportToolsFromFile")->trigger();
    ASSERT_EQ(main->tools().size(), 2u) << "nothing to ask the first time";

    // Changing the arguments of Erase makes it differ from the one in the file, so just Flash
    // still counts as present: 1 of 2.
    main->toolList().replace(1, toolRow({{ToolField::ToolName, "Erase"},
                                         {ToolField::ToolPath, "/bin/true"},
                                         {ToolField::ToolArguments, "-e --all"}}));
    std::vector<dialogs::Choice> asked;
    const struct {
        int button;
        std::size_t toolsAfter;
    } answers[] = {{2, 2}, {1, 3}, {0, 5}};
    for (const auto& a : answers) {
        // Set anew in each round, so that the choice returns that round's button and keeps the
        // question for the checks below.
        seam.choice = [&](const dialogs::Choice& c) {
            asked.push_back(c);
            return a.button;
        };
        child<QAction>(main.get(), "actImportToolsFromFile")->trigger();
        EXPECT_EQ(main->tools().size(), a.toolsAfter) << a.button;
    }
    // The checks that follow read the first question, so the test stops here if none was asked.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].text.toStdString(),
              "1 of the 2 tools in " + file +
                  " are already in the list (the same name, path and arguments). Import them "
                  "all, or only the others?");
    EXPECT_EQ(asked[0].buttons, (QStringList{"Import All", "Skip Those", "Cancel"}));
    // Return skips the duplicates and Escape cancels, so neither key alone can add a tool twice.
    EXPECT_EQ(asked[0].defaultButton, 1);
    EXPECT_EQ(asked[0].escapeButton, 2);
    // Row 2 was added in the second round. Its arguments are those of the file, not the changed
    // ones in row 1.
    EXPECT_EQ(main->tools()[2][ToolField::ToolArguments], "-e") << "skipped: only the other";
}

// The offered name is selected in the file dialogs, with the focus, so that typing replaces it.
TEST_F(HostCommandsTest, TheFileDialogsSelectTheNameTheyOffer) {
    // Without the handler the real dialogs open, and the driver queued below operates them.
    dialogs::setOpenFileHandler({});
    for (const bool save : {true, false}) {
        QString selected;
        dialogs::queueDialogDriver([&selected](QDialog* dialog) {
            QCoreApplication::processEvents(); // as the dialog's own loop would
            auto* name = child<QLineEdit>(dialog, "fileNameEdit");
            // The text is taken only if the name field has the focus; otherwise it stays empty.
            // One comparison thus covers both the focus and the selection.
            selected = dialog->focusWidget() == name ? name->selectedText() : QString();
            // Closing the dialog lets the call below return. The driver runs during that call, so
            // its reference to the local string is still valid.
            dialog->reject();
        });
        const dialogs::OpenFileRequest request{
            QStringLiteral("Pick"), {}, 1, QString::fromStdString((dir / "tools.set").string())};
        save ? dialogs::saveFileName(nullptr, request) : dialogs::openFileName(nullptr, request);
        // The request holds a full path, but the selected text must be the file name without its
        // folder.
        EXPECT_EQ(selected, "tools.set") << (save ? "save" : "open");
    }
}

TEST_F(HostCommandsTest, AnImportOfAFileWithoutToolsSaysSoAndChangesNothing) {
    // Three different failures: a file that was never made, one that can be read but has no
    // [Tools] section, and a folder that cannot be read as a file.
    const std::string missing = (dir / "none.ini").string();
    const std::string empty = (dir / "empty.ini").string();
    std::ofstream(empty) << "[Options]\nDisplayHighlighter=1\n";
    const std::string folder = (dir / "folder.ini").string();
    fs::create_directory(folder);
    for (const std::string& file : {missing, empty, folder}) {
        chosen = QString::fromStdString(file);
        child<QAction>(main.get(), "actImportToolsFromFile")->trigger();
        EXPECT_TRUE(main->tools().empty()) << file;
    }
    // One message for each file, in the order of the loop. The folder gets the system's reason
    // here, whereas the host import reports a folder named tools.ini as not found.
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           missing + " was not found.",
                           empty + " holds no tools: a file of tools has a [Tools] section as "
                                   "Kestrix.ini has.",
                           "Cannot read file \"" + folder + "\": Is a directory"}));
    for (const dialogs::Prompt& prompt : prompts)
        EXPECT_EQ(prompt.icon, dialogs::Icon::Error);
}
