/*
 * Starts tool rows through ToolStart and checks which questions they ask, how the answers reach
 * the resolved chain, and what is kept for the next start. A ToolStart is built from a row, the
 * macros of one fixed launch context, a shared question table and a state file path. Answers go
 * back to it as a list in the order of its questions. Two starts of the same row share nothing but
 * the state file, so remembered answers can only arrive through it. The last test runs a separate
 * saver process and kills it at random moments to check that file.
 */
#include "orchestration/ToolStart.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"
#include "../helpers/ToolRows.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/StateFile.h"
#include "platform/Files.h"
#include "platform/Process.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>

using namespace kestrix;

namespace {

// The last field says whether answers are remembered: %PORT2 is the one that is not. %PORT is a
// prefix of %PORT2, so a name has to be matched at its full length.
const std::vector<Question> kQuestions = {
    {"%PORT", "Serial port", QuestionKind::Command, "/bin/ls \"%PROJECT_FILE_NAME:dir\"", "", true},
    {"%PORT2", "Second port", QuestionKind::Text, "", "/dev/ttyS%ROW", false},
    {"%BAUD", "Baud rate", QuestionKind::List, "9600|115200", "115200", true},
    {"%FLASHER", "Flasher", QuestionKind::File, "%PROJECT_FILE_NAME:dir", "", true},
};

class ToolStartTest : public TempFolderTest {
protected:
    std::string stateFile() const { return (dir / "state" / "KestrixState.ini").string(); }
    // With this context %PROJECT_FILE_NAME:dir gives /proj, %HEX_FILE_NAME:stem gives a and %ROW
    // gives 12; the expected values below rest on these.
    ToolStart start(const ToolRow& row) const {
        LaunchContext context({"kestrix", "/p/a.hex", "/p/a.c", "/proj/x.mcp", "", "", "PIC18F452",
                               "20", "12", "3", "w"});
        return ToolStart(row, context.programMacros(), kQuestions, stateFile());
    }
};

} // namespace

// Answers are put into the items after the macros, each inside the item that names it, whatever
// blanks and quotes it holds; a part may follow a question's name.
TEST_F(ToolStartTest, AnswersStayInsideTheirItems) {
    struct Case {
        std::string arguments;
        std::vector<std::string> answers; // %PORT, then the others as named
        std::vector<std::string> items;
    };
    // Items are split before answers go in, so the quotes and blanks in x" --flag "y make no new
    // item, and an empty answer still leaves an empty item. In the :ext row, a from the hex file,
    // the literal dot and bin from the answer join to a.bin.
    const Case cases[] = {
        {"-p %PORT -b %BAUD", {"/dev/ttyUSB0", "9600"}, {"-p", "/dev/ttyUSB0", "-b", "9600"}},
        {"\"-p %PORT\"", {"usb one"}, {"-p usb one"}},
        {"%PORT", {"x\" --flag \"y"}, {"x\" --flag \"y"}},
        {"%PORT %PORT2", {"$(reboot); rm -rf ~", ""}, {"$(reboot); rm -rf ~", ""}},
        {"%PORT2%PORT", {"B", "A"}, {"BA"}}, // the longer name, asked first as it comes first
        {"--hex=%HEX_FILE_NAME:stem.%PORT:ext", {"out/fw.bin"}, {"--hex=a.bin"}},
        {"\"\" %PORT:dir", {"/dev/serial/by-id/usb"}, {"", "/dev/serial/by-id"}},
    };
    for (const Case& c : cases) {
        const ToolStart s = start(toolRow({{ToolField::ToolName, "Flash"},
                                           {ToolField::ToolPath, "/bin/echo"},
                                           {ToolField::ToolArguments, c.arguments}}));
        // The row and the macros must be given the same answers, as the chain is resolved from
        // both.
        const ResolvedChain chain =
            resolveLaunchChain(s.answeredRow(c.answers), s.answeredMacros(c.answers));
        EXPECT_EQ(chain.main.items, c.items) << c.arguments;
    }
}

