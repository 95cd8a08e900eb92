#include "orchestration/MenuSession.h"
#include "../helpers/TempFolder.h"
#include "../helpers/ToolRows.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/StateFile.h"
#include "orchestration/ToolStart.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrix;

namespace {

// A front without a window: it answers as told and records what the session asked of it.
struct RecordingFront : MenuFront {
    void offerProject(const ProjectTools* project, const LaunchContext&) override {
        offered.push_back(!project ? "none" : project->trusted ? "trusted" : "untrusted");
    }
    void showMenuAgain() override { log.push_back("menu again"); }
    bool askTrust(const std::string& question) override {
        log.push_back("trust?");
        if (whileAsked)
            whileAsked();
        trustQuestions.push_back(question);
        return trust;
    }
    std::optional<std::vector<std::string>> askToStart(const ToolStart& start) override {
        log.push_back("start? " +
                      (start.questions().empty() ? std::string() : start.questions()[0].prefilled));
        if (whileAsked)
            whileAsked();
        return answers;
    }
    bool stillWanted() const override { return wanted; }
    void report(const std::string& failure) override { log.push_back("report " + failure); }
    void startTool(const ToolRow& row, const ProgramMacros& macros) override {
        const ResolvedChain chain = resolveLaunchChain(row, macros);
        std::string started = "start " + chain.main.path;
        for (const std::string& item : chain.main.items)
            started += " " + item;
        log.push_back(started);
    }
    void startNothing() override { log.push_back("nothing"); }

    bool trust = false;
    bool wanted = true;
    std::optional<std::vector<std::string>> answers;
    std::function<void()> whileAsked;
    std::vector<std::string> offered, log, trustQuestions;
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
