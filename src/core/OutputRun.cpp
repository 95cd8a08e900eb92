/*
 * Turns a tool's output settings into what a run needs and back: the output choice and message
 * patterns to and from stored text, a run request to and from bytes, and the item lists that open
 * an editor or a terminal. The functions share constant tables and keep no other state between
 * calls. The encoder and the decoder walk the request's fields in the same order, so a field added
 * to one must be added to the other at the same place. Environment and PATH look-ups come in as
 * callbacks.
 */
#include "core/OutputRun.h"

#include "core/CommandLine.h"
#include "core/ToolTable.h"
#include "core/WireFormat.h"

#include <array>

namespace kestrix {

namespace {

// Each choice's stored text and caption, in the enum's order.
struct OutputNames {
    std::string_view text;
    std::string_view caption;
};
// Indexed by the enum's value, so a new choice needs its row at the matching place.
constexpr std::array<OutputNames, 4> kOutputNames = {
    {{"inherit", "As started"},
     {"window", "Kestrix window"},
     {"window-on-failure", "Kestrix window if it fails"},
     {"terminal", "Terminal"}}};
constexpr std::string_view kRequestMagic = "KXOR5";
constexpr std::uint32_t kMaxTerminalItems = 64;

// Terminals and how each takes the command it runs; the order is the order they are tried in
// when neither the Options nor $TERMINAL name one. A terminal not listed is given "-e", which
// x-terminal-emulator must take.
struct KnownTerminal {
    // Compared with the name after the last '/', so it holds no folder.
    std::string_view program;
    // Goes between the program and the command to run; empty when the command follows the program
    // directly.
    std::vector<std::string> before;
    // A row with false still supplies its `before` when $TERMINAL names that program.
    bool tried; // looked for when nothing names a terminal
};
const std::vector<KnownTerminal>& knownTerminals() {
    static const std::vector<KnownTerminal> terminals = {
        {"x-terminal-emulator", {"-e"}, true},
        {"xdg-terminal-exec", {}, true},
        {"gnome-terminal", {"--"}, true},
        {"konsole", {"-e"}, true},
        {"xfce4-terminal", {"-x"}, true},
        {"kitty", {}, true},
        {"alacritty", {"-e"}, true},
        {"foot", {}, true},
        {"wezterm", {"start", "--"}, true},
        {"urxvt", {"-e"}, true},
        {"xterm", {"-e"}, true},
        {"kgx", {"--"}, false},
        {"ptyxis", {"--"}, false},
        {"tilix", {"-e"}, false},
    };
    return terminals;
}

// Works in one pass over the original text: the search resumes after the name just replaced, so a
// value that itself contains `name` is not replaced again. With "+%LINE" and "12", it copies "+",
// adds "12" and ends with the empty tail. `name` must not be empty, or `from` would never advance.
std::string replacedAll(std::string text, std::string_view name, const std::string& value) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, from)) {
        out.append(text, from, at - from);
        out += value;
        from = at + name.size();
    }
    out.append(text, from);
    return out;
}

} // namespace

std::string_view toolOutputText(ToolOutput output) {
    return kOutputNames[static_cast<std::size_t>(output)].text;
}

std::string_view toolOutputCaption(ToolOutput output) {
    return kOutputNames[static_cast<std::size_t>(output)].caption;
}

// The match is exact, case included: "Window" gives AsStarted.
ToolOutput toolOutputOf(std::string_view stored) {
    for (std::size_t n = 0; n < kOutputNames.size(); ++n)
        if (kOutputNames[n].text == stored)
            return static_cast<ToolOutput>(n);
    return ToolOutput::AsStarted;
}

std::vector<std::string> outputPatternsOf(std::string_view stored) {
    std::vector<std::string> patterns;
    while (!stored.empty()) {
        const std::size_t tab = stored.find('\t');
        const std::string_view one = stored.substr(0, tab);
        // Blanks only decide whether a pattern is skipped; a kept one retains its leading and
        // trailing blanks, which count in a regular expression.
        if (one.find_first_not_of(' ') != std::string_view::npos)
            patterns.emplace_back(one);
        // Without this exit, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // not end.
        if (tab == std::string_view::npos)
            break;
        stored.remove_prefix(tab + 1);
    }
    return patterns;
}

std::string storedOutputPatterns(const std::vector<std::string>& patterns) {
    std::string stored;
    for (const std::string& pattern : patterns) {
        if (pattern.find_first_not_of(" \r\n") == std::string::npos)
            continue;
        if (!stored.empty())
            stored += '\t';
        for (const char c : pattern) {
            // A raw tab would split the pattern in two when read back, so it becomes a backslash
            // and a 't'.
            if (c == '\t')
                stored += "\\t";
            else if (c != '\r' && c != '\n')
                stored += c;
        }
    }
    return stored;
}

ProblemSources problemSourcesOf(const ToolRow& row, const ProgramMacros& macros) {
    // A result equal to the macro's own name means it was not replaced, which counts as no file,
    // as does an empty `macros`.
    const auto value = [&macros](const char* macro) {
        std::string text = macros ? withNativeValues(macros, macro) : std::string();
        return text == macro ? std::string() : text;
    };
    return {outputPatternsOf(row[ToolField::OutputPatterns]), value("%PROJECT_FILE_NAME"),
            value("%UNIT_FILE_NAME")};
}

