#include "orchestration/MenuSession.h"
#include "../helpers/DeviceTree.h"
#include "../helpers/TempFolder.h"
#include "../helpers/ToolRows.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/StateFile.h"
#include "orchestration/ToolPicks.h"
#include "orchestration/ToolStart.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace kestrix;

namespace {

// A front without a window: it answers as told and records what the session asked of it.
struct RecordingFront : MenuFront {
    void offerProject(const ProjectTools* project, const LaunchContext&) override {
        offered.push_back(!project            ? "none"
                          : project->tooLarge ? "too large"
                          : project->trusted  ? "trusted"
                                              : "untrusted");
    }
    void showMenuAgain() override { log.push_back("menu again"); }
    bool askTrust(const TrustQuestion& question) override {
        log.push_back("trust?");
        if (whileAsked)
            whileAsked();
        trustQuestions.push_back(question.summary);
        return trust;
    }
    std::optional<std::vector<std::string>> askToStart(const ToolStart& start) override {
        log.push_back("start? " +
                      (start.questions().empty() ? std::string() : start.questions()[0].prefilled));
        prompts.clear();
        for (const AskedQuestion& asked : start.questions())
            prompts.push_back(asked.question.name + " " + asked.question.prompt);
        if (whileAsked)
            whileAsked();
        return answers;
    }
    bool stillWanted() const override { return wanted; }
    void report(const std::string& failure) override { log.push_back("report " + failure); }
    void tellUnstarted(const std::string& why) override { log.push_back("told " + why); }
    bool askStartAnyway(const std::string& why) override {
        log.push_back("in use? " + why);
        return startAnyway;
    }
    void startTool(const ToolRow& row, const ProgramMacros& macros,
                   const std::string& picture) override {
        pictures.push_back(picture);
        const ResolvedChain chain = resolveLaunchChain(row, macros);
        std::string started = "start " + chain.main.path;
        for (const std::string& item : chain.main.items)
            started += " " + item;
        log.push_back(started);
    }
    void startNothing() override { log.push_back("nothing"); }

    bool trust = false;
    bool wanted = true;
    bool startAnyway = false;
    std::vector<std::string> pictures;
    std::optional<std::vector<std::string>> answers;
    std::function<void()> whileAsked;
    std::vector<std::string> offered, log, trustQuestions, prompts;
};

class MenuSessionTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        home = std::make_unique<ScopedHome>(dir);
        fs::create_directories(dir / "fw");
        context = LaunchContext({"kestrix", "a.hex", "", (dir / "fw" / "fw.mcp").string(), "", "",
                                 "PIC", "", "12", "", "word"});
        context.setQuestions({{"%PORT", "Port", QuestionKind::Text, "", "/dev/ttyS0", true}});
    }
    void writeProject(const std::string& program) const {
        std::ofstream(dir / "fw" / ".kestrix-tools.ini")
            << "[Tools]\nCount=1\nToolName_0=Team\nToolPath_0=" << program
            << "\nToolArguments_0=%ROW\n";
    }
    std::string stateFile() const { return (dir / "KestrixState.ini").string(); }

    std::unique_ptr<ScopedHome> home;
    LaunchContext context;
    const ToolTable own{toolRow({{ToolField::ToolName, "Own"},
                                 {ToolField::ToolPath, "/bin/echo"},
                                 {ToolField::ToolArguments, "-p %PORT %ROW"}})};
    RecordingFront front;
};

} // namespace

