#include "core/OutputText.h"

#include <charconv>

namespace kestrix {

namespace {

constexpr char kEscape = '\x1b';
// An escape sequence longer than this is not one a terminal would wait for: its ESC is
// dropped and the rest shown as text, so a stray ESC cannot hold back the output.
constexpr std::size_t kLongestEscape = 4096;

// The length of the escape sequence at `at`, 0 when the bytes end before it does.
std::size_t escapeLength(std::string_view data, std::size_t at) {
    const std::size_t n = data.size();
    if (at + 1 >= n)
        return 0;
    const char kind = data[at + 1];
    if (kind == '[') { // CSI: parameters and intermediates, then a final byte
        for (std::size_t j = at + 2; j < n; ++j) {
            const auto b = static_cast<unsigned char>(data[j]);
            if (b >= 0x40 && b <= 0x7e)
                return j - at + 1;
            if (b < 0x20 || b > 0x7e)
                return j - at; // broken off: what came so far is dropped
        }
        return 0;
    }
    if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') { // strings: BEL or ESC \ ends
        for (std::size_t j = at + 2; j < n; ++j) {
            if (data[j] == '\a')
                return j - at + 1;
            if (data[j] == kEscape) {
                if (j + 1 >= n)
                    return 0;
                return data[j + 1] == '\\' ? j - at + 2 : j - at;
            }
        }
        return 0;
    }
    std::size_t j = at + 1; // ESC, intermediates (0x20-0x2f), one final byte
    while (j < n && static_cast<unsigned char>(data[j]) >= 0x20 &&
           static_cast<unsigned char>(data[j]) <= 0x2f)
        ++j;
    return j < n ? j - at + 1 : 0;
}

bool isContinuation(unsigned char b) {
    return (b & 0xc0) == 0x80;
}

// The length of the valid UTF-8 character at `at`: 0 when the byte starts none, -1 when the
// bytes end before a character that is valid so far.
int utf8Length(std::string_view data, std::size_t at) {
    const auto lead = static_cast<unsigned char>(data[at]);
    int need = 0;
    unsigned char low = 0x80, high = 0xbf; // the second byte's range
    if (lead >= 0xc2 && lead <= 0xdf) {
        need = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        need = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;  // no overlong form
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogate
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        need = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf; // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (int k = 1; k < need; ++k) {
        if (at + static_cast<std::size_t>(k) >= data.size())
            return -1;
        const auto b = static_cast<unsigned char>(data[at + static_cast<std::size_t>(k)]);
        if (k == 1 ? (b < low || b > high) : !isContinuation(b))
            return 0;
    }
    return need;
}

void appendLatin1(std::string& out, char byte) {
    const auto b = static_cast<unsigned char>(byte);
    out += static_cast<char>(0xc0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3f));
}

} // namespace

void OutputDecoder::text(std::string_view utf8, std::vector<OutputRun>& out) {
    if (utf8.empty())
        return;
    if (!out.empty() && out.back().colour == colour_ && out.back().bold == bold_)
        out.back().text += utf8;
    else
        out.push_back({std::string(utf8), colour_, bold_});
}

std::vector<OutputRun> OutputDecoder::feed(std::string_view bytes) {
    std::string data = std::move(held_);
    held_.clear();
    data += bytes;
    std::vector<OutputRun> out;
    std::string pending;
    std::size_t at = 0;
    while (at < data.size()) {
        const char c = data[at];
        if (c == kEscape) {
            const std::size_t length = escapeLength(data, at);
            if (length == 0 && data.size() - at <= kLongestEscape) {
                held_ = data.substr(at);
                break;
            }
            text(pending, out);
            pending.clear();
            if (length > 0)
                escape(std::string_view(data).substr(at, length));
            at += length > 0 ? length : 1;
            continue;
        }
        const bool lineFeedAfterReturn = c == '\n' && afterCarriageReturn_;
        afterCarriageReturn_ = c == '\r';
        if (c == '\r' || c == '\n') {
            if (!lineFeedAfterReturn)
                pending += '\n';
            ++at;
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            if (b >= 0x20 && b != 0x7f)
                pending += c;
            else if (c == '\t')
                pending += c;
            ++at;
            continue;
        }
        const int length = utf8Length(data, at);
        if (length < 0) {
            held_ = data.substr(at);
            break;
        }
        if (length == 0) {
            appendLatin1(pending, c);
            ++at;
        } else {
            pending.append(data, at, static_cast<std::size_t>(length));
            at += static_cast<std::size_t>(length);
        }
    }
    text(pending, out);
    return out;
}

std::vector<OutputRun> OutputDecoder::finish() {
    std::vector<OutputRun> out;
    if (!held_.empty() && held_.front() != kEscape) {
        std::string shown;
        for (const char c : held_)
            appendLatin1(shown, c);
        text(shown, out);
    }
    held_.clear();
    return out;
}

void OutputDecoder::escape(std::string_view sequence) {
    if (sequence.size() >= 3 && sequence[1] == '[' && sequence.back() == 'm')
        graphicRendition(sequence.substr(2, sequence.size() - 3));
}

void OutputDecoder::graphicRendition(std::string_view parameters) {
    std::vector<int> codes;
    std::size_t start = 0;
    while (start <= parameters.size()) {
        std::size_t end = parameters.find_first_of(";:", start);
        if (end == std::string_view::npos)
            end = parameters.size();
        int code = 0; // an empty parameter is 0
        std::from_chars(parameters.data() + start, parameters.data() + end, code);
        codes.push_back(code);
        start = end + 1;
    }
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const int code = codes[k];
        if (code == 0) {
            colour_ = {};
            bold_ = false;
        } else if (code == 1) {
            bold_ = true;
        } else if (code == 22) {
            bold_ = false;
        } else if (code >= 30 && code <= 37) {
            colour_ = {OutputColour::Kind::Indexed, static_cast<std::uint32_t>(code - 30)};
        } else if (code >= 90 && code <= 97) {
            colour_ = {OutputColour::Kind::Indexed, static_cast<std::uint32_t>(code - 90 + 8)};
        } else if (code == 39) {
            colour_ = {};
        } else if (code == 38 || code == 48) {
            // Extended colours: 5;n or 2;r;g;b. A background is read past, not kept.
            const bool foreground = code == 38;
            if (k + 2 < codes.size() && codes[k + 1] == 5) {
                if (foreground && codes[k + 2] >= 0 && codes[k + 2] <= 255)
                    colour_ = {OutputColour::Kind::Indexed,
                               static_cast<std::uint32_t>(codes[k + 2])};
                k += 2;
            } else if (k + 4 < codes.size() && codes[k + 1] == 2) {
                const auto channel = [&](std::size_t i) {
                    return static_cast<std::uint32_t>(codes[i] < 0     ? 0
                                                      : codes[i] > 255 ? 255
                                                                       : codes[i]);
                };
                if (foreground)
                    colour_ = {OutputColour::Kind::Rgb,
                               channel(k + 2) << 16 | channel(k + 3) << 8 | channel(k + 4)};
                k += 4;
            } else {
                break; // malformed: the rest of the sequence means nothing sure
            }
        }
    }
}

} // namespace kestrix