std::string finishedNotice(const OutputRunRequest& request, bool failed,
                           std::uint32_t milliseconds) {
    if (!request.onlyOnFailure() || failed || milliseconds < kLongRunMs)
        return {};
    // Rounds to the nearest second: 5499 ms gives "5 s", 5500 ms gives "6 s".
    return request.chain.tool + " finished in " + std::to_string((milliseconds + 500) / 1000) +
           " s";
}

std::string terminalEndLine(const std::string& tool, const std::optional<ProgramEnd>& end) {
    // Without an `end` the line just says the tool has ended; with one it adds, for example, "
    // with status 2" or " by signal 9".
    const std::string how = !end             ? std::string()
                            : end->signalled ? " by signal " + std::to_string(end->number)
                                             : " with status " + std::to_string(end->number);
    return "[" + tool + " has ended" + how + ". Press a key to close this window.]";
}

std::string encodeOutputRunRequest(const OutputRunRequest& request) {
    WireWriter out(kRequestMagic);
    writeChain(out, request.chain);
    out.number(request.wine.active ? 1 : 0);
    out.text(request.wine.prefix);
    out.number(static_cast<std::uint32_t>(request.output));
    out.text(request.openAtLine);
    // The count goes first, so the decoder knows how many texts to read.
    out.number(static_cast<std::uint32_t>(request.terminal.size()));
    for (const std::string& item : request.terminal)
        out.text(item);
    writeProblemSources(out, request.problems);
    return out.take();
}

std::optional<OutputRunRequest> decodeOutputRunRequest(std::string_view bytes) {
    WireReader in(bytes, kRequestMagic, std::size_t{8} << 20);
    OutputRunRequest request;
    request.chain = readChain(in);
    const auto flag = [&in] {
        const std::uint32_t value = in.number();
        if (value > 1)
            in.fail();
        return value == 1;
    };
    request.wine.active = flag();
    request.wine.prefix = in.text();
    const std::uint32_t output = in.number();
    // Terminal must stay the enum's last value, as it is the upper bound here.
    if (output > static_cast<std::uint32_t>(ToolOutput::Terminal))
        in.fail();
    request.output = static_cast<ToolOutput>(output);
    request.openAtLine = in.text();
    const std::uint32_t items = in.number();
    if (items > kMaxTerminalItems)
        in.fail();
    // fail() does not leave this function, so the loop needs its own bound: a huge count still
    // reads at most 64 items.
    for (std::uint32_t n = 0; n < items && n < kMaxTerminalItems; ++n)
        request.terminal.push_back(in.text());
    request.problems = readProblemSources(in);
    // The one place where bad input is turned away: the checks above only mark the reader, and a
    // partly filled request is dropped here.
    if (!in.finished())
        return std::nullopt;
    return request;
}

std::vector<std::string> openAtLineItems(std::string_view command, const std::string& file,
                                         int line, int column) {
    std::vector<std::string> items =
        splitCommandLine(std::string(command.empty() ? kDefaultOpenAtLine : command));
    // The file's name goes in last, so a file named like a macro is not replaced in turn.
    for (std::string& item : items)
        item =
            replacedAll(replacedAll(replacedAll(std::move(item), "%COLUMN", std::to_string(column)),
                                    "%LINE", std::to_string(line)),
                        "%FILE", file);
    return items;
}

std::vector<std::string>
terminalItems(std::string_view option, const std::function<const char*(const char*)>& variable,
              const std::function<std::optional<std::string>(const std::string&)>& resolve) {
    // Gives an empty list when there is no program or `resolve` does not find it, which callers
    // take as a cue to try the next one.
    const auto named = [&resolve](std::vector<std::string> items,
                                  bool known) -> std::vector<std::string> {
        if (items.empty())
            return {};
        const auto program = resolve(items[0]);
        if (!program)
            return {};
        // A command with items of its own is taken to say already how it receives the command to
        // run, so only a bare program gets `before`.
        if (known && items.size() == 1) {
            // With no '/', rfind gives npos and npos + 1 is 0, so the whole name is kept;
            // "/usr/bin/kitty" gives "kitty".
            const std::string name = items[0].substr(items[0].rfind('/') + 1);
            std::vector<std::string> before{"-e"};
            for (const KnownTerminal& terminal : knownTerminals())
                if (terminal.program == name)
                    before = terminal.before;
            items.insert(items.end(), before.begin(), before.end());
        }
        // Replaced last, because the table is searched by the name as given, not by the resolved
        // path.
        items[0] = *program;
        return items;
    };
    // What the user typed is used as typed: its own items say how the command is given.
    if (!option.empty())
        return named(splitCommandLine(std::string(option)), false);
    // Unlike the option above, which is final even when its program is not found, a $TERMINAL that
    // does not resolve falls through to the list.
    if (const char* chosen = variable("TERMINAL"); chosen && *chosen)
        if (auto items = named(splitCommandLine(chosen), true); !items.empty())
            return items;
    for (const KnownTerminal& terminal : knownTerminals())
        if (terminal.tried)
            if (auto items = named({std::string(terminal.program)}, true); !items.empty())
                return items;
    return {};
}

} // namespace kestrix
