/*
 * Finds the picture file for an icon name by indexing whole icon themes once and answering lookups
 * from memory. The constructor follows a theme to its parents through addTheme, which reads
 * index.theme, lists the folders and fills chain_ and themes_ in the same order. fileOf then tries
 * a name and its shortened forms, asking lookUp, which goes through themes_ from the first. The
 * index does not change after construction, so forThisSession can hand one instance to several
 * callers; it builds a new one under a mutex when the base folders differ.
 */
#include "icons/IconTheme.h"

#include "core/IniFile.h"
#include "core/IntText.h"
#include "platform/Files.h"
#include "qtsupport/LocalText.h"

#include <QByteArray>
#include <QIcon>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace kestrix::icons {

namespace {

// Bounds against a theme that is not what it seems: far more than any installed theme has.
constexpr std::size_t kMaxIndexBytes = 1u << 20;
constexpr std::size_t kMaxFolders = 1000;
constexpr std::size_t kMaxNamesPerFolder = 50000;
constexpr int kMaxInheritDepth = 10;
// The picture formats a theme may hold, in the order the rules prefer them.
constexpr const char* kExtensions[] = {".png", ".svg", ".xpm"};

// Splits at commas, trims spaces at both ends and drops items that are empty or blank: "a, b,,c "
// gives "a", "b" and "c".
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream stream{std::string(text)};
    while (std::getline(stream, item, ','))
        if (const auto first = item.find_first_not_of(' '); first != std::string::npos)
            items.push_back(item.substr(first, item.find_last_not_of(' ') - first + 1));
    return items;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder + (folder.ends_with('/') ? "" : "/") + name;
}

} // namespace

// A Threshold folder of size 32 with threshold 2 matches 30 to 34, both ends included.
bool IconTheme::Folder::matches(int wanted) const {
    switch (type) {
    case Type::Fixed:
        return wanted == size;
    case Type::Scalable:
        return minSize <= wanted && wanted <= maxSize;
    case Type::Threshold:
        return size - threshold <= wanted && wanted <= size + threshold;
    }
    return false;
}

// Pixels between the wanted size and the nearest one the folder serves, 0 inside its range: a
// Scalable folder for 16 to 48 is 16 away from 64, and a Threshold folder of size 32 with
// threshold 2 is 6 away from 24.
int IconTheme::Folder::distance(int wanted) const {
    switch (type) {
    case Type::Fixed:
        return std::abs(size - wanted);
    case Type::Scalable:
        return wanted < minSize ? minSize - wanted : (wanted > maxSize ? wanted - maxSize : 0);
    case Type::Threshold:
        return wanted < size - threshold   ? size - threshold - wanted
               : wanted > size + threshold ? wanted - size - threshold
                                           : 0;
    }
    return INT_MAX;
}

IconTheme::IconTheme(const std::string& theme, const std::vector<std::string>& baseFolders) {
    addTheme(theme, baseFolders, 0);
    // Added here only when no theme reached it through Inherits, and at depth 0, so that a long
    // chain of parents cannot shut it out.
    if (std::find(chain_.begin(), chain_.end(), "hicolor") == chain_.end())
        addTheme("hicolor", baseFolders, 0);
}

void IconTheme::addTheme(const std::string& name, const std::vector<std::string>& baseFolders,
                         int depth) {
    // The name becomes part of a path, so one that could lead out of the base folder is refused.
    // The search in chain_ ends loops of inheritance and gives a parent shared by two themes a
    // single place.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
        depth > kMaxInheritDepth || std::find(chain_.begin(), chain_.end(), name) != chain_.end())
        return;
    // The first index.theme found describes the theme, wherever its folders lie.
    std::optional<std::string> index;
    for (const std::string& base : baseFolders) {
        // An index that cannot be read counts as absent in this base folder, and the next one is
        // tried.
        try {
            index =
                platform::readWholeFile(joined(joined(base, name), "index.theme"), kMaxIndexBytes);
        } catch (const platform::FileError&) {
            index.reset();
        }
        if (index)
            break;
    }
    if (!index)
        return;
    const IniFile ini = IniFile::parse(*index);
    // Entered before the parents are visited, so a theme that inherits itself, directly or in a
    // loop, is stopped by the check at the top.
    chain_.push_back(name);
    Theme theme;
    std::vector<std::string> folderNames =
        splitList(ini.readString("Icon Theme", "Directories", ""));
    if (folderNames.size() > kMaxFolders)
        folderNames.resize(kMaxFolders);
    for (const std::string& folderName : folderNames) {
        Folder folder;
        const auto read = [&](const char* key, int fallback) {
            return intTextOr(ini.readString(folderName, key, ""), fallback);
        };
        folder.size = read("Size", 0);
        folder.scale = read("Scale", 1);
        // Size has to be read before these two, as it stands in for a missing MinSize or MaxSize:
        // a Scalable folder with only Size=48 matches 48 alone.
        folder.minSize = read("MinSize", folder.size);
        folder.maxSize = read("MaxSize", folder.size);
        folder.threshold = read("Threshold", 2);
        const std::string type = ini.readString(folderName, "Type", "Threshold");
        // A missing or unknown Type counts as Threshold.
        folder.type = type == "Fixed"      ? Folder::Type::Fixed
                      : type == "Scalable" ? Folder::Type::Scalable
                                           : Folder::Type::Threshold;
        // The entry is added even when the folder is skipped below, so that Found::folder stays a
        // valid place in theme.folders and keeps the order of Directories.
        const std::size_t number = theme.folders.size();
        theme.folders.push_back(folder);
        if (folder.scale != 1 || folderName.find("..") != std::string::npos)
            continue; // pictures for other scales are drawn at 32 px by their own 1x twins
        // All base folders are listed, not just the one that held index.theme. A file present in
        // two of them gives two entries, the more important base first.
        for (const std::string& base : baseFolders) {
            const std::string path = joined(joined(base, name), folderName);
            for (const std::string& file : platform::entryNames(path, kMaxNamesPerFolder)) {
                for (std::size_t format = 0; format < std::size(kExtensions); ++format) {
                    const std::string_view suffix = kExtensions[format];
                    // The size test leaves out a file called just ".png", whose icon name would be
                    // empty.
                    if (file.size() > suffix.size() && file.ends_with(suffix)) {
                        theme.byName[file.substr(0, file.size() - suffix.size())].push_back(
                            {number, format, joined(path, file)});
                        break;
                    }
                }
            }
        }
    }
    // Stored before the parents are added, which keeps themes_ in the order of chain_: a theme,
    // then its first parent with that one's own parents, then the next parent.
    themes_.push_back(std::move(theme));
    for (const std::string& parent : splitList(ini.readString("Icon Theme", "Inherits", "")))
        addTheme(parent, baseFolders, depth + 1);
}

