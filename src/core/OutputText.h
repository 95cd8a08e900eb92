#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// A colour of a tool's output as its escape sequences set it: the terminal's default, one of
// the 256 indexed colours (0-7 normal, 8-15 bright), or a 24-bit one.
struct OutputColour {
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    std::uint32_t value = 0; // the index, or 0xRRGGBB
    bool operator==(const OutputColour&) const = default;
};

// Text of one style: valid UTF-8, with line breaks as "\n".
struct OutputRun {
    std::string text;
    OutputColour colour;
    bool bold = false;
    bool operator==(const OutputRun&) const = default;
};

// Turns the bytes one stream of a tool writes into styled text, as a terminal would show it:
// colour and weight escape sequences (SGR) become the runs' style; every other escape
// sequence (cursor moves, titles, clearing) is removed, never shown as raw text; "\r\n" and
// a lone "\r" end a line; other control characters but tab are removed. A byte that is not
// part of valid UTF-8 is shown as the Latin-1 character of that value, so no text is lost. A
// sequence or character split between two reads is completed by the next.
class OutputDecoder {
public:
    // The runs the bytes complete, in order; consecutive text of one style is one run.
    std::vector<OutputRun> feed(std::string_view bytes);
    // The end of the stream: what was held back for a next read, as text.
    std::vector<OutputRun> finish();

private:
    void text(std::string_view utf8, std::vector<OutputRun>& out);
    void escape(std::string_view sequence);
    void graphicRendition(std::string_view parameters);

    std::string held_; // an unfinished escape sequence or UTF-8 character
    bool afterCarriageReturn_ = false;
    OutputColour colour_;
    bool bold_ = false;
};

} // namespace kestrix
