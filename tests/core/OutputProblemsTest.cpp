/*
 * Checks how lines of tool output become problems with a file, line, column, severity and message.
 * A ProblemReader takes one line at a time and remembers make's folders and a traceback's frames
 * between lines, so related lines must reach the same reader in order, while unrelated cases get
 * readers of their own. The tests move from fixed sample lines, through patterns supplied by a
 * tool, to the output of programs run in a scratch folder. The last test covers RunProblems, which
 * gathers the problems of a run's steps, keeps a limited number and counts them all.
 */
#include "core/OutputProblems.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace kestrix;
namespace fs = std::filesystem;

namespace {

// One reader sees all the lines, so a make folder or traceback frame from an earlier line still
// holds at a later one. Nothing is flushed at the end: a problem is collected only if some read()
// returned it.
std::vector<Problem> readAll(ProblemReader& reader, const std::string& text) {
    std::vector<Problem> all;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        for (Problem& p : reader.read(line))
            all.push_back(std::move(p));
    return all;
}

// What a shell command prints on both streams.
std::string outputOf(const std::string& command) {
    // Stays empty both when the command prints nothing and when popen fails, so callers can't tell
    // the two apart.
    std::string out;
    // The shell binds the appended redirection to the last command: in `cd 'dir' && gcc ...` it is
    // gcc's error stream, where compilers write their diagnostics, that joins the output.
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        std::array<char, 4096> buffer{};
        // The buffer has no terminating zero, so exactly the n bytes read are appended; 0 ends the
        // loop.
        for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            out.append(buffer.data(), n);
        // The exit status is dropped: compilers given broken sources are expected to fail, and
        // only what they print matters.
        pclose(pipe);
    }
    return out;
}

} // namespace

