#pragma once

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
enum class StartRequest { Popup, Help, Version, Configure, Resident, OutputWindow, Again, Tool };

// A tool started without a menu: the one chosen last from this settings file's menu, or the
// one named (compared without regard to case, '&' ignored).
struct ToolPick {
    bool again = false;
    std::string name;
    bool any() const { return again || !name.empty(); }
    bool operator==(const ToolPick&) const = default;
};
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
