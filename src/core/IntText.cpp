/*
 * Reads signed 32-bit integers from text and trims or compares strings byte by byte, keeping no
 * state between calls. parseIntText makes one pass over blanks, sign, base prefix and digits, and
 * intTextOr turns its refusal into a default. trimControls returns a view into the caller's
 * characters, so that buffer must outlive the result.
 */
#include "core/IntText.h"

#include <algorithm>
#include <cctype>

namespace kestrix {

namespace {

bool isControlOrBlank(char c) {
    // Without the cast, bytes from 128 up would be negative where char is signed and would count
    // as blanks.
    return static_cast<unsigned char>(c) <= 32;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> parseIntText(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    } else if (pos < text.size() && (text[pos] == 'x' || text[pos] == 'X')) {
        base = 16;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' &&
               (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    // Prefixes without a digit, such as "-", "$" or "0x", end here. A lone "0" is still a decimal
    // digit, as the "0x" test needs a second character.
    if (pos >= text.size())
        return std::nullopt;
    // Accumulate as a magnitude so that -2147483648 is representable.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = base == 16
                              ? hexDigitValue(text[pos])
                              : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        // Testing after each digit keeps the 64-bit magnitude from overflowing, however long the
        // text. "$FFFFFFFF" is 4294967295 and is refused, not wrapped to -1.
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t intTextOr(std::string_view text, std::int32_t fallback) {
    return parseIntText(text).value_or(fallback);
}

std::string_view trimControls(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isControlOrBlank(text[first]))
        ++first;
    while (last > first && isControlOrBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool isBlank(std::string_view text) {
    return trimControls(text).empty();
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool startsIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace kestrix