// The user's tool asks its question, starts with the answer in its own item, and the answer
// is offered first next time; a no or a client that went away starts nothing.
TEST_F(MenuSessionTest, AChosenToolIsAskedAnsweredRememberedAndStarted) {
    MenuSession session(front, stateFile());
    session.readProject(context);
    EXPECT_EQ(front.offered, std::vector<std::string>{"none"});
    front.answers = std::vector<std::string>{"/dev/ttyACM0 x"};
    session.toolChosen(0, own, context);
    front.answers.reset();
    session.toolChosen(0, own, context); // declined
    session.toolChosen(7, own, context); // names nothing: nothing asked, nothing told
    session.toolChosen(kProjectToolBase, own, context);
    front.wanted = false;
    front.answers = std::vector<std::string>{"/dev/ttyUSB9"};
    session.toolChosen(0, own, context); // asked, but the menu's answer is no longer awaited
    EXPECT_EQ(front.log, (std::vector<std::string>{
                             "start? /dev/ttyS0", "start /bin/echo -p /dev/ttyACM0 x 12",
                             "start? /dev/ttyACM0 x", "nothing", "start? /dev/ttyACM0 x"}));
}

// A project's tools start only once trusted; trusted, the file is read again and the menu
// shown again, and a file swapped while the trust was asked starts nothing of its own.
TEST_F(MenuSessionTest, AProjectsToolsStartOnlyAsTrustedAndShown) {
    writeProject("bin/flash");
    MenuSession session(front, stateFile());
    session.readProject(context);
    session.toolChosen(kProjectToolBase, own, context); // untrusted: nothing
    session.trustChosen(context);                       // declined
    front.trust = true;
    session.trustChosen(context);
    session.toolChosen(kProjectToolBase, own, context);
    EXPECT_EQ(front.offered, (std::vector<std::string>{"untrusted", "trusted"}));
    EXPECT_EQ(front.log,
              (std::vector<std::string>{"trust?", "nothing", "trust?", "menu again",
                                        "start " + (dir / "fw/bin/flash").string() + " 12"}));
    ASSERT_EQ(front.trustQuestions.size(), 2u);
    EXPECT_NE(front.trustQuestions[0].find("Tool: " + (dir / "fw/bin/flash").string() + " [12]"),
              std::string::npos)
        << front.trustQuestions[0];

    // Changed on disk: asked again, and while asked it is swapped once more.
    writeProject("bin/flash2");
    front.log.clear();
    front.whileAsked = [this] { writeProject("/bin/evil"); };
    session.readProject(context);
    session.trustChosen(context);
    session.toolChosen(kProjectToolBase, own, context);
    EXPECT_EQ(front.offered.back(), "untrusted") << "the swapped bytes were never shown";
    EXPECT_EQ(front.log, (std::vector<std::string>{"trust?", "menu again"}));
}

// The trust that cannot be kept is told, and the menu does not offer the tools as trusted.
TEST_F(MenuSessionTest, ATrustThatCannotBeKeptIsToldAndStartsNothing) {
    writeProject("bin/flash");
    fs::create_directories(dir / "state-is-a-folder");
    MenuSession session(front, (dir / "state-is-a-folder").string());
    session.readProject(context);
    front.trust = true;
    session.trustChosen(context);
    session.toolChosen(kProjectToolBase, own, context);
    ASSERT_EQ(front.log.size(), 3u);
    EXPECT_EQ(front.log[1].rfind("report The trust was not kept: ", 0), 0u) << front.log[1];
    EXPECT_EQ(front.log[2], "nothing");
}

