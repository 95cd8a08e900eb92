#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// Whether Kestrix was started by a Windows program running under Wine, and that Wine
// prefix (without a trailing '/').
struct WineContext {
    bool active = false;
    std::string prefix;
    bool operator==(const WineContext&) const = default;
};

// Wine gives the Windows programs it runs, and the Unix programs they start, `OS=Windows_NT`
// and `windir`; no Linux session has both. The prefix is $WINEPREFIX, else ~/.wine.
// `variable` returns an environment variable's value, or null when it is unset.
WineContext wineContextFrom(const std::function<const char*(const char*)>& variable);

// An absolute Windows path with a drive letter: "C:\dir\file" or "c:/dir/file".
struct WindowsPath {
    char drive = 0; // lower case
    std::vector<std::string> parts;
    bool trailingSeparator = false;
};

// The parts of an absolute drive path, "." and ".." collapsed (never above the drive's root),
// or nothing for any other text: UNC paths, paths
// relative to a drive ("C:file") or to the current folder, and text holding a character no
// Windows path may hold (<>"|?* or a control character), such as a regular expression.
std::optional<WindowsPath> parseWindowsPath(std::string_view value);

// The variables that Wine gives the Windows programs it runs (and that reach the Unix programs
// they start), by name without regard to case: Windows' own (OS, windir, ComSpec, PATHEXT,
// SystemRoot, the profile and program folders, the processor's description), and Wine's
// keeping of the Windows values of PATH, TEMP and TMP (WINEPATH, WINETEMP, WINETMP) and of
// WINEDEBUG. A native tool gets the environment without them, so that, for example, a
// Makefile run as a tool does not take its Windows branch.
bool isWineAddedVariable(std::string_view name);

// ".exe", ".bat" or ".cmd", in any case.
bool hasWindowsProgramExtension(std::string_view path);

} // namespace kestrix
