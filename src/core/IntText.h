#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix {

// The one integer-text rule shared by every reader of time-outs, handles and counts:
// optional leading blanks, an optional sign, then decimal digits, or hex digits after
// "$", "x" or "0x". Anything else (trailing blanks included) is not a number.
std::optional<std::int32_t> parseIntText(std::string_view text);

// parseIntText with the caller's default for a text that is not a number.
std::int32_t intTextOr(std::string_view text, std::int32_t fallback);

// True when nothing but characters with codes 0 to 32 is left after trimming them.
bool isBlank(std::string_view text);

// Trims characters with codes 0 to 32 on both sides.
std::string_view trimControls(std::string_view text);

// Equal, or `text` starting with `prefix`, when ASCII letters are compared without regard to
// case (names of questions, kinds, severities).
bool sameIgnoringCase(std::string_view a, std::string_view b);
bool startsIgnoringCase(std::string_view text, std::string_view prefix);

} // namespace kestrix
