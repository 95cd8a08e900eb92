#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// What a start of Kestrix asks for. Every command-line position is a macro value, but an IDE
// always passes the all-macros string (eleven items ending with Dummy), so a single --help,
// --version, --configure or --resident is never a list of values. --configure followed by
// values (as kestrix-client passes a warm menu's "Configure Kestrix" on) opens the
// configuration window with those values.
// --output-window is what kestrix-run starts to show a tool's output; it reads the run from
// descriptor 3.
// --again VALUES... starts the tool chosen last, --tool NAME VALUES... the tool of that name,
// each without a menu.
// --notify SUMMARY BODY [PICTURE] shows a desktop notice for kestrix-run, which has no bus of
// its own; PICTURE is an image file to show instead of Kestrix's icon.
enum class StartRequest {
    Popup,
    Help,
    Version,
    Configure,
    Resident,
    OutputWindow,
    Again,
    Tool,
    Notify
};

// A tool started without a menu: the one chosen last from this settings file's menu, or the
// one named (compared without regard to case, '&' ignored).
struct ToolPick {
    bool again = false;
    std::string name;
    bool any() const { return again || !name.empty(); }
    bool operator==(const ToolPick&) const = default;
};
// The values an editor without positional macros passes by name: one option per built-in
// macro, in macro order (--hex-file for %HEX_FILE_NAME ... --word for %WORD_AT_CURSOR).
inline constexpr std::array<std::string_view, 10> kValueOptions = {
    "--hex-file",  "--unit-file", "--project-file", "--asm-file", "--list-file",
    "--chip-name", "--clock",     "--row",          "--column",   "--word"};

// A start's values read from its items: by position as they are, or, when the first item is
// a value option (or --word-from-file, --from-zero), by name: each option followed by its
// value, then optionally "--" and the user macros' values. By name, every built-in macro has
// a value ("" when not given); --from-zero takes a row and column counted from 0 (as some
// editors give them); --word-from-file asks for the word at the row and column of the unit
// file when no word is given. Items by position among named ones, an unknown or repeated
// option, or an option without its value, give why instead.
struct HostValues {
    std::vector<std::string> values;
    bool wordFromFile = false;
    std::string error;
};
HostValues hostValuesFromItems(const std::vector<std::string>& items);

// The identifier (letters, digits, '_') around column `column` (from 1) of line `row` (from
// 1) of `text`, or just before it (a cursor after the word); "" out of range or on none.
std::string wordAt(std::string_view text, int row, int column);

// The pick of a start (none for one that shows a menu or no run).
ToolPick toolPickOf(const std::vector<std::string>& arguments);

// The host's values of a start: every item after the program, but after --configure,
// --again, or --tool and its name.
std::vector<std::string> hostValuesOf(const std::vector<std::string>& arguments,
                                      StartRequest request);

// `arguments` as main() gets them: item 0 is the program.
StartRequest startRequestOf(const std::vector<std::string>& arguments);

// The Qt platform Kestrix asks for before Qt starts: "xcb" (X11, also through Xwayland) when
// an X display is set and the user chose none (QT_QPA_PLATFORM unset or empty), since only
// there can the menu open at the pointer and the overlay be placed; otherwise "" (Qt's own
// choice, Wayland where only Wayland is there). `variable` gives an environment variable's
// value, or null when it is unset.
std::string qtPlatformFor(const std::function<const char*(const char*)>& variable);

// What --help prints: the argument positions, the options and where settings live.
std::string usageText(std::string_view program);

} // namespace kestrix
