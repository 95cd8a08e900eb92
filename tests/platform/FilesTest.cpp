/*
 * Exercises the file helpers against a real file system: bounded reads, atomic writes, cleanup of
 * temporaries and private hand-over files. The tests work in the fixture's folder `dir`, and
 * several count its entries afterwards, so a stray temporary shows up as one entry too many.
 * Conditions that would spoil the test process itself, such as a lowered file size limit or a kill
 * in the middle of a save, are confined to a child process, and what it leaves on disk is then
 * compared with the old and new contents. Some branches depend on the effective user, because root
 * passes permission checks that stop others.
 */
#include "platform/Files.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"
#include "orchestration/SettingsStore.h"
#include "platform/HostToolsFile.h"
#include "platform/Process.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrix::platform;

namespace {} // namespace

class FilesTest : public TempFolderTest {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(FilesTest, ASmallFileIsReadWithinItsBoundAndNothingElseIsRead) {
    std::ofstream(path("small"), std::ios::binary) << "0123456789";
    std::ofstream(path("large"), std::ios::binary) << std::string(11, 'x');
    fs::create_directory(path("folder"));
    // The FIFO has no writer, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::vector<unsigned char> data;
    // The bound is inclusive: the 10 bytes of "small" are accepted, while the 11 of "large" throw.
    const auto read = [&](const std::string& name) { return readSmallFile(path(name), 10, data); };
    // This must be an ASSERT, because the next line takes ten bytes from `data` without a check of
    // its own.
    ASSERT_EQ(read("small"), 10u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 10), "0123456789");
    EXPECT_EQ(read("missing"), std::nullopt);
    EXPECT_EQ(read("folder"), std::nullopt);
    // The path runs through a regular file, so nothing can exist there; that counts as missing,
    // not as an error.
    EXPECT_EQ(read("small/below"), std::nullopt);
    EXPECT_THROW(read("large"), FileError) << "more than the bound is never read";
    EXPECT_THROW(read("fifo"), FileError) << "a FIFO neither blocks nor counts as a file";
}

