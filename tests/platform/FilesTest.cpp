#include "platform/Files.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrix::platform;

namespace {} // namespace

class FilesTest : public TempFolderTest {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(FilesTest, ExistsMeansARegularFileAtTheExactPath) {
    std::ofstream(path("tool")) << "x";
    fs::create_directory(path("folder"));
    fs::create_symlink(path("tool"), path("link"));
    EXPECT_TRUE(fileExists(path("tool")));
    EXPECT_TRUE(fileExists(path("link")));
    EXPECT_FALSE(fileExists(path("folder")));
    EXPECT_FALSE(fileExists(path("missing")));
    EXPECT_FALSE(fileExists("\"" + path("tool") + "\""));
    EXPECT_FALSE(fileExists(""));
    EXPECT_FALSE(fileExists(path("tool") + std::string("\0/other", 7)))
        << "a NUL byte would cut the path short";
}

TEST_F(FilesTest, ReadDistinguishesMissingFromUnreadable) {
    EXPECT_EQ(readWholeFile(path("missing")), std::nullopt);
    std::ofstream(path("a"), std::ios::binary) << std::string("a\0b", 3);
    EXPECT_EQ(readWholeFile(path("a")), std::string("a\0b", 3));
    fs::create_directory(path("Kestrix.ini"));
    EXPECT_THROW(readWholeFile(path("Kestrix.ini")), FileError);
    if (::geteuid() != 0) {
        ::chmod(path("a").c_str(), 0);
        EXPECT_THROW(readWholeFile(path("a")), FileError);
    }
}

TEST_F(FilesTest, AtomicWriteReplacesKeepsModeAndLeavesNoTemporaries) {
    const std::string target = path("Kestrix.ini");
    writeFileAtomically(target, "first");
    ::chmod(target.c_str(), 0640);
    writeFileAtomically(target, "second\r\n");
    EXPECT_EQ(slurp(target), "second\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, ANewFileFollowsTheUmask) {
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{077, 0600}, {022, 0644}}) {
        const mode_t before = ::umask(mask);
        const std::string target = path("new" + std::to_string(mask));
        writeFileAtomically(target, "x");
        ::umask(before);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode) << std::oct << mask;
    }
}

TEST_F(FilesTest, SpecialFilesNeitherHangNorCountAsSettings) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_THROW(readWholeFile(path("fifo")), FileError);
}

TEST_F(FilesTest, WritingThroughASymbolicLinkKeepsTheLink) {
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "Kestrix.ini") << "old";
    fs::create_symlink(dir / "real" / "Kestrix.ini", dir / "Kestrix.ini");
    writeFileAtomically(path("Kestrix.ini"), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "Kestrix.ini"));
    EXPECT_EQ(slurp((dir / "real" / "Kestrix.ini").string()), "new");
}

TEST_F(FilesTest, FailedWriteLeavesTheOldFileAndNamesTheReason) {
    const std::string blocked = path("Kestrix.ini");
    fs::create_directory(blocked);
    try {
        writeFileAtomically(blocked, "new");
        FAIL() << "writing over a folder must fail";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("Kestrix.ini"), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "the temporary file is removed";

    EXPECT_THROW(writeFileAtomically(path("no/such/folder/Kestrix.ini"), "x"), FileError);
}
