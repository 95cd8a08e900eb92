#pragma once

#include "core/WinePaths.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::platform {

// This process's Wine context as its environment gives it now. Read once by whoever makes a
// run's context (main(), the client), which hands it on: nothing keeps it behind the caller's
// back, so a changed environment (another test, another request) is never answered stale.
WineContext readProcessWineContext();

// Whether a tool's program is there: under Wine a Windows path is tested through its Unix
// path; a bare name (no slash) is looked up on PATH; any other path exactly as given.
bool programExists(const std::string& path, const WineContext& wine);
// Whether a picture (an alternative icon) is there: under Wine a Windows path is tested
// through its Unix path; any other path exactly as given, a bare name in the current folder,
// never on PATH (a picture is no program).
bool pictureExists(const std::string& path, const WineContext& wine);

// The file that a tool's program names, found by the same rules: under Wine a Windows path's
// Unix path, a bare name on PATH, any other path as given; nothing for a bare name found
// nowhere.
std::optional<std::string> programFileOf(const std::string& path, const WineContext& wine);

// The Unix path of an absolute Windows drive path under `prefix`: the drive's link in
// <prefix>/dosdevices, then each part matched to an existing entry without regard to case
// (as Windows does); from the first part that matches nothing on, parts are kept as given.
// Nothing when `value` is no such path or the prefix has no such drive.
std::optional<std::string> unixPathOf(std::string_view value, const std::string& prefix);

// The host's values as a Unix program should get them: under Wine each absolute Windows
// path replaced by its Unix path; item 0 (Kestrix's own path) and everything else unchanged.
std::vector<std::string> unixValues(const std::vector<std::string>& values,
                                    const WineContext& wine);

// Under Wine, a program given by a Windows path or naming a Windows executable (".exe",
// ".bat", ".cmd", or a file starting with "MZ"); such a program is started through wine.
bool isWindowsProgram(const std::string& path, const WineContext& wine);

// The values a program gets: the Unix ones for a Unix program under Wine, the values as the
// host sent them otherwise.
const std::vector<std::string>& valuesFor(const std::string& program, const WineContext& wine,
                                          const std::vector<std::string>& sent,
                                          const std::vector<std::string>& unix);

// The wine launcher: $WINELOADER when it names a program, else "wine" on the PATH, else
// /usr/bin/wine.
std::string wineLauncher();

} // namespace kestrix::platform