TEST_F(FilesTest, ABatchOfFilesIsWrittenWholeOrNotAtAll) {
    writeFilesAtomically({{path("a"), "new a"}, {path("b"), "new b"}});
    EXPECT_EQ(slurp(path("a")), "new a");
    EXPECT_EQ(slurp(path("b")), "new b");
    // The second file does not fit (as on a full disk): neither is replaced.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process. Ignored, it lets the write fail with an error that
        // the helper can turn into a FileError.
        std::signal(SIGXFSZ, SIG_IGN);
        // With 64 bytes allowed, the 7 of "newer a" fit and the 1000 of the second file do not.
        // The failure therefore comes after the first file could have been written, which is when
        // a half-done batch would show.
        const rlimit small{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The child leaves through _exit on both paths, so it never runs the teardown or output
        // flushing that belongs to the parent. Status 0 means the FileError arrived, 1 that the
        // batch claimed success.
        try {
            writeFilesAtomically({{path("a"), "newer a"}, {path("b"), std::string(1000, 'b')}});
        } catch (const FileError&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure is reported";
    EXPECT_EQ(slurp(path("a")), "new a");
    EXPECT_EQ(slurp(path("b")), "new b");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
        << "no temporary left behind";
}

TEST_F(FilesTest, ExistsMeansARegularFileAtTheExactPath) {
    std::ofstream(path("tool")) << "x";
    fs::create_directory(path("folder"));
    fs::create_symlink(path("tool"), path("link"));
    EXPECT_TRUE(fileExists(path("tool")));
    EXPECT_TRUE(fileExists(path("link")));
    EXPECT_FALSE(fileExists(path("folder")));
    EXPECT_FALSE(fileExists(path("missing")));
    // Quotes are ordinary characters in a file name, so a quoted path names a different file that
    // is not there.
    EXPECT_FALSE(fileExists("\"" + path("tool") + "\""));
    EXPECT_FALSE(fileExists(""));
    // The explicit length 7 keeps the NUL in the string. Passed on as a C string, the path would
    // end at "tool", which does exist.
    EXPECT_FALSE(fileExists(path("tool") + std::string("\0/other", 7)))
        << "a NUL byte would cut the path short";
}

TEST_F(FilesTest, ReadDistinguishesMissingFromUnreadable) {
    constexpr std::size_t kAny = 1 << 20;
    EXPECT_EQ(readWholeFile(path("missing"), kAny), std::nullopt);
    std::ofstream(path("a"), std::ios::binary) << std::string("a\0b", 3);
    EXPECT_EQ(readWholeFile(path("a"), kAny), std::string("a\0b", 3));
    fs::create_directory(path("Kestrix.ini"));
    EXPECT_THROW(readWholeFile(path("Kestrix.ini"), kAny), FileError);
    // Root reads a file whatever its mode bits say, so mode 0 proves something only for other
    // users.
    if (::geteuid() != 0) {
        ::chmod(path("a").c_str(), 0);
        EXPECT_THROW(readWholeFile(path("a"), kAny), FileError);
    }
}

// What is read is bounded, not what the file reports: a file in /proc reports no size and
// gives as much as it is asked.
TEST_F(FilesTest, ReadsStopAtTheirBoundWhateverSizeTheFileReports) {
    std::ofstream(path("big"), std::ios::binary) << std::string(3000, 'x');
    // Exactly at the bound the file is read; one byte less of allowance, on the next line, refuses
    // it.
    EXPECT_EQ(readWholeFile(path("big"), 3000)->size(), 3000u);
    EXPECT_THROW(readWholeFile(path("big"), 2999), FileTooLarge);
    if (fs::exists("/proc/self/pagemap")) {
        // Confirms the premise: a reader that trusted the reported size would take this file for
        // an empty one.
        ASSERT_EQ(fs::file_size("/proc/self/pagemap"), 0u);
        EXPECT_THROW(readWholeFile("/proc/self/pagemap", 1 << 20), FileTooLarge);
        // Chosen as an IDE's tools.ini: refused with the reason.
        try {
            kestrix::platform::loadHostToolsFile("/proc/self/pagemap");
            ADD_FAILURE() << "read";
        } catch (const kestrix::platform::HostFileTooLarge& error) {
            EXPECT_STREQ(error.what(), "\"/proc/self/pagemap\" holds more than 4 MiB: no IDE "
                                       "keeps a list of tools that long, so it is left unread.");
        }
    }
    // A settings file past its bound (sparse: no disk is used) is refused, not read whole.
    std::ofstream(path("Kestrix.ini")).close();
    fs::resize_file(path("Kestrix.ini"), kestrix::kMaxSettingsBytes + 1);
    EXPECT_THROW(kestrix::SettingsStore::read(path("Kestrix.ini")), FileTooLarge);
}

TEST_F(FilesTest, AtomicWriteReplacesKeepsModeAndLeavesNoTemporaries) {
    const std::string target = path("Kestrix.ini");
    writeFileAtomically(target, "first");
    ::chmod(target.c_str(), 0640);
    // The file now has mode 0640, which differs from the 0644 a new file gets under the common
    // umask 022, so a replacement that did not copy the old mode would be noticed.
    writeFileAtomically(target, "second\r\n");
    EXPECT_EQ(slurp(target), "second\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, ANewFileFollowsTheUmask) {
    // A new file starts from 0666 less the umask: 0666 without 077 is 0600, and without 022 it is
    // 0644.
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{077, 0600}, {022, 0644}}) {
        // The umask belongs to the whole process, so it is put back before any assertion can leave
        // the test.
        const mode_t before = ::umask(mask);
        // The mask in the name gives each round a fresh path; an existing file would keep its old
        // mode instead of following the umask.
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
    EXPECT_THROW(readWholeFile(path("fifo"), 1 << 20), FileError);
}

TEST_F(FilesTest, WritingThroughASymbolicLinkKeepsTheLink) {
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "Kestrix.ini") << "old";
    fs::create_symlink(dir / "real" / "Kestrix.ini", dir / "Kestrix.ini");
    writeFileAtomically(path("Kestrix.ini"), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "Kestrix.ini"));
    EXPECT_EQ(slurp((dir / "real" / "Kestrix.ini").string()), "new");

    // A link whose target does not exist yet: the target is created, the link stays.
    fs::create_symlink("real/tools.ini", dir / "tools.ini");
    // The link's text is relative, so it has to be resolved from the folder holding the link, not
    // from the working directory.
    writeFileAtomically(path("tools.ini"), "created");
    EXPECT_TRUE(fs::is_symlink(dir / "tools.ini"));
    EXPECT_EQ(slurp((dir / "real" / "tools.ini").string()), "created");
    // A link to itself never resolves to a file, so following links has to end in an error rather
    // than go round forever.
    fs::create_symlink("loop", dir / "loop");
    EXPECT_THROW(writeFileAtomically(path("loop"), "x"), FileError);
}