std::optional<std::string> IconTheme::lookUp(const std::string& name, int size) const {
    // The first theme that has the name decides, even if a later one holds it at exactly the
    // wanted size.
    for (const Theme& theme : themes_) {
        const auto it = theme.byName.find(name);
        if (it == theme.byName.end())
            continue;
        // An exact match in the theme's own order first, else the nearest; within one folder,
        // the formats in the order the rules prefer.
        const Found* best = nullptr;
        int bestDistance = INT_MAX;
        for (const Found& found : it->second) {
            const Folder& folder = theme.folders[found.folder];
            if (folder.scale != 1)
                continue;
            // A match counts as -1, ahead of each distance. For 32 pixels, a Fixed 48 folder is 16
            // away and a Fixed 24 folder 8, so the 24 pixel picture is taken.
            const int distance = folder.matches(size) ? -1 : folder.distance(size);
            // Equal distances go to the folder listed earlier, then to the preferred format; if
            // both are equal too, the entry found first stays, which is the one from the more
            // important base folder.
            if (distance < bestDistance ||
                (distance == bestDistance && best &&
                 std::pair(found.folder, found.format) < std::pair(best->folder, best->format))) {
                best = &found;
                bestDistance = distance;
            }
        }
        if (best)
            return best->path;
    }
    return std::nullopt;
}

std::optional<std::string> IconTheme::fileOf(const std::string& name, int size) const {
    if (name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    std::string candidate = name;
    for (;;) {
        // Each form of the name is sought in the whole chain before it is shortened, so a parent's
        // full name wins over the theme's own shorter one.
        if (auto file = lookUp(candidate, size))
            return file;
        const std::size_t dash = candidate.rfind('-');
        // A dash in first place would leave an empty name, so the search ends there.
        if (dash == std::string::npos || dash == 0)
            return std::nullopt;
        candidate.resize(dash);
    }
}

std::shared_ptr<const IconTheme> IconTheme::forThisSession() {
    // Qt's own choice of theme and folders, kept from before any of ours; its built-in
    // resource folders hold no files to list.
    static const QStringList qtPaths = QIcon::themeSearchPaths();
    static const QString qtTheme = QIcon::themeName();
    // Sessions without a desktop name no icon theme, and some platforms search no folder
    // for one: the folders of the icon theme rules are searched too (~/.icons, then "icons"
    // in each data folder).
    std::vector<std::string> folders;
    // Keeps the first of equal folders, since their order is their importance.
    const auto add = [&folders](const std::string& folder) {
        if (!folder.empty() && !folder.starts_with(':') &&
            std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    for (const QString& path : qtPaths)
        add(toLocal(path));
    if (const QByteArray home = qgetenv("HOME"); home.startsWith('/'))
        add(home.toStdString() + "/.icons");
    for (const std::string& data : platform::xdgDataFolders())
        add(joined(data, "icons"));

    static std::mutex mutex;
    static std::vector<std::string> builtFor;
    static std::shared_ptr<const IconTheme> theme;
    // Held through the build, so that callers arriving together wait for one theme instead of each
    // building their own. Holders of a former theme keep it alive through their pointer.
    const std::lock_guard lock(mutex);
    // Only the list of paths is compared, not what the folders hold.
    if (theme && folders == builtFor)
        return theme;
    std::string name = toLocal(qtTheme);
    // A bare "hicolor" is treated like no choice at all, and Adwaita is preferred when a base
    // folder has its index.
    if (name.empty() || name == "hicolor") {
        name = "hicolor";
        for (const std::string& folder : folders)
            if (platform::fileExists(joined(folder, "Adwaita/index.theme"))) {
                name = "Adwaita";
                break;
            }
    }
    theme = std::make_shared<const IconTheme>(name, folders);
    // Moved only now, because the constructor above still needed the list.
    builtFor = std::move(folders);
    return theme;
}

} // namespace kestrix::icons
