/*
 * Turns output events into bytes and back, and bounds how much output is held on the way. A
 * message passes through encodeOutputEvent, framed, FrameSplitter and decodeOutputEvent in that
 * order. OutputOutbox queues frames and refuses new output when full, while OutputLog keeps events
 * and gives up its oldest output; both put a Dropped event with a byte count where output was
 * lost.
 */
#include "core/OutputEvents.h"

#include "core/WireFormat.h"

#include <utility>

namespace kestrix {

namespace {

constexpr std::string_view kEventMagic = "KXOE1";

} // namespace

std::string encodeOutputEvent(const OutputEvent& event) {
    WireWriter out(kEventMagic);
    out.number(static_cast<std::uint32_t>(event.kind));
    // The order of these calls is the format: decodeOutputEvent reads the same fields in the same
    // order, so a change here needs its match there.
    switch (event.kind) {
    case OutputEvent::Kind::StepStarted:
        out.number(event.step);
        out.text(event.program);
        out.text(event.folder);
        out.texts(event.items);
        break;
    case OutputEvent::Kind::Output:
        out.number(event.step);
        out.number(static_cast<std::uint32_t>(event.stream));
        out.text(event.bytes);
        break;
    case OutputEvent::Kind::StepEnded:
        out.number(event.step);
        out.number(static_cast<std::uint32_t>(event.end));
        out.number(static_cast<std::uint32_t>(event.status));
        out.text(event.why);
        out.number(event.milliseconds);
        break;
    case OutputEvent::Kind::ChainEnded:
        break;
    case OutputEvent::Kind::Dropped:
        // The 64-bit count travels as two halves, low first: 5000000000 becomes 705032704 and 1.
        out.number(static_cast<std::uint32_t>(event.dropped & 0xffffffffu));
        out.number(static_cast<std::uint32_t>(event.dropped >> 32));
        break;
    case OutputEvent::Kind::StepGroup:
        out.number(event.step);
        out.number(event.group);
        break;
    }
    return out.take();
}

std::optional<OutputEvent> decodeOutputEvent(std::string_view bytes) {
    WireReader in(bytes, kEventMagic, kMaxOutputMessageBytes);
    OutputEvent event;
    const std::uint32_t kind = in.number();
    // Checked before the cast, with StepGroup as the highest kind; a kind numbered above it would
    // be refused until this bound moves.
    if (kind > static_cast<std::uint32_t>(OutputEvent::Kind::StepGroup))
        return std::nullopt;
    event.kind = static_cast<OutputEvent::Kind>(kind);
    // Every value has one encoding: what decodes encodes back the same.
    const auto step = [&in] {
        const std::uint32_t value = in.number();
        if (value > 2)
            in.fail();
        return value;
    };
    switch (event.kind) {
    case OutputEvent::Kind::StepStarted:
        event.step = step();
        event.program = in.text();
        event.folder = in.text();
        event.items = in.texts();
        break;
    case OutputEvent::Kind::Output: {
        event.step = step();
        const std::uint32_t stream = in.number();
        if (stream != 1 && stream != 2)
            in.fail();
        event.stream = static_cast<OutputEvent::Stream>(stream);
        event.bytes = in.text();
        break;
    }
    case OutputEvent::Kind::StepEnded: {
        event.step = step();
        const std::uint32_t end = in.number();
        if (end > static_cast<std::uint32_t>(OutputEvent::End::NotStarted))
            in.fail();
        event.end = static_cast<OutputEvent::End>(end);
        // A negative status travels as its unsigned pattern, so -1 is sent as 4294967295 and comes
        // back as -1.
        event.status = static_cast<std::int32_t>(in.number());
        event.why = in.text();
        event.milliseconds = in.number();
        break;
    }
    case OutputEvent::Kind::ChainEnded:
        break;
    case OutputEvent::Kind::Dropped: {
        // The low half is read in its own statement because the operands of | have no fixed order
        // of evaluation; two reads in one expression could swap the halves.
        const std::uint64_t low = in.number();
        event.dropped = low | std::uint64_t{in.number()} << 32;
        break;
    }
    case OutputEvent::Kind::StepGroup:
        event.step = step();
        event.group = in.number();
        if (event.group == 0)
            in.fail();
        break;
    }
    if (!in.finished())
        return std::nullopt;
    return event;
}

// Puts the length in four bytes, lowest first, before the message: "abc" becomes 03 00 00 00 61 62
// 63.
std::string framed(std::string_view message) {
    std::string out;
    appendLE32(out, static_cast<std::uint32_t>(message.size()));
    out.append(message);
    return out;
}

// Accepts pieces cut anywhere and keeps an unfinished frame in pending_: 03 00 00 00 61 yields
// nothing yet, and a later 62 63 yields "abc".
std::vector<std::string> FrameSplitter::feed(std::string_view bytes) {
    std::vector<std::string> messages;
    if (broken_)
        return messages;
    pending_.append(bytes);
    std::size_t at = 0;
    while (pending_.size() - at >= 4) {
        const std::uint32_t size = readLE32(pending_.data() + at);
        // Tested before the body is awaited, so a huge length never makes pending_ grow to match.
        // After a bad length the next frame's start is unknown, so the splitter stays broken;
        // messages already cut in this call are still returned.
        if (size > kMaxOutputMessageBytes) {
            broken_ = true;
            pending_.clear();
            return messages;
        }
        // The loop condition leaves at least 4 bytes, so this subtraction cannot wrap below zero.
        if (pending_.size() - at - 4 < size)
            break;
        messages.push_back(pending_.substr(at + 4, size));
        at += 4 + size;
    }
    pending_.erase(0, at);
    return messages;
}

void OutputLog::add(OutputEvent event) {
    // Read before the event is moved away, and once set it stays set, whatever output is dropped
    // later.
    failed_ = failed_ || event.failedStep();
    if (event.kind == OutputEvent::Kind::Output)
        outputBytes_ += event.bytes.size();
    events_.push_back(std::move(event));
    // The oldest output goes first; the few starts and ends before it stay.
    std::size_t at = 0;
    // With a limit of 10, two outputs of 6 bytes make 12, so the first is given up and 6 remain. A
    // single output above the limit is itself dropped.
    while (outputBytes_ > max_) {
        while (at < events_.size() && events_[at].kind != OutputEvent::Kind::Output)
            ++at;
        if (at >= events_.size())
            break;
        const std::size_t size = events_[at].bytes.size();
        outputBytes_ -= size;
        dropped_ += size;
        // Neighbouring losses merge into one marker. The erase moves the next event to this index,
        // so at must not advance here.
        if (at > 0 && events_[at - 1].kind == OutputEvent::Kind::Dropped) {
            events_[at - 1].dropped += size;
            events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            OutputEvent marker;
            marker.kind = OutputEvent::Kind::Dropped;
            marker.dropped = size;
            events_[at] = std::move(marker);
            ++at;
        }
    }
}

void OutputOutbox::push(std::string message) {
    bytes_ += message.size();
    messages_.push_back(std::move(message));
}

void OutputOutbox::put(const OutputEvent& event) {
    // The limit holds back output alone; starts, ends and markers are queued even when the outbox
    // is full.
    if (event.kind == OutputEvent::Kind::Output && bytes_ + event.bytes.size() > max_) {
        dropped_ += event.bytes.size();
        return;
    }
    // The marker goes ahead of the next event accepted, so the reader meets the gap where it
    // occurred. Until then the loss is only counted.
    if (dropped_ > 0) {
        OutputEvent marker;
        marker.kind = OutputEvent::Kind::Dropped;
        marker.dropped = std::exchange(dropped_, 0);
        push(framed(encodeOutputEvent(marker)));
    }
    push(framed(encodeOutputEvent(event)));
}

// Queues the bytes as they are, without framing them, testing the limit or sending a pending
// Dropped marker first.
void OutputOutbox::putAlways(std::string message) {
    push(std::move(message));
}

std::optional<std::string> OutputOutbox::take() {
    if (messages_.empty())
        return std::nullopt;
    std::string message = std::move(messages_.front());
    messages_.pop_front();
    // Takes off the same size that push added, so bytes_ stays the sum of the queued messages.
    bytes_ -= message.size();
    return message;
}

void OutputOutbox::clear() {
    messages_.clear();
    bytes_ = 0;
    // The pending loss is forgotten too, so no marker for it follows later.
    dropped_ = 0;
}

} // namespace kestrix