// A project file past its bound is offered as left out, never read, asked about or started;
// one within it, however many tools it holds, is asked about in a bounded summary with every
// tool behind it.
TEST_F(MenuSessionTest, AProjectFileIsBoundedAndItsQuestionSummed) {
    std::string tools = "[Tools]\nCount=1000\n";
    const std::string arguments(900, 'x');
    for (int n = 0; n < 1000; ++n)
        tools += "ToolName_" + std::to_string(n) + "=T" + std::to_string(n) + "\nToolPath_" +
                 std::to_string(n) + "=/bin/true\nToolArguments_" + std::to_string(n) + "=" +
                 arguments + "\n";
    ASSERT_LT(tools.size(), kMaxProjectToolsBytes);
    std::ofstream(dir / "fw" / ".kestrix-tools.ini") << tools;
    MenuSession session(front, stateFile());
    session.readProject(context);
    ASSERT_EQ(front.offered.back(), "untrusted");
    ASSERT_EQ(session.project()->rows.size(), 1000u);
    const TrustQuestion question = trustQuestion(*session.project(), {}, {});
    std::istringstream lines(question.summary);
    std::vector<std::string> shown;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            shown.push_back(line);
    ASSERT_EQ(shown.size(), 1 + kTrustSummaryTools + 1);
    for (std::size_t n = 1; n <= kTrustSummaryTools; ++n)
        EXPECT_LE(shown[n].size(), kTrustLineBytes + 3) << shown[n];
    EXPECT_EQ(shown.back(), "and 988 more (Show Details...)");
    EXPECT_NE(question.details.find("\nT999\nTool: /bin/true [" + arguments + "]\n"),
              std::string::npos);

    std::ofstream(dir / "fw" / ".kestrix-tools.ini", std::ios::app)
        << std::string(kMaxProjectToolsBytes, ';') << "\n";
    session.readProject(context);
    EXPECT_EQ(front.offered.back(), "too large");
    front.trust = true;
    session.trustChosen(context);
    session.toolChosen(kProjectToolBase, own, context);
    EXPECT_TRUE(front.log.empty()) << front.log.front();
}

// A project file's questions serve its tools once trusted, the trust question naming them and
// the command one of them runs; the user's own question of a name wins over the file's.
TEST_F(MenuSessionTest, AProjectFileBringsItsQuestions) {
    std::ofstream(dir / "fw" / ".kestrix-tools.ini")
        << "[Tools]\nCount=1\nToolName_0=Flash\nToolPath_0=/bin/echo\n"
           "ToolArguments_0=%PROBE %PORT\n"
           "[Questions]\nCount=2\nQuestionName_0=%PROBE\nQuestionPrompt_0=Probe\n"
           "QuestionKind_0=command\nQuestionChoices_0=/usr/bin/probes --list\n"
           "QuestionDefault_0=pk4\nQuestionName_1=%PORT\nQuestionPrompt_1=Theirs\n"
           "QuestionDefault_1=/dev/theirs\n";
    MenuSession session(front, stateFile());
    session.readProject(context);
    front.trust = true;
    session.trustChosen(context);
    ASSERT_EQ(front.trustQuestions.size(), 1u);
    EXPECT_NE(front.trustQuestions[0].find("It brings these questions:\n%PROBE (Probe): the lines "
                                           "that /usr/bin/probes --list prints\n%PORT (Theirs)"),
              std::string::npos)
        << front.trustQuestions[0];
    front.answers = std::vector<std::string>{"pk5", "/dev/mine"};
    session.toolChosen(kProjectToolBase, own, context);
    EXPECT_EQ(front.log.back(), "start /bin/echo pk5 /dev/mine");
    EXPECT_EQ(front.prompts, (std::vector<std::string>{"%PROBE Probe", "%PORT Port"}))
        << "the user's %PORT is asked";
}

// After a change the trust question says what changed since the copy the user trusted:
// tools added, removed and changed, by name; a file never trusted says nothing of the kind.
TEST_F(MenuSessionTest, TheTrustQuestionAfterAChangeSaysWhatChanged) {
    const auto write = [this](const std::string& tools) {
        std::ofstream(dir / "fw" / ".kestrix-tools.ini") << "[Tools]\n" << tools;
    };
    write("Count=3\nToolName_0=Build\nToolPath_0=/usr/bin/make\nToolName_1=Flash\n"
          "ToolPath_1=/bin/echo\nToolArguments_1=-w\nToolName_2=Old\nToolPath_2=/bin/true\n");
    MenuSession session(front, stateFile());
    session.readProject(context);
    front.trust = true;
    session.trustChosen(context);
    EXPECT_EQ(front.trustQuestions[0].find("Changed since"), std::string::npos);

    write("Count=3\nToolName_0=Build\nToolPath_0=/usr/bin/make\nToolName_1=Flash\n"
          "ToolPath_1=/bin/echo\nToolArguments_1=-w --erase-all\nToolName_2=New\n"
          "ToolPath_2=/bin/false\n");
    session.readProject(context);
    session.trustChosen(context);
    ASSERT_EQ(front.trustQuestions.size(), 2u);
    EXPECT_NE(front.trustQuestions[1].find("Changed since you trusted it:\n"
                                           "Changed Flash: Tool: /bin/echo [-w] [--erase-all]\n"
                                           "Added New: Tool: /bin/false\n"
                                           "Removed Old\n"
                                           "All its tools:"),
              std::string::npos)
        << front.trustQuestions[1];
}