TEST_F(FilesTest, PermissionsAndOwnershipOfTheOldFileAreHonoured) {
    if (::geteuid() == 0) {
        // Root writes anything, so only the owner can be checked: it stays.
        std::ofstream(path("theirs")) << "old";
        ASSERT_EQ(::chown(path("theirs").c_str(), 4242, 4343), 0);
        writeFileAtomically(path("theirs"), "new");
        struct stat st {};
        ASSERT_EQ(::stat(path("theirs").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, 4343u);
        return;
    }
    std::ofstream(path("readonly")) << "old";
    ::chmod(path("readonly").c_str(), 0444);
    // The folder is still writable, so a rename over the file would succeed; the refusal has to
    // come from the file's own mode.
    EXPECT_THROW(writeFileAtomically(path("readonly"), "new"), FileError);
    EXPECT_EQ(slurp(path("readonly")), "old");
    // A writable file in a folder that is not: rewritten in place.
    fs::create_directory(dir / "locked");
    std::ofstream(dir / "locked" / "Kestrix.ini") << "old";
    ::chmod((dir / "locked").c_str(), 0555);
    writeFileAtomically((dir / "locked" / "Kestrix.ini").string(), "new");
    EXPECT_EQ(slurp((dir / "locked" / "Kestrix.ini").string()), "new");
}

// A file rewritten in place (its folder may not be written) on a disk that fills up midway:
// the old contents stay whole and the failure is told. The disk is "full" past a file size
// limit set in a child process of its own. Root writes into any folder, so the unprivileged
// run covers it.
TEST_F(FilesTest, AnInPlaceRewriteThatRunsOutOfRoomKeepsTheOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root never rewrites in place";
    fs::create_directory(dir / "locked");
    const std::string file = (dir / "locked" / "Kestrix.ini").string();
    const std::string old(20000, 'o');
    std::ofstream(file) << old;
    ::chmod((dir / "locked").c_str(), 0555);
    // Runs in the child process that EXPECT_EXIT makes, so the signal setting and the limit never
    // reach the other tests.
    const auto saveOnAFullDisk = [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is 24096 bytes, above the old 20000 and below the new 100000. Simply
        // overwriting from the start would destroy all of the old contents before the write
        // failed.
        const rlimit limit{old.size() + 4096, old.size() + 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            writeFileAtomically(file, std::string(100000, 'n'));
            std::_Exit(2);
        } catch (const FileError& error) {
            // EXPECT_EXIT matches its pattern against the child's stderr, so the message has to be
            // printed there.
            std::fputs(error.what(), stderr);
        }
        // Exit codes tell the outcomes apart: 0 for an error with the old file whole, 1 for a
        // damaged file, 2 for a save that wrongly succeeded.
        std::_Exit(slurp(file) == old ? 0 : 1);
    };
    EXPECT_EXIT(saveOnAFullDisk(), ::testing::ExitedWithCode(0),
                "Cannot write file .*: File too large");
    // Room enough: rewritten, shorter, in place.
    writeFileAtomically(file, "new");
    // Three bytes replace 20000, so this also shows that the old tail is cut off.
    EXPECT_EQ(slurp(file), "new");
}

TEST_F(FilesTest, KilledSavesLeaveTheOldOrTheNewFileAndNoLeftoverAfterTheNextStart) {
    const std::string target = path("Kestrix.ini");
    // The two contents differ in both letter and length, so a truncated or mixed file equals
    // neither.
    const std::string a(512 * 1024, 'a');
    const std::string b(700 * 1024, 'b');
    writeFileAtomically(target, a);
    // The fixed seed repeats the same sequence of delays, though where each kill lands still
    // depends on the machine.
    std::mt19937 random(4711);
    int leftovers = 0;
    const int kills = 300;
    for (int k = 0; k < kills; ++k) {
        const int pid = kestrix::platform::startProcess(KESTRIX_SAVER, {target});
        // Must stop the test on failure: kill() with 0 or -1 would signal a whole group of
        // processes instead of one child.
        ASSERT_GT(pid, 0);
        // A delay of 0 to 20 ms spreads the kills over different stages of the child's run. The
        // child is reaped before the cleanup below, since a zombie still holds its pid and
        // temporaries of living writers are spared.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string now = slurp(target);
        ASSERT_TRUE(now == a || now == b) << "after kill " << k << ": " << now.size() << " bytes";
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind(".kestrix-", 0) == 0)
                ++leftovers;
        removeLeftoverTemporaries(dir.string() + "/");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    }
    // The number of leftovers depends on timing, so it is recorded and not asserted.
    RecordProperty("kills", kills);
    RecordProperty("leftovers_removed", leftovers);
    std::cout << kills << " kills, " << leftovers << " leftover temporaries removed\n";

    // Saves through a symbolic link make their temporaries beside its target: cleaned there.
    fs::create_directory(path("real"));
    fs::create_symlink(path("real/settings.ini"), path("settings.ini"));
    // The number in the name is the writer's pid. This one is beyond the largest pid Linux hands
    // out, so its writer cannot be alive.
    const std::string dead = path("real/.kestrix-999999999-abcdef");
    std::ofstream(dead) << "x";
    removeLeftoverTemporariesOf(path("settings.ini"));
    EXPECT_FALSE(fs::exists(dead));

    // A save in progress (its writer alive) is left alone.
    const std::string mine = path(".kestrix-" + std::to_string(::getpid()) + "-abcdef");
    std::ofstream(mine) << "x";
    // The file carries this test's own pid, which is certainly running.
    removeLeftoverTemporaries(dir.string() + "/");
    EXPECT_TRUE(fs::exists(mine));
}

