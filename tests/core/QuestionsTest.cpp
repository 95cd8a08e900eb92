/*
 * Checks questions all the way from their storage in an ini file to the answers put into a tool's
 * texts. The questions are saved and loaded as text, their names are held against the macros and
 * each other, the texts are searched for them, and the answers replace them in one pass. Answers
 * given before and the choices offered are tested as separate steps. The expected results refer to
 * the questions by their index in one constant table, while each ini file is built in memory
 * inside its own test.
 */
#include "core/Questions.h"

#include "core/CommandLine.h"
#include "core/MacroTable.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

using namespace kestrix;

namespace {

// The order matters, because tests expect the indexes 0, 1 and 2. %PORT is the start of %PORT2,
// which gives the overlap that the longest-name cases need, and the board list holds spaces and an
// empty part for listChoices to drop.
const std::vector<Question> kPortAndBoard = {
    {"%PORT", "Serial port", QuestionKind::Command, "ls /dev/serial/by-id", "", true},
    {"%PORT2", "Second port", QuestionKind::Text, "", "/dev/ttyS1", false},
    {"%BOARD", "Board", QuestionKind::List, "uno | nano||mega", "nano", true},
};

} // namespace

TEST(Questions, TheSectionIsKeptAndAnOlderFileSavesUnchanged) {
    IniFile ini = IniFile::parse("[Tools]\r\nCount=0\r\n");
    const std::string before = ini.toText();
    saveQuestions(ini, {});
    EXPECT_EQ(ini.toText(), before) << "no questions, no section";

    saveQuestions(ini, kPortAndBoard);
    EXPECT_EQ(ini.readString("Questions", "QuestionKind_0", ""), "command");
    EXPECT_EQ(ini.readString("Questions", "QuestionRemember_1", ""), "0");
    // Going through toText and parse shows that every field survives as text, not just inside the
    // ini object.
    EXPECT_EQ(loadQuestions(IniFile::parse(ini.toText())), kPortAndBoard);

    // Removing every question keeps the section saying so.
    saveQuestions(ini, {});
    EXPECT_TRUE(loadQuestions(IniFile::parse(ini.toText())).empty());

    // What a hand-written file leaves out: the prompt is the name, the kind text, remembered;
    // an unknown kind is text; a question without a name is dropped; Count is capped.
    const auto loaded = loadQuestions(
        IniFile::parse("[Questions]\nCount=99999999\nQuestionName_0=%A\nQuestionKind_0=LIST\n"
                       "QuestionName_2=%C\nQuestionKind_2=colour\n"));
    // Count asks for far more rows than have names. Only rows 0 and 2 have one, so %C, stored as
    // row 2, ends up at index 1.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], (Question{"%A", "%A", QuestionKind::List, "", "", true}));
    EXPECT_EQ(loaded[1].kind, QuestionKind::Text);
}

TEST(Questions, NamesThatCouldNotBeFoundOrKeptAreRefused) {
    const MacroTable table;
    // self is the index of the question being named, whose present name is no conflict. The
    // default 99 lies outside the table of three, so no question is excepted.
    const auto problem = [&](std::string_view name, std::size_t self = 99) {
        return questionNameProblem(name, table.allMacros(), kPortAndBoard, self);
    };
    EXPECT_EQ(problem("%BAUD"), "");
    EXPECT_EQ(problem("%PORT", 0), "") << "its own name";
    EXPECT_EQ(problem("%CHIP"), "") << "inside a macro's name is fine: macros go first";
    for (const char* bad : {"", "%A B", "%A\"", "%A=1", "%A:dir", "%A;", "[A]", "%A|B", "%A\t"})
        EXPECT_NE(problem(bad), "") << bad;
    // A name that differs only in case is refused here, although the search in texts is
    // case-sensitive and does not find %PORT in "%port".
    EXPECT_EQ(problem("%port"), "Another question is already named %PORT.");
    // %CLOCK is a macro and the start of this name. Macros are replaced first, so they would take
    // that part and leave "_DIV" behind.
    EXPECT_NE(problem("%CLOCK_DIV").find("%CLOCK"), std::string::npos);
}

