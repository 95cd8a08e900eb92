/*
 * Keeps macro names in argument order and builds the cell texts of a table that sets them beside
 * the arguments received. The joined list is a copy: after setUserMacros it stays stale until
 * rebuildAllMacros runs, so a change needs both calls in that order.
 */
#include "core/MacroTable.h"

#include "core/CommandLine.h"
#include "core/TextLines.h"

#include <algorithm>

namespace kestrix {

MacroTable::MacroTable() : builtin_(kBuiltinMacros.begin(), kBuiltinMacros.end()) {
    rebuildAllMacros();
}

void MacroTable::rebuildAllMacros() {
    all_ = builtin_;
    all_.insert(all_.end(), user_.begin(), user_.end());
}

std::string toTransferText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += name;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> fromTransferText(std::string_view text) {
    std::vector<std::string> names;
    forEachLine(text, [&](std::string_view line) { names.emplace_back(line); });
    return names;
}

int argumentRowCount(std::size_t argumentCount, std::size_t macroCount) {
    // The added row is row 0, the executable: 12 arguments and 10 macros need 13 rows.
    return static_cast<int>(std::max(argumentCount, macroCount) + 1);
}

bool argumentMissing(int row, const std::vector<std::string>& arguments) {
    return row > 0 && static_cast<std::size_t>(row) > argumentCountOf(arguments);
}

std::string argumentCellText(int row, int column, const std::vector<std::string>& allMacros,
                             const std::vector<std::string>& arguments, bool displayNoContent) {
    if (row < 0)
        return {};
    const auto r = static_cast<std::size_t>(row);
    switch (column) {
    case 0:
        if (row == 0)
            return "0";
        // With ten built-in names, row 10 is the last built-in and row 11 the first user macro.
        return std::to_string(row) + (r <= kBuiltinMacros.size() ? " (built-in)" : " (user)");
    case 1:
        if (row == 0)
            return {};
        return r <= allMacros.size() ? allMacros[r - 1] : "no expected macro";
    case 2:
        if (argumentMissing(row, arguments))
            return displayNoContent ? "NoContent" : "";
        // Items count from the executable at 0, so the row is the index here, while macros use row
        // - 1.
        return r < arguments.size() ? arguments[r] : std::string();
    default:
        return {};
    }
}

} // namespace kestrix
