#include "core/OutputProblems.h"

#include "core/IntText.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <map>

namespace kestrix {

namespace {

// A file as these tools print it: a path up to the ':' before the line, a Windows drive
// allowed in front (a compiler under Wine); blanks inside are kept.
#define KX_FILE R"re((?P<file>(?:[A-Za-z]:)?[^:"\[\]()]+?))re"

} // namespace

// clang-format off
const std::vector<ProblemFormat> kProblemFormats = {
    // gcc, clang, armclang, avr-gcc, XC16, XC32, XC8 v2, and cppcheck's default template:
    // file:line[:col]: severity: message. XC8 v1 leaves the column empty ("12::").
    {"gcc", "^" KX_FILE R"re(:(?P<line>\d+):(?:(?P<column>\d*):)? (?P<severity>fatal error|error|warning|note|style|performance|portability|information|advisory): (?P<message>.*)$)re"},
    // SDCC: file:line: error 20: message, and its parser's "syntax error: token -> '}' ; column 37".
    {"sdcc", "^" KX_FILE R"re(:(?P<line>\d+): (?P<severity>error|warning) (?P<message>\d+: .*)$)re"},
    {"sdcc", "^" KX_FILE R"re(:(?P<line>\d+): (?P<message>syntax error: .*?)(?: ; column (?P<column>\d+))?$)re"},
    // GNU ld: a reference it could not resolve, by source line or by object section.
    {"ld", "^" KX_FILE R"re(:(?P<line>\d+): (?P<message>(?:undefined reference|multiple definition).*)$)re"},
    {"ld", "^" KX_FILE R"re(:\(\S+\): (?P<message>.*)$)re"},
    {"ld", R"re(^(?:\S*/)?\S*ld(?:\.\w+)?: (?P<message>cannot find .*)$)re"},
    // SDCC's linker names no file.
    {"aslink", R"re(^\?ASlink-(?P<severity>Warning|Error)-(?P<message>.*)$)re"},
    // gputils: file:line:Error [113] message; gpasm 1.4 writes "Error[113]   message".
    {"gpasm", "^" KX_FILE R"re(:(?P<line>\d+):(?P<severity>Error|Warning|Message) ?(?P<message>\[\d+\].*)$)re"},
    // IAR: "file",line  Error[Pe020]: message.
    {"iar", R"re(^"(?P<file>[^"]+)",(?P<line>\d+)\s+(?P<severity>Fatal error|Error|Warning|Remark)(?P<message>\[\w+\]:.*)$)re"},
    // Keil armcc: "file", line 12: Error:  #20: message.
    {"armcc", R"re(^"(?P<file>[^"]+)", line (?P<line>\d+): (?P<severity>Fatal error|Error|Warning|Remark):\s+(?P<message>.*)$)re"},
    // Keil C51: *** ERROR C202 IN LINE 12 OF main.c: message.
    {"c51", R"re(^\*\*\* (?P<severity>ERROR|WARNING) \w+ IN LINE (?P<line>\d+) OF (?P<file>[^:]+): (?P<message>.*)$)re"},
    // MSVC: file(line[,col]): error C2065: message.
    {"msvc", R"re(^(?P<file>(?:[A-Za-z]:)?[^:(]+)\((?P<line>\d+)(?:,(?P<column>\d+))?\)\s*: (?P<severity>fatal error|error|warning|note) (?P<message>\w+: .*)$)re"},
    // cppcheck's older template: [file:line]: (error) message.
    {"cppcheck", R"re(^\[(?P<file>[^:\]]+):(?P<line>\d+)\]: \((?P<severity>\w+)\) (?P<message>.*)$)re"},
    // gcc's context: where an including file names the one with the problem.
    {"gcc", R"re(^In file included from )re" KX_FILE R"re(:(?P<line>\d+)(?::(?P<column>\d+))?[:,]$)re", Severity::Note},
    {"gcc", R"re(^\s+from )re" KX_FILE R"re(:(?P<line>\d+)(?::(?P<column>\d+))?[:,]$)re", Severity::Note},
};
// clang-format on

#undef KX_FILE

namespace {

// Lines the reader follows rather than reports.
const RE2& makeEnters() {
    static const RE2 re(R"re(^\S*make(?:\[\d+\])?: Entering directory [`'"](.*)['"]$)re");
    return re;
}
const RE2& makeLeaves() {
    static const RE2 re(R"re(^\S*make(?:\[\d+\])?: Leaving directory [`'"](.*)['"]$)re");
    return re;
}
const RE2& pythonFrame() {
    static const RE2 re(R"re(^  File "([^"]+)", line (\d+)(?:, in .*)?$)re");
    return re;
}

RE2::Options options() {
    RE2::Options o;
    o.set_log_errors(false);
    o.set_max_mem(8 << 20);
    return o;
}

// One compiled pattern with the places of its groups.
struct Compiled {
    std::unique_ptr<RE2> re;
    Severity severity = Severity::Error;
    int file = -1, line = -1, column = -1, severity_ = -1, message = -1;

    Compiled(std::string_view pattern, Severity fixed)
        : re(std::make_unique<RE2>(re2::StringPiece(pattern.data(), pattern.size()), options())),
          severity(fixed) {
        if (!re->ok())
            return;
        const std::map<std::string, int>& groups = re->NamedCapturingGroups();
        const auto at = [&groups](const char* name) {
            const auto found = groups.find(name);
            return found == groups.end() ? -1 : found->second;
        };
        file = at("file");
        line = at("line");
        column = at("column");
        severity_ = at("severity");
        message = at("message");
    }

    // The problem `text` is, when the pattern matches it (`anchored`: the whole line).
    bool match(std::string_view text, bool anchored, Problem& problem) const {
        const int groups = re->NumberOfCapturingGroups() + 1;
        std::vector<re2::StringPiece> found(static_cast<std::size_t>(groups));
        if (!re->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(),
                       anchored ? RE2::ANCHOR_BOTH : RE2::UNANCHORED, found.data(), groups))
            return false;
        const auto group = [&found](int n) {
            return n > 0 && found[static_cast<std::size_t>(n)].data()
                       ? std::string_view(found[static_cast<std::size_t>(n)].data(),
                                          found[static_cast<std::size_t>(n)].size())
                       : std::string_view();
        };
        problem = Problem{};
        problem.file = std::string(group(file));
        problem.line = intTextOr(group(line), 0);
        problem.column = intTextOr(group(column), 0);
        problem.severity =
            severity_ > 0 && !group(severity_).empty() ? severityOf(group(severity_)) : severity;
        problem.message = std::string(group(message));
        // The place: from the file's start to the end of the last number given.
        if (!group(file).empty()) {
            problem.begin = static_cast<std::size_t>(group(file).data() - text.data());
            std::string_view last = group(column).empty() ? group(line) : group(column);
            if (last.empty())
                last = group(file);
            problem.end = static_cast<std::size_t>(last.data() - text.data()) + last.size();
            if (problem.end < problem.begin)
                problem.end = problem.begin + group(file).size();
        }
        return true;
    }
};

} // namespace

struct ProblemReader::Patterns {
    std::vector<Compiled> own;
    std::vector<Compiled> builtIn;
    re2::RE2::Set set{options(), RE2::ANCHOR_BOTH};
    bool setReady = false;
};

Severity severityOf(std::string_view word) {
    for (const std::string_view error : {"fatal", "error"})
        if (startsIgnoringCase(word, error))
            return Severity::Error;
    for (const std::string_view note : {"note", "message", "remark", "info"})
        if (startsIgnoringCase(word, note))
            return Severity::Note;
    return Severity::Warning;
}

std::string patternProblem(std::string_view pattern) {
    const RE2 re(re2::StringPiece(pattern.data(), pattern.size()), options());
    if (!re.ok())
        return "The pattern does not compile: " + re.error();
    const auto& groups = re.NamedCapturingGroups();
    if (!groups.contains("file") && !groups.contains("message"))
        return "The pattern needs a group named file or message, such as (?P<file>[^:]+).";
    return {};
}

std::optional<Problem> ownPatternsProblem(const std::vector<std::string>& patterns,
                                          std::string_view line) {
    line = line.substr(0, kMostProblemLineBytes);
    Problem problem;
    for (const std::string& pattern : patterns)
        if (patternProblem(pattern).empty() &&
            Compiled(pattern, Severity::Error).match(line, false, problem))
            return problem;
    return std::nullopt;
}

std::string patternTrial(const std::vector<std::string>& patterns, const std::string& sample) {
    if (patterns.empty())
        return {};
    if (sample.empty())
        return "No output of this tool yet to try the patterns on.";
    const auto problem = ownPatternsProblem(patterns, sample);
    if (!problem)
        return "Not matched in the last output's first line: " + sample;
    std::string said = "Matched in the last output's first line: ";
    if (!problem->file.empty())
        said +=
            problem->file + (problem->line > 0 ? ":" + std::to_string(problem->line) : "") + " ";
    said += problem->severity == Severity::Error     ? "error"
            : problem->severity == Severity::Warning ? "warning"
                                                     : "note";
    if (!problem->message.empty())
        said += ": " + problem->message;
    return said;
}

ProblemReader::ProblemReader(const std::vector<std::string>& extra)
    : patterns_(std::make_unique<Patterns>()) {
    for (const std::string& pattern : extra)
        if (patternProblem(pattern).empty())
            patterns_->own.emplace_back(pattern, Severity::Error);
    for (const ProblemFormat& format : kProblemFormats) {
        patterns_->builtIn.emplace_back(format.pattern, format.severity);
        patterns_->set.Add(re2::StringPiece(format.pattern.data(), format.pattern.size()), nullptr);
    }
    patterns_->setReady = patterns_->set.Compile();
}

ProblemReader::~ProblemReader() = default;
ProblemReader::ProblemReader(ProblemReader&&) noexcept = default;
ProblemReader& ProblemReader::operator=(ProblemReader&&) noexcept = default;

const std::string& ProblemReader::makeFolder() const {
    static const std::string none;
    return folders_.empty() ? none : folders_.back();
}

std::vector<Problem> ProblemReader::read(std::string_view line) {
    if (line.size() > kMostProblemLineBytes)
        line = line.substr(0, kMostProblemLineBytes);
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const re2::StringPiece text(line.data(), line.size());
    std::vector<Problem> problems;

    // A traceback goes on while its lines are indented; the first that is not says what
    // went wrong, in the innermost frame.
    std::string file, number_;
    if (line.starts_with("  File \"") && RE2::FullMatch(text, pythonFrame(), &file, &number_)) {
        inTraceback_ = true;
        // Its place is on the frame's line, not on the line that tells it.
        frame_ = Problem{file, intTextOr(number_, 0), 0, Severity::Error, {}, 0, 0};
        return problems;
    }
    if (inTraceback_ && !line.empty() && line.front() != ' ' && line.front() != '\t') {
        inTraceback_ = false;
        if (!line.starts_with("Traceback ")) {
            Problem told = frame_;
            told.message = std::string(line);
            problems.push_back(std::move(told));
        }
    }

    // The patterns are tried only on lines that could match them: most lines of a build are
    // commands and source, and a quick look passes them by.
    const bool aboutMake = line.find("ing directory ") != std::string_view::npos;
    std::string folder;
    if (aboutMake && RE2::FullMatch(text, makeEnters(), &folder)) {
        folders_.push_back(folder);
        return problems;
    }
    if (aboutMake && RE2::FullMatch(text, makeLeaves(), &folder)) {
        if (!folders_.empty())
            folders_.pop_back();
        return problems;
    }

    Problem problem;
    for (const Compiled& own : patterns_->own)
        if (own.match(line, false, problem)) {
            problems.push_back(std::move(problem));
            return problems;
        }
    // Every built-in form holds a digit (a line or a message number) or starts as a linker's
    // or checker's message without one.
    const bool mayMatch = line.find_first_of("0123456789") != std::string_view::npos ||
                          line.starts_with('?') || line.find("ld") != std::string_view::npos;
    if (!patterns_->setReady || !mayMatch)
        return problems;
    std::vector<int> matched;
    if (!patterns_->set.Match(text, &matched) || matched.empty())
        return problems;
    const int first = *std::min_element(matched.begin(), matched.end());
    if (patterns_->builtIn[static_cast<std::size_t>(first)].match(line, true, problem))
        problems.push_back(std::move(problem));
    return problems;
}

RunProblems::RunProblems(std::vector<std::string> patterns)
    : patterns_(std::move(patterns)), readers_{ProblemReader(patterns_), ProblemReader(patterns_),
                                               ProblemReader(patterns_)} {}

bool RunProblems::read(std::size_t step, std::string_view text, std::int64_t line) {
    ProblemReader& reader = readers_[std::min<std::size_t>(step, 2)];
    bool added = false;
    for (Problem& problem : reader.read(text)) {
        if (problem.severity == Severity::Error)
            ++errors_;
        else if (problem.severity == Severity::Warning)
            ++warnings_;
        if (problems_.size() >= kMostRunProblems) {
            ++leftOut_;
            continue;
        }
        problems_.push_back({std::move(problem), step, line, reader.makeFolder()});
        added = true;
    }
    return added;
}

std::optional<std::size_t> RunProblems::onLine(std::int64_t line) const {
    const auto found = std::lower_bound(
        problems_.begin(), problems_.end(), line,
        [](const RunProblem& problem, std::int64_t wanted) { return problem.line < wanted; });
    if (found == problems_.end() || found->line != line)
        return std::nullopt;
    return static_cast<std::size_t>(found - problems_.begin());
}

void RunProblems::clear() {
    *this = RunProblems(std::move(patterns_));
}

std::string problemCounts(int errors, int warnings) {
    const auto counted = [](int n, const char* one, const char* many) {
        return std::to_string(n) + ' ' + (n == 1 ? one : many);
    };
    std::string text;
    if (errors > 0)
        text = counted(errors, "error", "errors");
    if (warnings > 0)
        text += (text.empty() ? "" : ", ") + counted(warnings, "warning", "warnings");
    return text;
}

} // namespace kestrix
