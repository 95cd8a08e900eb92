#pragma once

// A fresh temporary folder per test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrix-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir, ignored);
    }

    std::filesystem::path dir;
};

// A private runtime folder ($XDG_RUNTIME_DIR, 0700) of the test's own, as the warm channel
// wants it; the caller unsets the variable when done.
inline void usePrivateRuntimeFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}
