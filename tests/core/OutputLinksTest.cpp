#include "core/OutputLinks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kestrix;

namespace kestrix {
void PrintTo(const OutputLink& link, std::ostream* out) {
    *out << link.begin << "-" << link.end << " " << link.path << " " << link.line << ":"
         << link.column;
}
} // namespace kestrix

// Each compiler's form of a place, and text that only looks like one.
TEST(OutputLinks, EachCompilersFormIsFoundAndLookalikesAreNot) {
    const struct {
        const char* line;
        std::vector<OutputLink> links;
    } cases[] = {
        {"src/main.c:12:5: error: 'x' undeclared", {{0, 15, "src/main.c", 12, 5}}},
        {"main.c:7: warning: unused", {{0, 8, "main.c", 7, 0}}},
        {"blink.c:40: error 20: Undefined identifier", {{0, 10, "blink.c", 40, 0}}}, // sdcc
        {"In file included from ../inc/a.h:3,", {{22, 34, "../inc/a.h", 3, 0}}},
        {"C:\\work\\main.c(12): error C2065", {{0, 18, "C:\\work\\main.c", 12, 0}}},
        {"1>c:/work/main.c(12,5): warning C4101", {{2, 22, "c:/work/main.c", 12, 5}}},
        {"main.c(3) and util.h:9:1", {{0, 9, "main.c", 3, 0}, {14, 24, "util.h", 9, 1}}},
        {"/usr/include/stdio.h:27:10: fatal", {{0, 26, "/usr/include/stdio.h", 27, 10}}},
        // Not places: a time, a URL's port, a number in brackets, line 0, no path shape,
        // an unclosed bracket, a line past 32 bits.
        {"done at 10:30:15", {}},
        {"see http://example.org:8080/x", {}},
        {"flashed (12) bytes", {}},
        {"main.c:0: note", {}},
        {"error:12: syntax", {}},
        {"main.c(12 more", {}},
        {"main.c:99999999999: x", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findOutputLinks(c.line), c.links) << c.line;
}

TEST(OutputLinks, PathsAreResolvedFromTheStepsFolderOrThroughWine) {
    const auto wine = [](const std::string& path) -> std::optional<std::string> {
        if (path.starts_with("C:") || path.starts_with("c:"))
            return "/home/u/.wine/drive_c/" + path.substr(3);
        return std::nullopt;
    };
    const struct {
        const char* path;
        const char* folder;
        std::optional<std::string> file;
    } cases[] = {
        {"/abs/main.c", "/work", "/abs/main.c"},
        {"src/main.c", "/work", "/work/src/main.c"},
        {"./main.c", "/work/", "/work/main.c"},
        {"src\\main.c", "/work", "/work/src/main.c"},
        {"C:\\work\\main.c", "/x", "/home/u/.wine/drive_c/work\\main.c"},
        {"D:\\nowhere.c", "/x", std::nullopt},
        {"main.c", "", "main.c"},
        {"", "/work", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linkedFile(c.path, c.folder, wine), c.file) << c.path;
    EXPECT_EQ(linkedFile("C:\\a.c", "/x", nullptr), std::nullopt) << "no Wine: no Unix file";
}

// A problem's relative path is looked for where the run was (make's folder first, then the
// step's, the project's, the unit's, the project's parents); found nowhere, it is no file,
// never a file of the same name elsewhere. A fixture tree of real files.
TEST(OutputLinks, AProblemsFileIsLookedForInOrderAndOnlyWhereItIs) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("kestrix-places-" + std::to_string(getpid()));
    for (const char* file : {"w/fw/sub/main.c", "w/fw/main.c", "w/fw/board.h", "w/lib/x.c",
                             "w/fw/app/unit.c", "w/abs path.c", "wine/drive_c/fw/boot.c"}) {
        std::filesystem::create_directories((root / file).parent_path());
        std::ofstream(root / file) << "x";
    }
    const std::string r = root.string();
    const ProblemPlaces places{r + "/w/fw/sub", r + "/w/fw", r + "/w/fw/fw.mcp",
                               r + "/w/fw/app/unit.c"};
    const auto exists = [](const std::string& file) { return std::filesystem::exists(file); };
    const auto wine = [&r](const std::string& path) -> std::optional<std::string> {
        return path.starts_with("C:\\")
                   ? std::optional(r + "/wine/drive_c/" + path.substr(3, 2) + "/" + path.substr(6))
                   : std::nullopt;
    };
    const struct {
        std::string path;
        ProblemPlaces places;
        std::optional<std::string> file;
    } cases[] = {
        {"main.c", places, r + "/w/fw/sub/main.c"}, // make's folder first
        {"main.c", {"", r + "/w/fw", "", ""}, r + "/w/fw/main.c"},
        {"board.h", places, r + "/w/fw/board.h"},   // the step's folder
        {"unit.c", places, r + "/w/fw/app/unit.c"}, // the unit's folder
        {"lib/x.c", places, r + "/w/lib/x.c"},      // a parent of the project's
        {".\\sub\\main.c", {"", r + "/w/fw", "", ""}, r + "/w/fw/sub/main.c"},
        {r + "/w/abs path.c", places, r + "/w/abs path.c"}, // blanks kept
        {"C:\\fw\\boot.c", places, r + "/wine/drive_c/fw/boot.c"},
        {"missing.c", places, std::nullopt},
        {r + "/w/gone.c", places, std::nullopt},
        {"D:\\fw\\boot.c", places, std::nullopt},
        {"sub/main.c", {"sub", r + "/w/fw", "", ""}, r + "/w/fw/sub/main.c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(problemFile(c.path, c.places, exists, wine), c.file) << c.path;
    std::filesystem::remove_all(root);
}
