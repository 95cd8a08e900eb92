#include "core/ProgramIcon.h"
#include "../helpers/Slurp.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace kestrix;

namespace {

const std::string kFixtures = KESTRIX_FIXTURES "/icons/";

// A reader over bytes in memory that counts what it was asked for; `size` may claim more
// than is there (a sparse file), the rest reading as zeros.
struct CountingReader {
    std::string bytes;
    std::uint64_t claimedSize = 0;
    std::uint64_t requested = 0;

    ByteReader reader() {
        return {claimedSize ? claimedSize : bytes.size(),
                [this](std::uint64_t offset, std::size_t length, char* out) {
                    requested += length;
                    std::memset(out, 0, length);
                    if (offset < bytes.size())
                        std::memcpy(out, bytes.data() + offset,
                                    std::min<std::uint64_t>(length, bytes.size() - offset));
                    return true;
                }};
    }
};

std::optional<std::string> iconOf(CountingReader& file) {
    return firstIconGroupOf(file.reader());
}

} // namespace

TEST(ProgramIcon, TheFirstGroupIsAssembledAsTheIcoFileItWasBuiltFrom) {
    CountingReader exe{slurp(kFixtures + "tool.exe")};
    ASSERT_FALSE(exe.bytes.empty());
    const auto ico = iconOf(exe);
    ASSERT_TRUE(ico);
    EXPECT_EQ(*ico, slurp(kFixtures + "first.ico"))
        << "16, 32, 48 px bitmaps and a 256 px PNG, in the group's order";
    EXPECT_LT(exe.requested, 4096u) << "headers, directories and the group's images only";
}

TEST(ProgramIcon, AgreesWithWrestool) {
    const std::string out = ::testing::TempDir() + "wrestool-first.ico";
    const std::string command =
        "wrestool -x -t14 -n1 -o '" + out + "' '" + kFixtures + "tool.exe' 2>/dev/null";
    if (std::system("command -v wrestool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "wrestool (icoutils) is not installed";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string theirs = slurp(out);
    std::remove(out.c_str());
    CountingReader exe{slurp(kFixtures + "tool.exe")};
    const auto ours = iconOf(exe);
    ASSERT_TRUE(ours);
    // wrestool pads its file with zeros beyond the last image.
    ASSERT_GE(theirs.size(), ours->size());
    EXPECT_EQ(theirs.substr(0, ours->size()), *ours);
    EXPECT_EQ(theirs.find_first_not_of('\0', ours->size()), std::string::npos);
}

TEST(ProgramIcon, FilesWithoutAnIconGiveNothing) {
    for (const std::string& bytes : {std::string(), std::string("MZ"), std::string(4096, '\0'),
                                     std::string(4096, 'M'), std::string("#!/bin/sh\necho MZ\n"),
                                     std::string("\x7f"
                                                 "ELF",
                                                 4) +
                                         std::string(60, '\0')}) {
        CountingReader file{bytes};
        EXPECT_FALSE(iconOf(file)) << bytes.size();
    }
    EXPECT_FALSE(firstIconGroupOf({100, {}})) << "no way to read";
}

// Every truncation and every single damaged byte of a real program: never a crash (the
// sanitizers watch), never more read than the bounds allow, and a damaged file either gives
// nothing or a well-formed .ico.
TEST(ProgramIcon, TruncatedOrDamagedProgramsAreReadWithinBounds) {
    const std::string exe = slurp(kFixtures + "tool.exe");
    const std::uint64_t bound = kMaxIconGroupBytes + 4 * 1024 * 1024;
    const auto check = [&](CountingReader& file, const std::string& what) {
        const auto ico = iconOf(file);
        EXPECT_LE(file.requested, bound) << what;
        if (ico) {
            ASSERT_GE(ico->size(), 6u) << what;
            EXPECT_EQ(ico->substr(0, 4), std::string("\0\0\1\0", 4)) << what;
        }
    };
    // Where the first image's bytes lie in the file: before them, no icon can be had.
    const std::size_t firstImage = exe.find(slurp(kFixtures + "first.ico").substr(70, 176));
    ASSERT_NE(firstImage, std::string::npos);
    for (std::size_t length = 0; length < exe.size(); length += 7) {
        CountingReader file{exe.substr(0, length)};
        check(file, "truncated at " + std::to_string(length));
        if (length < firstImage + 176) {
            EXPECT_FALSE(iconOf(file)) << length;
        }
    }
    for (std::size_t at = 0; at < exe.size(); ++at) {
        for (const char value : {'\xff', '\x80', '\0'}) {
            CountingReader file{exe};
            file.bytes[at] = value;
            check(file, "byte " + std::to_string(at));
        }
        // A field of four bytes claiming everything, in a file claiming 100 GB (zeros beyond
        // the real bytes): sizes, offsets and counts at their largest.
        CountingReader huge{exe, std::uint64_t{100} << 30};
        huge.bytes.replace(at, 4, "\xff\xff\xff\xff");
        huge.bytes.resize(exe.size());
        check(huge, "four bytes at " + std::to_string(at));
    }
}
