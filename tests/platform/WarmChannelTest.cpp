#include "platform/WarmChannel.h"
#include "../helpers/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrix::platform;

class WarmChannelTest : public TempFolderTest {};

// The folder and socket are private; a peer of another user is refused on both sides (the
// expected user id stands in for another user's process).
TEST_F(WarmChannelTest, OnlyThisUsersPeersAreServedAndAsked) {
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    const auto folder = warmFolder(true);
    ASSERT_TRUE(folder);
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string socket = warmSocketPath(*folder, "host:1.0");
    EXPECT_EQ(fs::path(socket).filename(), "resident-host_1.0.sock");

    const Descriptor listening = listenWarm(socket);
    const int listener = listening.get();
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::stat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Server side: a connection from "another user" is closed unanswered.
    std::thread asker([&] { EXPECT_FALSE(exchangeWarmMessage(socket, "hello", ::getuid(), -1)); });
    for (int i = 0; i < 40; ++i) {
        EXPECT_FALSE(acceptWarm(listener, ::getuid() + 1).valid());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    asker.join();

    // Client side: a server of "another user" is not asked at all; this user's is.
    const auto serveOnce = [&] {
        for (int i = 0; i < 200; ++i) {
            const Descriptor connection = acceptWarm(listener, ::getuid());
            if (connection.valid()) {
                if (const auto message = readWarmMessage(connection.get(), 1000))
                    writeWarmMessage(connection.get(), "answer to " + *message);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    std::thread server(serveOnce);
    EXPECT_FALSE(exchangeWarmMessage(socket, "hello", ::getuid() + 1, -1));
    server.join();
    std::thread server2(serveOnce);
    EXPECT_EQ(exchangeWarmMessage(socket, "hello", ::getuid(), -1), "answer to hello");
    server2.join();

    // One instance per display: the lock is held.
    {
        const WarmLock lock = lockWarm(warmLockPath(*folder, "host:1.0"));
        EXPECT_TRUE(lock.held.valid());
        const WarmLock second = lockWarm(warmLockPath(*folder, "host:1.0"));
        EXPECT_FALSE(second.held.valid());
        EXPECT_TRUE(second.heldElsewhere);
    }
    EXPECT_TRUE(lockWarm(warmLockPath(*folder, "host:1.0")).held.valid())
        << "released with its owner";
    // A lock that is a symbolic link is not another instance's: it is not followed, and said.
    fs::create_symlink(*folder + "/elsewhere", warmLockPath(*folder, "host:2.0"));
    const WarmLock linked = lockWarm(warmLockPath(*folder, "host:2.0"));
    EXPECT_FALSE(linked.held.valid());
    EXPECT_FALSE(linked.heldElsewhere);
    EXPECT_NE(linked.why.find("is a symbolic link"), std::string::npos) << linked.why;
    EXPECT_FALSE(fs::exists(*folder + "/elsewhere"));
    // A folder open to others is not used.
    fs::permissions(*folder, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
    EXPECT_FALSE(warmFolder(false));
    unsetenv("XDG_RUNTIME_DIR");
}
