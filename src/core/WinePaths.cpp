/*
 * Answers questions about Wine and Windows from text alone: whether the environment shows a start
 * under Wine and with which prefix, how a drive path splits into parts, and whether a variable or
 * a program name is of a Windows kind. The functions keep no state and do not look at the disk, so
 * a result depends only on the arguments and on what the lookup passed to wineContextFrom returns.
 */
#include "core/WinePaths.h"

namespace kestrix {

namespace {

// Only ASCII letters change, whatever the locale is, so the bytes of a UTF-8 character pass
// through as they are.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

WineContext wineContextFrom(const std::function<const char*(const char*)>& variable) {
    WineContext context;
    const char* os = variable("OS");
    const char* windir = variable("windir");
    context.active = os && std::string_view(os) == "Windows_NT" && windir && *windir;
    // An empty WINEPREFIX counts as unset. With HOME=/home/u the prefix is then /home/u/.wine.
    if (const char* prefix = variable("WINEPREFIX"); prefix && *prefix) {
        context.prefix = prefix;
    } else if (const char* home = variable("HOME"); home && *home) {
        context.prefix = std::string(home) + "/.wine";
    }
    // The size test keeps a prefix of "/" whole, while "/srv/wine//" becomes "/srv/wine".
    while (context.prefix.size() > 1 && context.prefix.back() == '/')
        context.prefix.pop_back();
    if (context.prefix.empty())
        context.active = false; // no prefix, no drives to map
    return context;
}

// For example, "C:\a\..\b/" gives drive 'c', the single part "b" and a trailing separator.
std::optional<WindowsPath> parseWindowsPath(std::string_view value) {
    const char drive = value.empty() ? 0 : lower(value[0]);
    if (value.size() < 3 || drive < 'a' || drive > 'z' || value[1] != ':' || !isSeparator(value[2]))
        return std::nullopt;
    WindowsPath path;
    path.drive = drive;
    std::string part;
    // The loop runs one step past the last character, so that the end of the text closes the last
    // part just as a separator does. The test for the end comes first, because value[i] must not
    // be read there.
    for (std::size_t i = 3; i <= value.size(); ++i) {
        if (i == value.size() || isSeparator(value[i])) {
            // "." and ".." are collapsed as text, never above the drive's root, as Windows
            // makes a full path: a value must not name a file outside the drive it names.
            if (part == "..") {
                // At the root there is nothing to drop: "C:\..\x" gives the single part "x".
                if (!path.parts.empty())
                    path.parts.pop_back();
            } else if (!part.empty() && part != ".") {
                path.parts.push_back(std::move(part));
            }
            // A string that was moved from has an unspecified value, so this is needed before the
            // next part is gathered.
            part.clear();
            continue;
        }
        // Plain char may be signed; the bytes of a UTF-8 character would then be negative and be
        // taken for control characters. A second ':' is refused too, so "C:\file:stream" gives
        // nothing.
        const auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7f ||
            std::string_view("<>\"|?*:").find(value[i]) != std::string_view::npos)
            return std::nullopt;
        part += value[i];
    }
    // In "C:\" the separator belongs to the root and does not count as trailing, hence the size
    // above 3.
    path.trailingSeparator = value.size() > 3 && isSeparator(value.back());
    return path;
}

bool isWineAddedVariable(std::string_view name) {
    static constexpr std::string_view kAdded[] = {"ALLUSERSPROFILE",
                                                  "APPDATA",
                                                  "CommonProgramFiles",
                                                  "CommonProgramFiles(x86)",
                                                  "CommonProgramW6432",
                                                  "COMPUTERNAME",
                                                  "ComSpec",
                                                  "DriverData",
                                                  "HOMEDRIVE",
                                                  "HOMEPATH",
                                                  "LOCALAPPDATA",
                                                  "LOGONSERVER",
                                                  "NUMBER_OF_PROCESSORS",
                                                  "OS",
                                                  "PATHEXT",
                                                  "PROCESSOR_ARCHITECTURE",
                                                  "PROCESSOR_IDENTIFIER",
                                                  "PROCESSOR_LEVEL",
                                                  "PROCESSOR_REVISION",
                                                  "ProgramData",
                                                  "ProgramFiles",
                                                  "ProgramFiles(x86)",
                                                  "ProgramW6432",
                                                  "PUBLIC",
                                                  "SystemDrive",
                                                  "SystemRoot",
                                                  "USERDOMAIN",
                                                  "USERPROFILE",
                                                  "windir",
                                                  "winsysdir",
                                                  "WINEDEBUG",
                                                  "WINEPATH",
                                                  "WINETEMP",
                                                  "WINETMP",
                                                  "WINELOADERNOEXEC",
                                                  "WINEUSERNAME"};
    for (const std::string_view added : kAdded) {
        // Equal lengths let one index run over both texts, and keep "OSTYPE" from matching "OS".
        if (added.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; same && i < name.size(); ++i)
            same = lower(added[i]) == lower(name[i]);
        if (same)
            return true;
    }
    return false;
}

bool hasWindowsProgramExtension(std::string_view path) {
    // The length test comes first because size() - 4 would wrap around for a shorter text.
    if (path.size() < 4 || path[path.size() - 4] != '.')
        return false;
    std::string extension;
    for (char c : path.substr(path.size() - 3))
        extension += lower(c);
    return extension == "exe" || extension == "bat" || extension == "cmd";
}

} // namespace kestrix
