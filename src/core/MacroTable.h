#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// The host's editor macros, in the order of the arguments it passes.
inline constexpr std::array<std::string_view, 10> kBuiltinMacros = {
    "%HEX_FILE_NAME",
    "%UNIT_FILE_NAME",
    "%PROJECT_FILE_NAME",
    "%ASM_FILE_NAME",
    "%LIST_FILE_NAME",
    "%CHIP_NAME",
    "%CLOCK",
    "%ROW",
    "%COLUMN",
    "%WORD_AT_CURSOR",
};

// The argument string a host must run Kestrix with. Hosts store it and compare it byte
// for byte, so the blank before %WORD_AT_CURSOR and the trailing Dummy must stay.
inline constexpr std::string_view kAllMacrosAsArguments =
    "\"%HEX_FILE_NAME\" \"%UNIT_FILE_NAME\" \"%PROJECT_FILE_NAME\" \"%ASM_FILE_NAME\" "
    "\"%LIST_FILE_NAME\" \"%CHIP_NAME\" \"%CLOCK\" \"%ROW\" \"%COLUMN\" \" %WORD_AT_CURSOR\" "
    "Dummy";

// Macro names by position: entry i of allMacros() stands for command-line argument i + 1.
class MacroTable {
public:
    MacroTable();

    const std::vector<std::string>& builtinMacros() const { return builtin_; }
    const std::vector<std::string>& userMacros() const { return user_; }
    const std::vector<std::string>& allMacros() const { return all_; }

    void setUserMacros(std::vector<std::string> names) { user_ = std::move(names); }
    // allMacros := built-in names followed by the user names.
    void rebuildAllMacros();

private:
    std::vector<std::string> builtin_;
    std::vector<std::string> user_;
    std::vector<std::string> all_;
};

// The user macro list as one text: every name followed by CR LF.
std::string toTransferText(const std::vector<std::string>& names);
// Splits a transfer text at CR, LF or CR LF; a final line break ends the last name.
std::vector<std::string> fromTransferText(std::string_view text);

// What the debug window shows for command-line item `row` (0 = the executable): the rows
// needed to show every item and every macro, and the three cell texts.
int argumentRowCount(std::size_t argumentCount, std::size_t macroCount);
std::string argumentCellText(int row, int column, const std::vector<std::string>& allMacros,
                             const std::vector<std::string>& arguments, bool displayNoContent);
// True when the row's position lies beyond the arguments received.
bool argumentMissing(int row, const std::vector<std::string>& arguments);

} // namespace kestrix
