#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// What a start of Kestrix asks for. Every command-line position is a macro value, but an IDE
// always passes the all-macros string (eleven items ending with Dummy), so a single --help,
// --version or --configure is never a list of values.
enum class StartRequest { Popup, Help, Version, Configure };

// `arguments` as main() gets them: item 0 is the program.
StartRequest startRequestOf(const std::vector<std::string>& arguments);

// What --help prints: the argument positions, the options and where settings live.
std::string usageText(std::string_view program);

} // namespace kestrix
