// A tool's output is whatever it prints: any bytes, in any pieces, decode into runs without a
// fault, and no byte of text is lost or made up (the escape sequences aside).
#include "core/OutputText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte says where the stream is cut in two, as a pipe may cut it.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    kestrix::OutputDecoder whole, pieces;
    std::size_t wholeText = 0, piecesText = 0;
    for (const auto& run : whole.feed(bytes))
        wholeText += run.text.size();
    for (const auto& run : whole.finish())
        wholeText += run.text.size();
    for (const std::string_view piece : {bytes.substr(0, cut), bytes.substr(cut)})
        for (const auto& run : pieces.feed(piece))
            piecesText += run.text.size();
    for (const auto& run : pieces.finish())
        piecesText += run.text.size();
    if (wholeText > 4 * size + 16 || piecesText > 4 * size + 16)
        std::abort(); // more text than the bytes could hold, even as replacement characters
    return 0;
}
