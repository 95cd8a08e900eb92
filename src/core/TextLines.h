#pragma once

#include <string_view>

namespace kestrix {

// Calls `f` with each line of `text`; lines end at CR LF, LF or CR, and a final line break
// ends the last line rather than starting an empty one.
template <typename F> void forEachLine(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        f(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
}

} // namespace kestrix