// One line of each form, as the toolchains' manuals give them: where, how bad, what.
TEST(OutputProblems, EachToolchainsFormIsRecognised) {
    const struct {
        const char* line;
        const char* file;
        int lineNumber;
        // 0 when the line gives no column. The column need not follow the line number: `; column
        // 37` at the end of a syntax error gives 37, and that tail is cut from the message.
        int column;
        // The tools' many words fold into three levels: `fatal error` and a bare `undefined
        // reference` are errors, `style` is a warning and `Message` is a note.
        Severity severity;
        const char* message;
    } cases[] = {
        {"src/main.c:12:5: error: 'PORTQ' undeclared", "src/main.c", 12, 5, Severity::Error,
         "'PORTQ' undeclared"},
        {"main.c:7:1: fatal error: avr/io.h: No such file", "main.c", 7, 1, Severity::Error,
         "avr/io.h: No such file"},
        {"/w/abs path.c:3:1: warning: unused variable 'x'", "/w/abs path.c", 3, 1,
         Severity::Warning, "unused variable 'x'"},
        {"main.c:9: note: declared here", "main.c", 9, 0, Severity::Note, "declared here"},
        {"main.c:12: error: (192) undefined identifier \"x\"", "main.c", 12, 0, Severity::Error,
         "(192) undefined identifier \"x\""},
        {"main.c:12:: warning: (361) function declared implicit int", "main.c", 12, 0,
         Severity::Warning, "(361) function declared implicit int"},
        {"main.c:12: error 20: Undefined identifier 'x'", "main.c", 12, 0, Severity::Error,
         "20: Undefined identifier 'x'"},
        {"main.c:12: warning 112: function 'f' implicit declaration", "main.c", 12, 0,
         Severity::Warning, "112: function 'f' implicit declaration"},
        {"main.c:12: undefined reference to `delay_ms'", "main.c", 12, 0, Severity::Error,
         "undefined reference to `delay_ms'"},
        {"main.o:(.text+0x1c): undefined reference to `f'", "main.o", 0, 0, Severity::Error,
         "undefined reference to `f'"},
        {"/usr/bin/ld: cannot find -lfoo: No such file or directory", "", 0, 0, Severity::Error,
         "cannot find -lfoo: No such file or directory"},
        {"?ASlink-Warning-Undefined Global '_f' referenced by module 'main'", "", 0, 0,
         Severity::Warning, "Undefined Global '_f' referenced by module 'main'"},
        {"blink.asm:12:Error [113] Symbol not previously defined (LED).", "blink.asm", 12, 0,
         Severity::Error, "[113] Symbol not previously defined (LED)."},
        {"main.c:1: syntax error: token -> '}' ; column 37", "main.c", 1, 37, Severity::Error,
         "syntax error: token -> '}'"},
        {"blink.asm:4:Error[181]   Unknown opcode: \"badop\"", "blink.asm", 4, 0, Severity::Error,
         "[181]   Unknown opcode: \"badop\""},
        {"blink.asm:20:Message [302] Register in operand not in bank 0.", "blink.asm", 20, 0,
         Severity::Note, "[302] Register in operand not in bank 0."},
        {"\"main.c\",12  Error[Pe020]: identifier \"x\" is undefined", "main.c", 12, 0,
         Severity::Error, "[Pe020]: identifier \"x\" is undefined"},
        {"\"C:\\w\\main.c\",30  Warning[Pe177]: variable \"y\" was declared but never referenced",
         "C:\\w\\main.c", 30, 0, Severity::Warning,
         "[Pe177]: variable \"y\" was declared but never referenced"},
        {"*** ERROR C202 IN LINE 12 OF main.c: 'x': undefined identifier", "main.c", 12, 0,
         Severity::Error, "'x': undefined identifier"},
        {"*** WARNING C280 IN LINE 3 OF MAIN.C: 'i': unreferenced local variable", "MAIN.C", 3, 0,
         Severity::Warning, "'i': unreferenced local variable"},
        {"\"main.c\", line 12: Error:  #20: identifier \"x\" is undefined", "main.c", 12, 0,
         Severity::Error, "#20: identifier \"x\" is undefined"},
        {"main.c(12): error C2065: 'x': undeclared identifier", "main.c", 12, 0, Severity::Error,
         "C2065: 'x': undeclared identifier"},
        {"C:\\w\\main.c(12,5): warning C4101: 'y': unreferenced local variable", "C:\\w\\main.c",
         12, 5, Severity::Warning, "C4101: 'y': unreferenced local variable"},
        {"main.c:4:7: style: The scope of the variable 'i' can be reduced. [variableScope]",
         "main.c", 4, 7, Severity::Warning,
         "The scope of the variable 'i' can be reduced. [variableScope]"},
        {"[main.c:12]: (error) Array 'a[2]' accessed at index 3, which is out of bounds.", "main.c",
         12, 0, Severity::Error, "Array 'a[2]' accessed at index 3, which is out of bounds."},
        {"In file included from src/board.h:3,", "src/board.h", 3, 0, Severity::Note, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A reader carries state from line to line, so each case starts with a new one and can't
        // depend on the order of the table.
        ProblemReader reader;
        const std::vector<Problem> found = reader.read(c.line);
        // Leaves the whole test when it fails, which keeps found[0] from being read in an empty
        // vector.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].file, c.file);
        EXPECT_EQ(found[0].line, c.lineNumber);
        EXPECT_EQ(found[0].column, c.column);
        EXPECT_EQ(found[0].severity, c.severity);
        EXPECT_EQ(found[0].message, c.message);
        if (!found[0].file.empty()) {
            EXPECT_EQ(std::string_view(c.line).substr(found[0].begin, found[0].file.size()), c.file)
                << "the place starts at the file";
        }
    }
    // Lines that name no problem.
    for (const char* plain :
         {"main.c: In function 'main':", "avr-gcc -c main.c -o main.o", "Compiled at 10:30:15",
          "make: *** [Makefile:14: main.o] Error 1x", ""}) {
        // Colons and numbers alone must not make a problem: `10:30:15` looks much like a name,
        // line and column.
        ProblemReader reader;
        EXPECT_TRUE(reader.read(plain).empty()) << plain;
    }
}

// make's directory lines set the folder relative paths are taken from, nested; a traceback's
// innermost frame is the error, told with the line that says what went wrong.
TEST(OutputProblems, MakesFoldersAndPythonsTracebacksAreFollowed) {
    ProblemReader reader;
    const std::vector<Problem> found =
        readAll(reader, "make[1]: Entering directory '/w/fw'\n"
                        "make[2]: Entering directory '/w/fw/sub'\n"
                        "main.c:3:1: error: x\n"
                        "make[2]: Leaving directory '/w/fw/sub'\n"
                        "Traceback (most recent call last):\n"
                        "  File \"/w/tools/flash.py\", line 40, in <module>\n"
                        "    main()\n"
                        "  File \"/w/tools/flash.py\", line 12, in main\n"
                        "    port.open()\n"
                        "serial.SerialException: could not open port /dev/ttyACM0\n");
    ASSERT_EQ(found.size(), 2u);
    // The path stays as the compiler printed it; the folder make had entered is not joined to it.
    EXPECT_EQ(found[0].file, "main.c");
    // The folder after the last line: `/w/fw/sub` was entered and left again, which brings back
    // `/w/fw`, itself never left.
    EXPECT_EQ(reader.makeFolder(), "/w/fw");
    EXPECT_EQ(found[1].file, "/w/tools/flash.py");
    EXPECT_EQ(found[1].line, 12) << "the innermost frame";
    EXPECT_EQ(found[1].message, "serial.SerialException: could not open port /dev/ttyACM0");
}

// A tool's own pattern comes first; a bad one is refused with the reason and left out, and no
// pattern can take longer than linear time on a long line.
TEST(OutputProblems, AToolsOwnPatternsAreCheckedAndBounded) {
    // A message group without a file group is enough for a pattern to be accepted.
    EXPECT_EQ(patternProblem(R"(^E(?P<line>\d+) (?P<message>.*)$)"), "");
    EXPECT_NE(patternProblem("(?P<file>[a-"), "");
    EXPECT_NE(patternProblem(R"(^(\d+)$)"), "") << "neither file nor message";
    // The second pattern has an unclosed character class. It must be skipped without taking the
    // usable first one with it.
    ProblemReader reader(
        {R"(^(?P<file>\w+\.s) L(?P<line>\d+) (?P<severity>W|E): (?P<message>.*))", "(?P<file>[a-"});
    const std::vector<Problem> found = reader.read("boot.s L40 W: branch out of range");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].file, "boot.s");
    EXPECT_EQ(found[0].line, 40);
    // The pattern's severity group captured only the letter `W`, which has to be understood as a
    // warning.
    EXPECT_EQ(found[0].severity, Severity::Warning);

    // A pattern that backtracking would take ages over.
    ProblemReader pathological({"(?P<message>(a*)*b)"});
    // With no `b` in the line the pattern can't match, and `(a*)*` can divide the letters in
    // exponentially many ways. There is no timer here, so a backtracking matcher would show up as
    // a test that hangs.
    const std::string line(100000, 'a');
    EXPECT_TRUE(pathological.read(line).empty());
}

