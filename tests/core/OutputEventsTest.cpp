#include "core/OutputEvents.h"
#include "core/OutputRun.h"

#include <gtest/gtest.h>

using namespace kestrix;

namespace {

OutputEvent started(std::uint32_t step) {
    OutputEvent e;
    e.kind = OutputEvent::Kind::StepStarted;
    e.step = step;
    e.program = "/opt/flash";
    e.folder = "/opt";
    e.items = {"-p", "two words", ""};
    return e;
}
OutputEvent output(std::string bytes, OutputEvent::Stream stream = OutputEvent::Stream::Out) {
    OutputEvent e;
    e.kind = OutputEvent::Kind::Output;
    e.step = 1;
    e.stream = stream;
    e.bytes = std::move(bytes);
    return e;
}
OutputEvent ended(OutputEvent::End end, std::int32_t status, std::string why = {}) {
    OutputEvent e;
    e.kind = OutputEvent::Kind::StepEnded;
    e.step = 1;
    e.end = end;
    e.status = status;
    e.why = std::move(why);
    e.milliseconds = 1234;
    return e;
}

} // namespace

TEST(OutputEvents, EveryKindCrossesAStreamInAnyPiecesAndDamageIsRefused) {
    OutputEvent chainEnded, dropped, group;
    chainEnded.kind = OutputEvent::Kind::ChainEnded;
    group.kind = OutputEvent::Kind::StepGroup;
    group.step = 2;
    group.group = 4242;
    dropped.kind = OutputEvent::Kind::Dropped;
    dropped.dropped = (std::uint64_t{5} << 32) + 7;
    const std::vector<OutputEvent> events = {
        started(0),
        output(std::string("\x1b[31mbinary\0\xff", 12), OutputEvent::Stream::Err),
        ended(OutputEvent::End::Exited, 3),
        ended(OutputEvent::End::Signalled, 9),
        ended(OutputEvent::End::NotStarted, 0, "Permission denied"),
        dropped,
        group,
        chainEnded,
    };
    std::string stream;
    for (const OutputEvent& e : events)
        stream += framed(encodeOutputEvent(e));
    // Whole, and one byte at a time.
    for (const std::size_t piece : {stream.size(), std::size_t{1}}) {
        FrameSplitter splitter;
        std::vector<OutputEvent> got;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            for (const std::string& message : splitter.feed(stream.substr(at, piece)))
                got.push_back(decodeOutputEvent(message).value());
        EXPECT_EQ(got, events) << piece;
    }

    const std::string good = encodeOutputEvent(ended(OutputEvent::End::Exited, 1));
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(decodeOutputEvent(good.substr(0, length))) << length;
    EXPECT_FALSE(decodeOutputEvent(good + "x"));
    std::string badStep = good;
    badStep[9] = 3; // the step number: 0, 1 or 2 only
    EXPECT_FALSE(decodeOutputEvent(badStep));
    FrameSplitter splitter;
    EXPECT_TRUE(splitter.feed(std::string("\xff\xff\xff\x7f", 4) + "x").empty());
    EXPECT_TRUE(splitter.broken()) << "a length past the bound ends the stream";
    EXPECT_TRUE(splitter.feed(framed("ok")).empty());
}

// A tool that writes without end: the newest output is kept up to the bound, the rest is
// counted where it was left out, and the steps' starts and ends stay.
TEST(OutputEvents, TheLogKeepsTheNewestOutputAndCountsTheRest) {
    OutputLog log(350);
    log.add(started(1));
    for (int n = 0; n < 10; ++n)
        log.add(output(std::string(100, static_cast<char>('0' + n))));
    log.add(ended(OutputEvent::End::Exited, 2));
    EXPECT_EQ(log.dropped(), 700u);
    EXPECT_EQ(log.outputBytes(), 300u);
    ASSERT_EQ(log.events().size(), 6u);
    EXPECT_EQ(log.events()[0].kind, OutputEvent::Kind::StepStarted);
    EXPECT_EQ(log.events()[1].kind, OutputEvent::Kind::Dropped);
    EXPECT_EQ(log.events()[1].dropped, 700u);
    EXPECT_EQ(log.events()[2].bytes, std::string(100, '7'));
    EXPECT_EQ(log.events()[4].bytes, std::string(100, '9'));
    EXPECT_TRUE(log.failed()) << "status 2";

    OutputLog fine(10);
    fine.add(started(1));
    fine.add(ended(OutputEvent::End::Exited, 0));
    EXPECT_FALSE(fine.failed());
    fine.add(ended(OutputEvent::End::NotStarted, 0, "No such file or directory"));
    EXPECT_TRUE(fine.failed());
}

