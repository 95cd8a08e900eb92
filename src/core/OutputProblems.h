#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

enum class Severity : std::uint8_t { Error, Warning, Note };

// What a line of a tool's output says is wrong: where (a file as written, which may be empty
// for a linker's message that names none; a line, 0 for none; a column, 0 for none), how bad,
// and what. `begin`/`end` are the bytes of the line the place spans, for a link.
struct Problem {
    std::string file;
    int line = 0;
    int column = 0;
    Severity severity = Severity::Error;
    std::string message;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Problem&) const = default;
};

// One form of message a toolchain prints, as a pattern over a whole line with the named
// groups file, line, column, severity and message (each optional). A line that matches a row
// without a severity group has the row's (a place that only explains another problem, such
// as "In file included from", is a note).
struct ProblemFormat {
    std::string_view toolchain;
    std::string_view pattern;
    Severity severity = Severity::Error;
};

// The forms recognised out of the box, tried in this order: adding a toolchain is a row.
extern const std::vector<ProblemFormat> kProblemFormats;

// The severity a toolchain's word means: "error", "fatal error", "Error" → error; "warning",
// "style", "advisory"… → warning; "note", "message", "remark", "information"… → note.
Severity severityOf(std::string_view word);

// Why a pattern a user gives cannot be used ("" when it can): it does not compile, or it has
// no group named file nor message.
std::string patternProblem(std::string_view pattern);

// The problem one of a tool's own `patterns` (the first that matches; bad ones left out) reads
// in `line`, if any: for trying patterns while they are written.
std::optional<Problem> ownPatternsProblem(const std::vector<std::string>& patterns,
                                          std::string_view line);

// What trying a tool's own `patterns` on `sample` (the first line of its last output) shows:
// "Matched in the last output's first line: main.c:12 error: bad cast", "Not matched in the
// last output's first line: <sample>", or that there is no output yet; "" for no patterns.
std::string patternTrial(const std::vector<std::string>& patterns, const std::string& sample);

// Reads a run's output line by line and says which lines are problems. It follows make's
// "Entering directory" and "Leaving directory" (the folder relative paths are taken from
// while the line is read: `makeFolder`), and Python's tracebacks, whose last frame is the
// error (told with the line that ends the traceback, which says what went wrong). A tool's
// own patterns (`extra`, each checked with patternProblem; a bad one is left out) are tried
// before the built-in forms. Every pattern runs in time linear in the line (no pattern can
// backtrack), on at most kMostProblemLineBytes of it.
class ProblemReader {
public:
    explicit ProblemReader(const std::vector<std::string>& extra = {});
    ~ProblemReader();
    ProblemReader(ProblemReader&&) noexcept;
    ProblemReader& operator=(ProblemReader&&) noexcept;

    // The problems `line` (without its line break) completes: usually none or one.
    std::vector<Problem> read(std::string_view line);
    // The folder make was in when the last line was read ("" for the step's own).
    const std::string& makeFolder() const;

private:
    struct Patterns;
    std::unique_ptr<Patterns> patterns_;
    std::vector<std::string> folders_;
    // A traceback's innermost frame so far, told when the traceback ends.
    bool inTraceback_ = false;
    Problem frame_;
};

inline constexpr std::size_t kMostProblemLineBytes = 4096;

// A problem of a run, where it was told: the step, the line of the run's output (counted
// from 0 over the whole run) and the folder make was in.
struct RunProblem {
    Problem problem;
    std::size_t step = 1;
    std::int64_t line = 0;
    std::string makeFolder;
};

// The problems of one run of a chain, in the order of its output: one reader per step (each
// follows its own make), at most kMostRunProblems kept and the rest counted.
class RunProblems {
public:
    explicit RunProblems(std::vector<std::string> patterns = {});

    // Line `line` of the run's output, a whole line that step `step` wrote. True when it
    // added a problem.
    bool read(std::size_t step, std::string_view text, std::int64_t line);
    const std::vector<RunProblem>& problems() const { return problems_; }
    // Problems beyond kMostRunProblems, counted but not kept.
    std::size_t leftOut() const { return leftOut_; }
    int errors() const { return errors_; }
    int warnings() const { return warnings_; }
    // The index of the problem on `line`, if any.
    std::optional<std::size_t> onLine(std::int64_t line) const;
    // A new run of the same chain.
    void clear();

    static constexpr std::size_t kMostRunProblems = 10000;

private:
    std::vector<std::string> patterns_;
    std::array<ProblemReader, 3> readers_;
    std::vector<RunProblem> problems_;
    std::size_t leftOut_ = 0;
    int errors_ = 0;
    int warnings_ = 0;
};

// How many errors and warnings a run had, for a window's title: "3 errors, 1 warning",
// "1 error", "2 warnings"; "" for none.
std::string problemCounts(int errors, int warnings);

} // namespace kestrix
