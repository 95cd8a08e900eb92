/*
 * Lets a native process work with Windows paths and programs under Wine. A Windows path is turned
 * into a Unix one through the drive links in the prefix's dosdevices folder, with names matched
 * regardless of case as Windows does. The checks for programs and pictures build on that
 * translation and fall back to the plain path when Wine is not active or the value is not a
 * Windows path. Values are kept both as sent and translated, and the kind of program started
 * decides which set it gets.
 */
#include "platform/Wine.h"

#include "platform/Files.h"

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <locale.h>
#include <optional>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix::platform {

namespace {

// lstat makes a symbolic link count as existing even when its target is missing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A UTF-8 name with each letter replaced by its simple case folding (lower case of upper
// case, so that final sigma and sigma match, as Windows' case-insensitive names do); nothing
// when the name is not valid UTF-8.
std::optional<std::wstring> folded(const std::string& name) {
    // Created once and kept for the life of the process. Where the system lacks this locale
    // nothing can be folded, and entryLike compares by ASCII case instead.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!utf8)
        return std::nullopt;
    std::mbstate_t state{};
    std::wstring out;
    const char* at = name.data();
    std::size_t left = name.size();
    // uselocale changes the calling thread alone, but each way out must put the previous locale
    // back, or later code in this thread would run under this one.
    const locale_t previous = ::uselocale(utf8);
    while (left > 0) {
        wchar_t c = 0;
        const std::size_t used = std::mbrtowc(&c, at, left, &state);
        // mbrtowc reports errors as the two largest size_t values, so the comparison with `left`
        // catches them.
        if (used == 0 || used > left) { // an invalid or cut sequence, or a NUL
            ::uselocale(previous);
            return std::nullopt;
        }
        // Upper case first, then lower: final ς becomes Σ and then σ, where lower case alone would
        // leave it as ς.
        out += static_cast<wchar_t>(std::towlower(std::towupper(static_cast<wint_t>(c))));
        at += used;
        left -= used;
    }
    ::uselocale(previous);
    return out;
}

// The entry of `folder` that equals `name` without regard to case (Unicode simple case
// folding where both are UTF-8, ASCII case otherwise), or "".
std::string entryLike(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    const std::optional<std::wstring> wanted = folded(name);
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        // A name that is not UTF-8 on either side makes this pair fall back to strcasecmp. The
        // first match in readdir's order wins, so with both "Foo" and "FOO" present the choice is
        // up to the file system.
        const std::optional<std::wstring> candidate = wanted ? folded(entry->d_name) : std::nullopt;
        if (candidate ? *candidate == *wanted : ::strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool isExecutable(const std::string& path) {
    // X_OK also succeeds for a folder that may be searched, so fileExists has to agree.
    return !path.empty() && ::access(path.c_str(), X_OK) == 0 && fileExists(path);
}

} // namespace

WineContext readProcessWineContext() {
    return wineContextFrom([](const char* name) { return std::getenv(name); });
}

// The translated path is returned without a check that it exists; programExists adds that.
std::optional<std::string> programFileOf(const std::string& path, const WineContext& wine) {
    if (wine.active)
        if (std::optional<std::string> unix = unixPathOf(path, wine.prefix))
            return unix;
    return resolveProgram(path);
}

bool programExists(const std::string& path, const WineContext& wine) {
    const std::optional<std::string> program = programFileOf(path, wine);
    return program && fileExists(*program);
}

// Unlike a program, a picture does not go through resolveProgram: an untranslated path is tested
// as it stands.
bool pictureExists(const std::string& path, const WineContext& wine) {
    if (wine.active)
        if (const std::optional<std::string> unix = unixPathOf(path, wine.prefix))
            return fileExists(*unix);
    return fileExists(path);
}

std::optional<std::string> unixPathOf(std::string_view value, const std::string& prefix) {
    const std::optional<WindowsPath> windows = parseWindowsPath(value);
    if (!windows || prefix.empty())
        return std::nullopt;
    std::error_code error;
    // Follows the drive's link to its real folder, for example /p/dosdevices/c: to /p/drive_c, and
    // gives no result when the prefix has no such drive.
    const auto drive = std::filesystem::canonical(
        prefix + "/dosdevices/" + std::string(1, windows->drive) + ":", error);
    if (error)
        return std::nullopt;
    std::string path = drive.string();
    // Once a part is not found, the rest is added as written, without searching folders that
    // cannot exist. This still gives a usable path for a file yet to be created.
    bool matching = true;
    for (const std::string& part : windows->parts) {
        const std::string folder = path;
        // A drive may lead to "/" itself; this keeps "usr" below it from becoming "//usr".
        if (path.back() != '/')
            path += '/';
        // An exact name wins over one that differs in case, and saves reading the folder.
        if (matching && !exists(path + part)) {
            const std::string like = entryLike(folder, part);
            matching = !like.empty();
            path += matching ? like : part;
        } else {
            path += part;
        }
    }
    if (windows->trailingSeparator && path.back() != '/')
        path += '/';
    return path;
}

std::vector<std::string> unixValues(const std::vector<std::string>& values,
                                    const WineContext& wine) {
    std::vector<std::string> unix = values;
    if (!wine.active)
        return unix;
    // Starts at 1, so the first value stays as sent. Values that are not translated keep their
    // text and place, so both lists match index by index.
    for (std::size_t i = 1; i < unix.size(); ++i)
        if (std::optional<std::string> translated = unixPathOf(unix[i], wine.prefix))
            unix[i] = std::move(*translated);
    return unix;
}

bool isWindowsProgram(const std::string& path, const WineContext& wine) {
    if (!wine.active || path.empty())
        return false;
    // The name decides first, without opening anything. For other files O_NONBLOCK keeps the open
    // from hanging on a FIFO, and the S_ISREG test comes before the read.
    if (parseWindowsPath(path) || hasWindowsProgramExtension(path))
        return true;
    // A Windows executable under any name: its first two bytes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char magic[2] = {};
    struct stat st {};
    const bool windows = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         ::read(fd, magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
    ::close(fd);
    return windows;
}

const std::vector<std::string>& valuesFor(const std::string& program, const WineContext& wine,
                                          const std::vector<std::string>& sent,
                                          const std::vector<std::string>& unix) {
    // Returns a reference to one of the two lists passed in, so the caller must keep both alive
    // while using it.
    return wine.active && !isWindowsProgram(program, wine) ? unix : sent;
}

std::string wineLauncher() {
    if (const char* loader = std::getenv("WINELOADER"); loader && isExecutable(loader))
        return loader;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            // Empty and relative entries are skipped, as they would depend on the current folder:
            // with "bin::/opt/bin" just /opt/bin/wine is tried.
            if (!folder.empty() && folder.front() == '/') {
                const std::string candidate = std::string(folder) + "/wine";
                if (isExecutable(candidate))
                    return candidate;
            }
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // The last resort is returned unchecked, so starting it can still fail.
    return "/usr/bin/wine";
}

} // namespace kestrix::platform
