#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// What a chain run whose output Kestrix reads tells the window that shows it, in the order it
// happened. One struct serves every kind; each kind uses the fields named beside it.
struct OutputEvent {
    // StepGroup came later: a window that does not know it passes it over.
    enum class Kind : std::uint8_t {
        StepStarted,
        Output,
        StepEnded,
        ChainEnded,
        Dropped,
        StepGroup
    };
    enum class End : std::uint8_t { Exited, Signalled, NotStarted };
    enum class Stream : std::uint8_t { Out = 1, Err = 2 };

    Kind kind = Kind::Output;
    std::uint32_t step = 0; // 0 run before, 1 main, 2 run after (not ChainEnded, Dropped)
    // StepStarted: the program as stored, its folder and its items as started.
    std::string program;
    std::string folder;
    std::vector<std::string> items;
    // Output: which stream, and what it wrote.
    Stream stream = Stream::Out;
    std::string bytes;
    // StepEnded: how; the exit status or signal number; why it did not start; how long it ran.
    End end = End::Exited;
    std::int32_t status = 0;
    std::string why;
    std::uint32_t milliseconds = 0;
    // Dropped: how many bytes of output were left out here.
    std::uint64_t dropped = 0;
    // StepGroup: the process group the step runs in, which the window can still end when the
    // runner is gone.
    std::uint32_t group = 0;

    bool operator==(const OutputEvent&) const = default;
    // A step that ended with a non-zero status, by a signal, or did not start.
    bool failedStep() const {
        return kind == Kind::StepEnded && (end != End::Exited || status != 0);
    }
};

// The largest message: an output chunk is read in far smaller pieces.
inline constexpr std::size_t kMaxOutputMessageBytes = 1u << 20;

// One event as a message, and back; a damaged or foreign message decodes as nothing.
std::string encodeOutputEvent(const OutputEvent& event);
std::optional<OutputEvent> decodeOutputEvent(std::string_view bytes);

// Messages on a byte stream: each one preceded by its 32-bit length.
std::string framed(std::string_view message);
// The whole messages of a stream read in pieces. A length past kMaxOutputMessageBytes makes
// the stream broken: nothing more is taken from it.
class FrameSplitter {
public:
    std::vector<std::string> feed(std::string_view bytes);
    bool broken() const { return broken_; }

private:
    std::string pending_;
    bool broken_ = false;
};

// A run's events, with its output bounded: past `maxOutputBytes` in all, the oldest output is
// left out, a Dropped event standing where it was and counting it, so a tool that writes
// without end costs a fixed amount of memory. Steps' starts and ends are always kept.
class OutputLog {
public:
    explicit OutputLog(std::size_t maxOutputBytes) : max_(maxOutputBytes) {}
    void add(OutputEvent event);
    const std::deque<OutputEvent>& events() const { return events_; }
    std::uint64_t dropped() const { return dropped_; }
    std::size_t outputBytes() const { return outputBytes_; }
    // Whether a step failed so far.
    bool failed() const { return failed_; }

private:
    std::size_t max_;
    std::deque<OutputEvent> events_;
    std::size_t outputBytes_ = 0;
    std::uint64_t dropped_ = 0;
    bool failed_ = false;
};

// The messages on their way to a window that may read slower than a tool writes (a single
// endless line, a stopped window): output that would make more than `maxBytes` wait is left
// out, a Dropped event counting it where it was once there is room again, so whoever puts
// never waits for whoever takes. A step's start and end and the run's end always go through.
class OutputOutbox {
public:
    explicit OutputOutbox(std::size_t maxBytes) : max_(maxBytes) {}
    void put(const OutputEvent& event);
    // A message that must arrive whatever waits (the run's request, a late window's replay
    // of the kept log, itself bounded).
    void putAlways(std::string message);
    // The next framed message, or nothing when none waits.
    std::optional<std::string> take();
    bool empty() const { return messages_.empty(); }
    std::size_t waitingBytes() const { return bytes_; }
    void clear();

private:
    void push(std::string message);

    std::size_t max_;
    std::deque<std::string> messages_;
    std::size_t bytes_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace kestrix
