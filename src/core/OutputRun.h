#pragma once

#include "core/LaunchChain.h"
#include "core/WinePaths.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// Where a chosen tool's output goes: wherever Kestrix's own goes (as started), a Kestrix
// window while it runs, a Kestrix window only when a step fails, or a terminal.
enum class ToolOutput : std::uint8_t { AsStarted, Window, WindowOnFailure, Terminal };

// The stored text of each ("inherit", "window", "window-on-failure", "terminal"), and back:
// an empty or unknown text is AsStarted, what every tool had before the choice existed.
std::string_view toolOutputText(ToolOutput output);
ToolOutput toolOutputOf(std::string_view stored);
// What the dialog and the grid call each: "As started", "Kestrix window", "Kestrix window if
// it fails", "Terminal".
std::string_view toolOutputCaption(ToolOutput output);
// The choices the add/edit dialog offers, in its order.
inline constexpr ToolOutput kOfferedOutputs[] = {ToolOutput::AsStarted, ToolOutput::Window,
                                                 ToolOutput::WindowOnFailure, ToolOutput::Terminal};
// Whether kestrix-run runs a tool of this choice (all but AsStarted).
inline bool runByOutputRunner(ToolOutput output) {
    return output != ToolOutput::AsStarted;
}

// The two commands of Options that a run's output needs, as the user typed them ("" for
// the defaults): the one that opens a file at a line, and the terminal.
struct OutputCommands {
    std::string openAtLine;
    std::string terminal;
    bool operator==(const OutputCommands&) const = default;
};
// What a tool added in the dialog gets: a word when it fails, and silence otherwise.
inline constexpr ToolOutput kNewToolOutput = ToolOutput::WindowOnFailure;

// What an output window reads a run's problems with: the tool's own message patterns
// (outputPatternsOf), and the host's project and unit files by their Unix paths ("" none),
// where relative paths in messages are also looked for.
struct ProblemSources {
    std::vector<std::string> patterns;
    std::string projectFile;
    std::string unitFile;
    bool operator==(const ProblemSources&) const = default;
};

// A tool's own patterns as the settings file keeps them, one value: each pattern without its
// line break, joined by tabs (a tab a pattern held is kept as the escape \t, which matches the
// same). Blank patterns are left out.
std::vector<std::string> outputPatternsOf(std::string_view stored);
std::string storedOutputPatterns(const std::vector<std::string>& patterns);

// The problem sources of a row's run: its patterns, and the project and unit files as a Unix
// program gets them from `macros`.
ProblemSources problemSourcesOf(const ToolRow& row, const ProgramMacros& macros);

// What a launcher hands to the program that runs a chain with its output read, and that
// program to the window it opens: the chain as resolved (the tool's name with it), the Wine
// context its programs start in, where the output goes (a window, a window on failure, or a
// terminal), the command that opens a file at a line ("" for the default), and for a terminal
// the terminal's program and the items that come before the command it runs, and what the
// window reads problems with.
struct OutputRunRequest {
    ResolvedChain chain;
    WineContext wine;
    ToolOutput output = ToolOutput::Window;
    std::string openAtLine;
    std::vector<std::string> terminal;
    ProblemSources problems{};
    bool onlyOnFailure() const { return output == ToolOutput::WindowOnFailure; }
    bool operator==(const OutputRunRequest&) const = default;
};
std::string encodeOutputRunRequest(const OutputRunRequest& request);
std::optional<OutputRunRequest> decodeOutputRunRequest(std::string_view bytes);

// A run whose window opens only on a failure and that succeeded after this long is told on
// the desktop when it ends: the user may have stopped waiting for it.
inline constexpr std::uint32_t kLongRunMs = 5000;
// That notice's summary ("Flash finished in 12 s"), or "" for a run not told: one with a
// window of its own, one that failed (its window says so), or a quick one.
std::string finishedNotice(const OutputRunRequest& request, bool failed,
                           std::uint32_t milliseconds);
// How a program ended: its exit status, or the signal that ended it.
struct ProgramEnd {
    bool signalled = false;
    int number = 0;
    bool operator==(const ProgramEnd&) const = default;
};
// The line a terminal shows when the chain has ended: how the tool ended (when it was waited
// for to its end), then the key that closes it.
std::string terminalEndLine(const std::string& tool, const std::optional<ProgramEnd>& end);

// The program, installed beside kestrix, that runs such a chain and opens its window.
inline constexpr std::string_view kOutputRunner = "kestrix-run";

// What the window asks of the run: a one-byte message each.
enum class OutputCommand : std::uint8_t { Stop = 1, RunAgain = 2 };

// The default command that opens a file at a line: the desktop's opener, which takes no line.
inline constexpr std::string_view kDefaultOpenAtLine = "xdg-open \"%FILE\"";

// The program and items of the open-at-line command for one place: the command split like a
// tool's argument string first, then %FILE, %LINE and %COLUMN replaced inside each item, so a
// file name with blanks or quotes stays one item. Empty when the command names no program.
std::vector<std::string> openAtLineItems(std::string_view command, const std::string& file,
                                         int line, int column);

// The terminal a tool runs in: its program, found with `resolve` (a PATH look-up), and the
// items that come before the command to run. The Options command when set (split like a
// tool's argument string, its first item the program); else $TERMINAL (`variable` reads the
// environment), x-terminal-emulator, xdg-terminal-exec, then a short list of known terminals.
// Each known one is given the command the way it takes one ("-e", "--", or nothing).
// Empty when none is found.
std::vector<std::string>
terminalItems(std::string_view option, const std::function<const char*(const char*)>& variable,
              const std::function<std::optional<std::string>(const std::string&)>& resolve);

} // namespace kestrix
