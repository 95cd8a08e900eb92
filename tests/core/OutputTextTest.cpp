/*
 * Checks how a stream of terminal output turns into runs of text with a colour and weight. Each
 * case feeds its pieces to one OutputDecoder in order and then calls finish(), so sequences and
 * characters split between reads are covered as well as whole ones. Neighbouring runs of one style
 * are joined before comparing, so the tests don't fix where the decoder cuts its runs.
 */
#include "core/OutputText.h"

#include <gtest/gtest.h>

using namespace kestrix;

namespace kestrix {
// GoogleTest finds this by the argument's namespace, so it has to stand in kestrix beside
// OutputRun to be used in failure messages.
void PrintTo(const OutputRun& run, std::ostream* out) {
    *out << '"' << run.text << "\" colour " << static_cast<int>(run.colour.kind) << ":"
         << run.colour.value << (run.bold ? " bold" : "");
}
} // namespace kestrix

namespace {

// The runs of a stream that arrives in these pieces, runs of one style joined.
std::vector<OutputRun> decoded(const std::vector<std::string>& pieces) {
    OutputDecoder decoder;
    std::vector<OutputRun> runs;
    const auto add = [&runs](std::vector<OutputRun> more) {
        for (OutputRun& run : more)
            if (!runs.empty() && runs.back().colour == run.colour && runs.back().bold == run.bold)
                runs.back().text += run.text;
            else
                runs.push_back(std::move(run));
    };
    for (const std::string& piece : pieces)
        add(decoder.feed(piece));
    // Bytes held back as a possible start of something longer come out only here: a cut-off
    // character as Latin-1, a cut-off escape not at all.
    add(decoder.finish());
    return runs;
}

OutputRun plain(std::string text) {
    return {std::move(text), {}, false};
}
OutputRun indexed(std::string text, std::uint32_t index, bool bold = false) {
    return {std::move(text), {OutputColour::Kind::Indexed, index}, bold};
}

} // namespace

TEST(OutputText, AStreamIsShownAsATerminalWouldShowIt) {
    const std::string longTail(5000, 'x');
    // Code 92 is bright green, index 92 - 90 + 8 = 10. The colour 2;1;2;3 packs to 0x010203. A
    // background such as 48;5;1 is skipped with its parameters, so that its 5 and 1 aren't taken
    // for codes.
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::vector<OutputRun> runs;
    } cases[] = {
        {"line ends", {"a\r\nb\rc\n"}, {plain("a\nb\nc\n")}},
        {"CR LF split between reads", {"a\r", "\nb"}, {plain("a\nb")}},
        {"colour and reset", {"\x1b[31merror\x1b[0m ok"}, {indexed("error", 1), plain(" ok")}},
        {"bold bright", {"\x1b[1;92mOK\x1b[22m."}, {indexed("OK", 10, true), indexed(".", 10)}},
        {"256 and 24-bit colours",
         {"\x1b[38;5;208mA\x1b[38;2;1;2;3mB\x1b[48;5;1;39mC"},
         {indexed("A", 208), {"B", {OutputColour::Kind::Rgb, 0x010203}, false}, plain("C")}},
        {"other sequences removed",
         {"\x1b[2K\x1b[1Gprogress\x1b]0;title\x07 done\x1b(B\x1b]8;;x\x1b\\!"},
         {plain("progress done!")}},
        {"an escape split between reads", {"\x1b[3", "1mX"}, {indexed("X", 1)}},
        {"a character split between reads", {"caf\xc3", "\xa9"}, {plain("caf\xc3\xa9")}},
        {"bytes that are not UTF-8 shown as Latin-1",
         {"caf\xe9 \xff \xed\xa0\x80"},
         {plain("caf\xc3\xa9 \xc3\xbf \xc3\xad\xc2\xa0\xc2\x80")}},
        {"a character cut off at the end", {"ab\xe2\x82"}, {plain("ab\xc3\xa2\xc2\x82")}},
        {"control characters but tab removed",
         {"a\x07"
          "b\tc\x08\x7f"},
         {plain("ab\tc")}},
        {"an unending sequence holds nothing back", {"\x1b]" + longTail}, {plain("]" + longTail)}},
        {"an escape cut off at the end is dropped", {"ok\x1b[3"}, {plain("ok")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decoded(c.pieces), c.runs) << c.what;
}