// Which questions a chain's texts name, in the order they first appear; the longest name
// wins where names overlap.
TEST(Questions, TheNamedQuestionsAreFoundInOrderOfAppearance) {
    struct Case {
        std::vector<std::string> texts;
        std::vector<std::size_t> named;
    };
    // The numbers are indexes into kPortAndBoard. "%PORT2%PORT" followed by "%BOARD%PORT" gives 1,
    // 0, 2, as the second %PORT is not listed again. "%PORTABLE" names %PORT, since a name needs
    // no word end after it.
    const Case cases[] = {
        {{"/opt/flash", "-b %BOARD", "-p %PORT"}, {2, 0}},
        {{"%PORT2"}, {1}},
        {{"%PORT2%PORT", "%BOARD%PORT"}, {1, 0, 2}},
        {{"%PORTABLE"}, {0}},
        {{"no questions", "%port"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(questionsNamed(c.texts, kPortAndBoard), c.named)
            << ::testing::PrintToString(c.texts);
}

TEST(Questions, AnswersAreTextPutInOnePass) {
    // One answer is itself a question's name and another looks like a shell substitution. Both
    // must come out as plain text.
    const Answers answers = {
        {"%PORT", "/dev/serial/by-id/usb-FTDI if00"}, {"%PORT2", "%PORT"}, {"%BOARD", "$(reboot)"}};
    struct Case {
        std::string text;
        std::string expected;
    };
    // ":name" gives what follows the last slash and ":dir" what precedes it. An unknown suffix
    // such as ":nope" is left standing behind the full answer.
    const Case cases[] = {
        {"-p %PORT", "-p /dev/serial/by-id/usb-FTDI if00"},
        {"%PORT2", "%PORT"}, // the longer name, and its answer not searched again
        {"%PORT:name/%PORT:dir", "usb-FTDI if00//dev/serial/by-id"},
        {"%BOARD:stem.%BOARD:ext", "$(reboot)."}, // no dot: all stem, no extension
        {"%PORT:nope", "/dev/serial/by-id/usb-FTDI if00:nope"},
        {"%port %PORT", "%port /dev/serial/by-id/usb-FTDI if00"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replaceAnswers(c.text, answers, kMaxArgumentBytes), c.expected) << c.text;
    // The limit applies to the result: the answer has 31 bytes, so one would fit into 40 but two
    // make 62.
    EXPECT_THROW(replaceAnswers("%PORT%PORT", answers, 40), ArgumentsTooLong);
}

TEST(Questions, TheLastTenDifferentAnswersAreRemembered) {
    IniFile state = IniFile::parse("[OutputWindow]\nWidth=640\n");
    EXPECT_TRUE(rememberedAnswers(state, "%PORT").empty());
    // Twelve answers go in and ten stay, so numbers 0 and 1 drop out and 2 becomes the oldest.
    for (int n = 0; n < 12; ++n)
        rememberAnswer(state, "%PORT", "/dev/ttyUSB" + std::to_string(n));
    // Giving a remembered answer again moves it to the front without adding an entry, so nothing
    // falls off the end.
    rememberAnswer(state, "%PORT", "/dev/ttyUSB5");
    rememberAnswer(state, "%BOARD", "uno");
    const auto kept = rememberedAnswers(IniFile::parse(state.toText()), "%PORT");
    ASSERT_EQ(kept.size(), kRememberedAnswers);
    EXPECT_EQ(kept[0], "/dev/ttyUSB5");
    EXPECT_EQ(kept[1], "/dev/ttyUSB11");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "/dev/ttyUSB5"), 1);
    EXPECT_EQ(kept.back(), "/dev/ttyUSB2");
    EXPECT_EQ(rememberedAnswers(state, "%BOARD"), std::vector<std::string>{"uno"});
    EXPECT_EQ(state.readInteger("OutputWindow", "Width", 0), 640) << "other sections stay";
}

TEST(Questions, ListsAndCommandOutputGiveTheirValues) {
    EXPECT_EQ(listChoices(kPortAndBoard[2].choices),
              (std::vector<std::string>{"uno", "nano", "mega"}));
    EXPECT_TRUE(listChoices("").empty());
    // CRLF, LF and a lone CR all end a line. Outer spaces are trimmed, inner ones stay, and empty
    // lines give no choice.
    EXPECT_EQ(commandChoices("a\r\n  b c \n\n\rd"), (std::vector<std::string>{"a", "b c", "d"}));
    // The length 5 is needed to carry the text past its null byte. The line holding that byte is
    // dropped as a whole and "z" remains.
    EXPECT_EQ(commandChoices(std::string("x\0y\nz", 5)), std::vector<std::string>{"z"});
    // The second argument limits how many choices are taken, counted from the start.
    EXPECT_EQ(commandChoices("1\n2\n3\n", 2), (std::vector<std::string>{"1", "2"}));
}