// Without a menu: the tool chosen last starts again with these values and its questions'
// last answers, unasked unless Shift is held; one that asks before it starts still asks; a
// removed tool, an unknown name and a project no longer trusted start nothing and are told.
TEST_F(MenuSessionTest, APickedToolStartsAsTheLastChoiceOrByName) {
    ToolTable tools = own;
    tools.push_back(toolRow({{ToolField::ToolName, "&Flash It"},
                             {ToolField::ToolPath, "/bin/flash"},
                             {ToolField::ToolArguments, "%ROW"},
                             {ToolField::ToolHandle, "7"}}));
    tools[0][ToolField::ToolHandle] = "3";
    MenuSession session(front, stateFile());
    session.readProject(context);
    session.startPicked({true, ""}, tools, context, false); // nothing chosen yet
    front.answers = std::vector<std::string>{"/dev/ttyACM1"};
    session.toolChosen(0, tools, context);
    LaunchContext later({"kestrix", "b.hex", "", "", "", "", "PIC", "", "40", "", "word"});
    later.setQuestions(context.questions());
    session.startPicked({true, ""}, tools, later, false);
    front.answers = std::vector<std::string>{"/dev/ttyUSB0"};
    session.startPicked({true, ""}, tools, later, true); // Shift: asked again
    session.startPicked({false, "flash it"}, tools, later, false);
    session.startPicked({true, ""}, tools, later, false); // the last choice is now Flash
    session.startPicked({false, "Flsh"}, tools, later, false);
    tools[1][ToolField::AskBeforeStart] = "1";
    front.answers = std::vector<std::string>{};
    session.startPicked({true, ""}, tools, later, false); // asks before it starts: asked
    tools.pop_back();
    session.startPicked({true, ""}, tools, later, false); // removed
    EXPECT_EQ(
        front.log,
        (std::vector<std::string>{
            "told No tool was chosen from the menu yet: nothing was started.", "nothing",
            "start? /dev/ttyS0", "start /bin/echo -p /dev/ttyACM1 12",
            "start /bin/echo -p /dev/ttyACM1 40", "start? /dev/ttyACM1",
            "start /bin/echo -p /dev/ttyUSB0 40", "start /bin/flash 40", "start /bin/flash 40",
            "told No tool is named \u201cFlsh\u201d: nothing was started. The nearest: "
            "\u201c&Flash It\u201d, \u201cOwn\u201d.",
            "nothing", "start? ", "start /bin/flash 40",
            "told The tool chosen last, \u201c&Flash It\u201d, is no longer there: nothing "
            "was started.",
            "nothing"}));

    // A project's tool is found again only in that file, trusted as it is.
    writeProject("bin/flash");
    front.trust = true;
    front.log.clear();
    session.readProject(context);
    session.trustChosen(context);
    session.toolChosen(kProjectToolBase, tools, context);
    session.startPicked({true, ""}, tools, context, false);
    writeProject("bin/changed");
    session.readProject(context);
    session.startPicked({true, ""}, tools, context, false);
    const std::string file = (dir / "fw" / ".kestrix-tools.ini").string();
    EXPECT_EQ(front.log,
              (std::vector<std::string>{
                  "trust?", "menu again", "start " + (dir / "fw/bin/flash").string() + " 12",
                  "start " + (dir / "fw/bin/flash").string() + " 12",
                  "told " + file +
                      " is not trusted as it is now: nothing was started. Choose a tool from "
                      "the menu to trust it again.",
                  "nothing"}));
}

