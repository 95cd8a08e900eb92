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

} // namespace kestrix
