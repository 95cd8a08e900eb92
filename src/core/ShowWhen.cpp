#include "core/ShowWhen.h"

#include "core/IntText.h"
#include "core/ToolTable.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace kestrix {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(trimControls(
            text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from)));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

ShowWhen parseShowWhen(std::string_view text, const std::vector<std::string>& macros) {
    ShowWhen condition;
    for (const std::string_view term : split(text, ';')) {
        if (term.empty())
            continue;
        const std::size_t equals = term.find('=');
        if (equals == std::string_view::npos) {
            condition.error = "\"" + std::string(term) + "\" needs a macro, '=' and a pattern.";
            break;
        }
        const std::string macro(trimControls(term.substr(0, equals)));
        if (std::find(macros.begin(), macros.end(), macro) == macros.end()) {
            condition.error = macro.empty() ? "A term starts with '=' instead of a macro."
                                            : macro + " is not a macro.";
            break;
        }
        ShowWhenTerm parsed{macro, {}};
        for (const std::string_view pattern : split(term.substr(equals + 1), '|'))
            parsed.patterns.emplace_back(pattern);
        condition.terms.push_back(std::move(parsed));
    }
    if (!condition.error.empty())
        condition.terms.clear();
    return condition;
}

namespace {

bool accepts(char pattern, char value) {
    return pattern == '?' || lower(pattern) == lower(value);
}

// Whether `segment` (no '*') matches `value` from `at` on, character for character.
bool matchesAt(std::string_view segment, std::string_view value, std::size_t at) {
    for (std::size_t i = 0; i < segment.size(); ++i)
        if (!accepts(segment[i], value[at + i]))
            return false;
    return true;
}

// Knuth-Morris-Pratt without regard to case: segment plus value length steps at most.
std::size_t firstLiteralMatch(std::string_view segment, std::string_view value, std::size_t from) {
    // border[i]: the longest proper prefix of segment[0..i] that also ends it.
    std::vector<std::size_t> border(segment.size(), 0);
    for (std::size_t i = 1, k = 0; i < segment.size(); ++i) {
        while (k > 0 && lower(segment[i]) != lower(segment[k]))
            k = border[k - 1];
        if (lower(segment[i]) == lower(segment[k]))
            ++k;
        border[i] = k;
    }
    for (std::size_t at = from, k = 0; at < value.size(); ++at) {
        while (k > 0 && lower(value[at]) != lower(segment[k]))
            k = border[k - 1];
        if (lower(value[at]) == lower(segment[k]))
            ++k;
        if (k == segment.size())
            return at + 1 - segment.size();
    }
    return std::string_view::npos;
}

// Where `segment` (no '*', not empty) first matches in `value` at or after `from`, or npos.
// Without '?' in linear time; with '?', by shift-and over bit sets: value length times
// segment length / 64 steps, however the two repeat themselves.
std::size_t firstMatch(std::string_view segment, std::string_view value, std::size_t from) {
    if (from > value.size() || segment.size() > value.size() - from)
        return std::string_view::npos;
    if (segment.find('?') == std::string_view::npos)
        return firstLiteralMatch(segment, value, from);
    const std::size_t words = (segment.size() + 63) / 64;
    // Bit i of a character's mask: segment[i] accepts that character.
    std::vector<std::uint64_t> masks(256 * words, 0);
    for (std::size_t i = 0; i < segment.size(); ++i)
        for (int c = 0; c < 256; ++c)
            if (accepts(segment[i], static_cast<char>(c)))
                masks[static_cast<std::size_t>(c) * words + i / 64] |= std::uint64_t{1} << (i % 64);
    // Bit i of the state: the segment's first i + 1 characters end at the current character.
    std::vector<std::uint64_t> state(words, 0);
    const std::size_t lastWord = (segment.size() - 1) / 64;
    const std::uint64_t lastBit = std::uint64_t{1} << ((segment.size() - 1) % 64);
    for (std::size_t at = from; at < value.size(); ++at) {
        const std::uint64_t* mask = &masks[static_cast<unsigned char>(value[at]) * words];
        std::uint64_t carry = 1;
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t next = state[w] >> 63;
            state[w] = ((state[w] << 1) | carry) & mask[w];
            carry = next;
        }
        if (state[lastWord] & lastBit)
            return at + 1 - segment.size();
    }
    return std::string_view::npos;
}

} // namespace

bool globMatches(std::string_view pattern, std::string_view value) {
    const std::size_t firstStar = pattern.find('*');
    if (firstStar == std::string_view::npos)
        return pattern.size() == value.size() && matchesAt(pattern, value, 0);
    // The text before the first '*' starts the value and the text after the last ends it; each
    // part between is taken where it first fits after the one before, which is never worse
    // than any later place.
    const std::string_view head = pattern.substr(0, firstStar);
    const std::size_t lastStar = pattern.rfind('*');
    const std::string_view tail = pattern.substr(lastStar + 1);
    if (head.size() + tail.size() > value.size() || !matchesAt(head, value, 0) ||
        !matchesAt(tail, value, value.size() - tail.size()))
        return false;
    const std::string_view middle = value.substr(0, value.size() - tail.size());
    std::size_t at = head.size();
    for (std::size_t from = firstStar + 1; from < lastStar;) {
        const std::size_t star = pattern.find('*', from);
        const std::string_view segment = pattern.substr(from, star - from);
        from = star + 1;
        if (segment.empty())
            continue;
        const std::size_t found = firstMatch(segment, middle, at);
        if (found == std::string_view::npos)
            return false;
        at = found + segment.size();
    }
    return true;
}

bool showWhenHolds(const ShowWhen& condition,
                   const std::function<std::string(std::string_view macro)>& valueOf) {
    return std::all_of(
        condition.terms.begin(), condition.terms.end(), [&](const ShowWhenTerm& term) {
            // The IDE pads some values (the word at the cursor) with a blank.
            const std::string whole = valueOf(term.macro);
            const std::string_view value = trimControls(whole);
            return value.empty() || std::any_of(term.patterns.begin(), term.patterns.end(),
                                                [&](const std::string& pattern) {
                                                    return globMatches(pattern, value);
                                                });
        });
}

bool toolShown(const ToolRow& row, const std::vector<std::string>& macros,
               const std::vector<std::string>& arguments) {
    const std::string& text = row[ToolField::ShowWhen];
    if (isBlank(text))
        return true;
    return showWhenHolds(parseShowWhen(text, macros), [&](std::string_view macro) {
        for (std::size_t i = 0; i < macros.size() && i + 1 < arguments.size(); ++i)
            if (macros[i] == macro)
                return arguments[i + 1];
        return std::string();
    });
}

} // namespace kestrix
