#include "core/ShowWhen.h"

#include "core/IntText.h"

#include <algorithm>
#include <cctype>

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

bool globMatches(std::string_view pattern, std::string_view value) {
    // Iterative matching with one backtrack point: linear in practice, never exponential.
    std::size_t p = 0, v = 0, star = std::string_view::npos, resume = 0;
    while (v < value.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(value[v]))) {
            ++p;
            ++v;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = v;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            v = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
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
