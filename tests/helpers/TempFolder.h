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

// HOME set to `folder` while it lives, then put back as it was (a test that ends early too).
class ScopedHome {
public:
    explicit ScopedHome(const std::filesystem::path& folder) {
        if (const char* now = std::getenv("HOME"))
            old_ = now;
        ::setenv("HOME", folder.c_str(), 1);
    }
    ~ScopedHome() { ::setenv("HOME", old_.c_str(), 1); }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    std::string old_;
};

// A private runtime folder ($XDG_RUNTIME_DIR, 0700) of the test's own, as the warm channel
// wants it; the caller unsets the variable when done.
inline void usePrivateRuntimeFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}
