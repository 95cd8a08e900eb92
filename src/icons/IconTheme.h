#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrix::icons {

// An icon theme and those it inherits (hicolor last), as the icon theme rules lay them out:
// each theme's index.theme lists its folders and the sizes they hold. Every folder is listed
// once when the theme is built, never opened file by file, so that thousands of lookups of
// names that are missing cost no system call; the files it names are read by Kestrix's own
// bounded reader, which refuses what is not a regular file.
class IconTheme {
public:
    // `theme`: the name of the theme to start from; `baseFolders`: where themes are looked
    // for, most important first (a theme's folders may be spread over several of them).
    IconTheme(const std::string& theme, const std::vector<std::string>& baseFolders);

    // The theme of this session (Qt's choice; else Adwaita when installed; else hicolor),
    // built on first use and again only when the base folders change.
    static std::shared_ptr<const IconTheme> forThisSession();

    // The file that shows `name` best at `size` pixels: the first theme of the chain that has
    // it, in a folder of that size if there is one, else the nearest. Without one, the name
    // with its last "-part" dropped, and so on ("text-x-generic", "text-x", "text"). A name
    // with a '/' names no icon.
    std::optional<std::string> fileOf(const std::string& name, int size) const;

    // The themes searched, in order.
    const std::vector<std::string>& chain() const { return chain_; }

private:
    struct Folder {
        int size = 0, minSize = 0, maxSize = 0, threshold = 2, scale = 1;
        enum class Type { Fixed, Scalable, Threshold } type = Type::Threshold;
        bool matches(int wanted) const;
        int distance(int wanted) const;
    };
    // Where a name is found in one theme: the folder (its place in the theme's list) and file.
    struct Found {
        std::size_t folder;
        std::size_t format; // its place in the formats the rules prefer
        std::string path;
    };
    struct Theme {
        std::vector<Folder> folders;
        std::unordered_map<std::string, std::vector<Found>> byName;
    };

    void addTheme(const std::string& name, const std::vector<std::string>& baseFolders, int depth);
    std::optional<std::string> lookUp(const std::string& name, int size) const;

    std::vector<std::string> chain_;
    std::vector<Theme> themes_;
};

} // namespace kestrix::icons