// Output that a slow window cannot take yet is left out and counted where it was, so the tool
// is never held back; what waits stays within the bound, and starts and ends always pass.
TEST(OutputEvents, TheOutboxLeavesOutWhatCannotWaitAndSaysSo) {
    OutputOutbox outbox(1000);
    outbox.put(started(1));
    for (int n = 0; n < 100; ++n)
        outbox.put(output(std::string(100, 'x')));
    EXPECT_LE(outbox.waitingBytes(), 1000u);
    outbox.put(ended(OutputEvent::End::Exited, 0));
    std::vector<OutputEvent> taken;
    FrameSplitter splitter;
    while (const auto message = outbox.take())
        for (const std::string& piece : splitter.feed(*message))
            taken.push_back(*decodeOutputEvent(piece));
    ASSERT_GE(taken.size(), 4u);
    EXPECT_EQ(taken.front(), started(1));
    EXPECT_EQ(taken.back(), ended(OutputEvent::End::Exited, 0));
    const OutputEvent& marker = taken[taken.size() - 2];
    ASSERT_EQ(marker.kind, OutputEvent::Kind::Dropped);
    std::uint64_t kept = 0;
    for (const OutputEvent& e : taken)
        if (e.kind == OutputEvent::Kind::Output)
            kept += e.bytes.size();
    EXPECT_EQ(kept + marker.dropped, 100u * 100u) << "every byte shown or counted";
    // Room again: the count goes first, then the output that fits.
    outbox.put(output(std::string(2000, 'y')));
    outbox.put(output("z"));
    const auto next = outbox.take();
    ASSERT_TRUE(next);
    const auto pieces = FrameSplitter().feed(*next);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(decodeOutputEvent(pieces[0])->dropped, 2000u);
    EXPECT_EQ(decodeOutputEvent(FrameSplitter().feed(*outbox.take())[0])->bytes, "z");
}