TEST_F(FilesTest, FailedWriteLeavesTheOldFileAndNamesTheReason) {
    const std::string blocked = path("Kestrix.ini");
    // A file cannot be renamed over a folder, so the save can fail as late as its last step, with
    // a temporary already written.
    fs::create_directory(blocked);
    try {
        writeFileAtomically(blocked, "new");
        FAIL() << "writing over a folder must fail";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("Kestrix.ini"), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "the temporary file is removed";

    // Missing parent folders are an error; they are not created.
    EXPECT_THROW(writeFileAtomically(path("no/such/folder/Kestrix.ini"), "x"), FileError);
}

// A program handed the path of a file made for it takes only such a file: what was put there
// instead (a FIFO, a link, another's or a readable file, another name) is refused without
// waiting or following, and left where it is.
TEST_F(FilesTest, APrivateFileIsTakenOnlyAsItWasMade) {
    usePrivateRuntimeFolder(dir / "run");
    const fs::path run = dir / "run";
    const std::string made = writePrivateFile("kestrix-run", "request");
    EXPECT_EQ(takePrivateFile("kestrix-run", made, 1024), "request");
    EXPECT_FALSE(fs::exists(made)) << "taken, it is removed";

    std::ofstream(dir / "elsewhere") << "not a request";
    const std::string fifo = (run / "kestrix-run-fifo01").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = (run / "kestrix-run-link01").string();
    fs::create_symlink(dir / "elsewhere", link);
    const std::string open = writePrivateFile("kestrix-run", "request");
    ::chmod(open.c_str(), 0644);
    // Twice the 1024 bytes that the call below allows.
    const std::string big = writePrivateFile("kestrix-run", std::string(2048, 'x'));
    const std::string folder = (run / "kestrix-run-dir001").string();
    fs::create_directory(folder);
    const std::string other = (run / "kestrix-other").string();
    std::ofstream(other) << "request";
    ::chmod(other.c_str(), 0600);
    // Each case pairs a path with a part of the message expected for it, so a refusal for the
    // wrong reason fails too. The link's reason is the system's text for ELOOP, which shows that
    // the link was not followed. The last path has the right prefix but leads out through "..", so
    // matching the prefix alone is not enough.
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {fifo, "not a regular file"},
        {link, "Too many levels of symbolic links"},
        {open, "others may read or write it"},
        {big, "larger than any such file"},
        {folder, "not a regular file"},
        {other, "not a file that Kestrix made"},
        {(dir / "elsewhere").string(), "not a file that Kestrix made"},
        {(run / "kestrix-run-../x").string(), "not a file that Kestrix made"},
    };
    for (const auto& c : cases) {
        try {
            takePrivateFile("kestrix-run", c.path, 1024);
            ADD_FAILURE() << c.path << " was taken";
        } catch (const FileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos)
                << c.path << ": " << error.what();
        }
        // symlink_status looks at the link itself and not at its target. The ".." path is exempt
        // because no file was ever made there.
        EXPECT_TRUE(fs::exists(fs::symlink_status(c.path)) ||
                    c.path.find("..") != std::string::npos)
            << c.path << " is left";
    }
    EXPECT_EQ(slurp(dir / "elsewhere"), "not a request");
    // Environment variables outlast the test, and later ones must not be pointed at this test's
    // folder.
    unsetenv("XDG_RUNTIME_DIR");
}