// The menu's "Recent" section: the last three tools chosen, each once, the last first, found
// again by handle after the list changed; a removed tool and a project's tool whose file is no
// longer trusted as it is drop out. Each start carries its tool's picture from the icon cache.
TEST_F(MenuSessionTest, TheLastThreeChoicesAreOfferedAgainAndStartWithTheirPictures) {
    ToolTable tools;
    for (const char* handle : {"3", "4", "5", "6", "0"})
        tools.push_back(toolRow({{ToolField::ToolName, std::string("T") + handle},
                                 {ToolField::ToolPath, "/bin/echo"},
                                 {ToolField::ToolHandle, handle}}));
    MenuSession session(front, stateFile(), "/c/");
    session.readProject(context);
    EXPECT_TRUE(session.recentTools(tools).empty());
    for (const int chosen : {0, 1, 2, 0, 3})
        session.toolChosen(chosen, tools, context);
    EXPECT_EQ(session.recentTools(tools), (std::vector<int>{3, 0, 2}));
    EXPECT_EQ(lastChoice(stateFile()), (LastChoice{"T6", "6", ""}))
        << "the last one where files written before kept it";
    tools.erase(tools.begin() + 2); // T5 gone, T6 moves up
    EXPECT_EQ(session.recentTools(tools), (std::vector<int>{2, 0}));
    session.toolChosen(3, tools, context); // beyond the handle range: no cache file
    EXPECT_EQ(session.recentTools(tools), (std::vector<int>{3, 2, 0}));

    writeProject("bin/flash");
    front.trust = true;
    session.readProject(context);
    session.trustChosen(context);
    session.toolChosen(kProjectToolBase, tools, context);
    EXPECT_EQ(session.recentTools(tools), (std::vector<int>{kProjectToolBase, 3, 2}));
    writeProject("bin/changed");
    session.readProject(context);
    EXPECT_EQ(session.recentTools(tools), (std::vector<int>{3, 2}));

    ASSERT_EQ(front.pictures.size(), 7u);
    EXPECT_EQ(front.pictures[0], "/c/IconCache/Tool_3_32x32.bmp");
    EXPECT_EQ(front.pictures[5], "") << "no handle, no cache file";
    EXPECT_EQ(front.pictures[6].rfind("/c/ProjectTools/IconCache/Tool_P", 0), 0u)
        << front.pictures[6];
}

// A serial port another program of the user holds is told before the chain starts: Cancel
// starts nothing, Start Anyway starts the tool with the port's stable name.
TEST_F(MenuSessionTest, APortAnotherProgramHoldsIsToldBeforeTheToolStarts) {
    DeviceTree tree(dir / "hw");
    tree.addUsbDevice("1-2", {"04d8", "9012", "Microchip", "PICkit Serial", "A1B2C3"});
    tree.addUsbPort("1-2", "ttyACM0", "usb-PICkit-if00");
    tree.addHolder(4312, "picocom", tree.dev("ttyACM0"));
    const std::string port = tree.dev("serial/by-id/usb-PICkit-if00").string();
    context.setQuestions({{"%PORT", "Port", QuestionKind::Serial, "", "", true}});
    MenuSession session(front, stateFile());
    session.setDeviceRoots(tree.roots());
    session.readProject(context);
    front.answers = std::vector<std::string>{port};
    session.toolChosen(0, own, context);
    front.startAnyway = true;
    session.toolChosen(0, own, context);
    EXPECT_EQ(front.log,
              (std::vector<std::string>{
                  "start? ", "in use? ttyACM0 is in use by picocom (process 4312).", "nothing",
                  "start? " + port, "in use? ttyACM0 is in use by picocom (process 4312).",
                  "start /bin/echo -p " + port + " 12"}));
}