// Real output of the toolchains `make deps` installs, each on a small broken source.
TEST(OutputProblems, RealToolchainOutputIsRecognised) {
    // The process id keeps test processes running at the same time out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("kestrix-problems-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "broken.c")
        << "int main(void) {\n    int unused;\n    return missing;\n}\n";
    std::ofstream(dir / "syntax.c") << "int main(void) {\n    return 0\n}\n";
    // f is declared but never defined, so compiling succeeds and the linker complains, with no
    // source line to point at.
    std::ofstream(dir / "unlinked.c") << "int f(void);\nvoid main(void) { f(); }\n";
    std::ofstream(dir / "bounds.c") << "void f(void) {\n    int a[2];\n    a[3] = 1;\n}\n";
    std::ofstream(dir / "broken.asm") << " list p=16f84a\n org 0\n movlw 0x100\n badop 1\n end\n";
    std::ofstream(dir / "broken.py") << "def f():\n    return g()\n\nf()\n";
    const struct {
        const char* command;
        Severity severity;
        int line;
        const char* file; // "" for a message that names none
    } tools[] = {
        {"gcc -Wall -c broken.c -o /dev/null", Severity::Error, 3, "broken.c"},
        {"gcc -Wall -c broken.c -o /dev/null", Severity::Warning, 2, "broken.c"},
        {"clang -Wall -c broken.c -o /dev/null", Severity::Error, 3, "broken.c"},
        {"avr-gcc -mmcu=atmega328p -Wall -c broken.c -o /dev/null", Severity::Error, 3, "broken.c"},
        {"sdcc -mmcs51 -c broken.c -o broken.rel", Severity::Error, 3, "broken.c"},
        {"sdcc -mmcs51 -c broken.c -o broken.rel", Severity::Warning, 3, "broken.c"},
        {"sdcc -mmcs51 -c syntax.c -o syntax.rel", Severity::Error, 3, "syntax.c"},
        {"sdcc -mmcs51 unlinked.c", Severity::Warning, 0, ""},
        {"gpasm broken.asm", Severity::Warning, 3, "broken.asm"},
        {"gpasm broken.asm", Severity::Error, 4, "broken.asm"},
        {"cppcheck -q bounds.c", Severity::Error, 3, "bounds.c"},
        {"python3 broken.py", Severity::Error, 2, "broken.py"},
    };
    for (const auto& tool : tools) {
        const std::string command = tool.command;
        const std::string output = outputOf("cd '" + dir.string() + "' && " + command);
        // Puts the tool's full output into a failure report, since the wording differs between
        // tool versions.
        SCOPED_TRACE(command + "\n" + output);
        const std::string program = command.substr(0, command.find(' '));
        // `command -v` prints nothing for a program that can't be found, so a missing tool fails
        // the test instead of skipping it.
        ASSERT_FALSE(outputOf("command -v " + program).empty())
            << program << " is one of the toolchains `make deps` installs";
        ProblemReader reader;
        const std::vector<Problem> found = readAll(reader, output);
        // Searches by severity and line because a tool may report more than the one problem looked
        // for, in any order.
        const auto problem = std::find_if(found.begin(), found.end(), [&](const Problem& p) {
            return p.severity == tool.severity && p.line == tool.line;
        });
        // Must come before the file check, which dereferences the iterator.
        ASSERT_NE(problem, found.end());
        if (*tool.file == 0)
            EXPECT_EQ(problem->file, "");
        else
            EXPECT_NE(problem->file.find(tool.file), std::string::npos) << problem->file;
    }
    fs::remove_all(dir);
}