TEST(OutputRun, TheRequestCrossesWholeAndTheChoiceAndOpenerReadAsStored) {
    OutputRunRequest request;
    request.chain = {{"/opt/pre", {"a"}, "", true, 500},
                     {"/opt/flash", {"-p", "two words"}, "", true, -1},
                     {"", {}, "", false, 0},
                     "Flash"};
    request.wine = {true, "/home/u/.wine"};
    request.output = ToolOutput::Terminal;
    request.openAtLine = "code -g \"%FILE:%LINE:%COLUMN\"";
    request.terminal = {"/usr/bin/gnome-terminal", "--"};
    request.problems = {{"^(?P<file>[^:]+):(?P<line>\\d+)", "x"}, "/w/p.mcp", "/w/main.c"};
    const std::string bytes = encodeOutputRunRequest(request);
    EXPECT_EQ(decodeOutputRunRequest(bytes), request);
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(decodeOutputRunRequest(bytes.substr(0, length))) << length;

    // A tool's own patterns are one settings value: tabs between them, blank ones left out, a
    // tab inside one kept as its escape.
    EXPECT_EQ(storedOutputPatterns({"^(?P<file>a)", " ", "x\ty\r"}), "^(?P<file>a)\tx\\ty");
    EXPECT_EQ(outputPatternsOf("^(?P<file>a)\t\t  \tx\\ty"),
              (std::vector<std::string>{"^(?P<file>a)", "x\\ty"}));
    EXPECT_TRUE(outputPatternsOf("").empty());

    // A long run whose window opens only on a failure is told when it succeeds; a quick one, a
    // failed one (its window opened) and one with a window of its own are not.
    OutputRunRequest quiet;
    quiet.chain.tool = "Flash";
    quiet.output = ToolOutput::WindowOnFailure;
    EXPECT_EQ(finishedNotice(quiet, false, 12400), "Flash finished in 12 s");
    EXPECT_EQ(finishedNotice(quiet, false, kLongRunMs), "Flash finished in 5 s");
    EXPECT_EQ(finishedNotice(quiet, false, kLongRunMs - 1), "");
    EXPECT_EQ(finishedNotice(quiet, true, 60000), "");
    quiet.output = ToolOutput::Window;
    EXPECT_EQ(finishedNotice(quiet, false, 60000), "");
    // The terminal's last line says how the tool ended, when it is known.
    EXPECT_EQ(terminalEndLine("Flash", ProgramEnd{false, 2}),
              "[Flash has ended with status 2. Press a key to close this window.]");
    EXPECT_EQ(terminalEndLine("Flash", ProgramEnd{true, 15}),
              "[Flash has ended by signal 15. Press a key to close this window.]");
    EXPECT_EQ(terminalEndLine("Flash", std::nullopt),
              "[Flash has ended. Press a key to close this window.]");

    for (const ToolOutput output : {ToolOutput::AsStarted, ToolOutput::Window,
                                    ToolOutput::WindowOnFailure, ToolOutput::Terminal})
        EXPECT_EQ(toolOutputOf(toolOutputText(output)), output);
    EXPECT_EQ(toolOutputOf(""), ToolOutput::AsStarted) << "a file from before the choice";
    EXPECT_EQ(toolOutputOf("Window"), ToolOutput::AsStarted) << "stored texts are exact";

    const struct {
        const char* command;
        std::vector<std::string> items;
    } openers[] = {
        {"", {"xdg-open", "/w/my \"src\".c"}},
        {"code -g \"%FILE:%LINE:%COLUMN\"", {"code", "-g", "/w/my \"src\".c:12:5"}},
        {"gvim +%LINE %FILE", {"gvim", "+12", "/w/my \"src\".c"}},
    };
    for (const auto& o : openers)
        EXPECT_EQ(openAtLineItems(o.command, "/w/my \"src\".c", 12, 5), o.items) << o.command;
}

// The terminal: what the user set is used as typed; else $TERMINAL, then the system's choice,
// then the known terminals in order, each given the command the way it takes one.
TEST(OutputRun, TheTerminalIsTheOneSetOrTheFirstFound) {
    const struct {
        const char* option;
        const char* variable;
        std::vector<std::string> installed;
        std::vector<std::string> items;
    } cases[] = {
        {"", nullptr, {"xterm", "konsole"}, {"/bin/konsole", "-e"}},
        {"", nullptr, {"xterm", "x-terminal-emulator"}, {"/bin/x-terminal-emulator", "-e"}},
        {"", "kitty", {"kitty", "x-terminal-emulator"}, {"/bin/kitty"}},
        {"", "/opt/st", {"/opt/st", "xterm"}, {"/bin//opt/st", "-e"}},
        {"", "missing", {"gnome-terminal"}, {"/bin/gnome-terminal", "--"}},
        {"", "", {"wezterm"}, {"/bin/wezterm", "start", "--"}},
        {"", nullptr, {"xdg-terminal-exec", "xterm"}, {"/bin/xdg-terminal-exec"}},
        {"xterm -hold -e", "kitty", {"xterm", "kitty"}, {"/bin/xterm", "-hold", "-e"}},
        {"\"my term\" --run", nullptr, {"my term"}, {"/bin/my term", "--run"}},
        {"missing -e", nullptr, {"xterm"}, {}},
        {"", nullptr, {}, {}},
    };
    for (const auto& c : cases) {
        const auto items = terminalItems(
            c.option,
            [&c](const char* name) {
                return std::string_view(name) == "TERMINAL" ? c.variable : nullptr;
            },
            [&c](const std::string& program) -> std::optional<std::string> {
                for (const std::string& installed : c.installed)
                    if (installed == program)
                        return "/bin/" + program;
                return std::nullopt;
            });
        EXPECT_EQ(items, c.items) << c.option << " / " << (c.variable ? c.variable : "unset");
    }
}
