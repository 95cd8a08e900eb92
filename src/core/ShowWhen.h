#pragma once

#include "core/ToolTableFwd.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// A tool's "show when" condition: terms "MACRO=pattern|pattern" joined by ';', every one of
// which must hold. A term holds when the macro's value matches one of its patterns, globs
// ('*' any run, '?' one character) compared without regard to case; or when the macro has no
// value (so a run without the IDE's values shows every tool).
struct ShowWhenTerm {
    std::string macro;
    std::vector<std::string> patterns;
    bool operator==(const ShowWhenTerm&) const = default;
};
struct ShowWhen {
    std::vector<ShowWhenTerm> terms;
    // Why the text is not a condition ("" when it is); such a condition holds, so a typing
    // slip never hides a tool.
    std::string error;
};

// Reads a condition; `macros` are the names a term may test. Blanks around names, patterns
// and terms are dropped, and an empty term (a trailing ';') is ignored. Never throws: what is
// wrong is said in `error`.
ShowWhen parseShowWhen(std::string_view text, const std::vector<std::string>& macros);

// Whether `value` matches a glob pattern, without regard to (ASCII) case. Linear in the
// lengths for patterns whose parts between stars hold no '?'; a part with '?' costs the
// value's length times the part's / 64, never a backtracking search.
bool globMatches(std::string_view pattern, std::string_view value);

// Whether a tool with this condition is shown for the values `valueOf` gives (blank: no
// value; blanks around a value are not compared).
bool showWhenHolds(const ShowWhen& condition,
                   const std::function<std::string(std::string_view macro)>& valueOf);

// Whether the menu offers `row` for these values: its ShowWhen field against the value of
// each macro (macro i stands for arguments[i + 1], as in the macro replacement).
bool toolShown(const ToolRow& row, const std::vector<std::string>& macros,
               const std::vector<std::string>& arguments);

} // namespace kestrix