TEST_F(ToolStartTest, OnlyTheStepsThatRunAskAndPathsTakeAnswersToo) {
    const ToolRow row = toolRow({{ToolField::ToolName, "Flash"},
                                 {ToolField::RunBeforeTool, "%FLASHER"},
                                 {ToolField::RunBeforeToolEnabled, "1"},
                                 {ToolField::ToolPath, "/bin/echo"},
                                 {ToolField::ToolArguments, "%BAUD %PORT2"},
                                 {ToolField::RunAfterTool, "/bin/echo"},
                                 {ToolField::RunAfterToolArguments, "%PORT"},
                                 {ToolField::RunAfterToolEnabled, "0"}});
    // Three questions, in the order the steps name them: %FLASHER from the run-before path, then
    // %BAUD and %PORT2 from the arguments. %PORT is named only by the disabled run-after step, so
    // it is not asked.
    const ToolStart s = start(row);
    ASSERT_EQ(s.questions().size(), 3u);
    EXPECT_EQ(s.questions()[0].question.name, "%FLASHER");
    EXPECT_EQ(s.questions()[0].folder, "/proj") << "macros in the folder";
    EXPECT_EQ(s.questions()[1].list, (std::vector<std::string>{"9600", "115200"}));
    EXPECT_EQ(s.questions()[1].prefilled, "115200");
    EXPECT_EQ(s.questions()[2].prefilled, "/dev/ttyS12") << "macros in the default";
    EXPECT_FALSE(s.confirms());
    EXPECT_EQ(s.answeredRow({"/opt/flasher", "9600", "x"})[ToolField::RunBeforeTool],
              "/opt/flasher");
    EXPECT_EQ(s.preview({"/opt/flasher", "9600", "x"}),
              "Run before: /opt/flasher\nTool: /bin/echo [9600] [x]\n");

    const ToolStart plain = start(toolRow({{ToolField::ToolPath, "/bin/echo"}}));
    EXPECT_FALSE(plain.asks());
    // AskBeforeStart alone makes a start ask, even with no question named.
    EXPECT_TRUE(
        start(toolRow({{ToolField::ToolPath, "/bin/echo"}, {ToolField::AskBeforeStart, "1"}}))
            .asks());
}

TEST_F(ToolStartTest, RememberedAnswersComeBackFirstAndOnlyWhereWanted) {
    const ToolRow row =
        toolRow({{ToolField::ToolPath, "/bin/echo"}, {ToolField::ToolArguments, "%PORT %PORT2"}});
    const ToolStart first = start(row);
    ASSERT_EQ(first.questions().size(), 2u);
    // The question's command is split into items too, with its macro filled in and its quotes
    // removed.
    EXPECT_EQ(first.questions()[0].command, (std::vector<std::string>{"/bin/ls", "/proj"}));
    EXPECT_EQ(first.questions()[0].prefilled, "");
    // Saved twice to show the order: the later answer comes first and the earlier one stays behind
    // it.
    first.remember({"/dev/ttyUSB0", "/dev/ttyS7"});
    first.remember({"/dev/ttyACM1", "/dev/ttyS8"});

    const ToolStart next = start(row);
    EXPECT_EQ(next.questions()[0].prefilled, "/dev/ttyACM1");
    EXPECT_EQ(next.questions()[0].remembered,
              (std::vector<std::string>{"/dev/ttyACM1", "/dev/ttyUSB0"}));
    EXPECT_EQ(next.questions()[1].prefilled, "/dev/ttyS12") << "this one does not remember";
    EXPECT_EQ(slurp(stateFile()).find("ttyS7"), std::string::npos);

    // A state file that cannot be read is no state at all: the defaults are offered.
    platform::writeFileAtomically(stateFile(), std::string(3u << 20, '['));
    // The same row was offered /dev/ttyACM1 above, so an empty prefill shows that nothing
    // remembered came through.
    EXPECT_EQ(start(row).questions()[0].prefilled, "");
}

// Answers are remembered by rewriting the whole state file; a kill at any moment leaves the
// old file or the new one, never a broken one.
TEST_F(ToolStartTest, KilledWhileRememberingLeavesTheStateFileWhole) {
    const std::string file = stateFile();
    // Seeds %Q0, so a kill before the saver's first write still leaves an answer to find.
    updateStateFile(file, [](IniFile& state) { rememberAnswer(state, "%Q0", "/dev/ttyACM0"); });
    std::mt19937 random(99);
    for (int k = 0; k < 100; ++k) {
        const int pid = platform::startProcess(KESTRIX_SAVER, {"--answers", file});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const IniFile state = readStateFile(file);
        const auto kept = rememberedAnswers(state, "%Q0");
        ASSERT_FALSE(kept.empty()) << "after kill " << k;
        // Empty while the file still holds only the seed, which has no %Q199.
        const auto last = rememberedAnswers(state, "%Q199");
        // Written whole: the last question holds what the first does (or the first save's).
        ASSERT_TRUE(last.empty() || last.front() == kept.front()) << "after kill " << k;
        // A saver killed in mid-write can leave its temporary file behind; clearing it keeps the
        // rounds from piling them up.
        platform::removeLeftoverTemporaries((dir / "state").string() + "/");
    }
}