// A run's problems: each step follows its own make, the counts cover every problem while only
// the first kMostRunProblems are kept, and a line finds its problem.
TEST(OutputProblems, ARunKeepsItsProblemsInOrderAndCountsThem) {
    RunProblems run;
    // The arguments are the step, the text and the line's number in the output. The result says
    // whether the line held a problem, so a directory line gives false though it changes the
    // step's folder.
    EXPECT_FALSE(run.read(0, "make: Entering directory '/w/boot'", 0));
    EXPECT_TRUE(run.read(0, "main.c:3:1: warning: unused", 1));
    EXPECT_TRUE(run.read(1, "main.c:4: error 20: Undefined identifier 'x'", 2));
    EXPECT_FALSE(run.read(1, "compiling", 3));
    ASSERT_EQ(run.problems().size(), 2u);
    EXPECT_EQ(run.problems()[0].makeFolder, "/w/boot");
    EXPECT_EQ(run.problems()[1].makeFolder, "") << "another step's make is its own";
    EXPECT_EQ(run.problems()[1].step, 1u);
    EXPECT_EQ(run.onLine(2), std::optional<std::size_t>(1));
    EXPECT_EQ(run.onLine(3), std::nullopt);
    EXPECT_EQ(problemCounts(run.errors(), run.warnings()), "1 error, 1 warning");

    // Adds kMostRunProblems errors to the two problems already held. The list stops at its limit,
    // two are left out, and the error count becomes the limit plus the one from before.
    for (std::int64_t n = 4; n < 4 + static_cast<std::int64_t>(RunProblems::kMostRunProblems); ++n)
        run.read(1, "a.c:1: error: again", n);
    EXPECT_EQ(run.problems().size(), RunProblems::kMostRunProblems);
    EXPECT_EQ(run.leftOut(), 2u);
    EXPECT_EQ(run.errors(), 1 + static_cast<int>(RunProblems::kMostRunProblems));
    run.clear();
    EXPECT_TRUE(run.problems().empty());
    EXPECT_EQ(run.errors(), 0);

    // A kind with a count of zero is not mentioned, and a count of one takes the singular.
    const struct {
        int errors, warnings;
        const char* said;
    } counts[] = {
        {0, 0, ""}, {1, 0, "1 error"}, {3, 1, "3 errors, 1 warning"}, {0, 2, "2 warnings"}};
    for (const auto& c : counts)
        EXPECT_EQ(problemCounts(c.errors, c.warnings), c.said);
}
